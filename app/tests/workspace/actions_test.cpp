// Window keys and the application's key table, the menu model, quitting and closing without
// losing an edit, read and edit modes, the shortcut overview and one document in two windows.
#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <deque>
#include <set>

#include "editor/text/find.h"
#include "base/localize.h"
#include "editor/view/editor_keys.h"
#include "menus.h"
#include "shell/startup.h"
#include "shortcuts/shortcuts.h"
#include "store/store.h"
#include "ui/text_field.h"
#include "workspace/actions.h"
#include "workspace/fixture.h"

namespace actions_test {

using app::View;
using workspace_fixture::WorkspaceWindow;
using namespace std::chrono_literals;
using gui::testing::TestWindow;

using workspace_fixture::bind_all;

// The text of the window's open document. It is empty without an editor too, so check the view or
// the open id where that difference matters.
std::string editor_text(gui::App& app, const app::Workspace& ws) {
  return ws.pages().editor ? ws.pages().editor->read(app).engine().document().plain_text() : std::string();
}

TEST(KeyTable, TheWorkspaceTableFollowsTheEditorsInTableOrder) {
  gui::testing::TestApp t;
  input::bind_keys(t.app());
  editor::keymap::bind_keys(t.app());
  // Bindings are appended to one list, so the workspace's row i sits at before + i as long as it
  // is bound after the fields and the editor.
  const size_t before = t.app().key_bindings().size();
  app::bind_keys(t.app());
  const std::vector<gui::KeyBinding>& all = t.app().key_bindings();
  // Stops the test on a different count, because the rows below index up to before + 23.
  ASSERT_EQ(all.size() - before, 24u);

  struct Row {
    // Position in the workspace's own table, not in the whole list.
    size_t index;
    const char* keys;
    const char* action;
    // Empty means the binding holds wherever the focus is.
    std::optional<std::string> context;
  } rows[] = {
      {0, "cmd-z", "editor::Undo", "Workspace"},
      {1, "cmd-shift-z", "editor::Redo", "Workspace"},
      {2, "cmd-y", "editor::Redo", "Workspace"},
      {3, "cmd-n", "workspace::NewDoc", std::nullopt},
      {10, "cmd-]", "workspace::ToggleSidebar", std::nullopt},
      {11, "cmd-\\", "workspace::ToggleSidebar", std::nullopt},
      {15, "cmd-q", "workspace::Quit", std::nullopt},
      {16, "cmd-h", "workspace::HideApp", std::nullopt},
      {18, "cmd-ctrl-f", "workspace::ToggleFullScreen", std::nullopt},
      {19, "ctrl-alt-e", "workspace::EditMode", std::nullopt},
      {20, "ctrl-alt-v", "workspace::ReadMode", std::nullopt},
      {21, "cmd-/", "workspace::ToggleShortcuts", std::nullopt},
      {22, "cmd-alt-n", "workspace::NewDoc", std::nullopt},
      // A Linux habit on a key the table leaves free.
      {23, "cmd-p", "workspace::Print", std::nullopt},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.index);
    const gui::KeyBinding& b = all[before + r.index];
    // The expected keys go through the same parser, so the comparison is between parsed keystrokes
    // and not between spellings.
    auto expected = gui::KeyBinding::parse(r.keys, gui::action(r.action), r.context);
    ASSERT_TRUE(expected);
    EXPECT_EQ(b.keystrokes, expected->keystrokes);
    EXPECT_EQ(b.action.name(), r.action);
    EXPECT_EQ(b.context, r.context);
  }
  // Only undo and redo are tied to the workspace window.
  for (size_t i = before + 3; i < all.size(); ++i) EXPECT_FALSE(all[i].context) << all[i].sequence();
  // These actions can be reached from a menu but have no key; a binding added for one must be
  // entered here as well.
  for (const char* menu_only : {"workspace::HideOthers", "workspace::ShowAll", "workspace::Zoom", "workspace::OpenAbout",
                                "workspace::CheckForUpdates", "workspace::ImportFolder"})
    EXPECT_TRUE(t.app().bindings_for_action(gui::action(menu_only)).empty()) << menu_only;
}

// Super is "ctrl" and Ctrl is "cmd": the Emacs-style moves and the formats never meet.
TEST(KeyTable, NoKeystrokeIsBoundTwiceInOneContext) {
  gui::testing::TestApp t;
  bind_all(t.app());
  // The pair is context and keys: the same keys may appear in different contexts, but a second
  // insert of the same pair returns false and fails.
  std::set<std::pair<std::string, std::string>> seen;
  for (const gui::KeyBinding& b : t.app().key_bindings())
    EXPECT_TRUE(seen.insert({b.context.value_or(""), b.sequence()}).second)
        << b.sequence() << " in " << b.context.value_or("(none)");

  struct Case {
    const char* keys;
    const char* action;
  } cases[] = {{"ctrl-b", "editor::MoveLeft"}, {"cmd-b", "editor::Bold"}, {"cmd-f", "workspace::FindInDoc"},
               {"ctrl-f", "editor::MoveRight"}, {"cmd-z", "editor::Undo"}};
  for (const Case& c : cases) {
    auto stroke = gui::Keystroke::parse(c.keys);
    ASSERT_TRUE(stroke);
    // Matches as though the focus were in an editor inside a workspace, the situation where the
    // two tables compete for a key.
    auto m = t.app().keymap().match({*stroke}, {"Workspace", "Editor"});
    ASSERT_FALSE(m.exact.empty()) << c.keys;
    EXPECT_EQ(m.exact.front()->action.name(), c.action) << c.keys;
  }
}

// Every item of the menus reads in the interface language; the items whose Chinese another
// screen shows with other English keep the menu's capitals.
TEST(MenuModel, EveryItemInTheInterfaceLanguage) {
  // Looks for the UTF-8 lead bytes E4 to E9, which cover U+4000 to U+9FFF and so the common
  // Chinese characters. The ellipsis in "Settings…" starts with E2 and does not count.
  auto chinese = [](std::string_view s) {
    for (unsigned char c : s)
      if (c >= 0xE4 && c <= 0xE9) return true;
    return false;
  };
  for (bool english : {false, true}) {
    SCOPED_TRACE(english);
    std::set<std::string> labels;
    for (const gui::Menu& m : app::menu_model(english)) {
      // The application menu is named after the program in both languages, so its name says
      // nothing about the language.
      if (m.name != "Velto.md") {
        EXPECT_EQ(chinese(m.name), !english) << m.name;
      }
      for (const gui::MenuItem& item : m.items) {
        if (const auto* a = std::get_if<gui::ActionItem>(&item.v)) {
          EXPECT_EQ(chinese(a->label), !english) << a->label;
          labels.insert(a->label);
        }
      }
    }
    // The spellings below are English, so the Chinese pass ends here.
    if (!english) continue;
    for (const char* want : {"New Document", "New Note Window", "Close Window", "Select All", "Copy"})
      EXPECT_TRUE(labels.count(want)) << want;
  }
}

