// The settings view in windows of its own, sharing the preferences, the themes and the
// shortcuts: choosing the interface language in one window redraws every window.
//   settings-example [options]              real windows (the library root is VELTO_MD_HOME)
//   settings-example --png <prefix> [options]  headless: <prefix>-1.png and -2.png
// Options: --page general|appearance|shortcuts|library|about, --english, --dark, --menu (the
// theme menu open), --record <action> (recording that action), --update idle|available|
// downloading|ready|failed (a faked updater state, version 1.2.3), --windows N (1 or 2),
// --switch-language (choose English in the first window after opening).
#include <QGuiApplication>
#include <cstdio>
#include <cstring>
#include <string>

#include "base/assets.h"
#include "common/png.h"
#include "editor/view/editor_keys.h"
#include "gui.h"
#include "prefs/prefs.h"
#include "qt/qt_platform.h"
#include "settings/changes.h"
#include "shortcuts/shortcuts.h"
#include "store/store.h"
#include "testing/settings/standalone.h"
#include "testing/test_platform.h"
#include "text/text_element.h"
#include "ui/text_field.h"
#include "update/update.h"
#include "workspace/actions.h"

namespace settings_example {

namespace {

using namespace gui;

// What the command line asks for. An empty png means real windows, and an empty record means no
// recording. It is copied into callbacks that run later, so keep it a plain value type.
struct Options {
  std::string png;
  std::string page = "general";
  std::string record;
  std::string update = "idle";
  // run holds this between 1 and 2, and later code relies on at least one window when it takes
  // ws[0] or handles.front().
  int windows = 2;
  bool english = false, dark = false, menu = false, switch_language = false;
};

// Names that match nothing, the empty one included, give the General page, so a mistyped --page is
// not reported.
settings::Page page_of(const std::string& name) {
  if (name == "appearance") return settings::Page::Appearance;
  if (name == "shortcuts") return settings::Page::Shortcuts;
  if (name == "library") return settings::Page::Library;
  if (name == "about") return settings::Page::About;
  return settings::Page::General;
}

// Turns the option into a state made up on the spot. "idle" has no test of its own: it falls
// through to the last line with unknown names.
update::State update_of(const std::string& name) {
  const update::Manifest m{"1.2.3", "https://example.invalid/velto.tar.gz", 1000, ""};
  if (name == "available") return update::Available{m};
  if (name == "downloading") return update::Downloading{m};
  if (name == "ready") return update::Ready{m, "/tmp/velto-1.2.3"};
  if (name == "failed") return update::Failed{"下载的更新包签名不正确"};
  return update::Idle{};
}

// The window's own key table, as the workspace registers it, for the Shortcuts page to list.
void bind_window_keys(App& app) {
  // NewDoc and ToggleSidebar are listed twice on purpose, as each has two keys.
  static constexpr std::pair<const char*, const char*> kKeys[] = {
      {"cmd-n", "workspace::NewDoc"},           {"cmd-shift-n", "quick_note::QuickNew"},
      {"cmd-,", "workspace::OpenSettings"},     {"cmd-shift-i", "workspace::ImportDoc"},
      {"cmd-o", "workspace::OpenFile"},         {"cmd-alt-home", "workspace::GoHome"},
      {"cmd-w", "workspace::CloseWindow"},      {"cmd-]", "workspace::ToggleSidebar"},
      {"cmd-\\", "workspace::ToggleSidebar"}, {"cmd-j", "workspace::FocusSearch"},
      {"cmd-f", "workspace::FindInDoc"},        {"cmd-shift-h", "workspace::ReplaceInDoc"},
      {"cmd-q", "workspace::Quit"},             {"cmd-h", "workspace::HideApp"},
      {"cmd-m", "workspace::Minimize"},         {"ctrl-cmd-f", "workspace::ToggleFullScreen"},
      {"ctrl-alt-e", "workspace::EditMode"},    {"ctrl-alt-v", "workspace::ReadMode"},
      {"cmd-/", "workspace::ToggleShortcuts"},  {"cmd-alt-n", "workspace::NewDoc"},
  };
  // A key text that does not parse is left out without a message, so a typing error in the table
  // shows only as a missing shortcut.
  std::vector<KeyBinding> list;
  for (auto [keys, action] : kKeys)
    if (auto b = KeyBinding::parse(keys, gui::action(action), std::nullopt)) list.push_back(*b);
  app.bind_keys(std::move(list));
}

// Sets up what the windows share, once per process and before the first window opens. Order
// counts: the preferences are loaded, then changed by the options, and only then read for the
// appearance and the theme.
void start(App& app, const Options& o) {
  app.set_asset_source(std::make_shared<assets::Assets>());
  install_text_elements();
  input::bind_keys(app);
  editor::keymap::bind_keys(app);
  bind_window_keys(app);
  settings::load();
  // The options go through the stored preferences, not a temporary override: a copy is changed and
  // saved. Without either option nothing is saved.
  if (o.english || o.dark) {
    auto p = settings::prefs();
    if (o.english) p.english = true;
    if (o.dark) p.appearance = "dark";
    (void)settings::save(p);
  }
  // Reads the preferences again, so that a --dark saved just above is what gets applied.
  settings::apply_appearance(settings::prefs().appearance);
  settings::sync_dark(app);
  // The font list is passed as a callback that refers to app, so app must still exist whenever it
  // is called.
  themes::load(settings::prefs().theme_id(), false, themes::folder(store::Store::root_dir()),
               [&app] { return gui::text_system(app).all_font_names(); });
  shortcuts::init(app);
  app::set_menus(app);
  // Fakes the progress at 42 percent: the manifest's size of 1000 gives 420. Multiplying first
  // matters, since 42 / 100 in whole numbers is 0.
  update::set_downloaded_source([](const update::Manifest& m) { return m.size * 42 / 100; });
  update::set_state(app, update_of(o.update));
}

// The state the options ask for, in one window.
void arrange(WindowHandle<settings::Standalone> h, App& app, const Options& o) {
  // The lambda borrows o and the host borrows the window and the context, so neither may be kept
  // beyond this update.
  h.update(app, [&](settings::Standalone& s, Window& w, EntityCx<settings::Standalone>& cx) {
    settings::StandaloneHost host(s, w, cx);
    settings::open_settings(host, page_of(o.page));
  });
}

// The options that act on an opened settings view. Both paths call it for the first window only,
// and later than arrange, which opens the page it works on.
void after_first_frame(WindowHandle<settings::Standalone> h, App& app, const Options& o) {
  h.update(app, [&](settings::Standalone& s, Window& w, EntityCx<settings::Standalone>& cx) {
    settings::StandaloneHost host(s, w, cx);
    if (o.menu) settings::toggle_theme_menu(host);
    // Recording is started and then fed a made-up press of cmd-k, so the page shows a result
    // without a real keyboard.
    if (!o.record.empty()) {
      settings::start_recording(host, o.record);
      settings::record_shortcut(host, KeyDownEvent{*Keystroke::parse("cmd-k"), false});
    }
    // Goes through the host and not through settings::save as in start, because windows are
    // already open and have to follow the change.
    if (o.switch_language) host.set_pref([](settings::Preferences& p) { p.english = true; });
  });
}

}  // namespace

// The headless path goes step by step: open the windows, arrange each, draw them, act on the
// first, save them. The real path does the same with a timer in place of the explicit drawing.
int run(int argc, char** argv) {
  Options o;
  for (int i = 1; i < argc; ++i) {
    std::string a = argv[i];
    // Takes the following argument whatever it looks like, so "--page --dark" reads "--dark" as
    // the page name. At the end of the list it gives an empty string: a last --windows becomes 0
    // and is raised to 1, and a last --png leaves the real windows in use.
    auto next = [&] { return i + 1 < argc ? std::string(argv[++i]) : std::string(); };
    if (a == "--png") o.png = next();
    else if (a == "--page") o.page = next();
    else if (a == "--record") o.record = next();
    else if (a == "--update") o.update = next();
    else if (a == "--windows") o.windows = std::max(1, std::min(2, std::atoi(next().c_str())));
    else if (a == "--english") o.english = true;
    else if (a == "--dark") o.dark = true;
    else if (a == "--menu") o.menu = true;
    else if (a == "--switch-language") o.switch_language = true;
  }

  if (!o.png.empty()) {
    // Declared before the test application and its windows, so that it goes away after them.
    QGuiApplication qt(examples::offscreen(argc), argv);
    testing::TestApp t;
    start(t.app(), o);
    std::vector<testing::TestWindow> ws;
    for (int n = 0; n < o.windows; ++n)
      ws.push_back(t.open_window<settings::Standalone>({900, 640}, settings::build_standalone));
    // Lets the work queued by opening the windows finish before they are arranged; the later calls
    // do the same after each step.
    t.run_until_parked();
    for (auto& w : ws) arrange(*AnyWindowHandle(w.id()).downcast<settings::Standalone>(t.app()), t.app(), o);
    t.run_until_parked();
    // Every window is drawn once here, so that after_first_frame keeps to its name.
    for (auto& w : ws) w.draw();
    after_first_frame(*AnyWindowHandle(ws[0].id()).downcast<settings::Standalone>(t.app()), t.app(), o);
    t.run_until_parked();
    bool ok = true;
    // The save stands on the left of && so that it still runs after an earlier failure; the other
    // way round, one failed picture would skip the rest. The files are numbered from 1.
    for (size_t n = 0; n < ws.size(); ++n) ok = ws[n].save_png(o.png + "-" + std::to_string(n + 1) + ".png") && ok;
    if (!ok) std::fprintf(stderr, "could not write %s\n", o.png.c_str());
    return ok ? 0 : 1;
  }

  auto platform = std::make_shared<QtPlatform>(argc, argv);
  return App::run(platform, [o](App& app) {
    start(app, o);
    std::vector<WindowHandle<settings::Standalone>> handles;
    for (int n = 1; n <= o.windows; ++n) {
      WindowOptions wo;
      wo.title = "Velto.md settings " + std::to_string(n);
      // The windows stand side by side: the first covers x 20 to 920 and the second starts at 960,
      // a gap of 40.
      wo.bounds = WindowedBounds{Bounds{Point{20 + float(n - 1) * 940, 20}, Size{900, 640}}};
      auto h = app.open_window<settings::Standalone>(wo, settings::build_standalone);
      if (Window* w = app.window(h.id()))
        w->on_should_close([](Window&, App& a) {
          a.quit();
          return true;
        });
      arrange(h, app, o);
      handles.push_back(h);
    }
    // The handle and the options are copied into the callback, because the list of handles is
    // local to this startup function and is gone when the timer fires. The 300 milliseconds leave
    // time for the first frame.
    app.timer(std::chrono::milliseconds(300), [h = handles.front(), o](App& a) { after_first_frame(h, a, o); }).detach();
  });
}

}  // namespace settings_example
