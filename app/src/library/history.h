#pragma once
// A window's undo and redo history of library operations. One operation is one record: the
// file-level changes the store reported, the listing rows before and after each change, the
// label in the interface language of its moment and a serial. The history lives as long as
// its window and is never written to disk.
#include <cstdint>
#include <deque>
#include <optional>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "store/store.h"

namespace file_history {

// One row before and one after a change; a side is absent where the change's side is.
using EntryPair = std::pair<std::optional<store::Entry>, std::optional<store::Entry>>;

struct Record {
  std::vector<store::file_history::FileDelta> deltas;  // never empty in a kept record
  std::vector<EntryPair> entries;                      // one per delta, same order
  std::string label;
  std::uint64_t serial = 0;
  // Outside files the step took off the list, as their rows were. The store records no
  // file change for them (their files stay where they are), so the step keeps them itself.
  std::vector<store::Entry> locals;
};

inline constexpr size_t MAX_RECORDS = 100;

struct FileHistory {
  std::vector<Record> undo;  // oldest first; the next to undo is the last
  std::vector<Record> redo;  // the next to redo is the last
  std::deque<bool> queue;    // waiting requests: false = undo, true = redo
  std::uint64_t serial = 0;  // the last serial handed out
  bool active = false;       // the window's last act was a library operation or step
  bool busy = false;         // a step runs or waits to start

  // Keeps a record (at most MAX_RECORDS, the oldest leaving first), empties redo and
  // returns the new serial; 0 and nothing kept when nothing changed.
  std::uint64_t push(std::vector<store::file_history::FileDelta> deltas, std::vector<EntryPair> entries,
                     std::string label, std::vector<store::Entry> locals = {});
  // Keeps a record whose changes are still being put together, in its place among the others:
  // they are filled in under the serial it returns. Keep the history busy until then.
  std::uint64_t push_pending(std::string label, std::vector<store::Entry> locals);
  // The record with this serial in either list, undo first.
  Record* find(std::uint64_t serial);
  // Removes every record with this serial from both lists.
  void forget(std::uint64_t serial);
};

// The entry pairs of deltas, built on the rows of `listing` where it has them.
std::vector<EntryPair> entries_for(const std::vector<store::file_history::FileDelta>& deltas,
                                   const std::vector<store::Entry>& listing);
// The same for rows that have left the listing: each delta's row is taken from `taken` (moved,
// not copied: a delete of a large folder hands over thousands), else from `listing`.
std::vector<EntryPair> entries_taking(const std::vector<store::file_history::FileDelta>& deltas,
                                      std::vector<store::Entry> taken, const std::vector<store::Entry>& listing);
// The changes between two listings, ids in byte order, as deltas and their pairs.
std::pair<std::vector<store::file_history::FileDelta>, std::vector<EntryPair>> diff_listings(
    const std::vector<store::Entry>& before, const std::vector<store::Entry>& after);
// The documents a step would create, remove or retitle: the ones another window must not show.
std::vector<std::string> affected_ids(const Record& record);
// Puts a step's outside files back on the list (undo) or takes them off again (redo), in
// `store`; a file put back gets a new id, written into `locals`, and its marks again. An
// error message, or none.
std::optional<std::string> apply_locals(store::Store& store, std::vector<store::Entry>& locals, bool redo);
// Brings a listing to what a step leaves, from the record alone (redo: after sides).
void apply_to_listing(const Record& record, bool redo, std::vector<store::Entry>& listing,
                      std::set<std::string>& expanded);

}  // namespace file_history
