// Hiding the references area: the question, the "do not ask again" setting, the stored flag.
#include <gtest/gtest.h>

#include "editor/text/links.h"
#include "workspace/fixture.h"

namespace hide_refs_test {

// Follows a hide request from the editor's event through the window's question to the two places
// that hold the flag: the open editor's links record and the document's stored entry.
class HideRefs : public workspace_fixture::WorkspaceWindow {
 protected:
  // b links to a; a is open and shows b among its backlinks.
  std::string open_linked() {
    const std::string a = doc("甲");
    const std::string b = doc("乙");
    open();
    with([&](app::Workspace& s, gui::Window& win, app::Workspace::Cx& cx) {
      ASSERT_TRUE(s.try_open(b, win, cx));
      s.pages().editor->update(t_.app(), [&](editor::view::Editor& ed, editor::view::Editor::Cx& ecx) {
        ed.edit().collapse(editor::core::Pos{ed.engine().document().blocks.front().id, 0});
        ASSERT_TRUE(ed.edit().insert_doc_link(model::InlineDocLink{a, "甲"}));
        // The edit was made on the engine directly, so the window has to be told of it before
        // flush can save it. The backlink is read from the saved listing, so both steps come
        // before opening a.
        ed.changed(win, ecx);
      });
      ASSERT_TRUE(s.flush(cx));
      ASSERT_TRUE(s.try_open(a, win, cx));
    });
    return a;
  }
  // Emits the event the editor sends to ask for hiding, so no references area has to be drawn or
  // clicked.
  void hide_pressed() {
    with([&](app::Workspace& s, gui::Window&, app::Workspace::Cx&) {
      s.pages().editor->update(t_.app(), [](editor::view::Editor&, editor::view::Editor::Cx& ecx) {
        ecx.emit(editor::view::EditorEvent{editor::view::EditorEvent::HideRefs{}});
      });
    });
  }
  bool hidden_in_editor() { return editor::links::ui(ws().pages().editor->read(t_.app())).hidden; }
  // Reads the flag from the library's listing, not from the editor; an unknown id counts as not
  // hidden.
  bool stored(const std::string& id) {
    for (const store::Entry& e : shared().list())
      if (e.id == id) return e.meta.refs_hidden;
    return false;
  }
};

TEST_F(HideRefs, TheQuestionHidesTheAreaAndCanStopAsking) {
  const std::string a = open_linked();
  ASSERT_FALSE(hidden_in_editor());
  hide_pressed();
  w().draw();
  ASSERT_TRUE(w().bounds("confirm-dialog"));
  // Cancelling must change neither the editor nor the stored entry.
  w().click("confirm-cancel");
  t_.run_until_parked();
  EXPECT_FALSE(hidden_in_editor());
  EXPECT_FALSE(stored(a));

  hide_pressed();
  w().draw();
  // Choosing not to be asked again leaves the dialog open; the area is hidden after the OK that
  // follows.
  w().click("confirm-no-ask");
  t_.run_until_parked();
  w().draw();
  w().click("confirm-ok");
  t_.run_until_parked();
  EXPECT_TRUE(hidden_in_editor());
  EXPECT_TRUE(stored(a));
  EXPECT_TRUE(shared().settings().refs_hide_no_ask);

  // Not asked again: the next document hides at once.
  with([&](app::Workspace& s, gui::Window&, app::Workspace::Cx& cx) { s.set_refs_hidden(false, cx); });
  EXPECT_FALSE(stored(a));
  // The flag was cleared just before, so this request has something to change, and with the
  // setting on it takes effect without a dialog.
  hide_pressed();
  EXPECT_FALSE(ws().menus().confirm.has_value());
  EXPECT_TRUE(hidden_in_editor());
  EXPECT_TRUE(stored(a));
}

}  // namespace hide_refs_test
