#pragma once
// Tasks: timers, intervals and background jobs. Dropping a Task cancels it.
#include <atomic>
#include <cstddef>
#include <functional>
#include <memory>

#include "platform.h"

namespace gui {

class StopToken {
 public:
  StopToken() : flag_(std::make_shared<std::atomic<bool>>(false)) {}
  explicit StopToken(std::shared_ptr<std::atomic<bool>> f) : flag_(std::move(f)) {}
  bool stop_requested() const { return flag_->load(std::memory_order_relaxed); }

 private:
  std::shared_ptr<std::atomic<bool>> flag_;
};

namespace detail {
// Main-thread state of one task; background threads only see `stop`.
struct TaskState {
  bool cancelled = false, finished = false;
  TimerId timer = 0;
  std::shared_ptr<std::atomic<bool>> stop = std::make_shared<std::atomic<bool>>(false);
  std::function<void()> cancel_fn;
  std::shared_ptr<void> keep;
};
}  // namespace detail

class [[nodiscard]] Task {
 public:
  Task() = default;
  explicit Task(std::shared_ptr<detail::TaskState> s) : s_(std::move(s)) {}
  Task(Task&& o) noexcept : s_(std::move(o.s_)) {}
  Task& operator=(Task&& o) noexcept {
    if (this != &o) {
      cancel();
      s_ = std::move(o.s_);
    }
    return *this;
  }
  Task(const Task&) = delete;
  Task& operator=(const Task&) = delete;
  ~Task() { cancel(); }
  // Lets the task run to its end without this handle.
  void detach() && { s_.reset(); }
  bool is_finished() const { return !s_ || s_->finished; }
  bool is_pending() const { return s_ && !s_->finished && !s_->cancelled; }

 private:
  void cancel() {
    if (!s_ || s_->cancelled || s_->finished) return;
    s_->cancelled = true;
    s_->stop->store(true);
    if (s_->cancel_fn) s_->cancel_fn();
    s_->keep.reset();
  }
  std::shared_ptr<detail::TaskState> s_;
};

// Which workers run a background job: the pool's nicer ones, or for work that may hold a lock
// the window's thread waits for (a library's lock), ones at the window's priority, so that
// the holder is never put behind other work while the window waits.
enum class Lane { Background, Locking };

// A fixed pool of worker threads, max(2, hardware threads - 1), and the locking lane's
// workers: one for each such job under way and one free (kept for later jobs).
class ThreadPool {
 public:
  // How much nicer the workers are than the thread that made the pool (Linux: per thread).
  static constexpr int BACKGROUND_NICE = 10;
  explicit ThreadPool(size_t threads = 0);
  ~ThreadPool();
  void spawn(std::function<void()> job);
  // On the locking lane: at the niceness of the thread that made the pool, at once (a job
  // there never waits for a worker).
  void spawn_locking(std::function<void()> job);
  size_t size() const;

 private:
  // The queue and its threads live in the source file: <thread> and <mutex> would otherwise
  // reach every unit that names a Task.
  struct Queue;
  static void add_locking_worker(Queue* q);
  std::unique_ptr<Queue> queue_;
};

}  // namespace gui
