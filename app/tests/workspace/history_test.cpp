// Library undo and redo of a window: the bounded history, each library operation undone and
// redone through the store, quick repeated requests, and refusals while another window edits.
#include <algorithm>
#include <filesystem>
#include <map>

#include "workspace/fixture.h"

namespace history_test {

using app::View;
using workspace_fixture::WorkspaceWindow;

// Runs library operations in a window, then steps back and forth through its file history and
// compares the tree before and after. The plain TEST cases exercise the records by themselves,
// without a window. with() and ws() let all waiting work finish, so the tests that look at a step
// in flight check inside the update, or use start() and now_listing() instead.
class History : public WorkspaceWindow {
 public:
  // A member and not a local, so that case functions which capture nothing can reach it through
  // their History argument.
  std::string folder_id;
  // The listing as it is now, without letting anything waiting run.
  const std::vector<store::Entry>& now_listing() {
    // ws() would not do here: it goes through with(), which runs until parked and would finish the
    // very step being observed. The reference is to the live listing, so read it before anything
    // else runs.
    return w().window().handle().downcast<app::Workspace>(t_.app())->root().read(t_.app()).library().listing;
  }
};

// What a listing says of the tree: id -> (title, parent).
using Shape = std::map<std::string, std::pair<std::string, std::optional<std::string>>>;

// Keyed by id, so row order does not count, and neither do times, marks or text. Two listings have
// equal shapes when the same ids have the same titles and parents.
Shape shape_of(const std::vector<store::Entry>& listing) {
  Shape out;
  for (const store::Entry& e : listing) out[e.id] = {e.title, e.meta.parent};
  return out;
}

// No state before and one after is what makes a delta a creation; the title "t" is a filler the
// record tests do not look at.
store::file_history::FileDelta created(std::string id) {
  return {std::move(id), std::nullopt, store::file_history::FileState{"t", std::nullopt, 0, std::nullopt, false}};
}

TEST(HistoryRecords, KeepsTheLatestHundredAndForgetsRedoOnAPush) {
  file_history::FileHistory h;
  // A push without deltas records nothing and returns 0. Real serials start at 1, so 0 is free to
  // mean "no record".
  EXPECT_EQ(h.push({}, {}, "nothing"), 0u);
  EXPECT_TRUE(h.undo.empty());
  EXPECT_FALSE(h.active);
  for (int i = 1; i <= 101; ++i) EXPECT_EQ(h.push({created("d" + std::to_string(i))}, {}, "New"), uint64_t(i));
  // The 101st push drops the oldest record: serial 1 goes, leaving 2 to 101.
  ASSERT_EQ(h.undo.size(), 100u);
  EXPECT_EQ(h.undo.front().serial, 2u);
  EXPECT_EQ(h.undo.back().serial, 101u);
  // Moves the last record over by hand, as an undo would. The next push must then clear redo and
  // still take serial 102: 101 is not handed out again, though its record has left the undo list.
  h.redo.push_back(h.undo.back());
  h.undo.pop_back();
  h.push({created("x")}, {}, "New");
  EXPECT_TRUE(h.redo.empty());
  EXPECT_EQ(h.undo.back().serial, 102u);
  h.forget(102);
  EXPECT_EQ(h.find(102), nullptr);
}

TEST(HistoryRecords, OnlyCreationsRemovalsAndRetitlesAreAffected) {
  using store::file_history::FileState;
  const FileState a{"A", std::nullopt, 1, std::nullopt, false};
  FileState moved = a;
  moved.parent = "f";
  FileState renamed = a;
  renamed.title = "B";
  file_history::Record r;
  r.deltas = {{"moved", a, moved}, {"renamed", a, renamed}, {"gone", a, std::nullopt}, {"new", std::nullopt, a}};
  // The moved entry differs in its parent alone and is left out; the other three keep the order of
  // their deltas.
  EXPECT_EQ(file_history::affected_ids(r), (std::vector<std::string>{"renamed", "gone", "new"}));
}

// Rows moved out of the listing into a record make the pairs their copies made: each side
// with the row's own fields (icon, text, marks) and the delta's place and title, whether the
// row was taken, stayed in the listing, or is listed nowhere.
TEST(HistoryRecords, RowsTakenFromTheListingMakeTheSamePairs) {
  using store::file_history::FileState;
  auto row = [](std::string id, std::string title, std::optional<std::string> parent) {
    store::Entry e;
    e.id = std::move(id);
    e.title = std::move(title);
    e.icon = "🌱";
    e.text = std::make_shared<const std::string>("text of " + e.id);
    e.meta.parent = std::move(parent);
    e.meta.pinned = true;
    e.meta.order = 3;
    return e;
  };
  const std::vector<store::Entry> listing = {row("box", "Box", std::nullopt), row("gone", "Gone", "box"),
                                             row("moved", "Moved", "box"), row("kept", "Kept", std::nullopt)};
  // Both states carry the title "Gone", unlike the rows "moved" and "kept", so it shows whether a
  // side takes its title from the delta or from the row.
  const FileState in_box{"Gone", "box", 3, std::nullopt, false};
  FileState at_top = in_box;
  at_top.parent.reset();
  at_top.root_order = 9;
  const std::vector<store::file_history::FileDelta> deltas = {
      {"gone", in_box, std::nullopt},   // taken, removed
      {"kept", at_top, in_box},         // stayed in the listing
      {"moved", in_box, at_top},        // taken, both sides
      {"new", std::nullopt, at_top},    // listed nowhere
  };
  std::vector<store::Entry> taken, rest;
  // Splits copies of the rows: "gone" and "moved" are taken, "box" and "kept" stay in the rest.
  // The full listing remains intact as input for entries_for, whose result serves as the
  // reference.
  for (const store::Entry& e : listing) (e.id == "gone" || e.id == "moved" ? taken : rest).push_back(e);
  const auto expected = file_history::entries_for(deltas, listing);
  const auto pairs = file_history::entries_taking(deltas, std::move(taken), rest);
  auto same = [](const std::optional<store::Entry>& a, const std::optional<store::Entry>& b) {
    // Two absent sides match; one absent side against a present one does not.
    if (!a || !b) return !a && !b;
    return a->id == b->id && a->title == b->title && a->meta == b->meta && a->icon == b->icon && a->text == b->text;
  };
  // Must stop the test on a mismatch, since the loop indexes both vectors by the same i.
  ASSERT_EQ(pairs.size(), expected.size());
  for (size_t i = 0; i < pairs.size(); ++i) {
    SCOPED_TRACE(deltas[i].id);
    EXPECT_TRUE(same(pairs[i].first, expected[i].first));
    EXPECT_TRUE(same(pairs[i].second, expected[i].second));
  }
  // Fixed values besides the comparison, which would also pass if both functions made the same
  // mistake. Pair 0 is "gone", whose row is listing[1]; pair 2 is "moved", whose second side is
  // at_top with root order 9.
  EXPECT_EQ(pairs[0].first->text, listing[1].text) << "the taken row's own text";
  EXPECT_EQ(pairs[2].second->meta.root_order, 9u);
}

// Each operation changes the listing; undo brings back the shape before, redo the one after.
TEST_F(History, EveryLibraryOperationUndoesAndRedoes) {
  struct Case {
    const char* label;
    std::function<void(History&, app::Workspace&, gui::Window&, app::Workspace::Cx&)> run;
  };
  // The cases build on each other: each one ends redone, so the next starts from the tree it left.
  // The label is both the expected record label and the tail of the undo and redo messages.
  const std::vector<Case> cases = {
      {"新建文件夹",
       [](History&, app::Workspace& s, gui::Window& w, app::Workspace::Cx& cx) { s.new_folder(std::nullopt, w, cx); }},
      {"新建文档", [](History&, app::Workspace& s, gui::Window& w, app::Workspace::Cx& cx) { s.new_root_doc(w, cx); }},
      {"重命名",
       [](History&, app::Workspace& s, gui::Window& w, app::Workspace::Cx& cx) {
         s.start_rename(s.library().listing.back().id, w, cx);
         s.library().rename->field.update(
             cx.app(), [](input::TextField& f, input::TextField::Cx& fcx) { f.set_text("Renamed", fcx); });
         s.finish_rename(true, w, cx);
       }},
      {"删除", [](History& t, app::Workspace& s, gui::Window& w,
                  app::Workspace::Cx& cx) { s.delete_docs({t.folder_id}, w, cx); }},
  };
  doc("Kept", std::nullopt, 1700000900);
  folder_id = folder("Box");
  // Gives the folder a content, so that undoing its deletion has to bring back two rows and the
  // parent link between them.
  doc("Inside", folder_id);
  open();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    const Shape before = shape_of(ws().library().listing);
    with([&](app::Workspace& s, gui::Window& w, app::Workspace::Cx& cx) {
      if (s.library().rename) s.finish_rename(false, w, cx);
      c.run(*this, s, w, cx);
      // A new folder comes with its rename field open. Ending that with false keeps the default
      // name and adds no record, so the creation stays the last entry in undo.
      if (s.library().rename) s.finish_rename(false, w, cx);
    });
    ASSERT_FALSE(ws().library().file_history.undo.empty());
    EXPECT_EQ(ws().library().file_history.undo.back().label, c.label);
    const Shape after = shape_of(ws().library().listing);
    // If the operation had changed nothing, the comparisons after undo and redo would pass without
    // proving anything.
    ASSERT_NE(after, before);

    with([&](app::Workspace& s, gui::Window& w, app::Workspace::Cx& cx) { s.request_file_history(false, w, cx); });
    EXPECT_EQ(shape_of(ws().library().listing), before);
    // The store is asked as well as the window, because the window can show a step's rows before
    // the files have followed.
    EXPECT_EQ(shape_of(shared().list()), before);
    EXPECT_EQ(*ws().windows().toast->text, std::string("已撤销：") + c.label);

    with([&](app::Workspace& s, gui::Window& w, app::Workspace::Cx& cx) { s.request_file_history(true, w, cx); });
    EXPECT_EQ(shape_of(ws().library().listing), after);
    EXPECT_EQ(shape_of(shared().list()), after);
    EXPECT_EQ(*ws().windows().toast->text, std::string("已重做：") + c.label);
    EXPECT_FALSE(ws().library().file_history.busy);
  }
}

