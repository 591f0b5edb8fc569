// The window's life around its document: library warnings, quitting, the editor's own
// toasts and jumps to a block.
#include "workspace/fixture.h"

namespace life_test {

using app::View;
using workspace_fixture::WorkspaceWindow;
using namespace std::chrono_literals;

using Life = WorkspaceWindow;

// Runs workspace windows over the store in root() and checks what passes between window, editor
// and disk. The fixture's open() builds the main window from the global store, so documents,
// damaged files and a replaced store have to be in place before it. Window actions go through
// with(), or with_window() for a second window, which hand over the workspace with its context.
// Results are then read from the window's state or from the store.
TEST_F(Life, LibraryWarningsShowOnceAsOneToastAndTheStatus) {
  // Two damaged index files: opening the library repairs both and says so.
  test_files::write(root() / "index.json", "{");
  test_files::write(root() / "trash" / "index.json", "{");
  auto reopened = store::Store::open_at(root());
  ASSERT_TRUE(reopened) << reopened.message();
  // The window takes its warnings from the global store, so the reopened store has to be in place
  // before open() builds the window.
  t_.app().set_global(shared_store::SharedStore(std::move(reopened).value()));
  open();
  app::Workspace& s = ws();
  ASSERT_TRUE(s.windows().toast);
  EXPECT_EQ(s.windows().toast->kind, ui::ToastKind::Error);
  const std::string& text = *s.windows().toast->text;
  // The full-width semicolon joins separate warnings, so finding it shows that both damaged files
  // are named in the one toast.
  EXPECT_NE(text.find("；"), std::string::npos) << text;
  EXPECT_TRUE(s.saving().save_status.is_failed());
  EXPECT_EQ(s.saving().save_status.text, text);
  // A window opened later shows neither.
  auto second = t_.open_window<app::Workspace>({800, 600}, [](gui::Window& w, gui::App& a) {
    return app::Workspace::build_window(false, std::nullopt, w, a);
  });
  auto handle = second.window().handle().downcast<app::Workspace>(t_.app());
  handle->update(t_.app(), [](app::Workspace& other, gui::Window&, app::Workspace::Cx&) {
    EXPECT_FALSE(other.windows().toast);
    EXPECT_FALSE(other.saving().save_status.is_failed());
  });
}

TEST_F(Life, QuittingWithARefusedWriteKeepsARecoveryCopy) {
  const std::string id = doc("Plan");
  open();
  caret_to_body();
  // The file changes behind the window before the typing, so the write of "last words" meets a
  // version the window never loaded and is refused.
  change_on_disk(id);
  type("last words");
  t_.app().quit();
  t_.run_until_parked();
  // The next start finds the copy and says so.
  auto again = store::Store::open_at(root());
  ASSERT_TRUE(again);
  bool found = false;
  for (const std::string& w : again->warnings) found = found || w == "已恢复上次退出时未保存的文档副本";
  EXPECT_TRUE(found);
  bool kept = false;
  // The copy's id is not known here, so the whole list is searched; an entry may carry no text,
  // which is why e.text is tested first.
  for (const store::Entry& e : again->list()) kept = kept || (e.text && e.text->find("last words") != std::string::npos);
  EXPECT_TRUE(kept);
}

TEST_F(Life, OnlyOneToastIsVisibleBetweenTheWindowAndTheEditor) {
  doc("A");
  open();
  // The editor is an entity of its own, so its toast has to be raised through its own update and
  // context, nested in the workspace's.
  auto editor_toast = [&] {
    with([](app::Workspace& s, gui::Window&, app::Workspace::Cx& cx) {
      s.pages().editor->update(cx.app(), [](editor::view::Editor& ed, editor::view::Editor::Cx& ecx) {
        ed.toast_kind(ui::ToastKind::Success, "from the editor", ecx);
      });
    });
  };
  with([](app::Workspace& s, gui::Window&, app::Workspace::Cx& cx) { s.show_toast_kind(ui::ToastKind::Info, "w", cx); });
  editor_toast();
  EXPECT_FALSE(ws().windows().toast) << "the editor's toast removes the window's";
  // The editor's toast is up at this point, so the same call now checks the opposite direction.
  with([](app::Workspace& s, gui::Window&, app::Workspace::Cx& cx) { s.show_toast_kind(ui::ToastKind::Info, "w", cx); });
  EXPECT_TRUE(ws().windows().toast);
  EXPECT_FALSE(ws().pages().editor->read(t_.app()).toast()) << "the window's toast removes the editor's";
}

TEST_F(Life, OpenAtPutsTheCaretOnTheBlockOrLeavesItBeyondTheEnd) {
  const std::string a = doc("A", std::nullopt, 1700000500);
  const std::string b = doc("B");
  open();
  with([&](app::Workspace& s, gui::Window& w, app::Workspace::Cx& cx) { s.open_at(b, 0, w, cx); });
  {
    const editor::view::Editor& ed = ws().pages().editor->read(t_.app());
    ASSERT_EQ(ws().library().open_id, b);
    ASSERT_FALSE(ed.engine().document().blocks.empty());
    EXPECT_EQ(ed.engine().selection().head.block, ed.engine().document().blocks.front().id);
  }
  with([&](app::Workspace& s, gui::Window& w, app::Workspace::Cx& cx) { s.open_at(a, 99, w, cx); });
  const editor::view::Editor& ed = ws().pages().editor->read(t_.app());
  EXPECT_EQ(ws().library().open_id, a);
  // A new Core over the same document starts with the caret where opening puts it. Comparing with
  // that shows index 99 moved nothing, without fixing a position in the test.
  EXPECT_EQ(ed.engine().selection().head, editor::core::Core(ed.engine().document()).selection().head) << "the caret stays where opening put it";
}

}  // namespace life_test