// Every action the Shortcuts page lists is named in both languages, from the one table: a
// name missing there would show its Chinese in the English interface.
using ShortcutNames = WorkspaceWindow;

TEST_F(ShortcutNames, EveryListedActionHasBothNames) {
  bind_all(t_.app());
  shortcuts::init(t_.app());
  auto chinese = [](std::string_view s) {
    for (unsigned char c : s)
      if (c >= 0xE4 && c <= 0xE9) return true;
    return false;
  };
  // The language is a global that other tests read too, so the value found here is put back at the
  // end.
  const bool before = settings::ENGLISH;
  for (bool english : {false, true}) {
    SCOPED_TRACE(english);
    settings::ENGLISH = english;
    const std::vector<shortcuts::Row> rows = shortcuts::rows(t_.app());
    // More than the one "global" row must exist, or the loop would pass without looking at a
    // single action.
    ASSERT_GT(rows.size(), 1u);
    for (const shortcuts::Row& r : rows) {
      EXPECT_EQ(chinese(r.label), !english) << r.action << ": " << r.label;
      // This row stands for no action in the table, so there is no entry to compare; its label has
      // still been checked for the language above.
      if (r.action == "global") continue;
      const auto info = shortcuts::info(r.action);
      ASSERT_TRUE(info) << r.action;
      EXPECT_EQ(r.label, english ? info->english : info->chinese) << r.action;
    }
  }
  settings::ENGLISH = before;
}

using MenuPopup = WorkspaceWindow;

// Pins the names, their order and the application menu's items, so a change to the menu model has
// to be made in both lists.
TEST(MenuModel, FourMenusInEitherLanguage) {
  struct Case {
    bool english;
    std::vector<std::string> names;
    std::vector<std::string> application;
  } cases[] = {
      {true,
       {"Velto.md", "File", "Edit", "Window"},
       {"About Velto.md", "Check for Updates…", "Settings…", "Hide Velto.md", "Hide Others", "Show All",
        "Quit Velto.md"}},
      {false,
       {"Velto.md", "文件", "编辑", "窗口"},
       {"关于 Velto.md", "检查更新…", "设置…", "隐藏 Velto.md", "隐藏其他", "全部显示", "退出 Velto.md"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.english);
    const std::vector<gui::Menu> menus = app::menu_model(c.english);
    std::vector<std::string> names, application;
    for (const gui::Menu& m : menus) names.push_back(m.name);
    EXPECT_EQ(names, c.names);
    size_t separators = 0, services = 0;
    for (const gui::MenuItem& item : menus[0].items) {
      if (const auto* a = std::get_if<gui::ActionItem>(&item.v)) application.push_back(a->label);
      // The test for the kind gives true or false, which adds 1 or 0.
      separators += std::holds_alternative<gui::Separator>(item.v);
      services += std::holds_alternative<gui::SystemServices>(item.v);
    }
    EXPECT_EQ(application, c.application);
    EXPECT_EQ(separators, 4u);
    EXPECT_EQ(services, 1u);
  }
  // The Edit menu's items carry the standard editing roles.
  const std::vector<gui::Menu> menus = app::menu_model(true);
  std::vector<std::string> roles;
  // Index 2 is the Edit menu. Separators are skipped, so this compares the roles of the actions in
  // menu order.
  for (const gui::MenuItem& item : menus[2].items)
    if (const auto* a = std::get_if<gui::ActionItem>(&item.v)) roles.push_back(a->os_role);
  EXPECT_EQ(roles, (std::vector<std::string>{"undo", "redo", "cut", "copy", "paste", "select all"}));
}

// The menu model as Linux shows it: a popup under the header's menu button (also on F10)
// without the items that act on other applications' windows.
TEST_F(MenuPopup, OpensUnderItsButtonWithWhatLinuxCanDo) {
  struct Case {
    bool english;
    std::vector<std::string> application;
  } cases[] = {
      {true, {"About Velto.md", "Check for Updates…", "Settings…", "Hide Velto.md", "Quit Velto.md"}},
      {false, {"关于 Velto.md", "检查更新…", "设置…", "隐藏 Velto.md", "退出 Velto.md"}},
  };
  doc("Plan");
  open();
  bind_all(t_.app());
  // Taken once: the button keeps its place when the language changes, and both ways of opening are
  // compared with it.
  const std::optional<gui::Bounds> button = w().bounds("app-menu");
  ASSERT_TRUE(button);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.english);
    settings::ENGLISH = c.english;
    // The menus are built from the language in force at this moment, so they have to be set again
    // after the switch.
    app::set_menus(t_.app());
    // The fake platform collects popups across rounds; without this the count of 2 below would
    // fail in the second round.
    t_.platform().menu_popups_.clear();
    t_.platform().menu_anchors_.clear();
    w().click("app-menu");
    t_.run_until_parked();
    w().surface().callbacks.menu();  // F10, as the Qt window hands it over
    t_.run_until_parked();
    // The click and F10 both anchor the menu to the button's rectangle, so it opens in the same
    // place either way.
    EXPECT_EQ(t_.platform().menu_anchors_, (std::vector<gui::Bounds>{*button, *button}));
    ASSERT_EQ(t_.platform().menu_popups_.size(), 2u);
    const std::vector<gui::PopupItem>& top = t_.platform().menu_popups_[0];
    // The four menus become four submenus of one popup; the first is the application menu.
    ASSERT_EQ(top.size(), 4u);
    std::vector<std::string> application;
    for (const gui::PopupItem& it : top[0].children)
      if (it.kind == gui::PopupItem::Kind::Action) application.push_back(it.label);
    // Compared with the full model, "Hide Others" and "Show All" are gone.
    EXPECT_EQ(application, c.application);
  }
}