TEST_F(History, QuickRequestsRunOneAfterAnother) {
  open();
  with([&](app::Workspace& s, gui::Window& w, app::Workspace::Cx& cx) {
    s.new_folder(std::nullopt, w, cx);
    s.finish_rename(false, w, cx);
    s.new_folder(std::nullopt, w, cx);
    s.finish_rename(false, w, cx);
    s.new_root_doc(w, cx);
    s.show_view(View::Home, cx);
  });
  ASSERT_EQ(ws().library().file_history.undo.size(), 3u);
  // Three presses before any step has finished.
  with([&](app::Workspace& s, gui::Window& w, app::Workspace::Cx& cx) {
    for (int i = 0; i < 3; ++i) s.request_file_history(false, w, cx);
    EXPECT_TRUE(s.library().file_history.busy);
    // All three requests are made in one update: the first starts and sets busy, and the other two
    // wait in the queue.
    EXPECT_EQ(s.library().file_history.queue.size(), 2u);
  });
  EXPECT_TRUE(ws().library().file_history.undo.empty());
  EXPECT_EQ(ws().library().file_history.redo.size(), 3u);
  EXPECT_TRUE(ws().library().listing.empty());
  EXPECT_TRUE(shared().list().empty());
  // Undo runs from the newest record back: the document, then the second folder, then the first.
  // The last message is therefore about a folder.
  EXPECT_EQ(*ws().windows().toast->text, "已撤销：新建文件夹");
  // A fourth has nothing left and says nothing.
  ws().testing().windows.toast.reset();
  with([&](app::Workspace& s, gui::Window& w, app::Workspace::Cx& cx) { s.request_file_history(false, w, cx); });
  EXPECT_FALSE(ws().windows().toast);
  EXPECT_TRUE(ws().library().file_history.queue.empty());
}

