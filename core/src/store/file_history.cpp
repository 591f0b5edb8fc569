// Recording file-level changes.

#include "store/file_history.h"

#include <algorithm>
#include <unordered_map>

#include "markdown/text.h"
#include "store/store.h"

namespace store {

namespace file_history {

// Collects the changes made to files while somebody is tracking them, and hands them over as one
// merged list. track_file_changes() registers a list that the store holds only weakly, the two
// record methods append a before and an after state to each list still alive, and take() empties
// and merges it. A missing state stands for a file that was not there or could not be read. Equal
// states are not recorded.
FileState FileState::of(const Entry& entry) {
  return FileState{entry.title, entry.meta.parent, entry.meta.order, entry.meta.root_order,
                   entry.meta.folder.has_value()};
}

std::vector<FileDelta> FileChanges::take(FileChanges recorder) {
  // A nested recorder hands over nothing: the changes went to the outer list as well, and would be
  // counted twice.
  if (recorder.nested || !recorder.list) return {};
  std::vector<FileDelta> taken;
  {
    std::lock_guard lock(recorder.list->mutex);
    taken.swap(recorder.list->deltas);
  }
  std::vector<FileDelta> merged;
  std::unordered_map<std::string, std::size_t> at;
  for (auto& d : taken) {
    // Each id keeps its first before and its last after: A to B, then B to C, becomes A to C.
    auto [it, inserted] = at.try_emplace(d.id, merged.size());
    if (inserted)
      merged.push_back(std::move(d));
    else
      merged[it->second].after = std::move(d.after);
  }
  // Only after merging can a change that was undone be seen, such as A to B and back to A.
  std::erase_if(merged, [](const FileDelta& d) { return d.before == d.after; });
  std::sort(merged.begin(), merged.end(), [](const FileDelta& a, const FileDelta& b) { return a.id < b.id; });
  return merged;
}

}  // namespace file_history

using file_history::FileDelta;
using file_history::FileState;

std::optional<FileState> Store::file_state(const std::string& id) const {
  auto it = index.find(id);
  if (it == index.end()) return std::nullopt;
  const Meta& m = it->second;
  FileState st{std::string(), m.parent, m.order, m.root_order, m.folder.has_value()};
  if (m.folder) {
    st.title = *m.folder;
  } else if (const Parsed* listed = open_again(id) ? nullptr : listed_parse(id)) {
    // The title a load would give, from the listing's parse of the same bytes: a library
    // step over many documents reads none of them.
    st.title = markdown_file(id) ? markdown::text::to_valid_utf8(markdown_title(id)) : listed->title;
  } else {
    // Reads the whole document. An outside file that is not reachable fails here and so has no
    // state.
    auto doc = load(id);
    if (!doc) return std::nullopt;
    st.title = std::move(doc->title.text);
  }
  return st;
}

file_history::FileChanges Store::track_file_changes() const {
  std::erase_if(recorders, [](const auto& w) { return w.expired(); });
  // Asked after ended recorders are dropped and before this one is added; otherwise a finished
  // one, or this one itself, would make it nested.
  bool nested = !recorders.empty();
  auto list = std::make_shared<file_history::DeltaList>();
  recorders.push_back(list);
  return file_history::FileChanges(std::move(list), nested);
}

namespace {

// The shared pointers keep the lists alive until the caller has appended to them.
template <class Recorders>
std::vector<std::shared_ptr<file_history::DeltaList>> live(Recorders& recorders) {
  std::vector<std::shared_ptr<file_history::DeltaList>> out;
  for (const auto& w : recorders)
    if (auto p = w.lock()) out.push_back(std::move(p));
  return out;
}

void append(const std::vector<std::shared_ptr<file_history::DeltaList>>& lists, const FileDelta& delta) {
  for (const auto& l : lists) {
    std::lock_guard lock(l->mutex);
    l->deltas.push_back(delta);
  }
}

}  // namespace

void Store::record_file_change(const std::string& id, const std::optional<FileState>& before) {
  auto lists = live(recorders);
  // Leaves before file_state(), which may have to load the document.
  if (lists.empty()) return;
  std::optional<FileState> after = file_state(id);
  if (before == after) return;
  append(lists, FileDelta{id, before, std::move(after)});
}

void Store::record_tree_changes(const Index& old) {
  auto lists = live(recorders);
  if (lists.empty()) return;
  for (const auto& [id, meta] : index) {
    auto was = old.find(id);
    if (was != old.end()) {
      const Meta& o = was->second;
      // An entry still in its old place is passed over before its title is looked up.
      if (o.parent == meta.parent && o.order == meta.order && o.root_order == meta.root_order) continue;
    }
    std::optional<FileState> after = file_state(id);
    // A move changes the place, not the file: what it was is the same state at the old place.
    std::optional<FileState> before;
    // A new id keeps an empty before and counts as created. If the state now cannot be read, both
    // stay empty and nothing is recorded.
    if (was != old.end() && after) {
      before = after;
      before->parent = was->second.parent;
      before->order = was->second.order;
      before->root_order = was->second.root_order;
    }
    if (before == after) continue;
    append(lists, FileDelta{id, std::move(before), std::move(after)});
  }
}

}  // namespace store
