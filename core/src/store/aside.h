#pragma once
// Setting a file of the library aside by its path (see Confined::set_aside).

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "store/result.h"

namespace store::detail {

// Confined::set_aside of the file at `file`, from its folder (reached as it was given): the
// name itself moves to a name of its own beside it, and of the copies set aside before only
// the oldest stays. Returns the new path.
Result<std::filesystem::path> set_aside_at(const std::filesystem::path& file);

// A file of the program's own in the library (its preferences, shortcuts and the like) that is
// no file the program writes there: a link (never followed), a pipe, a folder, or larger than
// `bound`. It is set aside, logged and said once (say_repair); true when it was.
bool set_aside_unless_plain(const std::filesystem::path& file, std::uint64_t bound);

}  // namespace store::detail

namespace store {

// A repair or refusal made outside an open store (the preferences, the themes folder), said
// with the warnings the window shows next (take_said_repairs). With `once`, a text already said
// in this run of the program is not said again (a refusal met at every reading).
void say_repair(std::string text, bool once = false);
std::vector<std::string> take_said_repairs();

}  // namespace store
