// A keystroke in the editor of a 10,000-block document, up to its next frame rasterised at
// 1280x800: typing a letter mid-document, Enter and Backspace. Each run reports p50 and p99
// of the keystrokes it timed. The reference is the same keystroke in a 10-block document in
// the same run; compare ratios, not absolute times.
#include <benchmark/benchmark.h>

#include <QImage>
#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <optional>
#include <string>
#include <vector>

#include "editor/render/features.h"
#include "editor/view/editor.h"
#include "editor/view/editor_keys.h"
#include "gui.h"
#include "offscreen.h"
#include "support/group.h"
#include "support/paragraphs.h"
#include "testing/test_platform.h"

namespace editor_keystroke_bench {

namespace {

using editor::view::Editor;

struct Page {
  gui::testing::TestApp t;
  std::optional<gui::testing::TestWindow> w;
  gui::Entity<Editor> ed;

  explicit Page(size_t blocks) {
    editor::keymap::bind_keys(t.app());
    auto doc = std::make_shared<model::Document>(bench::paragraphs("Keystrokes", blocks));
    w.emplace(t.open_window<Editor>({1280, 800}, [this, doc](gui::Window& win, gui::App& app) {
      ed = app.new_entity<Editor>(
          [&](Editor::Cx& cx) { return Editor(std::move(*doc), store::PageWidth::Standard, editor::render::all_features(), win, cx); });
      return ed;
    }));
    ed.update(t.app(), [&](Editor& e, Editor::Cx& cx) {
      // A paragraph mid-document (every 50th block is a heading).
      const model::BlockId mid = e.engine().document().blocks.at(blocks / 2 + 1).id;
      e.edit().collapse(editor::core::Pos{mid, 20});
      e.changed(w->window(), cx);
    });
    w->window().focus(ed.read(t.app()).focus_handle());
    t.run_until_parked();
  }
};

enum Key { kType, kEnter, kBackspace };

// The keystroke and everything up to its frame's pixels.
void stroke(Page& p, Key k) {
  switch (k) {
    case kType: p.w->simulate_input("a"); break;
    case kEnter: p.w->simulate_keystrokes("enter"); break;
    case kBackspace: p.w->simulate_keystrokes("backspace"); break;
  }
  p.t.run_until_parked();
  QImage img = p.w->image(1);
  benchmark::DoNotOptimize(img.constBits());
}

// Puts the document back as it was before the timed stroke, untimed.
void undo_stroke(Page& p, Key k) {
  switch (k) {
    case kType: p.w->simulate_keystrokes("backspace"); break;
    case kEnter: p.w->simulate_keystrokes("backspace"); break;
    case kBackspace: p.w->simulate_input("a"); break;
  }
  p.t.run_until_parked();
}

void BM_Keystroke(benchmark::State& state) {
  const Key key = Key(state.range(0));
  const size_t blocks = size_t(state.range(1));
  Page page(blocks);
  std::vector<double> ms;
  for (auto _ : state) {
    auto start = std::chrono::steady_clock::now();
    stroke(page, key);
    auto end = std::chrono::steady_clock::now();
    const double s = std::chrono::duration<double>(end - start).count();
    state.SetIterationTime(s);
    ms.push_back(s * 1000);
    state.PauseTiming();
    undo_stroke(page, key);
    state.ResumeTiming();
  }
  // The first stroke meets cold text caches; the percentiles cover every stroke.
  if (!ms.empty()) state.counters["first_ms"] = ms.front();
  std::sort(ms.begin(), ms.end());
  auto at = [&](double q) { return ms.empty() ? 0.0 : ms[std::min(ms.size() - 1, size_t(q * double(ms.size())))]; };
  state.counters["p50_ms"] = at(0.50);
  state.counters["p99_ms"] = at(0.99);
}

}  // namespace

int run(int argc, char** argv) {
  setenv("TPX_NOBLINK", "1", 1);
  return bench::run_offscreen(argc, argv);
}

void add() {
  BENCHMARK(BM_Keystroke)
      ->ArgNames({"key", "blocks"})
      ->ArgsProduct({{kType, kEnter, kBackspace}, {10, 10000}})
      ->UseManualTime()
      ->Iterations(300)
      ->Unit(benchmark::kMillisecond);
}

}  // namespace editor_keystroke_bench

VELTO_BENCH_GROUP(editor_keystroke, editor_keystroke_bench::add, editor_keystroke_bench::run)
