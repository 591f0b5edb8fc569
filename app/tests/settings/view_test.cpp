// The settings view in a window of its own: pages, widgets, the recorder, the theme menu and
// theme files, the folder watcher, the preview and the update controls.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <fstream>

#include "base/assets.h"
#include "base/localize.h"
#include "base/version.h"
#include "editor/view/editor_keys.h"
#include "gui.h"
#include "prefs/prefs.h"
#include "render_image.h"
#include "settings/library_root.h"
#include "settings/sample_page.h"
#include "settings/view.h"
#include "settings/widgets.h"
#include "testing/settings/standalone.h"
#include "testing/test_platform.h"
#include "ui/text_field.h"
#include "update/update.h"

namespace view_test {

using gui::testing::TestApp;
using gui::testing::TestWindow;
using settings::Page;

// A window of the settings view over a fresh library with the built-in themes loaded.
class SettingsView : public LibraryRoot {
 protected:
  // settings::load() has to come before load_themes(), which takes the theme id from the loaded
  // preferences. WATCH_LAST is process-wide, so it is emptied here; otherwise the folder watcher
  // would start from a reading left by an earlier test.
  void SetUp() override {
    LibraryRoot::SetUp();
    t.app().set_asset_source(std::make_shared<assets::Assets>());
    input::bind_keys(t.app());
    editor::keymap::bind_keys(t.app());
    settings::load();
    load_themes(false);
    shortcuts::init(t.app());
    settings::WATCH_LAST.write([](auto& l) { l.reset(); });
    update::set_state(t.app(), update::Idle{});
  }
  // The source of downloaded bytes is set without an app, so it would outlast this test's TestApp
  // if it were not cleared here.
  void TearDown() override {
    update::set_downloaded_source({});
    LibraryRoot::TearDown();
  }
  void load_themes(bool all) {
    themes::load(settings::prefs().theme_id(), all, settings::themes_dir(), [] { return std::vector<std::string>{}; });
  }
  TestWindow open(gui::Size size = {1100, 720}) {
    auto w = t.open_window<settings::Standalone>(size, settings::build_standalone);
    t.run_until_parked();
    return w;
  }
  // The downcast is dereferenced without a check, so w has to be a window made by open(). Windows
  // whose root is Preview, PreviewOf or GroupOf have no Standalone to hand out.
  gui::WindowHandle<settings::Standalone> handle(const TestWindow& w) {
    return *gui::AnyWindowHandle(w.id()).downcast<settings::Standalone>(t.app());
  }
  const settings::Standalone& root(const TestWindow& w) { return handle(w).root().read(t.app()); }
  // Runs f on the window's host, then lets the window settle and draw.
  void with(TestWindow& w, const std::function<void(settings::Host&)>& f) {
    // The host is a local built for this one call around the window's own state, so f must not
    // keep the reference after it returns.
    handle(w).update(t.app(), [&](settings::Standalone& s, gui::Window& win, gui::EntityCx<settings::Standalone>& cx) {
      settings::StandaloneHost host(s, win, cx);
      f(host);
    });
    // Pending work runs first and the drawing comes last, so bounds and texts read afterwards show
    // what f changed.
    t.run_until_parked();
    w.draw();
  }
  void page(TestWindow& w, Page p) {
    with(w, [p](settings::Host& h) { settings::open_settings(h, p); });
  }
  static std::string joined(const std::vector<std::string>& texts) {
    // The bar after each text keeps a search from matching across two neighbours by accident. It
    // also lets a test ask for neighbours on purpose: "Velto.md|版本 …|" on the About page matches
    // only if the two texts follow each other directly.
    std::string out;
    for (const auto& s : texts) out += s + "|";
    return out;
  }
  bool shows(const TestWindow& w, std::string_view text) { return joined(w.texts()).find(text) != std::string::npos; }