// Pages without the menu button open the menu under the top bar at the page's left edge,
// never over the window's corner and its controls.
TEST_F(MenuPopup, F10OnAPageWithoutTheButtonOpensUnderTheTopBar) {
  doc("Plan");
  open();
  bind_all(t_.app());
  app::set_menus(t_.app());
  struct Case {
    const char* name;
    app::View view;
    bool sidebar;
  } cases[] = {
      {"settings", app::View::Settings, true},
      {"settings, sidebar hidden", app::View::Settings, false},
      {"home", app::View::Home, true},
      {"trash", app::View::Trash, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    with([&](app::Workspace& s, gui::Window&, app::Workspace::Cx& cx) {
      s.show_view(c.view, cx);
      // Set directly, without the toggle key, so each row starts from a known state whatever the
      // row before it left.
      s.testing().sidebar.sidebar_shown = c.sidebar;
      cx.notify();
    });
    // The bounds read below come from the last drawn frame, so the new page has to be drawn first.
    w().draw();
    EXPECT_FALSE(w().exists("app-menu"));
    const gui::Bounds page = *w().bounds("note");
    t_.platform().menu_anchors_.clear();
    w().surface().callbacks.menu();
    t_.run_until_parked();
    ASSERT_EQ(t_.platform().menu_anchors_.size(), 1u);
    const gui::Bounds at = t_.platform().menu_anchors_[0];
    // The page's left edge moves with the sidebar, and the anchor has to follow it in both
    // settings rows.
    EXPECT_EQ(at.left(), page.left());
    // The anchor ends 48 px below the page's top, where the top bar ends, and the menu opens from
    // that lower edge.
    EXPECT_EQ(at.bottom(), page.top() + 48);
  }
}

// The workspace fixture with the real key tables bound, so the tests can press keys and see which
// handler takes them. The helpers let queued work finish before they return, and they read state
// from the window, the library or the fake platform, depending on which one a test is about.
class Actions : public WorkspaceWindow {
 public:
  void SetUp() override {
    WorkspaceWindow::SetUp();
    bind_all(t_.app());
  }
  // Another main window over the same library.
  TestWindow second_window() {
    // Opens without naming a document. The tests below rely on it coming up with the same document
    // as the first window.
    return t_.open_window<app::Workspace>({1000, 700}, [](gui::Window& w, gui::App& a) {
      return app::Workspace::build_window(false, std::nullopt, w, a);
    });
  }
  // Like the fixture's with, for a window of the caller's choice. The assertion leaves just this
  // helper: in a window that is not a workspace f does not run, and the test goes on.
  void with_window(TestWindow& win, const std::function<void(app::Workspace&, gui::Window&, app::Workspace::Cx&)>& f) {
    auto handle = win.window().handle().downcast<app::Workspace>(t_.app());
    ASSERT_TRUE(handle);
    handle->update(t_.app(), f);
    t_.run_until_parked();
  }
  // Use it on an open workspace window, since the handle is not checked. The reference points into
  // the app's state, so ask again after the window may have closed.
  const app::Workspace& ws_of(TestWindow& win) {
    return win.window().handle().downcast<app::Workspace>(t_.app())->root().read(t_.app());
  }
  // Takes several strokes separated by spaces, as in "cmd-, escape".
  void keys(std::string_view strokes) {
    w().simulate_keystrokes(strokes);
    t_.run_until_parked();
  }
  // Empty when no toast is up, so a test can compare the text without checking first.
  std::string toast_text() { return ws().windows().toast ? *ws().windows().toast->text : std::string(); }
  bool quit_requested() { return t_.platform().quit_requested_; }
  // Asks the library and not the window, so it shows what was really stored. "missing" keeps an
  // unknown id from passing as "editing".
  std::string stored_reading(const std::string& id) {
    for (const store::Entry& e : shared().list())
      if (e.id == id) return e.meta.reading ? "reading" : "editing";
    return "missing";
  }
};

TEST_F(Actions, TheMenusNewDocumentCreatesAndOpensADocument) {
  doc("Plan");
  open();
  const size_t before = shared().list().size();
  // Goes through the menu's dispatch, not a key; the result says whether a handler took the
  // action.
  EXPECT_TRUE(gui::dispatch_menu_action(t_.app(), gui::action("workspace::NewDoc")));
  t_.run_until_parked();
  EXPECT_EQ(shared().list().size(), before + 1);
  EXPECT_EQ(ws().pages().view, View::Document);
  // The editor has moved on to the new document; the text of "Plan" is no longer shown.
  EXPECT_EQ(editor_text(t_.app(), ws()), "");
}

TEST_F(Actions, QuittingWritesThePendingEditFirst) {
  const std::string id = doc("Plan");
  open();
  caret_to_body();
  type("last words");
  // The edit must still be waiting here; had it been saved already, the quit would prove nothing.
  ASSERT_TRUE(ws().saving().unsaved);
  keys("cmd-q");
  EXPECT_TRUE(quit_requested());
  // Loads the document from the library again, so the words have to be on disk and not just in the
  // editor.
  auto loaded = shared().load(id);
  ASSERT_TRUE(loaded);
  EXPECT_NE(loaded->plain_text().find("last words"), std::string::npos);
}

// What a logout, kill or Ctrl+C in a terminal asks: the quit path, so nothing typed is lost.
TEST_F(Actions, ATerminationRequestWritesThePendingEditThenQuits) {
  const std::string id = doc("Plan");
  open();
  // Connects the platform's termination request to the application; without it the request below
  // would reach no handler.
  startup::register_handlers(t_.app(), local_files::Incoming::from_args({}));
  caret_to_body();
  type("typed just before");
  ASSERT_TRUE(ws().saving().unsaved);
  ASSERT_EQ(shared().load(id)->plain_text().find("typed just before"), std::string::npos) << "the save is pending";
  t_.platform().request_termination();
  t_.run_until_parked();
  EXPECT_TRUE(quit_requested());
  EXPECT_NE(shared().load(id)->plain_text().find("typed just before"), std::string::npos);
}

// A termination request while the document cannot be saved: the edits go to the recovery
// folder before the question is shown, so the kill a session manager sends next loses
// nothing; the copy goes once the person has decided.
TEST_F(Actions, ATerminationRequestWhileTheSaveIsRefusedKeepsARecoveryCopyFirst) {
  test_files::TempDir data;
  // Set before the recovery folder is asked for, so the copies land in this test's own directory.
  // It is declared after that directory and so is undone before the directory is removed.
  test_files::ScopedEnv data_home("XDG_DATA_HOME", data.path().string());
  const std::filesystem::path recovery = store::Store::recovery_dir(root());
  // Lists the recovery folder afresh at each call. The error code makes a folder that does not
  // exist yet count as empty instead of throwing.
  auto copies = [&] {
    std::vector<std::filesystem::path> out;
    std::error_code ec;
    for (const auto& e : std::filesystem::directory_iterator(recovery, ec)) out.push_back(e.path());
    return out;
  };
  struct Case {
    const char* name;
    const char* choice;  // the dialog's button
    std::string id;
  } cases[] = {
      {"the disk version is taken", "confirm-discard", doc("Reloaded")},
      {"a copy is saved in the library", "confirm-save-copy", doc("Copied")},
  };
  open();
  startup::register_handlers(t_.app(), local_files::Incoming::from_args({}));
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The round before ended with a quit, and its flag would make the first check below fail.
    t_.platform().quit_requested_ = false;
    with([&](app::Workspace& s, gui::Window& win, app::Workspace::Cx& cx) { ASSERT_TRUE(s.try_open(c.id, win, cx)); });
    caret_to_body();
    type("typed before the end");
    // Coming after the typing, this makes the disk version differ from the one the window loaded,
    // so the save is refused.
    change_on_disk(c.id);
    t_.platform().request_termination();
    t_.run_until_parked();
    EXPECT_FALSE(quit_requested());
    ASSERT_TRUE(ws().menus().confirm && ws().menus().confirm->is<app::Confirm::SaveFailed>());
    const auto kept = copies();
    // Exactly one: this round wrote its copy, and the round before left none behind.
    ASSERT_EQ(kept.size(), 1u);
    EXPECT_NE(test_files::read(kept[0]).find("typed before the end"), std::string::npos);

    // The dialog has to be drawn before its button can be clicked.
    w().draw();
    w().click(c.choice);
    t_.run_until_parked();
    // The test asks once: answering the dialog carries on with the quit that was waiting.
    EXPECT_TRUE(quit_requested());
    EXPECT_TRUE(copies().empty()) << "decided: the copy goes";
  }
}

