// Applying recorded file-level changes for library undo and redo: check that
// the library is still as the records expect, then write everything in one
// step that is rolled back as a whole when a write fails.

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <unordered_map>
#include <unordered_set>

#include "docxml/docxml.h"
#include "store/store.h"
#include "store/text_util.h"
#include "store/rooted.h"

namespace store {

using detail::fill;
using file_history::FileDelta;
using file_history::FileState;

namespace {

// A missing parent or `root_order` differs from any set value, so a move to or from the top level
// counts as a change.
bool placed_differently(const FileState& a, const FileState& b) {
  return a.parent != b.parent || a.order != b.order || a.root_order != b.root_order;
}

}  // namespace

// Checks the deltas against the library while building a plan on copies, writes the plan down,
// then carries it out. A refusal during the checks leaves nothing to roll back, so conditions that
// can be tested beforehand belong ahead of `intent->write`.
Status Store::apply_file_history(const std::vector<FileDelta>& deltas, bool forward) {
  auto intent = take_intent();
  if (!intent) return std::move(intent).error();
  auto lock = begin_write();
  if (!lock) return std::move(lock).error();
  if (writer_copy_ && !trash_fresh_) return Error{kTrashUnread};
  if (auto st = library_folder(root / "trash", false); !st) return st;
  const Index kept_index = index;
  const TrashIndex kept_trash = trash;
  Index work_index = index;
  TrashIndex work_trash = trash;
  detail::Plan plan;
  plan.operation = forward ? "redo" : "undo";
  // The files whose title changes, with their bytes before and their title before.
  struct Retitled {
    fs::path file;
    std::string bytes;
    std::string title;
  };
  std::unordered_map<std::string, Retitled> retitled;
  const std::uint64_t t = now();

  // Ids that end up outside the library, collected in advance because a folder and its contents
  // may come in either order in `deltas`.
  std::unordered_set<std::string> removing;
  for (const auto& d : deltas)
    if (!(forward ? d.after : d.before)) removing.insert(d.id);

  for (const auto& d : deltas) {
    // Undo reads each delta backwards. A creation has no `before`: undoing it expects the entry
    // and has no target, so it goes to the trash; redoing it expects nothing and brings the entry
    // back from there.
    const std::optional<FileState>& expected = forward ? d.before : d.after;
    const std::optional<FileState>& target = forward ? d.after : d.before;
    if (!valid_id(d.id) && !(expected && expected->folder) && !(target && target->folder))
      return Error{fill(msg::kStateChanged.chinese, {d.id})};
    if (index_has(d.id) != expected.has_value()) return Error{fill(msg::kStateChanged.chinese, {d.id})};
    // The place is compared only if this delta changes it or removes the entry, so undoing a plain
    // retitle still works after the entry has been moved.
    if (expected && (!target || placed_differently(*target, *expected))) {
      const Meta& rec = index.at(d.id);
      if (rec.parent != expected->parent || rec.order != expected->order || rec.root_order != expected->root_order)
        return Error{std::string(msg::kMovedElsewhere.chinese)};
    }
    // A folder's title is in its record, a document's in its content, so the document has to be
    // loaded to see whether it was retitled since.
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
          // Here the title is inside the file, so the change goes into `plan.titles` instead of
          // the record. Parsing now refuses an unreadable file before anything is written, and the
          // bytes are kept for the rollback.
          fs::path file = path(d.id);
          auto bytes = rooted::read(root, file, true);
          if (!bytes) return std::move(bytes).error();
          auto doc = docxml::parse(*bytes);
          if (!doc) return Error{doc.error()};
          plan.titles.emplace_back(d.id, target->title);
          retitled[d.id] = Retitled{file, std::move(*bytes), expected->title};
        }
        rec.modified = t;
      }
      // A record that came out equal to the current one is not written.
      if (!(rec == index.at(d.id))) plan.to_index.emplace_back(d.id, rec);
    } else if (expected) {
      // A folder may leave only if its direct children leave in the same step; otherwise something
      // added since would lose its parent.
      for (const auto& [other, meta] : index)
        if (meta.parent == d.id && !removing.count(other)) return Error{std::string(msg::kFolderGrew.chinese)};
      fs::path in_trash = trash_path(d.id);
      Error check{""};
      // `check` tells "not there" from "could not look": a false result counts only if its message
      // stayed empty, hence the second test.
      if (work_trash.count(d.id) || (!in_trash.empty() && exists_no_follow(in_trash, &check)))
        return Error{std::string(msg::kTrashConflict.chinese)};
      if (!check.message.empty()) return check;
      Meta rec = work_index.at(d.id);
      work_index.erase(d.id);
      std::optional<std::string> group_root;
      // Climbs through the parents that are also being removed and keeps the topmost. If folder F
      // holds G and G holds d, and all three go, d and G get F as their group root and F gets
      // none. It reads `index`, since `work_index` has already lost the entries handled before.
      for (auto p = rec.parent; p && removing.count(*p);) {
        group_root = *p;
        auto up = index.find(*p);
        p = up == index.end() ? std::nullopt : up->second.parent;
      }
      if (!rec.folder) {
        if (auto st = detail::plain_file(path(d.id)); !st) return st;
      }
      Trashed goes{std::move(rec), t, std::move(group_root)};
      work_trash[d.id] = goes;
      plan.to_trash.emplace_back(d.id, std::move(goes));
    } else if (target) {
      auto trashed = work_trash.find(d.id);
      if (trashed == work_trash.end()) return Error{std::string(msg::kGoneFromTrash.chinese)};
      // The record comes from the trash and only its place is taken from the target state. It is
      // removed from `work_trash`, so a second delta for the same id would not find it.
      Meta rec = trashed->second.meta;
      work_trash.erase(trashed);
      if (!target->folder) {
        // The document returns under the name its trashed record gives it.
        fs::path file = root / "docs" / (d.id + (rec.markdown ? ".md" : ".xml"));
        Error check{""};
        // Both ends are checked before anything moves: the name in `docs` must be free and the
        // trashed file must be there. A missing trashed file with no other failure is reported as
        // `ENOENT`.
        if (exists_no_follow(file, &check)) return Error{std::string(msg::kTargetExists.chinese)};
        if (!check.message.empty()) return check;
        fs::path in_trash = trash_path(d.id);
        if (auto st = detail::plain_file(in_trash); !st) return st;
        if (!exists_no_follow(in_trash, &check)) return check.message.empty() ? file_error(in_trash, ENOENT) : check;
      }
      rec.parent = target->parent;
      rec.order = target->order;
      rec.root_order = target->root_order;
      // The document returns to `docs` under its id, so a path from before no longer applies.
      rec.path.reset();
      work_index[d.id] = rec;
      plan.to_index.emplace_back(d.id, std::move(rec));
    }
  }

  // The tree is checked only once all deltas are applied to `work_index`, because an entry may
  // return below a folder that a later delta restores. From each touched entry that remains, every
  // ancestor must exist, be a folder and appear once.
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
  // Written before the first change, so an interrupted step can be completed from it. If this
  // write fails, nothing has been carried out.
  if (auto st = intent->write(plan); !st) return st;
  auto carried = carry_out(plan);
  if (carried && carried->whole()) {
    (void)intent->clear();
    // What was remembered about these files may no longer match them, so it is dropped.
    for (const auto& d : deltas) loaded.erase(d.id);
    // A large file an editor may remember by the hash of its bytes: what it replaced and what
    // it wrote, for accept_file_title to compare bytes with bytes.
    for (const auto& [id, title] : plan.titles) {
      const auto r = retitled.find(id);
      if (r == retitled.end() || r->second.bytes.size() < kRememberHashFrom) continue;
      auto wrote = rooted::read(root, r->second.file, false);
      // The change is already complete here, so a failed read only means the hash is not
      // remembered; it does not turn success into an error.
      if (!wrote) continue;
      retitled_files_[id] = RetitledFile{r->second.bytes.size(), Remembered::hash_of(r->second.bytes),
                                         hashed_text(*wrote, model::RichText::plain(title))};
    }
    return {};
  }
  std::string message;
  if (!carried)
    message = carried.message();
  else if (!carried->refused.empty())
    message = carried->refused.front().second.message;
  else
    message = !carried->synced        ? carried->synced.message()
              : !carried->index_saved ? carried->index_saved.message()
                                      : carried->trash_saved.message();

  // The commit failed: everything goes back as it was, written down first in its turn.
  detail::Plan back;
  // Builds the plan in reverse. What went to the trash returns with its former record; what went
  // to the index goes back to the trash if it came from there, and otherwise gets its former
  // record. An undone creation thus returns to the index, and an undone deletion to the trash.
  back.operation = "rollback";
  for (const auto& [id, rec] : plan.to_trash) back.to_index.emplace_back(id, kept_index.at(id));
  for (const auto& [id, rec] : plan.to_index) {
    if (auto was = kept_trash.find(id); was != kept_trash.end())
      back.to_trash.emplace_back(id, was->second);
    else
      back.to_index.emplace_back(id, kept_index.at(id));
  }
  for (const auto& [id, r] : retitled) back.titles.emplace_back(id, r.title);
  std::vector<std::string> failed;
  // A failure to write the rollback plan is noted but does not stop the rollback, since putting
  // back what is possible still matters.
  if (auto st = intent->write(back); !st) failed.push_back(st.message());
  auto undone = carry_out(back);
  if (!undone) {
    failed.push_back(undone.message());
  } else {
    for (const auto& [id, why] : undone->refused) failed.push_back(why.message);
    if (!undone->synced) failed.push_back(undone->synced.message());
    if (!undone->index_saved) failed.push_back(undone->index_saved.message());
    if (!undone->trash_saved) failed.push_back(undone->trash_saved.message());
  }
  // A retitled file gets back its very bytes, formatting of the old title included.
  for (const auto& [id, r] : retitled) {
    auto now_bytes = rooted::read(root, r.file, false);
    // Files that already hold their former bytes are not written again; a failed read counts as a
    // difference and leads to a write.
    if (now_bytes && *now_bytes == r.bytes) continue;
    if (auto st = rooted::write(root, r.file, r.bytes); !st) failed.push_back(st.message());
  }
  // Only a complete rollback clears the intent and restores both lists in memory. The result is
  // still an error, because the requested step did not happen.
  if (failed.empty()) {
    (void)intent->clear();
    index = kept_index;
    trash = kept_trash;
    return Error{message};
  }
  // What could not go back is left written down for the next open to finish.
  std::string joined;
  for (const auto& f : failed) joined += (joined.empty() ? "" : "；") + f;
  return Error{fill(msg::kRollbackIncomplete.chinese, {message, joined})};
}

