#include "home/thumb_jobs.h"

#include <algorithm>

#include "store/paths.h"

namespace home {

std::shared_ptr<const ThumbContent> ThumbJobs::request(ThumbCache& cache, ThumbKeys& keys, const store::Entry& entry,
                                                       gui::Instant now) {
  const uint64_t key = keys.key(entry);
  if (auto record = cache.get(entry.id, key, now)) return record;
  if (running_.count(entry.id)) return nullptr;
  const auto queued = std::find_if(queue_.begin(), queue_.end(), [&](const ThumbJob& j) { return j.id == entry.id; });
  if (queued != queue_.end() && queued->key == key) {
    // Asked again: it becomes the newest request, without copying its folder's entries again.
    std::rotate(queued, queued + 1, queue_.end());
    return nullptr;
  }
  if (queued != queue_.end()) queue_.erase(queued);
  ThumbJob job{entry.id, key, {}, {}};
  // A page lists no more entries than its block budget; a row shows an entry's title and icon.
  for (const store::Entry* o : keys.others(entry, THUMB_BUDGET)) {
    store::Entry& row = job.others.emplace_back();
    row.id = o->id;
    row.title = o->title;
    row.icon = o->icon;
  }
  queue_.push_back(std::move(job));
  // Cards scrolled far away lose their turn.
  if (queue_.size() > 64) queue_.erase(queue_.begin());
  return nullptr;
}

std::vector<ThumbJob> ThumbJobs::take() {
  std::vector<ThumbJob> out;
  while (running_.size() < RUNNING && !queue_.empty()) {
    running_.insert(queue_.back().id);
    out.push_back(std::move(queue_.back()));
    queue_.pop_back();
  }
  return out;
}

std::shared_ptr<const ThumbContent> build_job(const ThumbJob& job) {
  std::vector<const store::Entry*> others;
  for (const store::Entry& e : job.others) others.push_back(&e);
  const ImageSizer size_of = [&job](std::string_view source) -> std::optional<PixelSize> {
    if (auto path = store::image_path_in(job.read.library(), source)) return image_file_size(*path);
    return std::nullopt;
  };
  auto read = job.read.run();
  return build_thumb(read ? &read->doc : nullptr, others, size_of);
}

}  // namespace home
