// Shaping speed: a 10,000-word mixed Latin/CJK/emoji paragraph shaped cold (cache emptied each
// time) and from the cache, plus a typical interface line from the cache.
#include <benchmark/benchmark.h>

#include <string>
#include <vector>

#include "support/group.h"
#include "text/text_system.h"

namespace text_bench {

namespace {

// Shapes generated and fixed texts with one text system shared by all the benchmarks. The
// generator starts from a constant, so each paragraph benchmark gets the same 10,000 words. Since
// the caches outlive a benchmark, each one shapes its text once before the loop and then sets the
// cache state it wants: two end_frame() calls for a cold line, clear_caches() to drop the words
// too, or nothing for a cached one. The text run covers the string by its length in bytes, so it
// must be made from the same string that is shaped.
std::string paragraph(size_t words) {
  const char* latin[] = {"document", "editor", "the", "quick", "brown", "fox", "jumps", "over", "lazy", "dog",
                         "markdown", "library", "formula", "table", "caret"};
  const char* cjk[] = {"你好", "世界", "文档", "编辑", "表格", "公式", "标题", "段落"};
  const char* emoji[] = {"\xF0\x9F\x91\x8D", "\xF0\x9F\x8E\x89", "\xF0\x9F\x87\xA8\xF0\x9F\x87\xB3",
                         "\xF0\x9F\x91\xA9\xE2\x80\x8D\xF0\x9F\x92\xBB"};
  std::string s;
  uint32_t x = 12345;
  for (size_t i = 0; i < words; ++i) {
    // Unsigned arithmetic wraps at 2^32, which gives the same sequence everywhere. The first step
    // makes x 3554416254, so r is 54236 % 100 = 36 and the Latin index is 13884438 % 15 = 3: the
    // paragraph begins with "quick".
    x = x * 1103515245u + 12345u;
    uint32_t r = (x >> 16) % 100;
    if (i) s += ' ';
    // Of the 100 values of r, 70 pick a Latin word, 25 a CJK word and 5 an emoji. The divisors 15,
    // 8 and 4 are the array lengths and must change with them.
    if (r < 70) s += latin[(x >> 8) % 15];
    else if (r < 95) s += cjk[(x >> 8) % 8];
    else s += emoji[(x >> 8) % 4];
    // Eight values of r (0, 13, ... 91) put a full-width comma after the word.
    if (r % 13 == 0) s += "，";
  }
  return s;
}

gui::TextSystem& ts() {
  // Never deleted, so no destructor runs at exit, and faces and caches carry over from one
  // benchmark to the next.
  static gui::TextSystem* t = new gui::TextSystem();
  return *t;
}

gui::TextRun run_for(const std::string& s) {
  gui::TextRun r;
  r.len = s.size();
  return r;
}

void BM_ShapeParagraphCold(benchmark::State& state) {
  std::string text = paragraph(10000);
  gui::TextRun r = run_for(text);
  size_t glyphs = ts().shape_line(text, 16, std::span(&r, 1)).layout.glyph_count();  // faces loaded
  for (auto _ : state) {
    // Both calls are inside the timed loop, so their cost is part of the result.
    ts().end_frame();
    ts().end_frame();  // two generations pass: the cache is empty
    auto line = ts().shape_line(text, 16, std::span(&r, 1));
    benchmark::DoNotOptimize(line.layout.width);
  }
  state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(text.size()));
  state.counters["bytes"] = double(text.size());
  state.counters["glyphs"] = double(glyphs);
  // The library multiplies the value by the iterations, divides by the time and inverts the
  // result. For 20,000 glyphs shaped in 10 ms this is 0.02 / 0.01 = 2, inverted 0.5 microseconds
  // per glyph.
  state.counters["us_per_glyph"] =
      benchmark::Counter(double(glyphs) * 1e-6, benchmark::Counter::kIsIterationInvariantRate |
                                                     benchmark::Counter::kInvert);
}

// As above, with the word cache emptied too: every word is shaped by HarfBuzz.
void BM_ShapeParagraphColdNoWords(benchmark::State& state) {
  std::string text = paragraph(10000);
  gui::TextRun r = run_for(text);
  (void)ts().shape_line(text, 16, std::span(&r, 1));
  for (auto _ : state) {
    // Goes further than the two end_frame() calls above, which leave the word cache in place.
    ts().clear_caches();
    auto line = ts().shape_line(text, 16, std::span(&r, 1));
    benchmark::DoNotOptimize(line.layout.width);
  }
  state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(text.size()));
}

