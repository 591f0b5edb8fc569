#pragma once
// Seeding a new library with the guide documents, before the store opens it. Safe when two
// instances start on the same empty folder at once: the library lock keeps them apart.
#include <filesystem>

#include "store/result.h"

namespace guides {

// The staging folder of an unfinished seeding; while it exists the root counts as new.
inline constexpr const char* PENDING = ".guides-pending";

// True when the root already holds a library: no staging folder and at least one entry other
// than ".lock" and ".claim" (an unreadable entry counts). An error when the root cannot be listed.
store::Result<bool> seeded(const std::filesystem::path& root);

// Makes sure the root is a seeded library: creates it, and seeds it unless it already holds
// one. An existing library is never touched; a leftover staging folder is completed without
// overwriting what was already moved in. True when this call wrote the seed set.
store::Result<bool> initialize(const std::filesystem::path& root);

}  // namespace guides
