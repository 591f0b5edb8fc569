// A letter typed in a document holding one long table, up to its next frame rasterised at
// 1280x800: in a paragraph above the table (whose top rows show below it) and in a cell in
// the middle of the table, scrolled there. The table has 10 columns and 10 rows (the
// reference, in the same run) or 30,000 rows: 300,000 cells. Each run reports the first
// stroke (cold) and p50 and p99 of the strokes it timed; compare ratios, not times.
#include <benchmark/benchmark.h>

#include <QImage>
#include <chrono>
#include <string>
#include <vector>

#include "offscreen.h"
#include "support/editor_window.h"
#include "support/group.h"

namespace table_keystroke_bench {

namespace {

using editor::view::Editor;

model::Block table(size_t rows, size_t cols) {
  model::Table t;
  t.widths.assign(cols, 90.f);
  for (size_t r = 0; r < rows; ++r) {
    std::vector<model::TableCell> row;
    for (size_t c = 0; c < cols; ++c) {
      model::TableCell cell;
      cell.blocks.push_back(model::Block::paragraph("r" + std::to_string(r) + " c" + std::to_string(c)));
      row.push_back(std::move(cell));
    }
    t.rows.push_back(std::move(row));
  }
  t.header_rows = 1;
  return model::Block(model::BlockKind{std::move(t)}, model::RichText{});
}

model::Document make_doc(size_t rows) {
  model::Document d;
  d.title = model::RichText::plain("A pasted table");
  d.blocks.push_back(model::Block::paragraph("The figures below came from a spreadsheet."));
  d.blocks.push_back(table(rows, 10));
  d.blocks.push_back(model::Block::paragraph("After the table."));
  return d;
}

enum Where { kAbove, kInCell };

void BM_TableKeystroke(benchmark::State& state) {
  const Where where = Where(state.range(0));
  const size_t rows = size_t(state.range(1));
  bench::EditorWindow p;
  p.open(make_doc(rows));
  if (where == kAbove) {
    p.caret_at(0, 10);
  } else {
    p.ed.update(p.t.app(), [&](Editor& e, Editor::Cx& cx) {
      const auto& t = *e.engine().document().blocks.at(1).kind.get_if<model::Table>();
      const model::BlockId cell = t.rows.at(rows / 2).at(3).blocks.front().id;
      e.edit().collapse(editor::core::Pos{cell, 2});
      e.changed(p.w->window(), cx);
    });
  }
  p.t.run_until_parked();
  // A few frames for the scroll to the caret to settle.
  for (int i = 0; i < 4; ++i) {
    p.w->window().refresh();
    p.t.run_until_parked();
  }
  std::vector<double> ms;
  for (auto _ : state) {
    const auto start = std::chrono::steady_clock::now();
    p.w->simulate_input("a");
    p.t.run_until_parked();
    QImage img = p.w->image(1);
    benchmark::DoNotOptimize(img.constBits());
    const double s = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    state.SetIterationTime(s);
    ms.push_back(s * 1000);
    state.PauseTiming();
    p.w->simulate_keystrokes("backspace");
    p.t.run_until_parked();
    state.ResumeTiming();
  }
  bench::report_times(state, ms);
}

}  // namespace

int run(int argc, char** argv) {
  setenv("TPX_NOBLINK", "1", 1);
  return bench::run_offscreen(argc, argv);
}

void add() {
  BENCHMARK(BM_TableKeystroke)
      ->ArgNames({"where", "rows"})
      ->ArgsProduct({{kAbove, kInCell}, {10, 30000}})
      ->UseManualTime()
      ->Iterations(20)
      ->Unit(benchmark::kMillisecond);
}

}  // namespace table_keystroke_bench

VELTO_BENCH_GROUP(table_keystroke, table_keystroke_bench::add, table_keystroke_bench::run)