TEST_F(Actions, AQuitWaitsForTheWindowWhoseSaveWasRefused) {
  const std::string a = doc("A", std::nullopt, 1700000500);
  const std::string b = doc("B");
  open();
  TestWindow other = second_window();
  with_window(other, [&](app::Workspace& s, gui::Window& win, app::Workspace::Cx& cx) { ASSERT_TRUE(s.try_open(b, win, cx)); });
  caret_to_body();
  type("first");
  with_window(other, [&](app::Workspace& s, gui::Window& win, app::Workspace::Cx& cx) {
    // The typing helper works on the first window, so this edit goes through the other window's
    // editor directly.
    s.pages().editor->update(t_.app(), [&](editor::view::Editor& ed, editor::view::Editor::Cx& ecx) {
      // The caret goes to the start of the first block, a place that exists whatever the document
      // holds.
      ed.edit().collapse(editor::core::Pos{ed.engine().document().blocks.front().id, 0});
      ed.edit().insert_text("second");
      // Reports the edit as a key press would; the check for unsaved text below depends on it.
      ed.changed(win, ecx);
    });
    (void)cx;
  });
  ASSERT_TRUE(ws_of(other).saving().unsaved);
  // Only b differs on disk, so of the two windows just the other one has its save refused.
  change_on_disk(b);

  keys("cmd-q");
  EXPECT_FALSE(quit_requested());
  EXPECT_NE(shared().load(a)->plain_text().find("first"), std::string::npos) << "the first window was saved";
  // The question belongs to the window that has the problem; the first window shows none.
  EXPECT_FALSE(ws().menus().confirm);
  ASSERT_TRUE(ws_of(other).menus().confirm && ws_of(other).menus().confirm->is<app::Confirm::SaveFailed>());

  other.click("confirm-discard");
  t_.run_until_parked();
  EXPECT_TRUE(quit_requested()) << "resolving the confirmation runs the quit again";
}

TEST_F(Actions, CloseWindowLeavesOnlyOnceTheDocumentIsWritten) {
  const std::string id = doc("Plan");
  open();
  caret_to_body();
  type("kept");
  // Makes the save before the close fail, which is what brings up the dialog.
  change_on_disk(id);
  keys("cmd-w");
  ASSERT_FALSE(closed());
  // The close is kept as a pending action while the question is open, so that an answer can finish
  // it.
  ASSERT_TRUE(ws().menus().confirm && ws().saving().pending_action);
  keys("escape");
  EXPECT_FALSE(ws().menus().confirm);
  EXPECT_FALSE(ws().saving().pending_action) << "Escape abandons the close";
  EXPECT_FALSE(closed());

  // The edit is still unsaved after Escape, so a second close meets the same refusal and asks
  // again.
  keys("cmd-w");
  w().click("confirm-discard");
  t_.run_until_parked();
  // Discarding settles the save, and the pending close then runs without another key.
  EXPECT_TRUE(closed());
}

