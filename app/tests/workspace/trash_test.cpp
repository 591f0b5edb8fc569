// The trash page: its rows and time left, the row menu, and restoring, purging and emptying
// through the confirmation dialog.
#include "base/localize.h"
#include "trash/page.h"
#include "workspace/fixture.h"

namespace trash_test {

using app::Confirm;
using app::View;
using workspace_fixture::WorkspaceWindow;

// The helpers work on two levels: trash_doc, trashed and block_purge act on the store or the disk
// directly, while show_trash and ok drive the window. A test can therefore change the trash after
// the page has read it.
class Trash : public WorkspaceWindow {
 public:
  // A failed ASSERT here returns from this helper only, so the test that called it goes on with
  // the failure recorded.
  void trash_doc(const std::string& id) { ASSERT_TRUE(shared().delete_entry(id, std::nullopt)); }
  void show_trash() {
    with([](app::Workspace& s, gui::Window&, app::Workspace::Cx& cx) { s.show_view(View::Trash, cx); });
  }
  // Needs a confirmation dialog on screen. Running until parked lets the confirmed work finish
  // before the caller looks at the result.
  void ok() {
    w().click("confirm-ok");
    t_.run_until_parked();
  }
  // Reads the ids from the store, not from the list the page holds, so it also shows entries the
  // page never read.
  std::vector<std::string> trashed() {
    std::vector<std::string> out;
    for (const auto& t : shared().list_trash()) out.push_back(t.id);
    return out;
  }
  // The next purge of this document fails: its trash file is a folder now.
  void block_purge(const std::string& id) {
    const auto file = root() / "trash" / (id + ".xml");
    // The file has to go first, because create_directories cannot make a folder where a regular
    // file stands.
    std::filesystem::remove(file);
    // The inner "x" makes the folder non-empty, so a plain remove of that path fails as well.
    std::filesystem::create_directories(file / "x");
  }
};

TEST_F(Trash, TimeLeftCountsWholeDaysUpAndThenSaysSoon) {
  // Both are in seconds, and a fixed "now" keeps the cases independent of the real clock.
  constexpr uint64_t day = 86400, now = 1700000000;
  struct Case {
    uint64_t ago;
    const char* zh;
    const char* en;
  } cases[] = {
      {0, "30 天", "30 days"},
      {29 * day, "1 天", "1 days"},
      {29 * day + 1, "即将彻底删除", "Deleting soon"},
      {28 * day + day / 2, "2 天", "2 days"},
      {40 * day, "即将彻底删除", "Deleting soon"},
  };
  // Entries stay for 30 days and a started day counts as a whole one: after 28.5 days 1.5 are
  // left, shown as 2. At exactly 29 days one full day is left and is still counted; one second
  // later less than a day remains and the text changes to "soon". 40 days is past the term and
  // must read the same, not as a wrapped unsigned number.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.ago);
    settings::ENGLISH = false;
    EXPECT_EQ(trash::remaining(now - c.ago, now), c.zh);
    settings::ENGLISH = true;
    EXPECT_EQ(trash::remaining(now - c.ago, now), c.en);
  }
  // The language is a global, so it goes back to Chinese for the tests that follow in this
  // process.
  settings::ENGLISH = false;
}

TEST_F(Trash, AnEmptyTrashShowsTheIllustrationAndNoEmptyButton) {
  // A live document must not count as trash content.
  doc("Kept");
  open();
  show_trash();
  EXPECT_FALSE(w().exists("trash-empty"));
  EXPECT_FALSE(w().exists("trash-list"));
  // The notice is the last text on the page.
  EXPECT_EQ(w().texts("trash-page").back(), "回收站暂无内容");
}

