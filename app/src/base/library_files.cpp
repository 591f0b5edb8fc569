#include "base/library_files.h"

#include "store/store.h"

namespace library_files {

namespace fs = std::filesystem;

std::optional<std::string> name_in(const fs::path& root, const fs::path& path) {
  std::error_code ec;
  const fs::path real = fs::canonical(root, ec);
  for (const fs::path& base : {root, real}) {
    if (base.empty()) continue;
    const fs::path rel = path.lexically_relative(base.lexically_normal());
    if (rel.empty() || rel == "." || *rel.begin() == "..") continue;
    std::string name = rel.generic_string();
    while (name.ends_with('/')) name.pop_back();
    // A name the layer takes: no "." or ".." on the way, nothing doubled.
    if (store::Confined::valid_path(name)) return name;
  }
  return std::nullopt;
}

store::Result<store::Confined> open(const fs::path& root) {
  return store::Confined::open(root.empty() ? store::Store::root_dir() : root);
}

std::optional<Found> find(const fs::path& path, const fs::path& root) {
  const fs::path base = root.empty() ? store::Store::root_dir() : root;
  std::optional<std::string> name = name_in(base, path);
  if (!name) return std::nullopt;
  auto dir = store::Confined::open(base);
  if (!dir) return std::nullopt;
  auto node = dir->look(*name);
  if (!node) return std::nullopt;
  return Found{std::move(*dir), std::move(*name), *node};
}

}  // namespace library_files
