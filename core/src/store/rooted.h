#pragma once
// A file of a library named by its path under the library's root (root / "docs" / name and the
// like), reached from the root's folder through the confined layer: no link on the way to it,
// nor at its name, is followed, so a "docs" or "trash" made a link meanwhile leads nowhere. A
// path that is not under the root (an outside document) is reached from its own folder.

#include <filesystem>
#include <string>
#include <string_view>

#include "store/result.h"

namespace store::rooted {

// write_atomic of the file.
Status write(const std::filesystem::path& root, const std::filesystem::path& file, std::string_view bytes);
// The whole file, refused above the documents' bound; with `text`, refused unless it is UTF-8.
Result<std::string> read(const std::filesystem::path& root, const std::filesystem::path& file, bool text);
// Removes a plain file: one gone or never there is fine; a link, folder or pipe is refused,
// naming it.
Status remove(const std::filesystem::path& root, const std::filesystem::path& file);

}  // namespace store::rooted
