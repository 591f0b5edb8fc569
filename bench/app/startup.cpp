// Cold start to the first frame: the program is started again and again and the time from
// exec to its "first frame" log line is taken, offscreen and under Xvfb, on the guide library,
// on a library of 10,000 documents and on one whose newest document is about 50 MB (that
// frame shows the document's start); each start is a new process, so every start is cold
// for the program and warm for the file cache. Median and p95 come from the repetitions.
// Starting /bin/true the same way is the reference for what making a process costs here.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "store/records.h"
#include "support/group.h"

extern char** environ;

namespace startup_bench {

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

constexpr int kRepetitions = 15;

struct Child {
  pid_t pid = -1;
  int out = -1;  // the child's standard error and output
};

Child spawn(const std::vector<std::string>& argv, const std::map<std::string, std::optional<std::string>>& env) {
  int fds[2];
  if (::pipe2(fds, O_CLOEXEC) != 0) return {};
  std::map<std::string, std::string> vars;
  for (char** e = environ; *e; ++e) {
    std::string s = *e;
    size_t eq = s.find('=');
    if (eq != std::string::npos) vars[s.substr(0, eq)] = s.substr(eq + 1);
  }
  for (const auto& [k, v] : env) {
    if (v) vars[k] = *v;
    else vars.erase(k);
  }
  std::vector<std::string> env_text;
  for (const auto& [k, v] : vars) env_text.push_back(k + "=" + v);
  std::vector<char*> envp, args;
  for (auto& s : env_text) envp.push_back(s.data());
  envp.push_back(nullptr);
  std::vector<std::string> argv_copy = argv;
  for (auto& s : argv_copy) args.push_back(s.data());
  args.push_back(nullptr);
  posix_spawn_file_actions_t fa;
  posix_spawn_file_actions_init(&fa);
  posix_spawn_file_actions_adddup2(&fa, fds[1], STDOUT_FILENO);
  posix_spawn_file_actions_adddup2(&fa, fds[1], STDERR_FILENO);
  pid_t pid = -1;
  int rc = posix_spawn(&pid, args[0], &fa, nullptr, args.data(), envp.data());
  posix_spawn_file_actions_destroy(&fa);
  ::close(fds[1]);
  if (rc != 0) {
    ::close(fds[0]);
    return {};
  }
  return {pid, fds[0]};
}

// Reads the child's output until a line holds `marker`; false at its end or after 60 s.
bool wait_for_line(int fd, const std::string& marker) {
  std::string buf;
  auto deadline = Clock::now() + std::chrono::seconds(60);
  while (Clock::now() < deadline) {
    pollfd p{fd, POLLIN, 0};
    int left = int(std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count());
    if (::poll(&p, 1, std::max(left, 1)) <= 0) continue;
    char chunk[4096];
    ssize_t n = ::read(fd, chunk, sizeof chunk);
    if (n <= 0) return false;
    buf.append(chunk, size_t(n));
    if (buf.find(marker) != std::string::npos) return true;
  }
  return false;
}

void end(Child& c) {
  ::kill(c.pid, SIGKILL);
  ::waitpid(c.pid, nullptr, 0);
  ::close(c.out);
}

struct Setup {
  fs::path root;
  fs::path guides, large, huge, tmp;
  std::optional<std::string> display;  // of our own Xvfb
  pid_t xvfb = -1;

  Setup() {
    std::string templ = (fs::temp_directory_path() / "velto-bench-XXXXXX").string();
    if (!::mkdtemp(templ.data())) std::abort();
    root = templ;
    guides = root / "guides";
    large = root / "large";
    huge = root / "huge";
    tmp = root / "tmp";
    fs::create_directories(tmp);
    write_large_library();
    write_huge_document();
    start_xvfb();
  }
  ~Setup() {
    if (xvfb > 0) {
      ::kill(xvfb, SIGTERM);
      ::waitpid(xvfb, nullptr, 0);
    }
    std::error_code ec;
    fs::remove_all(root, ec);
  }

  // 10,000 short documents at the top level.
  void write_large_library() {
    fs::create_directories(large / "docs");
    store::Index index;
    for (int i = 0; i < 10000; ++i) {
      char id[40];
      std::snprintf(id, sizeof id, "00000000-0000-4000-8000-%012d", i);
      std::ofstream(large / "docs" / (std::string(id) + ".xml"))
          << "<title>Document " << i << "</title>\n<p>Some text of document " << i << ".</p>\n";
      store::Meta m = store::Meta::fresh(1767225600 + uint64_t(i));
      m.root_order = uint64_t(i + 1);
      index[id] = m;
    }
    std::ofstream(large / "index.json") << store::to_json(index);
    std::ofstream(large / "format.json") << store::to_json(store::FormatMarker{});
  }

  // One document of about 50 MB: 560,000 paragraphs, every 50th a heading.
  void write_huge_document() {
    fs::create_directories(huge / "docs");
    const std::string id = "00000000-0000-4000-8000-000000000001";
    {
      std::ofstream out(huge / "docs" / (id + ".xml"));
      out << "<title>Large</title>\n";
      for (int i = 0; i < 560000; ++i) {
        const char* tag = i % 50 == 0 ? "h2" : "p";
        out << '<' << tag << ">Paragraph " << i
            << " with enough words to wrap once the page is narrow, and some more of them.</" << tag << ">\n";
      }
    }
    store::Index index;
    index[id] = store::Meta::fresh(1767225600);
    std::ofstream(huge / "index.json") << store::to_json(index);
    std::ofstream(huge / "format.json") << store::to_json(store::FormatMarker{});
  }

