// The link field's address check on long hostile text: matching time must grow linearly with
// the length (nested label and path repetitions, no backtracking). A plain scan of the same
// bytes is the reference.
#include <benchmark/benchmark.h>

#include <string>

#include "editor/blocks/link_rules.h"
#include "support/group.h"

namespace link_rules_bench {

namespace {

// Many dotted labels and path characters that almost form an address, then a byte that
// makes the whole text fail.
std::string hostile(size_t bytes) {
  std::string s;
  while (s.size() < bytes) s += "a.b-c_d.";
  s += "/?a=b&c=(d)";
  while (s.size() < bytes * 2) s += "x~y";
  s += " \x01";
  return s;
}

void BM_InputCheck(benchmark::State& state) {
  const std::string text = hostile(size_t(state.range(0)) / 2);
  for (auto _ : state) benchmark::DoNotOptimize(editor::link::is_link_input(text));
  state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(text.size()));
}

void BM_ReferenceScan(benchmark::State& state) {
  const std::string text = hostile(size_t(state.range(0)) / 2);
  for (auto _ : state) {
    size_t dots = 0;
    for (char c : text) dots += c == '.';
    benchmark::DoNotOptimize(dots);
  }
  state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(text.size()));
}

}  // namespace

void add() {
  BENCHMARK(BM_InputCheck)->Arg(10 * 1024)->Arg(100 * 1024);
  BENCHMARK(BM_ReferenceScan)->Arg(10 * 1024)->Arg(100 * 1024);
}

}  // namespace link_rules_bench

VELTO_BENCH_GROUP(link_rules, link_rules_bench::add, nullptr)
