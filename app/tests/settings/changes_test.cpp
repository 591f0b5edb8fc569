/*
 * Follows one preference change from the control that makes it to every place it must reach. The
 * set() helper runs settings::set_pref inside one window's update, and the tests then read the
 * saved file, the global language and dark flags, the toasts of that window and the refresh counts
 * of the open windows. Each window's root view subscribes through settings::follow_interface and
 * rewrites its cached field when it is told to refresh. Preferences are loaded before a window
 * opens, and the app runs until parked after a change, so that assertions see the settled state.
 */
#include <gtest/gtest.h>

#include "base/localize.h"
#include "gui.h"
#include "prefs/prefs.h"
#include "settings/changes.h"
#include "settings/library_root.h"
#include "testing/test_platform.h"

namespace {

using gui::testing::TestApp;
using gui::testing::TestWindow;

// What a window's root view keeps of the interface language and dark mode: a search field's
// placeholder text and colour.
struct Field {
  std::string placeholder;
  gui::Hsla placeholder_color;
};

// Supplies the two hooks the settings code calls on a root view: refresh_interface when the
// language or the look changes, show_error_toast when a save fails. Both only record the call, so
// a test can tell which window was reached and how often.
struct Root {
  gui::Entity<Field> shortcut_search;
  int refreshed = 0;
  std::vector<std::string> toasts;
  // Filled in by open() after build(), because following needs the window's id.
  gui::Subscription follow;

  static Root build(gui::App& app) {
    Root r;
    r.shortcut_search =
        app.insert_entity(Field{std::string(settings::shortcut_search_placeholder()),
                                settings::search_placeholder_color()});
    return r;
  }
  void refresh_interface(gui::Window&, gui::EntityCx<Root>& cx) {
    ++refreshed;
    // Both values were copied when the field was built, so a language switch would not show until
    // they are written again; render() then reads the new placeholder, which is what texts()
    // returns.
    shortcut_search.update(cx.app(), [](Field& f, gui::EntityCx<Field>& fcx) {
      f.placeholder = settings::shortcut_search_placeholder();
      f.placeholder_color = settings::search_placeholder_color();
      fcx.notify();
    });
  }
  void show_error_toast(std::string text, gui::Window&, gui::EntityCx<Root>&) {
    toasts.push_back(std::move(text));
  }
  gui::AnyElement render(gui::Window&, gui::EntityCx<Root>& cx) {
    return gui::AnyElement(
        gui::div().id("search").child(shortcut_search.read(cx.app()).placeholder));
  }
};

class PrefChanges : public LibraryRoot {
 protected:
  void SetUp() override {
    LibraryRoot::SetUp();
    // Preferences are global, so they are read again for each test, after the base has set up the
    // library root they come from.
    settings::load();
  }
  TestWindow open() {
    return t.open_window<Root>({400, 100}, [](gui::Window& w, gui::App& app) {
      return app.new_entity<Root>([&](gui::EntityCx<Root>&) {
        Root root = Root::build(app);
        root.follow = settings::follow_interface<Root>(w.id(), app);
        return root;
      });
    });
  }
  gui::WindowHandle<Root> handle(const TestWindow& w) {
    // The result of the downcast is dereferenced unchecked, which holds because open() makes each
    // window with a Root.
    return *gui::AnyWindowHandle(w.id()).downcast<Root>(t.app());
  }
  const Root& root(const TestWindow& w) { return handle(w).root().read(t.app()); }
  // A settings control's change, made from inside window `w`'s update.
  void set(const TestWindow& w, std::function<void(settings::Preferences&)> edit) {
    handle(w).update(t.app(), [&](Root& r, gui::Window& win, gui::EntityCx<Root>& cx) {
      settings::set_pref(r, edit, win, cx);
    });
    // Lets queued work finish, so the caller can read the refreshes of the other windows at once.
    t.run_until_parked();
  }

