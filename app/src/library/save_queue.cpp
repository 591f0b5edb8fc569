#include "library/save_queue.h"

namespace save_queue {

bool Job::finished() const { return state_.load(std::memory_order_acquire) == State::Finished; }

std::optional<Outcome> Job::take() {
  if (!finished() || taken_) return std::nullopt;
  taken_ = true;
  return std::move(outcome_);
}

std::shared_ptr<Job> SaveQueue::submit(std::string id, std::uint64_t generation, editor::core::SnapshotPtr doc,
                                       const Runner& run, std::function<void()> notify) {
  auto job = std::make_shared<Job>(std::move(id), generation, std::move(doc));
  job->notify_ = std::move(notify);
  Runner use;
  {
    std::lock_guard lock(mu_);
    jobs_.push_back(job);
    last_runner_ = elsewhere ? elsewhere : run;
    use = last_runner_;
  }
  use([self = shared_from_this()] { self->drain(); });
  return job;
}

std::shared_ptr<Job> SaveQueue::claim() {
  for (const auto& j : jobs_)
    if (j->state_.load(std::memory_order_relaxed) == Job::State::Running) return nullptr;
  for (const auto& j : jobs_) {
    if (j->state_.load(std::memory_order_relaxed) == Job::State::Queued) {
      j->state_.store(Job::State::Running, std::memory_order_relaxed);
      return j;
    }
  }
  return nullptr;
}

void SaveQueue::execute(Job& job) {
  Outcome out;
  {
    // The whole document is put together here, off the main thread. Its shared blocks tell
    // the writer which blocks did not change since the last save.
    const model::Document doc = job.doc_->document();
    const markdown::BlockTokens tokens(job.doc_->blocks.begin(), job.doc_->blocks.end());
    job.doc_.reset();
    out.title = doc.title.plain_text();
    out.icon = doc.icon;
    out.text = std::make_shared<const std::string>(doc.plain_text());
    out.reminders = doc.reminders();
    out.links = doc.doc_links();
    if (before_write) before_write(job);
    out.saved = writer_.save(job.id, doc, &tokens);
  }
  {
    std::lock_guard lock(mu_);
    job.outcome_ = std::move(out);
    job.state_.store(Job::State::Finished, std::memory_order_release);
  }
  cv_.notify_all();
}

void SaveQueue::drain() {
  for (;;) {
    std::shared_ptr<Job> job;
    {
      std::lock_guard lock(mu_);
      job = claim();
    }
    if (!job) return;
    execute(*job);
  }
}

void SaveQueue::finish_through(const std::shared_ptr<Job>& job) {
  bool told = false;
  for (;;) {
    std::shared_ptr<Job> next;
    {
      std::unique_lock lock(mu_);
      if (job->finished()) break;
      next = claim();
      if (!next) {
        // The save before it runs on another thread.
        if (!told && on_wait) {
          told = true;
          lock.unlock();
          on_wait();
          continue;
        }
        cv_.wait(lock, [&] {
          for (const auto& j : jobs_)
            if (j->state_.load(std::memory_order_relaxed) == Job::State::Running) return false;
          return true;
        });
        continue;
      }
    }
    execute(*next);
  }
  // A worker that found this thread saving has left: the saves queued after `job` need one.
  Runner run;
  {
    std::lock_guard lock(mu_);
    bool queued = false, running = false;
    for (const auto& j : jobs_) {
      queued |= j->state_.load(std::memory_order_relaxed) == Job::State::Queued;
      running |= j->state_.load(std::memory_order_relaxed) == Job::State::Running;
    }
    if (queued && !running) run = last_runner_;
  }
  if (run) run([self = shared_from_this()] { self->drain(); });
}

void SaveQueue::notify_finished() {
  for (;;) {
    std::shared_ptr<Job> job;
    {
      std::lock_guard lock(mu_);
      if (jobs_.empty() || !jobs_.front()->finished()) return;
      job = std::move(jobs_.front());
      jobs_.pop_front();
    }
    if (!job->taken_ && job->notify_) job->notify_();
  }
}

}  // namespace save_queue
