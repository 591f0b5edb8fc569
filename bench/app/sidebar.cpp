// Sidebar frames over a large library: 10,000 documents in 1,000 folders, every folder open.
// One frame (update, layout and paint into the scene) while the list scrolls, and one while a
// row is dragged over the list; p50 and p99 per frame, and the resident size of this process
// with the library listed and drawn. Reference in the same run: the same window with every
// folder closed (1,000 rows), scrolled the same way. The first frame after the folders open
// (every row placed and its motion set up) is reported apart as cold_ms.
// A frame of the window while the sidebar rests (what a key in the document costs the sidebar):
// in a library of 100 documents and of 10,000, in the same run; the ratio of the two is the
// cost the library's size adds to a key.
// The frames after the listing changes as a folder's delete and its undo change it: the folder
// "Box" of half the library (open) and as many documents beside it; the folder and its rows
// leave the listing, then come back, then the same rows come again as a fresh listing (the one
// the work's store reads). Per change: the first frame after it (remove_ms, back_ms,
// fresh_ms, p50 over the iterations) and all the frames until the rows rest (settle_ms). A
// change's frames should cost the same in a library of 1,000 as of 20,000.
#include <benchmark/benchmark.h>

#include <QGuiApplication>
#include "offscreen.h"
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <fstream>
#include <unistd.h>

#include <string>
#include <vector>

#include "gui.h"
#include "base/assets.h"
#include "support/group.h"
#include "testing/sidebar/standalone.h"
#include "store/records.h"
#include "store/store.h"
#include "testing/test_platform.h"
#include "text/text_element.h"