  TestApp t;
};

TEST_F(PrefChanges, LanguageSwitchRedrawsEveryWindow) {
  TestWindow a = open(), b = open();
  EXPECT_EQ(b.texts(), std::vector<std::string>{"搜索快捷键"});
  set(a, [](settings::Preferences& p) { p.english = true; });
  for (TestWindow* w : {&a, &b}) {
    EXPECT_EQ(w->texts(), std::vector<std::string>{"Search shortcuts"});
    // The window that made the change is refreshed once too, not once for the edit and again for
    // the broadcast.
    EXPECT_EQ(root(*w).refreshed, 1);
  }
  EXPECT_TRUE(settings::prefs().english);
  EXPECT_NE(get("preferences.json").find("\"english\": true"), std::string::npos);
  set(b, [](settings::Preferences& p) { p.english = false; });
  EXPECT_EQ(a.texts(), std::vector<std::string>{"搜索快捷键"});
}

TEST_F(PrefChanges, FailedSaveToastsAndKeepsTheOldRecord) {
  TestWindow a = open(), b = open();
  unwritable_root();
  set(a, [](settings::Preferences& p) { p.english = true; });
  ASSERT_EQ(root(a).toasts.size(), 1u);
  EXPECT_TRUE(root(a).toasts[0].starts_with("设置保存失败: ")) << root(a).toasts[0];
  // Longer than the bare prefix, so the cause of the failure must follow it.
  EXPECT_GT(root(a).toasts[0].size(), std::string("设置保存失败: ").size());
  EXPECT_TRUE(root(b).toasts.empty());
  // The edit is dropped as a whole when its save fails: record and flag stay Chinese, and the
  // other window hears nothing.
  EXPECT_FALSE(settings::prefs().english);
  EXPECT_FALSE(settings::ENGLISH.load());
  EXPECT_EQ(root(b).refreshed, 0);

  // Switches only the flag, not the record, to show that the wording of the toast follows ENGLISH
  // at the time of the failure.
  settings::ENGLISH.store(true);
  set(a, [](settings::Preferences& p) { p.motion = "high"; });
  EXPECT_TRUE(root(a).toasts.back().starts_with("Could not save settings: "));
}

TEST_F(PrefChanges, WhatRefreshesAndWhatDoesNot) {
  TestWindow a = open(), b = open();
  t.set_appearance(gui::Appearance::Dark);
  // Must come before the generation is read, so that the switch to dark is not counted among the
  // changes below.
  ASSERT_TRUE(settings::sync_dark(t.app()));
  uint64_t generation = themes::GENERATION.load();

  // Dark while the system is dark, the theme already chosen, a switch that needs no refresh.
  set(a, [](settings::Preferences& p) { p.appearance = "dark"; });
  EXPECT_EQ(settings::app_appearance(), "dark");
  set(a, [](settings::Preferences& p) { p.theme = p.theme_id(); });
  // Choosing the theme already in use still writes its id to the file, though nothing on screen
  // changes.
  EXPECT_NE(get("preferences.json").find("\"theme\": \"tovik\""), std::string::npos);
  set(a, [](settings::Preferences& p) { p.remote_images = false; });
  // Counts only grow, so a sum of 0 means neither window was refreshed.
  EXPECT_EQ(root(a).refreshed + root(b).refreshed, 0);
  EXPECT_EQ(themes::GENERATION.load(), generation);

  // Light while the system is dark: dark mode changes, every window refreshes.
  set(a, [](settings::Preferences& p) { p.appearance = "light"; });
  EXPECT_FALSE(theme::DARK.load());
  EXPECT_EQ(root(b).refreshed, 1);
  // "Dark" is no appearance: the system's applies again.
  set(a, [](settings::Preferences& p) { p.appearance = "Dark"; });
  EXPECT_TRUE(theme::DARK.load());
  EXPECT_EQ(settings::app_appearance(), "");
  EXPECT_EQ(root(b).refreshed, 2);
  // Another theme refreshes.
  set(b, [](settings::Preferences& p) { p.theme = "osgrove"; });
  // Two changes of appearance from this window and one theme chosen in the other: 3.
  EXPECT_EQ(root(a).refreshed, 3);
}

TEST_F(PrefChanges, QuickHotkeySwitch) {
  TestWindow a = open();
  set(a, [](settings::Preferences& p) { p.quick_hotkey = false; });
  EXPECT_FALSE(quick_note::registered_for_tests());
  // Written while the hotkey is off, so the switch back on has to take the key from the file.
  put("shortcuts.json", R"({"global": "alt-k"})");
  set(a, [](settings::Preferences& p) { p.quick_hotkey = true; });
  EXPECT_EQ(quick_note::registered_for_tests(), "alt-k");
  set(a, [](settings::Preferences& p) { p.quick_hotkey = false; });
  EXPECT_FALSE(quick_note::registered_for_tests());
}

// Qt's own menus and dialogs follow the dark look, both ways, and are told only of a change.
TEST_F(PrefChanges, ThePlatformsPopupsFollowTheDarkLook) {
  TestWindow a = open();
  t.set_appearance(gui::Appearance::Light);
  settings::sync_dark(t.app());
  std::vector<bool>& told = t.platform().dark_popups_;
  told.clear();
  // The cases build on each other. The second repeats the first and expects silence, as the popups
  // are dark already; in the third "light" wins over a dark system; in the last two the empty
  // preference leaves the choice to the system.
  struct Case {
    const char* appearance;
    gui::Appearance system;
    std::vector<bool> told;
  } cases[] = {
      {"dark", gui::Appearance::Light, {true}},
      {"dark", gui::Appearance::Light, {}},
      {"light", gui::Appearance::Dark, {false}},
      {"", gui::Appearance::Dark, {true}},
      {"", gui::Appearance::Light, {false}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.appearance) + (c.system == gui::Appearance::Dark ? " over dark" : " over light"));
    told.clear();
    t.set_appearance(c.system);
    set(a, [&](settings::Preferences& p) { p.appearance = c.appearance; });
    // Takes up the system's appearance. In the last case that is the only change, since the
    // preference was already empty.
    settings::sync_dark(t.app());
    EXPECT_EQ(told, c.told);
    EXPECT_EQ(theme::DARK.load(), c.told.empty() ? theme::DARK.load() : bool(c.told.back()));
  }
}

