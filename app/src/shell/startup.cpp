#include "shell/startup.h"

#include <QEvent>
#include <QGuiApplication>
#include <QObject>
#include <QWindow>
#include <signal.h>
#include <sys/stat.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <span>
#include <vector>

#include "base/assets.h"
#include "base/localize.h"
#include "base/log.h"
#include "library/shared_store.h"
#include "prefs/prefs.h"
#include "shell/guides.h"
#include "shell/launch_calls.h"
#include "shell/library_failure.h"
#include "shell/library_loading.h"
#include "shell/printing_loader.h"
#include "store/aside.h"
#include "store/confined.h"
#include "store/log.h"
#include "store/messages.h"
#include "store/progress.h"
#include "store/text_util.h"
#include "text/text_element.h"
#include "update/update.h"
#include "workspace/actions.h"
#include "workspace/note_windows.h"
#include "workspace/workspace.h"

namespace startup {

namespace fs = std::filesystem;

namespace {

// Main thread only: the application, its first frame and the requests of a second start are
// all handled there.
gui::App* g_app = nullptr;  // while the application runs
bool g_first_frame_logged = false;
// The library is being opened on another thread.
std::atomic<bool> g_opening{false};

// Until the first window of the library is drawn, a request to end the program (SIGTERM,
// SIGINT, SIGHUP) ends it at once: nothing is unsaved yet, every store operation stands whole
// across a kill, and the thread that answers such requests politely may be busy for a while
// building the first window of a large library.
constexpr int kEndSignals[] = {SIGTERM, SIGINT, SIGHUP};
struct sigaction g_polite[3];
bool g_ending_at_once = false;  // main thread only

void end_at_once(bool on) {
  if (on == g_ending_at_once) return;
  g_ending_at_once = on;
  if (on) {
    struct sigaction dfl {};
    dfl.sa_handler = SIG_DFL;
    sigemptyset(&dfl.sa_mask);
    for (int i = 0; i < 3; ++i) ::sigaction(kEndSignals[i], &dfl, &g_polite[i]);
  } else {
    for (int i = 0; i < 3; ++i) ::sigaction(kEndSignals[i], &g_polite[i], nullptr);
  }
}

// How long after the start's reading of the library, and after the last key, the printing
// engine starts; how often it looks whether that reading is over, and how long it waits for it
// at most (a listing may wait for a large document's arrival).
constexpr std::chrono::milliseconds WARM_PRINTING_AFTER{2000};
constexpr std::chrono::milliseconds START_READING_POLL{100};
constexpr int START_READING_POLLS = 100;

// The printing engine's start takes both cores for a second or more: begun while the listing
// of a large library is still read, it slows that reading down, and the start is not over
// until long after. It waits for the reading, then for a quiet moment.
void warm_printing_after_start(gui::App& app, int polls_left) {
  if (polls_left > 0 && reading_library(app)) {
    std::move(app.timer(START_READING_POLL, [polls_left](gui::App& a) { warm_printing_after_start(a, polls_left - 1); }))
        .detach();
    return;
  }
  app.when_quiet(WARM_PRINTING_AFTER, [](gui::App&) { printing_loader::warm(); });
}

void log_first_frame(gui::App& app) {
  if (g_first_frame_logged) return;
  g_first_frame_logged = true;
  end_at_once(false);
  logging::info("velto_md::startup", "first frame");
  // After an update this copy has shown that it starts: the old copy can go.
  update::remove_old_install();
  update::remove_stale_copies();
  // The application's icon, a large picture to decode, would hold the first frame back; the
  // window shows it from here on.
  set_app_icon(app);
  // The printing engine's start holds the window's thread for a while: done in a quiet moment
  // after the start, it holds no print's or export's first frames; and it waits for a pause in
  // the typing of a person who starts writing at once, whose keys it would hold.
  warm_printing_after_start(app, START_READING_POLLS);
}

// Waits for the first frame that reaches an exposed window: a window can draw before the
// system has mapped it, and that frame is not seen.
class ExposedFrame final : public QObject {
 public:
  ExposedFrame(QWindow* window, gui::App& app) : QObject(window), app_(app) {}

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override {
    if (event->type() == QEvent::UpdateRequest && static_cast<QWindow*>(watched)->isExposed()) {
      watched->removeEventFilter(this);
      // After the window has handled the request, which presents the frame.
      QObject* self = this;
      gui::App* app = &app_;
      QMetaObject::invokeMethod(
          self, [self, app] {
            log_first_frame(*app);
            self->deleteLater();
          },
          Qt::QueuedConnection);
    }
    return false;
  }

