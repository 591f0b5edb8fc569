#pragma once
// The one way in to a library's files. A library folder can come from anywhere (a sync tool,
// a copy, an archive), so any name in it may be a link, a hard link, a pipe or a folder where
// a file should be. A `Confined` is a folder opened once as a descriptor; every file and
// folder under it is reached from that descriptor by a path relative to it and never leaves
// it: no symbolic link is followed on the way or at the end, and ".." is no name at all
// (Linux `openat2` with RESOLVE_BENEATH | RESOLVE_NO_SYMLINKS | RESOLVE_NO_MAGICLINKS; where
// the kernel lacks it, each component is opened in turn with O_NOFOLLOW). Renames and
// removals act on the name itself, from the descriptor of the folder holding it, so a link
// is moved or removed, never what it points at.
//
// Every file the program opens, creates, renames or removes under a library root goes
// through here. A file the person chose outside the library (a dialog, the command line) goes
// through here too, from its own folder (`Confined::chosen`).

#include <sys/types.h>

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "store/result.h"

namespace store {

namespace fs = std::filesystem;

// An open file descriptor, closed with its owner.
class Fd {
 public:
  Fd() = default;
  explicit Fd(int fd) : fd_(fd) {}
  Fd(Fd&& other) noexcept : fd_(std::exchange(other.fd_, -1)) {}
  Fd& operator=(Fd&& other) noexcept;
  Fd(const Fd&) = delete;
  Fd& operator=(const Fd&) = delete;
  ~Fd() { reset(); }
  int get() const { return fd_; }
  int release() { return std::exchange(fd_, -1); }
  explicit operator bool() const { return fd_ >= 0; }
  void reset();

 private:
  int fd_ = -1;
};

// What stands at a name, the name itself (a link is a link, not what it points at).
enum class Kind { Missing, File, Folder, Link, Other };

struct Node {
  Kind kind = Kind::Missing;
  std::uint32_t mode = 0;
  std::uint64_t size = 0;
  std::uint64_t links = 0;  // hard links to the file
  std::uint64_t dev = 0;
  std::uint64_t ino = 0;
  std::int64_t mtime_sec = 0, mtime_nsec = 0;
  std::int64_t ctime_sec = 0, ctime_nsec = 0;

  bool exists() const { return kind != Kind::Missing; }
  // A regular file with no other name: one that may be written in place.
  bool plain() const { return kind == Kind::File && links == 1; }
  bool same_file(const Node& other) const { return exists() && dev == other.dev && ino == other.ino; }
  // The same file, unchanged as far as its size and times tell.
  bool same_stamp(const Node& other) const {
    return same_file(other) && size == other.size && mtime_sec == other.mtime_sec &&
           mtime_nsec == other.mtime_nsec && ctime_sec == other.ctime_sec && ctime_nsec == other.ctime_nsec;
  }
};

struct Listed {
  std::string name;
  Kind kind = Kind::Missing;  // Missing when it went between the listing and its look
};

// Called after the new content of an atomic write is on the device and just before it
// replaces the target: an error keeps the target as it is (and the temporary file goes).
using BeforeReplace = std::function<Status()>;

class Held;

class Confined {
 public:
  // The folder at `dir`, made with its missing parents when `create`. `dir` itself is reached
  // as it was given (the person may have made it a link); nothing under it is.
  static Result<Confined> open(const fs::path& dir, bool create = false);

  // A file the person chose on this computer, outside any library: its folder (reached as they
  // reached it, links resolved) and its name there. A name that does not exist yet (a file to
  // be written) is fine; its folder must.
  struct Chosen;
  static Result<Chosen> chosen(const fs::path& file);

  Confined() = default;

  bool valid() const { return dir_ != nullptr; }
  // The folder's path, for messages and for what must still be shown to the person.
  const fs::path& path() const { return path_; }
  // The path of a name under it, for messages.
  fs::path shown(std::string_view rel) const;
  // The folder's descriptor (opened for reading), valid while this lives.
  int fd() const;

  // A path under the folder: names separated by "/", none empty, "." or "..", not starting
  // with "/". The empty path is the folder itself where a call allows it.
  static bool valid_path(std::string_view rel);

  // What stands at the path; Missing when it (or a folder on the way) is not there. A link or
  // a file on the way to it is an error naming it.
  Result<Node> look(std::string_view rel) const;

  // A folder under this one as a Confined of its own; made (with missing folders on the way)
  // when `create`. A missing folder not to be made is an error whose code is ENOENT.
  Result<Confined> folder(std::string_view rel, bool create) const;

  // The names in a folder under this one ("" for itself) with what each is, "." and ".."
  // left out, in the order the folder gives them.
  Result<std::vector<Listed>> list(std::string_view rel = {}) const;
  // The same, each handed to `each` as it is read rather than gathered first (a folder of a
  // million documents); the name lives until `each` returns. An error when the folder cannot
  // be opened, or when reading it stops short (what was handed on stands).
  Status visit(std::string_view rel, const std::function<void(const char* name, Kind kind)>& each) const;

  // --- Reading: regular files only; opening never waits (a pipe is refused, not waited for).

  // The whole file; one larger than `bound` is refused unread (kRecordTooLarge naming it, code
  // EFBIG). `node`, when given, receives what the file was as it was opened.
  Result<std::string> read(std::string_view rel, std::uint64_t bound, Node* node = nullptr) const;
  Status read_into(std::string_view rel, std::string& out, std::uint64_t bound, Node* node = nullptr) const;
  // The first `bytes` of the file (all of it when it is shorter).
  Result<std::string> read_head(std::string_view rel, std::size_t bytes) const;
  // The file opened for reading, for a reader that takes it in pieces; `node` as above.
  Result<Fd> open_read(std::string_view rel, Node* node = nullptr) const;