TEST_F(History, UndoingTheOpenDocumentsCreationShowsHome) {
  open();
  with([&](app::Workspace& s, gui::Window& w, app::Workspace::Cx& cx) { s.new_root_doc(w, cx); });
  ASSERT_TRUE(ws().library().open_id);
  with([&](app::Workspace& s, gui::Window& w, app::Workspace::Cx& cx) { s.request_file_history(false, w, cx); });
  // Undoing the creation takes the document away from under its editor, so the open id and the
  // editor must both go, not just the listing row.
  EXPECT_FALSE(ws().library().open_id);
  EXPECT_FALSE(ws().pages().editor);
  EXPECT_EQ(ws().pages().view, View::Home);
}

TEST_F(History, AnotherWindowEditingARenamedDocumentRefusesTheStep) {
  const std::string id = doc("Plan");
  // Modified later than Plan, so the first window starts on this one. Plan is then open for
  // editing in the second window alone, though the first one renamed it.
  const std::string other = doc("Other", std::nullopt, 1700000900);
  open();
  with([&](app::Workspace& s, gui::Window& w, app::Workspace::Cx& cx) {
    s.start_rename(id, w, cx);
    s.library().rename->field.update(cx.app(),
                                     [](input::TextField& f, input::TextField::Cx& fcx) { f.set_text("Plan B", fcx); });
    s.finish_rename(true, w, cx);
  });
  ASSERT_EQ(ws().library().file_history.undo.size(), 1u);
  auto second = t_.open_window<app::Workspace>({800, 600}, [&](gui::Window& w, gui::App& a) {
    return app::Workspace::build_window(false, id, w, a);
  });
  // The second window must have its document open before the undo is requested; with() settles
  // only after its request has been made.
  t_.run_until_parked();
  with([&](app::Workspace& s, gui::Window& w, app::Workspace::Cx& cx) { s.request_file_history(false, w, cx); });
  EXPECT_EQ(*ws().windows().toast->text, "请先关闭正在编辑这些文档的其他窗口");
  // A refused step is not used up: the record stays in undo, nothing reaches redo, and the new
  // title remains.
  EXPECT_EQ(ws().library().file_history.undo.size(), 1u);
  EXPECT_TRUE(ws().library().file_history.redo.empty());
  EXPECT_EQ(ws().library().entry(id)->title, "Plan B");
  (void)other;
}

