// A keystroke in the whole window (sidebar, top bar and the document page), up to its next
// frame rasterised at 1280x800, in a 10,000-block document and in a 50 MB one (560,000
// paragraphs), with the same keystroke in a 10-block document of the same run as the
// reference: compare ratios, not absolute times. A letter and Backspace are typed in turn into
// a paragraph half-way down; each is a timed key. "first_ms" is the first key after the open
// (cold: its memory is touched for the first time), p50 and p99 cover the keys after it (warm);
// the first key comes a second (of the test clock) after the open, and "before_first_ms" is the
// work done in that second.
// The open of the 50 MB document to the window's first frame that shows it is timed beside the
// open of the 10-block one (and the first frame, and the moment the listing is in too; the
// background pool's work runs after the main thread's here, not beside it).
#include <benchmark/benchmark.h>

#include <QImage>
#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "base/assets.h"
#include "editor/view/editor_keys.h"
#include "ui/text_field.h"
#include "workspace/actions.h"
#include "gui.h"
#include "library/shared_store.h"
#include "offscreen.h"
#include "support/group.h"
#include "support/library.h"
#include "support/paragraphs.h"
#include "testing/test_platform.h"
#include "text/text_element.h"
#include "workspace/workspace.h"

namespace window_keystroke_bench {

namespace {

using Clock = std::chrono::steady_clock;

// About 50 MB as the native format writes it.
constexpr size_t kLargeBlocks = 560'000;

double ms_since(Clock::time_point start) { return std::chrono::duration<double, std::milli>(Clock::now() - start).count(); }

struct Window {
  bench::Library lib;
  gui::testing::TestApp t;
  std::optional<gui::testing::TestWindow> w;
  std::optional<gui::WindowHandle<app::Workspace>> handle;
  double first_frame_ms = 0;  // open to the window's first frame
  double document_ms = 0;     // open to the first frame that shows the document
  double whole_ms = 0;        // open to the listing read too, everything settled
  double looking_ms = 0;      // the second before the first key

  explicit Window(size_t blocks) {
    ::setenv("VELTO_MD_HOME", lib.root.c_str(), 1);
    settings::set_languages_source([] { return std::vector<std::string>{"zh-CN"}; });
    gui::install_text_elements();
    t.app().set_asset_source(std::make_shared<assets::Assets>());
    // The key tables the program binds at start.
    input::bind_keys(t.app());
    editor::keymap::bind_keys(t.app());
    app::bind_keys(t.app());
    if (!lib.store->create_from(bench::paragraphs("Keys", blocks))) std::abort();
    lib.store.reset();
    const auto start = Clock::now();
    t.app().set_global(shared_store::SharedStore(store::Store::open_at(lib.root).value()));
    gui::WindowOptions o;
    o.bounds = gui::WindowedBounds{gui::Bounds{gui::Point{}, gui::Size{1280, 800}}};
    auto h = t.app().open_window<app::Workspace>(o, [](gui::Window& win, gui::App& a) {
      return app::Workspace::build_window(false, std::nullopt, win, a);
    });
    w.emplace(t, h.id());
    handle = h;
    w->draw();
    first_frame_ms = ms_since(start);
    // The main thread's work after that frame (a large document opens then), as the program
    // runs it while the background pool works beside it.
    run_main();
    document_ms = ms_since(start);
    t.run_until_parked();
    whole_ms = ms_since(start);
    // The caret in a paragraph half-way down.
    handle->update(t.app(), [&](app::Workspace& ws, gui::Window& win, app::Workspace::Cx&) {
      ws.pages().editor->update(t.app(), [&](editor::view::Editor& ed, editor::view::Editor::Cx& cx) {
        const auto& top = ed.engine().document().blocks;
        size_t k = top.size() / 2;
        while (k < top.size() && !top[k].kind.is<model::BlockKind::Paragraph>()) ++k;
        ed.edit().collapse(editor::core::Pos{top.at(k).id, 20});
        ed.changed(win, cx);
      });
    });
    t.run_until_parked();
    // A second on the page before the first key, as a person takes: the work the program
    // does meanwhile (the undo history made ahead for a large document) is timed apart.
    const auto looked = Clock::now();
    t.advance_clock(std::chrono::seconds(1));
    looking_ms = ms_since(looked);
    (void)w->image(1);
  }
  // Posted work and the frames it asks for, not the background pool's jobs.
  void run_main() {
    gui::testing::TestPlatform& p = t.platform();
    for (int guard = 0; guard < 10000; ++guard) {
      bool ran = false;
      for (;;) {
        std::function<void()> f;
        {
          std::lock_guard lock(p.mu_);
          if (p.posts_.empty()) break;
          f = std::move(p.posts_.front());
          p.posts_.pop_front();
        }
        f();
        ran = true;
      }
      t.app().flush_effects();
      bool drew = false;
      for (auto any : t.app().windows())
        if (gui::Window* win = t.app().window(any.id()); win && win->dirty()) {
          gui::App::Batch b(t.app());
          win->draw();
          drew = true;
        }
      if (!ran && !drew) return;
    }
  }
  ~Window() { settings::set_languages_source({}); }

