/*
 * Handles ticking several sidebar entries and copying or deleting them together. The ticked ids
 * live in host.batch(): no value means batch mode is off, while an empty list means it is on with
 * nothing ticked. Ticks are stored as bare ids, so the actions go through checked(), which matches
 * them against the current listing first.
 */
#include <algorithm>

#include "base/localize.h"
#include "sidebar/ops.h"

namespace sidebar {

namespace {

bool contains(const std::vector<std::string>& list, const std::string& id) {
  return std::find(list.begin(), list.end(), id) != list.end();
}

// Entries that batch selection can reach: tree rows, never files outside the library.
bool selectable(const store::Entry& e) { return !e.meta.path; }

}  // namespace

// Ticking the first entry also turns batch mode on. The result is false only when a new id meets a
// full list; since unticking is tried first, it still works at the limit. Redrawing is left to the
// caller.
bool toggle_check(Host& host, const std::string& id) {
  host.collapsed()[1] = false;
  auto& batch = host.batch();
  if (!batch) batch.emplace();
  auto it = std::find(batch->begin(), batch->end(), id);
  if (it != batch->end()) {
    batch->erase(it);
    return true;
  }
  if (batch->size() >= BATCH_LIMIT) return false;
  batch->push_back(id);
  return true;
}

// The result follows the listing, not the order of ticking: ticks c, a over a listing a, b, c give
// a, c. Ids that have left the listing drop out.
std::vector<std::string> checked(Host& host) {
  std::vector<std::string> out;
  const auto& batch = host.batch();
  if (!batch) return out;
  for (const store::Entry& e : host.listing())
    if (contains(*batch, e.id)) out.push_back(e.id);
  return out;
}

// In a library with more selectable entries than BATCH_LIMIT, a full list already counts as all.
// Without n > 0, an empty library would count as fully ticked.
bool batch_all(Host& host) {
  const auto& batch = host.batch();
  const size_t n = batch ? batch->size() : 0;
  size_t tree_entries = 0;
  for (const store::Entry& e : host.listing()) tree_entries += selectable(e) ? 1 : 0;
  return n > 0 && n >= std::min(tree_entries, BATCH_LIMIT);
}

void toggle_batch_all(Host& host) {
  if (batch_all(host)) {
    // An empty list rather than no value, so batch mode stays on.
    host.batch() = std::vector<std::string>{};
  } else {
    std::vector<std::string> ids;
    for (const store::Entry& e : host.listing()) {
      if (ids.size() >= BATCH_LIMIT) break;
      if (selectable(e)) ids.push_back(e.id);
    }
    host.batch() = std::move(ids);
  }
  host.notify();
}

void batch_copy(Host& host) {
  // Started before the first copy so that the changes of all the copies end up in one history
  // record.
  auto recorder = host.track_file_changes();
  const std::vector<std::string> ids = checked(host);
  if (!host.batch() || ids.empty()) return;
  for (const std::string& id : ids) host.copy_doc(id);
  auto deltas = store::file_history::FileChanges::take(std::move(recorder));
  std::vector<std::string> made;
  // The recorded changes supply the ids of the entries to be listed.
  for (const auto& d : deltas) made.push_back(d.id);
  host.list_rows(made);
  host.batch().reset();
  host.set_row_menu(std::nullopt);
  host.push_file_record(std::move(deltas), settings::localized("批量创建副本"));
  host.notify();
}

void ask_batch_delete(Host& host) {
  if (!host.batch()) return;
  std::vector<std::string> ids = checked(host);
  if (ids.empty()) return;
  host.ask_delete(std::move(ids), true);
  host.set_row_menu(std::nullopt);
  host.notify();
}

}  // namespace sidebar
