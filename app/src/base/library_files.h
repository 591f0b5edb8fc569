#pragma once
// The program's paths into the library folder, turned into what the confined layer takes: the
// root opened as a descriptor and a name under it. A path that is not written under the root
// has no name here and is no file of the library, whatever it points at.
#include <cstdint>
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

// A file named by its path, opened for reading. A name of the library at `root` (the default
// one when empty) is opened from the root's descriptor, nothing followed; any other path is a
// file the person reached outside the library (a picked file, a picture of a document opened
// in place), opened from its own folder (store::Confined::chosen). Only a regular file is
// opened, and a pipe is never waited for.
store::Result<store::Fd> open_read(const std::filesystem::path& path, const std::filesystem::path& root = {});
// The same file read whole; one larger than `bound` is refused unread (code EFBIG).
store::Result<std::string> read(const std::filesystem::path& path, std::uint64_t bound,
                                const std::filesystem::path& root = {});
// Its first `bytes` (all of it when it is shorter).
store::Result<std::string> read_head(const std::filesystem::path& path, std::size_t bytes,
                                     const std::filesystem::path& root = {});

// Copies an open file, piece by piece, to a new file beside `name` in `folder` (reached through
// the layer), which then replaces `name`: a failure leaves what was there as it was. For files
// of any size, which the layer's own writes would hold whole.
bool stream_into(int in, const store::Confined& folder, const std::string& name);

}  // namespace library_files
