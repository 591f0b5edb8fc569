// Deleting a folder of 1,000 documents and undoing the delete with Ctrl+Z in the program's own
// Qt window, as scripts/library-stretch.sh drives it: the launch's services, the main window
// and its paint path, over a library of 2,000 documents (the folder and 1,000 more beside it),
// the folder's page open (/page:0) or a document beside it (/page:1). The delete is asked for
// through the folder's sidebar row menu and confirmed with the question's OK; the input goes
// through the window's event queue as the window system's does. The Qt platform is the
// offscreen one unless QT_QPA_PLATFORM names another (xcb, under Xvfb, adds the display's share).
// For each step, from the OK click or the key:
//   *_frame_ms: until the first frame after it has been presented (its handling, the frame and
//     the present);
//   *_shown_ms: until the frame that shows its result (drawn after the window took the result
//     of the work on another thread) has been presented;
//   *_held_ms: the longest time the window's thread answered nothing until the step has ended
//     and the window rests (a watcher thread posts to it every millisecond and waits for the
//     answer, as a window system pings its windows); open_held_ms for the click on the folder's
//     row that shows its page again after the undo (/page:0).
// in_folder: the documents in the folder, as many beside it (5,000: a library of 10,000).
// "cold" is the first delete and undo of a fresh window, "warm" the second; the counters are
// medians over the iterations, and first_* are the cold figures of the process's first window
// (nothing met before). The iteration time is the longest hold of the iteration.
// BM_ImportFolder: an import of a folder into a library of 10,000 documents, the same way.
#include <benchmark/benchmark.h>

#include <QApplication>
#include <QCoreApplication>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QWindow>
#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "base/assets.h"
#include "export/commands.h"
#include "gui.h"
#include "library/shared_store.h"
#include "qt/qt_platform.h"
#include "shell/launch_calls.h"
#include "shell/startup.h"
#include "store/records.h"
#include "support/group.h"
#include "text/text_element.h"
#include "workspace/transfer_host.h"
#include "workspace/workspace.h"

namespace library_window_bench {

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

constexpr int kInFolder = 1000;

double ms_between(Clock::time_point a, Clock::time_point b) { return std::chrono::duration<double, std::milli>(b - a).count(); }

std::string id_of(int kind, int n) {
  char id[40];
  std::snprintf(id, sizeof id, "00000000-0000-4000-800%d-%012d", kind, n);
  return id;
}
const std::string kBox = id_of(1, 0);

// The library of the script: the folder "Box" of 1,000 documents and 1,000 more beside it; the
// newest entry, which the window opens, is the folder or the last document beside it.
fs::path write_library(bool document_page, int in_folder = kInFolder) {
  char templ[] = "/tmp/velto-library-window-XXXXXX";
  fs::path root = ::mkdtemp(templ);
  fs::create_directories(root / "docs");
  const uint64_t start = 1767225600;
  store::Index index;
  store::Meta box = store::Meta::fresh(start);
  box.folder = "Box";
  box.root_order = 1;
  box.modified = document_page ? start : start + 3 * uint64_t(in_folder);
  box.catalogue_closed = false;
  index[kBox] = box;
  for (int i = 0; i < 2 * in_folder; ++i) {
    std::ofstream(root / "docs" / (id_of(2, i) + ".xml"))
        << "<title>Document " << i << "</title>\n<p>Some text of document " << i << ", paragraph 0, with a few more words to read.</p>\n";
    store::Meta m = store::Meta::fresh(start + uint64_t(i));
    m.modified = start + 1 + uint64_t(i);
    m.catalogue_closed = false;
    if (i < in_folder) {
      m.parent = kBox;
      m.order = uint64_t(i + 1);
    } else {
      m.root_order = uint64_t(i + 2);
    }
    index[id_of(2, i)] = m;
  }
  std::ofstream(root / "index.json") << store::to_json(index);
  std::ofstream(root / "format.json") << store::to_json(store::FormatMarker{});
  // The changelog card of a first start would cover the sidebar.
  std::ofstream(root / "preferences.json") << R"({"seen_version": "999.0.0", "english": true})";
  return root;
}

size_t in_trash(const fs::path& root) {
  std::error_code ec;
  size_t n = 0;
  for (fs::directory_iterator it(root / "trash", ec), end; !ec && it != end; it.increment(ec))
    if (it->path().extension() == ".xml") ++n;
  return n;
}

// Posts to the window's thread every millisecond and waits for the answer: the longest wait
// since the last take() is the longest the thread was held.
class Watcher {
 public:
  Watcher() : receiver_(std::make_unique<QObject>()), thread_([this] { run(); }) {}
  ~Watcher() {
    stop_ = true;
    {
      std::lock_guard lk(mu_);
      answered_ = true;
    }
    cv_.notify_all();
    thread_.join();
  }
  double take() {
    std::lock_guard lk(mu_);
    return std::exchange(longest_, 0.0);
  }

