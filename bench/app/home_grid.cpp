// Frames of the home page over 10,000 top-level documents while it scrolls: the card grid and
// the list, one row further on every frame. The documents are dense (headings, marked text,
// formulas, lists, code, tables, quotes, pictures, callouts): eight distinct ones, each file
// linked under 1,250 of the listing's ids, so every card has a record of its own to build.
// "warm": the rows in view were drawn before and their miniatures are cached; "unseen": every
// frame brings documents never drawn, whose miniatures are asked for and built off the main
// thread; between two frames the builds finish and their records arrive (no frame is drawn
// then), so the next frame draws the miniatures that just arrived. Each case reports the mean,
// p50, p99 and the longest frame; the reference is a frame of the same window showing an empty
// document page beside the same sidebar, measured in the same run.
#include <benchmark/benchmark.h>

#include <QGuiApplication>
#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>

#include "gui.h"
#include "home/page.h"
#include "support/group.h"
#include "testing/home/standalone.h"
#include "offscreen.h"
#include "support/dense_document.h"
#include "testing/test_platform.h"
#include "text/text_element.h"

namespace home_grid_bench {

namespace {

constexpr size_t DOCS = 10000, DISTINCT = 8, BLOCKS = 40;

// The listing's documents: entry i is a link to distinct document i % DISTINCT.
struct GridLibrary : bench::PictureLibrary {
  GridLibrary() {
    std::vector<std::filesystem::path> files;
    for (size_t k = 0; k < DISTINCT; ++k) {
      const std::string id = store->create_from(bench::dense_document(k, BLOCKS, k * 5)).value();
      files.push_back(root / "docs" / (id + ".xml"));
    }
    for (size_t i = 0; i < DOCS; ++i) std::filesystem::create_hard_link(files[i % DISTINCT], root / "docs" / (id(i) + ".xml"));
  }
  static std::string id(size_t i) { return "doc-" + std::to_string(100000 + i); }
};

std::vector<store::Entry> listing(size_t n) {
  std::vector<store::Entry> out;
  for (size_t i = 0; i < n; ++i) {
    store::Entry e;
    e.id = GridLibrary::id(i);
    e.title = "文档 " + std::to_string(i) + " 的标题";
    e.meta.modified = 1700000000000 - i * 1000;
    e.meta.created = e.meta.modified;
    out.push_back(std::move(e));
  }
  return out;
}

enum Mode { kGrid, kList, kReference };

void frames(benchmark::State& state, Mode mode, bool warm) {
  GridLibrary lib;
  gui::testing::TestApp t;
  gui::install_text_elements();
  auto w = t.open_window<home::Standalone>({1280, 800}, [&](gui::Window&, gui::App& app) {
    home::Standalone s(lib.store);
    s.side.listing = listing(DOCS);
    s.home.grid = mode != kList;
    if (mode == kReference) s.side.page = sidebar::Page::Document;
    return app.insert_entity(std::move(s));
  });
  auto handle = w.window().handle().downcast<home::Standalone>(t.app());
  auto scroll = [&](float y) {
    handle->update(t.app(), [&](home::Standalone& s, gui::Window&, gui::EntityCx<home::Standalone>& cx) {
      auto& h = mode == kList ? s.home.list_scroll[0] : s.home.grid_scroll[0];
      h.scroll_handle().set_offset({0, -y});
      cx.notify();
    });
  };
  const float step = mode == kList ? 56 : 270;
  std::vector<double> ms;
  float y = 0;
  for (auto _ : state) {
    state.PauseTiming();
    // Frames 16 ms apart: the record cache keeps the most recently used ones.
    t.platform().clock_.advance(std::chrono::milliseconds(16));
    if (warm) {
      // Back and forth over two screens that were drawn and whose miniatures arrived.
      y = y > 0 ? 0 : step;
      scroll(y);
      t.run_until_parked();
    } else {
      // The builds asked for by the last frame finish and their records arrive; nothing is
      // drawn until the timed frame.
      while (t.platform().run_one()) {
      }
      t.app().flush_effects();
      y += step;
      scroll(y);
    }
    state.ResumeTiming();
    const auto start = std::chrono::steady_clock::now();
    w.draw();
    ms.push_back(std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count());
    if (warm) {
      state.PauseTiming();
      t.run_until_parked();
      w.draw();
      state.ResumeTiming();
    }
  }
  // The builds still queued end before the window closes (frames 16 ms apart, as above).
  for (int round = 0; round < 400 && !handle->root().read(t.app()).jobs.idle(); ++round) {
    t.platform().clock_.advance(std::chrono::milliseconds(16));
    while (t.platform().run_one()) {
    }
    t.app().flush_effects();
    w.draw();
  }
  bench::report_percentiles(state, ms);
  if (!ms.empty()) state.counters["max_ms"] = ms.back();
}

void BM_Reference(benchmark::State& s) { frames(s, kReference, true); }
void BM_GridWarm(benchmark::State& s) { frames(s, kGrid, true); }
void BM_GridUnseen(benchmark::State& s) { frames(s, kGrid, false); }
void BM_ListWarm(benchmark::State& s) { frames(s, kList, true); }
void BM_ListUnseen(benchmark::State& s) { frames(s, kList, false); }

}  // namespace

void add() {
  BENCHMARK(BM_Reference)->Unit(benchmark::kMillisecond)->Iterations(200);
  BENCHMARK(BM_GridWarm)->Unit(benchmark::kMillisecond)->Iterations(200);
  BENCHMARK(BM_GridUnseen)->Unit(benchmark::kMillisecond)->Iterations(200);
  BENCHMARK(BM_ListWarm)->Unit(benchmark::kMillisecond)->Iterations(200);
  BENCHMARK(BM_ListUnseen)->Unit(benchmark::kMillisecond)->Iterations(200);
}

}  // namespace home_grid_bench

VELTO_BENCH_GROUP(home_grid, home_grid_bench::add, bench::run_offscreen)
