// The library listing: one row per document file and per folder, keeping the
// index in step with the files and caching what each file yields.

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <span>

#include "docxml/docxml.h"
#include "store/store.h"
#include "store/clock.h"
#include "store/files.h"
#include "store/text_util.h"

namespace store {

namespace {

Stamp stamp_of(const struct stat& st) { return Stamp::of(st); }

// Whether two indexes hold the same records in the same iteration order, as a map and its
// copy do: no lookup per record.
bool same_order_map(const Index& a, const Index& b) {
  if (a.size() != b.size()) return false;
  for (auto i = a.begin(), j = b.begin(); i != a.end(); ++i, ++j)
    if (i->first != j->first || !(i->second == j->second)) return false;
  return true;
}

enum class Read { Failed, Link, Special, TooLarge, Text, NotText };

Stamp stamp_of(const Node& n) {
  return Stamp{n.mtime_sec, n.mtime_nsec, n.size, n.ino};
}

// A listed document opened for reading through the confined layer: `name` relative to `dir`
// (never through a link), or, without `dir`, an outside file by its path as the person
// reaches it. Opening never waits (a pipe). Tells why when it does not open: a link in the
// library, or no regular file.
Read open_listed(const Confined* dir, const char* name, Fd& fd, Node& node) {
  std::optional<Confined::Chosen> chosen;
  if (!dir) {
    auto found = Confined::chosen(name);
    if (!found) return Read::Failed;
    chosen = std::move(*found);
  }
  const Confined& from = dir ? *dir : chosen->folder;
  const std::string_view rel = dir ? std::string_view(name) : std::string_view(chosen->name);
  auto opened = from.open_read(rel, &node);
  if (opened) {
    fd = std::move(*opened);
    return Read::Text;
  }
  if (dir && opened.error().code == ELOOP) return Read::Link;
  auto there = from.look(rel);
  return there && there->exists() && there->kind != Kind::File && there->kind != Kind::Link ? Read::Special
                                                                                           : Read::Failed;
}

// Reads a whole listed document (open_listed) into buf, which is reused from file to file,
// and tells whether it is UTF-8 text. The stamp comes from the opened file, so it always
// describes the bytes read. A file larger than `bound` is not read (one that grows past it
// while read is dropped); its stamp still tells it.
Read read_listed(const Confined* dir, const char* name, std::uint64_t bound, std::string& buf, Stamp& stamp) {
  Fd fd;
  Node node;
  if (const Read opened = open_listed(dir, name, fd, node); opened != Read::Text) return opened;
  stamp = stamp_of(node);
  if (node.size > bound) {
    buf.clear();
    return Read::TooLarge;
  }
  // One byte beyond the known size tells a file that grew meanwhile.
  const std::size_t want = static_cast<std::size_t>(node.size) + 1;
  const std::size_t cap = bound >= SIZE_MAX - 1 ? SIZE_MAX : static_cast<std::size_t>(bound) + 1;
  buf.resize(std::max(want, buf.capacity()));
  std::size_t got = 0;
  for (;;) {
    if (got == buf.size()) {
      if (got >= cap) break;
      buf.resize(std::min(buf.size() * 2, cap));
    }
    ssize_t n = ::read(fd.get(), buf.data() + got, buf.size() - got);
    if (n < 0) {
      if (errno == EINTR) continue;
      return Read::Failed;
    }
    if (n == 0) break;
    got += static_cast<std::size_t>(n);
    // A regular file that gave fewer bytes than asked, exactly its known
    // size, has ended: no further read to see the end.
    if (got == want - 1 && got < buf.size()) break;
  }
  if (got > bound) {
    buf.clear();
    return Read::TooLarge;
  }
  buf.resize(got);
  return valid_utf8(buf) ? Read::Text : Read::NotText;
}

// What the listing shows of a file that does not open: the reason, and its
// file name as the title.
Parsed unreadable(std::string_view name, std::string reason) {
  Parsed out;
  out.title = lossy_utf8(fs::path(name).filename().native());
  out.text = std::make_shared<const std::string>();
  out.error = std::move(reason);
  return out;
}

}  // namespace

Parsed Store::parse_for_listing(const std::string& id, std::string_view bytes, bool text, std::string_view name,
                                bool markdown) const {
  // A file that does not open stays listed, under its name, with the reason.
  if (!text) return unreadable(name, kNotText);
  model::Document doc;
  if (markdown) {
    doc = markdown::parse_file(bytes, markdown_title(id), base(id));
  } else {
    auto read = docxml::parse(bytes);
    if (!read) return unreadable(name, detail::fill(kDamaged, {read.error()}));
    doc = std::move(*read);
  }
  Parsed out;
  out.title = std::move(doc.title.text);
  out.icon = std::move(doc.icon);
  out.text = std::make_shared<const std::string>(doc.plain_text());
  out.reminders = doc.reminders();
  out.links = doc.doc_links();
  return out;
}

void Store::show_in_row(Entry& row, const std::string& id, const Meta& meta, const Parsed& parsed) const {
  row.id.assign(id);
  row.meta = meta;
  // The title is copied once, from the file's name or from the parse.
  if (meta.markdown && !parsed.error)
    row.title = markdown_title(id);
  else
    row.title.assign(parsed.title);
  row.icon = parsed.icon;
  row.text = parsed.text;
  row.reminders = parsed.reminders;
  row.links = parsed.links;
  row.error = parsed.error;
}

Stamp Stamp::of(const struct ::stat& st) {
  return Stamp{static_cast<std::int64_t>(st.st_mtim.tv_sec), static_cast<std::int64_t>(st.st_mtim.tv_nsec),
               static_cast<std::uint64_t>(st.st_size), static_cast<std::uint64_t>(st.st_ino)};
}

std::optional<Stamp> Store::written_stamp(const std::string& id) const {
  if (!last_written_ || last_written_->first != id) return std::nullopt;
  return last_written_->second;
}

std::vector<Entry> Store::list() { return list(std::vector<Entry>()); }

namespace {

// As the listing: an outside file by its path (links followed), one in "docs" never through a link.
bool stat_listed(const fs::path& file, const Meta& meta, struct stat& st) {
  return (meta.path ? ::stat(file.c_str(), &st) : ::lstat(file.c_str(), &st)) == 0 && S_ISREG(st.st_mode);
}

}  // namespace

std::optional<CachedParse> Store::read_listed_file(const std::string& id, std::uint64_t max_bytes) const {
  auto rec = index.find(id);
  if (rec == index.end() || rec->second.folder) return std::nullopt;
  const Meta& meta = rec->second;
  const fs::path file = path(id);
  if (file.empty()) return std::nullopt;
  struct stat st;
  if (!stat_listed(file, meta, st) || static_cast<std::uint64_t>(st.st_size) > max_bytes) return std::nullopt;
  std::string buf;
  Stamp stamp;
  Read read = Read::Failed;
  const std::uint64_t bound = std::min(max_bytes, kDocumentBound);
  if (meta.path) {
    read = read_listed(nullptr, file.c_str(), bound, buf, stamp);
  } else if (auto lib = Confined::open(root)) {
    const std::string rel = file.lexically_relative(root).generic_string();
    read = read_listed(&*lib, rel.c_str(), bound, buf, stamp);
  }
  if (read != Read::Text && read != Read::NotText) return std::nullopt;
  const bool markdown = meta.path || file.extension() == ".md";
  return CachedParse{stamp, parse_for_listing(id, buf, read == Read::Text, file.filename().native(), markdown)};
}

std::optional<Entry> Store::list_one(const std::string& id, std::uint64_t max_bytes) {
  auto got = read_listed_file(id, max_bytes);
  if (!got) return std::nullopt;
  Entry row;
  show_in_row(row, id, index.at(id), got->parsed);
  return row;
}

void Store::learn_files(std::span<const std::string> ids) {
  for (const std::string& id : ids)
    if (auto got = read_listed_file(id, UINT64_MAX)) note_written(id, got->stamp, std::move(got->parsed));
}

void Store::take_parses(Store& other) {
  auto& mine = list_cache.map_;
  auto& theirs = other.list_cache.map_;
  if (mine.size() < theirs.size()) {
    // A copy that was handed this store's cache (or listed a library this store has not)
    // gives its map whole: a library's worth of entries is not moved one by one on the
    // window's thread. What this store learnt meanwhile (its own saves) is newer than what
    // it lent; the visit order named the nodes that go, so it is no longer followed.
    mine.swap(theirs);
    for (auto& [id, c] : theirs) mine.insert_or_assign(id, std::move(c));
    list_cache.removals_ = std::max(list_cache.removals_, other.list_cache.removals_) + 1;
    other.list_cache.clear();
    return;
  }
  // Entries are added or written over in place, never removed, so the visit order's pointers
  // still name live entries.
  for (auto& [id, c] : theirs) {
    auto [it, added] = list_cache.map_.try_emplace(id);
    if (!added && it->second.stamp == c.stamp) continue;
    it->second.stamp = c.stamp;
    it->second.parsed = std::move(c.parsed);
  }
  other.list_cache.clear();
}

const Parsed* Store::listed_parse(const std::string& id) const {
  auto cached = list_cache.find(id);
  if (cached == list_cache.end() || cached->second.parsed.error) return nullptr;
  auto rec = index.find(id);
  if (rec == index.end() || rec->second.folder) return nullptr;
  const fs::path file = path(id);
  struct stat st;
  if (file.empty() || !stat_listed(file, rec->second, st) || !(stamp_of(st) == cached->second.stamp)) return nullptr;
  return &cached->second.parsed;
}

void Store::note_written(const std::string& id, const Stamp& stamp, Parsed parsed) {
  auto [it, added] = list_cache.map_.try_emplace(id);
  it->second.stamp = stamp;
  it->second.parsed = std::move(parsed);
}

std::vector<Entry> Store::list(std::vector<Entry> reuse) {
  auto lock = begin_write();
  const bool locked = lock.ok();
  if (!locked) warnings.push_back(detail::fill(msg::kLockFailed.chinese, {lock.message()}));

  // "docs" itself is never read through a link: it is reached from the library's folder.
  const fs::path docs = root / "docs";
  Result<Confined> docs_dir = Error{};
  if (auto lib = Confined::open(root))
    docs_dir = lib->folder("docs", false);
  else
    docs_dir = std::move(lib).error();
  if (!docs_dir) {
    if (docs_dir.error().code != ENOENT) warn_once(docs_dir.message());
    reuse.clear();
    return reuse;
  }
  const int dir_fd = docs_dir->fd();
  auto skipped = [&](const Message& why, std::string_view name) {
    warn_once(why, {(docs / name).native()});
  };

  // Outside documents, taken before any record is added, and folders in the
  // same pass (the listing adds no folder; their rows copy the records last).
  std::vector<std::pair<std::string, std::string>> outside;
  // Outside files not opened on this computer: listed by their names, never read.
  std::vector<const Index::value_type*> waiting;
  std::vector<const Index::value_type*> folders;
  for (const auto& kv : index) {
    const auto& [id, meta] = kv;
    if (meta.path && !meta.path->empty() && valid_id(id)) {
      if (reachable(meta))
        outside.emplace_back(id, *meta.path);
      else
        waiting.push_back(&kv);
    }
    if (meta.folder) folders.push_back(&kv);
  }

  // Rows are written over the given ones, whose strings keep their storage.
  std::vector<Entry> rows = std::move(reuse);
  std::size_t used = 0;
  rows.reserve(std::max(index.size(), list_cache.size()) + 16);
  auto next_row = [&]() -> Entry& {
    if (used == rows.size()) rows.emplace_back();
    return rows[used++];
  };
  ParseCache::Map& cache = list_cache.map_;
  if (cache.empty()) cache.reserve(index.size());
  bool changed = false;
  const std::uint64_t gen = ++listing_;
  std::size_t kept = 0;  // cache entries marked as listed now
  std::string buf;       // file bytes, reused from file to file

  // Where the last listing's visit order is followed, and this listing's.
  std::span<Visited> last;
  if (visit_order_removals_ == list_cache.removals_) last = visit_order_;
  // Its records still hold when the index is the one it ended with.
  const bool last_metas = visit_metas_ && locked && index_is_disk_copy_ && visit_index_gen_ == index_disk_gen_;
  std::size_t next = 0;
  std::vector<Visited> order = std::move(visit_spare_);
  order.clear();
  order.reserve(last.size() + 16);
  // The cache entry of the id, and its place in `last` (or none).
  auto cache_entry = [&](const std::string& id) -> std::pair<ParseCache::Map::value_type*, Visited*> {
    for (std::size_t j = next; j < next + 2 && j < last.size(); ++j) {
      if (last[j].entry && last[j].entry->first == id) {
        next = j + 1;
        // The entries a few files ahead are needed soon.
        if (next + 8 < last.size() && last[next + 8].entry) {
          const auto& ahead = *last[next + 8].entry;
          __builtin_prefetch(ahead.first.data());
          __builtin_prefetch(ahead.second.parsed.text.get());
        }
        if (next + 16 < last.size()) __builtin_prefetch(last[next + 16].entry);
        return {last[j].entry, &last[j]};
      }
    }
    auto it = cache.find(id);
    return {it == cache.end() ? nullptr : &*it, nullptr};
  };

  // Whether a regular file of this name lies in "docs".
  auto regular_in_docs = [&](const std::string& name) {
    struct stat st;
    return ::fstatat(dir_fd, name.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0 && S_ISREG(st.st_mode);
  };

  // One document per id: the file the index names ("x.md" for a Markdown
  // record, else "x.xml"; the outside file for a record with a path). An id
  // the index does not know keeps its native file. The other file of the id
  // is its twin: the name of the file that keeps the id, else none.
  auto twin = [&](const std::string& id, const Meta* rec, bool markdown) -> std::string {
    if (rec && rec->path) return *rec->path;
    if (markdown != (rec && rec->markdown) && regular_in_docs(id + (markdown ? ".xml" : ".md")))
      return id + (markdown ? ".xml" : ".md");
    return {};
  };
  // Ids given to twins in this pass: the folder may list their new names again.
  std::vector<std::string> fresh_ids;
  std::string fresh_name;

  // One document file: `name` is relative to `at` (the "docs" folder, or the
  // working folder for an outside path). `id` may be changed.
  auto visit = [&](std::string& id, int at, const char* name, bool markdown) {
    const bool in_docs = at != AT_FDCWD;
    if (in_docs && !fresh_ids.empty() && std::find(fresh_ids.begin(), fresh_ids.end(), id) != fresh_ids.end()) return;
    auto [cached, seen_last] = cache_entry(id);
    if (in_docs) {
      // The record is known without a lookup when the last listing's still holds.
      const Meta* rec = seen_last && last_metas ? &seen_last->meta : nullptr;
      if (!rec) {
        auto it = index.find(id);
        rec = it == index.end() ? nullptr : &it->second;
      }
      if (std::string kept = twin(id, rec, markdown); !kept.empty()) {
        // Both documents stay reachable: the twin moves to an id of its own,
        // a Markdown one keeping its old name as its title. Without the lock
        // (or when the move fails) it is left alone and named in a warning.
        std::string fresh = new_uuid();
        std::string to = fresh + (markdown ? ".md" : ".xml");
        if (!locked || !docs_dir->move(name, *docs_dir, to)) {
          warn_once(msg::kSkippedTwin, {(docs / name).native(), kept});
          return;
        }
        warn(msg::kTwinRenamed, {(docs / name).native(), to});
        if (markdown && require_markdown_format(root)) {
          Meta meta = Meta::fresh(now());
          meta.markdown = true;
          meta.name = id;
          index.insert_or_assign(fresh, std::move(meta));
        }
        changed = true;
        fresh_ids.push_back(fresh);
        fresh_name = std::move(to);
        name = fresh_name.c_str();
        id = std::move(fresh);
        cached = nullptr;
        seen_last = nullptr;
      }
    }
    order.emplace_back();  // its entry is set once the entry is kept
    std::optional<Stamp> stamp;
    if (cached) {
      // Only a file with a cache entry needs its metadata before reading: any
      // other file is read, and its stamp taken from the opened file.
      struct stat st;
      if (::fstatat(at, name, &st, in_docs ? AT_SYMLINK_NOFOLLOW : 0) != 0) {
        auto rec = index.find(id);
        if (rec != index.end() && rec->second.path) return;  // an outside file that is gone
      } else if (S_ISREG(st.st_mode)) {
        stamp = stamp_of(st);
      }
    }

    Entry& row = next_row();
    const Meta* meta = nullptr;  // the id's record, when known without a lookup
    if (stamp && cached->second.stamp == *stamp) {
      if (seen_last && last_metas) meta = &seen_last->meta;
      if (cached->second.seen != gen) ++kept;
      cached->second.seen = gen;
    } else {
      Stamp read_stamp;
      const Read read = read_listed(in_docs ? &*docs_dir : nullptr, name, kDocumentBound, buf, read_stamp);
      if (read == Read::Failed || read == Read::Link || read == Read::Special) {
        --used;
        if (read == Read::Link) skipped(msg::kSkippedLink, name);
        if (read == Read::Special && in_docs) skipped(msg::kSkippedSpecial, name);
        return;
      }
      stamp = read_stamp;
      if (markdown && locked) {
        auto rec = index.find(id);
        if ((rec == index.end() || !rec->second.markdown) && require_markdown_format(root)) {
          auto [slot, inserted] = index.try_emplace(id, Meta::fresh(now()));
          slot->second.markdown = true;
          if (!slot->second.name) slot->second.name = "未命名";
          changed = true;
        }
      }
      Parsed parsed;
      if (read == Read::TooLarge) {
        // Listed by its name, never read; said once.
        const std::string why = document_too_large(in_docs ? docs / name : fs::path(name));
        warn_once(why);
        parsed = unreadable(name, why);
      } else {
        parsed = parse_for_listing(id, buf, read == Read::Text, name, markdown);
      }
      if (cached) {
        if (cached->second.seen != gen) ++kept;
        cached->second = CachedParse{*stamp, std::move(parsed), gen};
      } else {
        cached = &*cache.emplace(id, CachedParse{*stamp, std::move(parsed), gen}).first;
        ++kept;
      }
    }
    order.back().entry = cached;

    if (!meta) {
      auto rec = index.find(id);
      if (rec == index.end()) {
        std::uint64_t t = stamp && stamp->sec >= 0 ? static_cast<std::uint64_t>(stamp->sec) : now();
        rec = index.emplace(id, Meta::fresh(t)).first;
        changed = true;
      }
      meta = &rec->second;
    }
    show_in_row(row, id, *meta, cached->second.parsed);
    // Each place in `last` is followed at most once, so its record can move.
    if (seen_last && meta == &seen_last->meta)
      order.back().meta = std::move(seen_last->meta);
    else
      order.back().meta = *meta;
  };

  // Files in "docs", in the order the folder yields them.
  std::string id;  // reused from file to file
  (void)docs_dir->visit({}, [&](const char* name, Kind kind) {
    std::string_view file = name;
    auto parts = detail::split_name(file);
    if (!parts.stem || !parts.ext) return;
    bool md = *parts.ext == "md";
    if (!md && *parts.ext != "xml") return;
    if (*parts.stem == "." || *parts.stem == "..") {
      // "..xml" and "...md": no id can be made of such a name, but the file is the person's.
      skipped(msg::kSkippedDotName, file);
      return;
    }
    if (!valid_utf8(*parts.stem) || !valid_id(*parts.stem)) return;
    // Links and special files are known from the folder entry; one gone meanwhile is found
    // by opening it.
    if (kind == Kind::Link) {
      skipped(msg::kSkippedLink, file);
      return;
    }
    if (kind != Kind::File && kind != Kind::Missing) {
      skipped(msg::kSkippedSpecial, file);
      return;
    }
    id.assign(*parts.stem);
    visit(id, dir_fd, name, md);
  });
  for (auto& [outside_id, path] : outside) visit(outside_id, AT_FDCWD, path.c_str(), true);
  if (!waiting.empty()) {
    const auto no_text = std::make_shared<const std::string>();
    for (auto* kv : waiting) {
      Entry& row = next_row();
      row.id.assign(kv->first);
      row.meta = kv->second;
      row.title = markdown_title(kv->first);
      row.icon.reset();
      row.text = no_text;
      row.reminders.clear();
      row.links.clear();
      row.error = open_again(kv->first);
    }
  }

  std::sort(folders.begin(), folders.end(), [](auto* a, auto* b) { return a->first < b->first; });
  const auto no_text = folders.empty() ? nullptr : std::make_shared<const std::string>();
  for (auto* kv : folders) {
    if (auto it = cache.find(kv->first); it != cache.end() && it->second.seen != gen) {
      it->second.seen = gen;
      ++kept;
    }
    Entry& row = next_row();
    row.id.assign(kv->first);
    row.meta = kv->second;
    row.title.assign(*kv->second.folder);
    row.icon.reset();
    row.text = no_text;
    row.reminders.clear();
    row.links.clear();
    row.error.reset();
  }
  rows.erase(rows.begin() + static_cast<std::ptrdiff_t>(used), rows.end());

  // Keep only the cache entries of ids listed now (documents and folders).
  // Entries in `order` were all listed now, so they stay.
  if (kept != cache.size()) std::erase_if(cache, [gen](const auto& kv) { return kv.second.seen != gen; });
  visit_spare_ = std::exchange(visit_order_, std::move(order));
  visit_order_removals_ = list_cache.removals_;

  if (changed && locked) (void)save_index();
  // A listing that changed the index may have given a row a record it changed
  // later (an id found twice), so only an unchanged one keeps its records.
  visit_metas_ = locked && !changed && index_is_disk_copy_;
  visit_index_gen_ = index_disk_gen_;
  return rows;
}

void Store::adopt_listing(Store&& lister) {
  if (listing_ != 0) return;
  // Swapping the maps keeps their nodes where they are, so the visit order's
  // pointers still name the entries.
  list_cache.map_.swap(lister.list_cache.map_);
  list_cache.removals_ = lister.list_cache.removals_;
  listing_ = lister.listing_;
  visit_order_ = std::move(lister.visit_order_);
  visit_order_removals_ = lister.visit_order_removals_;
  // Its records belong to the copy's index, not to this one.
  visit_metas_ = false;
  // The listing wrote records for files it found: without them this store
  // would not know a new Markdown file as one.
  if (lister.index_disk_.valid && (!index_disk_.valid || lister.index_disk_.bytes != index_disk_.bytes))
    reread_index(&lister.index_disk_);
  for (std::string& w : lister.warnings) warnings.push_back(std::move(w));
  reported_.merge(lister.reported_);
}

Store Store::lister() const {
  Store w = tree_writer();
  w.list_cache.map_ = list_cache.map_;
  return w;
}

void Store::take_back(Store& writer) {
  // Entries are added or written over in place, never removed, so the visit
  // order's pointers still name live entries.
  take_parses(writer);
  for (auto& [id, r] : writer.retitled_files_) retitled_files_[id] = std::move(r);
  writer.retitled_files_.clear();
  for (std::string& w : writer.warnings) {
    if (writer.reported_.contains(w) && !reported_.insert(w).second) continue;
    warnings.push_back(std::move(w));
  }
  writer.warnings.clear();
  // What the copy wrote is what this store's lookups outside the lock (a document's file
  // name, whether it is Markdown) must see now, not at its next write.
  if (writer.index_disk_.valid && (!index_disk_.valid || writer.index_disk_.bytes != index_disk_.bytes)) {
    // Swapped, not assigned: what this store had goes with the copy, which is freed where its
    // owner frees it (not on the window's thread, for a large library's maps).
    std::swap(index_disk_, writer.index_disk_);
    writer.index_disk_.valid = false;
    // The copy's own index is what it wrote, as a rule: taken whole rather than copied again.
    if (same_order_map(writer.index, index_disk_.map))
      std::swap(index, writer.index);
    else
      index = index_disk_.map;
    ++index_disk_gen_;
    index_is_disk_copy_ = true;
  }
}

}  // namespace store
