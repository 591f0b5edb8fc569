// Frames of the home page over 10,000 top-level documents while it scrolls: the card grid and
// the list, one row further on every frame. "warm": the rows in view were drawn before and
// their miniatures are cached; "unseen": every frame brings documents never drawn, whose
// miniatures are asked for and built off the main thread. Each case reports the mean and the
// 99th percentile of the frame time; the reference is a frame of the same window showing an
// empty document page beside the same sidebar, measured in the same run.
#include <benchmark/benchmark.h>

#include <QGuiApplication>
#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>

#include "gui.h"
#include "home/page.h"
#include "home/standalone.h"
#include "offscreen.h"
#include "support/library.h"
#include "testing/test_platform.h"
#include "text/text_element.h"

namespace {


std::vector<store::Entry> listing(size_t n) {
  std::vector<store::Entry> out;
  for (size_t i = 0; i < n; ++i) {
    store::Entry e;
    e.id = "doc-" + std::to_string(100000 + i);
    e.title = "文档 " + std::to_string(i) + " 的标题";
    e.meta.modified = 1700000000000 - i * 1000;
    e.meta.created = e.meta.modified;
    out.push_back(std::move(e));
  }
  return out;
}

enum Mode { kGrid, kList, kReference };

void frames(benchmark::State& state, Mode mode, bool warm) {
  bench::Library lib;
  gui::testing::TestApp t;
  gui::install_text_elements();
  auto w = t.open_window<home::Standalone>({1280, 800}, [&](gui::Window&, gui::App& app) {
    home::Standalone s(lib.store);
    s.side.listing = listing(10000);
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
    if (warm) {
      // Back and forth over two screens that were drawn and whose miniatures arrived.
      y = y > 0 ? 0 : step;
      scroll(y);
      t.run_until_parked();
    } else {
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
  std::sort(ms.begin(), ms.end());
  if (!ms.empty()) {
    state.counters["p99_ms"] = ms[std::min(ms.size() - 1, static_cast<size_t>(ms.size() * 0.99))];
    state.counters["max_ms"] = ms.back();
  }
}

void BM_Reference(benchmark::State& s) { frames(s, kReference, true); }
void BM_GridWarm(benchmark::State& s) { frames(s, kGrid, true); }
void BM_GridUnseen(benchmark::State& s) { frames(s, kGrid, false); }
void BM_ListWarm(benchmark::State& s) { frames(s, kList, true); }
void BM_ListUnseen(benchmark::State& s) { frames(s, kList, false); }

BENCHMARK(BM_Reference)->Unit(benchmark::kMillisecond)->Iterations(200);
BENCHMARK(BM_GridWarm)->Unit(benchmark::kMillisecond)->Iterations(200);
BENCHMARK(BM_GridUnseen)->Unit(benchmark::kMillisecond)->Iterations(200);
BENCHMARK(BM_ListWarm)->Unit(benchmark::kMillisecond)->Iterations(200);
BENCHMARK(BM_ListUnseen)->Unit(benchmark::kMillisecond)->Iterations(200);

}  // namespace

int main(int argc, char** argv) { return bench::run_offscreen(argc, argv); }
