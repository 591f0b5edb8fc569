#pragma once
// File primitives of the library: atomic replacement, the index save that
// keeps a ".bak" copy, and bounded and whole-file reads.

#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>

#include "store/records.h"
#include "store/result.h"

namespace store {

namespace fs = std::filesystem;

// Writes the bytes to a new temporary file beside the target, flushes it to
// the device, renames it onto the target and flushes the folder. A failure
// leaves the target as it was (a failed folder flush is reported although the
// target already holds the new content).
Status write_atomic(const fs::path& target, std::string_view bytes);

// Renames without replacing an existing target: 0, or -1 with errno set
// (EEXIST when the target is there).
int rename_no_replace(const fs::path& from, const fs::path& to);

// The path whose last component has the text appended.
fs::path with_suffix(const fs::path& path, std::string_view suffix);

// Writes an index map as JSON, first copying the current target to its ".bak"
// when the current target still parses (a damaged index never replaces its
// good backup).
Status save_json(const fs::path& target, const Index& map);
Status save_json(const fs::path& target, const TrashIndex& map);

// The whole content, refused with "文件超过导出大小限制" above the limit.
Result<std::string> read_bounded(const fs::path& path, std::uint64_t limit);

// The whole content of a regular file (a folder, pipe or device is refused
// rather than read).
Result<std::string> read_file(const fs::path& path);
// Like read_file, refusing content that is not valid UTF-8.
Result<std::string> read_text(const fs::path& path);

bool valid_utf8(std::string_view s);
// The text with invalid UTF-8 sequences replaced by U+FFFD.
std::string lossy_utf8(std::string_view s);

extern const char* const kTooLarge;  // "文件超过导出大小限制"

namespace detail {
// save_json on JSON text already built. `known_good`, when given, is content
// the caller knows to parse, so a current target equal to it needs no parse.
Status save_json_text(const fs::path& target, std::string_view json, bool (*parses)(std::string_view),
                      const std::string* known_good);
bool index_parses(std::string_view text);
bool trash_parses(std::string_view text);
}  // namespace detail

}  // namespace store