  // --- Writing

  // Replaces the file (or makes it) with the bytes, atomically: a new temporary file beside
  // it (made exclusively, under a name of the store's own form), flushed to the device, then
  // `check` (when given), then renamed over the target, then the folder flushed. A target
  // that is a link, a folder, a special file or read-only is refused; a replacement takes the
  // old file's mode and owner. A failure leaves the target as it was. `node`, when given,
  // receives what the target is after the write.
  Status write(std::string_view rel, std::string_view bytes, const BeforeReplace& check = {},
               Node* node = nullptr) const;
  // Copies a regular file of `from` (never through a link) to `rel` here, as `write` would
  // write its bytes; one larger than `bound` is refused unread.
  Status copy_from(const Confined& from, std::string_view from_rel, std::string_view rel, std::uint64_t bound) const;

  // Makes a folder (with the missing folders on the way); one already there is fine, a link
  // or file there is refused naming it. The folders that hold what was made are flushed.
  Status make_folder(std::string_view rel) const;
  // Gives the file at `rel` another name `to_rel` here (a hard link, never over an existing
  // name); a link at `rel` is linked as itself, never followed.
  Status link(std::string_view rel, std::string_view to_rel) const;
  // Removes the name: a file, or a link itself (never what it points at); a folder is refused.
  // A name that is not there is fine.
  Status remove(std::string_view rel) const;
  // Removes an empty folder; one that is not there is fine.
  Status remove_folder(std::string_view rel) const;
  // Renames `rel` here to `to_rel` under `to` (this folder or another Confined on the same
  // file system), the name itself, never through a link. Without `replace` an existing target
  // is never replaced (an error whose code is EEXIST). Nothing is flushed: a caller that moves
  // many names flushes each folder once (`sync`).
  Status move(std::string_view rel, const Confined& to, std::string_view to_rel, bool replace = false) const;
  // Flushes a folder under this one ("" for itself) to the device, so that names made,
  // removed or moved in it last.
  Status sync(std::string_view rel = {}) const;

  // Moves whatever stands at `rel` aside (the name itself: a link is moved, not its target) to
  // a name of its own beside it, the name followed by ".corrupt-" and the time, never over
  // another, and of the copies set aside before only the oldest is kept (the newest is
  // this one); when `expected` is given and what was moved is another file (the name changed
  // meanwhile), it is put back and an error returned. Returns the new path relative to this
  // folder. The folder is flushed.
  Result<std::string> set_aside(std::string_view rel, const Node* expected = nullptr) const;

  // A file the program locks and rewrites in place (".lock", ".claim", ".intent"), taken
  // with an exclusive advisory lock, tried for up to `wait` (zero: once). Only a regular file
  // with one name is ever opened as such: whatever else stands at the name (a link, a pipe, a
  // folder, a file with another name elsewhere) is set aside, the name itself, once nothing
  // else holds it, and a new file made; `Held::set_aside` tells what was. An empty Held (one
  // that holds no file) when the file is missing and not to be made. An error whose code is
  // EWOULDBLOCK when another opening holds the lock throughout.
  Result<Held> hold(std::string_view rel, bool create, std::chrono::milliseconds wait) const;

 private:
  struct Dir;
  Confined(std::shared_ptr<const Dir> dir, fs::path path) : dir_(std::move(dir)), path_(std::move(path)) {}
  std::shared_ptr<const Dir> dir_;
  fs::path path_;
};

struct Confined::Chosen {
  Confined folder;
  std::string name;
};

// A file held by Confined::hold: open for reading and writing, exclusively locked by this
// opening until it is dropped.
class Held {
 public:
  Held(Held&&) noexcept = default;
  Held& operator=(Held&&) noexcept = default;
  Held(const Held&) = delete;
  Held& operator=(const Held&) = delete;
  ~Held();

  // Whether a file is held (none when it was missing and not to be made).
  explicit operator bool() const { return static_cast<bool>(fd_); }
  int fd() const { return fd_.get(); }
  const fs::path& path() const { return path_; }
  // Whether this opening made the file.
  bool made() const { return made_; }
  // Where what stood at the name before was set aside (relative to the folder), if it was.
  const std::vector<std::string>& set_aside() const { return aside_; }

  // The whole content, refused above `bound`.
  Result<std::string> read(std::uint64_t bound) const;
  // Replaces the content in place (on the device before it returns; `sync_data` false:
  // not waited for). Refused, writing nothing, when the file has meanwhile become anything
  // but a regular file of one name.
  Status rewrite(std::string_view bytes, bool sync_data = true);
  // Adds bytes at `at` (the end the caller knows), on the device before it returns.
  Status write_at(std::string_view bytes, std::uint64_t at);
  // Unlocks and closes now.
  void release();

 private:
  friend class Confined;
  Held(Fd fd, fs::path path, bool made) : fd_(std::move(fd)), path_(std::move(path)), made_(made) {}
  Status writable() const;
  Fd fd_;
  fs::path path_;
  bool made_ = false;
  std::vector<std::string> aside_;
  // Files set aside while held: kept locked until this is dropped, so that an opening of the
  // old file made before it was moved still finds it taken.
  std::vector<Fd> kept_;
};

namespace detail {
// Whether the layer uses openat2 (false: it walks the components itself). Tests run both
// ways; returns the previous setting.
bool set_use_openat2(bool use);
// The name `name` is set aside under: ".corrupt-" and the seconds, and "-n" from the second
// of the same second on.
std::string aside_name(std::string_view name, std::uint64_t secs, unsigned n);
// The seconds and the number of a name aside_name made for `name`; none for any other name.
std::optional<std::pair<std::uint64_t, unsigned>> aside_of(std::string_view file, std::string_view name);
}  // namespace detail

}  // namespace store
