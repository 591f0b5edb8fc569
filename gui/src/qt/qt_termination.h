#pragma once
// SIGTERM, SIGINT and SIGHUP (a session's logout, kill, Ctrl+C in a terminal, the terminal
// closed) take the program's quit path. The signal handler only writes the signal's number into a pipe; the event loop reads
// it and asks the application, where saving and quitting are safe.
#include <csignal>
#include <functional>
#include <memory>

class QSocketNotifier;

namespace gui {

class TerminationWatch {
 public:
  // Installs the handlers; `on_request` runs from the event loop, once per batch of signals.
  explicit TerminationWatch(std::function<void()> on_request);
  // Puts back the handlers (and the watch) that were there before.
  ~TerminationWatch();
  TerminationWatch(const TerminationWatch&) = delete;
  TerminationWatch& operator=(const TerminationWatch&) = delete;
  // False when the pipe could not be made: the signals keep their earlier meaning.
  bool installed() const { return installed_; }

 private:
  void drain();

  std::function<void()> on_request_;
  int read_fd_ = -1, write_fd_ = -1, previous_fd_ = -1;
  std::unique_ptr<QSocketNotifier> notifier_;
  struct sigaction old_term_{}, old_int_{}, old_hup_{};
  bool installed_ = false;
};

}  // namespace gui