 private:
  void run() {
    while (!stop_) {
      const auto sent = Clock::now();
      {
        std::lock_guard lk(mu_);
        answered_ = false;
      }
      QMetaObject::invokeMethod(
          receiver_.get(),
          [this, sent] {
            std::lock_guard lk(mu_);
            longest_ = std::max(longest_, ms_between(sent, Clock::now()));
            answered_ = true;
            cv_.notify_all();
          },
          Qt::QueuedConnection);
      std::unique_lock lk(mu_);
      cv_.wait(lk, [this] { return answered_ || stop_.load(); });
      lk.unlock();
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
  }
  std::unique_ptr<QObject> receiver_;  // lives on the window's thread
  std::mutex mu_;
  std::condition_variable cv_;
  bool answered_ = true;
  double longest_ = 0;
  std::atomic<bool> stop_{false};
  std::thread thread_;
};

// The program's window over a fresh library, started as the launch starts it (without the
// quick-note hotkeys, the menu bar, the updater and the file delivery).
struct Window {
  fs::path root;
  std::shared_ptr<gui::QtPlatform> platform;
  std::unique_ptr<gui::App> app;
  gui::WindowId id{};

  explicit Window(bool document_page, int in_folder = kInFolder) {
    root = write_library(document_page, in_folder);
    ::setenv("VELTO_MD_HOME", root.c_str(), 1);
    static int argc = 1;
    static char arg0[] = "bench_app";
    static char* argv[] = {arg0, nullptr};
    platform = std::make_shared<gui::QtPlatform>(argc, argv);
    app = std::make_unique<gui::App>(platform);
    gui::App::Batch batch(*app);
    gui::install_text_elements();
    app->set_asset_source(std::make_shared<assets::Assets>());
    startup::calls::register_math_fonts(*app);
    startup::calls::init_pictures(*app);
    startup::calls::bind_text_field_keys(*app);
    startup::calls::bind_editor_keys(*app);
    startup::calls::bind_viewer_keys(*app);
    startup::calls::bind_app_keys(*app);
    startup::calls::load_preferences(*app);
    startup::calls::init_shortcuts(*app);
    app->set_global(shared_store::SharedStore::open().value());
    id = startup::open_main_window(*app).id();
  }
  ~Window() {
    if (gui::Window* w = window()) w->remove();
    for (int i = 0; i < 50; ++i) QCoreApplication::processEvents();
    app.reset();
    platform.reset();
    std::error_code ec;
    fs::remove_all(root, ec);
  }

  gui::Window* window() const { return app->window(id); }
  QWindow* native() const { return window() ? window()->native() : nullptr; }

