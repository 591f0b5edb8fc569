// Applying recorded file-level changes for library undo and redo: check that
// the library is still as the records expect, then write everything in one
// step that is rolled back as a whole when a write fails.

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <unordered_set>

#include "docxml/docxml.h"
#include "store/store.h"
#include "store/text_util.h"

namespace store {

using detail::fill;
using file_history::FileDelta;
using file_history::FileState;

namespace {

struct Action {
  fs::path path;
  std::optional<std::string> previous;  // none: the file did not exist
  std::optional<std::string> next;      // none: the file is removed
};

bool placed_differently(const FileState& a, const FileState& b) {
  return a.parent != b.parent || a.order != b.order || a.root_order != b.root_order;
}

}  // namespace

Status Store::apply_file_history(const std::vector<FileDelta>& deltas, bool forward) {
  auto lock = begin_write();
  if (!lock) return std::move(lock).error();
  if (writer_copy_ && !trash_fresh_) return Error{kTrashUnread};
  if (auto st = library_folder(root / "trash", false); !st) return st;
  const Index kept_index = index;
  const TrashIndex kept_trash = trash;
  Index work_index = index;
  TrashIndex work_trash = trash;
  std::vector<Action> actions;
  const std::uint64_t t = now();

  std::unordered_set<std::string> removing;
  for (const auto& d : deltas)
    if (!(forward ? d.after : d.before)) removing.insert(d.id);

  for (const auto& d : deltas) {
    const std::optional<FileState>& expected = forward ? d.before : d.after;
    const std::optional<FileState>& target = forward ? d.after : d.before;
    if (!valid_id(d.id) && !(expected && expected->folder) && !(target && target->folder))
      return Error{fill(msg::kStateChanged.chinese, {d.id})};
    if (index_has(d.id) != expected.has_value()) return Error{fill(msg::kStateChanged.chinese, {d.id})};
    if (expected && (!target || placed_differently(*target, *expected))) {
      const Meta& rec = index.at(d.id);
      if (rec.parent != expected->parent || rec.order != expected->order || rec.root_order != expected->root_order)
        return Error{std::string(msg::kMovedElsewhere.chinese)};
    }
    if (expected && target && expected->title != target->title) {
      const Meta& rec = index.at(d.id);
      std::string current;
      if (rec.folder) {
        current = *rec.folder;
      } else {
        auto doc = load(d.id);
        if (!doc) return std::move(doc).error();
        current = doc->title.text;
      }
      if (current != expected->title) return Error{std::string(msg::kTitleChanged.chinese)};
    }

    if (expected && target) {
      Meta& rec = work_index.at(d.id);
      if (placed_differently(*target, *expected)) {
        rec.parent = target->parent;
        rec.order = target->order;
        rec.root_order = target->root_order;
      }
      if (expected->title != target->title) {
        if (rec.folder) {
          rec.folder = target->title;
        } else if (rec.markdown) {
          rec.name = target->title;
        } else {
          fs::path file = path(d.id);
          auto bytes = read_text(file);
          if (!bytes) return std::move(bytes).error();
          auto doc = docxml::parse(*bytes);
          if (!doc) return Error{doc.error()};
          doc->title = model::RichText::plain(target->title);
          actions.push_back({file, std::move(*bytes), docxml::serialize(*doc)});
        }
        rec.modified = t;
      }
    } else if (expected) {
      for (const auto& [other, meta] : index)
        if (meta.parent == d.id && !removing.count(other)) return Error{std::string(msg::kFolderGrew.chinese)};
      fs::path in_trash = trash_path(d.id);
      Error check{""};
      if (work_trash.count(d.id) || (!in_trash.empty() && exists_no_follow(in_trash, &check)))
        return Error{std::string(msg::kTrashConflict.chinese)};
      if (!check.message.empty()) return check;
      Meta rec = work_index.at(d.id);
      work_index.erase(d.id);
      std::optional<std::string> group_root;
      for (auto p = rec.parent; p && removing.count(*p);) {
        group_root = *p;
        auto up = index.find(*p);
        p = up == index.end() ? std::nullopt : up->second.parent;
      }
      if (!rec.folder) {
        fs::path file = path(d.id);
        auto bytes = read_file(file);
        if (!bytes) return std::move(bytes).error();
        actions.push_back({in_trash, std::nullopt, *bytes});
        actions.push_back({file, std::move(*bytes), std::nullopt});
      }
      work_trash[d.id] = Trashed{std::move(rec), t, std::move(group_root)};
    } else if (target) {
      auto trashed = work_trash.find(d.id);
      if (trashed == work_trash.end()) return Error{std::string(msg::kGoneFromTrash.chinese)};
      Meta rec = trashed->second.meta;
      work_trash.erase(trashed);
      if (!target->folder) {
        // The document returns under the name its trashed record gives it.
        fs::path file = root / "docs" / (d.id + (rec.markdown ? ".md" : ".xml"));
        Error check{""};
        if (exists_no_follow(file, &check)) return Error{std::string(msg::kTargetExists.chinese)};
        if (!check.message.empty()) return check;
        fs::path in_trash = trash_path(d.id);
        auto bytes = read_file(in_trash);
        if (!bytes) return std::move(bytes).error();
        actions.push_back({file, std::nullopt, *bytes});
        actions.push_back({in_trash, std::move(*bytes), std::nullopt});
      }
      rec.parent = target->parent;
      rec.order = target->order;
      rec.root_order = target->root_order;
      rec.path.reset();
      work_index[d.id] = std::move(rec);
    }
  }

  for (const auto& d : deltas) {
    auto rec = work_index.find(d.id);
    if (rec == work_index.end()) continue;
    std::unordered_set<std::string> visited{d.id};
    for (auto p = rec->second.parent; p;) {
      if (!visited.insert(*p).second) return Error{std::string(msg::kLoop.chinese)};
      auto up = work_index.find(*p);
      if (up == work_index.end() || !up->second.folder) return Error{std::string(msg::kFolderGone.chinese)};
      p = up->second.parent;
    }
  }

  if (auto st = library_folder(root / "trash", true); !st) return st;

  auto commit = [&]() -> Status {
    for (const auto& a : actions)
      if (a.next) {
        if (auto st = write_atomic(a.path, *a.next); !st) return st;
      }
    std::swap(trash, work_trash);
    if (auto st = save_trash(); !st) return st;
    std::swap(index, work_index);
    if (auto st = save_index(); !st) return st;
    for (const auto& a : actions)
      if (!a.next && ::unlink(a.path.c_str()) != 0 && errno != ENOENT) return file_error(a.path, errno);
    return {};
  };
  Status done = commit();
  if (!done) {
    std::vector<std::string> failed;
    for (const auto& a : actions) {
      if (!a.previous) {
        if (::unlink(a.path.c_str()) != 0 && errno != ENOENT) failed.push_back(file_error(a.path, errno).message);
      } else if (auto st = write_atomic(a.path, *a.previous); !st) {
        failed.push_back(st.message());
      }
    }
    index = kept_index;
    trash = kept_trash;
    if (auto st = save_index(); !st) failed.push_back(st.message());
    if (auto st = save_trash(); !st) failed.push_back(st.message());
    std::string message = done.message();
    if (!failed.empty()) {
      std::string joined;
      for (const auto& f : failed) joined += (joined.empty() ? "" : "；") + f;
      message = fill(msg::kRollbackIncomplete.chinese, {message, joined});
    }
    return Error{message};
  }
  for (const auto& d : deltas) {
    list_cache.erase(d.id);
    loaded.erase(d.id);
  }
  return {};
}

Status Store::accept_file_title(const std::string& id, std::string_view title) {
  auto remembered = loaded.get(id);
  if (!remembered || is_markdown(id)) return {};
  auto old = docxml::parse(*remembered);
  if (!old) return Error{old.error()};
  old->title = model::RichText::plain(title);
  auto text = read_text(path(id));
  if (!text) return std::move(text).error();
  auto current = docxml::parse(*text);
  if (!current) return Error{current.error()};
  if (docxml::serialize(*old) == docxml::serialize(*current)) loaded.set(id, std::move(*text));
  return {};
}

}  // namespace store
