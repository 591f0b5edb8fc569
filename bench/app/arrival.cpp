// A large document arriving, in a headless 1000 x 800 window: the editor shows the start of the
// document (its first 300 paragraphs) and then receives the whole, read meanwhile, as the
// workspace hands it over (the start's blocks first, as shown); the window then settles. For
// documents of 1,000 to 560,000 paragraphs (the last about 55 MB as a file; every 50th block a
// heading). Counters: held_ms, the longest single turn of the window's thread from the
// hand-over until it rests (the hand-over itself, each frame and each task in between), and
// turns, how many there were. The longest turn should not grow with the document: compare the
// figures of the sizes, measured in the same run. BM_ArrivalFinish takes the whole in as an
// engine made of it, BM_ArrivalMadeAhead as the workspace hands over a whole its reading thread
// made ready (paths, the history's first entries, heading numbers and outline made there).
#include <benchmark/benchmark.h>

#include "offscreen.h"
#include <algorithm>
#include <chrono>
#include <optional>
#include <string>

#include "editor/render/arrived.h"
#include "editor/view/editor.h"
#include "support/editor_window.h"
#include "support/group.h"
#include "support/paragraphs.h"

namespace arrival_bench {

namespace {

using editor::view::Editor;
using Clock = std::chrono::steady_clock;

constexpr size_t START_BLOCKS = 300;

double ms_since(Clock::time_point t0) { return std::chrono::duration<double, std::milli>(Clock::now() - t0).count(); }

// Runs the window's turns until it rests, as TestApp::run_until_parked does, and returns the
// longest; background jobs (other threads in the program) are not counted.
double longest_turn(gui::testing::TestApp& t, size_t& turns) {
  double longest = 0;
  for (int guard = 0; guard < 100000; ++guard) {
    gui::testing::TestPlatform& p = t.platform();
    bool post;
    {
      std::lock_guard lk(p.mu_);
      post = !p.posts_.empty();
    }
    if (!post && !p.background_.empty()) {
      p.run_one();
      continue;
    }
    const auto t0 = Clock::now();
    if (!p.run_one()) {
      t.app().flush_effects();
      bool drew = false;
      for (auto h : t.app().windows()) {
        gui::Window* w = t.app().window(h.id());
        if (w && w->dirty()) {
          gui::App::Batch b(t.app());
          w->draw();
          drew = true;
        }
      }
      if (!drew) break;
    }
    longest = std::max(longest, ms_since(t0));
    ++turns;
  }
  return longest;
}

// `made_ahead`: the whole comes made ready on the reading thread, as the workspace hands it
// over (that making is not timed: the window's thread does not do it); else as an engine
// made of it.
void arrival(benchmark::State& state, bool made_ahead) {
  const auto n = static_cast<size_t>(state.range(0));
  std::vector<double> held;
  size_t turns = 0;
  for (auto _ : state) {
    state.PauseTiming();
    auto p = std::make_unique<bench::EditorWindow>();
    model::Document start = bench::paragraphs("Arrival", std::min(n, START_BLOCKS));
    p->open(start, {1000, 800});
    p->t.run_until_parked();
    // The whole, with the start's blocks as the editor shows them.
    model::Document whole = bench::paragraphs("Arrival", n);
    {
      const model::Document& shown = p->ed.read(p->t.app()).engine().document();
      std::copy(shown.blocks.begin(), shown.blocks.end(), whole.blocks.begin());
      whole.title = shown.title;
    }
    std::optional<editor::render::Arrived> made;
    if (made_ahead) made = editor::render::make_arrived(std::move(whole), true);
    state.ResumeTiming();
    const auto t0 = Clock::now();
    p->ed.update(p->t.app(), [&](Editor& e, Editor::Cx& cx) {
      if (made)
        editor::render::receive_arrived(e, std::move(*made), cx);
      else
        e.receive_document(editor::core::Core(std::move(whole)), cx);
    });
    double longest = ms_since(t0);
    turns = 1;
    longest = std::max(longest, longest_turn(p->t, turns));
    held.push_back(longest);
    state.PauseTiming();
    if (p->ed.read(p->t.app()).engine().document().blocks.size() != n) state.SkipWithError("the whole did not arrive");
    p.reset();
    state.ResumeTiming();
  }
  bench::report_percentiles(state, held);
  state.counters["turns"] = double(turns);
  state.counters["blocks"] = double(n);
}

void BM_ArrivalFinish(benchmark::State& state) { arrival(state, false); }
void BM_ArrivalMadeAhead(benchmark::State& state) { arrival(state, true); }

}  // namespace

void add() {
  for (auto* b : {benchmark::RegisterBenchmark("BM_ArrivalFinish", BM_ArrivalFinish),
                  benchmark::RegisterBenchmark("BM_ArrivalMadeAhead", BM_ArrivalMadeAhead)})
    b->Arg(1000)->Arg(10000)->Arg(100000)->Arg(560000)->Unit(benchmark::kMillisecond)->Iterations(3);
}

}  // namespace arrival_bench

VELTO_BENCH_GROUP(arrival, arrival_bench::add, bench::run_offscreen)
