#pragma once
// The program's paths into the library folder, turned into what the confined layer takes: the
// root opened as a descriptor and a name under it. A path that is not written under the root
// has no name here and is no file of the library, whatever it points at.
#include <filesystem>
#include <optional>
#include <string>

#include "store/confined.h"

namespace library_files {

// The name of `path` under `root` ("a/b", never "." or ".."), when the path is written under
// the root as given or under its real path; none otherwise and for the root itself.
std::optional<std::string> name_in(const std::filesystem::path& root, const std::filesystem::path& path);

// The library at `root` (the default one when empty), opened for one use.
store::Result<store::Confined> open(const std::filesystem::path& root = {});

// What stands at the path, when it is a name of the library at `root` (the default one when
// empty); none for a path elsewhere or one that cannot be looked at. Nothing is followed.
struct Found {
  store::Confined root;
  std::string name;
  store::Node node;
};
std::optional<Found> find(const std::filesystem::path& path, const std::filesystem::path& root = {});

}  // namespace library_files
