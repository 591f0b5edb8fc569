#pragma once
// File primitives of the library: atomic replacement, the index save that
// keeps a ".bak" copy, and bounded and whole-file reads.

#include <sys/types.h>

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "store/confined.h"
#include "store/messages.h"
#include "store/records.h"
#include "store/result.h"

namespace store {

namespace fs = std::filesystem;

// Whether a read opens a file through a symbolic link. The library's own files
// are read only as themselves; a file the person chose (an import, an outside
// Markdown document) may be reached through a link.
enum class Links { Refuse, Follow };

// Writes the bytes to a new temporary file beside the target (created
// exclusively, never through a link, under a name that fits the folder's name
// limit), gives it the mode and owner of the file it replaces, flushes it to
// the device, renames it onto the target and flushes the folder. A target that
// is a link, a special file or read-only is refused. A failure leaves the
// target as it was (a failed folder flush is reported although the target
// already holds the new content). Every error names the target.
Status write_atomic(const fs::path& target, std::string_view bytes);

// A folder of the library (such as "trash" or "themes"): created when missing
// and `create` is set; refused, naming it, when it is a symbolic link or not a
// folder. A missing folder that is not to be created is fine.
Status library_folder(const fs::path& dir, bool create);

// The error for a file and an errno value: the system's wording and the path.
Error file_error(const fs::path& path, int err);
// Whether something (a link included) is at p. A failure other than absence
// leaves its error in *error when given.
bool exists_no_follow(const fs::path& p, Error* error);

// Renames without replacing an existing target: 0, or -1 with errno set
// (EEXIST when the target is there).
int rename_no_replace(const fs::path& from, const fs::path& to);

// Removes the temporary files of atomic writes (see detail::is_temp_name) that
// an interrupted write left in `dir`: regular files only, last changed at
// least `min_age` seconds before `now` (0: at any time), removed by name from the folder opened
// without following a link (`dir` itself is followed only when `follow_dir`).
// Anything else, and a folder that cannot be opened, is left alone. Returns
// how many were removed.
std::size_t remove_stale_temp_files(const fs::path& dir, std::uint64_t now, std::uint64_t min_age,
                                    bool follow_dir = false);

// The path whose last component has the text appended.
fs::path with_suffix(const fs::path& path, std::string_view suffix);

// Writes an index map as JSON, first copying the current target to its ".bak"
// when the current target still parses (a damaged index never replaces its
// good backup).
Status save_json(const fs::path& target, const Index& map);
Status save_json(const fs::path& target, const TrashIndex& map);

// The whole content, refused with "文件超过导出大小限制" above the limit.
Result<std::string> read_bounded(const fs::path& path, std::uint64_t limit, Links links = Links::Follow);
// A record file of the library read whole, never through a link: one larger than `bound`
// (more than the program ever writes there) is refused unread, naming it.
Result<std::string> read_record(const fs::path& path, std::uint64_t bound);
Status read_record_into(const fs::path& path, std::string& out, std::uint64_t bound);
// Whether an error is read_record's refusal of a file over its bound.
bool over_bound(const Error& error);

// The whole content of a regular file (a folder, pipe or device is refused
// rather than read; opening never waits). Errors name the file.
Result<std::string> read_file(const fs::path& path, Links links = Links::Refuse);
// The same into `out`, whose storage is reused (a file read again and again).
Status read_file_into(const fs::path& path, std::string& out, Links links = Links::Refuse);
// The first `bytes` of a regular file (all of it when it is shorter), opened as read_file
// opens it.
Result<std::string> read_head(const fs::path& path, std::size_t bytes, Links links = Links::Refuse);
// Like read_file, refusing content that is not valid UTF-8.
Result<std::string> read_text(const fs::path& path, Links links = Links::Refuse);

bool valid_utf8(std::string_view s);
// The text with invalid UTF-8 sequences replaced by U+FFFD.
std::string lossy_utf8(std::string_view s);

extern const char* const kTooLarge;  // the file is above the limit of read_bounded

namespace detail {
// The temporary name of an atomic write of `name` in a folder whose names are
// at most `name_max` bytes: the name, ".", the uuid and ".tmp", the name cut
// short (on a character boundary) when the whole would be too long.
std::string temp_name(std::string_view name, std::string_view uuid, std::size_t name_max);
// The temporary name the store gives an atomic write of `name`: temp_name with
// a new uuid of the store's own form, a version-4 uuid whose last eight digits
// are a check over the rest of the name.
std::string new_temp_name(std::string_view name, std::size_t name_max);
// Whether a file name is one new_temp_name makes: a person's own file of the
// same shape (any other uuid) is not.
bool is_temp_name(std::string_view name);

// A document file that is moved or removed must be a regular file: a link is
// never acted through, and a pipe or folder is left alone. A file that is not
// there at all is for the caller to judge.
Status plain_file(const fs::path& p);

// One of the library's own folders ("docs", "trash"), opened without following a link: files
// in it are then named by one component relative to it, so nothing done through it leaves
// the folder. `path` is its path, for messages.
class Folder {
 public:
  Folder() = default;
  int fd() const { return dir_.fd(); }
  const fs::path& path() const { return path_; }
  fs::path operator/(std::string_view name) const { return path_ / name; }