TEST_F(Trash, RowsShowTheirFolderOrMyDocumentsAndOnlyTheMenuButtonsReact) {
  const std::string f = folder("Projects");
  const std::string in = doc("Inside", f);
  const std::string gone_parent = folder("Gone");
  const std::string orphan = doc("Orphan", gone_parent);
  doc("Stays");
  // The order matters for the orphan: its folder is trashed after it, so the parent it remembers
  // is no longer a live folder. "Projects" stays alive, so the row of "Inside" can still name it.
  trash_doc(in);
  trash_doc(orphan);
  trash_doc(gone_parent);
  open();
  show_trash();
  auto row_texts = [&](const std::string& id) { return w().texts("trash-row-" + id); };
  // A row's texts are its title, its folder and the time left; something trashed just now has the
  // full 30 days.
  EXPECT_EQ(row_texts(in), (std::vector<std::string>{"Inside", "Projects", "30 天"}));
  EXPECT_EQ(row_texts(orphan)[1], "我的文档");
  w().click("trash-row-" + in);
  t_.run_until_parked();
  EXPECT_FALSE(ws().menus().trash_menu) << "a left click on a row does nothing";
  EXPECT_EQ(ws().pages().view, View::Trash);

  w().click("trash-more-" + in);
  t_.run_until_parked();
  ASSERT_TRUE(ws().menus().trash_menu);
  // A menu opened by the button hangs from its top-right corner; one opened by a right click, as
  // in the restore test below, does not.
  EXPECT_TRUE(ws().menus().trash_menu->top_right);
  auto more = w().bounds("trash-more-" + in);
  auto menu = w().bounds("trash-menu");
  ASSERT_TRUE(more && menu);
  EXPECT_FLOAT_EQ(menu->origin.x + menu->size.w, more->center().x) << "its top-right corner at the click";
  w().click("tm-purge");
  t_.run_until_parked();
  EXPECT_FALSE(ws().menus().trash_menu);
  ASSERT_TRUE(ws().menus().confirm && ws().menus().confirm->is<Confirm::Purge>());
  ok();
  // The row's absence alone would only prove that the page changed, so the store is asked too.
  const std::vector<std::string> left = trashed();
  EXPECT_EQ(std::count(left.begin(), left.end(), in), 0);
  EXPECT_FALSE(w().exists("trash-row-" + in));
}

TEST_F(Trash, RestoringIntoAVanishedFolderSaysSoAndCanBeUndone) {
  const std::string f = folder("Old place");
  const std::string a = doc("Back", f);
  trash_doc(a);
  // Trashing the folder after its document leaves the document without a place to return to, which
  // is what sends it to the top level on restore.
  trash_doc(f);
  open();
  show_trash();
  w().mouse_down("trash-row-" + a, gui::MouseButton::Right);
  t_.run_until_parked();
  ASSERT_TRUE(ws().menus().trash_menu);
  EXPECT_FALSE(ws().menus().trash_menu->top_right);
  w().click("tm-restore");
  t_.run_until_parked();
  ASSERT_TRUE(ws().menus().confirm && ws().menus().confirm->is<Confirm::Restore>());
  ok();
  ASSERT_TRUE(ws().windows().toast);
  EXPECT_EQ(*ws().windows().toast->text, "恢复成功。部分文档由于原位置不存在，已恢复到“我的文档”");
  ASSERT_TRUE(ws().library().entry(a));
  // No parent means the top level, the "我的文档" named in the toast.
  EXPECT_FALSE(ws().library().entry(a)->meta.parent);
  EXPECT_FALSE(w().exists("trash-row-" + a));
  ASSERT_FALSE(ws().library().file_history.undo.empty());
  EXPECT_EQ(ws().library().file_history.undo.back().label, "恢复");
  // A record without deltas would give undo nothing to reverse.
  EXPECT_FALSE(ws().library().file_history.undo.back().deltas.empty());
}

TEST_F(Trash, EmptyingSkipsARefusedEntryPurgesTheRestAndSparesWhatTheDialogDidNotCount) {
  std::vector<std::string> ids;
  for (int i = 0; i < 4; ++i) ids.push_back(doc("D" + std::to_string(i)));
  for (const std::string& id : ids) trash_doc(id);
  open();
  show_trash();
  // The page's own order is taken, as it need not match the order of creation. Index 2 then has
  // entries listed on both sides of it, so the refusal falls in the middle.
  const std::vector<std::string> order = [&] {
    std::vector<std::string> out;
    for (const auto& t : ws().library().trash) out.push_back(t.id);
    return out;
  }();
  ASSERT_EQ(order.size(), 4u);
  block_purge(order[2]);
  const std::string late = doc("Late");
  trash_doc(late);  // trashed by another window after this page was read

  w().click("trash-empty");
  t_.run_until_parked();
  ASSERT_TRUE(ws().menus().confirm && ws().menus().confirm->is<Confirm::EmptyTrash>());
  auto body = w().texts("confirm-dialog");
  // The dialog counts the 4 entries the page read, although the store holds 5 by now.
  EXPECT_NE(std::find(body.begin(), body.end(), "回收站中的 4 项将被彻底删除，无法恢复"), body.end());
  ok();
  const std::vector<std::string> left = trashed();
  // Three of the five are gone: the refused entry and the late one remain. Sets are compared
  // because the store's order does not matter here.
  EXPECT_EQ(std::set<std::string>(left.begin(), left.end()), (std::set<std::string>{order[2], late}));
  EXPECT_TRUE(ws().saving().save_status.is_failed());
  // How many stayed and why.
  EXPECT_TRUE(ws().saving().save_status.text.starts_with("回收站中有 1 项未能删除：不是普通文件："))
      << ws().saving().save_status.text;
  ASSERT_TRUE(ws().windows().toast);
  EXPECT_EQ(ws().windows().toast->kind, ui::ToastKind::Error);
  // A partly failed emptying must not leave its label on top of the undo history. The empty check
  // comes first because back() needs at least one record.
  EXPECT_TRUE(ws().library().file_history.undo.empty() ||
              ws().library().file_history.undo.back().label != "清空回收站");
}

