// The library search over 10,000 documents. The search itself: ranking the listing for each
// typed character ("cold": the first character after the listing was read again, when every
// title and text is lower-cased once; "warm": the following characters), and the excerpts of
// the rows in view. Then whole window frames for comparison: a typed character, scrolling the
// results, and the reference, a frame of the same window without the dialog. Each case
// reports p50 and p99.
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>

#include "base/assets.h"
#include "gui.h"
#include "library/shared_store.h"
#include "offscreen.h"
#include "sidebar/search.h"
#include "support/group.h"
#include "testing/test_platform.h"
#include "text/text_element.h"
#include "workspace/workspace.h"

namespace search_bench {

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

struct Library {
  fs::path root;
  Library() {
    char templ[] = "/tmp/velto-search-bench-XXXXXX";
    root = ::mkdtemp(templ);
    setenv("VELTO_MD_HOME", root.c_str(), 1);
  }
  ~Library() {
    std::error_code ec;
    fs::remove_all(root, ec);
  }
};

// 10,000 documents of a few hundred characters, Chinese and Latin mixed.
std::vector<store::Entry> listing() {
  std::vector<store::Entry> out;
  for (size_t i = 0; i < 10000; ++i) {
    store::Entry e;
    e.id = "doc-" + std::to_string(100000 + i);
    e.title = "Meeting notes " + std::to_string(i) + " 会议记录";
    std::string text;
    for (int p = 0; p < 6; ++p) {
      text += "Paragraph " + std::to_string(p) + " of document " + std::to_string(i) +
              " talks about the Quarterly Budget and 项目计划 in some detail.\n";
    }
    e.text = std::make_shared<const std::string>(std::move(text));
    e.meta.modified = 1700000000 - i * 60;
    e.meta.created = e.meta.modified;
    out.push_back(std::move(e));
  }
  return out;
}

struct Window {
  Library lib;
  gui::testing::TestApp t;
  std::optional<gui::testing::TestWindow> w;
  std::optional<gui::WindowHandle<app::Workspace>> handle;

