// The trash: deleting into it, listing it (with expiry), restoring and purging.

#include <dirent.h>
#include <fcntl.h>
#include <stdio.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <unordered_map>
#include <unordered_set>

#include "docxml/docxml.h"
#include "store/log.h"
#include "store/store.h"
#include "store/text_util.h"
#include "store/rooted.h"

namespace store {

using detail::fill;
using detail::plain_file;

namespace {

constexpr std::uint64_t kTrashDays = 2592000;  // 30 days in seconds
// How many entries a line about many names them; the rest are counted.
constexpr std::size_t kNamedInLog = 5;

// The first names of a list of `count`, joined.
std::string named_few(const std::vector<std::string>& names, std::size_t count) {
  std::string out;
  for (const auto& n : names) out += (out.empty() ? "" : ", ") + n;
  if (count > names.size()) out += ", …";
  return out;
}

}  // namespace

fs::path Store::trash_path(const std::string& id) const {
  if (!valid_id(id)) return {};
  bool md = false;
  if (auto t = trash.find(id); t != trash.end())
    md = t->second.meta.markdown;
  else if (auto m = index.find(id); m != index.end())
    md = m->second.markdown;
  return root / "trash" / (id + (md ? ".md" : ".xml"));
}

std::vector<std::string> Store::trash_group(const std::string& id) const {
  std::vector<std::string> group{id};
  for (const auto& [other, rec] : trash)
    if (other != id && rec.root == id) group.push_back(other);
  return group;
}

Status Store::delete_entry(const std::string& id, const std::optional<std::string>& root_id) {
  auto intent = take_intent();
  if (!intent) return std::move(intent).error();
  auto lock = begin_write();
  if (!lock) return std::move(lock).error();
  auto rec = index.find(id);
  if (rec != index.end() && rec->second.path) {
    index.erase(rec);
    loaded.erase(id);
    return save_index();
  }
  const bool is_folder = rec != index.end() && rec->second.folder;
  if (!is_folder && !valid_id(id)) return file_error(id, ENOENT);
  // Nothing goes into a trash folder that is a link.
  if (auto st = library_folder(root / "trash", true); !st) return st;
  auto before = file_state(id);
  detail::Plan plan;
  plan.operation = "delete";
  plan.to_trash.emplace_back(id, Trashed{rec != index.end() ? rec->second : Meta{}, now(), root_id});
  if (auto st = intent->write(plan); !st) return st;
  auto carried = carry_out(plan);
  // A record whose moves did not reach the device is kept: the next open carries it out again.
  if (!carried || carried->synced) (void)intent->clear();
  if (!carried) return std::move(carried).error();
  if (!carried->refused.empty()) return carried->refused.front().second;
  if (!carried->index_saved) warn(msg::kTrashedIndexNotCleaned, {carried->index_saved.message()});
  record_file_change(id, before);
  return {};
}

std::vector<std::optional<Status>> Store::delete_entries(const std::vector<Deletion>& entries, std::size_t step,
                                                         const std::function<void(std::size_t)>& progress) {
  std::vector<std::optional<Status>> out(entries.size());
  std::unordered_set<std::string> listed;  // the ids of this call
  for (const Deletion& d : entries) listed.insert(d.id);
  std::unordered_set<std::string> deleted, kept;
  std::size_t settled = 0;
  auto tell = [&] {
    ++settled;
    if (progress) progress(settled);
  };
  auto fail = [&](std::size_t i, Status st) {
    out[i] = std::move(st);
    kept.insert(entries[i].id);
    tell();
  };
  // Nothing goes when the deletion cannot be written down: an entry carried along by
  // another is kept with it, the others get the error.
  auto fail_all = [&](const Status& st) {
    for (std::size_t i = 0; i < entries.size(); ++i) {
      if (entries[i].root) {
        kept.insert(entries[i].id);
        tell();
      } else {
        fail(i, st);
      }
    }
    return out;
  };
  auto intent = take_intent();
  if (!intent) return fail_all(Status(intent.error()));
  // The whole deletion is written down before its first step, so that one cut short
  // between two steps is carried out whole at the next open.
  detail::Plan plan;
  plan.operation = "delete";
  const std::uint64_t at = now();
  std::unordered_map<std::string, Trashed> planned_record;
  for (const Deletion& d : entries) {
    auto rec = index.find(d.id);
    if (rec != index.end() && rec->second.path) continue;
    Trashed t{rec != index.end() ? rec->second : Meta{}, at, d.root};
    if (!planned_record.try_emplace(d.id, t).second) continue;
    plan.to_trash.emplace_back(d.id, std::move(t));
  }
  if (!plan.empty()) {
    if (auto st = intent->write(plan); !st) return fail_all(st);
  }

  step = std::max<std::size_t>(step, 1);
  for (std::size_t from = 0; from < entries.size(); from += step) {
    const std::size_t to = std::min(entries.size(), from + step);
    auto lock = begin_write();
    // Planned in this step: deleted unless the trash index cannot be written.
    std::unordered_set<std::string> planned;
    auto skipped = [&](const Deletion& d) {
      if (d.root && !deleted.contains(*d.root) && !planned.contains(*d.root)) return true;
      if (deleted.contains(d.id) || planned.contains(d.id)) return true;
      auto rec = index.find(d.id);
      return d.root && rec != index.end() && rec->second.parent && listed.contains(*rec->second.parent) &&
             kept.contains(*rec->second.parent);
    };
    if (!lock) {
      for (std::size_t i = from; i < to; ++i) {
        if (skipped(entries[i])) {
          kept.insert(entries[i].id);
          tell();
        } else {
          fail(i, lock.error());
        }
      }
      continue;
    }
    const Status folder = library_folder(root / "trash", true);
    detail::Plan part;
    part.operation = "delete";
    std::vector<std::size_t> moving;
    std::vector<std::optional<file_history::FileState>> befores;
    std::vector<std::size_t> locals;
    for (std::size_t i = from; i < to; ++i) {
      const Deletion& d = entries[i];
      if (skipped(d)) {
        kept.insert(d.id);
        tell();
        continue;
      }
      auto rec = index.find(d.id);
      if (rec != index.end() && rec->second.path) {
        locals.push_back(i);
        planned.insert(d.id);
        continue;
      }
      const bool is_folder = rec != index.end() && rec->second.folder;
      if (!is_folder && !valid_id(d.id)) {
        fail(i, file_error(d.id, ENOENT));
        continue;
      }
      if (!folder) {
        fail(i, folder);
        continue;
      }
      auto t = planned_record.find(d.id);
      part.to_trash.emplace_back(d.id, t != planned_record.end() ? t->second : Trashed{Meta{}, at, d.root});
      moving.push_back(i);
      befores.push_back(file_state(d.id));
      planned.insert(d.id);
    }

    std::unordered_map<std::string, Error> refused;
    Status whole;
    if (!part.to_trash.empty()) {
      auto carried = carry_out(part);
      if (!carried) {
        whole = Status(carried.error());
      } else {
        for (auto& [id, why] : carried->refused) refused.emplace(id, std::move(why));
        if (!carried->index_saved) warn(msg::kTrashedIndexNotCleaned, {carried->index_saved.message()});
      }
    }
    for (std::size_t i : locals) {
      index.erase(entries[i].id);
      loaded.erase(entries[i].id);
    }
    if (!locals.empty()) {
      Status saved = save_index();
      for (std::size_t i : locals) {
        if (saved) {
          out[i] = Status{};
          deleted.insert(entries[i].id);
          tell();
        } else {
          fail(i, saved);
        }
      }
    }
    for (std::size_t k = 0; k < moving.size(); ++k) {
      const std::size_t i = moving[k];
      const std::string& id = entries[i].id;
      if (!whole) {
        fail(i, whole);
      } else if (auto r = refused.find(id); r != refused.end()) {
        fail(i, Status(r->second));
      } else if (index.contains(id)) {
        // Left where it was with its group top or folder.
        kept.insert(id);
        tell();
      } else {
        record_file_change(id, befores[k]);
        out[i] = Status{};
        deleted.insert(id);
        tell();
      }
    }
  }
  (void)intent->clear();
  return out;
}

std::vector<TrashEntry> Store::list_trash() {
  auto lock = begin_write();
  const bool locked = lock.ok();
  if (!locked) warnings.push_back(fill(msg::kLockFailed.chinese, {lock.message()}));
  bool changed = false;
  const std::uint64_t t = now();

  // A trash folder that is a link or not a folder is neither read nor written:
  // its records are listed as they are, nothing expires and nothing is saved.
  const fs::path dir_path = root / "trash";
  Status folder = library_folder(dir_path, true);
  if (!folder) warn_once(folder.message());
  const bool usable = folder.ok();
  // Read from the library's folder, never through a link.
  Result<Confined> bin = Error{};
  if (usable) {
    if (auto lib = Confined::open(root)) bin = lib->folder("trash", false);
  }
  if (bin) {
    std::unordered_set<std::string> seen;
    std::vector<std::string> taken_in;
    std::size_t taken_count = 0;
    bool complete = true;
    const Status scanned = bin->visit({}, [&](const char* file, Kind) {
      std::string_view name = file;
      auto parts = detail::split_name(name);
      if (!parts.stem || !parts.ext || (*parts.ext != "md" && *parts.ext != "xml")) return;
      if (!valid_utf8(*parts.stem)) return;
      std::string id(*parts.stem);
      if (!valid_id(id)) return;
      struct stat st;
      const bool stat_ok = ::fstatat(bin->fd(), file, &st, AT_SYMLINK_NOFOLLOW) == 0;
      if (stat_ok && !S_ISREG(st.st_mode)) {
        // A link or special file is never taken into the trash; one that stands
        // where a trashed document's file should be keeps its record, and
        // removing or restoring it is refused, naming it.
        if (trash.count(id)) {
          seen.insert(id);
        } else {
          const Message& why = S_ISLNK(st.st_mode) ? msg::kSkippedLink : msg::kSkippedSpecial;
          warn_once(why, {(dir_path / name).native()});
        }
        return;
      }
      seen.insert(id);
      if (trash.count(id)) return;
      const bool md = *parts.ext == "md";
      Meta meta;
      if (auto it = index.find(id); it != index.end()) {
        meta = it->second;
      } else {
        std::uint64_t time = t;
        if (stat_ok && st.st_mtim.tv_sec >= 0) time = static_cast<std::uint64_t>(st.st_mtim.tv_sec);
        meta = Meta::fresh(time);
        meta.markdown = md;
        if (md) meta.name = "未命名";
      }
      trash[id] = Trashed{meta, t, std::nullopt};
      changed = true;
      if (taken_in.size() < kNamedInLog) taken_in.push_back(std::string(name));
      ++taken_count;
    });
    if (!scanned) {
      warnings.push_back(fill(msg::kTrashScanIncomplete.chinese, {scanned.message()}));
      complete = false;
    }
    // However many there are, one line each: a trash index of a million records whose files
    // are gone is one repair.
    if (taken_count > 0)
      log_line("took " + std::to_string(taken_count) + " files found in " + dir_path.native() +
               " into the trash: " + named_few(taken_in, taken_count));
    if (complete) {
      std::vector<std::string> dropped;
      const std::size_t count = std::erase_if(trash, [&](const auto& kv) {
        if (kv.second.meta.folder || seen.count(kv.first)) return false;
        if (dropped.size() < kNamedInLog) dropped.push_back(kv.first);
        return true;
      });
      if (count > 0) {
        changed = true;
        warn(msg::kTrashRecordsDropped, {dir_path.native(), std::to_string(count), named_few(dropped, count)});
      }
    }
  }

  const std::uint64_t cutoff = t > kTrashDays ? t - kTrashDays : 0;
  if (locked && usable) {
    std::vector<std::string> expired;
    for (const auto& [id, rec] : trash)
      if (rec.deleted <= cutoff) expired.push_back(id);
    std::vector<std::string> removed, kept;
    std::size_t removed_count = 0, kept_count = 0;
    std::string why_kept;
    for (const auto& id : expired) {
      if (auto st = rooted::remove(root, trash_path(id))) {
        trash.erase(id);
        changed = true;
        if (removed.size() < kNamedInLog) removed.push_back(id);
        ++removed_count;
      } else {
        if (kept.empty()) why_kept = st.message();
        if (kept.size() < kNamedInLog) kept.push_back(id);
        ++kept_count;
      }
    }
    if (kept_count > 0) warn(msg::kExpiredNotRemoved, {named_few(kept, kept_count), why_kept});
    if (removed_count > 0)
      log_line("removed " + std::to_string(removed_count) + " documents from " + dir_path.native() +
               " after 30 days: " + named_few(removed, removed_count));
    if (changed) {
      if (auto st = save_trash(); !st) warn(msg::kTrashIndexNotSaved, {st.message()});
    }
  }

  std::unordered_map<std::string, std::size_t> carried;
  for (const auto& [id, rec] : trash)
    if (rec.root && trash.count(*rec.root)) ++carried[*rec.root];
  std::vector<TrashEntry> rows;
  for (const auto& [id, rec] : trash) {
    if (rec.root && trash.count(*rec.root)) continue;
    model::Document doc = model::Document::make_default();
    if (usable && !rec.meta.markdown && !rec.meta.folder) {
      fs::path p = trash_path(id);
      if (auto text = p.empty() ? Result<std::string>(file_error(id, ENOENT)) : rooted::read(root, p, true)) {
        if (auto parsed = docxml::parse(*text)) doc = std::move(*parsed);
      }
    }
    TrashEntry row;
    row.id = id;
    if (rec.meta.folder)
      row.title = *rec.meta.folder;
    else if (rec.meta.name)
      row.title = *rec.meta.name;
    else
      row.title = doc.title.text;
    row.icon = doc.icon;
    row.parent = rec.meta.parent;
    row.deleted = rec.deleted;
    row.folder = rec.meta.folder.has_value();
    if (auto c = carried.find(id); c != carried.end()) row.entries += c->second;
    rows.push_back(std::move(row));
  }
  std::sort(rows.begin(), rows.end(), [](const TrashEntry& a, const TrashEntry& b) {
    if (a.deleted != b.deleted) return a.deleted > b.deleted;
    return a.id < b.id;
  });
  return rows;
}

Result<bool> Store::restore(const std::string& id) {
  bool parent_missing = false;
  {
    auto intent = take_intent();
    if (!intent) return std::move(intent).error();
    auto lock = begin_write();
    if (!lock) return std::move(lock).error();
    if (auto st = library_folder(root / "trash", false); !st) return std::move(st).error();
    std::vector<std::string> group = trash_group(id);
    if (auto rec = trash.find(id); rec != trash.end() && rec->second.meta.parent)
      parent_missing = !index_has(*rec->second.meta.parent);

    // Where each document goes: decided by its trashed record (a Markdown
    // document returns as ".md"), and never over an existing file.
    detail::Plan plan;
    plan.operation = "restore";
    for (const auto& gid : group) {
      auto rec = trash.find(gid);
      if (rec == trash.end()) continue;
      if (!rec->second.meta.folder) {
        if (!valid_id(gid)) return file_error(gid, ENOENT);
        if (auto st = plain_file(trash_path(gid)); !st) return std::move(st).error();
        fs::path target = root / "docs" / (gid + (rec->second.meta.markdown ? ".md" : ".xml"));
        Error check{""};
        if (exists_no_follow(target, &check)) return Error{fill(msg::kLibraryTaken.chinese, {gid})};
        if (!check.message.empty()) return check;
      }
      Meta meta = rec->second.meta;
      meta.path.reset();
      if (gid == id && parent_missing) meta.parent.reset();
      plan.to_index.emplace_back(gid, std::move(meta));
    }
    if (auto st = intent->write(plan); !st) return std::move(st).error();
    auto carried = carry_out(plan);
    if (!carried || carried->synced) (void)intent->clear();
    if (!carried) return std::move(carried).error();
    std::unordered_set<std::string> refused;
    for (const auto& [rid, why] : carried->refused) refused.insert(rid);
    std::optional<std::string> first_refused;
    for (const auto& [gid, meta] : plan.to_index) {
      if (refused.contains(gid)) {
        if (!first_refused) first_refused = gid;
        continue;
      }
      record_file_change(gid, std::nullopt);
    }
    // What was restored stays restored; the rest is still in the trash.
    if (first_refused) return Error{fill(msg::kRestoreFailed.chinese, {*first_refused})};
    if (!carried->trash_saved) warn(msg::kRestoredTrashNotCleaned, {carried->trash_saved.message()});
  }
  if (auto st = migrate_folders(); !st) return std::move(st).error();
  return parent_missing;
}

Status Store::purge(const std::string& id) {
  auto intent = take_intent();
  if (!intent) return std::move(intent).error();
  auto lock = begin_write();
  if (!lock) return std::move(lock).error();
  if (auto st = library_folder(root / "trash", false); !st) return st;
  detail::Plan plan;
  plan.operation = "purge";
  bool recorded = false;
  // A member that cannot be removed keeps the whole group.
  for (const auto& gid : trash_group(id)) {
    if (auto st = plain_file(trash_path(gid)); !st) return st;
    recorded |= trash.contains(gid);
    plan.purge.push_back(gid);
  }
  if (auto st = intent->write(plan); !st) return st;
  auto carried = carry_out(plan);
  // A record whose moves did not reach the device is kept: the next open carries it out again.
  if (!carried || carried->synced) (void)intent->clear();
  if (!carried) return std::move(carried).error();
  if (!carried->refused.empty()) return carried->refused.front().second;
  if (!recorded) return save_trash();
  return carried->trash_saved;
}

Result<EmptiedTrash> Store::empty_trash(const std::vector<std::string>& ids) {
  auto intent = take_intent();
  if (!intent) return std::move(intent).error();
  auto lock = begin_write();
  if (!lock) return std::move(lock).error();
  if (auto st = library_folder(root / "trash", false); !st) return std::move(st).error();
  EmptiedTrash out;
  detail::Plan plan;
  plan.operation = "purge";
  std::vector<std::pair<std::size_t, std::vector<std::string>>> groups;  // per id: refused members, those that go
  bool recorded = false;
  for (const auto& id : ids) {
    // A group goes as far as it can: a member that is refused keeps its record
    // (and is listed on its own from then on), the others go.
    auto& [refused, members] = groups.emplace_back();
    for (const auto& gid : trash_group(id)) {
      if (auto st = plain_file(trash_path(gid)); !st) {
        out.left.push_back({gid, st.message()});
        ++refused;
        continue;
      }
      members.push_back(gid);
      plan.purge.push_back(gid);
      recorded |= trash.contains(gid);
    }
  }
  if (auto st = intent->write(plan); !st) return std::move(st).error();
  auto carried = carry_out(plan);
  // A record whose moves did not reach the device is kept: the next open carries it out again.
  if (!carried || carried->synced) (void)intent->clear();
  if (!carried) return std::move(carried).error();
  std::unordered_set<std::string> failed;
  for (const auto& [gid, why] : carried->refused) {
    out.left.push_back({gid, why.message});
    failed.insert(gid);
  }
  for (const auto& [refused, members] : groups) {
    bool whole = refused == 0;
    for (const auto& gid : members) whole = whole && !failed.contains(gid);
    if (whole) ++out.purged;
  }
  if (!carried->trash_saved) return std::move(carried->trash_saved).error();
  if (!recorded) {
    if (auto st = save_trash(); !st) return std::move(st).error();
  }
  return out;
}

}  // namespace store