TEST_F(Trash, EmptyingEverythingToastsAndShowsTheEmptyPage) {
  trash_doc(doc("A"));
  trash_doc(doc("B"));
  open();
  show_trash();
  w().click("trash-empty");
  t_.run_until_parked();
  ok();
  EXPECT_TRUE(trashed().empty());
  ASSERT_TRUE(ws().windows().toast);
  EXPECT_EQ(*ws().windows().toast->text, "已清空回收站");
  EXPECT_FALSE(w().exists("trash-empty"));
}

// A deleted folder is shown and spoken of as a folder, and emptying counts what goes with it.
TEST_F(Trash, AFolderShowsAsAFolderAndEmptyingCountsItsContents) {
  const std::string box = folder("Box");
  std::vector<std::string> inside;
  for (int i = 0; i < 3; ++i) inside.push_back(doc("In " + std::to_string(i), box));
  const std::string loose = doc("Loose");
  // The folder is deleted on its own, then each document with the folder's id as second argument,
  // which ties it to that folder. Five deleted entries thus give two rows.
  ASSERT_TRUE(shared().delete_entry(box, std::nullopt));
  for (const std::string& id : inside) ASSERT_TRUE(shared().delete_entry(id, box));
  trash_doc(loose);
  open();
  show_trash();
  ASSERT_EQ(ws().library().trash.size(), 2u) << "the folder's contents go with its row";

  // Each row's icon sits inside that row.
  auto icon_in = [&](const std::string& row, const char* icon) {
    auto r = w().bounds("trash-row-" + row);
    // The icon is looked up by an id that does not name its row, which works because the trash
    // shows just one folder and one document.
    auto i = w().bounds(icon);
    // Only the vertical extent is compared, and a missing row or icon yields false instead of a
    // dereference of nothing.
    return r && i && i->origin.y >= r->origin.y && i->origin.y + i->size.h <= r->origin.y + r->size.h;
  };
  EXPECT_TRUE(icon_in(box, "result-icon-folder"));
  EXPECT_TRUE(icon_in(loose, "result-icon-doc"));

  // Restoring and deleting for good speak of the folder and what goes with it.
  struct Case {
    const std::string id;
    const char* item;
    const char* title;
    const char* body;
    const char* ok;
  } cases[] = {
      {box, "tm-restore", "确认恢复此文件夹？", "确认后文件夹及其中的内容将恢复至原位置", "恢复"},
      {loose, "tm-restore", "确认恢复？", "确认后将恢复至原位置", "恢复"},
      {box, "tm-purge", "确认彻底删除此文件夹？", "彻底删除后，此文件夹及其中的 3 项将无法恢复", "删除"},
      {loose, "tm-purge", "确认彻底删除？", "彻底删除后，该页面及其子页面将无法恢复", "删除"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.title);
    w().click("trash-more-" + c.id);
    t_.run_until_parked();
    w().click(c.item);
    t_.run_until_parked();
    EXPECT_EQ(w().texts("confirm-dialog"), (std::vector<std::string>{c.title, c.body, "取消", c.ok}));
    // Cancelling leaves both entries in the trash, so the next case finds its row again.
    w().click("confirm-cancel");
    t_.run_until_parked();
  }
  settings::ENGLISH = true;
  const struct {
    Confirm confirm;
    std::size_t entries;  // the folder's row with what it carries along
    // Only the leading texts of the dialog, so a case may leave out the body and the buttons.
    std::vector<std::string> texts;
  } english[] = {
      {Confirm{Confirm::Restore{box}}, 4, {"Restore this folder?"}},
      {Confirm{Confirm::Purge{box}}, 4,
       {"Delete this folder permanently?",
        "This folder and the 3 items in it cannot be recovered after permanent deletion."}},
      {Confirm{Confirm::Purge{box}}, 2,
       {"Delete this folder permanently?",
        "This folder and the 1 item in it cannot be recovered after permanent deletion."}},
      {Confirm{Confirm::Purge{box}}, 1,
       {"Delete this folder permanently?", "This folder cannot be recovered after permanent deletion."}},
  };
  for (const auto& e : english) {
    // The count is set on the page's copy of the entry, not in the store. The folder itself is
    // subtracted for the text: 4 entries give "3 items", 2 give "1 item", and 1 drops the mention
    // of contents.
    with([&](app::Workspace& s, gui::Window&, app::Workspace::Cx& cx) {
      for (store::TrashEntry& t : s.testing().library.trash)
        if (t.id == box) t.entries = e.entries;
      s.testing().menus.confirm = e.confirm;
      cx.notify();
    });
    const std::vector<std::string> texts = w().texts("confirm-dialog");
    // Stops the test before the range below could run past the end of the texts.
    ASSERT_GE(texts.size(), e.texts.size());
    EXPECT_EQ(std::vector<std::string>(texts.begin(), texts.begin() + static_cast<std::ptrdiff_t>(e.texts.size())),
              e.texts);
    w().click("confirm-cancel");
    t_.run_until_parked();
  }
  // The last case left the count at 1; the total checked next needs the folder's real 4, plus 1
  // for the loose document.
  with([&](app::Workspace& s, gui::Window&, app::Workspace::Cx&) {
    for (store::TrashEntry& t : s.testing().library.trash)
      if (t.id == box) t.entries = 4;
  });

  // What emptying deletes for good: the folder, its three documents and the loose one; a
  // single entry is counted in the singular.
  w().click("trash-empty");
  t_.run_until_parked();
  // Index 1 is the body, after the title.
  EXPECT_EQ(w().texts("confirm-dialog")[1], "The 5 items in the Trash will be deleted permanently. This cannot be undone.");
  w().click("confirm-cancel");
  settings::ENGLISH = false;
  with([](app::Workspace& s, gui::Window&, app::Workspace::Cx& cx) {
    s.testing().menus.confirm = Confirm{Confirm::EmptyTrash{}};
    cx.notify();
  });
  EXPECT_EQ(w().texts("confirm-dialog")[1], "回收站中的 5 项将被彻底删除，无法恢复");
  w().click("confirm-cancel");
  with([&](app::Workspace& s, gui::Window&, app::Workspace::Cx& cx) {
    // With the folder dropped from the page's list only the loose document is counted, which
    // brings out the singular.
    std::erase_if(s.testing().library.trash, [&](const store::TrashEntry& t) { return t.id != loose; });
    s.testing().menus.confirm = Confirm{Confirm::EmptyTrash{}};
    settings::ENGLISH = true;
    cx.notify();
  });
  EXPECT_EQ(w().texts("confirm-dialog")[1], "The 1 item in the Trash will be deleted permanently. This cannot be undone.");
  settings::ENGLISH = false;
}

