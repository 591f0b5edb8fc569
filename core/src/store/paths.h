#pragma once
// Where the library and its side folders lie, and the helpers that turn
// references into file paths.

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string_view>

namespace store {

namespace fs = std::filesystem;

// A document id names one file in "docs" or "trash": a single non-empty path
// component, not "." or "..", without "/" or NUL. Any other id counts as a
// missing document.
bool valid_id(std::string_view id);

// The default library root: $VELTO_MD_HOME as given, else the user's
// documents folder (XDG) joined with "Velto.md", else ~/Documents/Velto.md,
// else ./Velto.md. Computed anew on every call.
fs::path default_root();

// User folders (XDG): nullopt when they cannot be found.
std::optional<fs::path> home_dir();
std::optional<fs::path> documents_dir();
std::optional<fs::path> data_dir();
// The user's own state folder, where the log lies too: $VELTO_MD_LOG_DIR as given, else
// $XDG_STATE_HOME (absolute) joined with "velto.md", else $HOME/.local/state/velto.md; none
// without any of them.
std::optional<fs::path> state_dir();

// The 64-bit hash of a root path that names its recovery folder (SipHash-1-3,
// zero keys, over the path's components and their rotated length sum).
std::uint64_t library_hash(const fs::path& root);

// An image source as a file path: absolute paths (after a leading "file://")
// as they are, relative ones with a folder part inside the given root, none for
// bare names, web and data addresses.
std::optional<fs::path> image_path_in(const fs::path& root, std::string_view source);

// A regular file inside the root named by the source, as a canonical path;
// none for anything outside the root (also through ".." or links).
std::optional<fs::path> export_path_in(const fs::path& root, std::string_view source);
std::optional<fs::path> export_path(std::string_view source);

// The source without a leading "file://".
std::string_view strip_file_scheme(std::string_view source);

}  // namespace store
