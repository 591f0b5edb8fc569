// A folder of 1,000 small Markdown files imported into a library of `docs` documents, as the
// window's import does it on its writer copy of the store (scan, then the import that stands
// whole). Reported: the whole import (p50 of the rounds; the first, cold, apart), and what one
// file cost over the first 100 files and over the last 100, so that a cost that grows with the
// library shows as a ratio above 1. Each round starts from a fresh library and folder.
// BM_FolderImportBefore is the reference of the same run: the files made one entry at a time
// (a document, then its move into the folder, each taking the lock and writing the index), as
// the import did before, on a folder of 200 files.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <thread>

#include "export/transfer.h"
#include "offscreen.h"
#include "store/records.h"
#include "store/store.h"
#include "support/group.h"

namespace folder_import_bench {

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

constexpr size_t kFiles = 1000, kEdge = 100;

double ms_between(Clock::time_point a, Clock::time_point b) {
  return std::chrono::duration<double, std::milli>(b - a).count();
}

std::string id_of(int n) {
  char id[40];
  std::snprintf(id, sizeof id, "00000000-0000-4000-8002-%012d", n);
  return id;
}

// A library of `docs` documents and the folder to import, in a fresh temporary folder.
struct Place {
  fs::path dir;
  fs::path root() const { return dir / "lib"; }
  fs::path folder() const { return dir / "Notes"; }

  Place(int docs, size_t files) {
    char templ[] = "/tmp/velto-folder-import-XXXXXX";
    dir = ::mkdtemp(templ);
    fs::create_directories(root() / "docs");
    store::Index index;
    for (int n = 0; n < docs; ++n) {
      std::ofstream(root() / "docs" / (id_of(n) + ".xml"))
          << "<title>Document " << n << "</title>\n<p>Some text of document " << n << ".</p>\n";
      index[id_of(n)] = store::Meta::fresh(1767225600 + uint64_t(n));
    }
    std::ofstream(root() / "index.json") << store::to_json(index);
    std::ofstream(root() / "format.json") << store::to_json(store::FormatMarker{});
    fs::create_directories(folder());
    for (size_t n = 0; n < files; ++n) {
      char name[32];
      std::snprintf(name, sizeof name, "note %04zu.md", n);
      std::ofstream(folder() / name) << "# Note " << n << "\n\nA line of note " << n
                                     << " with *some* text.\n\n- one\n- two\n";
    }
  }
  ~Place() {
    std::error_code ec;
    fs::remove_all(dir, ec);
  }
};

double p50(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  return v.empty() ? 0 : v[v.size() / 2];
}

void BM_FolderImport(benchmark::State& state) {
  const int docs = static_cast<int>(state.range(0));
  std::vector<double> totals, first, last;
  for (auto _ : state) {
    Place place(docs, kFiles);
    auto opened = store::Store::open_at(place.root());
    if (!opened) {
      state.SkipWithError(opened.message().c_str());
      return;
    }
    store::Store writer = opened.value().tree_writer();
    std::atomic<size_t> done{0};
    // When the first kEdge files and all but the last kEdge were settled, seen from here.
    Clock::time_point first_edge{}, last_edge{};
    std::atomic<bool> over{false};
    std::thread watch([&] {
      while (!over.load()) {
        const size_t n = done.load();
        if (n >= kEdge && first_edge == Clock::time_point{}) first_edge = Clock::now();
        if (n >= kFiles - kEdge && last_edge == Clock::time_point{}) last_edge = Clock::now();
        std::this_thread::sleep_for(std::chrono::microseconds(200));
      }
    });
    const Clock::time_point start = Clock::now();
    auto tree = transfer::scan_folder(place.folder());
    transfer::FolderOutcome out;
    if (tree) out = transfer::import_scanned(writer, *tree, std::nullopt, {&done, nullptr});
    const Clock::time_point end = Clock::now();
    over = true;
    watch.join();
    if (!tree || !out.top || out.failures != 0 || out.changes.size() != kFiles + 1) {
      state.SkipWithError("the import did not make every entry");
      return;
    }
    totals.push_back(ms_between(start, end));
    first.push_back(ms_between(start, first_edge) / kEdge);
    last.push_back(ms_between(last_edge, end) / kEdge);
    state.SetIterationTime(totals.back() / 1000);
  }
  state.counters["first_ms"] = totals.front();
  state.counters["p50_ms"] = p50(totals);
  state.counters["first_files_ms_per_file"] = p50(first);
  state.counters["last_files_ms_per_file"] = p50(last);
  state.counters["last_to_first"] = p50(last) / p50(first);
}

// The reference: every file made as one entry at a time, as the import did before.
void BM_FolderImportBefore(benchmark::State& state) {
  const int docs = static_cast<int>(state.range(0));
  constexpr size_t kBefore = 200;
  std::vector<double> totals;
  for (auto _ : state) {
    Place place(docs, kBefore);
    store::Store writer = store::Store::open_at(place.root()).value().tree_writer();
    const Clock::time_point start = Clock::now();
    auto tree = transfer::scan_folder(place.folder());
    if (!tree || !writer.begin_import()) {
      state.SkipWithError("no import");
      return;
    }
    auto top = writer.create_folder(tree->name, std::nullopt);
    for (const fs::path& file : tree->files) {
      auto made = transfer::import_markdown(writer, file, *top);
      if (!made) state.SkipWithError("a file was not imported");
    }
    writer.end_import();
    totals.push_back(ms_between(start, Clock::now()));
    state.SetIterationTime(totals.back() / 1000);
  }
  state.counters["p50_ms"] = p50(totals);
  state.counters["ms_per_file"] = p50(totals) / kBefore;
}

}  // namespace

void add() {
  BENCHMARK(BM_FolderImport)
      ->ArgName("docs")
      ->Arg(20)
      ->Arg(10000)
      ->UseManualTime()
      ->Unit(benchmark::kMillisecond)
      ->Iterations(3);
  BENCHMARK(BM_FolderImportBefore)
      ->ArgName("docs")
      ->Arg(20)
      ->Arg(10000)
      ->UseManualTime()
      ->Unit(benchmark::kMillisecond)
      ->Iterations(1);
}

}  // namespace folder_import_bench

VELTO_BENCH_GROUP(folder_import, folder_import_bench::add, bench::run_offscreen)