  TestApp t;
};

TEST_F(SettingsView, SidebarEntriesAndWhatTheySelect) {
  auto w = open();
  for (const char* id : {"settings-nav-Some(General)", "settings-nav-Some(Appearance)", "settings-nav-Some(Shortcuts)",
                         "settings-nav-Some(Library)", "settings-nav-None", "settings-nav-Some(About)", "ft-back"})
    EXPECT_TRUE(w.exists(id)) << id;
  // Comparing the vertical positions fixes the order of the lower entries: the library, then the
  // trash (the entry without a page), then About.
  EXPECT_LT(w.bounds("settings-nav-Some(Library)")->origin.y, w.bounds("settings-nav-None")->origin.y);
  EXPECT_LT(w.bounds("settings-nav-None")->origin.y, w.bounds("settings-nav-Some(About)")->origin.y);

  // The page is remembered while the trash is shown, but it must not light up its entry: with
  // Trash shown over Library, the Library entry is not selected and the entry without a page is.
  struct Case {
    settings::Shown shown;
    Page page;
    std::optional<Page> entry;
    bool selected;
  } cases[] = {
      {settings::Shown::Settings, Page::Library, Page::Library, true},
      {settings::Shown::Settings, Page::Library, Page::General, false},
      {settings::Shown::Settings, Page::Library, std::nullopt, false},
      {settings::Shown::Trash, Page::Library, Page::Library, false},
      {settings::Shown::Trash, Page::General, std::nullopt, true},
  };
  for (const auto& c : cases)
    EXPECT_EQ(settings::nav_selected(c.shown, c.page, c.entry), c.selected) << int(c.shown) << int(c.page);

  w.click("settings-nav-None");
  t.run_until_parked();
  EXPECT_EQ(root(w).shown, settings::Shown::Trash);
  EXPECT_TRUE(w.exists("settings-sidebar"));
  EXPECT_FALSE(w.exists("settings-pane"));
  // From the trash, one click on a page entry has to do two things: bring the settings back and
  // switch to that page.
  w.click("settings-nav-Some(Shortcuts)");
  t.run_until_parked();
  EXPECT_EQ(root(w).shown, settings::Shown::Settings);
  EXPECT_EQ(root(w).state.page, Page::Shortcuts);
}

TEST_F(SettingsView, PagesTheirColumnAndContent) {
  // The window is wide enough for the 760 column beside the sidebar, so the widths measured are
  // the pages' own limits and not what the window leaves over.
  auto w = open({1400, 800});
  struct Case {
    Page page;
    float column;
    const char* title;
  } cases[] = {{Page::General, 640, "通用"},
               {Page::Appearance, 640, "外观"},
               {Page::Shortcuts, 760, "快捷键"},
               {Page::Library, 640, "文档库"},
               {Page::About, 640, "关于"}};
  for (const auto& c : cases) {
    page(w, c.page);
    EXPECT_FLOAT_EQ(w.bounds("settings-page")->size.w, c.column) << c.title;
    EXPECT_TRUE(shows(w, c.title)) << c.title;
  }
  page(w, Page::Library);
  EXPECT_TRUE(shows(w, "删除的文档保留 30 天后自动清除。"));
  EXPECT_TRUE(shows(w, "在文件管理器中显示"));
  page(w, Page::About);
  EXPECT_TRUE(shows(w, "Velto.md|版本 " + std::string(base::version()) + "|"));
  EXPECT_EQ(w.bounds("about-icon")->size, (gui::Size{88, 88}));
  ASSERT_NE(settings::about_icon::ICON(), nullptr);
  // The bitmap has twice the 88 units of the box on each side, which keeps the icon sharp on a
  // display with a scale factor of 2.
  EXPECT_EQ(settings::about_icon::ICON()->size(), (gui::Size{176, 176}));
  EXPECT_EQ(settings::about_icon::ICON()->frames[0].image.format(), QImage::Format_ARGB32);
}

TEST_F(SettingsView, LibraryFolderRelativeToHome) {
  // Home is matched by whole path components: /home/annex/Notes begins with the characters of
  // /home/ann but is not inside it, so it stays as it is. A trailing slash on home makes no
  // difference, home itself becomes "~/", and without a home the path is shown in full.
  struct Case {
    const char* folder;
    std::optional<std::string> home;
    const char* shown;
  } cases[] = {{"/home/ann/Notes", "/home/ann", "~/Notes"},
               {"/home/ann", "/home/ann", "~/"},
               {"/home/ann/a/b", "/home/ann/", "~/a/b"},
               {"/media/disk/Notes", "/home/ann", "/media/disk/Notes"},
               {"/home/annex/Notes", "/home/ann", "/home/annex/Notes"},
               {"/home/ann/Notes", std::nullopt, "/home/ann/Notes"}};
  for (const auto& c : cases) {
    std::optional<std::filesystem::path> home;
    if (c.home) home = *c.home;
    EXPECT_EQ(settings::home_relative(c.folder, home), c.shown) << c.folder;
  }
}

TEST_F(SettingsView, LeavingGoesToTheOpenDocumentElseHome) {
  for (bool doc : {true, false}) {
    auto w = open();
    handle(w).update(t.app(), [doc](settings::Standalone& s, gui::Window&, auto&) { s.has_document = doc; });
    // Both ways out, the back button and Escape, must lead to the same place. Leaving sets the
    // shown view to Other, so each pass opens the settings again first. The list of calls keeps
    // growing over the passes, which is why only its last entry is compared.
    for (bool escape : {false, true}) {
      with(w, [](settings::Host& h) { h.show_settings(); });
      if (escape)
        w.simulate_keystrokes("escape");
      else
        w.click("ft-back");
      t.run_until_parked();
      EXPECT_EQ(root(w).calls.back(), doc ? "document" : "home") << doc << escape;
      EXPECT_EQ(root(w).shown, settings::Shown::Other);
    }
  }
}

TEST_F(SettingsView, WidgetSizes) {
  auto w = open();
  EXPECT_EQ(w.bounds("pref-remote")->size, (gui::Size{32, 19}));
  EXPECT_FLOAT_EQ(w.bounds({"lang", 0})->size.h, 24);  // the 28-high control less its padding
  page(w, Page::Shortcuts);
  const auto idle = *w.bounds("editor::Link");
  EXPECT_GE(idle.size.w, 144);
  EXPECT_GE(idle.size.h, 28);
  // Empty, idle then recording: the same outer size.
  with(w, [](settings::Host& h) { settings::clear_shortcut(h, "editor::Link"); });
  EXPECT_TRUE(shows(w, "未设置"));
  // Measured again after clearing, because the idle box is only known to be at least 144 by 28 and
  // may be larger when it holds keys. The pair that must match exactly is unset and recording, so
  // the row does not jump when a recording starts.
  const auto unset = *w.bounds("editor::Link");
  with(w, [](settings::Host& h) { settings::start_recording(h, "editor::Link"); });
  EXPECT_TRUE(shows(w, "按下新的组合键…"));
  EXPECT_EQ(w.bounds("editor::Link")->size, unset.size);
}

TEST_F(SettingsView, RecorderInEnglish) {
  // The live flag and the stored preference are set together. Applying preferences copies their
  // english field into ENGLISH, so a flag set alone would be lost the next time that happens.
  settings::ENGLISH.store(true);
  auto p = settings::prefs();
  p.english = true;
  ASSERT_TRUE(settings::save(p));
  auto w = open({1100, 4000});  // every row in view
  page(w, Page::Shortcuts);
  const auto& st = [&]() -> const settings::State& { return root(w).state; };
  // A missing error reads as an empty string, so the steps below can write "" for no message.
  auto error = [&]() { return st().shortcut_error ? st().shortcut_error->second : std::string(); };

  w.click("editor::Bold");
  t.run_until_parked();
  ASSERT_EQ(st().recording, "editor::Bold");
  // A recording takes every binding out of the app. With them in place, a combination such as
  // Ctrl+B could run its command instead of reaching the recorder as keys.
  EXPECT_TRUE(t.app().key_bindings().empty());
  // The steps build on one another, so their order matters. The first key needs a modifier other
  // than Shift; after cmd-b, bare keys are accepted too. Four keys is the limit: "e" would be the
  // fifth, so the list stays as it was and a message appears. Backspace then drops "d" and clears
  // the message. The key name cmd is what the interface shows as Ctrl.
  struct Step {
    const char* keys;
    std::vector<std::string> recorded;
    const char* error;
  } steps[] = {
      {"b", {}, "Start with Ctrl, Super or Alt"},
      {"shift-b", {}, "Start with Ctrl, Super or Alt"},
      {"cmd-b", {"cmd-b"}, ""},
      {"c", {"cmd-b", "c"}, ""},
      {"shift-enter", {"cmd-b", "c", "shift-enter"}, ""},
      {"d", {"cmd-b", "c", "shift-enter", "d"}, ""},
      {"e", {"cmd-b", "c", "shift-enter", "d"}, "Save or press Backspace to edit the sequence"},
      {"backspace", {"cmd-b", "c", "shift-enter"}, ""},
  };
  for (const auto& s : steps) {
    w.simulate_keystrokes(s.keys);
    t.run_until_parked();
    EXPECT_EQ(st().recorded_keys, s.recorded) << s.keys;
    EXPECT_EQ(error(), s.error) << s.keys;
  }
  // A held key and a modifier key on its own add nothing.
  w.simulate_key_down(*gui::Keystroke::parse("f"), true);
  gui::Keystroke ctrl;
  ctrl.mods.command = true;
  ctrl.key = "cmd";
  w.simulate_key_down(ctrl);
  // Three keys are left after the Backspace, one below the limit of four. There was room for
  // another key, so it is not the limit that kept these two out.
  EXPECT_EQ(st().recorded_keys.size(), 3u);

  // Leaving the page ends the recording and gives the bindings back: Ctrl+B is Bold again.
  page(w, Page::General);
  EXPECT_FALSE(st().recording);
  EXPECT_FALSE(t.app().bindings_for_action(gui::action("editor::Bold")).empty());

  // Enter saves; the row shows the new keys.
  page(w, Page::Shortcuts);
  w.click("editor::Bold");
  t.run_until_parked();
  w.simulate_keystrokes("cmd-alt-b enter");
  t.run_until_parked();
  EXPECT_FALSE(st().recording);
  // A recorded combination is stored with its modifiers in a set order: cmd-alt-b is typed,
  // alt-cmd-b is stored and Ctrl+Alt+B is shown. Expect the stored form when comparing with the
  // custom map after a recording.
  EXPECT_EQ(t.app().global<shortcuts::Shortcuts>().custom.at("editor::Bold"), "alt-cmd-b");
  w.draw();
  EXPECT_TRUE(shows(w, "Ctrl+Alt+B"));
  EXPECT_TRUE(w.exists("reset-editor::Bold"));
}

TEST_F(SettingsView, SearchAndResetAll) {
  settings::ENGLISH.store(true);
  auto p = settings::prefs();
  p.english = true;
  ASSERT_TRUE(settings::save(p));
  auto w = open();
  page(w, Page::Shortcuts);
  // Replaces the whole query instead of adding to it, then draws, so that the exists() checks see
  // the rows left by the new filter.
  auto type = [&](std::string q) {
    root(w).shortcut_search.update(t.app(), [&](input::TextField& f, auto& cx) { f.set_text(q, cx); });
    t.run_until_parked();
    w.draw();
  };
  // Two rows, the global hotkey and Bold, stand for the whole list. The query is trimmed and
  // compared without regard to case. It matches the English name, the Chinese name even while the
  // interface is English, and the keys as they are shown: "ctrl+b" finds Bold, and the unfinished
  // "ctrl+alt+sp" already finds the global hotkey.
  struct Case {
    const char* query;
    bool global, bold, none;
  } cases[] = {{"", true, true, false},        {"  BOLD ", false, true, false}, {"加粗", false, true, false},
               {"ctrl+b", false, true, false}, {"quick", true, false, false},   {"ctrl+alt+sp", true, false, false},
               {"zzz", false, false, true}};
  for (const auto& c : cases) {
    type(c.query);
    EXPECT_EQ(w.exists("shortcuts-global"), c.global) << c.query;
    EXPECT_EQ(w.exists("editor::Bold"), c.bold) << c.query;
    EXPECT_EQ(shows(w, "No matching shortcuts"), c.none) << c.query;
  }
  type("");

  // Reset all keeps a customised hotkey and unbinds what clashes with it.
  ASSERT_TRUE(shortcuts::change("global", std::string_view("cmd-alt-k"), t.app()));
  ASSERT_TRUE(shortcuts::change("editor::Bold", std::string_view("cmd-alt-b"), t.app()));
  w.draw();
  ASSERT_TRUE(w.exists("shortcuts-reset-all"));
  w.click("shortcuts-reset-all");
  t.run_until_parked();
  const auto& custom = t.app().global<shortcuts::Shortcuts>().custom;
  EXPECT_EQ(custom.at("global"), "cmd-alt-k");
  EXPECT_EQ(custom.count("editor::Bold"), 0u);
  w.draw();
  // The global hotkey is still customised at this point, yet the button is gone. It therefore
  // depends on the shortcuts a reset would change, and a custom global hotkey alone does not bring
  // it up.
  EXPECT_FALSE(w.exists("shortcuts-reset-all"));
}

TEST_F(SettingsView, ThemeMenuKeys) {
  auto w = open();
  page(w, Page::Appearance);
  // The state holds the id of the highlighted theme while the menu is open and nothing while it is
  // closed.
  auto menu = [&]() { return root(w).state.theme_menu; };
  w.click("theme-picker");
  t.run_until_parked();
  w.draw();
  ASSERT_EQ(menu(), settings::prefs().theme_id());
  EXPECT_TRUE(w.exists("theme-menu"));
  std::vector<std::string> ids;
  // The expected moves are worked out from the loaded order, so the cases below do not depend on
  // which themes come first or last.
  themes::THEMES.read([&](const auto& l) {
    for (const auto& th : l) ids.push_back(th.id);
    return 0;
  });
  ASSERT_GE(ids.size(), 4u);
  bool used = false;
  // The highlight stops at either end and does not wrap around. An id that is not in the list
  // counts as the first one, so "gone" and down lead to ids[1]. A letter is reported as unused and
  // leaves the highlight alone. The start pointers refer to strings inside ids, so ids must not
  // change while this table is in use.
  struct Case {
    const char* start;
    const char* key;
    bool used;
    std::optional<std::string> after;
  } cases[] = {{ids.back().c_str(), "down", true, ids.back()},
               {ids.front().c_str(), "up", true, ids.front()},
               {ids.front().c_str(), "down", true, ids[1]},
               {"gone", "down", true, ids[1]},
               {ids[1].c_str(), "a", false, ids[1]},
               {ids[1].c_str(), "escape", true, std::nullopt}};
  for (const auto& c : cases) {
    with(w, [&](settings::Host& h) {
      h.settings_state().theme_menu = c.start;
      used = settings::theme_menu_key(h, c.key);
    });
    EXPECT_EQ(used, c.used) << c.start << " " << c.key;
    EXPECT_EQ(menu(), c.after) << c.start << " " << c.key;
  }
  // Escape closes the menu and stays in settings.
  w.click("theme-picker");
  t.run_until_parked();
  w.simulate_keystrokes("escape");
  t.run_until_parked();
  EXPECT_FALSE(menu());
  EXPECT_EQ(root(w).shown, settings::Shown::Settings);
  // Enter applies the highlighted theme and closes.
  const size_t at = size_t(std::find(ids.begin(), ids.end(), settings::prefs().theme_id()) - ids.begin());
  w.click("theme-picker");
  t.run_until_parked();
  w.simulate_keystrokes("down enter");
  t.run_until_parked();
  EXPECT_FALSE(menu());
  // If the theme in use is the last one, down cannot move on, so the expected index is capped:
  // with 4 themes and at = 3, min(4, 3) stays at 3.
  EXPECT_EQ(settings::prefs().theme_id(), ids[std::min(at + 1, ids.size() - 1)]);

  // With no theme loaded the keys change nothing and crash nothing.
  themes::THEMES.write([](auto& l) { l.clear(); });
  for (const char* key : {"up", "down", "enter", "space"}) {
    with(w, [&](settings::Host& h) {
      h.settings_state().theme_menu = "varnel";
      EXPECT_TRUE(settings::theme_menu_key(h, key)) << key;
    });
    // Enter leaves the menu open here, unlike above, because there is no theme to apply. The keys
    // still count as used.
    EXPECT_EQ(menu(), "varnel") << key;
  }
}

TEST_F(SettingsView, ThemeFiles) {
  auto p = settings::prefs();
  p.theme = "varnel";
  p.tovik = false;
  ASSERT_TRUE(settings::save(p));
  // SetUp() loaded the themes for the id chosen at that time. The choice has changed since, so
  // they are loaded again before the window opens.
  load_themes(true);
  auto w = open();
  page(w, Page::Appearance);
  EXPECT_FALSE(w.exists("theme-remove"));
  EXPECT_TRUE(shows(w, "内置主题"));

  // Edit CSS writes the built-in text beside the library and shows where.
  w.click("theme-edit");
  t.run_until_parked();
  w.draw();
  const auto file = root_ / "themes" / "varnel.css";
  EXPECT_TRUE(std::filesystem::exists(file));
  EXPECT_TRUE(shows(w, "themes/varnel.css"));
  // The file exists now, but its text is still the built-in one, so there is nothing to restore
  // and the button stays away.
  EXPECT_FALSE(w.exists("theme-remove"));
  // The host is given the plain path, while the platform is asked to open the same file as a URL.
  EXPECT_EQ(root(w).calls.back(), "open " + file.string());
  EXPECT_EQ(t.platform().opened_urls_.back(), "file://" + file.string());

  // Once the text differs, Restore appears; it brings the built-in text back.
  std::ofstream(file, std::ios::app) << "\n.page { color: #123456; }\n";
  // The folder watcher waits on the test clock, which this test does not move, so the reload is
  // asked for directly.
  with(w, [](settings::Host& h) { settings::reload_themes(h); });
  ASSERT_TRUE(w.exists("theme-remove"));
  EXPECT_TRUE(shows(w, "恢复默认"));
  w.click("theme-remove");
  t.run_until_parked();
  // Restoring works by deleting the file, after which the built-in text counts again. The choice
  // of varnel is not touched.
  EXPECT_FALSE(std::filesystem::exists(file));
  EXPECT_EQ(settings::prefs().theme_id(), "varnel");

  // Duplicating makes the copy chosen; deleting it makes varnel chosen again.
  w.draw();
  w.click("theme-duplicate");
  t.run_until_parked();
  EXPECT_EQ(settings::prefs().theme_id(), "varnel-copy");
  w.draw();
  // The same button serves two purposes, told apart by its label: it restores a built-in theme
  // that was edited and deletes a theme that exists only as a file. For the copy it is there at
  // once, without any edit.
  EXPECT_TRUE(shows(w, "删除"));
  w.click("theme-remove");
  t.run_until_parked();
  EXPECT_EQ(settings::prefs().theme_id(), "varnel");
  EXPECT_FALSE(std::filesystem::exists(root_ / "themes" / "varnel-copy.css"));
}

TEST_F(SettingsView, FolderWatcherReloadsOnceForCssOnly) {
  // Two windows are open so that a reload done by one of them can be seen in the other, and so
  // that a second reload for the same change would show up in the counts.
  auto a = open();
  auto b = open();
  std::filesystem::create_directories(root_ / "themes");
  auto refreshed = [&]() { return std::pair{root(a).refreshed, root(b).refreshed}; };
  // Moves the test clock instead of sleeping, then lets the work that has come due finish.
  auto tick = [&]() {
    t.advance_clock(std::chrono::milliseconds(800));
    t.run_until_parked();
  };
  // Gives the watcher its first reading of the folder before anything is written there. Counting
  // starts after this tick, so a refresh caused by that reading is not mistaken for one caused by
  // a file.
  tick();
  auto before = refreshed();
  std::ofstream(root_ / "themes" / "notes.txt") << "x";
  tick();
  EXPECT_EQ(refreshed(), before);
  std::ofstream(root_ / "themes" / "mine.css") << ":root { --theme-name: \"Mine\"; }\n";
  tick();
  EXPECT_EQ(refreshed(), (std::pair{before.first + 1, before.second + 1}));
  // Nothing has changed since the last tick, so the counts must stand still: mine.css already
  // belongs to the reading that the folder is compared with.
  tick();
  EXPECT_EQ(refreshed(), (std::pair{before.first + 1, before.second + 1}));
}

TEST_F(SettingsView, UpdateControls) {
  // Reports a fixed share of whatever is being downloaded. For the manifest below that is 1000 *
  // 42 / 100 = 420 bytes, which the row and the pill show as 42%.
  update::set_downloaded_source([](const update::Manifest& m) { return m.size * 42 / 100; });
  const update::Manifest m{"1.2.3", "", 1000, ""};
  auto w = open();
  page(w, Page::About);
  // An empty description means that the row has none, and a missing button or pill must be absent,
  // not just blank. The pill appears only while there is something to download, to follow or to
  // install; a failure is told in the About page alone.
  struct Case {
    update::State state;
    const char* title;
    std::optional<const char*> button;
    std::optional<const char*> pill;
    const char* description;
  } cases[] = {
      {update::Idle{}, "软件更新", "检查更新", std::nullopt, ""},
      {update::Available{m}, "新版本 1.2.3 可用", "下载更新", "更新", ""},
      {update::Downloading{m}, "正在下载 1.2.3… 42%", "取消", "42%", ""},
      {update::Ready{m, "/tmp/p"}, "1.2.3 已准备好", "重启以更新", "重启更新", "重启后完成更新，打开的文档会先保存。"},
      {update::Failed{"签名不对"}, "更新失败", "检查更新", std::nullopt, "签名不对"},
      {update::UpToDate{}, "已是最新版本", "检查更新", std::nullopt, ""},
      {update::Checking{}, "正在检查更新…", std::nullopt, std::nullopt, ""},
  };
  for (const auto& c : cases) {
    update::set_state(t.app(), c.state);
    t.run_until_parked();
    w.draw();
    // The texts come in drawing order: the title, the description if there is one, and the
    // button's label last.
    const auto row = w.texts("update-row");
    ASSERT_FALSE(row.empty()) << c.title;
    EXPECT_EQ(row[0], c.title);
    if (*c.description)
      EXPECT_EQ(row[1], c.description) << c.title;
    else
      EXPECT_EQ(row.size(), c.button ? 2u : 1u) << c.title;
    if (c.button) {
      EXPECT_EQ(row.back(), *c.button);
    }
    EXPECT_EQ(w.exists("update-pill"), c.pill.has_value()) << c.title;
    if (c.pill) {
      EXPECT_EQ(w.texts("update-pill").back(), *c.pill);
    }
  }
  // The loop ended with Checking, which has no pill, so a state that has one is set again before
  // measuring.
  update::set_state(t.app(), update::Downloading{m});
  t.run_until_parked();
  w.draw();
  EXPECT_FLOAT_EQ(w.bounds("update-pill")->size.w, 56);
  // More bytes than the manifest announces, 5000 of 1000, are shown as 100%. A size of 0 gives 0%
  // and must not lead to a division by zero.
  update::set_downloaded_source([](const update::Manifest&) { return uint64_t(5000); });
  EXPECT_EQ(settings::percent(m), "100%");
  EXPECT_EQ(settings::percent(update::Manifest{"1", "", 0, ""}), "0%");
}

TEST_F(SettingsView, SampleLimitsAndColours) {
  // A text that does not parse fails the check but still yields a plain style, so the remaining
  // cases can run without reading an empty result.
  auto style = [](std::string css) {
    auto parsed = themes::parse(css, {});
    EXPECT_TRUE(parsed) << css;
    return parsed ? parsed->style : themes::Style::plain(false);
  };
  // The first case goes past one end of each range and the second past the other. A page of 2000px
  // is held at a column of 760, while 400px gives 400 * 0.78 * 1.35 = 421.2. Paragraph gaps stay
  // between 4 and 9, so a margin of 1px is raised and one of 40px is cut. A border of 0 means no
  // border at all, but 0.5px is raised to 1 so that it can be seen.
  struct Case {
    const char* css;
    float column, gap;
    std::optional<float> border;
  } cases[] = {
      {".page { max-width: 2000px; } p { margin-bottom: 1px; } .callout { border-width: 0; }", 760, 4, std::nullopt},
      {".page { max-width: 400px; } p { margin-bottom: 40px; } .callout { border-width: 0.5px; }", 400 * 0.78f * 1.35f,
       9, 1.f},
  };
  for (const auto& c : cases) {
    auto m = settings::sample::metrics(style(c.css), 0.78f);
    EXPECT_FLOAT_EQ(m.column, c.column) << c.css;
    EXPECT_FLOAT_EQ(m.gap, c.gap) << c.css;
    EXPECT_EQ(m.callout_border, c.border) << c.css;
  }
  auto s = style(".token.keyword { color: #ff0000; } .page { color: #00ff00; }");
  // The empty kind stands for code without a token class. Kinds that have no rule in the theme,
  // here function and attr, must fall back to this same colour, which is the page's green.
  const auto plain = settings::code_token_color(s, "");
  EXPECT_EQ(settings::code_token_color(s, "keyword").to_rgba(), gui::hsla(0, 1, 0.5f, 1).to_rgba());
  for (const char* kind : {"function", "attr"}) EXPECT_EQ(settings::code_token_color(s, kind), plain) << kind;
  EXPECT_EQ(plain.to_rgba(), gui::hsla(1.f / 3, 1, 0.5f, 1).to_rgba());

  // Line numbers follow "pre.numbers".
  auto w = open();
  page(w, Page::Appearance);
  const bool numbers = themes::active()->flag("pre.numbers");
  EXPECT_EQ(w.exists({"sample-code-number", 0}), numbers);
}

TEST_F(SettingsView, FailedSaveAfterDuplicatingKeepsTheStoredTheme) {
  auto p = settings::prefs();
  p.theme = "varnel";
  p.tovik = false;
  ASSERT_TRUE(settings::save(p));
  load_themes(true);
  auto w = open();
  page(w, Page::Appearance);
  // A folder holding a file stands where the file goes: every save of the preferences fails.
  std::filesystem::remove(root_ / "preferences.json");
  std::filesystem::create_directories(root_ / "preferences.json" / "x");
  w.click("theme-duplicate");
  t.run_until_parked();
  // The copy is written before the preferences are saved, so it stays on disk when the save fails.
  // Only the choice of theme goes back to varnel, and a toast tells the user.
  EXPECT_TRUE(std::filesystem::exists(root_ / "themes" / "varnel-copy.css"));
  EXPECT_EQ(settings::prefs().theme_id(), "varnel");
  ASSERT_FALSE(root(w).toasts.empty());
  EXPECT_TRUE(root(w).toasts.back().starts_with("设置保存失败: ")) << root(w).toasts.back();
  // Fetches the shared style itself, so the check after it compares pointers: the active style has
  // to be the loaded varnel object again, not one that merely looks like it.
  const auto varnel = themes::THEMES.read([](const auto& l) {
    for (const auto& th : l)
      if (th.id == "varnel") return th.style;
    return std::shared_ptr<const themes::Style>();
  });
  EXPECT_EQ(themes::active(), varnel);
}

TEST_F(SettingsView, ThemeFilesOpenAsEncodedFileUrls) {
  // Space, # and % have a meaning of their own in a URL or are not allowed there. Left as it is,
  // the # in a#b.css would start a fragment and cut the name short, and the % in "100%" would be
  // read as the start of an escape. Slashes stay, since they separate the folders.
  struct Case {
    const char* path;
    const char* url;
  } cases[] = {{"/lib/themes/mine.css", "file:///lib/themes/mine.css"},
               {"/my notes/themes/a#b.css", "file:///my%20notes/themes/a%23b.css"},
               {"/lib/100%/x.css", "file:///lib/100%25/x.css"}};
  for (const auto& c : cases) EXPECT_EQ(settings::file_url(c.path), c.url) << c.path;
}

// A window that shows only the preview of one theme.
struct Preview {
  themes::Theme theme;
  gui::AnyElement render(gui::Window&, gui::EntityCx<Preview>&) {
    return gui::AnyElement(gui::div().w(gui::px(600)).h(gui::px(900)).child(settings::sample_page(theme, 0.78f)));
  }
};

TEST_F(SettingsView, PreviewLineNumbersFollowTheTheme) {
  for (bool numbers : {true, false}) {
    auto parsed = themes::parse(numbers ? ".line-numbers { display: block; }" : ".line-numbers { display: none; }", {});
    ASSERT_TRUE(parsed);
    Preview preview;
    preview.theme.id = "t";
    preview.theme.style = std::make_shared<const themes::Style>(parsed->style);
    auto w = t.open_window<Preview>({600, 900}, [&](gui::Window&, gui::App& app) { return app.insert_entity(preview); });
    w.draw();
    EXPECT_EQ(w.exists({"sample-code-number", 0}), numbers);
    // Index 2 is the third code line, and it is expected in both cases: hiding the numbers must
    // not take the code away with them.
    EXPECT_TRUE(w.exists({"sample-code-line", 2}));
  }
}

// The preview at a width of the test's choosing.
struct PreviewOf {
  themes::Theme theme;
  float width;
  gui::AnyElement render(gui::Window&, gui::EntityCx<PreviewOf>&) {
    return gui::AnyElement(gui::div().w(gui::px(width)).h(gui::px(900)).child(settings::sample_page(theme, 0.78f)));
  }
};

// The sample paragraph's closing punctuation after the bold words and after the link never
// starts a line, at any width and in either language.
TEST_F(SettingsView, PreviewNeverStartsALineWithClosingPunctuation) {
  // The flag is process-wide, so its value is kept here and put back after the loops.
  const bool english_before = settings::ENGLISH;
  for (bool english : {false, true}) {
    settings::ENGLISH = english;
    // From 240 to 600 in steps of 8 makes 46 widths for each language. Every step shifts the
    // places where the paragraph wraps, which brings different words, and the marks after them, to
    // the end of a line.
    for (float width = 240; width <= 600; width += 8) {
      PreviewOf preview{themes::Theme{}, width};
      preview.theme.id = "t";
      auto w = t.open_window<PreviewOf>({600, 900}, [&](gui::Window&, gui::App& app) { return app.insert_entity(preview); });
      w.draw();
      const auto para = w.bounds("sample-paragraph");
      ASSERT_TRUE(para);
      for (const char* mark : {"sample-comma", "sample-stop"}) {
        const auto b = w.bounds(mark);
        ASSERT_TRUE(b) << mark;
        // A mark at the start of a line would have its left edge on the paragraph's left edge. The
        // extra 1 allows for rounding in the layout.
        EXPECT_GT(b->left(), para->left() + 1) << mark << " starts a line at width " << width << (english ? " in English" : "");
      }
    }
  }
  settings::ENGLISH = english_before;
}

// The colour nearest to `rgb` among the pixels of a box, as the largest channel difference.
int nearest(const QImage& img, gui::Bounds box, uint32_t rgb) {
  // 255 is the largest difference a channel can have, so a box without pixels returns it and fails
  // a check for closeness.
  int best = 255;
  // The box is used directly as pixel coordinates, so it has to lie inside the image and the image
  // has to be drawn at a scale of 1.
  for (int y = int(box.origin.y); y < int(box.origin.y + box.size.h); ++y)
    for (int x = int(box.origin.x); x < int(box.origin.x + box.size.w); ++x) {
      const QRgb p = img.pixel(x, y);
      // The worst channel decides how far a pixel is off. For rgb 0x105592, a pixel 0x205090
      // differs by 16, 5 and 2, so its distance is 16.
      const int d = std::max({std::abs(qRed(p) - int(rgb >> 16 & 0xFF)), std::abs(qGreen(p) - int(rgb >> 8 & 0xFF)),
                              std::abs(qBlue(p) - int(rgb & 0xFF))});
      best = std::min(best, d);
    }
  return best;
}

TEST_F(SettingsView, PreviewDrawsLinksInTheColourADocumentUses) {
  load_themes(true);
  // Returns an empty pointer for an id that is not loaded; the check of c.style at the top of the
  // loop stops the test in that case.
  auto built_in = [](std::string_view id) {
    return themes::THEMES.read([&](const auto& l) {
      for (const auto& th : l)
        if (th.id == id) return th.style;
      return std::shared_ptr<const themes::Style>();
    });
  };
  auto parsed = themes::parse("a { color: #d01010; }", {});
  ASSERT_TRUE(parsed);
  struct Case {
    const char* what;
    std::shared_ptr<const themes::Style> style;
    uint32_t link;  // what a document's link text is drawn in
  } cases[] = {
      {"built-in varnel", built_in("varnel"), 0x105592},
      {"built-in tovik", built_in("tovik"), 0x336DF4},
      {"a theme's own link colour", std::make_shared<const themes::Style>(parsed->style), 0xD01010},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ASSERT_TRUE(c.style);
    Preview preview;
    preview.theme.id = "t";
    preview.theme.style = c.style;
    auto w = t.open_window<Preview>({600, 900}, [&](gui::Window&, gui::App& app) { return app.insert_entity(preview); });
    w.draw();
    const auto box = w.bounds("sample-link");
    ASSERT_TRUE(box);
    // The edges of letters are blended with the background, so thin strokes may not contain the
    // exact colour and a distance of 40 is accepted. The three colours in the table are at least
    // 98 apart by the same measure, well beyond that allowance.
    EXPECT_LE(nearest(w.image(), *box, c.link), 40);
  }
}

// A window that shows one group of n rows, each 40 high.
struct GroupOf {
  int rows = 1;
  gui::AnyElement render(gui::Window&, gui::EntityCx<GroupOf>&) {
    std::vector<gui::AnyElement> list;
    for (int i = 0; i < rows; ++i) list.emplace_back(gui::div().h(gui::px(40)));
    // The ground is white and the rows have neither text nor fill, so any darker pixel met between
    // the borders belongs to a separating line.
    return gui::AnyElement(gui::div().size_full().p(20).bg(gui::hsla(0, 0, 1, 1)).child(
        gui::div().id("group").child(settings::group(std::nullopt, std::move(list)))));
  }
};

TEST_F(SettingsView, GroupsDrawOneLineBetweenRows) {
  for (int n : {1, 3}) {
    auto w = t.open_window<GroupOf>({300, 300}, [n](gui::Window&, gui::App& app) { return app.insert_entity(GroupOf{n}); });
    w.draw();
    const QImage img = w.image();
    const gui::Bounds card = *w.bounds("group");
    // Grey lines inside the card, between its top and bottom borders.
    int lines = 0;
    // Counts the places where grey begins, not the grey pixels, so a line that is two pixels thick
    // or blurred over two still counts once.
    bool in_line = false;
    const int x = int(card.origin.x + card.size.w / 2);
    for (int y = int(card.origin.y) + 2; y < int(card.origin.y + card.size.h) - 2; ++y) {
      const bool grey = qRed(img.pixel(x, y)) < 250;
      if (grey && !in_line) ++lines;
      in_line = grey;
    }
    // Lines belong between rows only: one row has none, three rows have two.
    EXPECT_EQ(lines, n - 1) << n << " rows";
  }
}

}  // namespace view_test
