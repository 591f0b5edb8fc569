// A 100,000-row variable-height list in a 1280x800 window: a frame after scrolling by one
// screen (new rows measured on the way) and after jumping to the middle and back.
#include <benchmark/benchmark.h>

#include "offscreen.h"
#include <cstdlib>

#include "gui.h"
#include "list.h"
#include "support/group.h"
#include "testing/test_platform.h"

namespace list_bench {

namespace {

using namespace gui;

// Scrolls a long list and times the frames that follow. One window and one list state serve all
// the benchmarks here, so the two that draw reset the state before their loop. Each of their
// iterations moves the list first and then calls frame(), which redraws and reports the four stage
// times as the iteration's time. The move itself is therefore left out of the result.
constexpr size_t kRows = 100000;

struct Doc {
  // Kept in the entity and not made in render(), so the scroll position outlives a frame.
  ListState state{kRows};
  AnyElement render(Window&, EntityCx<Doc>&) {
    return AnyElement(div().id("page").size_full().bg(white()).child(
        list(state, [](size_t i, Window&, App&) {
          // Rows of one to four lines with a marker and a body, like paragraphs.
          float lines = float(1 + (i * 7919) % 4);
          return AnyElement(div().id({"row", int64_t(i)}).flex().gap(8).px_(24).py(4)
                                .child(div().w(px(6)).h(px(6)).rounded(3).bg(rgb(0x3A85F7)))
                                .child(div().flex_1().flex_col().gap(2).children([&] {
                                  std::vector<AnyElement> v;
                                  // The line count runs 1, 4, 3, 2 and repeats: row 1 gives 1 +
                                  // 7919 % 4 = 4. Neighbouring rows thus differ in height, and the
                                  // same row has the same height in each run.
                                  for (int l = 0; l < int(lines); ++l)
                                    v.push_back(AnyElement(div().h(px(18)).rounded(2).bg(rgb(0xE5E7EB))));
                                  return v;
                                }())));
        }).id("doc").size_full()));
  }
};

struct Fixture {
  testing::TestApp t;
  std::optional<testing::TestWindow> w;
  Entity<Doc> doc;
  Fixture() {
    // The callback keeps the entity in doc as well as returning it, so that state() can reach the
    // list later.
    w.emplace(t.open_window<Doc>({1280, 800}, [this](Window&, App& app) { return doc = app.insert_entity(Doc{}); }));
  }
  // Changes made through this reference are not wrapped in an entity update; frame() asks for the
  // redraw itself.
  ListState& state() { return const_cast<Doc&>(doc.read(t.app())).state; }
};

Fixture& fixture() {
  static Fixture f;
  return f;
}

void frame(Fixture& f, benchmark::State& state) {
  f.w->window().refresh();
  f.w->draw();
  const auto& t = f.w->window().last_frame_timings();
  state.SetIterationTime(std::chrono::duration<double>(t.render_and_request + t.layout + t.prepaint + t.paint).count());
}

void BM_ListScrollOneScreen(benchmark::State& state) {
  auto& f = fixture();
  f.state().reset(kRows);
  for (auto _ : state) {
    f.state().scroll_by(800);
    frame(f, state);
    // Goes back to the top once the first visible row is past 99,900, so that a long run does not
    // stick at the end.
    if (f.state().logical_scroll_top().item_ix > kRows - 100) f.state().scroll_to({0, 0});
  }
  state.counters["top"] = double(f.state().logical_scroll_top().item_ix);
}

void BM_ListJumpToMiddle(benchmark::State& state) {
  auto& f = fixture();
  f.state().reset(kRows);
  bool middle = false;
  for (auto _ : state) {
    // The first iteration goes to the middle, the second to the top, and so on in turn.
    middle = !middle;
    if (middle) f.state().scroll_to_offset(f.state().metrics().content_height / 2);
    else f.state().scroll_to({0, 0});
    frame(f, state);
  }
  // Read after the loop, so it describes the last frame alone.
  state.counters["rows_painted"] = double(f.w->window().elements().size());
}

// The offset walk behind the scrollbar: metrics and scroll_to_offset over 100,000 rows.
void BM_ListMetrics(benchmark::State& state) {
  auto& f = fixture();
  // Done once before the loop; only metrics() is timed, and no frame is drawn.
  f.state().scroll_to({kRows / 2, 0});
  for (auto _ : state) benchmark::DoNotOptimize(f.state().metrics());
}

}  // namespace

void add() {
  BENCHMARK(BM_ListScrollOneScreen)->UseManualTime()->Unit(benchmark::kMillisecond)->Repetitions(5)->ReportAggregatesOnly(true);
  BENCHMARK(BM_ListJumpToMiddle)->UseManualTime()->Unit(benchmark::kMillisecond)->Repetitions(5)->ReportAggregatesOnly(true);
  BENCHMARK(BM_ListMetrics)->Unit(benchmark::kMicrosecond);
}

}  // namespace list_bench

VELTO_BENCH_GROUP(list, list_bench::add, bench::run_offscreen)
