// The library undo history's records: keeping and finding them, the listing changes they
// carry, and bringing a listing or the outside files to a step's side.
#include "library/history.h"

#include <algorithm>
#include <map>
#include <string_view>
#include <unordered_map>
#include <unordered_set>

namespace file_history {

using store::file_history::FileDelta;
using store::file_history::FileState;

// Nothing is kept when there are neither deltas nor locals; a step that only took outside files
// off the list still counts, with its deltas and entries empty.
std::uint64_t FileHistory::push(std::vector<FileDelta> deltas, std::vector<EntryPair> entries, std::string label,
                                std::vector<store::Entry> locals) {
  if (deltas.empty() && locals.empty()) return 0;
  const std::uint64_t s = push_pending(std::move(label), std::move(locals));
  // push_pending has just appended the record, so back() is the new one.
  Record& r = undo.back();
  r.deltas = std::move(deltas);
  r.entries = std::move(entries);
  return s;
}

std::uint64_t FileHistory::push_pending(std::string label, std::vector<store::Entry> locals) {
  const std::uint64_t s = ++serial;
  // Makes room before the append, so the list never ends above the limit: with 100 records kept,
  // 100 - 100 + 1 = 1 leaves at the front, and the new one brings it back to 100.
  if (undo.size() >= MAX_RECORDS) undo.erase(undo.begin(), undo.begin() + static_cast<long>(undo.size() - MAX_RECORDS + 1));
  undo.push_back(Record{{}, {}, std::move(label), s, std::move(locals)});
  // A new operation starts from the present state, so the steps undone before it no longer follow
  // on from anything.
  redo.clear();
  active = true;
  return s;
}

// The pointer leads into one of the two vectors: a later push, forget or move between the lists
// can invalidate it, so look the record up again by serial instead of holding on to it.
Record* FileHistory::find(std::uint64_t s) {
  for (auto* list : {&undo, &redo})
    for (Record& r : *list)
      if (r.serial == s) return &r;
  return nullptr;
}

void FileHistory::forget(std::uint64_t s) {
  for (auto* list : {&undo, &redo}) std::erase_if(*list, [&](const Record& r) { return r.serial == s; });
}

namespace {

// Overwrites just the fields a FileState describes and leaves the rest of the row alone. A folder
// carries its title twice, in title and in meta.folder; an empty meta.folder marks a row that is
// no folder.
void set_state(store::Entry& e, const FileState& state) {
  e.title = state.title;
  e.meta.folder = state.folder ? std::optional<std::string>(state.title) : std::nullopt;
  e.meta.parent = state.parent;
  e.meta.order = state.order;
  e.meta.root_order = state.root_order;
}

// Builds one side of a pair. The base row supplies what the state doesn't carry, such as the
// pinned and starred marks; without one, those fields keep their defaults and just the id and the
// state are known.
store::Entry entry_from(const std::string& id, const FileState& state, const store::Entry* base) {
  store::Entry e;
  if (base) {
    e = *base;
  } else {
    e.id = id;
  }
  set_state(e, state);
  return e;
}

bool placed_differently(const FileState& a, const FileState& b) {
  return a.parent != b.parent || a.order != b.order || a.root_order != b.root_order;
}

}  // namespace

// Both sides of a pair start from the same listed row and differ only in the state laid over it. A
// pair is pushed even when no row is found, which keeps the result in step with the deltas, index
// by index.
std::vector<EntryPair> entries_for(const std::vector<FileDelta>& deltas, const std::vector<store::Entry>& listing) {
  // A delete of a large folder brings a delta for each of its documents.
  std::unordered_map<std::string_view, const store::Entry*> by_id;
  // The keys are views into the ids of the listing's rows, so no id is copied, and the map is good
  // only while the listing stays unchanged.
  by_id.reserve(listing.size());
  for (const store::Entry& e : listing) by_id.emplace(e.id, &e);
  std::vector<EntryPair> out;
  out.reserve(deltas.size());
  for (const FileDelta& d : deltas) {
    auto it = by_id.find(d.id);
    const store::Entry* base = it == by_id.end() ? nullptr : it->second;
    EntryPair pair;
    if (d.before) pair.first = entry_from(d.id, *d.before, base);
    if (d.after) pair.second = entry_from(d.id, *d.after, base);
    out.push_back(std::move(pair));
  }
  return out;
}

std::vector<EntryPair> entries_taking(const std::vector<FileDelta>& deltas, std::vector<store::Entry> taken,
                                      const std::vector<store::Entry>& listing) {
  std::unordered_map<std::string_view, store::Entry*> by_id;
  by_id.reserve(taken.size());
  for (store::Entry& e : taken) by_id.emplace(e.id, &e);
  // Built only when a delta names a row that stayed.
  std::unordered_map<std::string_view, const store::Entry*> listed;
  std::vector<EntryPair> out;
  out.reserve(deltas.size());
  for (const FileDelta& d : deltas) {
    EntryPair pair;
    if (auto it = by_id.find(d.id); it != by_id.end()) {
      // One delta per id: the row is used once, and moved into its last side.
      store::Entry& row = *it->second;
      // With both sides present the row is needed twice, so the before side is copied first; the
      // move below would leave nothing to copy.
      if (d.before && d.after) pair.first = entry_from(d.id, *d.before, &row);
      // The side that receives the moved row: after when there is one, otherwise before. A
      // deletion has only a before side, so its row is moved without any copy.
      std::optional<store::Entry>& last = d.after ? pair.second : pair.first;
      if (d.before || d.after) {
        last = std::move(row);
        set_state(*last, d.after ? *d.after : *d.before);
      }
    } else {
      // The map is filled at the first miss and is not empty afterwards, so later misses reuse it;
      // an empty listing has nothing to fill it with.
      if (listed.empty() && !listing.empty()) {
        listed.reserve(listing.size());
        for (const store::Entry& e : listing) listed.emplace(e.id, &e);
      }
      auto found = listed.find(d.id);
      const store::Entry* base = found == listed.end() ? nullptr : found->second;
      if (d.before) pair.first = entry_from(d.id, *d.before, base);
      if (d.after) pair.second = entry_from(d.id, *d.after, base);
    }
    out.push_back(std::move(pair));
  }
  return out;
}

std::pair<std::vector<FileDelta>, std::vector<EntryPair>> diff_listings(const std::vector<store::Entry>& before,
                                                                       const std::vector<store::Entry>& after) {
  // Each id gathers a pointer to its row on either side, null where that listing lacks it. A row
  // only in `before` thus becomes a removal, and one only in `after` a creation.
  std::map<std::string, std::pair<const store::Entry*, const store::Entry*>> by_id;  // byte order
  for (const store::Entry& e : before) by_id[e.id].first = &e;
  for (const store::Entry& e : after) by_id[e.id].second = &e;
  std::pair<std::vector<FileDelta>, std::vector<EntryPair>> out;
  for (const auto& [id, sides] : by_id) {
    std::optional<FileState> was, is;
    if (sides.first) was = FileState::of(*sides.first);
    if (sides.second) is = FileState::of(*sides.second);
    // Rows that differ merely in something FileState leaves out count as unchanged and give no
    // delta.
    if (was && is && *was == *is) continue;
    out.first.push_back(FileDelta{id, was, is});
    // The pair holds the full rows as they were listed, while the delta holds just their states.
    out.second.emplace_back(sides.first ? std::optional<store::Entry>(*sides.first) : std::nullopt,
                            sides.second ? std::optional<store::Entry>(*sides.second) : std::nullopt);
  }
  return out;
}

// A document that was only moved has both sides with equal titles and is left out. Outside files
// have no deltas, so their ids come from the locals.
std::vector<std::string> affected_ids(const Record& record) {
  std::vector<std::string> out;
  for (const FileDelta& d : record.deltas)
    if (!d.before || !d.after || d.before->title != d.after->title) out.push_back(d.id);
  for (const store::Entry& e : record.locals) out.push_back(e.id);
  return out;
}

// Stops at the first failure and returns its message; the files handled before it stay as they
// were put. On redo a second run skips those already taken off, since they are no longer listed.
std::optional<std::string> apply_locals(store::Store& store, std::vector<store::Entry>& locals, bool redo) {
  if (locals.empty()) return std::nullopt;
  std::set<std::string> listed;
  for (const store::Entry& e : store.list())
    if (e.meta.path) listed.insert(e.id);
  for (store::Entry& e : locals) {
    if (!e.meta.path) continue;
    if (redo) {
      // Already off the list: removing it again would take a library file's path.
      if (!listed.contains(e.id)) continue;
      if (auto done = store.delete_entry(e.id, std::nullopt); !done) return done.message();
      continue;
    }
    auto id = store.open_local(*e.meta.path);
    if (!id) return id.message();
    // The new id must be in place before the marks are set, as they go to the store under it. It
    // also stays in `locals`, where a later redo looks for the file.
    e.id = id.value();
    // The store registers the file afresh: the marks the row had come back with it.
    if (e.meta.pinned)
      if (auto done = store.set_pinned(e.id, true); !done) return done.message();
    if (e.meta.starred)
      if (auto done = store.set_starred(e.id, true); !done) return done.message();
    if (e.meta.width != store::PageWidth::Standard)
      if (auto done = store.set_width(e.id, e.meta.width); !done) return done.message();
    // The row keeps the closed state while the setter takes the open one, hence the negation.
    if (!e.meta.catalogue_closed)
      if (auto done = store.set_catalogue(e.id, true); !done) return done.message();
    if (e.meta.refs_hidden)
      if (auto done = store.set_refs_hidden(e.id, true); !done) return done.message();
  }
  return std::nullopt;
}

// Changes only the rows and the set of expanded folders, never the store. For outside files it
// uses the ids in record.locals, so on undo apply_locals has to write the new ones there first.
void apply_to_listing(const Record& record, bool redo, std::vector<store::Entry>& listing,
                      std::set<std::string>& expanded) {
  // Rows are found through maps and removed in one pass: a step may touch thousands.
  std::unordered_map<std::string_view, size_t> at;
  at.reserve(listing.size());
  for (size_t i = 0; i < listing.size(); ++i) at.emplace(listing[i].id, i);
  std::unordered_map<std::string_view, const FileDelta*> delta_of;
  for (const FileDelta& d : record.deltas) delta_of.emplace(d.id, &d);
  std::unordered_set<std::string> removed;
  std::vector<store::Entry> added;
  for (const EntryPair& pair : record.entries) {
    const std::optional<store::Entry>& target = redo ? pair.second : pair.first;
    // The id comes from whichever side exists, since a creation has no before side and a deletion
    // no after side.
    const std::string& id = pair.first ? pair.first->id : pair.second ? pair.second->id : std::string();
    if (id.empty()) continue;
    if (!target) {
      removed.insert(id);
      continue;
    }
    // Opens the folder the row ends up in, so the result of the step can be seen there.
    if (target->meta.parent) expanded.insert(*target->meta.parent);
    auto it = at.find(id);
    if (it == at.end()) {
      // Appending waits until the loop is done: growing the listing now could move its rows while
      // the map still holds views into their ids.
      added.push_back(*target);
      continue;
    }
    auto delta = delta_of.find(id);
    // Only a change with both sides edits a row in place. A row that a creation or deletion would
    // bring back but that is already listed is left as it is.
    if (delta == delta_of.end() || !delta->second->before || !delta->second->after) continue;
    const FileDelta& d = *delta->second;
    store::Entry& row = listing[it->second];
    // Title and place are copied separately, each only if this step changed it. Undoing a rename
    // therefore leaves the row in the folder it was moved to since.
    if (d.before->title != d.after->title) {
      row.title = target->title;
      row.meta.folder = target->meta.folder;
    }
    if (placed_differently(*d.before, *d.after)) {
      row.meta.parent = target->meta.parent;
      row.meta.order = target->meta.order;
      row.meta.root_order = target->meta.root_order;
    }
  }
  // The erase below shifts rows, which would leave the map's indices and id views stale.
  at.clear();
  if (!removed.empty()) std::erase_if(listing, [&](const store::Entry& e) { return removed.contains(e.id); });
  for (store::Entry& e : added) listing.push_back(std::move(e));
  for (const store::Entry& e : record.locals) {
    // Looking first makes both directions harmless to repeat: a row already gone is not erased,
    // and one already there is not added twice.
    auto it = std::find_if(listing.begin(), listing.end(), [&](const store::Entry& row) { return row.id == e.id; });
    if (redo && it != listing.end()) listing.erase(it);
    if (!redo && it == listing.end()) listing.push_back(e);
  }
}

}  // namespace file_history
