#pragma once
// Seeding a new library with the guide documents, before the store opens it. Safe when two
// instances start on the same empty folder at once: the library lock keeps them apart.
#include <filesystem>
#include <string>
#include <vector>

#include "store/result.h"

namespace guides {

// The staging folder of an unfinished seeding.
inline constexpr const char* PENDING = ".guides-pending";

// True when the root already holds a library: an entry other than ".lock", ".claim" and the
// staging folder (an unreadable entry counts). A seeding cut short leaves the staging folder
// and at most the "assets" and "docs" it had moved in; only that counts as new. Anything else
// named like the staging folder (a link, a file, a pipe, or a folder in a library that has
// more) is not a seeding of this program's. An error when the root cannot be listed.
store::Result<bool> seeded(const std::filesystem::path& root);

// Makes sure the root is a seeded library: creates it, and seeds it unless it already holds
// one. An existing library is never touched; a leftover staging folder is completed without
// overwriting what was already moved in. Every file is reached from the root's descriptor
// (store::Confined): nothing is written, moved or removed through a link. A staging name that
// is not a staging folder of this program's, or one holding anything but files and folders,
// is set aside (the name itself) and said in `said` as a store message. True when this call
// wrote the seed set.
store::Result<bool> initialize(const std::filesystem::path& root, std::vector<std::string>* said = nullptr);

}  // namespace guides
