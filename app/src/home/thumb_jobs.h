#pragma once
// Miniature records are built off the main thread: a card asks for its record, a miss queues
// the document, and the window starts a few builds at a time, newest request first, each from
// a read-only copy of the store. The card draws its blank page until the record arrives.
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "home/thumbs.h"

namespace home {

struct ThumbJob {
  std::string id;
  uint64_t key = 0;
  std::vector<store::Entry> others;  // the other entries of its folder, in display order (as many as a page lists)
};

class ThumbJobs {
 public:
  static constexpr size_t RUNNING = 3;

  // The cached record under the entry's current key; on a miss the document is queued.
  std::shared_ptr<const ThumbContent> request(ThumbCache& cache, ThumbKeys& keys, const store::Entry& entry,
                                              gui::Instant now);
  // The jobs to start now, newest request first, keeping at most RUNNING under way.
  std::vector<ThumbJob> take();
  // A build has ended (its record, if any, is in the cache).
  void done(const std::string& id) { running_.erase(id); }
  bool idle() const { return queue_.empty() && running_.empty(); }
  // The read-only copy of the store that builds read through: one copy serves every build while
  // the listing revision stays the same (the store's index is only read, so builds may share it).
  // `copy` makes a new one.
  template <class Copy>
  std::shared_ptr<const store::Store> reader(uint64_t revision, Copy&& copy) {
    if (!reader_ || reader_revision_ != revision) {
      reader_ = std::make_shared<const store::Store>(copy());
      reader_revision_ = revision;
    }
    return reader_;
  }

 private:
  std::shared_ptr<const store::Store> reader_;
  uint64_t reader_revision_ = 0;
  std::vector<ThumbJob> queue_;  // oldest first
  std::set<std::string> running_;
};

// Builds one record from a store of its own (a document that cannot be loaded gives a record
// with no blocks and no cover). Safe on a background thread.
std::shared_ptr<const ThumbContent> build_job(const store::Store& reader, const ThumbJob& job);

}  // namespace home
