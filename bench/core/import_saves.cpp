// Saves of one document beside an import of 4,000 small Markdown files into a library of 1,000
// documents: the import makes its entries in steps on a writer copy (each source read and parsed
// as the window's import reads it), while another thread saves a document every 20 ms, as the
// save thread does while a person types. Reported: how long a save took at most and at the
// median, against the same saves with no import beside them (the reference of the same run),
// how many saves there were and how many failed, and how long the import took.
#include <benchmark/benchmark.h>
#include <stdlib.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "markdown/markdown.h"
#include "store/files.h"
#include "store/records.h"
#include "store/store.h"
#include "support/group.h"

namespace import_saves_bench {

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

constexpr int kDocs = 1000, kFiles = 4000;
constexpr auto kEvery = std::chrono::milliseconds(20);

double ms_between(Clock::time_point a, Clock::time_point b) {
  return std::chrono::duration<double, std::milli>(b - a).count();
}

model::Document note(int n, int round) {
  model::Document d;
  d.title = model::RichText::plain("Typed into");
  for (int i = 0; i < 40; ++i)
    d.blocks.push_back(model::Block::paragraph("Paragraph " + std::to_string(i) + ", round " + std::to_string(round) +
                                               ", save " + std::to_string(n) + ": words a person writes."));
  return d;
}

// A library of kDocs documents and a folder of kFiles notes, in a fresh temporary folder.
struct Place {
  fs::path dir;
  fs::path root() const { return dir / "lib"; }
  fs::path folder() const { return dir / "Notes"; }

  Place() {
    char templ[] = "/tmp/velto-import-saves-XXXXXX";
    dir = ::mkdtemp(templ);
    ::setenv("XDG_DATA_HOME", (dir / "data").c_str(), 1);
    fs::create_directories(root() / "docs");
    store::Index index;
    for (int n = 0; n < kDocs; ++n) {
      char id[40];
      std::snprintf(id, sizeof id, "00000000-0000-4000-8003-%012d", n);
      std::ofstream(root() / "docs" / (std::string(id) + ".xml"))
          << "<title>Document " << n << "</title>\n<p>Some text of document " << n << ".</p>\n";
      index[id] = store::Meta::fresh(1767225600 + uint64_t(n));
    }
    std::ofstream(root() / "index.json") << store::to_json(index);
    std::ofstream(root() / "format.json") << store::to_json(store::FormatMarker{3});
    fs::create_directories(folder());
    for (int n = 0; n < kFiles; ++n) {
      char name[32];
      std::snprintf(name, sizeof name, "note %04d.md", n);
      std::ofstream(folder() / name) << "# Note " << n << "\n\nA line of note " << n
                                     << " with *some* text.\n\n- one\n- two\n";
    }
  }
  ~Place() {
    std::error_code ec;
    fs::remove_all(dir, ec);
  }
};

struct Saves {
  std::vector<double> ms;
  int failed = 0;
  double max() const { return ms.empty() ? 0 : *std::max_element(ms.begin(), ms.end()); }
  double p50() const {
    std::vector<double> v = ms;
    std::sort(v.begin(), v.end());
    return v.empty() ? 0 : v[v.size() / 2];
  }
};

// Saves every kEvery until `over` (or `count` saves, when given).
Saves save_until(store::Store& saver, const std::string& id, int round, const std::atomic<bool>& over, int count) {
  Saves out;
  for (int n = 0; count ? n < count : !over.load(); ++n) {
    const Clock::time_point start = Clock::now();
    auto saved = saver.save(id, note(n, round));
    out.ms.push_back(ms_between(start, Clock::now()));
    if (!saved) ++out.failed;
    std::this_thread::sleep_for(kEvery);
  }
  return out;
}

void BM_SavesBesideAnImport(benchmark::State& state) {
  int round = 0;
  Saves during, alone;
  double import_ms = 0;
  for (auto _ : state) {
    ++round;
    Place place;
    auto opened = store::Store::open_at(place.root());
    if (!opened) {
      state.SkipWithError(opened.message().c_str());
      return;
    }
    store::Store& s = *opened;
    auto id = s.create_from(note(0, round));
    if (!id) {
      state.SkipWithError(id.message().c_str());
      return;
    }
    store::Store saver = s.save_writer();
    std::atomic<bool> over{false};
    alone = save_until(saver, *id, round, over, 40);

    store::Store writer = s.tree_writer();
    std::vector<fs::path> files;
    for (const auto& e : fs::directory_iterator(place.folder())) files.push_back(e.path());
    std::sort(files.begin(), files.end());
    int made = 0;
    const Clock::time_point start = Clock::now();
    std::thread importer([&] {
      if (!writer.begin_import()) return;
      size_t at = 0;
      writer.import_entries(
          [&]() -> std::optional<store::ImportEntry> {
            while (at < files.size()) {
              const fs::path& file = files[at++];
              auto bytes = store::read_bounded(file, std::uint64_t(32) << 20);
              if (!bytes) continue;
              store::ImportEntry e;
              e.id = store::new_id();
              e.doc = markdown::parse_file(*bytes, file.stem().string());
              e.markdown = true;
              return e;
            }
            return std::nullopt;
          },
          [&](const std::string&, const store::Status& st) { made += st ? 1 : 0; });
      writer.end_import();
      import_ms = ms_between(start, Clock::now());
      over = true;
    });
    during = save_until(saver, *id, round, over, 0);
    importer.join();
    if (made != kFiles) {
      state.SkipWithError("the import did not make every entry");
      return;
    }
    state.SetIterationTime(import_ms / 1000);
  }
  state.counters["import_ms"] = import_ms;
  state.counters["saves"] = static_cast<double>(during.ms.size());
  state.counters["failed"] = during.failed;
  state.counters["save_max_ms"] = during.max();
  state.counters["save_p50_ms"] = during.p50();
  state.counters["alone_max_ms"] = alone.max();
  state.counters["alone_p50_ms"] = alone.p50();
  state.counters["max_to_alone"] = during.max() / std::max(alone.max(), 1e-3);
}

}  // namespace

void add() {
  BENCHMARK(BM_SavesBesideAnImport)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(1);
}

}  // namespace import_saves_bench

VELTO_BENCH_GROUP(import_saves, import_saves_bench::add, nullptr)
