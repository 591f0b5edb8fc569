#include "base/log.h"

#include <execinfo.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <array>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <mutex>
#include <system_error>

#include "base/version.h"
#include "store/paths.h"

namespace logging {

namespace fs = std::filesystem;

namespace {

// Set once in init, before any other thread exists, and only read afterwards (on any thread).
int g_fd = -1;
std::optional<fs::path> g_opened;
bool g_initialised = false;
std::mutex g_mutex;
// Set by the first crash report so that the abort that follows does not report again.
std::atomic<bool> g_panicking{false};
// Set once in init, like g_fd.
std::terminate_handler g_previous_terminate = nullptr;

void write_all(int fd, const char* data, size_t size) {
  while (size > 0) {
    ssize_t n = ::write(fd, data, size);
    if (n < 0) {
      if (errno == EINTR) continue;
      return;
    }
    data += n;
    size -= size_t(n);
  }
}

void write_all(int fd, std::string_view s) { write_all(fd, s.data(), s.size()); }

// Unix seconds as text without allocating (also used from signal handlers).
std::string_view seconds_text(std::array<char, 24>& buf) {
  time_t now = ::time(nullptr);
  unsigned long long v = now < 0 ? 0 : static_cast<unsigned long long>(now);
  size_t i = buf.size();
  do {
    buf[--i] = char('0' + v % 10);
    v /= 10;
  } while (v != 0);
  return std::string_view(buf.data() + i, buf.size() - i);
}

void file_prefix(int fd) {
  std::array<char, 24> buf;
  write_all(fd, "[");
  write_all(fd, seconds_text(buf));
  write_all(fd, "] ");
}

// A crash line and a backtrace on standard error and in the file. Only plain writes, so the
// signal handlers can use it.
void report_crash(std::string_view text) {
  void* frames[64];
  int n = ::backtrace(frames, 64);
  write_all(STDERR_FILENO, text);
  write_all(STDERR_FILENO, "\n");
  ::backtrace_symbols_fd(frames, n, STDERR_FILENO);
  if (g_fd >= 0) {
    file_prefix(g_fd);
    write_all(g_fd, text);
    write_all(g_fd, "\n");
    ::backtrace_symbols_fd(frames, n, g_fd);
  }
}

void on_terminate() {
  if (!g_panicking.exchange(true)) {
    std::string message = "terminate called";
    if (std::exception_ptr e = std::current_exception()) {
      try {
        std::rethrow_exception(e);
      } catch (const std::exception& ex) {
        message = std::string("uncaught exception: ") + ex.what();
      } catch (...) {
        message = "uncaught exception";
      }
    }
    report_crash("PANIC " + message);
  }
  if (g_previous_terminate) g_previous_terminate();
  std::abort();
}

const char* signal_name(int sig) {
  switch (sig) {
    case SIGSEGV: return "SIGSEGV";
    case SIGBUS: return "SIGBUS";
    case SIGFPE: return "SIGFPE";
    case SIGILL: return "SIGILL";
    case SIGABRT: return "SIGABRT";
  }
  return "signal";
}

void on_fatal_signal(int sig) {
  if (!g_panicking.exchange(true)) {
    char text[64] = "PANIC fatal signal ";
    std::strncat(text, signal_name(sig), sizeof text - std::strlen(text) - 1);
    report_crash(text);
  }
  // Re-raise with the default action, so the process ends as the signal asks.
  ::signal(sig, SIG_DFL);
  ::raise(sig);
}

void install_crash_hooks() {
  // backtrace() loads its unwinder on first use; do that now rather than inside a crash.
  void* warm[1];
  ::backtrace(warm, 1);
  g_previous_terminate = std::set_terminate(on_terminate);
  // An alternate stack lets a stack overflow still be reported.
  static std::array<char, 64 * 1024> alt_stack;
  stack_t ss{};
  ss.ss_sp = alt_stack.data();
  ss.ss_size = alt_stack.size();
  ::sigaltstack(&ss, nullptr);
  struct sigaction sa {};
  sa.sa_handler = on_fatal_signal;
  sigemptyset(&sa.sa_mask);
  sa.sa_flags = SA_ONSTACK;
  for (int sig : {SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGABRT}) ::sigaction(sig, &sa, nullptr);
}

std::string executable_path() {
  std::error_code ec;
  fs::path p = fs::read_symlink("/proc/self/exe", ec);
  return ec ? std::string() : p.string();
}

}  // namespace

fs::path private_dir() {
  std::error_code ec;
  fs::path tmp = fs::temp_directory_path(ec);
  if (ec) tmp = "/tmp";
  return tmp / ("velto.md-logs-" + std::to_string(::getuid()));
}

fs::path dir() { return store::state_dir().value_or(private_dir()); }

std::optional<Opened> open_in(const fs::path& folder) {
  std::error_code ec;
  fs::create_directories(folder, ec);
  if (ec || !fs::is_directory(folder, ec)) return std::nullopt;
  fs::path path = folder / FILE_NAME;
  struct stat st {};
  if (::lstat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode) && std::uintmax_t(st.st_size) > ROTATE_ABOVE)
    fs::rename(path, folder / OLD_FILE_NAME, ec);  // a failure only means no rotation
  // Never through a link; non-blocking so that a planted FIFO cannot stall the start.
  int fd = ::open(path.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK, 0666);
  if (fd < 0) return std::nullopt;
  if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
    ::close(fd);
    return std::nullopt;
  }
  ::fcntl(fd, F_SETFL, O_APPEND);
  return Opened{fd, path};
}

