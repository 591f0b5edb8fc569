// One long paragraph ("wordxxxxx " repeated, as a pasted log would be) of 10 KB to 1 MB, alone in
// a document, in a 1280x800 window: opening it (reading the stored file, the editor and its
// first frame's pixels) and a letter typed in its middle up to the next frame's pixels. The
// same text as a code block and as a table cell. Counters: first_ms (cold caches: the first
// open or key of the run), p50_ms and p99_ms (every try, warm after the first), and ms_per_mb
// (p50 over the text's size), which stays flat while the cost grows linearly with the text.
#include <benchmark/benchmark.h>

#include <QImage>
#include <chrono>
#include <cstdlib>
#include <string>
#include <vector>

#include "docxml/docxml.h"
#include "model/table.h"
#include "offscreen.h"
#include "support/editor_window.h"
#include "support/group.h"

namespace long_paragraph_bench {

namespace {

using Clock = std::chrono::steady_clock;
using model::Block;
using model::BlockKind;
using model::RichText;

enum Kind { kParagraph, kCode, kCell };

enum Text { kRepeated, kLog };

// kRepeated: "wordxxxxx " again and again; kLog: log lines run together, whose words and
// numbers keep changing (nothing repeats for the caches to find).
std::string long_text(Text what, size_t bytes) {
  std::string s;
  s.reserve(bytes + 64);
  if (what == kRepeated) {
    while (s.size() < bytes) s += "wordxxxxx ";
    return s;
  }
  static const char* words[] = {"INFO", "WARN", "request", "served", "queue", "depth", "retry", "user", "cache", "miss"};
  uint32_t seed = 1;
  auto next = [&] { return (seed = seed * 1103515245u + 12345u) >> 16; };
  while (s.size() < bytes) {
    s += "2026-12-16 14:" + std::to_string(10 + next() % 50) + ":" + std::to_string(10 + next() % 50) + " ";
    for (int w = 0; w < 6; ++w) {
      s += words[next() % 10];
      s += ' ';
    }
    s += "id=" + std::to_string(next() * 7919u) + " took " + std::to_string(next() % 900) + "ms; ";
  }
  return s;
}

// The stored form of a document whose one long text is a paragraph, a code block or a table cell.
std::string stored(Kind kind, Text what, size_t bytes) {
  model::Document d;
  d.title = RichText::plain("Long");
  std::string text = long_text(what, bytes);
  switch (kind) {
    case kParagraph: d.blocks.push_back(Block::paragraph(text)); break;
    case kCode: d.blocks.push_back(Block(BlockKind::Code{}, RichText::plain(text))); break;
    case kCell: {
      model::Table t;
      t.widths.assign(2, 300.f);
      for (size_t r = 0; r < 2; ++r) {
        std::vector<model::TableCell> row;
        for (size_t c = 0; c < 2; ++c) {
          model::TableCell cell;
          cell.blocks.push_back(Block::paragraph(r == 0 && c == 0 ? text : "cell"));
          row.push_back(std::move(cell));
        }
        t.rows.push_back(std::move(row));
      }
      d.blocks.push_back(Block(BlockKind(std::move(t))));
      break;
    }
  }
  return docxml::serialize(d);
}

// The block that holds the long text.
const Block& long_block(const model::Document& d) {
  const Block& b = d.blocks.at(0);
  if (const auto* t = b.kind.get_if<model::Table>()) return t->rows[0][0].blocks.at(0);
  return b;
}

struct Page : bench::EditorWindow {
  size_t middle = 0;
  explicit Page(const std::string& file) {
    auto doc = docxml::parse(file);
    if (!doc) std::abort();
    middle = long_block(*doc).text.text.size() / 2;
    open(std::move(*doc));
    t.run_until_parked();
  }
  void frame() {
    QImage img = w->image(1);
    benchmark::DoNotOptimize(img.constBits());
  }
  void caret_in_middle() {
    ed.update(t.app(), [&](editor::view::Editor& e, editor::view::Editor::Cx& cx) {
      const model::BlockId id = long_block(e.engine().document()).id;
      e.edit().collapse(editor::core::Pos{id, middle});
      e.changed(w->window(), cx);
    });
    t.run_until_parked();
    frame();
  }
};

double since(Clock::time_point t0) { return std::chrono::duration<double, std::milli>(Clock::now() - t0).count(); }

void report(benchmark::State& state, std::vector<double>& ms, size_t bytes) {
  bench::report_times(state, ms);
  if (!ms.empty()) state.counters["ms_per_mb"] = ms[ms.size() / 2] * 1e6 / double(bytes);
}

void BM_Open(benchmark::State& state) {
  const Kind kind = Kind(state.range(0));
  const size_t bytes = size_t(state.range(2));
  const std::string file = stored(kind, Text(state.range(1)), bytes);
  std::vector<double> ms;
  for (auto _ : state) {
    auto t0 = Clock::now();
    {
      Page p(file);
      p.frame();
      const double d = since(t0);
      state.SetIterationTime(d / 1000);
      ms.push_back(d);
    }
  }
  report(state, ms, bytes);
}

void BM_Key(benchmark::State& state) {
  const Kind kind = Kind(state.range(0));
  const size_t bytes = size_t(state.range(2));
  Page p(stored(kind, Text(state.range(1)), bytes));
  p.caret_in_middle();
  std::vector<double> ms;
  for (auto _ : state) {
    auto t0 = Clock::now();
    p.w->simulate_input("a");
    p.t.run_until_parked();
    p.frame();
    const double d = since(t0);
    state.SetIterationTime(d / 1000);
    ms.push_back(d);
    state.PauseTiming();
    p.w->simulate_keystrokes("backspace");
    p.t.run_until_parked();
    state.ResumeTiming();
  }
  report(state, ms, bytes);
}

}  // namespace

int run(int argc, char** argv) {
  setenv("TPX_NOBLINK", "1", 1);
  return bench::run_offscreen(argc, argv);
}

void add() {
  for (long kind : {kParagraph, kCode, kCell})
    for (long text : {kRepeated, kLog})
      for (long kb : {10, 100, 1000}) {
        const long bytes = kb * 1000;
        benchmark::RegisterBenchmark("BM_Open", BM_Open)
            ->Args({kind, text, bytes})
            ->ArgNames({"kind", "text", "bytes"})
            ->UseManualTime()
            ->Iterations(kb >= 1000 ? 3 : 5)
            ->Unit(benchmark::kMillisecond);
        benchmark::RegisterBenchmark("BM_Key", BM_Key)
            ->Args({kind, text, bytes})
            ->ArgNames({"kind", "text", "bytes"})
            ->UseManualTime()
            ->Iterations(21)
            ->Unit(benchmark::kMillisecond);
      }
}

}  // namespace long_paragraph_bench

VELTO_BENCH_GROUP(long_paragraph, long_paragraph_bench::add, long_paragraph_bench::run)
