/*
 * Looks assets up by path through an interface, with an in-memory version that keeps them in a
 * sorted map so that listing a prefix is one walk from the first match.
 */
#pragma once
// Where svg() and images find their bytes by path.
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace gui {

class AssetSource {
 public:
  virtual ~AssetSource() = default;
  virtual std::optional<std::string> load(const std::string& path) = 0;
  virtual std::vector<std::string> list(const std::string& prefix) = 0;
};

// Assets held in memory (tests, the gallery).
class MemoryAssetSource final : public AssetSource {
 public:
  void insert(std::string path, std::string bytes) { files_[std::move(path)] = std::move(bytes); }
  std::optional<std::string> load(const std::string& path) override {
    auto it = files_.find(path);
    if (it == files_.end()) return std::nullopt;
    return it->second;
  }
  std::vector<std::string> list(const std::string& prefix) override {
    std::vector<std::string> out;
    // Keys that share a prefix sit side by side: with "a/x", "b/1", "b/2" and "c", listing "b/"
    // starts at "b/1" and stops at "c".
    for (auto it = files_.lower_bound(prefix); it != files_.end() && it->first.starts_with(prefix); ++it)
      out.push_back(it->first);
    return out;
  }

 private:
  std::map<std::string, std::string> files_;
};

}  // namespace gui