std::optional<Opened> open_private() {
  fs::path folder = private_dir();
  ::mkdir(folder.c_str(), 0700);
  struct stat st {};
  if (::lstat(folder.c_str(), &st) != 0 || !S_ISDIR(st.st_mode) || st.st_uid != ::geteuid()) return std::nullopt;
  if ((st.st_mode & 077) != 0 && ::chmod(folder.c_str(), 0700) != 0) return std::nullopt;
  return open_in(folder);
}

void init() {
  if (g_initialised) return;
  g_initialised = true;
  fs::path folder = dir();
  std::optional<Opened> file = folder == private_dir() ? open_private() : open_in(folder);
  if (!file) file = open_private();
  if (file) {
    g_fd = file->fd;
    g_opened = file->path;
  }
  install_crash_hooks();
  write("start Velto.md " + std::string(base::version()) + " (" + executable_path() + ")");
}

std::optional<fs::path> opened() { return g_opened; }

void write(std::string_view text) {
  std::string line(text);
  line += '\n';
  write_all(STDERR_FILENO, line);
  if (g_fd < 0) return;
  std::lock_guard lock(g_mutex);
  std::array<char, 24> buf;
  std::string out = "[";
  out += seconds_text(buf);
  out += "] ";
  out += line;
  write_all(g_fd, out);
}

void write_file_only(std::string_view text) {
  std::string out = "[";
  std::array<char, 24> buf;
  out += seconds_text(buf);
  out += "] ";
  out += text;
  out += '\n';
  // Opened for this line whether or not init ran: O_APPEND keeps lines whole either way.
  fs::path folder = dir();
  std::optional<Opened> file = folder == private_dir() ? open_private() : open_in(folder);
  if (!file) file = open_private();
  if (!file) return;
  write_all(file->fd, out);
  ::close(file->fd);
}

std::string fatal_line(std::string_view context, std::string_view error, const fs::path& log) {
  std::string s = "ERROR ";
  s += context;
  s += ": ";
  s += error;
  s += " (log: ";
  s += log.string();
  s += ")";
  return s;
}

void error_line(std::string_view context, std::string_view error) {
  fs::path log = g_opened ? *g_opened : dir() / FILE_NAME;
  write(fatal_line(context, error, log));
}

void fatal(std::string_view context, std::string_view error) {
  error_line(context, error);
  ::_exit(1);
}

void panic(std::string_view message, std::source_location where) {
  if (!g_panicking.exchange(true)) {
    std::string text = "PANIC ";
    text += message;
    text += " at ";
    text += where.file_name();
    text += ":";
    text += std::to_string(where.line());
    report_crash(text);
  }
  std::abort();
}

std::string_view level_name(Level level) {
  switch (level) {
    case Level::Error: return "ERROR";
    case Level::Warn: return "WARN";
    case Level::Info: return "INFO";
    case Level::Debug: return "DEBUG";
    case Level::Trace: return "TRACE";
  }
  return "INFO";
}

bool Logger::enabled(Level level, std::string_view target) {
  if (level == Level::Error || level == Level::Warn) return true;
  return target.substr(0, 8) == "velto_md";
}

void Logger::log(Level level, std::string_view target, std::string_view message) {
  if (!enabled(level, target)) return;
  std::string line(level_name(level));
  line += ' ';
  line += target;
  line += ": ";
  line += message;
  write(line);
}

void log(Level level, std::string_view target, std::string_view message) {
  if (level == Level::Debug || level == Level::Trace) return;  // above the ceiling
  Logger::log(level, target, message);
}

}  // namespace logging