bool newest_first(const std::vector<store::Entry>& listing) {
  return std::is_sorted(listing.begin(), listing.end(), [](const store::Entry& a, const store::Entry& b) {
    // Later times come first, and equal times fall back to ascending ids. The fallback matters
    // below, where Box and Shelf are both made at 1600000000.
    if (a.meta.modified != b.meta.modified) return a.meta.modified > b.meta.modified;
    return a.id < b.id;
  });
}

// A step's listing is read and put in order on the step's own thread: the window takes it
// as it comes and only checks the order (thousands of rows are not sorted again there).
TEST_F(History, StepsHandTheirListingOverInOrder) {
  using Cx = app::Workspace::Cx;
  folder_id = folder("Box");
  const std::string shelf = folder("Shelf");
  std::vector<std::string> inside;
  // Changed at times out of step with their ids and their files' order.
  for (int i = 0; i < 24; ++i) {
    // 7 and 24 share no factor, so i * 7 % 24 takes each value from 0 to 23 once and no two
    // documents share a time. For example, i = 1 gives minute 7, i = 3 gives 21, and i = 4 falls
    // back to 4.
    const std::string id = doc("D" + std::to_string(i), std::nullopt, 1700000000 + uint64_t(i * 7 % 24) * 60);
    if (i % 2) inside.push_back(id);
  }
  open();
  // Puts the 12 documents with odd numbers into Box, so the steps below carry a folder with
  // contents.
  with([&](app::Workspace& s, gui::Window& w, Cx& cx) { s.move_docs(inside, folder_id, w, cx); });
  using Step = std::function<void(app::Workspace&, gui::Window&, Cx&)>;
  struct Case {
    const char* name;
    Step before;  // what the step needs first, not counted
    Step run;
  };
  // The order matters: undo and redo act on the move in the first case, and restore needs the
  // folder it has just deleted.
  const std::vector<Case> cases = {
      {"move", nullptr, [&](app::Workspace& s, gui::Window& w, Cx& cx) { s.move_docs({folder_id}, shelf, w, cx); }},
      {"undo", nullptr, [](app::Workspace& s, gui::Window& w, Cx& cx) { s.request_file_history(false, w, cx); }},
      {"redo", nullptr, [](app::Workspace& s, gui::Window& w, Cx& cx) { s.request_file_history(true, w, cx); }},
      {"restore", [&](app::Workspace& s, gui::Window& w, Cx& cx) { s.delete_docs({folder_id}, w, cx); },
       [&](app::Workspace& s, gui::Window& w, Cx& cx) { s.restore_doc(folder_id, w, cx); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The cases with nothing to prepare hold an empty function, which must not be called.
    if (c.before) with(c.before);
    // Read after the preparation has settled, so that a reorder caused by it is not charged to the
    // step.
    const uint64_t reorders = ws().library().listing_reorders;
    with(c.run);
    EXPECT_EQ(ws().library().listing_reorders, reorders);
    // The unchanged counter alone would also fit a listing accepted out of order, so the order is
    // checked too.
    EXPECT_TRUE(newest_first(ws().library().listing));
    // 24 documents and 2 folders. After the restore this also shows that the 12 documents came
    // back along with Box.
    EXPECT_EQ(ws().library().listing.size(), 26u);
    EXPECT_FALSE(ws().library().file_history.busy);
  }
}

// A step that fails where nothing can be listed any more leaves the rows where they were
// before it, not where it meant to put them.
TEST_F(History, AFailedStepWithNothingListedPutsTheRowsBack) {
  folder_id = folder("Box");
  for (int i = 0; i < 3; ++i) doc("In" + std::to_string(i), folder_id, 1700000000 + uint64_t(i));
  doc("Kept", std::nullopt, 1700000900);
  open();
  with([&](app::Workspace& s, gui::Window& w, app::Workspace::Cx& cx) { s.delete_docs({folder_id}, w, cx); });
  const Shape deleted = shape_of(ws().library().listing);
  ASSERT_EQ(deleted.size(), 1u);
  // start() returns before the step's waiting work has run, which leaves room to move the docs
  // folder away underneath it.
  start([&](app::Workspace& s, gui::Window& w, app::Workspace::Cx& cx) { s.request_file_history(false, w, cx); });
  // The rows come back at once, before the files.
  EXPECT_EQ(shape_of(now_listing()).size(), 5u);
  std::filesystem::rename(root() / "docs", root() / "docs-away");
  t_.run_until_parked();
  // The folder goes back before the checks, so they run against a whole library again and only the
  // step itself met the missing folder.
  std::filesystem::rename(root() / "docs-away", root() / "docs");
  EXPECT_EQ(shape_of(ws().library().listing), deleted);
  ASSERT_TRUE(ws().windows().toast);
  EXPECT_EQ(ws().windows().toast->kind, ui::ToastKind::Error);
  // The failed undo keeps its record, and busy is cleared, so it does not block later requests.
  EXPECT_EQ(ws().library().file_history.undo.size(), 1u);
  EXPECT_FALSE(ws().library().file_history.busy);
}

TEST_F(History, TreeMovesAreProvisionalUntilConfirmed) {
  const std::string f = folder("F");
  const std::string a = doc("A");
  open();
  uint64_t serial = 0;
  with([&](app::Workspace& s, gui::Window&, app::Workspace::Cx&) {
    // This has to be a copy: a reference would see the edit below, and there would be no
    // difference left to record.
    const std::vector<store::Entry> before = s.library().listing;
    s.testing().library.edit_entry(a)->meta.parent = f;
    // The record is made from the listing's difference alone, before any write. Only A has a new
    // parent, so it holds a single delta and F is not in it.
    serial = s.testing().library.remember_tree_move(before, "拖拽移动");
  });
  ASSERT_NE(serial, 0u);
  ASSERT_EQ(ws().library().file_history.undo.back().deltas.size(), 1u);
  EXPECT_EQ(ws().library().file_history.undo.back().deltas[0].id, a);
  // The write reported nothing: the record goes. A forgotten serial is not found again.
  with([&](app::Workspace& s, gui::Window&, app::Workspace::Cx&) {
    s.testing().library.confirm_tree_history(serial, {});
    EXPECT_TRUE(s.library().file_history.undo.empty());
    // The deltas are not empty this time, but the serial's record is gone, so the late
    // confirmation must not bring one back.
    s.testing().library.confirm_tree_history(serial, {created("z")});
    EXPECT_TRUE(s.library().file_history.undo.empty());
  });
}

}  // namespace history_test