namespace sidebar_bench {

namespace {

namespace fs = std::filesystem;
using namespace gui;

class Assets final : public AssetSource {
 public:
  std::optional<std::string> load(const std::string& path) override { return assets::read(path); }
  std::vector<std::string> list(const std::string& prefix) override { return assets::Assets().list(prefix); }
};

std::string id_of(int kind, int n) {
  char id[40];
  std::snprintf(id, sizeof id, "00000000-0000-4000-800%d-%012d", kind, n);
  return id;
}

// A folder for a library of this run, removed at exit.
fs::path library_root(const std::string& name) {
  static std::vector<fs::path> roots;
  const fs::path root = fs::temp_directory_path() / ("velto-sidebar-bench-" + std::to_string(::getpid()) + "-" + name);
  if (roots.empty())
    std::atexit([] {
      std::error_code ec;
      for (const fs::path& r : roots) fs::remove_all(r, ec);
    });
  roots.push_back(root);
  return root;
}

// Writes the index of a library whose documents are written, and opens it.
std::shared_ptr<store::Store> open_written(const fs::path& root, const store::Index& index) {
  std::ofstream(root / "index.json") << store::to_json(index);
  std::ofstream(root / "format.json") << store::to_json(store::FormatMarker{});
  auto opened = store::Store::open_at(root);
  if (!opened) std::abort();
  return std::make_shared<store::Store>(std::move(opened).value());
}

// The library of `docs` documents, ten to a folder.
std::shared_ptr<store::Store> make_library(int docs) {
  const fs::path root = library_root(std::to_string(docs));
  fs::create_directories(root / "docs");
  store::Index index;
  for (int f = 0; f < docs / 10; ++f) {
    store::Meta folder = store::Meta::fresh(1767225600 + uint64_t(f));
    folder.folder = "Folder " + std::to_string(f);
    folder.root_order = uint64_t(f + 1);
    index[id_of(1, f)] = folder;
    for (int d = 0; d < 10; ++d) {
      const int n = f * 10 + d;
      std::ofstream(root / "docs" / (id_of(2, n) + ".xml"))
          << "<title>Document " << n << "</title>\n<p>Some text of document " << n << ".</p>\n";
      store::Meta doc = store::Meta::fresh(1767225600 + uint64_t(n));
      doc.parent = id_of(1, f);
      doc.order = uint64_t(d + 1);
      index[id_of(2, n)] = doc;
    }
  }
  return open_written(root, index);
}

std::shared_ptr<store::Store> library() {
  static std::shared_ptr<store::Store> s = make_library(10000);
  return s;
}

double rss_mb() {
  std::ifstream in("/proc/self/statm");
  long pages = 0, resident = 0;
  in >> pages >> resident;
  return double(resident) * double(::sysconf(_SC_PAGESIZE)) / (1024.0 * 1024.0);
}

// Args: {0 scroll | 1 drag, 1 folders open | 0 closed}.
void BM_SidebarFrame(benchmark::State& state) {
  const bool drag = state.range(0) != 0, open = state.range(1) != 0;
  testing::TestApp t;
  t.app().set_asset_source(std::make_shared<assets::Assets>());
  auto store = library();
  auto w = t.open_window<sidebar::Standalone>(
      {1100, 720}, [store](Window&, App& app) { return app.insert_entity(sidebar::Standalone(store)); });
  auto handle = w.window().handle().downcast<sidebar::Standalone>(t.app());
  handle->update(t.app(), [&](sidebar::Standalone& s, Window&, EntityCx<sidebar::Standalone>& cx) {
    if (open)
      for (const auto& e : s.listing)
        if (e.meta.folder) s.expanded.insert(e.id);
    cx.notify();
  });
  const auto cold0 = std::chrono::steady_clock::now();
  w.draw();
  const double cold_ms = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - cold0).count();
  t.run_until_parked();
  t.advance_clock(std::chrono::seconds(1));
  if (drag) {
    auto from = w.bounds("frow-" + id_of(1, 0));
    if (!from) {
      state.SkipWithError("no row to drag");
      return;
    }
    w.mouse_down_at(from->center());
    w.move_mouse_to(from->center() + Point{0, 12});
    w.draw();
    // The dragged open folder folds in about 0.2 s; the frames measured are the drag's own.
    t.advance_clock(std::chrono::seconds(1));
    w.draw();
  }
  std::vector<double> ms;
  int i = 0;
  for (auto _ : state) {
    const auto t0 = std::chrono::steady_clock::now();
    if (drag) w.move_mouse_to(Point{120, 200.f + float((i * 7) % 400)});
    else w.scroll_wheel("doc-list", Lines{0, (i / 200) % 2 ? 3.f : -3.f});
    w.draw();
    const double s = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
    state.SetIterationTime(s);
    ms.push_back(s * 1000);
    ++i;
  }
  bench::report_percentiles(state, ms);
  state.counters["rss_mb"] = rss_mb();
  state.counters["cold_ms"] = cold_ms;
}

// Args: {documents}. A frame asked for by something beside the sidebar, which rests.
void BM_RestingSidebarFrame(benchmark::State& state) {
  const int docs = int(state.range(0));
  testing::TestApp t;
  t.app().set_asset_source(std::make_shared<assets::Assets>());
  auto store = make_library(docs);
  auto w = t.open_window<sidebar::Standalone>(
      {1100, 720}, [store](Window&, App& app) { return app.insert_entity(sidebar::Standalone(store)); });
  auto handle = w.window().handle().downcast<sidebar::Standalone>(t.app());
  w.draw();
  for (int i = 0; i < 60; ++i) {
    t.advance_clock(std::chrono::milliseconds(16));
    w.draw();
  }
  std::vector<double> ms;
  for (auto _ : state) {
    const auto t0 = std::chrono::steady_clock::now();
    handle->update(t.app(), [](sidebar::Standalone&, Window&, EntityCx<sidebar::Standalone>& cx) { cx.notify(); });
    w.draw();
    const double s = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
    state.SetIterationTime(s);
    ms.push_back(s * 1000);
  }
  if (w.window().subtrees_reused() != 1) state.SkipWithError("the sidebar was built again");
  bench::report_percentiles(state, ms);
}

// The library of the script that deletes a folder: "Box" with `docs`/2 documents, as many
// beside it.
std::shared_ptr<store::Store> make_box_library(int docs) {
  const fs::path root = library_root("box-" + std::to_string(docs));
  fs::create_directories(root / "docs");
  const uint64_t start = 1767225600;
  const int half = docs / 2;
  store::Index index;
  store::Meta box = store::Meta::fresh(start);
  box.folder = "Box";
  box.root_order = 1;
  box.modified = start + 3 * uint64_t(half);
  index[id_of(1, 0)] = box;
  for (int i = 0; i < docs; ++i) {
    std::ofstream(root / "docs" / (id_of(2, i) + ".xml")) << "<title>Document " << i << "</title>\n<p>Text.</p>\n";
    store::Meta m = store::Meta::fresh(start + uint64_t(i));
    m.modified = start + 1 + uint64_t(i);
    if (i < half) {
      m.parent = id_of(1, 0);
      m.order = uint64_t(i + 1);
    } else {
      m.root_order = uint64_t(i + 2);
    }
    index[id_of(2, i)] = m;
  }
  return open_written(root, index);
}

// Args: {documents}.
void BM_ListingChangeFrame(benchmark::State& state) {
  const int docs = int(state.range(0));
  testing::TestApp t;
  t.app().set_asset_source(std::make_shared<assets::Assets>());
  auto store = make_box_library(docs);
  const std::string box = id_of(1, 0);
  auto w = t.open_window<sidebar::Standalone>(
      {1100, 720}, [store](Window&, App& app) { return app.insert_entity(sidebar::Standalone(store)); });
  auto handle = w.window().handle().downcast<sidebar::Standalone>(t.app());
  std::vector<store::Entry> all;
  handle->update(t.app(), [&](sidebar::Standalone& s, Window&, EntityCx<sidebar::Standalone>& cx) {
    s.expanded.insert(box);
    all = s.listing.rows();
    cx.notify();
  });
  const auto settle = [&] {
    w.draw();
    for (int i = 0; i < 200 && w.window().animation_frame_requested(); ++i) {
      t.advance_clock(std::chrono::milliseconds(16));
      w.draw();
    }
  };
  settle();
  // Changes the listing as `change` says, then times the first frame after it and the frames
  // until rest.
  const auto frame_after = [&](const std::function<void(tree::Listing&)>& change, double& settle_ms) {
    // The change itself is the window's work elsewhere (and the bench's own here): not timed.
    handle->update(t.app(), [&](sidebar::Standalone& s, Window&, EntityCx<sidebar::Standalone>&) {
      change(s.listing);
      ++s.motion.listing_revision;
    });
    const auto t0 = std::chrono::steady_clock::now();
    handle->update(t.app(), [&](sidebar::Standalone&, Window&, EntityCx<sidebar::Standalone>& cx) { cx.notify(); });
    w.draw();
    const auto t1 = std::chrono::steady_clock::now();
    settle();
    settle_ms = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t0).count();
    return std::chrono::duration<double, std::milli>(t1 - t0).count();
  };
  std::vector<double> removed, back, fresh, settled;
  for (auto _ : state) {
    double s1 = 0, s2 = 0, s3 = 0;
    removed.push_back(frame_after(
        [&](tree::Listing& l) {
          std::erase_if(l.edit(), [&](const store::Entry& e) { return e.id == box || e.meta.parent == box; });
        },
        s1));
    back.push_back(frame_after(
        [&](tree::Listing& l) {
          std::vector<store::Entry>& rows = l.edit();
          for (const store::Entry& e : all)
            if (e.id == box || e.meta.parent == box) rows.push_back(e);
          tree::sort_newest_first(rows);
        },
        s2));
    // The listing it replaces is freed after the timing, as the window frees it on the pool.
    std::vector<store::Entry> copy = all;
    tree::Listing replaced;
    fresh.push_back(frame_after(
        [&](tree::Listing& l) {
          replaced = std::move(l);
          l = std::move(copy);
        },
        s3));
    settled.push_back(std::max({s1, s2, s3}));
    state.SetIterationTime(std::max({removed.back(), back.back(), fresh.back()}) / 1000);
  }
  const auto p50 = [](std::vector<double> v) {
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
  };
  state.counters["remove_ms"] = p50(removed);
  state.counters["back_ms"] = p50(back);
  state.counters["fresh_ms"] = p50(fresh);
  state.counters["settle_ms"] = p50(settled);
}

}  // namespace

int run(int argc, char** argv) {
  setenv("QT_QPA_PLATFORM", "offscreen", 1);
  QGuiApplication qt(argc, argv);
  install_text_elements();
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}

void add() {
  BENCHMARK(BM_SidebarFrame)
      ->ArgNames({"drag", "open"})
      ->Args({0, 1})
      ->Args({1, 1})
      ->Args({0, 0})
      ->UseManualTime()
      ->Unit(benchmark::kMillisecond)
      ->Iterations(400);
  BENCHMARK(BM_RestingSidebarFrame)
      ->ArgNames({"docs"})
      ->Arg(100)
      ->Arg(10000)
      ->UseManualTime()
      ->Unit(benchmark::kMicrosecond)
      ->Iterations(2000);
  BENCHMARK(BM_ListingChangeFrame)
      ->ArgNames({"docs"})
      ->Arg(1000)
      ->Arg(10000)
      ->Arg(20000)
      ->UseManualTime()
      ->Unit(benchmark::kMillisecond)
      ->Iterations(10);
}

}  // namespace sidebar_bench

VELTO_BENCH_GROUP(sidebar, sidebar_bench::add, sidebar_bench::run)