  // The folder `name` of the root (the root may be a link the person made; the folder may
  // not), made when missing if `create`, else opened as an absent folder that holds nothing.
  // Every name given to the calls below must be one component (anything else is refused).
  static Result<Folder> open(const fs::path& root, std::string_view name, bool create);

  // Whether something (a link included) has the name here; a failure other than absence
  // leaves its error in *error.
  bool has(std::string_view name, Error* error) const;
  // plain_file for the name here.
  Status plain(std::string_view name) const;
  // The whole of a regular file here, never through a link, as UTF-8 text.
  Result<std::string> read_text(std::string_view name) const;
  // write_atomic of the name here.
  Status write(std::string_view name, std::string_view bytes) const;
  // Removes a plain file here: succeeds when it is gone or was never there.
  Status remove(std::string_view name) const;
  // The names of what the folder holds (none when it cannot be read).
  std::vector<std::string> names() const;
  // Renames `name` here to `to_name` in `to`, never over another file: 0, or -1 with errno set.
  // Nothing is flushed: a caller that moves names flushes both folders (sync) before it
  // counts the moves as done.
  int move_to(std::string_view name, const Folder& to, std::string_view to_name) const;
  // Flushes the folder to the device, so that the names moved in or out of it last (nothing
  // for an absent folder).
  Status sync() const;

 private:
  Folder(Confined dir, fs::path path) : dir_(std::move(dir)), path_(std::move(path)) {}
  Confined dir_;  // none for an absent folder
  fs::path path_;
};

// Writes all the bytes at the offset; false (errno set) when a write fails.
bool write_all_at(int fd, std::string_view bytes, off_t at);
// Takes an exclusive advisory lock on an opened file, trying again for up to `wait` (zero:
// once). 0, or the errno of the failure: EWOULDBLOCK when another opening held it throughout.
int lock_exclusive(int fd, std::chrono::milliseconds wait);

// Called before each change the store makes on disk: a test stops a process
// there to see what an interruption at that point leaves. None by default.
using StepHook = void (*)();
StepHook set_step_hook(StepHook hook);
void step();
// Called after each flush of a folder that moves or new folders changed (Folder::sync, a
// folder made by Folder::open): a test follows the order of the steps. None by default.
using SyncHook = void (*)(const fs::path& folder);
SyncHook set_sync_hook(SyncHook hook);
// Called when a file is read whole or in part, once it is open: a test fails the read there
// with the errno it returns (0: read on), to see what an I/O error does. None by default.
using ReadFault = int (*)(const fs::path& path);
ReadFault set_read_fault(ReadFault fault);
int read_fault(const fs::path& path);
// save_json on JSON text already built. `known_good`, when given, is content
// the caller knows to parse, so a current target equal to it needs no parse.
// A backup name holding anything but a regular file (a link, dangling or not, a pipe, a
// folder) is set aside, the name itself, and its new path put in `*set_aside` when given.
Status save_json_text(const fs::path& target, std::string_view json, bool (*parses)(std::string_view),
                      const std::string* known_good, std::optional<fs::path>* set_aside = nullptr);
bool index_parses(std::string_view text);
bool trash_parses(std::string_view text);
}  // namespace detail

}  // namespace store