// The toolkit's file and print dialogs speak the interface language from the start and follow
// each switch; other changes tell the platform nothing.
TEST_F(PrefChanges, TheToolkitsDialogsFollowTheInterfaceLanguage) {
  TestWindow a = open();
  std::vector<std::string>& told = t.platform().toolkit_languages_;
  settings::sync_dark(t.app());  // as at start
  ASSERT_FALSE(settings::ENGLISH.load());
  EXPECT_EQ(told, std::vector<std::string>{"zh_CN"});
  // Each case starts from the preferences the one before left, so the look is changed while in
  // English and motion while in Chinese, and neither repeats the language to the platform.
  struct Case {
    const char* name;
    std::function<void(settings::Preferences&)> edit;
    std::vector<std::string> told;
  } cases[] = {
      {"to English", [](settings::Preferences& p) { p.english = true; }, {"en"}},
      {"the look", [](settings::Preferences& p) { p.appearance = "dark"; }, {}},
      {"back to Chinese", [](settings::Preferences& p) { p.english = false; }, {"zh_CN"}},
      {"motion", [](settings::Preferences& p) { p.motion = "high"; }, {}},
  };
  for (const Case& c : cases) {
    told.clear();
    set(a, c.edit);
    EXPECT_EQ(told, c.told) << c.name;
  }
}

TEST_F(PrefChanges, NewWindowLoadRefreshesWhenTheFileChanged) {
  TestWindow a = open();
  // Nothing was written since SetUp() loaded the file, so there is no change to report.
  EXPECT_FALSE(settings::reload(t.app()));
  put("preferences.json", R"({"english": true})");
  EXPECT_TRUE(settings::reload(t.app()));
  // Reloading takes in the record; this call is what tells the open windows to redraw.
  settings::interface_changed(t.app());
  t.run_until_parked();
  EXPECT_EQ(a.texts(), std::vector<std::string>{"Search shortcuts"});
  put("preferences.json", R"({"english": true, "appearance": "dark"})");
  EXPECT_TRUE(settings::reload(t.app()));
  // The dark look is applied by the reload itself, before any call to interface_changed.
  EXPECT_TRUE(theme::DARK.load());
  EXPECT_FALSE(settings::reload(t.app()));
}

}  // namespace