void BM_ShapeParagraphCached(benchmark::State& state) {
  std::string text = paragraph(10000);
  gui::TextRun r = run_for(text);
  // Fills the cache that the loop reads, and counts the glyphs outside the timing.
  size_t glyphs = ts().shape_line(text, 16, std::span(&r, 1)).layout.glyph_count();
  for (auto _ : state) {
    auto line = ts().shape_line(text, 16, std::span(&r, 1));
    benchmark::DoNotOptimize(line.layout.width);
  }
  state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(text.size()));
  state.counters["us_per_glyph"] =
      benchmark::Counter(double(glyphs) * 1e-6, benchmark::Counter::kIsIterationInvariantRate |
                                                     benchmark::Counter::kInvert);
}

// One unchanged interface line, re-shaped from the cache as a frame does.
void BM_ShapeLineCached(benchmark::State& state) {
  std::string text = "Quarterly report 季度报告 \xF0\x9F\x93\x88 — draft 3, edited by Lin";
  gui::TextRun r = run_for(text);
  size_t glyphs = ts().shape_line(text, 14, std::span(&r, 1)).layout.glyph_count();
  for (auto _ : state) {
    auto line = ts().shape_line(text, 14, std::span(&r, 1));
    benchmark::DoNotOptimize(line.layout.width);
  }
  state.counters["glyphs"] = double(glyphs);
}

void BM_ShapeLineCold(benchmark::State& state) {
  std::string text = "Quarterly report 季度报告 \xF0\x9F\x93\x88 — draft 3, edited by Lin";
  gui::TextRun r = run_for(text);
  (void)ts().shape_line(text, 14, std::span(&r, 1));
  for (auto _ : state) {
    // Two generations must pass here too before the line has left the cache.
    ts().end_frame();
    ts().end_frame();
    auto line = ts().shape_line(text, 14, std::span(&r, 1));
    benchmark::DoNotOptimize(line.layout.width);
  }
  state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(text.size()));
}

// The paragraph laid out as an interface text element 600 px wide (rows found, line cached).
void BM_WrapParagraph(benchmark::State& state) {
  std::string text = paragraph(10000);
  gui::TextRun r = run_for(text);
  auto lines = ts().shape_text(text, 16, std::span(&r, 1), 600.f);
  for (auto _ : state) {
    auto l = ts().shape_text(text, 16, std::span(&r, 1), 600.f);
    // front() needs at least one line, which the non-empty paragraph provides.
    benchmark::DoNotOptimize(l.front().wraps.size());
  }
  state.counters["rows"] = double(lines.front().row_count());
}

// Latin only, word cache emptied: the cost of HarfBuzz itself on one face.
void BM_ShapeLatinCold(benchmark::State& state) {
  // Grows by whole phrases of 61 bytes until it holds at least 60,000: 984 phrases, or 60,024
  // bytes.
  std::string text;
  while (text.size() < 60000) text += "the quick brown fox jumps over the lazy dog, document editor ";
  gui::TextRun r = run_for(text);
  (void)ts().shape_line(text, 16, std::span(&r, 1));
  for (auto _ : state) {
    ts().clear_caches();
    auto line = ts().shape_line(text, 16, std::span(&r, 1));
    benchmark::DoNotOptimize(line.layout.width);
  }
  state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(text.size()));
}

}  // namespace

void add() {
  BENCHMARK(BM_ShapeParagraphCold)->Unit(benchmark::kMillisecond);
  BENCHMARK(BM_ShapeParagraphColdNoWords)->Unit(benchmark::kMillisecond);
  BENCHMARK(BM_ShapeParagraphCached)->Unit(benchmark::kMicrosecond);
  BENCHMARK(BM_ShapeLineCached)->Unit(benchmark::kNanosecond);
  BENCHMARK(BM_ShapeLineCold)->Unit(benchmark::kMicrosecond);
  BENCHMARK(BM_WrapParagraph)->Unit(benchmark::kMillisecond);
  BENCHMARK(BM_ShapeLatinCold)->Unit(benchmark::kMillisecond);
}

}  // namespace text_bench

// The null runner selects Google Benchmark's plain main, so this group runs without a
// QGuiApplication.
VELTO_BENCH_GROUP(text, text_bench::add, nullptr)
