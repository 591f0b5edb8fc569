/*
 * Turns a termination signal into a call made from Qt's event loop. on_termination_signal() puts
 * one byte into a non-blocking pipe, a QSocketNotifier watches the other end, and drain() empties
 * the pipe before calling the request function. g_signal_fd holds a single descriptor, so one
 * watch at a time receives signals; a watch remembers what it displaced and its destructor puts
 * that back.
 */
#include "qt/qt_termination.h"

#include <fcntl.h>
#include <unistd.h>

#include <QSocketNotifier>
#include <atomic>
#include <cerrno>

#include "qt/qt_platform.h"

namespace gui {

namespace {

// The pipe's write end while a watch is installed; a lock-free atomic is safe to read in a
// signal handler.
std::atomic<int> g_signal_fd{-1};

extern "C" void on_termination_signal(int sig) {
  // The interrupted code may be about to test errno, and write() can change it.
  const int saved = errno;
  const int fd = g_signal_fd.load(std::memory_order_relaxed);
  if (fd >= 0) {
    const unsigned char b = static_cast<unsigned char>(sig);
    // A full pipe already holds a request: dropping this byte loses nothing.
    [[maybe_unused]] ssize_t n = ::write(fd, &b, 1);
  }
  errno = saved;
}

}  // namespace

TerminationWatch::TerminationWatch(std::function<void()> on_request) : on_request_(std::move(on_request)) {
  int fds[2];
  if (::pipe2(fds, O_CLOEXEC | O_NONBLOCK) != 0) return;
  read_fd_ = fds[0];
  write_fd_ = fds[1];
  notifier_ = std::make_unique<QSocketNotifier>(read_fd_, QSocketNotifier::Read);
  QObject::connect(notifier_.get(), &QSocketNotifier::activated, notifier_.get(), [this] { drain(); });
  // Published before the handlers go in: a signal arriving in between would find -1 and be
  // dropped.
  previous_fd_ = g_signal_fd.exchange(write_fd_);
  struct sigaction sa {};
  sa.sa_handler = on_termination_signal;
  sigemptyset(&sa.sa_mask);
  sa.sa_flags = SA_RESTART;
  ::sigaction(SIGTERM, &sa, &old_term_);
  ::sigaction(SIGINT, &sa, &old_int_);
  ::sigaction(SIGHUP, &sa, &old_hup_);
  installed_ = true;
}

TerminationWatch::~TerminationWatch() {
  if (installed_) {
    ::sigaction(SIGTERM, &old_term_, nullptr);
    ::sigaction(SIGINT, &old_int_, nullptr);
    ::sigaction(SIGHUP, &old_hup_, nullptr);
    // The exchange fails, and leaves g_signal_fd alone, if a later watch has put its own
    // descriptor there.
    int mine = write_fd_;
    g_signal_fd.compare_exchange_strong(mine, previous_fd_);
  }
  notifier_.reset();
  if (read_fd_ >= 0) ::close(read_fd_);
  if (write_fd_ >= 0) ::close(write_fd_);
}

void TerminationWatch::drain() {
  unsigned char buf[64];
  bool any = false;
  for (;;) {
    const ssize_t n = ::read(read_fd_, buf, sizeof buf);
    if (n > 0) {
      any = true;
      continue;
    }
    if (n < 0 && errno == EINTR) continue;
    break;
  }
  if (any && on_request_) on_request_();
}

void QtPlatform::on_termination_request(std::function<void()> f) {
  // The old watch goes first: its destructor restores the handlers it found, which would undo a
  // watch installed before that.
  termination_.reset();
  termination_ = std::make_unique<TerminationWatch>(std::move(f));
}

}  // namespace gui
