#pragma once
// Miniature records are built off the main thread: a card asks for its record, a miss queues
// the document, and the window starts a few builds at a time, newest request first, each with
// the reading of its file made by the store when it starts. The card draws its blank page until
// the record arrives.
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "home/thumbs.h"

namespace home {

struct ThumbJob {
  std::string id;
  uint64_t key = 0;
  // The other entries of its folder, in display order (as many as a page lists), with what a
  // sub-page row shows of them: id, title and icon.
  std::vector<store::Entry> others;
  // The document's reading (Store::document_read), made when the build starts.
  store::DocumentRead read;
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

 private:
  std::vector<ThumbJob> queue_;  // oldest first
  std::set<std::string> running_;
};

// Builds one record through the job's reading (a document that cannot be loaded gives a record
// with no blocks and no cover). Safe on a background thread.
std::shared_ptr<const ThumbContent> build_job(const ThumbJob& job);

}  // namespace home