  // One key and everything up to its frame's pixels; the saves wait.
  void key(bool letter) {
    if (letter) w->simulate_input("a");
    else w->simulate_keystrokes("backspace");
    t.run_until_parked();
    QImage img = w->image(1);
    benchmark::DoNotOptimize(img.constBits());
  }
};

// The first key (cold) apart; p50 and p99 of the keys after it (warm).
void report(benchmark::State& state, std::vector<double> ms) {
  if (ms.empty()) return;
  state.counters["first_ms"] = ms.front();
  ms.erase(ms.begin());
  bench::report_percentiles(state, ms);
}

// Args: the document's blocks.
void BM_WindowKey(benchmark::State& state) {
  Window win(size_t(state.range(0)));
  std::vector<double> ms;
  bool letter = true;
  for (auto _ : state) {
    const auto start = Clock::now();
    win.key(letter);
    const double took = ms_since(start);
    state.SetIterationTime(took / 1000);
    ms.push_back(took);
    letter = !letter;
  }
  report(state, std::move(ms));
  state.counters["before_first_ms"] = win.looking_ms;
}

// Args: the document's blocks. Each iteration opens the window afresh; the time is the open
// to the first frame that shows the document, the counters its first frame and the whole.
void BM_OpenToDocument(benchmark::State& state) {
  std::vector<double> first, whole;
  for (auto _ : state) {
    Window win(size_t(state.range(0)));
    state.SetIterationTime(win.document_ms / 1000);
    first.push_back(win.first_frame_ms);
    whole.push_back(win.whole_ms);
  }
  std::sort(first.begin(), first.end());
  std::sort(whole.begin(), whole.end());
  if (!first.empty()) state.counters["first_frame_ms"] = first[first.size() / 2];
  if (!whole.empty()) state.counters["whole_ms"] = whole[whole.size() / 2];
}

}  // namespace

int run(int argc, char** argv) {
  setenv("TPX_NOBLINK", "1", 1);
  return bench::run_offscreen(argc, argv);
}

void add() {
  BENCHMARK(BM_WindowKey)
      ->ArgName("blocks")
      ->Arg(10)
      ->Arg(10'000)
      ->UseManualTime()
      ->Iterations(400)
      ->Unit(benchmark::kMillisecond);
  BENCHMARK(BM_WindowKey)->ArgName("blocks")->Arg(kLargeBlocks)->UseManualTime()->Iterations(60)->Unit(benchmark::kMillisecond);
  BENCHMARK(BM_OpenToDocument)
      ->ArgName("blocks")
      ->Arg(10)
      ->Arg(kLargeBlocks)
      ->UseManualTime()
      ->Iterations(3)
      ->Unit(benchmark::kMillisecond);
}

}  // namespace window_keystroke_bench

VELTO_BENCH_GROUP(window_keystroke, window_keystroke_bench::add, window_keystroke_bench::run)
