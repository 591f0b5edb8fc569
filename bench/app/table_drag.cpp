// Frames of the editor page while a table column is being widened, while a grid boundary
// is dragged and while a pinned table header scrolls, on a page with a 40 × 6 table, a
// two-column grid and 500 paragraphs in a headless 1000 x 800 window. Percentiles are
// counters (p50, p99, in ms); "cold_ms" is the first frame of the drag. The reference is an
// idle frame of the same page measured in the same run: compare ratios, not times.
#include <benchmark/benchmark.h>

#include "editor/blocks/table_ui.h"
#include "editor/render/grid.h"
#include "editor/render/grid_ui.h"
#include "offscreen.h"
#include <chrono>
#include <optional>

#include "editor/view/editor.h"
#include "editor/view/editor_keys.h"
#include "editor/render/rows.h"
#include "editor/view/render.h"
#include "gui.h"
#include "support/editor_window.h"
#include "support/group.h"
#include "testing/test_platform.h"

namespace table_drag_bench {

namespace {

using editor::view::Editor;
using Clock = std::chrono::steady_clock;
using bench::report_percentiles;

// Block order matters here: Page takes the table's id from index 1 and the grid's from index 2, so
// a block inserted ahead of them would point the benchmarks at the wrong blocks. The title is held
// apart and takes no index.
model::Document page_document() {
  model::Document d;
  d.title = model::RichText::plain("Tables");
  d.blocks.push_back(model::Block::paragraph("Above the table."));
  model::Table t;
  t.widths.assign(6, 120.f);
  t.header_rows = 1;
  for (int r = 0; r < 40; ++r) {
    std::vector<model::TableCell> row;
    for (int c = 0; c < 6; ++c) {
      model::TableCell cell;
      cell.blocks.push_back(model::Block::paragraph("row " + std::to_string(r) + " col " + std::to_string(c)));
      row.push_back(std::move(cell));
    }
    t.rows.push_back(std::move(row));
  }
  d.blocks.emplace_back(model::BlockKind{std::move(t)});
  model::Block grid{model::BlockKind::Grid{}};
  for (int c = 0; c < 2; ++c) {
    model::Block col{model::BlockKind::Column{0.5f}};
    col.children.push_back(model::Block::paragraph("Column text that wraps inside its share of the grid."));
    grid.children.push_back(std::move(col));
  }
  d.blocks.push_back(std::move(grid));
  for (int i = 0; i < 500; ++i) d.blocks.push_back(model::Block::paragraph("Paragraph " + std::to_string(i)));
  return d;
}

struct Page : bench::EditorWindow {
  model::BlockId table = 0, grid = 0;

  explicit Page(size_t top_row) {
    model::Document doc = page_document();
    // The ids are read before doc is moved into open(), since its blocks can't be relied on
    // afterwards.
    table = doc.blocks[1].id;
    grid = doc.blocks[2].id;
    open(std::move(doc), {1000, 800});
    ed.update(t.app(), [&](Editor& e, Editor::Cx& cx) {
      e.page_writer().list.scroll_to({top_row, 0});
      cx.notify();
    });
    // Finishes the scroll's pending work and draws once, so the page's first draw stays out of the
    // timed frames.
    t.run_until_parked();
    w->draw();
  }
  // Applies the change and notifies before the clock starts, so the returned milliseconds cover
  // draw() alone. The notify also runs for a change that does nothing, which lets the idle
  // reference take the same path.
  template <class F>
  double frame(F&& change) {
    ed.update(t.app(), [&](Editor& e, Editor::Cx& cx) {
      change(e);
      cx.notify();
    });
    auto t0 = Clock::now();
    w->draw();
    return std::chrono::duration<double, std::milli>(Clock::now() - t0).count();
  }
};

void BM_TableWidthDragFrame(benchmark::State& state) {
  Page p(1);
  // Puts the drag in place and drops this frame's time. It has to come before the loop, which
  // dereferences the drag and its Resize without testing them.
  p.frame([&](Editor& e) { editor::table::ui(e).drag = editor::table::TableDrag{editor::table::Resize{p.table, 2, 0, 120, 120}}; });
  std::vector<double> ms;
  int n = 0;
  for (auto _ : state) {
    // Runs from 121 at n = 1 to 199 at n = 79, then falls back to 120 at n = 80, so two frames in
    // a row never get the same width.
    const float width = 120.f + float(++n % 80);
    double t = p.frame([&](Editor& e) { editor::table::ui(e).drag->get<editor::table::Resize>()->width = width; });
    if (n == 1) state.counters["cold_ms"] = t;
    ms.push_back(t);
  }
  report_percentiles(state, ms);
}

void BM_GridBoundaryDragFrame(benchmark::State& state) {
  Page p(2);
  p.ed.update(p.t.app(), [&](Editor& e, Editor::Cx&) { editor::grid::start_col_drag(e, p.grid, 0, 500); });
  std::vector<double> ms;
  int n = 0;
  for (auto _ : state) {
    const float x = 500.f + float(++n % 120);
    double t = p.frame([&](Editor& e) {
      if (editor::grid::ui(e).col_drag) {
        // The second share is derived from the first so that the two keep adding up to 1: x = 560
        // gives 0.56 and 0.44. The largest x, 619, gives 0.619 and 0.381.
        editor::grid::ui(e).col_drag->live[0] = 0.5f + (x - 500.f) / 1000.f;
        editor::grid::ui(e).col_drag->live[1] = 1.f - editor::grid::ui(e).col_drag->live[0];
      }
    });
    if (n == 1) state.counters["cold_ms"] = t;
    ms.push_back(t);
  }
  report_percentiles(state, ms);
}

void BM_PinnedHeaderScrollFrame(benchmark::State& state) {
  Page p(1);
  std::vector<double> ms;
  float dir = 1;
  int n = 0;
  for (auto _ : state) {
    // Steps 1 to 39 scroll by +30 each, 1170 in total; step 40 flips the sign and the next flip
    // comes at step 80, so the page swings back and forth instead of running on down the document.
    if (++n % 40 == 0) dir = -dir;
    double t = p.frame([&](Editor& e) { e.page_writer().list.scroll_by(dir * 30); });
    if (n == 1) state.counters["cold_ms"] = t;
    ms.push_back(t);
  }
  report_percentiles(state, ms);
}

// Reference: a frame of the same page with nothing changing.
void BM_ReferenceIdleFrame(benchmark::State& state) {
  Page p(1);
  std::vector<double> ms;
  for (auto _ : state) ms.push_back(p.frame([](Editor&) {}));
  report_percentiles(state, ms);
}

}  // namespace

void add() {
  // With the count fixed at 200, p99 rests on the few slowest frames, and the width sweep of 80
  // steps is passed two and a half times.
  BENCHMARK(BM_TableWidthDragFrame)->Unit(benchmark::kMillisecond)->Iterations(200);
  BENCHMARK(BM_GridBoundaryDragFrame)->Unit(benchmark::kMillisecond)->Iterations(200);
  BENCHMARK(BM_PinnedHeaderScrollFrame)->Unit(benchmark::kMillisecond)->Iterations(200);
  BENCHMARK(BM_ReferenceIdleFrame)->Unit(benchmark::kMillisecond)->Iterations(200);
}

}  // namespace table_drag_bench

VELTO_BENCH_GROUP(table_drag, table_drag_bench::add, bench::run_offscreen)
