// One frame of 2,000 elements (nested flex, borders, radii, a few shadows) at 1280x800:
// render + request layout, layout, prepaint, paint, and rasterising the scene.
#include <benchmark/benchmark.h>

#include "offscreen.h"
#include <cstdlib>
#include <string>

#include <QPainter>

#include "gui.h"
#include "raster.h"
#include "support/group.h"
#include "testing/test_platform.h"

namespace frame_bench {

namespace {

using namespace gui;

// Times one frame of a fixed tree of 2,001 divs: a root, 50 rows, 150 groups and 1,800 cells. The
// fixture's single window serves the stage, raster and idle benchmarks, while the label benchmark
// opens a window of its own. Stage timings come from the window's own record of its last frame,
// read after each draw. The benchmarks that rasterise alone draw once before their loop, because
// they paint the scene which that draw leaves in the window.
struct Board {
  int variant = 0;
  AnyElement render(Window&, EntityCx<Board>&) {
    auto root = div().id("root").size_full().flex_col().p(8).gap(4).bg(rgb(0xF3F4F6));
    for (int r = 0; r < 50; ++r) {
      // A zero minimum height lets flex shrink a row below the height of its content, so the 50
      // rows share the column.
      auto row = div().id({"row", r}).flex().gap(4).flex_1().min_h(px(0));
      for (int g = 0; g < 3; ++g) {
        auto group = div().flex().gap(2).flex_1().p(2).rounded(6).border(1).border_color(rgb(0xD1D5DB)).bg(white());
        for (int c = 0; c < 12; ++c) {
          // Running number of the cell over the whole board, 0 to 1,799. Row 2, group 1, cell 5
          // gives (2 * 3 + 1) * 12 + 5 = 89, whose hue is 89 % 36 = 17 of 36 steps.
          int k = (r * 3 + g) * 12 + c;
          auto cell = div().flex_1().min_w(px(0)).rounded_tl(3).rounded_br(5).border_b(2).border_l(1)
                          .border_color(rgb(0x3A85F7)).bg(hsla(float(k % 36) / 36.f, 0.5f, 0.85f, 1));
          // With variant 0 the cells 0, 200, ... 1,600 match, so nine cells carry two shadows
          // each.
          if (k % 200 == variant) cell = std::move(cell).shadow({{rgba(0x00000040), {0, 2}, 6, 0}, {rgba(0x0000001A), {0, 1}, 2, 0}});
          group = std::move(group).child(std::move(cell));
        }
        row = std::move(row).child(std::move(group));
      }
      root = std::move(root).child(std::move(row));
    }
    return AnyElement(std::move(root));
  }
};

struct Fixture {
  // Declared before the window, so it is built first and destroyed last.
  testing::TestApp t;
  std::optional<testing::TestWindow> w;
  Fixture() {
    w.emplace(t.open_window<Board>({1280, 800}, [](Window&, App& app) { return app.insert_entity(Board{}); }));
  }
};

// Built on the first call, from inside a running benchmark, when run_offscreen has already made
// the QGuiApplication.
Fixture& fixture() {
  static Fixture f;
  return f;
}

// The values are the benchmark's arguments: DenseRange(0, 4) in add() must cover them, so a new
// stage needs a wider range too.
enum Stage { kRenderRequest, kLayout, kPrepaint, kPaint, kWholeFrame };

void BM_FrameStage(benchmark::State& state) {
  auto& f = fixture();
  Stage stage = Stage(state.range(0));
  for (auto _ : state) {
    f.w->draw();
    const auto& t = f.w->window().last_frame_timings();
    Duration d{};
    switch (stage) {
      case kRenderRequest: d = t.render_and_request; break;
      case kLayout: d = t.layout; break;
      case kPrepaint: d = t.prepaint; break;
      case kPaint: d = t.paint; break;
      // The sum of the four stages; rasterising is not part of it.
      case kWholeFrame: d = t.render_and_request + t.layout + t.prepaint + t.paint; break;
    }
    // Every iteration draws a whole frame, but only the chosen stage is reported as its time, in
    // seconds.
    state.SetIterationTime(std::chrono::duration<double>(d).count());
  }
  state.counters["nodes"] = double(f.w->window().layout_engine().node_count());
  state.counters["primitives"] = double(f.w->window().scene().size());
}

void BM_Rasterise(benchmark::State& state) {
  auto& f = fixture();
  f.w->draw();
  // Lives outside the loop, so what it caches in one iteration serves the next.
  Rasterizer raster;
  QImage img(1280, 800, QImage::Format_ARGB32_Premultiplied);
  for (auto _ : state) {
    img.fill(Qt::white);
    QPainter p(&img);
    raster.paint(p, f.w->window().scene(), 1);
    // Painting must be finished before the pixels are read.
    p.end();
    benchmark::DoNotOptimize(img.constBits());
  }
}

// The first frame: empty sprite and shadow caches.
void BM_RasteriseCold(benchmark::State& state) {
  auto& f = fixture();
  f.w->draw();
  QImage img(1280, 800, QImage::Format_ARGB32_Premultiplied);
  for (auto _ : state) {
    // A new rasteriser for each iteration starts with nothing cached; building and destroying it
    // is timed as well.
    Rasterizer raster;
    img.fill(Qt::white);
    QPainter p(&img);
    raster.paint(p, f.w->window().scene(), 1);
    p.end();
    benchmark::DoNotOptimize(img.constBits());
  }
}

// Frame plus rasterisation into a fresh 1280x800 image, as the window does it.
void BM_FrameAndRaster(benchmark::State& state) {
  auto& f = fixture();
  for (auto _ : state) {
    f.w->draw();
    QImage img = f.w->image(1);
    benchmark::DoNotOptimize(img.constBits());
  }
}

// A frame of interface texts alone, drawn again unchanged: 300 labels, wrapped captions and
// truncated titles, as a sidebar or a settings page has them.
struct Labels {
  AnyElement render(Window&, EntityCx<Labels>&) {
    auto root = div().size_full().flex_col().gap(2).text_size(13);
    for (int i = 0; i < 150; ++i) {
      root = std::move(root).child(div().w(px(220)).child("Caption " + std::to_string(i) +
                                                           " with enough words to wrap onto a second row"));
      root = std::move(root).child(div().w(px(160)).truncate().child("A rather long document title " +
                                                                       std::to_string(i)));
    }
    return AnyElement(std::move(root));
  }
};

void BM_LabelsFrame(benchmark::State& state) {
  testing::TestApp t;
  testing::TestWindow w =
      t.open_window<Labels>({1280, 8000}, [](Window&, App& app) { return app.insert_entity(Labels{}); });
  // Takes the work of the first frame out of the measurement.
  w.draw();
  for (auto _ : state) {
    w.window().refresh();
    w.draw();
    const auto& f = w.window().last_frame_timings();
    state.SetIterationTime(std::chrono::duration<double>(f.render_and_request + f.layout + f.prepaint + f.paint).count());
  }
}

// A window at rest draws nothing.
void BM_IdleParked(benchmark::State& state) {
  auto& f = fixture();
  // Lets pending work finish before the frame count is read, so the counter shows only frames
  // drawn during the loop.
  f.t.run_until_parked();
  uint64_t before = f.w->frame_count();
  for (auto _ : state) f.t.run_until_parked();
  state.counters["frames"] = double(f.w->frame_count() - before);
}

}  // namespace

void add() {
  // Manual time makes the library use the value given to SetIterationTime instead of its own
  // clock.
  BENCHMARK(BM_FrameStage)->ArgName("stage")->DenseRange(0, 4)->UseManualTime()->Unit(benchmark::kMillisecond)
      ->Repetitions(5)->ReportAggregatesOnly(true);
  BENCHMARK(BM_Rasterise)->Unit(benchmark::kMillisecond)->Repetitions(5)->ReportAggregatesOnly(true);
  BENCHMARK(BM_RasteriseCold)->Unit(benchmark::kMillisecond)->Repetitions(5)->ReportAggregatesOnly(true);
  BENCHMARK(BM_FrameAndRaster)->Unit(benchmark::kMillisecond)->Repetitions(5)->ReportAggregatesOnly(true);
  BENCHMARK(BM_LabelsFrame)->UseManualTime()->Unit(benchmark::kMillisecond)->Repetitions(5)->ReportAggregatesOnly(true);
  BENCHMARK(BM_IdleParked);
}

}  // namespace frame_bench

VELTO_BENCH_GROUP(frame, frame_bench::add, bench::run_offscreen)