  // Runs the event loop until `done` (asked at most every `every`) or the limit. The loop sleeps
  // while nothing comes; the watcher's posts wake it at least every few milliseconds.
  bool run_until(const std::function<bool()>& done, std::chrono::milliseconds limit = std::chrono::seconds(20),
                 std::chrono::milliseconds every = std::chrono::milliseconds(0)) {
    const auto end = Clock::now() + limit;
    auto asked = Clock::now();
    while (!done()) {
      do {
        if (Clock::now() > end) return false;
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
      } while (Clock::now() - asked < every);
      asked = Clock::now();
    }
    return true;
  }
  // Until no frame has been drawn for `quiet`.
  void rest(std::chrono::milliseconds quiet = std::chrono::milliseconds(300)) {
    uint64_t frames = window()->frame_count();
    auto since = Clock::now();
    run_until([&] {
      if (window()->frame_count() != frames) {
        frames = window()->frame_count();
        since = Clock::now();
      }
      return Clock::now() - since >= quiet;
    });
  }
  bool busy() {
    bool out = true;
    if (auto h = gui::AnyWindowHandle(id).downcast<app::Workspace>(*app))
      h->update(*app, [&](app::Workspace& ws, gui::Window&, app::Workspace::Cx&) {
        out = ws.library().file_history.busy || ws.library().work.has_value();
      });
    return out;
  }
  std::optional<gui::Bounds> bounds(const std::string& element) const {
    for (const gui::ElementRecord& r : window()->elements())
      if (!r.id.path.empty() && r.id.path.back() == gui::ElementId(element)) return r.bounds;
    return std::nullopt;
  }
  void click(gui::Point at, Qt::MouseButton button) {
    const QPointF p(at.x, at.y);
    QCoreApplication::postEvent(native(), new QMouseEvent(QEvent::MouseMove, p, native()->mapToGlobal(p), Qt::NoButton,
                                                          Qt::NoButton, Qt::NoModifier));
    QCoreApplication::postEvent(native(), new QMouseEvent(QEvent::MouseButtonPress, p, native()->mapToGlobal(p), button,
                                                          button, Qt::NoModifier));
    QCoreApplication::postEvent(native(), new QMouseEvent(QEvent::MouseButtonRelease, p, native()->mapToGlobal(p), button,
                                                          Qt::NoButton, Qt::NoModifier));
  }
  bool click(const std::string& element, Qt::MouseButton button = Qt::LeftButton) {
    std::optional<gui::Bounds> b;
    if (!run_until([&] { return bool(b = bounds(element)); }, std::chrono::seconds(5))) return false;
    click(b->center(), button);
    return true;
  }
  void ctrl_z() {
    QCoreApplication::postEvent(native(), new QKeyEvent(QEvent::KeyPress, Qt::Key_Z, Qt::ControlModifier, "\x1a"));
    QCoreApplication::postEvent(native(), new QKeyEvent(QEvent::KeyRelease, Qt::Key_Z, Qt::ControlModifier, "\x1a"));
  }
};

struct Step {
  double frame_ms = 0, shown_ms = 0, held_ms = 0;
};

// Asks for the step, then runs the window until it has ended and rests.
Step measure(Window& win, Watcher& watch, const std::function<void()>& ask, size_t trash_after, bool& failed) {
  const uint64_t frame = win.window()->frame_count();
  watch.take();
  const auto start = Clock::now();
  ask();
  Step s;
  // The step has ended when the window has taken the work's result; the frame drawn after that
  // shows it. The trash folder is read every 50 ms at most: listing its thousand names holds
  // the thread too.
  bool seen_busy = false;
  std::optional<uint64_t> ended;  // frames drawn before the result was taken
  auto read_trash = Clock::now();
  failed |= !win.run_until([&] {
    const uint64_t presented = win.window()->presented_frame();
    if (s.frame_ms == 0 && presented > frame) s.frame_ms = ms_between(start, Clock::now());
    if (!ended) {
      const bool busy = win.busy();
      seen_busy |= busy;
      if (!busy && !seen_busy && Clock::now() - read_trash >= std::chrono::milliseconds(50)) {
        read_trash = Clock::now();
        seen_busy = in_trash(win.root) == trash_after;
      }
      if (!busy && seen_busy) ended = win.window()->frame_count();
    }
    if (ended && s.shown_ms == 0 && presented > *ended) s.shown_ms = ms_between(start, Clock::now());
    return s.frame_ms > 0 && s.shown_ms > 0;
  });
  failed |= !win.run_until([&] { return in_trash(win.root) == trash_after; }, std::chrono::seconds(20),
                           std::chrono::milliseconds(50));
  win.rest();
  s.held_ms = watch.take();
  return s;
}

double median(std::vector<double> v) {
  if (v.empty()) return 0;
  std::sort(v.begin(), v.end());
  return v[v.size() / 2];
}

void BM_DeleteAndUndo(benchmark::State& state) {
  const bool document_page = state.range(0) == 1;
  const int in_folder = static_cast<int>(state.range(1));
  std::map<std::string, std::vector<double>> figures;
  bool first = true;
  for (auto _ : state) {
    Window win(document_page, in_folder);
    Watcher watch;
    bool failed = !win.run_until([&] { return win.window() && win.window()->presented_frame() > 0; });
    // The listing of a large library is read after the first frame.
    win.rest(std::chrono::milliseconds(1000));
    double longest = 0;
    for (const char* round : {"cold", "warm"}) {
      // The folder's row menu, Delete, then the question's OK (timed).
      failed |= !win.click("frow-" + kBox, Qt::RightButton);
      failed |= !win.click("fr-delete");
      std::optional<gui::Bounds> ok;
      failed |= !win.run_until([&] { return bool(ok = win.bounds("confirm-ok")); }, std::chrono::seconds(5));
      if (failed) break;
      const Step del = measure(win, watch, [&] { win.click(ok->center(), Qt::LeftButton); }, size_t(in_folder), failed);
      const Step undo = measure(win, watch, [&] { win.ctrl_z(); }, 0, failed);
      for (auto [name, value] : {std::pair{"delete_frame_ms", del.frame_ms}, {"delete_shown_ms", del.shown_ms},
                                 {"delete_held_ms", del.held_ms}, {"undo_frame_ms", undo.frame_ms},
                                 {"undo_shown_ms", undo.shown_ms}, {"undo_held_ms", undo.held_ms}}) {
        const std::string key = std::string(round) + "_" + name;
        figures[key].push_back(value);
        if (first && std::string_view(round) == "cold") state.counters["first_" + key] = value;
      }
      longest = std::max({longest, del.held_ms, undo.held_ms});
      // The folder's page again, as at the start (timed: its hold).
      if (!document_page) {
        watch.take();
        failed |= !win.click("frow-" + kBox);
        win.rest();
        const double open = watch.take();
        figures[std::string(round) + "_open_held_ms"].push_back(open);
        longest = std::max(longest, open);
      }
      win.rest();
    }
    first = false;
    state.SetIterationTime(longest / 1000);
    if (failed) {
      state.SkipWithError("the window did not do the step");
      break;
    }
  }
  for (const auto& [key, values] : figures) state.counters[key] = median(values);
}

// A folder of `files` small Markdown files imported into a library of 10,000 documents (the
// folder "Box" of 5,000 and 5,000 beside it, the folder's page open), as the import menu's
// "folder" does it, its page opening at the end: import_held_ms is the longest the window's
// thread was held from the start until the import has ended and the window rests, import_ms
// how long it took until then. The first iteration is the process's first window (cold).
void BM_ImportFolder(benchmark::State& state) {
  const int files = static_cast<int>(state.range(0));
  std::vector<double> held, took;
  for (auto _ : state) {
    Window win(false, 5000);
    const fs::path source = win.root.parent_path() / (win.root.filename().native() + "-Notes");
    fs::create_directories(source);
    for (int n = 0; n < files; ++n) {
      char name[32];
      std::snprintf(name, sizeof name, "note %04d.md", n);
      std::ofstream(source / name) << "# Note " << n << "\n\nA line of note " << n << " with *some* text.\n\n- one\n- two\n";
    }
    Watcher watch;
    bool failed = !win.run_until([&] { return win.window() && win.window()->presented_frame() > 0; });
    // The listing of a large library is read after the first frame.
    win.rest(std::chrono::milliseconds(1000));
    watch.take();
    const auto start = Clock::now();
    if (auto h = gui::AnyWindowHandle(win.id).downcast<app::Workspace>(*win.app))
      h->update(*win.app, [&](app::Workspace& ws, gui::Window& w, app::Workspace::Cx& cx) {
        app::TransferHost host(ws, w, cx);
        transfer::import_folder(host, source, std::nullopt, true);
      });
    bool seen_busy = false;
    failed |= !win.run_until([&] {
      const bool busy = win.busy();
      seen_busy |= busy;
      return seen_busy && !busy;
    }, std::chrono::seconds(120));
    win.rest();
    took.push_back(ms_between(start, Clock::now()));
    held.push_back(watch.take());
    if (held.size() == 1) state.counters["first_import_held_ms"] = held.back();
    state.SetIterationTime(held.back() / 1000);
    std::error_code ec;
    fs::remove_all(source, ec);
    if (failed) {
      state.SkipWithError("the import did not end");
      break;
    }
  }
  state.counters["import_held_ms"] = median(held);
  state.counters["import_ms"] = median(took);
}

int run_window(int argc, char** argv) {
  // A display, when one is named, is the one a person sees.
  ::setenv("QT_QPA_PLATFORM", "offscreen", 0);
  QApplication qt(argc, argv);
  QGuiApplication::setQuitOnLastWindowClosed(false);
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}

}  // namespace

void add() {
  BENCHMARK(BM_DeleteAndUndo)
      ->ArgNames({"page", "in_folder"})  // page 0 the folder's, 1 a document's
      ->ArgsProduct({{0, 1}, {kInFolder, 5 * kInFolder}})
      ->UseManualTime()
      ->Unit(benchmark::kMillisecond)
      ->Iterations(3);
  BENCHMARK(BM_ImportFolder)
      ->ArgName("files")
      ->Arg(1000)
      ->Arg(2000)
      ->UseManualTime()
      ->Unit(benchmark::kMillisecond)
      ->Iterations(3);
}

}  // namespace library_window_bench

VELTO_BENCH_GROUP(library_window, library_window_bench::add, library_window_bench::run_window)
