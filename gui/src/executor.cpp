#include "executor.h"

#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <condition_variable>
#include <deque>
#include <mutex>
#include <thread>
#include <vector>

namespace gui {

struct ThreadPool::Queue {
  std::mutex mu;
  std::condition_variable cv;
  std::deque<std::function<void()>> jobs;
  std::vector<std::thread> workers;
  bool stop = false;
};

ThreadPool::ThreadPool(size_t threads) : queue_(std::make_unique<Queue>()) {
  if (threads == 0) {
    size_t hw = std::thread::hardware_concurrency();
    threads = std::max<size_t>(2, hw > 1 ? hw - 1 : 1);
  }
  for (size_t i = 0; i < threads; ++i) {
    queue_->workers.emplace_back([q = queue_.get()] {
      // Below the window's thread: work of the pool that meets a frame on a busy machine takes
      // the processor after the frame, not half of it during the frame. A thread starts with
      // the niceness of the one that made it.
      const id_t self = static_cast<id_t>(::gettid());
      errno = 0;
      const int nice = ::getpriority(PRIO_PROCESS, self);
      if (errno == 0) (void)::setpriority(PRIO_PROCESS, self, nice + BACKGROUND_NICE);
      for (;;) {
        std::function<void()> job;
        {
          std::unique_lock lk(q->mu);
          q->cv.wait(lk, [q] { return q->stop || !q->jobs.empty(); });
          if (q->stop && q->jobs.empty()) return;
          job = std::move(q->jobs.front());
          q->jobs.pop_front();
        }
        job();
      }
    });
  }
}

ThreadPool::~ThreadPool() {
  {
    std::lock_guard lk(queue_->mu);
    queue_->stop = true;
  }
  queue_->cv.notify_all();
  for (auto& w : queue_->workers) w.join();
}

size_t ThreadPool::size() const { return queue_->workers.size(); }

void ThreadPool::spawn(std::function<void()> job) {
  {
    std::lock_guard lk(queue_->mu);
    queue_->jobs.push_back(std::move(job));
  }
  queue_->cv.notify_one();
}

}  // namespace gui