  void start_xvfb() {
    if (::access("/usr/bin/Xvfb", X_OK) != 0) return;
    int fds[2];
    if (::pipe(fds) != 0) return;
    std::string fd = std::to_string(fds[1]);
    std::vector<std::string> argv = {"/usr/bin/Xvfb", "-displayfd", fd, "-screen", "0", "1920x1080x24", "-nolisten", "tcp"};
    std::vector<char*> args;
    for (auto& s : argv) args.push_back(s.data());
    args.push_back(nullptr);
    posix_spawn_file_actions_t fa;
    posix_spawn_file_actions_init(&fa);
    posix_spawn_file_actions_addopen(&fa, STDERR_FILENO, "/dev/null", O_WRONLY, 0);
    int rc = posix_spawn(&xvfb, args[0], &fa, nullptr, args.data(), environ);
    posix_spawn_file_actions_destroy(&fa);
    ::close(fds[1]);
    if (rc != 0) {
      xvfb = -1;
      ::close(fds[0]);
      return;
    }
    char number[16] = {};
    ssize_t n = ::read(fds[0], number, sizeof number - 1);
    ::close(fds[0]);
    if (n > 0) display = ":" + std::string(number, size_t(n - (number[n - 1] == '\n')));
  }

  std::map<std::string, std::optional<std::string>> env(bool xvfb_platform, const fs::path& library) const {
    std::map<std::string, std::optional<std::string>> e = {
        {"VELTO_MD_HOME", library.string()}, {"VELTO_MD_LOG_DIR", (root / "logs").string()},
        {"TMPDIR", tmp.string()},  // its own single-instance socket
    };
    if (xvfb_platform) {
      e["QT_QPA_PLATFORM"] = "xcb";
      e["DISPLAY"] = display;
    } else {
      e["QT_QPA_PLATFORM"] = "offscreen";
    }
    return e;
  }
};

Setup& setup() {
  static Setup s;
  return s;
}

double p95(const std::vector<double>& v) {
  if (v.empty()) return 0;
  std::vector<double> s = v;
  std::sort(s.begin(), s.end());
  return s[std::min(s.size() - 1, size_t(double(s.size()) * 0.95))];
}

// Exec to the first frame of one start; none when the program showed no frame.
std::optional<double> start_once(bool xvfb_platform, const fs::path& library) {
  auto t0 = Clock::now();
  Child c = spawn({VELTO_MD_EXE}, setup().env(xvfb_platform, library));
  if (c.pid < 0) return std::nullopt;
  bool seen = wait_for_line(c.out, "INFO velto_md::startup: first frame");
  auto t1 = Clock::now();
  end(c);
  if (!seen) return std::nullopt;
  return std::chrono::duration<double>(t1 - t0).count();
}

// Args: {0 offscreen | 1 Xvfb, 0 guide library | 1 10,000 documents | 2 a 50 MB document}.
void BM_ColdStartToFirstFrame(benchmark::State& state) {
  bool xvfb = state.range(0) == 1;
  const fs::path library = state.range(1) == 2 ? setup().huge : state.range(1) == 1 ? setup().large : setup().guides;
  if (xvfb && !setup().display) {
    state.SkipWithError("Xvfb is not available");
    return;
  }
  // The guide library is seeded by its first start, which is not measured.
  if (!fs::exists(library / "format.json")) start_once(xvfb, library);
  for (auto _ : state) {
    auto secs = start_once(xvfb, library);
    if (!secs) {
      state.SkipWithError("the program showed no first frame");
      return;
    }
    state.SetIterationTime(*secs);
  }
}

// The reference: making and ending a process that does nothing.
void BM_SpawnTrue(benchmark::State& state) {
  for (auto _ : state) {
    auto t0 = Clock::now();
    Child c = spawn({"/bin/true"}, {});
    char b[64];
    while (::read(c.out, b, sizeof b) > 0) {
    }
    ::waitpid(c.pid, nullptr, 0);
    ::close(c.out);
    state.SetIterationTime(std::chrono::duration<double>(Clock::now() - t0).count());
  }
}

}  // namespace

void add() {
  BENCHMARK(BM_ColdStartToFirstFrame)
      ->ArgNames({"xvfb", "large"})
      ->Args({0, 0})
      ->Args({1, 0})
      ->Args({0, 1})
      ->Args({1, 1})
      ->Args({0, 2})
      ->Args({1, 2})
      ->UseManualTime()
      ->Iterations(1)
      ->Repetitions(kRepetitions)
      ->ComputeStatistics("p95", p95)
      ->ReportAggregatesOnly(true)
      ->Unit(benchmark::kMillisecond);
  BENCHMARK(BM_SpawnTrue)
      ->UseManualTime()
      ->Iterations(1)
      ->Repetitions(kRepetitions)
      ->ComputeStatistics("p95", p95)
      ->ReportAggregatesOnly(true)
      ->Unit(benchmark::kMillisecond);
}

}  // namespace startup_bench

VELTO_BENCH_GROUP(startup, startup_bench::add, nullptr)
