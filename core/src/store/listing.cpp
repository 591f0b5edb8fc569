// The library listing: one row per document file and per folder, keeping the
// index in step with the files and caching what each file yields.

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>

#include "store/store.h"
#include "store/text_util.h"

namespace store {

namespace {

struct Found {
  std::string id;
  std::string outside;  // the outside file's path; empty for a file in "docs"
  bool markdown = false;

  bool in_docs() const { return outside.empty(); }
  // The file name in "docs".
  std::string name() const { return id + (markdown ? ".md" : ".xml"); }
};

class DirGuard {
 public:
  explicit DirGuard(DIR* d) : d_(d) {}
  ~DirGuard() {
    if (d_) ::closedir(d_);
  }
  DirGuard(const DirGuard&) = delete;
  DirGuard& operator=(const DirGuard&) = delete;
  DIR* get() const { return d_; }

 private:
  DIR* d_;
};

}  // namespace

Parsed Store::parse_for_listing(const std::string& id, std::string_view text) const {
  auto parsed = parse_doc(id, text);
  model::Document doc = parsed ? std::move(*parsed) : model::Document::make_default();
  Parsed out;
  out.title = doc.title.text;
  out.icon = doc.icon;
  out.text = std::make_shared<const std::string>(doc.plain_text());
  out.reminders = doc.reminders();
  out.links = doc.doc_links();
  return out;
}

std::vector<Entry> Store::list() {
  auto lock = begin_write();
  const bool locked = lock.ok();
  if (!locked) warnings.push_back(detail::fill("无法锁定文档库：{}", {lock.message()}));

  const fs::path docs = root / "docs";
  DirGuard dir(::opendir(docs.c_str()));
  if (!dir.get()) return {};
  const int dir_fd = ::dirfd(dir.get());

  std::vector<Found> found;
  while (struct dirent* e = ::readdir(dir.get())) {
    std::string_view name = e->d_name;
    auto parts = detail::split_name(name);
    if (!parts.stem || !parts.ext) continue;
    bool md = *parts.ext == "md";
    if (!md && *parts.ext != "xml") continue;
    if (!valid_utf8(*parts.stem)) continue;
    std::string id(*parts.stem);
    if (!valid_id(id)) continue;
    found.push_back({std::move(id), std::string(), md});
  }
  for (const auto& [id, meta] : index) {
    if (meta.path && !meta.path->empty() && valid_id(id)) found.push_back({id, *meta.path, true});
  }

  std::vector<Entry> rows;
  rows.reserve(found.size());
  bool changed = false;
  const std::uint64_t gen = ++listing_;
  std::size_t kept = 0;  // cache entries marked as listed now
  for (auto& f : found) {
    struct stat st;
    int rc;
    if (f.in_docs()) {
      char name[512];
      std::size_t n = f.id.size();
      if (n + 4 >= sizeof name) continue;
      std::memcpy(name, f.id.data(), n);
      std::memcpy(name + n, f.markdown ? ".md" : ".xml", f.markdown ? 4 : 5);
      rc = ::fstatat(dir_fd, name, &st, 0);
    } else {
      rc = ::stat(f.outside.c_str(), &st);
    }
    std::optional<Stamp> stamp;
    if (rc != 0) {
      auto rec = index.find(f.id);
      if (rec != index.end() && rec->second.path) continue;  // an outside file that is gone
    } else {
      stamp = Stamp{static_cast<std::int64_t>(st.st_mtim.tv_sec), static_cast<std::int64_t>(st.st_mtim.tv_nsec),
                    static_cast<std::uint64_t>(st.st_size)};
    }

    Parsed parsed;
    auto cached = stamp ? list_cache.find(f.id) : list_cache.end();
    if (cached != list_cache.end() && cached->second.stamp == *stamp) {
      parsed = cached->second.parsed;
      if (cached->second.seen != gen) ++kept;
      cached->second.seen = gen;
    } else {
      fs::path full = f.in_docs() ? docs / f.name() : fs::path(f.outside);
      auto text = read_text(full);
      if (!text) continue;
      if (f.markdown && locked) {
        auto rec = index.find(f.id);
        if ((rec == index.end() || !rec->second.markdown) && require_markdown_format(root)) {
          auto [slot, inserted] = index.try_emplace(f.id, Meta::fresh(now()));
          slot->second.markdown = true;
          if (!slot->second.name) slot->second.name = "未命名";
          changed = true;
        }
      }
      parsed = parse_for_listing(f.id, *text);
      if (stamp) {
        bool marked = cached != list_cache.end() && cached->second.seen == gen;
        list_cache.insert_or_assign(f.id, CachedParse{*stamp, parsed, gen});
        if (!marked) ++kept;
      } else if (auto old = list_cache.find(f.id); old != list_cache.end() && old->second.seen != gen) {
        old->second.seen = gen;
        ++kept;
      }
    }

    auto rec = index.find(f.id);
    if (rec == index.end()) {
      std::uint64_t t = stamp && stamp->sec >= 0 ? static_cast<std::uint64_t>(stamp->sec) : now();
      rec = index.emplace(f.id, Meta::fresh(t)).first;
      changed = true;
    }
    Entry row;
    row.meta = rec->second;
    row.title = rec->second.markdown ? markdown_title(f.id) : std::move(parsed.title);
    row.id = std::move(f.id);
    row.icon = std::move(parsed.icon);
    row.text = std::move(parsed.text);
    row.reminders = std::move(parsed.reminders);
    row.links = std::move(parsed.links);
    rows.push_back(std::move(row));
  }

  std::vector<const std::pair<const std::string, Meta>*> folders;
  for (const auto& kv : index)
    if (kv.second.folder) folders.push_back(&kv);
  std::sort(folders.begin(), folders.end(), [](auto* a, auto* b) { return a->first < b->first; });
  for (auto* kv : folders) {
    if (auto it = list_cache.find(kv->first); it != list_cache.end() && it->second.seen != gen) {
      it->second.seen = gen;
      ++kept;
    }
    Entry row;
    row.id = kv->first;
    row.meta = kv->second;
    row.title = *kv->second.folder;
    row.text = std::make_shared<const std::string>();
    rows.push_back(std::move(row));
  }

  // Keep only the cache entries of ids listed now (documents and folders).
  if (kept != list_cache.size()) std::erase_if(list_cache, [gen](const auto& kv) { return kv.second.seen != gen; });

  if (changed && locked) (void)save_index();
  return rows;
}

}  // namespace store
