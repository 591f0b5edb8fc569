#pragma once
// The outside files the person opened in place on this computer. A library's index keeps an
// outside file's path, but a library folder can come from anywhere: only a path this list
// holds for the library is read, written or renamed. The list lies in the user's own state
// folder, where no copy of a library reaches.

#include <filesystem>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_set>

namespace store {

namespace fs = std::filesystem;

// The list's file: "opened-in-place.json" in the state folder (store::state_dir); none
// without one. It maps each library (its root's absolute path, links resolved) to the paths
// opened in place with it.
std::optional<fs::path> chosen_files_path();

class ChosenFiles {
 public:
  ChosenFiles() = default;
  // The paths chosen for the library at `root`, as the list holds them now. A list that does
  // not read holds none.
  static ChosenFiles load(const fs::path& root);

  bool contains(std::string_view path) const;
  // Adds a path the person chose and writes the list; a path that cannot be written down is
  // chosen for this run only (the failure is logged). A list that reads but is none, or is
  // larger than any list, is set aside first (and logged): the name it got, for the caller
  // to say. One that cannot be read now is never written over.
  std::optional<fs::path> add(const std::string& path);

 private:
  // One for a store and all its copies, which may be on other threads (a save writer made
  // before a file was chosen saves it too).
  struct Shared {
    std::mutex mutex;
    std::unordered_set<std::string> paths;
  };
  std::string library_;
  std::shared_ptr<Shared> shared_ = std::make_shared<Shared>();
};

}  // namespace store
