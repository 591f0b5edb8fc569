// The move-to dialog: the destinations it offers, its search, and moving as one library step.
#include "library/tree.h"
#include "workspace/fixture.h"

namespace move_test {

using workspace_fixture::WorkspaceWindow;

// Runs the move-to dialog in a real window: the tests open it for a list of ids, choose a target
// by clicking its row, confirm with "move-ok", and read the outcome from the library listing, the
// undo history and the toast. Choosing has to come before confirming. The dialog's state exists
// only while it is open, so an empty move_dialog is how the tests see that it closed.
class Move : public WorkspaceWindow {
 public:
  void open_move(std::vector<std::string> ids) {
    with([&](app::Workspace& s, gui::Window& win, app::Workspace::Cx& cx) { s.open_move(ids, win, cx); });
  }
  // Builds a new tree from the current listing on each call, so it shows the order of the children
  // after a move and not an earlier state.
  std::vector<std::string> children(const std::string& id) {
    const tree::Tree t(ws().library().listing);
    std::vector<std::string> out;
    for (const store::Entry* e : t.children(std::string_view(id))) out.push_back(e->id);
    return out;
  }
};

TEST_F(Move, AMovedFolderAndItsDescendantsAreNeverOffered) {
  const std::string moved = folder("Archive");
  const std::string inner = folder("Archive inner", moved);
  const std::string other = folder("Other");
  doc("A", std::nullopt, 1700000500);
  open();
  open_move({moved});
  EXPECT_TRUE(w().exists("move-root"));
  EXPECT_TRUE(w().exists("move-" + other));
  EXPECT_FALSE(w().exists("move-" + moved));
  EXPECT_FALSE(w().exists("move-" + inner));

  struct Case {
    const char* query;
    std::vector<std::string> hits;
  } cases[] = {{"  ARCHIVE ", {}}, {"oth", {other}}, {"   ", {}}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.query);
    with([&](app::Workspace& s, gui::Window&, app::Workspace::Cx& cx) {
      s.menus().move_dialog->search.update(
          cx.app(), [&](input::TextField& f, input::TextField::Cx& fcx) { f.set_text(c.query, fcx); });
    });
    // No query here has more than one hit, so comparing the hits with a one-element list tells
    // whether this id should be shown. "  ARCHIVE " matches the names of the moved folder and its
    // inner one, yet neither may appear.
    for (const std::string& id : {moved, inner, other}) EXPECT_EQ(w().exists("move-hit-" + id), c.hits == std::vector{id});
    const auto pane = w().texts("move-tree");
    const bool blank = std::string_view(c.query).find_first_not_of(' ') == std::string_view::npos;
    // The "no results" text belongs to a real query without hits, such as "  ARCHIVE "; three
    // spaces count as no query and bring back the tree.
    EXPECT_EQ(std::find(pane.begin(), pane.end(), "无搜索结果") != pane.end(), !blank && c.hits.empty());
    EXPECT_EQ(w().exists("move-root"), blank) << "only spaces: the tree";
  }
}

TEST_F(Move, ConfirmingPutsTheItemsLastInOrderAsOneRecord) {
  const std::string target = folder("Target");
  const std::string there = doc("Already", target);
  const std::string a = doc("A", std::nullopt, 1700000300);
  const std::string b = doc("B", std::nullopt, 1700000400);
  open();
  // Counted before the move, since creating the entries may have left records of its own.
  const size_t records = ws().library().file_history.undo.size();
  open_move({b, a});
  w().click("move-ok");
  t_.run_until_parked();
  ASSERT_TRUE(ws().menus().move_dialog) << "nothing chosen: the button does nothing";
  w().click("move-" + target);
  w().click("move-ok");
  t_.run_until_parked();
  EXPECT_FALSE(ws().menus().move_dialog);
  // The moved items follow the existing child in the order given to open_move: b, then a.
  EXPECT_EQ(children(target), (std::vector<std::string>{there, b, a}));
  EXPECT_TRUE(ws().sidebar().expanded_folders.contains(target));
  ASSERT_TRUE(ws().windows().toast);
  EXPECT_EQ(*ws().windows().toast->text, "移动成功");
  // Two items moved, but the history grows by one, so a single undo step covers both.
  ASSERT_EQ(ws().library().file_history.undo.size(), records + 1);
  EXPECT_EQ(ws().library().file_history.undo.back().label, "移动");
}

TEST_F(Move, OneFailedItemLeavesTheOthersMovedAndSaysSo) {
  const std::string target = folder("Target");
  const std::string a = doc("A", std::nullopt, 1700000300);
  const std::string gone = doc("Gone", std::nullopt, 1700000200);
  const std::string b = doc("B", std::nullopt, 1700000400);
  open();
  // Deleted after open(), so the id handed to the dialog is one the library can no longer move.
  ASSERT_TRUE(shared().delete_entry(gone, std::nullopt));  // another window trashed it
  open_move({a, gone, b});
  w().click("move-" + target);
  w().click("move-ok");
  t_.run_until_parked();
  // The failing id stands between the other two, so b arriving shows that the loop goes on after a
  // failure.
  EXPECT_EQ(children(target), (std::vector<std::string>{a, b}));
  EXPECT_TRUE(ws().saving().save_status.is_failed());
  EXPECT_TRUE(ws().saving().save_status.text.starts_with("移动失败：")) << ws().saving().save_status.text;
  ASSERT_TRUE(ws().windows().toast);
  EXPECT_EQ(ws().windows().toast->kind, ui::ToastKind::Error);
  // The items that did move still leave their undo record, even though the status reports a
  // failure.
  EXPECT_EQ(ws().library().file_history.undo.back().label, "移动");
}

TEST_F(Move, TrianglesUnfoldWithoutChoosingAndTheMaskCloses) {
  const std::string outer = folder("Outer");
  const std::string inner = folder("Inner", outer);
  const std::string lonely = folder("Lonely");
  // The moved document is the only child of this folder, and a moved item is not offered, which
  // leaves nothing to unfold.
  const std::string moved = doc("Moved", lonely);
  open();
  open_move({moved});
  EXPECT_FALSE(w().exists("move-" + inner));
  w().click("move-arrow-" + outer);
  t_.run_until_parked();
  EXPECT_TRUE(w().exists("move-" + inner));
  EXPECT_FALSE(ws().menus().move_dialog->target) << "the triangle chooses nothing";
  w().click("move-arrow-" + lonely);
  t_.run_until_parked();
  EXPECT_FALSE(ws().menus().move_dialog->unfolded.contains(lonely)) << "only the moved item inside: no triangle";
  // The point lies near the window's corner, on the mask outside the dialog; the press closes it
  // without a release.
  w().mouse_down_at(gui::Point{4, 4});
  t_.run_until_parked();
  EXPECT_FALSE(ws().menus().move_dialog);
}

}  // namespace move_test
