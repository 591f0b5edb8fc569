// The main of each benchmark program: picks the group to run.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <string_view>
#include <vector>

#include "support/group.h"

namespace bench {
namespace {

// Collects the groups and runs the one asked for. The groups register themselves from static
// initialisers, whose order across source files is not fixed, so the list is made on first use.
// main() then finds a group by program name or first argument, adds its benchmarks and calls its
// runner.
std::vector<Group>& groups() {
  static std::vector<Group> all;
  return all;
}

const Group* find(std::string_view name) {
  for (const Group& g : groups())
    if (name == g.name) return &g;
  return nullptr;
}

int run_plain(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}

}  // namespace

bool add_group(const Group& group) {
  groups().push_back(group);
  return true;
}

}  // namespace bench

int main(int argc, char** argv) {
  std::string_view self = argv[0];
  if (auto slash = self.rfind('/'); slash != std::string_view::npos) self.remove_prefix(slash + 1);
  const bench::Group* group = nullptr;
  if (self.starts_with("bench_")) group = bench::find(self.substr(6));
  // Tried only when the program's name gave no group. "bench_app frame --x" is then passed on as
  // "bench_app --x".
  if (!group && argc > 1 && (group = bench::find(argv[1]))) {
    // The group's name is not one of Google Benchmark's flags.
    argv[1] = argv[0];
    --argc;
    ++argv;
  }
  if (!group) {
    std::fprintf(stderr, "usage: %s <group> [benchmark flags]\ngroups:", argv[0]);
    for (const bench::Group& g : bench::groups()) std::fprintf(stderr, " %s", g.name);
    std::fprintf(stderr, "\n");
    return 2;
  }
  group->add();
  return group->run ? group->run(argc, argv) : bench::run_plain(argc, argv);
}
