#pragma once
// The times documents and folders were opened, written into the library's index behind the
// windows: opening never waits for the library lock, which library work may hold for seconds.
// One write takes every time noted since the last, off the main thread, with its own copy of
// the store; a write that fails is logged and tried again a few times before it is given up.
//
// Main thread: note and write_now. The writes run where the runner given to note puts them.
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>

#include "store/store.h"

namespace opened_times {

class OpenedTimes : public std::enable_shared_from_this<OpenedTimes> {
 public:
  // Starts `work` on another thread.
  using Runner = std::function<void(std::function<void()> work)>;
  // A write is tried this often before its times are given up.
  static constexpr int TRIES = 3;

  explicit OpenedTimes(store::Store writer) : writer_(std::move(writer)) {}
  OpenedTimes(const OpenedTimes&) = delete;
  OpenedTimes& operator=(const OpenedTimes&) = delete;

  // Notes that `id` was opened at `when` (Unix seconds) and, unless a write is under way (which
  // takes it along), starts one with `run`.
  void note(const std::string& id, std::uint64_t when, const Runner& run);
  // Writes what is noted here and now, after the write under way if any, trying once: at the
  // end of a window or of the program.
  void write_now();
  // Whether times wait to be written (tests).
  bool pending() const;

 private:
  struct Noted {
    std::uint64_t when = 0;
    int tries = 0;
  };
  // Writes until nothing is noted, one write at a time: as the job `note` started
  // (`scheduled`, tried again after a failure), or here and now (tried once).
  void drain(bool scheduled);
  // One write of `batch` under the library lock; the failure's message, or none.
  std::optional<std::string> write(const std::map<std::string, Noted>& batch);

  mutable std::mutex mu_;
  std::condition_variable cv_;
  std::map<std::string, Noted> noted_;
  bool scheduled_ = false;  // a job started by note has not finished
  bool writing_ = false;    // a write is under way
  store::Store writer_;  // used by one write at a time
};

}  // namespace opened_times
