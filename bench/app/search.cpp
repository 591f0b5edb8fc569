// The library search dialog over 10,000 documents: the update for each typed character (the
// field's edit, the ranking and one frame of the window) and a frame while the results scroll.
// "cold": the first character after the listing was read again, when every title and text is
// lower-cased once; "warm": the following characters of the query. Each case reports p50 and
// p99; the reference is a frame of the same window without the dialog, in the same run.
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>

#include "gui.h"
#include "offscreen.h"
#include "settings/settings.h"
#include "shell/assets.h"
#include "testing/test_platform.h"
#include "text/text_element.h"
#include "workspace/shared_store.h"
#include "workspace/workspace.h"

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

class Assets final : public gui::AssetSource {
 public:
  std::optional<std::string> load(const std::string& path) override { return assets::read(path); }
  std::vector<std::string> list(const std::string& prefix) override { return assets::Assets().list(prefix); }
};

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
    t.app().set_asset_source(std::make_shared<Assets>());
    t.app().set_global(shared_store::SharedStore(store::Store::open_at(lib.root).value()));
    w.emplace(t.open_window<app::Workspace>({1280, 800}, [](gui::Window& win, gui::App& a) {
      return app::Workspace::build_window(false, std::nullopt, win, a);
    }));
    handle = w->window().handle().downcast<app::Workspace>(t.app());
    update([](app::Workspace& ws, gui::Window&, app::Workspace::Cx&) {
      ws.listing = listing();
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
      for (store::Entry& e : ws.listing) e.text = std::make_shared<const std::string>(*e.text);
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
      ws.search_list.scroll_to_offset(y);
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

BENCHMARK(BM_Reference)->Unit(benchmark::kMillisecond)->Iterations(100);
BENCHMARK(BM_TypeCold)->Unit(benchmark::kMillisecond)->Iterations(10);
BENCHMARK(BM_TypeWarm)->Unit(benchmark::kMillisecond)->Iterations(64);
BENCHMARK(BM_ScrollRecent)->Unit(benchmark::kMillisecond)->Iterations(100);
BENCHMARK(BM_ScrollHits)->Unit(benchmark::kMillisecond)->Iterations(100);

}  // namespace

int main(int argc, char** argv) { return bench::run_offscreen(argc, argv); }
