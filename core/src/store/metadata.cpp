// Small operations on one document's index record.

#include <sys/stat.h>

#include "store/store.h"

namespace store {

namespace {

// Edits or reads single index records by id. The setters take the write lock, change the record in
// memory, then save the whole index, handing back the error of whichever step failed. An unknown
// id changes nothing, yet the index is still saved.
template <class Change>
Status change_record(Store& s, const std::string& id, Change change) {
  auto lock = s.begin_write();
  if (!lock) return std::move(lock).error();
  if (auto it = s.index.find(id); it != s.index.end()) change(it->second);
  return s.save_index();
}

}  // namespace

Status Store::set_pinned(const std::string& id, bool pinned) {
  return change_record(*this, id, [&](Meta& m) { m.pinned = pinned; });
}

// Returns what was stored: the current time when starring, 0 when unstarring. An unknown id yields
// the same value with no record changed.
Result<std::uint64_t> Store::set_starred(const std::string& id, bool starred) {
  auto lock = begin_write();
  if (!lock) return std::move(lock).error();
  std::uint64_t value = starred ? now() : 0;
  if (auto it = index.find(id); it != index.end()) it->second.starred = value;
  if (auto st = save_index(); !st) return std::move(st).error();
  return value;
}

Status Store::set_width(const std::string& id, PageWidth width) {
  return change_record(*this, id, [&](Meta& m) { m.width = width; });
}

Status Store::set_catalogue(const std::string& id, bool shown) {
  return change_record(*this, id, [&](Meta& m) { m.catalogue_closed = !shown; });
}

Status Store::set_refs_hidden(const std::string& id, bool hidden) {
  return change_record(*this, id, [&](Meta& m) { m.refs_hidden = hidden; });
}

// Empty when the lock fails or the id is unknown. A failed save does not stop the updated record
// from being returned.
std::optional<Meta> Store::touch(const std::string& id) {
  auto lock = begin_write();
  if (!lock) return std::nullopt;
  auto it = index.find(id);
  if (it == index.end()) return std::nullopt;
  it->second.opened = now();
  Meta copy = it->second;
  (void)save_index();
  return copy;
}

// A folder needs only its record; a document must also have a file that stat can reach.
bool Store::index_has(const std::string& id) const {
  auto it = index.find(id);
  if (it == index.end()) return false;
  if (it->second.folder) return true;
  fs::path p = path(id);
  struct stat st;
  return !p.empty() && ::stat(p.c_str(), &st) == 0;
}

// Files that stat cannot reach count as 0: a 1000-byte document with a 500-byte image and a
// missing one gives 1500.
std::uint64_t Store::size_of(const std::string& id, const model::Document& doc) const {
  auto size = [](const fs::path& p) -> std::uint64_t {
    struct stat st;
    if (p.empty() || ::stat(p.c_str(), &st) != 0) return 0;
    return static_cast<std::uint64_t>(st.st_size);
  };
  std::uint64_t total = size(path(id));
  for (const auto& source : doc.asset_sources())
    if (auto p = image_path(source)) total += size(*p);
  return total;
}

}  // namespace store
