// The settings view inside a workspace window: the footer row opens it, its sidebar serves the
// Trash page too, and Escape or Back return to the open document.
#include "editor/view/editor_keys.h"
#include "menus.h"
#include "prefs/prefs.h"
#include "shortcuts/shortcuts.h"
#include "ui/text_field.h"
#include "workspace/fixture.h"
#include "workspace/settings_host.h"

namespace settings_view_test {

using app::View;
using workspace_fixture::WorkspaceWindow;

using SettingsInWindow = WorkspaceWindow;

TEST_F(SettingsInWindow, OpensFromTheFooterAndReturnsToTheDocument) {
  const std::string id = doc("Notes");
  input::bind_keys(t_.app());
  editor::keymap::bind_keys(t_.app());
  shortcuts::init(t_.app());
  open({1280, 4000});  // every shortcut row in view
  ASSERT_EQ(ws().pages().view, View::Document);
  w().click("ft-settings");
  t_.run_until_parked();
  w().draw();
  EXPECT_EQ(ws().pages().view, View::Settings);
  EXPECT_TRUE(w().exists("settings-sidebar"));
  EXPECT_TRUE(w().exists("settings-pane"));
  EXPECT_FALSE(w().exists("ft-settings"));

  // The Trash entry keeps the settings sidebar beside the Trash page.
  w().click("settings-nav-None");
  t_.run_until_parked();
  w().draw();
  EXPECT_EQ(ws().pages().view, View::Trash);
  EXPECT_TRUE(w().exists("settings-sidebar"));
  EXPECT_FALSE(w().exists("settings-pane"));
  w().click("settings-nav-Some(Shortcuts)");
  t_.run_until_parked();
  w().draw();
  EXPECT_EQ(ws().pages().view, View::Settings);
  EXPECT_EQ(ws().pages().settings_view.page, settings::Page::Shortcuts);

  // A page switch while recording gives the key bindings back.
  w().click("editor::Bold");
  t_.run_until_parked();
  EXPECT_EQ(ws().pages().settings_view.recording, "editor::Bold");
  EXPECT_TRUE(t_.app().key_bindings().empty());
  w().simulate_keystrokes("escape");  // ends the recording, stays in settings
  t_.run_until_parked();
  EXPECT_FALSE(ws().pages().settings_view.recording);
  EXPECT_EQ(ws().pages().view, View::Settings);
  EXPECT_FALSE(t_.app().key_bindings().empty());

  w().simulate_keystrokes("escape");
  t_.run_until_parked();
  EXPECT_EQ(ws().pages().view, View::Document);
  EXPECT_EQ(ws().library().open_id, id);
}

// A language switch from the settings page relabels the menu bar with the windows.
TEST_F(SettingsInWindow, ALanguageSwitchRelabelsTheMenuBar) {
  doc("Notes");
  open();
  auto has_menu = [&](std::string_view name) {
    for (const auto& m : gui::menus(t_.app()))
      if (m.name == name) return true;
    return false;
  };
  auto set_english = [&](bool on) {
    with([on](app::Workspace& ws, gui::Window& win, app::Workspace::Cx& cx) {
      app::SettingsHost(ws, win, cx).set_pref([on](settings::Preferences& p) { p.english = on; });
    });
    t_.run_until_parked();
  };
  set_english(true);
  EXPECT_TRUE(has_menu("Edit"));
  EXPECT_FALSE(has_menu("编辑"));
  set_english(false);
  EXPECT_TRUE(has_menu("编辑"));
}

}  // namespace settings_view_test
