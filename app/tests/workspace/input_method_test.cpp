// The input method follows the keyboard from page to page: it hears that text input is on
// whenever a text place (the document, a text field) has the keyboard, and off when none
// has, whichever way the keyboard got there, and after the window was left and came back.
#include <functional>

#include "editor/view/editor_keys.h"
#include "ui/text_field.h"
#include "workspace/actions.h"
#include "workspace/fixture.h"
#include "workspace/note_windows.h"

namespace input_method_test {

using app::View;
using workspace_fixture::WorkspaceWindow;
using gui::testing::TestWindow;
using Act = std::function<void(app::Workspace&, gui::Window&, app::Workspace::Cx&)>;

class TextPlaces : public WorkspaceWindow {
 public:
  void SetUp() override {
    WorkspaceWindow::SetUp();
    workspace_fixture::bind_all(t_.app());
    id = doc("Plan");
    open();
  }
  // What the input method of a window believes, and that it is so.
  static bool heard_on(TestWindow w) {
    EXPECT_EQ(w.surface().ime_enabled_, w.window().input_place() != 0) << "heard otherwise";
    return w.surface().ime_enabled_;
  }
  // Another program's window takes the keyboard, then gives it back.
  void switch_away_and_back(TestWindow w) {
    w.set_active(false);
    w.set_active(true);
  }
  std::string id;
};

TEST_F(TextPlaces, TheInputMethodHearsWhereTheKeyboardIs) {
  struct Step {
    const char* what;
    Act act;  // none: another program's window comes and goes
    bool on;
  };
  const Step steps[] = {
      {"the document", [&](app::Workspace& s, gui::Window& w, app::Workspace::Cx& cx) { s.try_open(id, w, cx); }, true},
      {"home", [](app::Workspace& s, gui::Window&, app::Workspace::Cx& cx) { s.show_view(View::Home, cx); }, false},
      {"another window and back", nullptr, false},
      {"the document opened", [&](app::Workspace& s, gui::Window& w, app::Workspace::Cx& cx) { s.try_open(id, w, cx); },
       true},
      {"settings", [](app::Workspace& s, gui::Window&, app::Workspace::Cx& cx) { s.show_view(View::Settings, cx); },
       false},
      {"another window and back", nullptr, false},
      {"back to the document",
       [](app::Workspace& s, gui::Window&, app::Workspace::Cx& cx) { s.show_view(View::Document, cx); }, true},
      {"the search field", [](app::Workspace& s, gui::Window& w, app::Workspace::Cx& cx) { s.open_search(w, cx); },
       true},
      {"another window and back", nullptr, true},
      {"the search closed", [](app::Workspace& s, gui::Window& w, app::Workspace::Cx& cx) { s.close_search(w, cx); },
       true},
      {"the trash", [](app::Workspace& s, gui::Window&, app::Workspace::Cx& cx) { s.show_view(View::Trash, cx); },
       false},
      {"home", [](app::Workspace& s, gui::Window&, app::Workspace::Cx& cx) { s.show_view(View::Home, cx); }, false},
      {"a row renamed in the sidebar",
       [&](app::Workspace& s, gui::Window& w, app::Workspace::Cx& cx) { s.start_rename(id, w, cx); }, true},
      {"the rename given up",
       [](app::Workspace& s, gui::Window& w, app::Workspace::Cx& cx) { s.finish_rename(false, w, cx); }, false},
      {"a new document", [](app::Workspace& s, gui::Window& w, app::Workspace::Cx& cx) { s.new_doc(w, cx); }, true},
  };
  for (const Step& s : steps) {
    SCOPED_TRACE(s.what);
    if (s.act) with(s.act);
    else switch_away_and_back(w());
    t_.run_until_parked();
    EXPECT_EQ(heard_on(w()), s.on);
  }
}

// A note window closed with its key gives the keyboard back to the main window, on whichever
// page it was; a document opened there afterwards takes Chinese input again.
TEST_F(TextPlaces, AfterANoteWindowClosesWithItsKey) {
  for (View page : {View::Home, View::Document}) {
    SCOPED_TRACE(page == View::Home ? "home" : "document");
    with([&](app::Workspace& s, gui::Window& w, app::Workspace::Cx& cx) {
      s.try_open(id, w, cx);
      s.show_view(page, cx);
    });
    w().set_active(false);
    quick_note::open_document(std::nullopt, t_.app());
    t_.run_until_parked();
    ASSERT_EQ(t_.app().windows().size(), 2u);
    TestWindow note(t_, t_.app().windows().back().id());
    note.set_active(true);
    EXPECT_TRUE(heard_on(note)) << "the note's document";
    note.simulate_key_down(*gui::Keystroke::parse("cmd-w"));
    ASSERT_EQ(t_.app().windows().size(), 1u);
    w().set_active(true);
    EXPECT_EQ(heard_on(w()), page == View::Document);
    with([&](app::Workspace& s, gui::Window& w, app::Workspace::Cx& cx) { s.try_open(id, w, cx); });
    EXPECT_TRUE(heard_on(w()));
    w().simulate_compose("ni");
    w().simulate_commit("你");
    EXPECT_NE(ws().pages().editor->read(t_.app()).engine().document().plain_text().find("你"), std::string::npos);
  }
}

}  // namespace input_method_test
