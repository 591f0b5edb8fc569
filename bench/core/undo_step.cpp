// The engine's whole cost of one key, the edit with its undo checkpoint, in
// documents of 100, 10,000 and 50,000 paragraphs and in documents whose one
// long text (a paragraph, a code block, a table cell) holds 1 MB.
//
//   step:  keys alternate a letter and Backspace, as in scripts/key-latency.sh,
//          so every key opens an undo step of its own (the kind changes);
//   burst: letters only, which join one step.
//
// Warm: the history is full (every new step also drops the oldest) and the
// heap is in use. Cold: an engine freshly made on the document after the freed
// heap went back to the system; its first key, which makes the history's first
// copy of the document, is reported apart from the 64 keys after it.
//
// After the runs a table gives each case's time per key as a ratio to the same
// key in the 100-paragraph document of the same run: flat is 1.
#include <benchmark/benchmark.h>
#include <malloc.h>

#include <chrono>
#include <cstdio>
#include <map>
#include <memory>
#include <optional>
#include <string>

#include "engine/core.h"
#include "support/group.h"

namespace undo_step_bench {

namespace {

using editor::core::Core;
using editor::core::Pos;
using model::Block;
using model::BlockId;
using K = model::BlockKind;
using Clock = std::chrono::steady_clock;

enum Shape { kParagraphs, kLongParagraph, kLongCode, kLongCell };
constexpr std::size_t kLong = 1 << 20;

model::Document make_doc(Shape shape, std::size_t blocks) {
  model::Document d;
  d.title = model::RichText::plain("Undo steps");
  const std::string line = "Paragraph with enough words to wrap once the page is narrow, 还有一些中文。";
  std::string big;
  if (shape != kParagraphs) {
    big.reserve(kLong);
    while (big.size() < kLong) big += "wordxxxxx ";
  }
  switch (shape) {
    case kParagraphs:
      for (std::size_t i = 0; i < blocks; ++i) {
        if (i % 50 == 0) d.blocks.emplace_back(K::Heading{2, false}, model::RichText::plain(line));
        else d.blocks.push_back(Block::paragraph(line));
      }
      break;
    case kLongParagraph:
      d.blocks.push_back(Block::paragraph(line));
      d.blocks.push_back(Block::paragraph(big));
      d.blocks.push_back(Block::paragraph(line));
      break;
    case kLongCode:
      d.blocks.push_back(Block::paragraph(line));
      d.blocks.emplace_back(K::Code{}, model::RichText::plain(big));
      d.blocks.push_back(Block::paragraph(line));
      break;
    case kLongCell: {
      model::Table t;
      t.widths = {300, 100};
      for (int r = 0; r < 2; ++r) {
        std::vector<model::TableCell> row(2);
        for (int c = 0; c < 2; ++c)
          row[c].blocks.push_back(Block::paragraph(r == 0 && c == 0 ? big : std::string("word")));
        t.rows.push_back(std::move(row));
      }
      d.blocks.push_back(Block::paragraph(line));
      d.blocks.emplace_back(K{std::move(t)});
      d.blocks.push_back(Block::paragraph(line));
      break;
    }
  }
  return d;
}

const model::Document& shared_doc(Shape shape, std::size_t blocks) {
  static std::map<std::pair<int, std::size_t>, model::Document> made;
  auto [it, fresh] = made.try_emplace({shape, blocks});
  if (fresh) it->second = make_doc(shape, blocks);
  return it->second;
}

// The block typed into: mid-document, or the long text.
BlockId target(const Core& c, Shape shape) {
  const auto& blocks = c.document().blocks;
  if (shape == kParagraphs) return blocks[blocks.size() / 2 + 1].id;
  if (shape == kLongCell) return blocks[1].kind.get_if<model::Table>()->rows[0][0].blocks[0].id;
  return blocks[1].id;
}

struct Engine {
  std::shared_ptr<editor::core::Instant> now = std::make_shared<editor::core::Instant>();
  Core core;
  BlockId at;
  bool letter = true;  // the next step key
  int typed = 0;       // letters of the burst so far

