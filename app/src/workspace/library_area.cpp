// The library area's own operations: rows of the listing, the rename field, library undo steps.
#include <algorithm>
#include <memory>
#include <utility>

#include "workspace/library_area.h"

namespace app {

using store::file_history::FileDelta;

// The returned pointer points into `listing`, so it must not be kept across a change to the rows.
const store::Entry* Library::entry(std::string_view id) const {
  // The hint may be stale after rows were sorted, erased or replaced; the bounds and id checks
  // turn that into a full walk, not a wrong row.
  if (entry_hint < listing.size() && listing[entry_hint].id == id) return &listing[entry_hint];
  auto it = std::find_if(listing.begin(), listing.end(), [&](const store::Entry& e) { return e.id == id; });
  if (it == listing.end()) return nullptr;
  entry_hint = size_t(it - listing.begin());
  return &*it;
}

store::Entry* Library::edit_entry(std::string_view id) {
  const store::Entry* row = entry(id);
  // An unknown id leaves before `edit()`, so a failed lookup does not move the listing's version
  // on.
  if (!row) return nullptr;
  return &listing.edit()[size_t(row - listing.data())];
}

void Library::replace_rows(std::vector<store::Entry> rows, gui::App& app) {
  auto old = std::make_shared<std::vector<store::Entry>>(std::exchange(listing.edit(), std::move(rows)));
  // With no old rows there is nothing worth handing to the pool, as on a first fill.
  if (old->empty()) return;
  shared_store::free_on_pool(app, std::move(old));
}

std::optional<gui::AnyElement> Library::rename_field() const {
  if (!rename) return std::nullopt;
  return gui::AnyElement(rename->field);
}

// Pairs are built from the rows as they stand now, so `rename_doc` updates the listing before it
// records its step.
std::vector<file_history::EntryPair> Library::file_record_entries(const std::vector<FileDelta>& deltas) const {
  return file_history::entries_for(deltas, listing);
}

uint64_t Library::push_file_record(std::vector<FileDelta> deltas, std::vector<file_history::EntryPair> entries,
                                   std::string label) {
  return file_history.push(std::move(deltas), std::move(entries), std::move(label));
}

uint64_t Library::push_file_record(std::vector<FileDelta> deltas, std::string label) {
  // Must come before the call below, which moves `deltas` away.
  auto entries = file_record_entries(deltas);
  return push_file_record(std::move(deltas), std::move(entries), std::move(label));
}

uint64_t Library::remember_files(store::file_history::FileChanges recorder, std::string label) {
  return push_file_record(store::file_history::FileChanges::take(std::move(recorder)), std::move(label));
}

// Here the changes come from comparing two listings, not from a store recorder; the serial lets
// `confirm_tree_history` or `forget_file_change` find the step later.
uint64_t Library::remember_tree_move(const std::vector<store::Entry>& before, std::string label) {
  auto [deltas, entries] = file_history::diff_listings(before, listing);
  return push_file_record(std::move(deltas), std::move(entries), std::move(label));
}

void Library::confirm_tree_history(uint64_t serial, std::vector<FileDelta> deltas) {
  // Nothing was changed in the end, so the provisional step goes and undo has no empty step.
  if (deltas.empty()) {
    forget_file_change(serial);
    return;
  }
  auto entries = file_record_entries(deltas);
  // A record forgotten meanwhile drops the reported changes.
  if (file_history::Record* r = file_history.find(serial)) {
    r->deltas = std::move(deltas);
    r->entries = std::move(entries);
  }
}

void Library::forget_file_change(uint64_t serial) {
  file_history.forget(serial);
}

}  // namespace app
