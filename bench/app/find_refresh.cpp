// The find bar's search over a generated 10,000-block document (paragraphs, tables, code
// and a folded section) for 1-, 3- and 10-letter queries: each iteration is one
// refresh_find from the caret, as every keystroke with the bar open runs it. The reference
// is the same refresh on a 10-block document in the same run; compare ratios.
#include <benchmark/benchmark.h>

#include <QGuiApplication>
#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <optional>
#include <string>
#include <vector>

#include "editor/text/find.h"
#include "editor/view/editor.h"
#include "gui.h"
#include "offscreen.h"
#include "support/editor_window.h"
#include "support/group.h"
#include "testing/test_platform.h"
#include "ui/text_field.h"

namespace find_refresh_bench {

namespace {

using editor::view::Editor;

// Builds a 2 x 2 table whose four cells hold the same sentence, so "quarterly " stands in it four
// times and "the" not at all. The two widths match the two cells pushed into each row; change them
// together.
model::Block table_block(size_t n) {
  model::Table t;
  t.widths.assign(2, 100.f);
  for (size_t r = 0; r < 2; ++r) {
    std::vector<model::TableCell> row;
    for (size_t c = 0; c < 2; ++c) {
      model::TableCell cell;
      cell.blocks.push_back(model::Block::paragraph("cell " + std::to_string(n) + " quarterly figures"));
      row.push_back(std::move(cell));
    }
    t.rows.push_back(std::move(row));
  }
  return model::Block(model::BlockKind{std::move(t)});
}

// The block kind follows from the index alone, so a size gives the same text on every run. With 10
// blocks only index 7 differs (a table) and the rest are paragraphs; 10,000 blocks hold 100
// tables, 100 code blocks and 10 folded sections.
model::Document make_doc(size_t blocks) {
  model::Document d;
  d.title = model::RichText::plain("Searching");
  for (size_t i = 0; i < blocks; ++i) {
    if (i % 100 == 7) {
      d.blocks.push_back(table_block(i));
    } else if (i % 100 == 13) {
      d.blocks.push_back(model::Block(model::BlockKind::Code{}, model::RichText::plain("fn search_" + std::to_string(i) +
                                                                                       "() { return find(query); }")));
    } else if (i % 1000 == 500) {
      // A folded heading hides the paragraphs after it up to the next heading.
      model::Block h(model::BlockKind::Heading{2, false}, model::RichText::plain("Archive " + std::to_string(i)));
      h.folded = true;
      d.blocks.push_back(std::move(h));
    } else if (i % 1000 == 550) {
      // Same level as the folded heading 50 blocks earlier, so it ends that section: heading 500
      // folds 501 to 549, among them table 507 and code block 513.
      d.blocks.push_back(model::Block(model::BlockKind::Heading{2, false}, model::RichText::plain("Section")));
    } else {
      // Holds each of the three queries at least once, so hits grow with the document for all of
      // them.
      d.blocks.push_back(model::Block::paragraph("Paragraph " + std::to_string(i) +
                                                 " holds a sentence with words to find, about the quarterly plan."));
    }
  }
  return d;
}

struct Page : bench::EditorWindow {
  explicit Page(size_t blocks) {
    // Qualified because the open(query) below hides the base class's overload.
    EditorWindow::open(make_doc(blocks), {1280, 800}, false);
    t.run_until_parked();
  }

  void open(const std::string& query) {
    ed.update(t.app(), [&](Editor& e, Editor::Cx& cx) {
      editor::find::fields(e).find.update(t.app(), [&](input::TextField& f, input::TextField::Cx& fcx) { f.set_text(query, fcx); });
      // The middle block is a plain paragraph in both sizes (index 5 of 10, 5000 of 10,000), so
      // the caret lands in ordinary text.
      const model::BlockId mid = e.engine().document().blocks.at(e.engine().document().blocks.size() / 2).id;
      e.edit().collapse(editor::core::Pos{mid, 0});
      editor::find::open_find(e, false, w->window(), cx);
    });
    t.run_until_parked();
  }
};

// Picked by index from the first benchmark argument; the trailing space brings the last one to 10
// characters.
const char* const QUERIES[] = {"a", "the", "quarterly "};

// The page and the open bar are set up once, outside the timed span, and ui(e) is read only after
// open() has run.
void BM_RefreshFind(benchmark::State& state) {
  const std::string query = QUERIES[state.range(0)];
  Page page(size_t(state.range(1)));
  page.open(query);
  std::vector<double> ms;
  size_t hits = 0;
  for (auto _ : state) {
    auto start = std::chrono::steady_clock::now();
    page.ed.update(page.t.app(), [&](Editor& e, Editor::Cx& cx) {
      editor::find::refresh_find(e, true, cx.app());
      hits = editor::find::ui(e)->hits.size();
    });
    auto end = std::chrono::steady_clock::now();
    const double s = std::chrono::duration<double>(end - start).count();
    // Manual time is given in seconds, while the percentiles list takes milliseconds.
    state.SetIterationTime(s);
    ms.push_back(s * 1000);
  }
  bench::report_times(state, ms);
  state.counters["hits"] = double(hits);
}

}  // namespace

int run(int argc, char** argv) {
  // Set before the run starts, replacing any value already in the environment.
  setenv("TPX_NOBLINK", "1", 1);
  return bench::run_offscreen(argc, argv);
}

void add() {
  BENCHMARK(BM_RefreshFind)
      ->ArgNames({"query", "blocks"})
      ->ArgsProduct({{0, 1, 2}, {10, 10000}})
      ->UseManualTime()
      ->Iterations(50)
      ->Unit(benchmark::kMillisecond);
}

}  // namespace find_refresh_bench

VELTO_BENCH_GROUP(find_refresh, find_refresh_bench::add, find_refresh_bench::run)