  Window() {
    gui::install_text_elements();
    t.app().set_asset_source(std::make_shared<assets::Assets>());
    t.app().set_global(shared_store::SharedStore(store::Store::open_at(lib.root).value()));
    w.emplace(t.open_window<app::Workspace>({1280, 800}, [](gui::Window& win, gui::App& a) {
      return app::Workspace::build_window(false, std::nullopt, win, a);
    }));
    handle = w->window().handle().downcast<app::Workspace>(t.app());
    update([](app::Workspace& ws, gui::Window&, app::Workspace::Cx&) {
      ws.testing().library.listing = listing();
      ws.sort();
    });
    w->draw();
  }
  void update(const std::function<void(app::Workspace&, gui::Window&, app::Workspace::Cx&)>& f) {
    handle->update(t.app(), f);
  }
  void open_search() {
    update([](app::Workspace& ws, gui::Window& win, app::Workspace::Cx& cx) { ws.open_search(win, cx); });
    t.run_until_parked();
  }
  // Lower-casing starts again as after a fresh read of the library.
  void reread() {
    update([](app::Workspace& ws, gui::Window&, app::Workspace::Cx&) {
      for (store::Entry& e : ws.testing().library.listing.edit()) e.text = std::make_shared<const std::string>(*e.text);
    });
  }
  double type(std::string_view ch) {
    const auto start = Clock::now();
    w->simulate_input(ch);
    t.run_until_parked();
    w->draw();
    return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
  }
};

constexpr std::string_view kQuery = "quarterly budget";

double since(Clock::time_point start) { return std::chrono::duration<double, std::milli>(Clock::now() - start).count(); }

// Ranking alone, for the first character after a re-read.
void BM_RankCold(benchmark::State& state) {
  std::vector<store::Entry> rows = listing();
  std::vector<double> ms;
  for (auto _ : state) {
    state.PauseTiming();
    search::Cache cache;
    for (store::Entry& e : rows) e.text = std::make_shared<const std::string>(*e.text);
    state.ResumeTiming();
    const auto start = Clock::now();
    benchmark::DoNotOptimize(cache.results(rows, std::string(kQuery.substr(0, 1))).size());
    ms.push_back(since(start));
  }
  bench::report_percentiles(state, ms);
}

// Ranking alone for each further character of the query.
void BM_RankWarm(benchmark::State& state) {
  const std::vector<store::Entry> rows = listing();
  search::Cache cache;
  (void)cache.results(rows, std::string(kQuery.substr(0, 1)));
  std::vector<double> ms;
  size_t at = 2;
  for (auto _ : state) {
    if (at > kQuery.size()) at = 1;
    const auto start = Clock::now();
    benchmark::DoNotOptimize(cache.results(rows, std::string(kQuery.substr(0, at++))).size());
    ms.push_back(since(start));
  }
  bench::report_percentiles(state, ms);
}

// The excerpts of the twelve rows a dialog shows, with their two-line fit.
void BM_Excerpts(benchmark::State& state) {
  const std::vector<store::Entry> rows = listing();
  search::Cache cache;
  const std::string query(kQuery);
  const std::vector<size_t> hits = cache.results(rows, query);
  // About 60 characters a line, as the dialog's column holds.
  auto lines = [](std::string_view t) { return t.size() / 60 + 1; };
  std::vector<double> ms;
  for (auto _ : state) {
    const auto start = Clock::now();
    for (size_t i = 0; i < 12 && i < hits.size(); ++i) {
      if (auto snip = search::snippet(*rows[hits[i]].text, query))
        benchmark::DoNotOptimize(search::fit_lines(std::move(*snip), lines).text.size());
    }
    ms.push_back(since(start));
  }
  bench::report_percentiles(state, ms);
}

void BM_TypeCold(benchmark::State& state) {
  Window win;
  win.open_search();
  std::vector<double> ms;
  for (auto _ : state) {
    state.PauseTiming();
    win.update([](app::Workspace& ws, gui::Window& w, app::Workspace::Cx& cx) { ws.open_search(w, cx); });
    win.reread();
    win.t.run_until_parked();
    state.ResumeTiming();
    ms.push_back(win.type("q"));
  }
  bench::report_percentiles(state, ms);
}

void BM_TypeWarm(benchmark::State& state) {
  Window win;
  win.open_search();
  std::vector<double> ms;
  size_t at = 0;
  for (auto _ : state) {
    if (at == kQuery.size()) {
      state.PauseTiming();
      win.open_search();
      at = 0;
      state.ResumeTiming();
    }
    ms.push_back(win.type(kQuery.substr(at++, 1)));
  }
  bench::report_percentiles(state, ms);
}

// Scrolling the recent list (every document a row) or the hits of "budget" (every document).
void scroll(benchmark::State& state, std::string_view query) {
  Window win;
  win.open_search();
  if (!query.empty()) win.type(query);
  std::vector<double> ms;
  float y = 0;
  for (auto _ : state) {
    y += 90;
    const auto start = Clock::now();
    win.update([&](app::Workspace& ws, gui::Window&, app::Workspace::Cx& cx) {
      ws.testing().menus.search_list.scroll_to_offset(y);
      cx.notify();
    });
    win.w->draw();
    ms.push_back(std::chrono::duration<double, std::milli>(Clock::now() - start).count());
  }
  bench::report_percentiles(state, ms);
}
void BM_ScrollRecent(benchmark::State& s) { scroll(s, ""); }
void BM_ScrollHits(benchmark::State& s) { scroll(s, "budget"); }

void BM_Reference(benchmark::State& state) {
  Window win;
  std::vector<double> ms;
  for (auto _ : state) {
    const auto start = Clock::now();
    win.update([](app::Workspace&, gui::Window&, app::Workspace::Cx& cx) { cx.notify(); });
    win.w->draw();
    ms.push_back(std::chrono::duration<double, std::milli>(Clock::now() - start).count());
  }
  bench::report_percentiles(state, ms);
}

}  // namespace

void add() {
  BENCHMARK(BM_RankCold)->Unit(benchmark::kMillisecond)->Iterations(20);
  BENCHMARK(BM_RankWarm)->Unit(benchmark::kMillisecond)->Iterations(200);
  BENCHMARK(BM_Excerpts)->Unit(benchmark::kMillisecond)->Iterations(200);
  BENCHMARK(BM_Reference)->Unit(benchmark::kMillisecond)->Iterations(100);
  BENCHMARK(BM_TypeCold)->Unit(benchmark::kMillisecond)->Iterations(10);
  BENCHMARK(BM_TypeWarm)->Unit(benchmark::kMillisecond)->Iterations(64);
  BENCHMARK(BM_ScrollRecent)->Unit(benchmark::kMillisecond)->Iterations(100);
  BENCHMARK(BM_ScrollHits)->Unit(benchmark::kMillisecond)->Iterations(100);
}

}  // namespace search_bench

VELTO_BENCH_GROUP(search, search_bench::add, bench::run_offscreen)
