/*
 * Collects opening times in memory and writes them to the library index in batches. `note` stores
 * a time under a mutex and starts a background job only if none is scheduled; that job and
 * `write_now` share one loop, which takes the whole batch, writes it with the mutex released and
 * looks again until nothing is left. The writing flag and the condition variable keep the store
 * copy to one thread at a time.
 */
#include "library/opened_times.h"

#include <optional>
#include <utility>

#include "base/log.h"

namespace opened_times {

void OpenedTimes::note(const std::string& id, std::uint64_t when, const Runner& run) {
  {
    std::lock_guard lock(mu_);
    // A newer opening of the same id replaces the older one and starts with a fresh count of
    // tries.
    noted_[id] = Noted{when, 0};
    if (scheduled_) return;
    scheduled_ = true;
  }
  // Runs after the mutex is released, since drain locks it too. The captured shared pointer keeps
  // the object alive until the job ends, so the object must be owned by a shared_ptr.
  run([self = shared_from_this()] { self->drain(true); });
}

void OpenedTimes::write_now() { drain(false); }

bool OpenedTimes::pending() const {
  std::lock_guard lock(mu_);
  // A batch being written has already left noted_, so the flag has to be asked as well.
  return writing_ || !noted_.empty();
}

std::optional<std::string> OpenedTimes::write(const std::map<std::string, Noted>& batch) {
  auto lock = writer_.begin_write();
  if (!lock) return lock.message();
  bool changed = false;
  for (const auto& [id, noted] : batch) {
    // A record another program removed meanwhile is not made again for its time.
    auto it = writer_.index.find(id);
    if (it == writer_.index.end() || it->second.opened == noted.when) continue;
    it->second.opened = noted.when;
    changed = true;
  }
  // Nothing differed, so the index is not saved for nothing.
  if (!changed) return std::nullopt;
  if (auto saved = writer_.save_index(); !saved) return saved.message();
  return std::nullopt;
}

void OpenedTimes::drain(bool scheduled) {
  for (;;) {
    std::map<std::string, Noted> batch;
    {
      std::unique_lock lock(mu_);
      cv_.wait(lock, [&] { return !writing_; });
      if (noted_.empty()) {
        // Cleared under the same lock that found noted_ empty: a later `note` sees false and
        // starts a new job, so no time is left behind. `write_now` leaves the flag alone, as the
        // job may still be on its way.
        if (scheduled) scheduled_ = false;
        return;
      }
      batch = std::exchange(noted_, {});
      writing_ = true;
    }
    const std::optional<std::string> failed = write(batch);
    int given_up = 0;
    {
      std::lock_guard lock(mu_);
      writing_ = false;
      if (failed) {
        for (auto& [id, noted] : batch) {
          // Written here and now there is no later try; a later opening noted meanwhile is
          // written instead.
          if (!scheduled || ++noted.tries >= TRIES)
            ++given_up;
          else
            noted_.try_emplace(id, noted);
        }
      }
    }
    cv_.notify_all();
    if (!failed) continue;
    std::string what = "Could not write the opened time of " + batch.begin()->first;
    // The first id stands for the batch: three ids read as that one "and 2 more".
    if (batch.size() > 1) what += " and " + std::to_string(batch.size() - 1) + " more";
    what += " into the library index";
    if (given_up > 0) what += " (given up for " + std::to_string(given_up) + ")";
    logging::warn("velto_md::library", what + ": " + *failed);
  }
}

}  // namespace opened_times