namespace life_test {

using workspace_fixture::WorkspaceWindow;
using Notes = WorkspaceWindow;

// A note window, with or without a document, beside the main window.
gui::testing::TestWindow note_window(gui::testing::TestApp& t, std::optional<std::string> document) {
  // The first argument asks for a note window. An id opens that document, while nullopt makes the
  // window start a new one.
  return t.open_window<app::Workspace>({600, 500}, [document](gui::Window& w, gui::App& a) {
    return app::Workspace::build_window(true, document, w, a);
  });
}

// Does for a given window what with() does for the main one, then lets queued work finish. A
// failed ASSERT leaves only this helper, so f is skipped but the calling test goes on.
void with_window(gui::testing::TestApp& t, gui::testing::TestWindow& win,
                 const std::function<void(app::Workspace&, gui::Window&, app::Workspace::Cx&)>& f) {
  auto handle = win.window().handle().downcast<app::Workspace>(t.app());
  ASSERT_TRUE(handle);
  handle->update(t.app(), f);
  t.run_until_parked();
}

TEST_F(Notes, ANoteWindowStartsANewDocumentOrTakesOverTheOpenOne) {
  const std::string plan = doc("Plan");
  open();
  caret_to_body();
  type("not yet written");
  const size_t before = shared().list().size();

  auto blank = note_window(t_, std::nullopt);
  with_window(t_, blank, [&](app::Workspace& s, gui::Window&, app::Workspace::Cx&) {
    EXPECT_FALSE(s.sidebar().sidebar_shown);
    ASSERT_TRUE(s.library().open_id);
    EXPECT_NE(*s.library().open_id, plan);
  });
  EXPECT_EQ(shared().list().size(), before + 1);

  // The same document in a second window carries the unsaved text over.
  auto same = note_window(t_, plan);
  with_window(t_, same, [&](app::Workspace& s, gui::Window&, app::Workspace::Cx& cx) {
    ASSERT_EQ(s.library().open_id, plan);
    EXPECT_NE(s.pages().editor->read(cx.app()).engine().document().plain_text().find("not yet written"), std::string::npos);
  });
}

}  // namespace life_test
