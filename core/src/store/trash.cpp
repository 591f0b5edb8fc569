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
#include "store/store.h"
#include "store/text_util.h"

namespace store {

using detail::fill;

namespace {

constexpr std::uint64_t kTrashDays = 2592000;  // 30 days in seconds

// A document file that is moved or removed must be a regular file: a link is
// never acted through, and a pipe or folder is left alone. A file that is not
// there at all is for the caller to judge.
Status plain_file(const fs::path& p) {
  struct stat st;
  if (::lstat(p.c_str(), &st) != 0) return errno == ENOENT ? Status{} : Status{file_error(p, errno)};
  if (S_ISLNK(st.st_mode)) return Error{fill(msg::kIsLink.chinese, {p.native()})};
  if (!S_ISREG(st.st_mode)) return Error{fill(msg::kNotRegular.chinese, {p.native()})};
  return {};
}

// Removes a trash file: succeeds when it is gone or was never there.
Status remove_trash_file(const fs::path& p) {
  if (p.empty()) return {};
  if (auto st = plain_file(p); !st) return st;
  if (::unlink(p.c_str()) != 0 && errno != ENOENT) return file_error(p, errno);
  return {};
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
  // Nothing goes into a trash folder that is a link, and only a regular file
  // moves.
  if (auto st = library_folder(root / "trash", true); !st) return st;
  if (!is_folder) {
    if (auto st = plain_file(path(id)); !st) return st;
  }
  auto before = file_state(id);
  fs::path in_trash = trash_path(id);
  Error check{""};
  if (!in_trash.empty() && exists_no_follow(in_trash, &check)) return Error{fill(msg::kTrashTaken.chinese, {id})};
  if (!check.message.empty()) return check;

  TrashIndex updated = trash;
  updated[id] = Trashed{rec != index.end() ? rec->second : Meta{}, now(), root_id};
  std::swap(trash, updated);
  if (auto st = save_trash(); !st) {
    std::swap(trash, updated);
    return st;
  }
  if (!is_folder) {
    const fs::path from = path(id);
    if (::rename(from.c_str(), in_trash.c_str()) != 0) return file_error(from, errno);
  }
  index.erase(id);
  if (auto st = save_index(); !st) warnings.push_back(fill(msg::kTrashedIndexNotCleaned.chinese, {st.message()}));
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
    auto fail = [&](std::size_t i, Status st) {
      out[i] = std::move(st);
      kept.insert(entries[i].id);
      tell();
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
    struct Move {
      std::size_t i;
      bool folder;
      fs::path in_trash;
      std::optional<file_history::FileState> before;
    };
    std::vector<Move> moves;
    std::vector<std::size_t> locals;
    TrashIndex updated = trash;
    const std::uint64_t at = now();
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
      if (!is_folder) {
        if (auto st = plain_file(path(d.id)); !st) {
          fail(i, std::move(st));
          continue;
        }
      }
      fs::path in_trash = trash_path(d.id);
      Error check{""};
      if (!in_trash.empty() && exists_no_follow(in_trash, &check)) {
        fail(i, Error{fill(msg::kTrashTaken.chinese, {d.id})});
        continue;
      }
      if (!check.message.empty()) {
        fail(i, check);
        continue;
      }
      moves.push_back({i, is_folder, std::move(in_trash), file_state(d.id)});
      updated[d.id] = Trashed{rec != index.end() ? rec->second : Meta{}, at, d.root};
      planned.insert(d.id);
    }

    // The same order as one deletion: the trash index, the files, then the index, so that
    // an interruption leaves every document in the library or in the trash.
    std::vector<const Move*> moved;
    if (!moves.empty()) {
      std::swap(trash, updated);
      if (auto st = save_trash(); !st) {
        std::swap(trash, updated);
        for (const Move& m : moves) fail(m.i, st);
      } else {
        for (const Move& m : moves) {
          const std::string& id = entries[m.i].id;
          if (!m.folder) {
            const fs::path from_path = path(id);
            if (::rename(from_path.c_str(), m.in_trash.c_str()) != 0) {
              fail(m.i, file_error(from_path, errno));
              continue;
            }
          }
          index.erase(id);
          moved.push_back(&m);
        }
      }
    }
    for (std::size_t i : locals) {
      index.erase(entries[i].id);
      loaded.erase(entries[i].id);
    }
    if (!moved.empty() || !locals.empty()) {
      Status saved = save_index();
      if (!saved && !moved.empty())
        warnings.push_back(fill(msg::kTrashedIndexNotCleaned.chinese, {saved.message()}));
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
    for (const Move* m : moved) {
      const std::string& id = entries[m->i].id;
      record_file_change(id, m->before);
      out[m->i] = Status{};
      deleted.insert(id);
      tell();
    }
  }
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
  DIR* dir = nullptr;
  if (usable) {
    int fd = ::open(dir_path.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (fd >= 0 && !(dir = ::fdopendir(fd))) ::close(fd);
  }
  if (dir) {
    std::unordered_set<std::string> seen;
    bool complete = true;
    while (true) {
      errno = 0;
      struct dirent* e = ::readdir(dir);
      if (!e) {
        if (errno != 0) {
          warnings.push_back(fill(msg::kTrashScanIncomplete.chinese, {file_error(dir_path, errno).message}));
          complete = false;
        }
        break;
      }
      std::string_view name = e->d_name;
      auto parts = detail::split_name(name);
      if (!parts.stem || !parts.ext || (*parts.ext != "md" && *parts.ext != "xml")) continue;
      if (!valid_utf8(*parts.stem)) continue;
      std::string id(*parts.stem);
      if (!valid_id(id)) continue;
      struct stat st;
      const bool stat_ok = ::fstatat(::dirfd(dir), e->d_name, &st, AT_SYMLINK_NOFOLLOW) == 0;
      if (stat_ok && !S_ISREG(st.st_mode)) {
        // A link or special file is never taken into the trash; one that stands
        // where a trashed document's file should be keeps its record, and
        // removing or restoring it is refused, naming it.
        if (trash.count(id)) {
          seen.insert(id);
        } else {
          const Message& why = S_ISLNK(st.st_mode) ? msg::kSkippedLink : msg::kSkippedSpecial;
          warn_once(fill(why.chinese, {(dir_path / name).native()}));
        }
        continue;
      }
      seen.insert(id);
      if (trash.count(id)) continue;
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
    }
    ::closedir(dir);
    if (complete) {
      changed |= std::erase_if(trash, [&](const auto& kv) {
                   return !kv.second.meta.folder && !seen.count(kv.first);
                 }) > 0;
    }
  }

  const std::uint64_t cutoff = t > kTrashDays ? t - kTrashDays : 0;
  if (locked && usable) {
    std::vector<std::string> expired;
    for (const auto& [id, rec] : trash)
      if (rec.deleted <= cutoff) expired.push_back(id);
    for (const auto& id : expired) {
      if (auto st = remove_trash_file(trash_path(id))) {
        trash.erase(id);
        changed = true;
      } else {
        warnings.push_back(fill(msg::kExpiredNotRemoved.chinese, {id, st.message()}));
      }
    }
    if (changed) {
      if (auto st = save_trash(); !st) warnings.push_back(fill(msg::kTrashIndexNotSaved.chinese, {st.message()}));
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
      if (auto text = p.empty() ? Result<std::string>(file_error(id, ENOENT)) : read_text(p)) {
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
    auto lock = begin_write();
    if (!lock) return std::move(lock).error();
    if (auto st = library_folder(root / "trash", false); !st) return std::move(st).error();
    std::vector<std::string> group = trash_group(id);
    Index work = index;
    if (auto rec = trash.find(id); rec != trash.end() && rec->second.meta.parent)
      parent_missing = !index_has(*rec->second.meta.parent);

    // Where each document goes: decided by its trashed record (a Markdown
    // document returns as ".md"), and never over an existing file.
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
      work[gid] = std::move(meta);
    }
    std::swap(index, work);
    if (auto st = save_index(); !st) {
      std::swap(index, work);
      return std::move(st).error();
    }
    for (const auto& gid : group) {
      auto rec = trash.find(gid);
      if (rec == trash.end()) continue;
      if (!rec->second.meta.folder) {
        fs::path from = trash_path(gid);
        if (rename_no_replace(from, path(gid)) != 0) {
          // Records of the documents already moved leave the trash index.
          (void)save_trash();
          return Error{fill(msg::kRestoreFailed.chinese, {gid})};
        }
      }
      trash.erase(gid);
      record_file_change(gid, std::nullopt);
    }
    if (auto st = save_trash(); !st) warnings.push_back(fill(msg::kRestoredTrashNotCleaned.chinese, {st.message()}));
  }
  if (auto st = migrate_folders(); !st) return std::move(st).error();
  return parent_missing;
}

Status Store::purge(const std::string& id) {
  auto lock = begin_write();
  if (!lock) return std::move(lock).error();
  if (auto st = library_folder(root / "trash", false); !st) return st;
  for (const auto& gid : trash_group(id)) {
    if (auto st = remove_trash_file(trash_path(gid)); !st) return st;
    trash.erase(gid);
  }
  return save_trash();
}

Result<EmptiedTrash> Store::empty_trash(const std::vector<std::string>& ids) {
  auto lock = begin_write();
  if (!lock) return std::move(lock).error();
  if (auto st = library_folder(root / "trash", false); !st) return std::move(st).error();
  EmptiedTrash out;
  for (const auto& id : ids) {
    // A group goes as far as it can: a member that is refused keeps its record
    // (and is listed on its own from then on), the others go.
    bool whole = true;
    for (const auto& gid : trash_group(id)) {
      if (auto st = remove_trash_file(trash_path(gid)); !st) {
        out.left.push_back({gid, st.message()});
        whole = false;
        continue;
      }
      trash.erase(gid);
    }
    if (whole) ++out.purged;
  }
  if (auto st = save_trash(); !st) return std::move(st).error();
  return out;
}

}  // namespace store
