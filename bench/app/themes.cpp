// Theme parsing and the per-frame style lookups.
#include <benchmark/benchmark.h>

#include "support/group.h"
#include "themes/editor_theme.h"
#include "themes/theme.h"
#include "themes/themes.h"

namespace themes_bench {

namespace {

// The text is fetched once ahead of the loop, so only parsing is timed. Bytes are iterations times
// the text's length, which gives a throughput.
void BM_ParseBuiltin(benchmark::State& state) {
  auto text = *themes::builtin_text("tessaly");
  for (auto _ : state) benchmark::DoNotOptimize(themes::parse(text, {}));
  state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(text.size()));
}

void BM_LookupAllKeys(benchmark::State& state) {
  auto parsed = themes::parse(*themes::builtin_text("osgrove"), {});
  const themes::Style& s = parsed->style;
  // DARK is shared by the whole process, so it is set back to false after the loop; otherwise the
  // benchmarks that run later would inherit the dark setting.
  theme::DARK.store(state.range(0) != 0);
  for (auto _ : state) {
    for (const auto& row : themes::PROPS()) {
      benchmark::DoNotOptimize(s.num(row.key));
      benchmark::DoNotOptimize(s.color(row.key));
    }
  }
  theme::DARK.store(false);
  // Each row is asked for both a number and a colour, whatever kind it holds, hence two items per
  // row.
  state.SetItemsProcessed(int64_t(state.iterations()) * 2 * int64_t(themes::PROPS().size()));
}

void BM_EditorTokens(benchmark::State& state) {
  for (auto _ : state) {
    benchmark::DoNotOptimize(editor_theme::Theme::text());
    benchmark::DoNotOptimize(editor_theme::heading_metrics(2));
  }
}

}  // namespace

void add() {
  BENCHMARK(BM_ParseBuiltin);
  BENCHMARK(BM_LookupAllKeys)->Arg(0)->Arg(1);
  BENCHMARK(BM_EditorTokens);
}

}  // namespace themes_bench

VELTO_BENCH_GROUP(themes, themes_bench::add, nullptr)
