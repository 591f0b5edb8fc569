// Ctrl+P prints the document the window shows, and nothing where no document is shown.
#include "editor/view/editor_keys.h"
#include "export/printing.h"
#include "ui/text_field.h"
#include "workspace/actions.h"
#include "workspace/fixture.h"

namespace key_habits_test {

using workspace_fixture::WorkspaceWindow;

// Replaces the print engine with one that records titles, then presses the print key in one window
// put through four states in turn. Each state sets the page, then the focus, and counts the titles
// recorded; the document's text is compared once, after the last.
class PrintKey : public WorkspaceWindow {
 public:
  void SetUp() override {
    WorkspaceWindow::SetUp();
    workspace_fixture::bind_all(t_.app());
    printing::set_engine([this](printing::Request r, std::function<void(printing::Outcome)> done) {
      titles.push_back(r.title);
      // Answers within the call, so no job is left waiting for an outcome.
      done(printing::Outcome{true, true, {}});
    });
  }
  void TearDown() override {
    // The engine holds this fixture's pointer, so it is dropped before the fixture goes.
    printing::set_engine({});
    WorkspaceWindow::TearDown();
  }
  std::vector<std::string> titles;
};

TEST_F(PrintKey, CtrlPPrintsTheShownDocumentOnly) {
  doc("Plan");
  open();
  const std::string before = ws().pages().editor->read(t_.app()).engine().document().plain_text();
  struct Case {
    const char* name;
    app::View view;
    bool focus_editor;
    size_t printed;
  };
  const Case cases[] = {
      {"typing in the document", app::View::Document, true, 1},
      {"the document shown, the editor not focused", app::View::Document, false, 1},
      {"the home page", app::View::Home, false, 0},
      {"the settings page", app::View::Settings, false, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The cases share one recorder: uncleared, the second would count 2 titles, not 1.
    titles.clear();
    with([&](app::Workspace& s, gui::Window& win, app::Workspace::Cx& cx) {
      s.show_view(c.view, cx);
      // Without focus the key must still print, so the page shown decides, not the keyboard's
      // place.
      if (c.focus_editor && s.pages().editor) win.focus(s.pages().editor->read(cx.app()).focus_handle());
      else win.blur();
    });
    w().draw();
    w().simulate_keystrokes("cmd-p");
    t_.run_until_parked();
    EXPECT_EQ(titles.size(), c.printed);
    if (c.printed) {
      EXPECT_EQ(titles.front(), "Plan");
    }
  }
  EXPECT_EQ(ws().pages().editor->read(t_.app()).engine().document().plain_text(), before) << "the key typed nothing";
}

}  // namespace key_habits_test