  Engine(Shape shape, std::size_t blocks)
      : core(shared_doc(shape, blocks), [n = now] { return *n; }), at(target(core, shape)) {
    core.collapse(Pos{at, core.len_of(at) / 2});
    core.fix_selection();
  }
  // One key of the step rows: a letter, then Backspace.
  void step_key() {
    if (letter) core.insert_text("x");
    else core.backspace();
    letter = !letter;
  }
  // One key of the burst rows. Every 256th key starts the burst again at its
  // beginning, untimed, so that the text stays as long as it was.
  void burst_key() {
    core.insert_text("x");
    ++typed;
  }
  bool burst_full() const { return typed == 256; }
  void burst_reset() {
    for (; typed > 0; --typed) core.backspace();
    *now += std::chrono::seconds(1);
  }
};

enum Mode { kStep, kBurst };

std::map<std::string, double>& results() {
  static std::map<std::string, double> r;
  return r;
}

std::string key_of(Mode mode, Shape shape, std::size_t blocks, const char* phase) {
  static const char* shapes[] = {"paragraphs", "long paragraph", "long code", "long cell"};
  std::string s = std::string(mode == kStep ? "step" : "burst") + " " + phase + " " + shapes[shape];
  if (shape == kParagraphs) s += " " + std::to_string(blocks);
  return s;
}

void BM_Warm(benchmark::State& state) {
  const Mode mode = Mode(state.range(0));
  const Shape shape = Shape(state.range(1));
  const std::size_t blocks = std::size_t(state.range(2));
  Engine e(shape, blocks);
  // Fill the history so that every step drops the oldest.
  for (std::size_t i = 0; i < 2 * editor::core::MAX_UNDO + 2; ++i) e.step_key();
  double total = 0;
  for (auto _ : state) {
    const auto t0 = Clock::now();
    if (mode == kStep) e.step_key();
    else e.burst_key();
    const double s = std::chrono::duration<double>(Clock::now() - t0).count();
    state.SetIterationTime(s);
    total += s;
    if (mode == kBurst && e.burst_full()) {
      state.PauseTiming();
      e.burst_reset();
      state.ResumeTiming();
    }
  }
  results()[key_of(mode, shape, blocks, "warm")] = total / double(state.iterations()) * 1e6;
  state.counters["undo_steps"] = double(e.core.undo_stack().size());
}

// Each iteration: a fresh engine, the heap given back, then the first key and
// the 64 keys after it.
void BM_Cold(benchmark::State& state) {
  const Mode mode = Mode(state.range(0));
  const Shape shape = Shape(state.range(1));
  const std::size_t blocks = std::size_t(state.range(2));
  double first = 0, next = 0;
  for (auto _ : state) {
    state.PauseTiming();
    std::optional<Engine> e;
    e.emplace(shape, blocks);
    malloc_trim(0);
    state.ResumeTiming();
    auto t0 = Clock::now();
    if (mode == kStep) e->step_key();
    else e->burst_key();
    auto t1 = Clock::now();
    for (int i = 0; i < 64; ++i) {
      if (mode == kStep) e->step_key();
      else e->burst_key();
    }
    auto t2 = Clock::now();
    first += std::chrono::duration<double>(t1 - t0).count();
    next += std::chrono::duration<double>(t2 - t1).count() / 64;
    state.SetIterationTime(std::chrono::duration<double>(t2 - t0).count());
    state.PauseTiming();
    e.reset();
    state.ResumeTiming();
  }
  const double n = double(state.iterations());
  state.counters["first_us"] = first / n * 1e6;
  state.counters["next_us"] = next / n * 1e6;
  results()[key_of(mode, shape, blocks, "cold-first")] = first / n * 1e6;
  results()[key_of(mode, shape, blocks, "cold-next")] = next / n * 1e6;
}

void print_ratios() {
  const auto& r = results();
  std::printf("\n%-44s %12s %10s\n", "us per key (ratio to 100 paragraphs)", "us", "ratio");
  for (const char* mode : {"step", "burst"})
    for (const char* phase : {"warm", "cold-first", "cold-next"}) {
      auto ref = r.find(std::string(mode) + " " + phase + " paragraphs 100");
      for (const auto& [name, us] : r) {
        if (!name.starts_with(std::string(mode) + " " + phase + " ")) continue;
        if (ref == r.end()) std::printf("%-44s %12.2f %10s\n", name.c_str(), us, "-");
        else std::printf("%-44s %12.2f %10.2f\n", name.c_str(), us, us / ref->second);
      }
    }
}

int run(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  print_ratios();
  return 0;
}

void add() {
  auto* warm = benchmark::RegisterBenchmark("BM_Warm", BM_Warm);
  auto* cold = benchmark::RegisterBenchmark("BM_Cold", BM_Cold);
  for (long mode : {kStep, kBurst}) {
    for (long blocks : {100L, 10'000L, 50'000L}) {
      warm->Args({mode, kParagraphs, blocks});
      cold->Args({mode, kParagraphs, blocks});
    }
    for (long shape : {kLongParagraph, kLongCode, kLongCell}) {
      warm->Args({mode, shape, 0});
      cold->Args({mode, shape, 0});
    }
  }
  warm->ArgNames({"burst", "shape", "blocks"})->UseManualTime()->Iterations(3000)->Unit(benchmark::kMicrosecond);
  cold->ArgNames({"burst", "shape", "blocks"})->UseManualTime()->Iterations(20)->Unit(benchmark::kMicrosecond);
}

}  // namespace

}  // namespace undo_step_bench

VELTO_BENCH_GROUP(undo_step, undo_step_bench::add, undo_step_bench::run)
