/*
 * Serves embedded bytes by path from one table, and passes paths under the generated prefix to a
 * function installed at run time. Lookup and listing both binary-search the table, so it must stay
 * sorted by the byte order of its names.
 */
#include "base/assets.h"

#include <algorithm>
#include <atomic>

namespace assets {

namespace {

std::atomic<GeneratedLookup> g_generated{nullptr};

}  // namespace

void set_generated_lookup(GeneratedLookup lookup) { g_generated.store(lookup); }

std::optional<std::string_view> find(std::string_view path) {
  auto table = files();
  auto it = std::lower_bound(table.begin(), table.end(), path,
                             [](const embedded::File& f, std::string_view p) { return f.name < p; });
  // The search stops at the first name not below the path, which may be a neighbour: a missing
  // "a/b" can land on "a/c".
  if (it == table.end() || it->name != path) return std::nullopt;
  return it->bytes();
}

std::optional<std::string> read(std::string_view path) {
  if (auto bytes = find(path)) return std::string(*bytes);
  return std::nullopt;
}

std::optional<std::string> Assets::load(const std::string& path) {
  if (std::string_view(path).starts_with(GENERATED_PREFIX)) {
    // Loaded once, so the null test and the call use the same pointer.
    GeneratedLookup lookup = g_generated.load();
    return lookup ? lookup(path) : std::nullopt;
  }
  return read(path);
}

std::vector<std::string> Assets::list(const std::string& prefix) {
  auto table = files();
  auto it = std::lower_bound(table.begin(), table.end(), std::string_view(prefix),
                             [](const embedded::File& f, std::string_view p) { return f.name < p; });
  std::vector<std::string> out;
  // Names with a common prefix stand together in sorted order, so the walk ends at the first one
  // without it.
  for (; it != table.end() && it->name.starts_with(prefix); ++it) out.emplace_back(it->name);
  return out;
}

}  // namespace assets
