// A benchmark program holds the groups of one folder, a group per source file. Only the group
// named on the command line (bench_app <group> ...) or by the link the program was started
// through (bench_<group>) is registered and run, so each group still has a process of its own
// and meets the caches and memory it would meet alone.
#pragma once

namespace bench {

struct Group {
  const char* name;
  void (*add)();                      // registers the group's benchmarks
  int (*run)(int argc, char** argv);  // runs them; null: Google Benchmark's plain main
};

bool add_group(const Group& group);

}  // namespace bench

#define VELTO_BENCH_GROUP(name, add, run)                       \
  [[maybe_unused]] static const bool velto_bench_group_##name = \
      ::bench::add_group({#name, add, run});
