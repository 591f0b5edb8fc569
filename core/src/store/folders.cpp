// Creating documents and converting libraries from before the folder tree.

#include <sys/stat.h>

#include <algorithm>
#include <tuple>
#include <unordered_set>

#include "store/store.h"

namespace store {

Result<std::string> Store::create_from(const model::Document& doc) {
  std::string id = new_id();
  auto lock = begin_write();
  if (!lock) return std::move(lock).error();
  auto saved = save_now(id, doc);
  if (!saved) return std::move(saved).error();
  return id;
}

Status Store::migrate_folders() {
  auto lock = begin_write();
  if (!lock) return std::move(lock).error();
  auto text = read_file(root / "format.json");
  if (!text) return std::move(text).error();
  auto marker = parse_format(*text);
  if (!marker) return std::move(marker).error();
  const bool old_format = marker->format <= 1;

  const fs::path before = root / "index.before-folders.json";
  auto keep_before = [&]() -> Status {
    struct stat st;
    if (::stat(before.c_str(), &st) == 0) return {};
    return write_atomic(before, to_json(index));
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
      struct stat st;
      if (::stat(path(p).c_str(), &st) == 0 && S_ISREG(st.st_mode)) convert.push_back(p);
    }
    std::sort(convert.begin(), convert.end());
  }

  if (!convert.empty()) {
    if (auto st = keep_before(); !st) return st;
    Index kept = index;
    std::unordered_map<std::string, std::string> folder_of;
    for (const auto& id : convert) folder_of[id] = new_id();

    for (const auto& id : convert) {
      auto doc = load(id);
      if (!doc) return std::move(doc).error();
      Meta folder = index.at(id);
      folder.folder = doc->title.text;
      folder.pinned = false;
      folder.starred = 0;
      // A folder is no file: it keeps none of the document's file keys.
      folder.path.reset();
      folder.markdown = false;
      folder.name.reset();
      if (folder.parent) {
        if (auto f = folder_of.find(*folder.parent); f != folder_of.end()) folder.parent = f->second;
      }
      index[folder_of.at(id)] = std::move(folder);
    }
    for (auto& [id, meta] : index) {
      if (meta.folder) continue;
      if (auto own = folder_of.find(id); own != folder_of.end()) {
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
  }

  if (old_format) return write_atomic(root / "format.json", to_json(FormatMarker{2}));
  return {};
}

}  // namespace store