// Brings the remembered content up to date after a file's title changed on disk, provided the
// title is the only difference. If anything else differs, the memory stays as it was and the call
// still succeeds, so the difference can still be noticed later.
Status Store::accept_file_title(const std::string& id, std::string_view title) {
  auto kept = loaded.find(id);
  if (!kept || is_markdown(id)) return {};
  if (!kept->text) {
    // Only the hash is there. A library undo of this program retitled the file: it is the one
    // remembered, retitled, when the bytes it replaced are the remembered ones and the file
    // still holds the bytes it wrote.
    if (auto r = retitled_files_.find(id); r != retitled_files_.end()) {
      // Taken out before it is compared, so the note is used at most once, whether or not it
      // matches.
      const RetitledFile rec = std::move(r->second);
      retitled_files_.erase(r);
      if (kept->size == rec.size && kept->hash == rec.hash && rec.wrote.title == model::RichText::plain(title)) {
        auto now_bytes = rooted::read(root, path(id), false);
        if (!now_bytes) return std::move(now_bytes).error();
        if (rec.wrote.is(*now_bytes)) {
          loaded.set(id, rec.wrote);
          return {};
        }
      }
    }
    // Else: it is, when with the remembered title back it writes the remembered text.
    auto text = rooted::read(root, path(id), true);
    if (!text) return std::move(text).error();
    auto current = docxml::parse(*text);
    if (!current) return Error{current.error()};
    if (!(current->title == model::RichText::plain(title))) return {};
    // The new title is saved before the old one is put in its place for the comparison. With "A"
    // remembered and "B" in the file, the document is written out with "A" and compared with the
    // hash; if it matches, the file's own bytes are remembered with "B".
    const model::RichText now = current->title;
    current->title = kept->title;
    if (kept->is(docxml::serialize(*current))) loaded.set(id, hashed_text(*text, now));
    return {};
  }
  const std::shared_ptr<const std::string> remembered = kept->text;
  auto old = docxml::parse(*remembered);
  if (!old) return Error{old.error()};
  old->title = model::RichText::plain(title);
  auto text = rooted::read(root, path(id), true);
  if (!text) return std::move(text).error();
  auto current = docxml::parse(*text);
  if (!current) return Error{current.error()};
  // Both sides are parsed and written out again, so only differences that survive parsing count.
  // If they agree, the file's actual text is remembered, not the rewritten form.
  if (docxml::serialize(*old) == docxml::serialize(*current)) loaded.set(id, std::move(*text));
  return {};
}

}  // namespace store