TEST_F(Trash, TheDialogKeepsItsMaskAndHasTheWidthOfItsKind) {
  doc("A");
  open();
  struct Case {
    const char* name;
    Confirm confirm;
    float width;
    size_t buttons;
  } cases[] = {
      {"save failed", Confirm{Confirm::SaveFailed{}}, 520, 4},
      {"restore", Confirm{Confirm::Restore{"x"}}, 400, 2},
      {"empty trash", Confirm{Confirm::EmptyTrash{}}, 400, 2},
  };
  for (Case& c : cases) {
    SCOPED_TRACE(c.name);
    with([&](app::Workspace& s, gui::Window&, app::Workspace::Cx& cx) {
      s.testing().menus.confirm = c.confirm;
      cx.notify();
    });
    auto dialog = w().bounds("confirm-dialog");
    ASSERT_TRUE(dialog);
    EXPECT_FLOAT_EQ(dialog->size.w, c.width);
    size_t buttons = 0;
    // Counts which of the four possible buttons are drawn, each adding 0 or 1; a failed save
    // offers all four, the other kinds two.
    for (const char* id : {"confirm-ok", "confirm-cancel", "confirm-save-copy", "confirm-discard"}) buttons += w().exists(id);
    EXPECT_EQ(buttons, c.buttons);
    // A full press and release near the window's corner, outside the dialog and so on the mask.
    w().mouse_down_at(gui::Point{5, 5});
    w().mouse_up_at(gui::Point{5, 5});
    t_.run_until_parked();
    EXPECT_TRUE(ws().menus().confirm) << "a press on the mask keeps the question";
    w().click("confirm-cancel");
    t_.run_until_parked();
    EXPECT_FALSE(ws().menus().confirm);
  }
}

}  // namespace trash_test
