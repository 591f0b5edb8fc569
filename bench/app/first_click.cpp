// The first click on a document just opened, in a headless 1000 x 800 window: the press and
// release that put the caret into a paragraph in view, with the frame that shows it, for
// documents of 1,000 to 560,000 paragraphs (the last about 50 MB as a file; every 50th block a
// heading). The press finds its place among the blocks drawn, so its time should not grow
// with the document: compare the figures of the sizes, measured in the same run.
#include <benchmark/benchmark.h>

#include "offscreen.h"
#include <chrono>
#include <string>

#include "editor/view/editor.h"
#include "support/editor_window.h"
#include "support/group.h"
#include "support/paragraphs.h"

namespace first_click_bench {

namespace {

using editor::view::Editor;
using Clock = std::chrono::steady_clock;

void BM_FirstClick(benchmark::State& state) {
  const auto n = static_cast<size_t>(state.range(0));
  std::vector<double> ms;
  for (auto _ : state) {
    state.PauseTiming();
    auto p = std::make_unique<bench::EditorWindow>();
    p->open(bench::paragraphs("Keys", n), {1000, 800});
    p->t.run_until_parked();
    // The fourth paragraph, as drawn.
    gui::Point at;
    {
      const Editor& e = p->ed.read(p->t.app());
      const model::BlockId id = e.engine().document().blocks.at(3).id;
      auto lay = e.geometry().layouts->find(id);
      if (lay == e.geometry().layouts->end()) {
        state.SkipWithError("the paragraph is not drawn");
        break;
      }
      at = {lay->second.bounds.left() + 40, lay->second.bounds.top() + 4};
    }
    state.ResumeTiming();
    auto t0 = Clock::now();
    p->w->click_at(at);
    p->t.run_until_parked();
    ms.push_back(std::chrono::duration<double, std::milli>(Clock::now() - t0).count());
    state.PauseTiming();
    if (p->ed.read(p->t.app()).engine().selection().head.block != p->ed.read(p->t.app()).engine().document().blocks[3].id)
      state.SkipWithError("the click missed the paragraph");
    p.reset();
    state.ResumeTiming();
  }
  bench::report_percentiles(state, ms);
  state.counters["blocks"] = double(n);
}

}  // namespace

void add() {
  BENCHMARK(BM_FirstClick)->Arg(1000)->Arg(10000)->Arg(100000)->Arg(560000)->Unit(benchmark::kMillisecond)->Iterations(5);
}

}  // namespace first_click_bench

VELTO_BENCH_GROUP(first_click, first_click_bench::add, bench::run_offscreen)
