// The folder tree: folders, moves, the manual order, the conversion of
// libraries from before folders, and the writer copy of the store.

#include <sys/stat.h>

#include <algorithm>
#include <tuple>
#include <unordered_set>

#include "store/log.h"
#include "store/store.h"
#include "store/text_util.h"

namespace store {

namespace {

const char* const kIntoItself = msg::kIntoItself.chinese.data();
const char* const kNoFolder = msg::kNoFolder.chinese.data();

// The place of an entry among its siblings: `order` counts below a parent, `root_order` at the top
// level, and a missing `root_order` reads as 0. Because `renumber` starts at 1, a position of 0
// means the entry has not been placed by hand yet.
std::uint64_t position(const Meta& m) { return m.parent ? m.order : m.root_order.value_or(0); }

// Gives the ids 1, 2, 3 and so on in list order; the ids must be in the index, since `at` throws
// otherwise. Below a parent `root_order` is cleared, while at the top level `order` may keep an
// old value because `position` does not read it there.
void renumber(const std::vector<std::string>& ids, Index& index, bool under_parent) {
  std::uint64_t n = 0;
  for (const auto& id : ids) {
    Meta& m = index.at(id);
    ++n;
    if (under_parent) {
      m.order = n;
      m.root_order.reset();
    } else {
      m.root_order = n;
    }
  }
}

}  // namespace

// Lowest position first, then the most recently modified, then the id, so two different entries
// never tie and the result does not depend on the input order. Positions 2, 0 and 1 sort to 0, 1,
// 2, which puts an unplaced entry ahead of the placed ones.
void sort_siblings(std::vector<std::string>& ids, const Index& index) {
  std::sort(ids.begin(), ids.end(), [&](const std::string& a, const std::string& b) {
    const Meta& x = index.at(a);
    const Meta& y = index.at(b);
    if (position(x) != position(y)) return position(x) < position(y);
    if (x.modified != y.modified) return x.modified > y.modified;
    return a < b;
  });
}

namespace {

// The entries break_parent_cycles cuts from their parents, found without changing the index:
// an entry already found to be cut counts as having no parent.
std::vector<std::string> parent_cycle_cuts(const Index& index) {
  // The rule: in each loop of parents, the entry with the smallest id (byte
  // order) loses its parent and goes to the top level. Nothing else moves, so
  // every entry of the loop hangs below that one again and stays reachable.
  std::vector<std::string> ids;
  ids.reserve(index.size());
  for (const auto& [id, meta] : index) ids.push_back(id);
  // Walking the ids in sorted order makes the list of cuts the same for the same index, whatever
  // order the index iterates in.
  std::sort(ids.begin(), ids.end());
  // An id with no state yet reads as 0, not visited. `kOnPath` marks the walk in progress, so
  // meeting it again closes a loop; `kDone` marks an earlier walk, so meeting it only means
  // joining a chain already examined.
  enum : char { kOnPath = 1, kDone = 2 };
  std::unordered_map<std::string, char> state;
  std::unordered_set<std::string> cut_set;
  std::vector<std::string> cut;
  std::vector<std::string> path;
  for (const auto& start : ids) {
    path.clear();
    std::string at = start;
    while (true) {
      auto& st = state[at];
      if (st == kDone) break;
      if (st == kOnPath) {
        // Only the part of the path from the first sight of `at` is the loop; what comes before
        // merely leads into it. If a has parent c, c has parent b and b has parent c, the walk is
        // a, c, b and then c again: the loop is c and b, b is cut, and a keeps its parent.
        auto first = std::find(path.begin(), path.end(), at);
        const std::string smallest = *std::min_element(first, path.end());
        cut_set.insert(smallest);
        cut.push_back(smallest);
        break;
      }
      st = kOnPath;
      path.push_back(at);
      auto it = index.find(at);
      // The lookup cannot miss: `at` is either an id taken from the index or a parent that
      // `contains` confirmed one step earlier. A parent that is not in the index ends the walk
      // like a missing one.
      if (cut_set.contains(at) || !it->second.parent || !index.contains(*it->second.parent)) break;
      at = *it->second.parent;
    }
    for (const auto& p : path) state[p] = kDone;
  }
  return cut;
}

// Resetting `order` drops the number that applied under the lost parent. `root_order` is left
// alone, so an entry without one arrives at the top level unplaced.
void cut_parents(Index& index, const std::vector<std::string>& cut) {
  for (const auto& id : cut) {
    index.at(id).parent.reset();
    index.at(id).order = 0;
  }
}

}  // namespace

// Changes the index in memory only and returns the ids that were cut; saving is left to the
// caller.
std::vector<std::string> break_parent_cycles(Index& index) {
  std::vector<std::string> cut = parent_cycle_cuts(index);
  cut_parents(index, cut);
  return cut;
}

// Climbs from the intended parent to the top level, requiring each ancestor to be an existing
// folder. Meeting `id` on the way means the entry would land inside itself: with b inside a,
// moving a into b visits b, then a, and is refused. The visited set also ends the climb if the
// stored parents already form a loop. A missing `id` stands for an entry not created yet, and a
// missing parent is the top level, which needs no check.
Status Store::validate_folder(const std::optional<std::string>& id, const std::optional<std::string>& parent) const {
  if (!parent) return {};
  std::unordered_set<std::string> visited;
  std::string at = *parent;
  while (true) {
    if ((id && at == *id) || !visited.insert(at).second) return Error{kIntoItself};
    auto it = index.find(at);
    if (it == index.end() || !it->second.folder) return Error{kNoFolder};
    if (!it->second.parent) return {};
    at = *it->second.parent;
  }
}

Result<std::string> Store::create_folder(std::string_view name, const std::optional<std::string>& parent) {
  auto lock = begin_write();
  if (!lock) return std::move(lock).error();
  if (auto st = validate_folder(std::nullopt, parent); !st) return std::move(st).error();
  std::string id = new_id();
  if (auto st = note_created(id); !st) return std::move(st).error();
  Meta rec = Meta::fresh(now());
  rec.folder = std::string(name);
  rec.parent = parent;
  // The entry goes into memory before the save and is erased again if the save fails, so memory
  // does not show a folder the disk lacks. The change is recorded only after the save, with no
  // earlier state because the entry is new.
  index[id] = rec;
  if (auto st = save_index(); !st) {
    index.erase(id);
    return std::move(st).error();
  }
  record_file_change(id, std::nullopt);
  return id;
}

// Moves an entry below `parent`, or reorders it there, by rebuilding the whole list of siblings
// and numbering it afresh. Without `before` the entry goes to the end.
Status Store::move_in_tree(const std::string& id, const std::optional<std::string>& parent,
                           const std::optional<std::string>& before) {
  auto lock = begin_write();
  if (!lock) return std::move(lock).error();
  if (!index_has(id)) return Error{std::string(msg::kNoEntry.chinese)};
  if (auto st = validate_folder(id, parent); !st) return st;
  if (before) {
    // `before` must still sit directly below the parent the caller named; otherwise the place the
    // caller chose no longer exists.
    if (!index_has(*before) || index.at(*before).parent != parent)
      return Error{std::string(msg::kPlaceChanged.chinese)};
    // Placing an entry before itself changes nothing. It has to be caught here, because `id` is
    // erased from the siblings below and the search for it would then send the entry to the end.
    if (*before == id) return {};
  }
  std::vector<std::string> siblings;
  for (const auto& [other, meta] : index)
    if (meta.parent == parent && index_has(other)) siblings.push_back(other);
  sort_siblings(siblings, index);
  // The entry is taken out first, so a move within the same parent does not list it twice. With a,
  // b, c and c moved before a, the list becomes a, b, then c, a, b, numbered 1, 2, 3. The position
  // is searched after the erase, which invalidates iterators.
  std::erase(siblings, id);
  auto at = before ? std::find(siblings.begin(), siblings.end(), *before) : siblings.end();
  siblings.insert(at, id);

  // The copy serves twice: it restores the index if the save fails, and it is what
  // `record_tree_changes` compares with afterwards.
  Index kept = index;
  index.at(id).parent = parent;
  renumber(siblings, index, parent.has_value());
  if (auto st = save_index(); !st) {
    index = std::move(kept);
    return st;
  }
  record_tree_changes(kept);
  return {};
}

Result<Meta> Store::set_parent(const std::string& id, const std::optional<std::string>& parent) {
  if (auto st = move_in_tree(id, parent, std::nullopt); !st) return std::move(st).error();
  auto it = index.find(id);
  if (it == index.end()) return Error{std::string(msg::kNoEntry.chinese)};
  return it->second;
}

// Moves the entries one after another to the end of `parent`, with one save for them all. Result i
// belongs to `ids[i]`, and a refused entry does not stop the others. If x is already there and a
// and b are moved, they end as x 1, a 2, b 3.
std::vector<Result<Meta>> Store::move_entries(const std::vector<std::string>& ids,
                                               const std::optional<std::string>& parent) {
  std::vector<Result<Meta>> out;
  out.reserve(ids.size());
  auto lock = begin_write();
  if (!lock) {
    for (std::size_t i = 0; i < ids.size(); ++i) out.emplace_back(lock.error());
    return out;
  }
  // Whether an entry exists, asked once per entry however many moves look at it.
  std::unordered_map<std::string, bool> known;
  auto has = [&](const std::string& id) {
    auto [it, fresh] = known.try_emplace(id, false);
    if (fresh) it->second = index_has(id);
    return it->second;
  };
  const Index kept = index;
  std::vector<std::size_t> moved;
  for (std::size_t i = 0; i < ids.size(); ++i) {
    const std::string& id = ids[i];
    if (!has(id)) {
      out.emplace_back(Error{std::string(msg::kNoEntry.chinese)});
      continue;
    }
    // Checked against the index as the earlier moves of this call left it, so two moves that
    // together would form a loop are caught.
    if (auto st = validate_folder(id, parent); !st) {
      out.emplace_back(std::move(st).error());
      continue;
    }
    std::vector<std::string> siblings;
    for (const auto& [other, meta] : index)
      if (meta.parent == parent && has(other)) siblings.push_back(other);
    sort_siblings(siblings, index);
    std::erase(siblings, id);
    siblings.push_back(id);
    index.at(id).parent = parent;
    renumber(siblings, index, parent.has_value());
    // Holds the slot so that results stay aligned with `ids`; the real record or the save error
    // replaces it at the end.
    out.emplace_back(Meta{});
    moved.push_back(i);
  }
  if (moved.empty()) return out;
  if (auto st = save_index(); !st) {
    // The moves share one save, so they fail together; entries refused earlier keep their own
    // errors.
    index = kept;
    for (std::size_t i : moved) out[i] = st.error();
    return out;
  }
  record_tree_changes(kept);
  // Read only now because a later move renumbers the same siblings, so a record taken during the
  // loop could carry an old position.
  for (std::size_t i : moved) out[i] = index.at(ids[i]);
  return out;
}

// The first run numbers each group of siblings; later runs renumber only groups in which some
// position is still 0. Sorting before numbering keeps the order `sort_siblings` gives.
Status Store::initialize_manual_order() {
  auto lock = begin_write();
  if (!lock) return std::move(lock).error();
  Settings set = settings();
  const bool initialized = set.home_manual_initialized;
  Index kept = index;
  std::unordered_map<std::string, std::vector<std::string>> groups;  // "" key: the top level
  std::vector<std::string> top;
  for (const auto& [id, meta] : index) {
    if (meta.parent)
      groups[*meta.parent].push_back(id);
    else
      top.push_back(id);
  }
  bool any = false;
  auto handle = [&](std::vector<std::string>& ids, bool under_parent) {
    sort_siblings(ids, index);
    bool gap = false;
    for (const auto& id : ids) gap = gap || position(index.at(id)) == 0;
    // Positions 0, 1, 2 have a gap and become 1, 2, 3, the unplaced entry staying first; 1, 3, 4
    // has no zero and is left as it is.
    if (initialized && !gap) return;
    renumber(ids, index, under_parent);
    any = true;
  };
  handle(top, false);
  for (auto& [parent, ids] : groups) handle(ids, true);
  if (initialized && !any) return {};
  if (auto st = save_index(); !st) {
    index = std::move(kept);
    return st;
  }
  record_tree_changes(kept);
  // The flag is saved after the index, so a failed index save leaves it unset. If only the
  // settings fail, another run sorts and numbers to the same order.
  set.home_manual_initialized = true;
  return save_settings(set);
}

// Needs both the flag and a nonzero position for each entry, so one newly added, unplaced entry
// makes this false until `initialize_manual_order` runs again.
bool Store::manual_order_set() const {
  if (!settings().home_manual_initialized) return false;
  return std::none_of(index.begin(), index.end(), [](const auto& kv) { return position(kv.second) == 0; });
}

// Copies only what changes to the tree need. The trash is not carried over, which is why
// `apply_file_history` refuses a writer copy until `trash_fresh_` is set.
Store Store::tree_writer() const {
  Store w;
  w.root = root;
  w.index = index;
  w.index_disk_ = index_disk_;
  w.writer_copy_ = true;
  w.chosen_ = chosen_;
  return w;
}

// Adds the remembered file contents and `copies` to the tree writer, for writes that involve
// documents as well as the index.
Store Store::save_writer() const {
  Store w = tree_writer();
  w.loaded = loaded;
  w.copies = copies;
  return w;
}

// Mends loops, keeps a copy of the index, then turns documents that have children into folders.
// The loops go first because the later steps rely on parents. The conversion also runs for
// libraries already in the new format.
Status Store::migrate_folders() {
  auto lock = begin_write();
  if (!lock) return std::move(lock).error();
  auto marker = read_marker(root);
  if (!marker) return std::move(marker).error();
  const bool old_format = marker->format <= 1;

  // A loop of parents (written by hand, or by two programs at once) would hide
  // its entries from the tree: broken here, and the mended index written.
  {
    // Found first: a library without a loop is not copied at every start.
    const auto cut = parent_cycle_cuts(index);
    if (!cut.empty()) {
      Index kept = index;
      cut_parents(index, cut);
      if (auto st = save_index(); !st) {
        index = std::move(kept);
        return st;
      }
      for (const auto& id : cut) {
        const Meta& m = index.at(id);
        warn(msg::kLoopBroken, {m.folder ? *m.folder : id});
        log_line("broke a loop of folders at " + id + " (" + index_file().native() + ")");
      }
    }
  }

  const fs::path before = root / "index.before-folders.json";
  auto keep_before = [&]() -> Status {
    auto dir = Confined::open(root);
    if (!dir) return std::move(dir).error();
    const std::string name = before.filename().native();
    auto node = dir->look(name);
    if (!node) return std::move(node).error();
    // A copy already there is kept, so a repeated run does not replace the earlier state with a
    // partly converted one. This also makes the second call below harmless.
    if (node->kind == Kind::File) return {};
    if (node->exists()) {
      // The program's own copy, never anything else: a link (dangling or not), a pipe or a
      // folder at its name is moved aside as it is and the copy written.
      auto aside = dir->set_aside(name, &*node);
      if (!aside) return std::move(aside).error();
      warn(msg::kOwnFileSetAside, {before.native(), dir->shown(*aside).native()});
    }
    return dir->write(name, to_json(index));
  };
  if (old_format) {
    if (auto st = keep_before(); !st) return st;
  }

  // Documents that are the parent of some entry.
  std::vector<std::string> convert;
  {
    std::unordered_set<std::string> parents;
    for (const auto& [id, meta] : index)
      if (meta.parent) parents.insert(*meta.parent);
    for (const auto& p : parents) {
      auto it = index.find(p);
      if (it == index.end() || it->second.folder || !valid_id(p)) continue;
      // An outside file not opened on this computer is not read.
      const fs::path file = path(p);
      if (file.empty()) continue;
      struct stat st;
      if (::stat(file.c_str(), &st) == 0 && S_ISREG(st.st_mode)) convert.push_back(p);
    }
    // The parents come out of an unordered set; sorting fixes the order in which documents are
    // loaded and warned about.
    std::sort(convert.begin(), convert.end());
  }

  // A document that does not read stays as it is, its items with it (the tree shows them at
  // the top level); the rest is converted.
  std::unordered_map<std::string, std::string> titles;
  std::erase_if(convert, [&](const std::string& id) {
    auto doc = load(id);
    if (doc) {
      titles.emplace(id, std::move(doc->title.text));
      return false;
    }
    warn_once(msg::kParentNotConverted, {path(id).native(), doc.message()});
    return true;
  });

  if (!convert.empty()) {
    if (auto st = keep_before(); !st) return st;
    Index kept = index;
    std::unordered_map<std::string, std::string> folder_of;
    // The folder ids are all made before any record changes, so a converted document below another
    // converted one finds its new parent whatever the order.
    for (const auto& id : convert) folder_of[id] = new_id();

    for (const auto& id : convert) {
      // Starting from the document's own record lets the folder take over its parent and position
      // in the tree.
      Meta folder = index.at(id);
      folder.folder = titles.at(id);
      folder.pinned = false;
      folder.starred = 0;
      // A folder is no file: it keeps none of the document's file keys.
      folder.path.reset();
      folder.markdown = false;
      folder.name.reset();
      if (folder.parent) {
        // If A is the parent of B and both are converted, the folder for B goes below the folder
        // for A, not below the document A.
        if (auto f = folder_of.find(*folder.parent); f != folder_of.end()) folder.parent = f->second;
      }
      index[folder_of.at(id)] = std::move(folder);
    }
    for (auto& [id, meta] : index) {
      if (meta.folder) continue;
      if (auto own = folder_of.find(id); own != folder_of.end()) {
        // The document moves into the folder made from it, and other documents that hung below it
        // follow. A document A with child B becomes a folder holding A and B.
        meta.parent = own->second;
        meta.order = 1;
      } else if (meta.parent) {
        if (auto f = folder_of.find(*meta.parent); f != folder_of.end()) meta.parent = f->second;
      }
    }
    for (const auto& [doc_id, folder_id] : folder_of) {
      std::vector<std::pair<std::tuple<bool, std::uint64_t, std::string>, Meta*>> children;
      for (auto& [id, meta] : index) {
        if (meta.parent != folder_id) continue;
        // A child without an order sorts by creation time instead. The first tuple field puts the
        // converted document ahead of its children: A itself, a child with order 3 and one with
        // order 0 created at 5 get the keys 1, 3 and 5000, and become 1, 2, 3.
        std::uint64_t key = meta.order != 0 ? meta.order : meta.created * 1000;
        children.push_back({{id != doc_id, key, id}, &meta});
      }
      std::sort(children.begin(), children.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
      std::uint64_t n = 0;
      for (auto& [key, meta] : children) {
        meta->order = ++n;
        meta->root_order.reset();
      }
    }
    if (auto st = save_index(); !st) {
      index = std::move(kept);
      return st;
    }
    record_tree_changes(kept);
  }

  // The marker is raised last, so a run that stopped earlier is treated as the old format again at
  // the next start.
  if (old_format) return write_atomic(root / "format.json", to_json(FormatMarker{2}));
  return {};
}

}  // namespace store