TEST_F(Actions, UndoGoesToTheLibraryOrToTheText) {
  doc("Plan");
  open();
  caret_to_body();
  struct Case {
    const char* name;
    // Applied after the typing and just before the keys, so the editor has something to undo in
    // each case.
    std::function<void(app::Workspace&, app::Workspace::Cx&)> set;
    // True where Ctrl+Z must go to the library and the text must stay as it was.
    bool library;
  } cases[] = {
      {"after typing", [](app::Workspace&, app::Workspace::Cx&) {}, false},
      {"after a library operation",
       [](app::Workspace& s, app::Workspace::Cx&) { s.testing().library.file_history.active = true; }, true},
      {"on the home page", [](app::Workspace& s, app::Workspace::Cx& cx) { s.show_view(View::Home, cx); }, true},
      {"search open",
       [](app::Workspace& s, app::Workspace::Cx&) {
         s.testing().library.file_history.active = true;
         s.testing().menus.search_open = true;
       },
       false},
      {"renaming",
       [](app::Workspace& s, app::Workspace::Cx& cx) {
         s.testing().library.file_history.active = true;
         s.testing().library.rename =
             app::Rename{"x", {}, cx.app().new_entity<input::TextField>([&](gui::EntityCx<input::TextField>&) {
                           return input::TextField("", cx.app());
                         })};
       },
       false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    with([&](app::Workspace& s, gui::Window& win, app::Workspace::Cx& cx) {
      // Undoes what the earlier rows changed: the page, the search, the rename and the queue. The
      // focus goes back to the editor as well, so that the typing below reaches it.
      s.testing().pages.view = View::Document;
      s.testing().menus.search_open = false;
      s.testing().library.rename.reset();
      s.testing().library.file_history.queue.clear();
      win.focus(s.pages().editor->read(cx.app()).focus_handle());
    });
    type("abc");
    // Lets the timers started by the typing run out before the case's state is put in place.
    t_.advance_clock(1s);
    with([&](app::Workspace& s, gui::Window&, app::Workspace::Cx& cx) { c.set(s, cx); });
    const std::string before = editor_text(t_.app(), ws());
    keys("cmd-z");
    if (c.library) {
      EXPECT_EQ(editor_text(t_.app(), ws()), before) << "the editor never saw it";
    } else {
      // Search and rename overrule the library even though its history is active: the keys stay
      // with the text.
      EXPECT_NE(editor_text(t_.app(), ws()), before) << "the typing was undone";
    }
    // In the editor's cases this brings "abc" back; in the library's cases the text never changed.
    // Both must end at the same text.
    keys("cmd-shift-z");
    EXPECT_EQ(editor_text(t_.app(), ws()), before);
    // Nothing waits: the library had nothing to undo, or the editor took the keys.
    EXPECT_TRUE(ws().library().file_history.queue.empty());
  }
}

// While a library step runs the window stays usable: the open document takes its keys, and
// its own undo, unless the step takes it away or changes it. Then its keys are held for it
// until the step is done, the toast says so at once, and further library undo and redo
// requests still queue.
TEST_F(Actions, WhileALibraryStepRunsOnlyTheDocumentItChangesHoldsItsKeys) {
  const std::string id = doc("Plan");
  open();
  caret_to_body();
  const std::string before = editor_text(t_.app(), ws());
  struct Case {
    const char* name;
    bool held;
    const char* typed;                   // what the document shows after "q"
    // One entry per waiting request: false for an undo, true for a redo. Ctrl+Z and then Ctrl+Y
    // give {false, true}.
    std::deque<bool> queued;             // after Ctrl+Z and Ctrl+Y
    const char* toast;
  } cases[] = {
      {"the step changes another document", false, "q", {}, ""},
      {"the step takes this document away", true, "", {false, true},
       "正在撤销…；1 项操作等待中；键入的内容将在文档打开后写入"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    with([&](app::Workspace& s, gui::Window&, app::Workspace::Cx& cx) {
      app::Library& lib = s.testing().library;
      // Fakes a library step in progress by setting the state such a step would set; no real work
      // runs, so the step lasts exactly as long as the test needs.
      lib.file_history.busy = true;
      lib.file_history.active = true;
      lib.work = app::RunningWork{"正在撤销…", 0, nullptr, {}, nullptr, nullptr};
      // The ids name the documents the step touches. This one entry is the whole difference
      // between the two cases: without it the open document keeps its keys.
      if (c.held) lib.work->ids.insert(id);
      s.testing().windows.toast.reset();
      cx.notify();
    });
    keys("q");
    // The caret is at the start of the text, so an accepted letter comes first; a held one leaves
    // the text unchanged.
    EXPECT_EQ(editor_text(t_.app(), ws()), std::string(c.typed) + before);
    EXPECT_EQ(ws().windows().toast ? *ws().windows().toast->text : std::string(), c.toast);
    keys("cmd-z");
    keys("cmd-y");
    EXPECT_EQ(ws().library().file_history.queue, c.queued);
    // The document's own undo and redo took the letter back and brought it again.
    EXPECT_EQ(editor_text(t_.app(), ws()), std::string(c.typed) + before);
    // Ends the fake step by hand and drops the queue, so that no queued request runs and the next
    // case starts idle.
    with([&](app::Workspace& s, gui::Window&, app::Workspace::Cx& cx) {
      app::Library& lib = s.testing().library;
      lib.file_history.busy = false;
      lib.file_history.queue.clear();
      lib.work.reset();
      cx.notify();
    });
    // Removes the "q" of the case that accepted it, since the next case compares with the same
    // text from before.
    if (*c.typed) keys("backspace");
  }
}

TEST_F(Actions, EscapeClosesOneLayerAtATime) {
  const std::string id = doc("Plan");
  open();
  with([&](app::Workspace& s, gui::Window&, app::Workspace::Cx& cx) {
    // An empty list is not the same as none: batch mode is on with nothing ticked, and that is the
    // layer the second Escape closes.
    s.testing().sidebar.batch = std::vector<std::string>{};
    s.testing().menus.row_menu = sidebar::RowMenuRequest{id, {10, 10}};
    cx.notify();
  });
  keys("escape");
  EXPECT_FALSE(ws().menus().row_menu);
  EXPECT_TRUE(ws().sidebar().batch) << "the first Escape closes only the row menu";
  keys("escape");
  EXPECT_FALSE(ws().sidebar().batch);

  with([](app::Workspace& s, gui::Window&, app::Workspace::Cx& cx) {
    // Both menus count as one layer: a single Escape closes the two together.
    s.testing().menus.doc_menu_open = true;
    s.testing().menus.mode_menu_open = true;
    cx.notify();
  });
  keys("escape");
  EXPECT_FALSE(ws().menus().doc_menu_open);
  EXPECT_FALSE(ws().menus().mode_menu_open);

  struct Case {
    bool document;
    // Where Escape leads from the settings: back to the document when one is open, otherwise home.
    View back;
  } cases[] = {{true, View::Document}, {false, View::Home}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.document);
    if (!c.document) {
      with([](app::Workspace& s, gui::Window&, app::Workspace::Cx& cx) {
        // Takes the editor and the open id away together, so the window is in the state of having
        // no document.
        s.testing().pages.editor.reset();
        s.testing().library.open_id.reset();
        cx.notify();
      });
    }
    keys("cmd-,");
    ASSERT_EQ(ws().pages().view, View::Settings);
    keys("escape");
    EXPECT_EQ(ws().pages().view, c.back);
  }
}

// Pages that stand in the document's place and come back, a press elsewhere in the window and a
// keyboard that rests on the window itself: every key typed afterwards lands at the caret.
TEST_F(Actions, KeysTypedAfterAnotherPageOrAPressElsewhereLandInTheDocument) {
  const std::string id = doc("Plan");
  open();
  struct Case {
    const char* what;
    // What happens between typing "ab" and typing the rest; each must end with the document in
    // view.
    std::function<void()> steps;
  } cases[] = {
      {"settings, then Back",
       [&] {
         w().click("ft-settings");
         t_.run_until_parked();
         w().draw();
         w().click("ft-back");
       }},
      {"settings, then Escape", [&] { keys("cmd-, escape"); }},
      {"home, then the document's row",
       [&] {
         with([](app::Workspace& s, gui::Window&, app::Workspace::Cx& cx) { s.show_view(View::Home, cx); });
         w().draw();
         w().click("frow-" + id);
       }},
      {"the keyboard on the window, then a press on the open document's row",
       [&] {
         with([](app::Workspace& s, gui::Window& win, app::Workspace::Cx&) { win.focus(s.windows().focus_handle); });
         w().click("frow-" + id);
       }},
      {"the keyboard on the window",
       [&] {
         with([](app::Workspace& s, gui::Window& win, app::Workspace::Cx&) { win.focus(s.windows().focus_handle); });
       }},
      {"the keyboard nowhere", [&] { with([](app::Workspace&, gui::Window& win, app::Workspace::Cx&) { win.blur(); }); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // Brings the caret back to the start of the body, so each round types ahead of what the
    // earlier rounds left.
    caret_to_body();
    with([&](app::Workspace& s, gui::Window& win, app::Workspace::Cx& cx) {
      win.focus(s.pages().editor->read(cx.app()).focus_handle());
    });
    type("ab");  // the caret sits between the two typed parts
    const std::string before = editor_text(t_.app(), ws());
    c.steps();
    t_.run_until_parked();
    w().draw();
    ASSERT_EQ(ws().pages().view, View::Document);
    // Three letters and a Backspace leave "yy", which shows that editing keys arrive as well as
    // letters.
    keys("y y y");
    keys("backspace");
    // The first "ab" is this round's, as it was typed at the start of the body; the text must
    // continue right behind it.
    const size_t caret = before.find("ab") + 2;
    EXPECT_EQ(editor_text(t_.app(), ws()), before.substr(0, caret) + "yy" + before.substr(caret));
    with([&](app::Workspace& s, gui::Window& win, app::Workspace::Cx& cx) {
      EXPECT_TRUE(s.pages().editor->read(cx.app()).focus_handle().is_focused(win));
    });
  }
}

TEST_F(Actions, WindowKeysActOnTheWindow) {
  doc("Plan");
  open();
  struct Case {
    const char* keys;
    // Reads the state the fake window surface recorded for the key.
    std::function<bool(gui::testing::TestWindowSurface&)> done;
  } cases[] = {
      {"cmd-m", [](gui::testing::TestWindowSurface& s) { return s.minimized_; }},
      {"ctrl-cmd-f", [](gui::testing::TestWindowSurface& s) { return s.fullscreen_; }},
  };
  // The second row names its modifiers in the other order than the key table does and still has to
  // match.
  for (const Case& c : cases) {
    keys(c.keys);
    EXPECT_TRUE(c.done(w().surface())) << c.keys;
  }
  // Zoom has no key: the menu reaches it.
  ASSERT_TRUE(gui::dispatch_menu_action(t_.app(), gui::action("workspace::Zoom")));
  EXPECT_TRUE(w().surface().maximized_);

  // Hiding the application minimises every window.
  TestWindow other = second_window();
  // The first key above left this window minimised, so the flag is cleared to show that hiding
  // sets it again.
  w().surface().minimized_ = false;
  keys("cmd-h");
  EXPECT_TRUE(w().surface().minimized_);
  EXPECT_TRUE(other.surface().minimized_);

  // Two keys share one toggle: the first hides the sidebar and the second brings it back.
  keys("cmd-]");
  EXPECT_FALSE(ws().sidebar().sidebar_shown);
  keys("cmd-\\");
  EXPECT_TRUE(ws().sidebar().sidebar_shown);

  // About has no key either; it is one page of the settings, so both the view and the page are
  // checked.
  ASSERT_TRUE(gui::dispatch_menu_action(t_.app(), gui::action("workspace::OpenAbout")));
  t_.run_until_parked();
  EXPECT_EQ(ws().pages().view, View::Settings);
  EXPECT_EQ(ws().pages().settings_view.page, settings::Page::About);
}

TEST_F(Actions, CloseWindowFromTheApplicationClosesTheActiveWindowAfterItsSave) {
  const std::string id = doc("Plan");
  open();
  caret_to_body();
  type("closing");
  // No element of the window takes it: the application's handler closes the active window.
  EXPECT_TRUE(t_.app().dispatch_app_action(gui::action("workspace::CloseWindow")));
  t_.run_until_parked();
  EXPECT_TRUE(closed());
  // The window is gone by now, so the text can come only from the save made before it closed.
  EXPECT_NE(shared().load(id)->plain_text().find("closing"), std::string::npos);
}

// A window whose root view is not a workspace.
struct PlainView {
  // Offers no handler for the workspace's keys, so an action sent to this window finds nobody in
  // it to take it.
  gui::AnyElement render(gui::Window&, gui::EntityCx<PlainView>&) { return gui::AnyElement(gui::div().size_full()); }
};

TEST_F(Actions, CloseWindowClosesOnlyTheWindowItCameFrom) {
  doc("Plan");
  open();
  TestWindow other = second_window();
  TestWindow plain = t_.open_window<PlainView>({300, 200}, [](gui::Window&, gui::App& a) { return a.insert_entity(PlainView{}); });
  // The ids of the windows still open, asked for again at each step so that a window closed by
  // mistake shows up too.
  auto open_ids = [&] {
    std::set<gui::WindowId> ids;
    for (const gui::AnyWindowHandle& h : t_.app().windows()) ids.insert(h.id());
    return ids;
  };
  // The main window is the active one; the keys reach the others.
  other.set_active(false);
  plain.set_active(false);
  w().set_active(true);
  plain.simulate_keystrokes("cmd-w");
  t_.run_until_parked();
  EXPECT_EQ(open_ids(), (std::set<gui::WindowId>{w().id(), other.id(), plain.id()})) << "not a workspace: nothing closes";
  // A press without a release: the key counts as still held when the next window gets it.
  other.simulate_key_down(*gui::Keystroke::parse("cmd-w"));
  EXPECT_EQ(open_ids(), (std::set<gui::WindowId>{w().id(), plain.id()}));
  // Still held, the keys repeat into the main window: it stays.
  w().simulate_key_down(*gui::Keystroke::parse("cmd-w"), true);
  EXPECT_EQ(open_ids(), (std::set<gui::WindowId>{w().id(), plain.id()}));
  // The menu acts on the active window; the program runs on without a workspace window.
  ASSERT_TRUE(gui::dispatch_menu_action(t_.app(), gui::action("workspace::CloseWindow")));
  t_.run_until_parked();
  // Just the plain window is left, and closing the last workspace did not ask the platform to
  // quit.
  EXPECT_EQ(open_ids(), (std::set<gui::WindowId>{plain.id()}));
  EXPECT_FALSE(t_.platform().quit_requested_);
}

TEST_F(Actions, SearchKeyOpensAndClosesTheSearchAndGivesTheFocusBack) {
  doc("Plan");
  open();
  // The same key opens and closes the search, and the editor has the focus again without a click.
  keys("cmd-j");
  EXPECT_TRUE(ws().menus().search_open);
  keys("cmd-j");
  EXPECT_FALSE(ws().menus().search_open);
  EXPECT_TRUE(ws().pages().editor->read(t_.app()).focus_handle().is_focused(w().window()));
}

TEST_F(Actions, ChoosingTheActiveModeChangesNothing) {
  const std::string id = doc("Plan");
  open();
  caret_to_body();
  // Leaves an edit waiting, so that a needless save would show as a changed status below.
  type("x");
  // The whole index is kept for comparison, so any write that changed it would be noticed, not
  // just one of the mode.
  const std::string index = test_files::read(root() / "index.json");
  with([](app::Workspace& s, gui::Window& win, app::Workspace::Cx& cx) {
    s.testing().menus.mode_menu_open = true;
    // False asks for edit mode, which the document is already in.
    s.set_mode(false, win, cx);
  });
  EXPECT_FALSE(ws().menus().mode_menu_open);
  EXPECT_EQ(ws().saving().save_status.kind, app::SaveStatus::Kind::Pending) << "no save";
  EXPECT_FALSE(ws().windows().toast);
  EXPECT_EQ(test_files::read(root() / "index.json"), index);
  EXPECT_EQ(stored_reading(id), "editing");
}

TEST_F(Actions, ReadingModeIsStoredAndComesBackInTheNextWindow) {
  const std::string id = doc("Plan");
  open();
  caret_to_body();
  type("x");
  keys("ctrl-alt-v");
  EXPECT_EQ(toast_text(), "已切换为阅读模式");
  EXPECT_TRUE(ws().pages().editor->read(t_.app()).reading());
  EXPECT_FALSE(ws().saving().unsaved) << "the edit was written before the switch";
  EXPECT_EQ(stored_reading(id), "reading");

  // Typing is refused, and E switches back.
  keys("q");
  // The letter q does not occur in the title or in the typed "x", so finding it would mean that
  // reading mode let a key through.
  EXPECT_EQ(shared().load(id)->plain_text().find('q'), std::string::npos);

  TestWindow next = second_window();
  const app::Workspace& other = ws_of(next);
  // The second window opens the same document and takes its mode from the library, not from the
  // first window.
  ASSERT_EQ(other.library().open_id, id);
  EXPECT_TRUE(other.pages().editor->read(t_.app()).reading());
  next.simulate_keystrokes("cmd-shift-h");
  t_.run_until_parked();
  // The key for replacing still opens the find bar, but without its replace row.
  const auto& find = editor::find::ui(ws_of(next).pages().editor->read(t_.app()));
  ASSERT_TRUE(find);
  EXPECT_FALSE(find->replace_shown) << "no replace while reading";

  // A plain letter works as a command here because reading mode does not take it as text.
  keys("e");
  EXPECT_EQ(toast_text(), "已切换为编辑模式");
  EXPECT_EQ(stored_reading(id), "editing");
}

TEST_F(Actions, ASwitchThatCannotBeStoredSaysSoAndKeepsTheMode) {
  const std::string id = doc("Plan");
  open();
  // Shortens the wait for the library's lock, so the refused switch fails after 20 ms; the former
  // wait is kept and restored below.
  auto old_wait = store::set_lock_wait(20ms);
  // Opens the lock file a second time. flock belongs to the open file, so this lock shuts out the
  // store even though both are in one process.
  const int holder = ::open((root() / ".lock").c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0666);
  ASSERT_GE(holder, 0);
  ASSERT_EQ(::flock(holder, LOCK_EX), 0);
  keys("ctrl-alt-v");
  ::close(holder);
  // Puts the wait back for the tests that follow; the lock itself went with the close of its
  // descriptor above.
  store::set_lock_wait(old_wait);
  ASSERT_TRUE(ws().windows().toast);
  EXPECT_EQ(ws().windows().toast->kind, ui::ToastKind::Error);
  EXPECT_NE(toast_text(), "已切换为阅读模式");
  EXPECT_TRUE(ws().pages().editor->read(t_.app()).reading()) << "the window keeps the new mode";
  // The window and the library now disagree on purpose: the mode holds for this window but was not
  // stored.
  EXPECT_EQ(stored_reading(id), "editing");
}

TEST_F(Actions, ASwitchBehindARefusedSaveWaitsForTheRecoveryCopy) {
  const std::string id = doc("Plan");
  open();
  caret_to_body();
  type("unsaved");
  change_on_disk(id);
  keys("ctrl-alt-v");
  ASSERT_TRUE(ws().menus().confirm && ws().menus().confirm->is<app::Confirm::SaveFailed>());
  // The switch waits for the answer; until then the document stays editable.
  EXPECT_FALSE(ws().pages().editor->read(t_.app()).reading());
  // Saving a copy settles the refused save, and the waiting switch then goes through and is stored
  // for the document.
  w().click("confirm-save-copy");
  t_.run_until_parked();
  EXPECT_TRUE(ws().pages().editor->read(t_.app()).reading());
  EXPECT_EQ(stored_reading(id), "reading");
}

TEST_F(Actions, ModeKeysWithoutADocumentOnlyCloseTheMenu) {
  open();
  // No document was created, so the mode keys have nothing to switch.
  ASSERT_FALSE(ws().library().open_id);
  with([](app::Workspace& s, gui::Window&, app::Workspace::Cx& cx) {
    s.testing().menus.mode_menu_open = true;
    cx.notify();
  });
  keys("ctrl-alt-v");
  EXPECT_FALSE(ws().menus().mode_menu_open);
  // No toast, because no mode was changed.
  EXPECT_FALSE(ws().windows().toast);
}

TEST_F(Actions, TheModeMenuSwitchesFromTheTopBar) {
  const std::string id = doc("Plan");
  open();
  w().click("doc-mode");
  t_.run_until_parked();
  w().draw();
  ASSERT_TRUE(w().exists("doc-mode-menu"));
  // The button's own press does not close the menu before its click toggles it.
  auto button = w().bounds("doc-mode");
  ASSERT_TRUE(button);
  // Press and release are sent apart, to look at the menu between them. If the press closed it as
  // a press outside does, the click on release would open it again.
  w().mouse_down_at(button->center());
  t_.run_until_parked();
  EXPECT_TRUE(ws().menus().mode_menu_open);
  w().mouse_up_at(button->center());
  t_.run_until_parked();
  // The release completes the click, and that closes the menu.
  EXPECT_FALSE(ws().menus().mode_menu_open);

  w().click("doc-mode");
  t_.run_until_parked();
  w().draw();
  // The menu was drawn just before, so its entry has a place to click.
  w().click("mode-read");
  t_.run_until_parked();
  EXPECT_FALSE(ws().menus().mode_menu_open);
  EXPECT_EQ(stored_reading(id), "reading");
}

TEST_F(Actions, TheShortcutOverviewListsKeysInTheLinuxForm) {
  doc("Plan");
  open();
  struct Case {
    bool english;
    // Texts that must be among those shown; the overview may hold more, and their order is not
    // checked.
    std::vector<std::string> present;
  } cases[] = {
      {false, {"快捷键", "Markdown", "# 空格", "Ctrl+C / Ctrl+X / Ctrl+V", "Shift + Tab"}},
      {true, {"Keyboard shortcuts", "# Space", "- Space or * Space", "Tab", "Shift+← / Shift+→"}},
  };
  keys("cmd-/");
  ASSERT_TRUE(ws().menus().shortcuts_open);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.english);
    settings::ENGLISH = c.english;
    // Setting the language flag does not redraw a window by itself, so the view is told that it
    // changed.
    with([](app::Workspace&, gui::Window&, app::Workspace::Cx& cx) { cx.notify(); });
    const std::vector<std::string> texts = w().texts("shortcuts");
    for (const std::string& p : c.present)
      EXPECT_NE(std::find(texts.begin(), texts.end(), p), texts.end()) << p;
  }
  w().click("shortcuts-close");
  t_.run_until_parked();
  EXPECT_FALSE(ws().menus().shortcuts_open);
  EXPECT_FALSE(w().exists("shortcuts"));
}

TEST_F(Actions, TypingInOneWindowShowsInTheOtherWithoutASecondSave) {
  const std::string plan = doc("Plan", std::nullopt, 1700000500);
  const std::string other_doc = doc("Other");
  open();
  TestWindow b = second_window();
  TestWindow c = second_window();
  // This window first came up with the same document as the others; moving it to another one gives
  // the test a window that must not react.
  with_window(c, [&](app::Workspace& s, gui::Window& win, app::Workspace::Cx& cx) { ASSERT_TRUE(s.try_open(other_doc, win, cx)); });
  ASSERT_EQ(ws_of(b).library().open_id, plan);

  caret_to_body();
  type("shared");
  // The edit shows in the second window at once, before anything has been saved.
  EXPECT_NE(editor_text(t_.app(), ws_of(b)).find("shared"), std::string::npos);
  EXPECT_TRUE(ws_of(b).saving().unsaved);
  // Both windows hold the unsaved text, but the one that was typed in does the writing. Two timers
  // would write the same document twice.
  EXPECT_FALSE(ws_of(b).saving().save_task) << "the second window schedules no save";
  EXPECT_EQ(ws_of(b).saving().save_status.kind, app::SaveStatus::Kind::Clean);
  EXPECT_FALSE(ws_of(c).saving().unsaved) << "a window on another document is left alone";
  EXPECT_EQ(editor_text(t_.app(), ws_of(c)).find("shared"), std::string::npos);

  // The second window's next flush writes the same text without a conflict.
  t_.advance_clock(500ms);
  t_.run_until_parked();
  EXPECT_EQ(ws().saving().save_status.kind, app::SaveStatus::Kind::Saved);
  // Losing the active state makes the window flush its text; the file already holds the same text,
  // so this must not count as a conflict.
  b.set_active(false);
  t_.run_until_parked();
  EXPECT_FALSE(ws_of(b).saving().unsaved);
  EXPECT_NE(shared().load(plan)->plain_text().find("shared"), std::string::npos);
}

TEST_F(Actions, APressBesideTheTextKeepsTheKeyboardWithTheEditor) {
  doc("Plan");
  open();
  auto bar = w().bounds("top-bar");
  ASSERT_TRUE(bar);
  // Empty top-bar space, right of the title.
  const gui::Point empty{bar->origin.x + bar->size.w * 0.6f, bar->origin.y + bar->size.h / 2};
  w().mouse_down_at(empty);
  w().mouse_up_at(empty);
  t_.run_until_parked();
  EXPECT_TRUE(ws().pages().editor->read(t_.app()).focus_handle().is_focused(w().window()));
  // Checks the result as well as the focus flag: the letter has to arrive in the text.
  type("z");
  EXPECT_NE(editor_text(t_.app(), ws()).find('z'), std::string::npos) << "typing still reaches the document";
}

// Reloading after a refused write puts the disk's text in every window on the document.
TEST_F(Actions, AReloadFromDiskReachesEveryWindowOnTheDocument) {
  const std::string id = doc("Plan");
  open();
  TestWindow b = second_window();
  ASSERT_EQ(ws_of(b).library().open_id, id);
  caret_to_body();
  type("lost");
  change_on_disk(id);
  // The delayed save runs now and is refused, because the disk version changed after the typing.
  t_.advance_clock(500ms);
  t_.run_until_parked();
  ASSERT_EQ(ws().saving().save_status.kind, app::SaveStatus::Kind::Failed);
  // The second window must show the typed word first; otherwise its absence at the end would prove
  // nothing.
  ASSERT_NE(editor_text(t_.app(), ws_of(b)).find("lost"), std::string::npos);
  // False chooses the disk version and drops the typed text, the answer the dialog's discard
  // button gives.
  with([](app::Workspace& s, gui::Window& win, app::Workspace::Cx& cx) { s.resolve_save_failed(false, win, cx); });
  // Both windows have to show the disk's text and have lost the typed word, though the choice was
  // made in one of them.
  for (const app::Workspace* s : {static_cast<const app::Workspace*>(&ws()), &ws_of(b)}) {
    const std::string text = editor_text(t_.app(), *s);
    EXPECT_NE(text.find("changed elsewhere"), std::string::npos);
    EXPECT_EQ(text.find("lost"), std::string::npos);
  }
}

}  // namespace actions_test
