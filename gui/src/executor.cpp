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
  // The locking lane: workers at the pool maker's niceness, one more made whenever the last
  // free one takes a job.
  std::condition_variable locking_cv;
  std::deque<std::function<void()>> locking_jobs;
  std::vector<std::thread> locking_workers;
  size_t locking_idle = 0;
};

ThreadPool::ThreadPool(size_t threads) : queue_(std::make_unique<Queue>()) {
  if (threads == 0) {
    size_t hw = std::thread::hardware_concurrency();
    threads = std::max<size_t>(2, hw > 1 ? hw - 1 : 1);
  }
  {
    std::lock_guard lk(queue_->mu);
    add_locking_worker(queue_.get());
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
  queue_->locking_cv.notify_all();
  for (auto& w : queue_->workers) w.join();
  // Made only under the lock, so the list is whole once `stop` is seen.
  std::vector<std::thread> locking;
  {
    std::lock_guard lk(queue_->mu);
    locking.swap(queue_->locking_workers);
  }
  for (auto& w : locking) w.join();
}

size_t ThreadPool::size() const { return queue_->workers.size(); }

void ThreadPool::spawn(std::function<void()> job) {
  {
    std::lock_guard lk(queue_->mu);
    queue_->jobs.push_back(std::move(job));
  }
  queue_->cv.notify_one();
}

void ThreadPool::spawn_locking(std::function<void()> job) {
  {
    std::lock_guard lk(queue_->mu);
    queue_->locking_jobs.push_back(std::move(job));
  }
  queue_->locking_cv.notify_one();
}

void ThreadPool::add_locking_worker(Queue* q) {
  // Made by the pool's maker or by another worker of this lane, so it starts at the maker's
  // niceness: a thread of the nicer workers could not raise its own again. The caller holds
  // the queue's lock.
  q->locking_workers.emplace_back([q] {
    std::unique_lock lk(q->mu);
    for (;;) {
      ++q->locking_idle;
      q->locking_cv.wait(lk, [q] { return q->stop || !q->locking_jobs.empty(); });
      --q->locking_idle;
      if (q->locking_jobs.empty()) return;  // stopped
      std::function<void()> job = std::move(q->locking_jobs.front());
      q->locking_jobs.pop_front();
      // A job here may wait for another's lock: one worker always stays free for the next.
      if (q->locking_idle == 0 && !q->stop) add_locking_worker(q);
      lk.unlock();
      job();
      lk.lock();
    }
  });
}

}  // namespace gui