 private:
  gui::App& app_;
};

void watch_first_frame(gui::Window& window) {
  if (g_first_frame_logged) return;
  window.on_next_frame([](gui::Window& w, gui::App& app) {
    // Deferred effects run once the frame has been drawn and presented.
    app.defer([id = w.id()](gui::App& app) {
      gui::Window* drawn = app.window(id);
      QWindow* native = drawn ? drawn->native() : nullptr;
      if (!native || native->isExposed()) log_first_frame(app);
      else native->installEventFilter(new ExposedFrame(native, app));
    });
  });
}

// A thread's own allocator arena grows by what each request lacks, a system call each time:
// reading a large index makes tens of thousands of them. Taking about what the reading will
// hold, in blocks the allocator serves from the arena, and giving it back grows the arena in a
// few hundred; what the arena has once been grown to it grows back to without a call.
void make_room_for_index(const fs::path& root) {
  struct stat st;
  if (::stat((root / "index.json").c_str(), &st) != 0 || st.st_size < (1 << 20)) return;
  const size_t room = std::min<size_t>(static_cast<size_t>(st.st_size) * 16, size_t(48) << 20);
  constexpr size_t kBlock = 64 << 10;  // under the allocator's least threshold for mapping a block apart
  std::vector<void*> blocks;
  blocks.reserve(room / kBlock);
  for (size_t taken = 0; taken < room; taken += kBlock) blocks.push_back(std::malloc(kBlock));
  for (auto it = blocks.rbegin(); it != blocks.rend(); ++it) std::free(*it);
}

}  // namespace

int run(std::shared_ptr<gui::Platform> platform, std::vector<std::string> args) {
  logging::init();
  // The layer's diagnostics (a nested update it survived, a fatal error) belong in the log.
  gui::set_log_sink([](std::string_view line) { logging::error("gui", line); });
  // So do the store's repairs, removals and failed saves.
  store::set_log_sink([](std::string_view line) { logging::info("velto_md::store", line); });
  // One copy per library, whichever session or runtime folder started it: a copy that
  // found no running one to hand over to may still meet one here.
  Claimed claimed = claim_library(store::Store::root_dir());
  if (claimed.refused) {
    logging::write(*claimed.refused);
    return 1;
  }
  Prepared prepared = prepare_library(store::Store::root_dir());
  Launch state{local_files::Incoming::from_args(std::move(args)), prepared.existing, std::move(prepared.failure),
               std::move(prepared.said)};
  bool failed = false;
  int status = gui::App::run(std::move(platform), [&state, &failed](gui::App& app) {
    app.set_asset_source(std::make_shared<assets::Assets>());
    register_handlers(app, state.incoming);
    g_app = &app;
    launch(app, std::move(state));
    failed = library_failed(app);
    // A library found unusable once it was read says so when the program ends.
    app.on_quit([&failed](gui::App& a) { failed = failed || library_failed(a); });
  });
  g_app = nullptr;
  // Ended while the library was still being opened: that thread is not waited for.
  if (g_opening.load()) {
    std::fflush(nullptr);
    std::_Exit(status);
  }
  // The program did not do its work: said by the status too, for whoever started it.
  return failed ? 1 : status;
}

bool reading_library(gui::App& app) {
  if (g_opening) return true;
  bool reading = false;
  for (const gui::AnyWindowHandle& any : app.windows()) {
    auto handle = any.downcast<app::Workspace>(app);
    if (!handle || app.leased(handle->root().id())) continue;
    handle->update(app, [&](app::Workspace& ws, gui::Window&, app::Workspace::Cx&) {
      reading |= ws.library().listing_pending;
    });
  }
  return reading;
}

std::string display_identity(std::string_view platform, const char* x_display, const char* wayland_display) {
  if (platform == "xcb") {
    // ":0", ":0.0" and "unix:0" are one display: the screen number and the local transport go.
    std::string d = x_display ? x_display : "";
    if (d.starts_with("unix:")) d.erase(0, 4);
    if (auto colon = d.rfind(':'); colon != std::string::npos) {
      if (auto dot = d.find('.', colon); dot != std::string::npos) d.erase(dot);
    }
    return "xcb " + d;
  }
  if (platform == "wayland")
    return "wayland " + std::string(wayland_display && *wayland_display ? wayland_display : "wayland-0");
  return std::string(platform);
}

Identity this_launch() {
  std::error_code ec;
  fs::path root = store::Store::root_dir();
  fs::path canonical = fs::weakly_canonical(fs::absolute(root, ec), ec);
  if (ec) canonical = root;
  // "/a/lib/" and "/a/lib" are one library.
  std::string library = canonical.lexically_normal().string();
  while (library.size() > 1 && library.ends_with('/')) library.pop_back();
  const QString platform = QGuiApplication::platformName();
  return {library, display_identity(platform.toStdString(), std::getenv("DISPLAY"),
                                               std::getenv("WAYLAND_DISPLAY"))};
}

Answer answer_launch(const gui::InstanceMessage& message, const Identity& running, bool running_ready,
                     bool quitting) {
  std::vector<std::string> files;
  for (const std::string& u : message.urls)
    if (local_files::markdown_path_of_url(u)) files.push_back(u);
  const size_t taken = files.size(), left_out = message.urls.size() - taken;
  const std::string asked = taken == 0 ? std::string("a window")
                                       : std::to_string(taken) + (taken == 1 ? " file" : " files");
  if (message.library && *message.library != running.library)
    return {"library\t" + running.library,
            "second start refused: it asked for the library " + *message.library + ", this copy has " + running.library,
            false, {}};
  if (message.display && *message.display != running.display)
    return {"display\t" + running.display,
            "second start refused: it ran on the display " + *message.display + ", this copy shows " + running.display,
            false, {}};
  if (!running_ready) return {"starting", "second start refused: this copy is still starting", false, {}};
  if (quitting) return {"quitting", "second start refused: this copy quits once its library work is done", false, {}};
  // Only Markdown files are opened: what else was named is left out and said to be, and the
  // window comes forward as for a start without files.
  if (left_out)
    return {"left out\t" + std::to_string(left_out),
            "second start handed over " + asked + "; " + std::to_string(left_out) +
                (left_out == 1 ? " path that is not a Markdown file left out" : " paths that are not Markdown files left out"),
            true, std::move(files)};
  return {"taken", "second start handed over " + asked, true, std::move(files)};
}

std::string deliver(gui::InstanceMessage message) {
  static const Identity running = this_launch();
  Answer a = answer_launch(message, running, g_app != nullptr, g_app && app::quitting(*g_app));
  logging::write(a.log);
  if (a.take) {
    if (!a.files.empty()) g_app->deliver_open_urls(std::move(a.files));
    else g_app->deliver_reopen();
  }
  return a.answer;
}

HandOff report_hand_off(const gui::InstanceOutcome& outcome, const Identity& mine) {
  if (outcome.kind == gui::InstanceOutcome::Kind::Silent)
    return {1, "Velto.md 已在运行，但没有回应；请求可能稍后才会处理 / Velto.md is already running but did not answer; "
               "it may take the request later."};
  const std::string& a = outcome.answer;
  if (a == "taken")
    return {0, "Velto.md 已在运行，请求已交给正在运行的程序 / Velto.md is already running; the running copy took the "
               "request."};
  if (a.starts_with("library\t")) {
    const std::string theirs = a.substr(8);
    return {1, "Velto.md 已在运行并使用另一个文档库（" + theirs + "），未打开 " + mine.library +
                   "；请先退出正在运行的程序 / Velto.md is already running with another library (" + theirs + "); " +
                   mine.library + " was not opened. Quit the running copy first."};
  }
  if (a.starts_with("display\t")) {
    const std::string theirs = a.substr(8);
    return {1, "Velto.md 已在另一个显示器（" + theirs + "）上运行，未在 " + mine.display +
                   " 上打开任何内容 / Velto.md is already running on another display (" + theirs +
                   "); nothing was opened on " + mine.display + "."};
  }
  if (a.starts_with("left out\t")) {
    const std::string n = a.substr(9);
    return {1, "Velto.md 已在运行；" + n + " 个路径不是 Markdown 文件，未打开 / Velto.md is already running; " + n +
                   (n == "1" ? " path is not a Markdown file and was" : " paths are not Markdown files and were") +
                   " not opened."};
  }
  if (a == "starting")
    return {1, "Velto.md 正在启动，请稍后再试 / Velto.md is still starting; try again in a moment."};
  if (a == "quitting")
    return {1, "Velto.md 正在退出，完成文档库操作后即退出，请稍后再试 / Velto.md is quitting once its library work is "
               "done; try again in a moment."};
  return {1, "Velto.md 已在运行，未接受请求：" + a + " / Velto.md is already running and did not take the request: " + a};
}

Claimed claim_library(const fs::path& root) {
  // The root the person chose is made with its missing parents; nothing under it is reached
  // here.
  (void)store::Confined::open(root, true);
  auto claim = store::Claim::take(root);
  if (claim) {
    // What the claim set aside (a linked or hard-linked ".claim") is said where the window
    // says the other repairs made before the library opened.
    for (const std::string& repair : claim->repairs()) store::say_repair(repair);
    return {std::move(*claim), std::nullopt};
  }
  if (!store::claimed_elsewhere(claim.error())) {
    logging::write("library claim not taken, going on without it: " + claim.message());
    return {};
  }
  // The refusal is said in the language the library's copy speaks.
  settings::load();
  return {std::nullopt, settings::diagnostic(claim.message())};
}

Prepared prepare_library(const fs::path& root) {
  logging::write("library " + root.string());
  const std::string context = "无法初始化文档库 / Could not set up the library at " + root.string();
  // A file where the library should be: said plainly rather than as the system's error.
  if (struct stat st; ::stat(root.c_str(), &st) == 0 && !S_ISDIR(st.st_mode)) {
    std::string why = store::detail::fill(store::msg::kNotFolder.chinese, {root.native()});
    logging::error_line(context, why);
    return {false, std::move(why)};
  }
  // A failed check counts as a new library; the seeding below reports real trouble.
  auto seeded = guides::seeded(root);
  bool existing = seeded && *seeded;
  std::vector<std::string> said;
  if (auto r = guides::initialize(root, &said); !r) {
    logging::error_line(context, r.message());
    return {existing, r.message(), std::move(said)};
  }
  return {existing, std::nullopt, std::move(said)};
}

void register_handlers(gui::App& app, local_files::Incoming incoming) {
  app.on_open_urls(
      [incoming](std::vector<std::string> urls, gui::App&) mutable { incoming.push_urls(std::move(urls)); });
  app.on_reopen(on_reopen);
  // A polite end (logout, kill, Ctrl+C, a closed terminal) quits as the menu does: pending
  // saves first, and what cannot be saved goes to the recovery folder before anyone is asked.
  app.on_termination([](gui::App& a) { app::quit(a, true); });
}

store::Result<shared_store::SharedStore> open_store() {
  constexpr int kSignals[] = {SIGTERM, SIGINT, SIGHUP};
  struct sigaction dfl {}, kept[3];
  dfl.sa_handler = SIG_DFL;
  sigemptyset(&dfl.sa_mask);
  for (int i = 0; i < 3; ++i) ::sigaction(kSignals[i], &dfl, &kept[i]);
  auto store = shared_store::SharedStore::open();
  for (int i = 0; i < 3; ++i) ::sigaction(kSignals[i], &kept[i], nullptr);
  return store;
}

void launch(gui::App& app, Launch state) {
  // String children of elements become shaped text (a plain link does not pull that in).
  gui::install_text_elements();
  calls::register_math_fonts(app);
  calls::init_pictures(app);
  calls::bind_text_field_keys(app);
  calls::bind_editor_keys(app);
  calls::bind_viewer_keys(app);
  calls::bind_app_keys(app);
  calls::load_preferences(app);
  // The library cannot be used: the person is told why, and nothing else starts.
  if (state.failure) {
    set_app_icon(app);
    show_library_failure(app, store::Store::root_dir(), std::move(*state.failure));
    app.activate(true);
    return;
  }
  calls::changelog_startup(app, state.existing);
  calls::init_shortcuts(app);
  // The library is read on another thread, however large its index: this window answers at
  // once and shows how far the reading has come.
  end_at_once(true);
  auto progress = std::make_shared<store::ReadProgress>();
  const gui::AnyWindowHandle loading = show_library_loading(app, store::Store::root_dir(), progress);
  app.activate(true);
  g_opening = true;
  auto incoming = std::make_shared<local_files::Incoming>(std::move(state.incoming));
  auto said = std::make_shared<std::vector<std::string>>(std::move(state.said));
  app.background<std::shared_ptr<store::Result<shared_store::SharedStore>>>(
         [progress](gui::StopToken) {
           make_room_for_index(store::Store::root_dir());
           auto before = store::watch_reading(progress);
           auto opened = std::make_shared<store::Result<shared_store::SharedStore>>(shared_store::SharedStore::open());
           store::watch_reading(std::move(before));
           // What the main window's first frame shows of a large index, made here.
           if (*opened) (*opened)->prepare_first_rows();
           return opened;
         },
         [loading, incoming, said](std::shared_ptr<store::Result<shared_store::SharedStore>> store, gui::App& app) {
           g_opening = false;
           if (!*store) {
             app.close_window(loading.id());
             logging::error_line("无法打开文档库 / Could not open the library", store->message());
             end_at_once(false);
             set_app_icon(app);
             show_library_failure(app, store::Store::root_dir(), store->message());
             app.activate(true);
             return;
           }
           if (!said->empty()) (*store)->say(std::move(*said));
           app.set_global(std::move(**store));
           calls::install_hotkeys(app);
           calls::set_menus(app);
           calls::start_updater(app);
           // The window shown while the library opened goes once the main window has drawn its
           // first frame: closed before it, the screen would show neither for as long as that
           // frame takes to build.
           open_main_window(app, loading);
           app.global<shared_store::SharedStore>().drop_first_rows();
           // A window of this run has been drawn before: nothing waits for the first frame.
           if (g_first_frame_logged) end_at_once(false);
           calls::start_delivery(app, std::move(*incoming));
           app.activate(true);
         })
      .detach();
}

gui::AnyWindowHandle open_main_window(gui::App& app, std::optional<gui::AnyWindowHandle> replaces) {
  store::Settings settings;
  if (app.has_global<shared_store::SharedStore>()) settings = app.global<shared_store::SharedStore>().settings();
  gui::AnyWindowHandle h = calls::open_root_window(app, app::main_window_options(settings, app));
  gui::Window* window = app.window(h.id());
  if (!window) logging::panic("open window: the platform opened no window");
  // Gone before the first frame is logged: what watches for that line finds one window.
  if (replaces) {
    window->on_next_frame([gone = *replaces](gui::Window&, gui::App& a) {
      a.defer([gone](gui::App& a2) { a2.close_window(gone.id()); });
    });
  }
  watch_first_frame(*window);
  return h;
}

void set_app_icon(gui::App& app) {
  if (auto png = assets::find("branding/icon.png"))
    app.set_icon(std::as_bytes(std::span<const char>(png->data(), png->size())));
}

void on_reopen(gui::App& app) {
  if (app.windows().empty() && !library_failed(app) && !g_opening) open_main_window(app);
}

}  // namespace startup
