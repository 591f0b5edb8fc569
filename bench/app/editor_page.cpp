// The editor page of a 10,000-block document in a headless 1000 x 800 window: a keystroke
// with the frame that shows it, a scrolled frame, an idle frame (which walks no rows), and the
// frame after the library's titles change for documents the page does not link to (as the
// listing read after a start brings them; it walks no rows either).
// Percentiles are counters (p50, p99, in ms). The reference is a frame of the gui layer's
// own list of 10,000 text rows scrolled the same way, measured in the same run: compare
// ratios, not absolute times.
#include <benchmark/benchmark.h>

#include "offscreen.h"
#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <optional>

#include "editor/view/editor.h"
#include "editor/view/editor_keys.h"
#include "editor/render/rows.h"
#include "editor/text/links.h"
#include "editor/view/render.h"
#include "gui.h"
#include "list.h"
#include "support/editor_window.h"
#include "support/group.h"
#include "testing/test_platform.h"

namespace editor_page_bench {

namespace {

using editor::view::Editor;
using Clock = std::chrono::steady_clock;

model::Document big_document() {
  model::Document d;
  d.title = model::RichText::plain("Ten thousand blocks");
  for (int i = 0; i < 10000; ++i) {
    if (i % 25 == 0) {
      d.blocks.emplace_back(model::BlockKind::Heading{uint8_t(1 + (i / 25) % 3), true},
                            model::RichText::plain("Section " + std::to_string(i / 25)));
    } else {
      d.blocks.push_back(model::Block::paragraph("Paragraph " + std::to_string(i) +
                                                 ": notes from the planning meeting, the release moves to "
                                                 "Thursday and the migration script needs a dry run first."));
    }
  }
  return d;
}

struct Page : bench::EditorWindow {
  Page() {
    open(big_document(), {1000, 800});
    t.run_until_parked();
    // The caret in the middle of the document, scrolled into view.
    ed.update(t.app(), [](Editor& e, Editor::Cx& cx) {
      model::BlockId id = e.engine().document().blocks[5001].id;
      e.edit().collapse({id, 10});
      e.page_writer().list.scroll_to({5001, 0});
      cx.notify();
    });
    t.run_until_parked();
  }
};

using bench::report_percentiles;

double since(Clock::time_point t0) { return std::chrono::duration<double, std::milli>(Clock::now() - t0).count(); }

void BM_KeystrokeToFrame(benchmark::State& state) {
  Page p;
  std::vector<double> ms;
  for (auto _ : state) {
    auto t0 = Clock::now();
    p.w->simulate_input("a");
    p.t.run_until_parked();
    ms.push_back(since(t0));
  }
  report_percentiles(state, ms);
}

void BM_ScrollFrame(benchmark::State& state) {
  Page p;
  std::vector<double> ms;
  float dir = 1;
  int n = 0;
  for (auto _ : state) {
    if (++n % 100 == 0) dir = -dir;
    p.ed.update(p.t.app(), [&](Editor& e, Editor::Cx&) { e.page_writer().list.scroll_by(dir * 120); });
    auto t0 = Clock::now();
    p.w->draw();
    ms.push_back(since(t0));
  }
  report_percentiles(state, ms);
}

void BM_IdleFrame(benchmark::State& state) {
  Page p;
  uint64_t walks = p.ed.read(p.t.app()).geometry().page.row_walks;
  std::vector<double> ms;
  for (auto _ : state) {
    auto t0 = Clock::now();
    p.w->draw();
    ms.push_back(since(t0));
  }
  report_percentiles(state, ms);
  state.counters["row_walks"] = double(p.ed.read(p.t.app()).geometry().page.row_walks - walks);
}

void BM_TitlesArriveFrame(benchmark::State& state) {
  Page p;
  uint64_t walks = p.ed.read(p.t.app()).geometry().page.row_walks;
  std::vector<double> ms;
  int n = 0;
  for (auto _ : state) {
    // Another title of a document nothing on the page links to.
    std::vector<editor::links::DocRef> docs{{"open", "Ten thousand blocks", std::nullopt, 0, 0},
                                            {"other", "Other " + std::to_string(++n), std::nullopt, 0, 0}};
    auto t0 = Clock::now();
    p.ed.update(p.t.app(), [&](Editor& e, Editor::Cx& cx) { editor::links::set_links(e, "open", std::move(docs), {}, false, cx); });
    p.w->draw();
    ms.push_back(since(t0));
  }
  report_percentiles(state, ms);
  state.counters["row_walks"] = double(p.ed.read(p.t.app()).geometry().page.row_walks - walks);
}

// Reference: the gui layer's list of 10,000 text rows, scrolled the same way.
struct Rows {
  gui::ListState list{10000, gui::ListAlignment::Top, 600};
  gui::AnyElement render(gui::Window&, gui::EntityCx<Rows>&) {
    return gui::AnyElement(gui::list(list, [](size_t ix, gui::Window&, gui::App&) {
                             return gui::AnyElement(gui::div().w_full().px_(140).pt(13).child(gui::AnyElement(
                                 "Paragraph " + std::to_string(ix) +
                                 ": notes from the planning meeting, the release moves to Thursday and the "
                                 "migration script needs a dry run first.")));
                           }).size_full());
  }
};

void BM_ReferenceListScrollFrame(benchmark::State& state) {
  gui::testing::TestApp t;
  gui::Entity<Rows> rows;
  auto w = t.open_window<Rows>({1000, 800}, [&](gui::Window&, gui::App& app) {
    rows = app.new_entity<Rows>([](gui::EntityCx<Rows>&) { return Rows{}; });
    return rows;
  });
  t.run_until_parked();
  rows.update(t.app(), [](Rows& r, gui::EntityCx<Rows>&) { r.list.scroll_to({5000, 0}); });
  std::vector<double> ms;
  float dir = 1;
  int n = 0;
  for (auto _ : state) {
    if (++n % 100 == 0) dir = -dir;
    rows.update(t.app(), [&](Rows& r, gui::EntityCx<Rows>&) { r.list.scroll_by(dir * 120); });
    auto t0 = Clock::now();
    w.draw();
    ms.push_back(since(t0));
  }
  report_percentiles(state, ms);
}

}  // namespace

void add() {
  BENCHMARK(BM_KeystrokeToFrame)->Unit(benchmark::kMillisecond)->Iterations(300);
  BENCHMARK(BM_ScrollFrame)->Unit(benchmark::kMillisecond)->Iterations(300);
  BENCHMARK(BM_IdleFrame)->Unit(benchmark::kMillisecond)->Iterations(300);
  BENCHMARK(BM_TitlesArriveFrame)->Unit(benchmark::kMillisecond)->Iterations(100);
  BENCHMARK(BM_ReferenceListScrollFrame)->Unit(benchmark::kMillisecond)->Iterations(300);
}

}  // namespace editor_page_bench

VELTO_BENCH_GROUP(editor_page, editor_page_bench::add, bench::run_offscreen)
