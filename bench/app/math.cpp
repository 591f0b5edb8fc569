// Formula layout: a cached layout (what every frame asks for), uncached layouts of a fraction
// and a ten-row align (engine, markup reader and box engine), and the time from program start
// to the first formula laid out, measured on child processes of this program.
//
// References in the same run, for ratios on a noisy machine: shaping one short line through the
// text system's cache (against the cached layout), and a child that starts up the same way, up
// to shaping the window's first text, but lays out no formula (against the start to the first
// formula).
#include <benchmark/benchmark.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <QGuiApplication>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <string>

#include "math/math.h"
#include "support/group.h"

extern char** environ;

namespace math_bench {

namespace {

namespace math = editor::math;

const gui::Hsla kInk = gui::rgb(0x1F2329);

gui::TextSystem& text_system() {
  static gui::TextSystem* ts = [] {
    auto* t = new gui::TextSystem();
    (void)t->add_fonts(math::load_fonts());
    return t;
  }();
  return *ts;
}

std::string align10() {
  std::string s = "\\begin{align}";
  for (int i = 0; i < 10; ++i)
    s += "a_{" + std::to_string(i) + "} &= \\frac{x^{" + std::to_string(i) + "}}{y+" + std::to_string(i) + "} \\\\ ";
  return s + "\\end{align}";
}

void BM_ShapeLineCached(benchmark::State& state) {
  gui::TextRun run;
  run.len = 5;
  run.font.family = "KaTeX_Main";
  benchmark::DoNotOptimize(text_system().shape_line("x+y=z", 18, std::span(&run, 1)));
  for (auto _ : state) benchmark::DoNotOptimize(text_system().shape_line("x+y=z", 18, std::span(&run, 1)));
}

void BM_LayoutCached(benchmark::State& state) {
  const std::string f = state.range(0) ? align10() : "\\frac{a+b}{\\sqrt{c^2+1}}";
  benchmark::DoNotOptimize(math::layout(f, math::is_block(f), kInk, 18, 0, text_system()));
  for (auto _ : state) benchmark::DoNotOptimize(math::layout(f, math::is_block(f), kInk, 18, 0, text_system()));
}

// Each iteration lays out at a size not seen before: a cache miss through the whole pipeline.
// The size goes on from call to call, as the framework calls this more than once.
void BM_LayoutUncached(benchmark::State& state) {
  const std::string f = state.range(0) ? align10() : "\\frac{a+b}{\\sqrt{c^2+1}}";
  static float size = 18;
  for (auto _ : state) {
    size = std::nextafter(size, 100.f);
    benchmark::DoNotOptimize(math::layout(f, math::is_block(f), kInk, size, 0, text_system()));
  }
}

// The engine's share of an uncached layout.
void BM_RenderHtml(benchmark::State& state) {
  const std::string f = state.range(0) ? align10() : "\\frac{a+b}{\\sqrt{c^2+1}}";
  for (auto _ : state) benchmark::DoNotOptimize(math::render_html(f, math::is_block(f)));
}

// Runs this program as a child that starts up and, with `formula`, lays out one formula; the
// time is from the spawn to the child's "ready" line.
double child_seconds(bool formula) {
  int fds[2];
  if (pipe(fds) != 0) return -1;
  posix_spawn_file_actions_t fa;
  posix_spawn_file_actions_init(&fa);
  posix_spawn_file_actions_adddup2(&fa, fds[1], STDOUT_FILENO);
  posix_spawn_file_actions_addclose(&fa, fds[0]);
  std::string mode = std::string("VELTO_MATH_BENCH_CHILD=") + (formula ? "formula" : "none");
  std::vector<char*> env;
  for (char** e = environ; *e; ++e)
    if (std::strncmp(*e, "VELTO_MATH_BENCH_CHILD=", 23) != 0) env.push_back(*e);
  env.push_back(mode.data());
  env.push_back(nullptr);
  // The name picks this group in the program that holds it.
  char self[] = "bench_math";
  char* argv[] = {self, nullptr};
  auto t0 = std::chrono::steady_clock::now();
  pid_t pid = 0;
  int rc = posix_spawn(&pid, "/proc/self/exe", &fa, nullptr, argv, env.data());
  posix_spawn_file_actions_destroy(&fa);
  close(fds[1]);
  if (rc != 0) {
    close(fds[0]);
    return -1;
  }
  char buf[16] = {};
  ssize_t n = read(fds[0], buf, sizeof buf);
  auto t1 = std::chrono::steady_clock::now();
  close(fds[0]);
  int status = 0;
  waitpid(pid, &status, 0);
  if (n <= 0) return -1;
  return std::chrono::duration<double>(t1 - t0).count();
}

void BM_StartToFirstFormula(benchmark::State& state) {
  for (auto _ : state) {
    double s = child_seconds(state.range(0) != 0);
    if (s < 0) {
      state.SkipWithError("child failed");
      return;
    }
    state.SetIterationTime(s);
  }
}

// The child: what start-up does up to the first window's text (the engine loading meanwhile),
// then the first formula.
int child(bool formula) {
  int argc = 1;
  char name[] = "bench_math";
  char* argv[] = {name, nullptr};
  QGuiApplication app(argc, argv);
  if (formula) math::start_engine();
  gui::TextSystem ts;
  (void)ts.add_fonts(math::load_fonts());
  gui::TextRun run;
  const std::string ui = "请输入标题 Untitled";
  run.len = ui.size();
  run.font.fallbacks = {"PingFang SC"};
  benchmark::DoNotOptimize(ts.shape_line(ui, 14, std::span(&run, 1)));
  if (formula && !math::layout("x^2+\\frac{1}{2}", false, kInk, 18, 0, ts)) return 1;
  (void)!write(STDOUT_FILENO, "ready\n", 6);
  std::_Exit(0);  // the time is taken; skip tearing down
}

}  // namespace

int run(int argc, char** argv) {
  setenv("QT_QPA_PLATFORM", "offscreen", 1);
  if (const char* c = std::getenv("VELTO_MATH_BENCH_CHILD")) return child(std::strcmp(c, "formula") == 0);
  QGuiApplication app(argc, argv);
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}

void add() {
  BENCHMARK(BM_ShapeLineCached);
  BENCHMARK(BM_LayoutCached)->Arg(0)->Arg(1)->ArgName("align10");
  BENCHMARK(BM_LayoutUncached)->Arg(0)->Arg(1)->ArgName("align10")->Unit(benchmark::kMillisecond);
  BENCHMARK(BM_RenderHtml)->Arg(0)->Arg(1)->ArgName("align10")->Unit(benchmark::kMillisecond);
  BENCHMARK(BM_StartToFirstFormula)
      ->Arg(0)
      ->Arg(1)
      ->ArgName("formula")
      ->UseManualTime()
      ->Iterations(8)
      ->Unit(benchmark::kMillisecond);
}

}  // namespace math_bench

VELTO_BENCH_GROUP(math, math_bench::add, math_bench::run)
