// Home miniatures. 1) One miniature record built from a 1,000-block document read from the
// library (load, reduction, image sizes), as a background build does; the reference is a plain
// load of the same document. "cold": every iteration reads a document this process has not read
// before, through a fresh read-only store; "warm": the same document again and again.
// 2) One frame of the home page showing one card whose record is cached; the references are a
// frame of the same window showing an empty document page, and the home page whose one card
// shows a blank document. "cold": the text caches and the card's kept picture are dropped
// before the frame (formula layouts stay cached); "warm": the frame before drew the same.
// Compare ratios within one run, not absolute times.
#include <benchmark/benchmark.h>

#include <QGuiApplication>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "gui.h"
#include "home/page.h"
#include "support/group.h"
#include "testing/home/standalone.h"
#include "home/thumb_jobs.h"
#include "offscreen.h"
#include "support/dense_document.h"
#include "testing/test_platform.h"
#include "text/text_element.h"
#include "text/text_system.h"

namespace home_thumbs_bench {

namespace {

constexpr size_t BLOCKS = 1000;

using Library = bench::PictureLibrary;
model::Document document(size_t seed) { return bench::dense_document(seed, BLOCKS); }

// ---- records ----

enum Work { kLoad, kRecord };

void records(benchmark::State& state, Work work, bool warm) {
  Library lib;
  const size_t docs = warm ? 1 : size_t(state.max_iterations);
  std::vector<std::string> ids;
  for (size_t i = 0; i < docs; ++i) ids.push_back(lib.store->create_from(document(i)).value());
  size_t next = 0, blocks = 0;
  std::optional<store::Store> warm_reader;
  if (warm) warm_reader.emplace(lib.store->tree_writer());
  for (auto _ : state) {
    state.PauseTiming();
    const std::string& id = ids[warm ? 0 : next++];
    std::optional<store::Store> cold_reader;
    if (!warm) cold_reader.emplace(lib.store->tree_writer());
    const store::Store& reader = warm ? *warm_reader : *cold_reader;
    home::ThumbJob job{id, 0, {}, reader.document_read(id)};
    state.ResumeTiming();
    if (work == kLoad) {
      auto doc = reader.load(id);
      blocks = doc ? doc->blocks.size() : 0;
      benchmark::DoNotOptimize(doc);
    } else {
      auto record = home::build_job(job);
      blocks = record->blocks.size();
      benchmark::DoNotOptimize(record);
    }
  }
  state.counters["blocks"] = double(blocks);
}

void BM_LoadCold(benchmark::State& s) { records(s, kLoad, false); }
void BM_LoadWarm(benchmark::State& s) { records(s, kLoad, true); }
void BM_RecordCold(benchmark::State& s) { records(s, kRecord, false); }
void BM_RecordWarm(benchmark::State& s) { records(s, kRecord, true); }

// ---- one miniature ----

enum Shown { kEmptyPage, kBlankCard, kMiniature };

void frames(benchmark::State& state, Shown shown, bool warm) {
  Library lib;
  const std::string id = lib.store->create_from(shown == kBlankCard ? model::Document() : document(0)).value();
  gui::testing::TestApp t;
  gui::install_text_elements();
  auto w = t.open_window<home::Standalone>({1280, 800}, [&](gui::Window&, gui::App& app) {
    home::Standalone s(lib.store);
    s.side.listing = lib.store->list();
    if (shown == kEmptyPage) s.side.page = sidebar::Page::Document;
    return app.insert_entity(std::move(s));
  });
  auto handle = w.window().handle().downcast<home::Standalone>(t.app());
  // The record is built in the background and cached before anything is timed.
  t.run_until_parked();
  w.draw();
  t.run_until_parked();
  if (shown != kEmptyPage && !handle->root().read(t.app()).home.thumbs.contains(id)) {
    state.SkipWithError("the record was not cached");
    return;
  }
  std::vector<double> ms;
  for (auto _ : state) {
    state.PauseTiming();
    handle->update(t.app(), [warm](home::Standalone& s, gui::Window&, gui::EntityCx<home::Standalone>& cx) {
      // Cold: the miniature's kept picture is drawn again too.
      if (!warm) s.home.pictures.clear();
      cx.notify();
    });
    if (!warm) gui::text_system(t.app()).clear_caches();
    state.ResumeTiming();
    const auto start = std::chrono::steady_clock::now();
    w.draw();
    ms.push_back(std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count());
  }
  bench::report_percentiles(state, ms);
}

void BM_EmptyPageCold(benchmark::State& s) { frames(s, kEmptyPage, false); }
void BM_BlankCardCold(benchmark::State& s) { frames(s, kBlankCard, false); }
void BM_MiniatureCold(benchmark::State& s) { frames(s, kMiniature, false); }
void BM_EmptyPageWarm(benchmark::State& s) { frames(s, kEmptyPage, true); }
void BM_BlankCardWarm(benchmark::State& s) { frames(s, kBlankCard, true); }
void BM_MiniatureWarm(benchmark::State& s) { frames(s, kMiniature, true); }

}  // namespace

void add() {
  BENCHMARK(BM_LoadCold)->Unit(benchmark::kMillisecond)->Iterations(30);
  BENCHMARK(BM_RecordCold)->Unit(benchmark::kMillisecond)->Iterations(30);
  BENCHMARK(BM_LoadWarm)->Unit(benchmark::kMillisecond)->Iterations(100);
  BENCHMARK(BM_RecordWarm)->Unit(benchmark::kMillisecond)->Iterations(100);
  BENCHMARK(BM_EmptyPageCold)->Unit(benchmark::kMillisecond)->Iterations(100);
  BENCHMARK(BM_BlankCardCold)->Unit(benchmark::kMillisecond)->Iterations(100);
  BENCHMARK(BM_MiniatureCold)->Unit(benchmark::kMillisecond)->Iterations(100);
  BENCHMARK(BM_EmptyPageWarm)->Unit(benchmark::kMillisecond)->Iterations(200);
  BENCHMARK(BM_BlankCardWarm)->Unit(benchmark::kMillisecond)->Iterations(200);
  BENCHMARK(BM_MiniatureWarm)->Unit(benchmark::kMillisecond)->Iterations(200);
}

}  // namespace home_thumbs_bench

VELTO_BENCH_GROUP(home_thumbs, home_thumbs_bench::add, bench::run_offscreen)
