#include "executor.h"

#include <algorithm>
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
