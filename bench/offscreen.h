// Shared by the benchmark programs that draw: Qt without a display, and the frame-time percentiles.
#pragma once

#include <benchmark/benchmark.h>

#include <QGuiApplication>
#include <algorithm>
#include <cstdlib>
#include <vector>

namespace bench {

// p50 and p99 of the frame times (ms) as counters; sorts `ms`.
inline void report_percentiles(benchmark::State& state, std::vector<double>& ms) {
  if (ms.empty()) return;
  std::sort(ms.begin(), ms.end());
  state.counters["p50_ms"] = ms[ms.size() / 2];
  state.counters["p99_ms"] = ms[std::min(ms.size() - 1, ms.size() * 99 / 100)];
}

// The first time (met with cold caches), then p50 and p99, as counters; sorts `ms`.
inline void report_times(benchmark::State& state, std::vector<double>& ms) {
  if (!ms.empty()) state.counters["first_ms"] = ms.front();
  report_percentiles(state, ms);
}

// Runs the registered benchmarks inside an offscreen QGuiApplication.
inline int run_offscreen(int argc, char** argv) {
  setenv("QT_QPA_PLATFORM", "offscreen", 1);
  QGuiApplication app(argc, argv);
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}

}  // namespace bench
