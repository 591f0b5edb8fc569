/*
 * Does file work below one opened folder, with relative paths that are checked first and then
 * resolved from the folder's descriptor without following links. Most operations call parent_of()
 * to open the folder holding the last name and then act on that name with an *at system call. When
 * an open fails, why_not() walks the path again to name what stood in the way. write() replaces a
 * file through a temporary one, while hold() returns a Held: a locked, open file that is read and
 * rewritten in place.
 */
#include "store/confined.h"

#include <dirent.h>
#include <fcntl.h>
#include <limits.h>
#include <linux/openat2.h>
#include <stdlib.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <climits>

#include "store/aside.h"
#include "store/clock.h"
#include "store/files.h"
#include "store/log.h"
#include "store/messages.h"
#include "store/text_util.h"

namespace store {

Fd& Fd::operator=(Fd&& other) noexcept {
  // Without this test a self-assignment would close the descriptor it is meant to keep. The other
  // object is left at -1, so one owner closes each descriptor.
  if (this != &other) {
    reset();
    fd_ = std::exchange(other.fd_, -1);
  }
  return *this;
}

void Fd::reset() {
  if (fd_ >= 0) ::close(fd_);
  // Back to -1, so that a second reset() does not close a number the kernel has since given to
  // another file.
  fd_ = -1;
}

struct Confined::Dir {
  Fd fd;
};

namespace beneath {

// Shared by the whole process: the first ENOSYS from openat2 clears it, and later calls go
// straight to the step-by-step way in open_beneath().
std::atomic<bool> g_openat2{true};

Error refused(const Message& message, const fs::path& path, int code) {
  return Error{detail::fill(message.chinese, {path.native()}), code};
}

Kind kind_of(mode_t mode) {
  if (S_ISREG(mode)) return Kind::File;
  if (S_ISDIR(mode)) return Kind::Folder;
  if (S_ISLNK(mode)) return Kind::Link;
  return Kind::Other;
}

Node node_of(const struct stat& st) {
  Node n;
  n.kind = beneath::kind_of(st.st_mode);
  n.mode = st.st_mode;
  n.size = static_cast<std::uint64_t>(st.st_size);
  n.links = st.st_nlink;
  n.dev = st.st_dev;
  n.ino = st.st_ino;
  n.mtime_sec = st.st_mtim.tv_sec;
  n.mtime_nsec = st.st_mtim.tv_nsec;
  n.ctime_sec = st.st_ctim.tv_sec;
  n.ctime_nsec = st.st_ctim.tv_nsec;
  return n;
}

// The components of a valid path.
std::vector<std::string> components(std::string_view rel) {
  // Empty parts in front or in the middle are kept: "a//b" gives "a", "" and "b", which
  // valid_path() refuses. A trailing slash leaves no part, "a/" giving just "a", so valid_path()
  // tests for it by itself.
  std::vector<std::string> out;
  while (!rel.empty()) {
    const std::size_t slash = rel.find('/');
    out.emplace_back(rel.substr(0, slash));
    if (slash == std::string_view::npos) break;
    rel.remove_prefix(slash + 1);
  }
  return out;
}

// Opens `rel` beneath the folder `top`, never through a link: -1 with errno set on failure.
int open_beneath(int top, std::string_view rel, int flags, mode_t mode) {
  // O_NOFOLLOW covers the last name in both ways of opening below; O_CLOEXEC keeps the descriptor
  // from programs this process starts.
  flags |= O_CLOEXEC | O_NOFOLLOW;
  const std::string path(rel);
  if (beneath::g_openat2.load(std::memory_order_relaxed)) {
    struct open_how how = {};
    how.flags = static_cast<std::uint64_t>(flags);
    // openat2 answers EINVAL to a mode given without O_CREAT, unlike openat, which ignores it.
    how.mode = (flags & O_CREAT) ? mode : 0;
    // The kernel itself refuses a path that leaves `top` or meets a link at any part, so no
    // separate check can be overtaken by a rename.
    how.resolve = RESOLVE_BENEATH | RESOLVE_NO_SYMLINKS | RESOLVE_NO_MAGICLINKS;
    for (int tries = 0;; ++tries) {
      const long fd = ::syscall(SYS_openat2, top, path.c_str(), &how, sizeof how);
      if (fd >= 0) return static_cast<int>(fd);
      // EAGAIN: the kernel saw a rename race on the way; it is safe to try again.
      if (errno == EAGAIN && tries < 8) continue;
      // The ninth EAGAIN in a row ends here too and is returned to the caller as the failure.
      if (errno != ENOSYS) return -1;
      beneath::g_openat2.store(false, std::memory_order_relaxed);
      break;
    }
  }
  // Each folder on the way opened in turn, none through a link.
  const std::vector<std::string> parts = beneath::components(rel);
  Fd held;
  int cur = top;
  // Stops before the last part: for "a/b/c" the folders "a" and "b" are opened here, and "c" below
  // with the caller's own flags and mode.
  for (std::size_t i = 0; i + 1 < parts.size(); ++i) {
    const int next = ::openat(cur, parts[i].c_str(), O_PATH | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (next < 0) return -1;
    // The assignment closes the folder before this one, which is no longer needed once `next` is
    // open. `top` belongs to the caller and is never put into `held`.
    held = Fd(next);
    cur = next;
  }
  // Needs at least one part, so `rel` must not be empty; callers handle the folder itself
  // separately.
  return ::openat(cur, parts.back().c_str(), flags, mode);
}

// Reads up to `limit` bytes (all when SIZE_MAX) into out.
bool read_up_to(int fd, std::string& out, std::size_t limit) {
  char buf[65536];
  // The limit counts what `out` already holds, and new bytes are appended. Reaching the limit and
  // reaching the end of the file both return true, so a caller that must tell them apart asks for
  // one byte more than it accepts.
  while (out.size() < limit) {
    const std::size_t want = std::min(sizeof buf, limit - out.size());
    const ssize_t n = ::read(fd, buf, want);
    if (n < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    if (n == 0) break;
    out.append(buf, static_cast<std::size_t>(n));
  }
  return true;
}

int rename_at(int from_dir, const char* from, int to_dir, const char* to, bool replace) {
  if (replace) return ::renameat(from_dir, from, to_dir, to);
  if (::renameat2(from_dir, from, to_dir, to, RENAME_NOREPLACE) == 0) return 0;
  // These two codes are taken to mean that the flag is not supported. Any other one, EEXIST among
  // them, is the result of the rename and goes back in errno.
  if (errno != EINVAL && errno != ENOSYS) return -1;
  // A file system without the flag: refuse a target that is already there.
  struct stat st;
  if (::fstatat(to_dir, to, &st, AT_SYMLINK_NOFOLLOW) == 0) {
    errno = EEXIST;
    return -1;
  }
  return ::renameat(from_dir, from, to_dir, to);
}

// A path's folder part ("" for a name alone) and last name.
std::pair<std::string_view, std::string_view> split_last(std::string_view rel) {
  // "assets/a.png" gives "assets" and "a.png". Both are views into `rel` and must not outlive it.
  const std::size_t slash = rel.rfind('/');
  if (slash == std::string_view::npos) return {std::string_view(), rel};
  return {rel.substr(0, slash), rel.substr(slash + 1)};
}

}  // namespace beneath

namespace detail {

bool set_use_openat2(bool use) { return beneath::g_openat2.exchange(use); }

std::string aside_name(std::string_view name, std::uint64_t secs, unsigned n) {
  // For "a.json" at second 1700000000 the first name is "a.json.corrupt-1700000000"; with n = 2 it
  // ends in "-2". aside_of() reads this form back, so the two must change together.
  std::string out(name);
  out += ".corrupt-" + std::to_string(secs);
  if (n > 0) out += "-" + std::to_string(n);
  return out;
}

// Takes a name made by aside_name() apart: "a.json.corrupt-1700000000-2" gives {1700000000, 2},
// and without the "-2" the number is 0. A name with anything else after the digits gives none,
// which keeps prune_aside() from removing files that merely begin alike.
std::optional<std::pair<std::uint64_t, unsigned>> aside_of(std::string_view file, std::string_view name) {
  const std::string head = std::string(name) + ".corrupt-";
  if (!file.starts_with(head)) return std::nullopt;
  std::string_view rest = file.substr(head.size());
  auto number = [&](std::uint64_t& v) {
    std::size_t digits = 0;
    v = 0;
    // Nineteen digits always fit in 64 unsigned bits. A twentieth stays in `rest`, and the name is
    // then refused instead of overflowing.
    while (digits < rest.size() && rest[digits] >= '0' && rest[digits] <= '9' && digits < 19)
      v = v * 10 + static_cast<std::uint64_t>(rest[digits++] - '0');
    rest.remove_prefix(digits);
    return digits > 0;
  };
  std::uint64_t secs = 0, n = 0;
  if (!number(secs)) return std::nullopt;
  if (!rest.empty()) {
    if (rest.front() != '-') return std::nullopt;
    rest.remove_prefix(1);
    // Zero is refused because aside_name() writes no "-0".
    if (!number(n) || n == 0 || n > 100000) return std::nullopt;
  }
  if (!rest.empty()) return std::nullopt;
  return std::pair{secs, static_cast<unsigned>(n)};
}

}  // namespace detail

namespace beneath {

// The copies of `name` set aside in the folder, but the oldest and the newest: a damage
// delivered again at every start would otherwise leave one more copy each time. Files and
// links go (the name itself); a folder set aside stays unless it is empty.
std::size_t prune_aside(int dir_fd, std::string_view name) {
  // A descriptor of its own: closedir() closes the one it was given, and `dir_fd` is still needed
  // for the removals and by the caller.
  const int fd = ::openat(dir_fd, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return 0;
  DIR* dir = ::fdopendir(fd);
  if (!dir) {
    ::close(fd);
    return 0;
  }
  std::vector<std::pair<std::pair<std::uint64_t, unsigned>, std::string>> found;
  // The names are collected before any is removed, so the folder does not change under the
  // listing.
  while (struct dirent* e = ::readdir(dir))
    if (auto key = detail::aside_of(e->d_name, name)) found.emplace_back(*key, e->d_name);
  ::closedir(dir);
  if (found.size() <= 2) return 0;
  // Sorted by the parsed numbers, not by the text, so that "-10" comes after "-9" of the same
  // second.
  std::sort(found.begin(), found.end());
  std::size_t removed = 0;
  // The first and the last are skipped: of five copies, those at 1, 2 and 3 go while 0 and 4 stay.
  for (std::size_t i = 1; i + 1 < found.size(); ++i) {
    const char* file = found[i].second.c_str();
    detail::step();
    if (::unlinkat(dir_fd, file, 0) == 0 || (errno == EISDIR && ::unlinkat(dir_fd, file, AT_REMOVEDIR) == 0)) ++removed;
  }
  return removed;
}

}  // namespace beneath

// ---------------------------------------------------------------------------
// Opening

Result<Confined> Confined::open(const fs::path& dir, bool create) {
  if (create) {
    std::error_code ec;
    fs::create_directories(dir, ec);
    if (ec) return file_error(dir, ec.value());
  }
  const fs::path opened = dir.empty() ? fs::path(".") : dir;
  // No O_NOFOLLOW here: the top folder may itself be reached through links, and the rule against
  // them begins below it.
  const int fd = ::open(opened.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) {
    const int err = errno;
    if (err == ENOTDIR) return beneath::refused(msg::kNotFolder, dir, err);
    return file_error(dir, err);
  }
  auto d = std::make_shared<Dir>();
  d->fd = Fd(fd);
  return Confined(std::move(d), dir);
}

Result<Confined::Chosen> Confined::chosen(const fs::path& file) {
  std::string name = file.filename().native();
  if (name.empty() || name == "." || name == "..") return file_error(file, EISDIR);
  fs::path folder = file.has_parent_path() ? file.parent_path() : fs::path(".");
  // The person reached the file as they named it: links on the way are theirs.
  if (char* real = ::realpath(file.c_str(), nullptr)) {
    // With the links resolved, the name and folder may differ from those given: the Chosen then
    // stands for the link's target, and a write replaces the target rather than the link.
    fs::path resolved(real);
    ::free(real);
    name = resolved.filename().native();
    folder = resolved.parent_path();
  } else if (char* real_folder = ::realpath(folder.c_str(), nullptr)) {
    // Reached when the file itself does not resolve, as when it is yet to be made: just its folder
    // is resolved, and the name stays as given.
    folder = fs::path(real_folder);
    ::free(real_folder);
  }
  auto dir = open(folder);
  if (!dir) return std::move(dir).error();
  return Chosen{std::move(*dir), std::move(name)};
}

int Confined::fd() const { return dir_ ? dir_->fd.get() : -1; }

fs::path Confined::shown(std::string_view rel) const { return rel.empty() ? path_ : path_ / rel; }

bool Confined::valid_path(std::string_view rel) {
  // A null byte is refused because the system calls take C strings and would stop at it, so the
  // path opened would not be the path checked.
  if (rel.empty() || rel.front() == '/' || rel.back() == '/' || rel.find('\0') != std::string_view::npos) return false;
  for (const std::string& part : beneath::components(rel))
    if (part.empty() || part == "." || part == "..") return false;
  return true;
}

namespace beneath {

// Why a path under `top` could not be opened: the link or file met on the way (or at its
// end) named, else the system's error for the whole path.
Error why_not(int top, const Confined& self, std::string_view rel, int err) {
  // These codes can mean that something of the wrong kind is in the way, without telling where.
  // Others, such as ENOENT or EACCES, are reported for the whole path as they came.
  if (err == ELOOP || err == ENOTDIR || err == EXDEV || err == ENXIO || err == EISDIR) {
    const std::vector<std::string> parts = beneath::components(rel);
    Fd held;
    int cur = top;
    std::string prefix;
    for (std::size_t i = 0; i < parts.size(); ++i) {
      if (!prefix.empty()) prefix += '/';
      prefix += parts[i];
      struct stat st;
      // The path may have changed since the failed open. When this second walk cannot go on
      // either, the first error is reported.
      if (::fstatat(cur, parts[i].c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0) break;
      const bool last = i + 1 == parts.size();
      // The prefix names the part itself: if "b" is a link in "a/b/c", the message shows "a/b".
      if (S_ISLNK(st.st_mode)) return beneath::refused(msg::kIsLink, self.shown(prefix), ELOOP);
      if (!last && !S_ISDIR(st.st_mode)) return beneath::refused(msg::kNotFolder, self.shown(prefix), ENOTDIR);
      if (last) {
        // Each earlier part was found to be a folder, so ENOTDIR here means that the last name was
        // to be opened as a folder and is none.
        if (err == ENOTDIR) return beneath::refused(msg::kNotFolder, self.shown(prefix), ENOTDIR);
        if (!S_ISREG(st.st_mode)) return beneath::refused(msg::kNotRegular, self.shown(prefix), err);
        break;
      }
      const int next = ::openat(cur, parts[i].c_str(), O_PATH | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
      if (next < 0) break;
      held = Fd(next);
      cur = next;
    }
  }
  return file_error(self.shown(rel), err);
}

// The folder holding the last name of `rel`, opened for reading (so that it can be flushed),
// and that name.
struct Parent {
  // Filled only when a folder was opened for this path; `fd` then repeats its number. For a name
  // directly below the top, `fd` is borrowed from the Confined, which must stay open while the
  // Parent is used.
  Fd owned;
  int fd = -1;
  std::string name;
};

}  // namespace beneath

namespace beneath {

// Why a path cannot be used with this folder at all, if it cannot.
std::optional<Error> unusable(const Confined& self, std::string_view rel) {
  if (!self.valid()) return file_error(self.shown(rel), EBADF);
  // An empty path is refused here as well. Methods that take "" for the folder itself, such as
  // visit() and sync(), deal with it without calling this.
  if (!Confined::valid_path(rel)) return beneath::refused(msg::kNotInside, self.shown(rel), EINVAL);
  return std::nullopt;
}

Result<Parent> parent_of(const Confined& self, std::string_view rel) {
  // Does not check `rel`: callers have passed it through unusable() or valid_path() before.
  auto [dir, name] = beneath::split_last(rel);
  Parent p;
  p.name = std::string(name);
  if (dir.empty()) {
    p.fd = self.fd();
    return p;
  }
  const int fd = beneath::open_beneath(self.fd(), dir, O_RDONLY | O_DIRECTORY, 0);
  if (fd < 0) return beneath::why_not(self.fd(), self, dir, errno);
  p.owned = Fd(fd);
  p.fd = fd;
  return p;
}

}  // namespace beneath

Result<Node> Confined::look(std::string_view rel) const {
  if (!valid()) return file_error(shown(rel), EBADF);
  struct stat st;
  if (rel.empty()) {
    if (::fstat(fd(), &st) != 0) return file_error(path_, errno);
    return beneath::node_of(st);
  }
  if (!valid_path(rel)) return beneath::refused(msg::kNotInside, shown(rel), EINVAL);
  auto parent = beneath::parent_of(*this, rel);
  if (!parent) {
    // A missing folder on the way counts as a missing file. Both give an empty Node and no error,
    // which hold() tells by exists().
    if (parent.error().code == ENOENT) return Node{};
    return std::move(parent).error();
  }
  // A link is described as itself, with Kind::Link, and not as what it points to.
  if (::fstatat(parent->fd, parent->name.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0) {
    if (errno == ENOENT) return Node{};
    return file_error(shown(rel), errno);
  }
  return beneath::node_of(st);
}

Result<Confined> Confined::folder(std::string_view rel, bool create) const {
  // The copy works on the same open folder. When this object is not valid, the empty path goes on
  // to unusable(), which returns EBADF.
  if (rel.empty() && valid()) return *this;
  if (auto e = beneath::unusable(*this, rel)) return std::move(*e);
  if (create) {
    // Made first and then opened afresh below, so the result is checked for links whether the
    // folder is new or old.
    if (auto made = make_folder(rel); !made) return std::move(made).error();
  }
  const int fd = beneath::open_beneath(this->fd(), rel, O_RDONLY | O_DIRECTORY, 0);
  if (fd < 0) return beneath::why_not(this->fd(), *this, rel, errno);
  auto d = std::make_shared<Dir>();
  d->fd = Fd(fd);
  return Confined(std::move(d), shown(rel));
}

Status Confined::visit(std::string_view rel, const std::function<void(const char* name, Kind kind)>& each) const {
  if (!valid()) return file_error(shown(rel), EBADF);
  if (!rel.empty() && !valid_path(rel)) return beneath::refused(msg::kNotInside, shown(rel), EINVAL);
  // Even for the folder itself a new descriptor is opened: the listing has its own position, and
  // closedir() does not close the one this object keeps.
  const int fd = rel.empty() ? ::openat(this->fd(), ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC)
                             : beneath::open_beneath(this->fd(), rel, O_RDONLY | O_DIRECTORY, 0);
  if (fd < 0) return beneath::why_not(this->fd(), *this, rel, errno);
  DIR* dir = ::fdopendir(fd);
  if (!dir) {
    const int err = errno;
    ::close(fd);
    return file_error(shown(rel), err);
  }
  int err = 0;
  for (;;) {
    // readdir() returns null both at the end and on failure, and only errno tells them apart. It
    // is cleared each round because the calls below may have set it.
    errno = 0;
    struct dirent* e = ::readdir(dir);
    if (!e) {
      err = errno;
      break;
    }
    const std::string_view name = e->d_name;
    if (name == "." || name == "..") continue;
    Kind kind = Kind::Other;
    switch (e->d_type) {
      case DT_REG: kind = Kind::File; break;
      case DT_DIR: kind = Kind::Folder; break;
      case DT_LNK: kind = Kind::Link; break;
      // Some file systems do not give the type with the name, so it is asked for separately. An
      // entry that cannot be looked up, as when it has just been removed, is passed on as Missing.
      case DT_UNKNOWN: {
        struct stat st;
        kind = ::fstatat(::dirfd(dir), e->d_name, &st, AT_SYMLINK_NOFOLLOW) == 0 ? beneath::kind_of(st.st_mode)
                                                                                 : Kind::Missing;
        break;
      }
      default: break;
    }
    // The name points into the directory buffer and lasts only for this call, so a callback that
    // keeps it must copy it, as list() does.
    each(e->d_name, kind);
  }
  ::closedir(dir);
  if (err != 0) return file_error(shown(rel), err);
  return {};
}

Result<std::vector<Listed>> Confined::list(std::string_view rel) const {
  std::vector<Listed> out;
  if (auto st = visit(rel, [&](const char* name, Kind kind) { out.push_back(Listed{std::string(name), kind}); }); !st)
    return std::move(st).error();
  return out;
}

// ---------------------------------------------------------------------------
// Reading

Result<Fd> Confined::open_read(std::string_view rel, Node* node) const {
  if (auto e = beneath::unusable(*this, rel)) return std::move(*e);
  // O_NONBLOCK: a pipe with no writer (or a device) would hold an ordinary open.
  Fd fd(beneath::open_beneath(this->fd(), rel, O_RDONLY | O_NONBLOCK | O_NOCTTY, 0));
  if (!fd) return beneath::why_not(this->fd(), *this, rel, errno);
  struct stat st;
  // Asked of the open file and not of the name, so the kind and size belong to what will be read
  // even if the name is replaced meanwhile.
  if (::fstat(fd.get(), &st) != 0) return file_error(shown(rel), errno);
  if (!S_ISREG(st.st_mode)) return beneath::refused(msg::kNotRegular, shown(rel), EINVAL);
  if (node) *node = beneath::node_of(st);
  return fd;
}

Status Confined::read_into(std::string_view rel, std::string& out, std::uint64_t bound, Node* node) const {
  // Cleared first, so a file that cannot be opened or is too large does not leave an earlier
  // file's text in `out`.
  out.clear();
  Node n;
  auto fd = open_read(rel, &n);
  if (!fd) return std::move(fd).error();
  // Set before the size is judged, so the caller learns about the file even when it is refused as
  // too large.
  if (node) *node = n;
  auto over = [&] { return beneath::refused(msg::kRecordTooLarge, shown(rel), EFBIG); };
  if (n.size > bound) return over();
  if (n.size > 0) out.reserve(static_cast<std::size_t>(n.size));
  // One byte past the bound tells a file that grew meanwhile.
  const std::size_t cap = bound >= SIZE_MAX - 1 ? SIZE_MAX : static_cast<std::size_t>(bound) + 1;
  // With a bound of 100 up to 101 bytes are read, and the 101st proves the file too large. For a
  // bound at the top of the size range the cap is SIZE_MAX, where adding one could overflow.
  if (!beneath::read_up_to(fd->get(), out, cap)) return file_error(shown(rel), errno);
  if (out.size() > bound) {
    out.clear();
    return over();
  }
  return {};
}

Result<std::string> Confined::read(std::string_view rel, std::uint64_t bound, Node* node) const {
  std::string out;
  if (auto st = read_into(rel, out, bound, node); !st) return std::move(st).error();
  return out;
}

Result<std::string> Confined::read_head(std::string_view rel, std::size_t bytes) const {
  Node n;
  auto fd = open_read(rel, &n);
  if (!fd) return std::move(fd).error();
  std::string out;
  out.reserve(std::min<std::uint64_t>(bytes, n.size));
  // A longer file is no error here: the text simply ends after `bytes` bytes, and a shorter file
  // gives all it has.
  if (!beneath::read_up_to(fd->get(), out, bytes)) return file_error(shown(rel), errno);
  return out;
}

// ---------------------------------------------------------------------------
// Writing

Status Confined::write(std::string_view rel, std::string_view bytes, const BeforeReplace& check, Node* node) const {
  if (auto e = beneath::unusable(*this, rel)) return std::move(*e);
  const fs::path target = shown(rel);
  // The new contents go into a temporary file beside the target, which is then renamed over it:
  // whoever opens the name gets the old file or the new one, not a part. A failure before the
  // rename leaves the target as it was.
  auto parent = beneath::parent_of(*this, rel);
  if (!parent) return std::move(parent).error();
  const int dir = parent->fd;
  const std::string& name = parent->name;

  struct stat old;
  const bool had = ::fstatat(dir, name.c_str(), &old, AT_SYMLINK_NOFOLLOW) == 0;
  if (!had && errno != ENOENT) return file_error(target, errno);
  if (had) {
    // A rename would replace the link and not the file it points to, so the link is refused
    // instead.
    if (S_ISLNK(old.st_mode)) return beneath::refused(msg::kIsLink, target, ELOOP);
    if (!S_ISREG(old.st_mode)) return beneath::refused(msg::kNotRegular, target, EINVAL);
    // A file nobody may write, or one this user may not write, is not replaced behind its
    // owner's back (renaming over it would only need the folder to be writable).
    if ((old.st_mode & 0222) == 0 || (::faccessat(dir, name.c_str(), W_OK, AT_EACCESS) != 0 && errno == EACCES))
      return beneath::refused(msg::kReadOnly, target, EACCES);
  }

  // fpathconf() gives -1 when it fails or there is no fixed limit; NAME_MAX is used then.
  const long limit = ::fpathconf(dir, _PC_NAME_MAX);
  const std::string tmp = detail::new_temp_name(name, limit > 0 ? static_cast<std::size_t>(limit) : NAME_MAX);
  detail::step();
  // A replacement starts private and takes the old file's mode before it has a name anyone
  // can open; a new file gets the usual mode.
  Fd fd(::openat(dir, tmp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, had ? 0600 : 0666));
  if (!fd) return file_error(target, errno);
  // Callers build the Error from errno before this runs, so the close and the unlink here cannot
  // change the reason reported.
  auto discard = [&](Error e) -> Status {
    fd.reset();
    ::unlinkat(dir, tmp.c_str(), 0);
    return e;
  };
  if (!detail::write_all_at(fd.get(), bytes, 0)) return discard(file_error(target, errno));
  if (had) {
    // The owner first: changing it may clear set-id bits that the mode then puts back. Either
    // can fail for a file this user does not own, or on a file system without owners; the
    // file then stays private to this user.
    if (old.st_uid != ::geteuid() || old.st_gid != ::getegid()) (void)::fchown(fd.get(), old.st_uid, old.st_gid);
    (void)::fchmod(fd.get(), old.st_mode & 07777);
  }
  // Flushed before the rename: otherwise a power loss could leave the name pointing to a file
  // whose contents never reached the device.
  if (::fsync(fd.get()) != 0) return discard(file_error(target, errno));
  detail::step();
  // Nothing between the check and the rename: what the check saw is what is replaced.
  if (check) {
    // Runs after the slow flush, to keep the time until the rename short. When it fails, its own
    // error is returned and the target stays.
    if (auto st = check(); !st) return discard(std::move(st).error());
  }
  if (::renameat(dir, tmp.c_str(), dir, name.c_str()) != 0) return discard(file_error(target, errno));
  if (node) {
    // Read after the rename, which may alter the change time that the Node carries.
    struct stat now_st;
    if (::fstat(fd.get(), &now_st) == 0) *node = beneath::node_of(now_st);
  }
  // Makes the rename itself last. An error from here comes when the new contents are already at
  // the name.
  if (::fsync(dir) != 0) return file_error(target, errno);
  return {};
}

Status Confined::copy_from(const Confined& from, std::string_view from_rel, std::string_view rel,
                           std::uint64_t bound) const {
  // The whole file passes through memory, so `bound` limits that too. The target then follows the
  // rules of write(): links and read-only files are refused, and the old file's mode is kept.
  auto bytes = from.read(from_rel, bound);
  if (!bytes) return std::move(bytes).error();
  return write(rel, *bytes);
}

Status Confined::make_folder(std::string_view rel) const {
  if (auto e = beneath::unusable(*this, rel)) return std::move(*e);
  Fd held;
  int cur = fd();
  std::string prefix;
  for (const std::string& part : beneath::components(rel)) {
    if (!prefix.empty()) prefix += '/';
    prefix += part;
    // Opened for reading and not with O_PATH as in open_beneath(), because the fsync() below does
    // not work on an O_PATH descriptor. Folders that exist are just passed through.
    int next = ::openat(cur, part.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (next < 0 && errno == ENOENT) {
      detail::step();
      // EEXIST is accepted, since another process may have made the name after the open above. The
      // second open then decides whether it is a folder.
      if (::mkdirat(cur, part.c_str(), 0777) != 0 && errno != EEXIST) return file_error(shown(prefix), errno);
      // The new name lasts only once the folder holding it is on the device.
      if (::fsync(cur) != 0) return file_error(shown(prefix), errno);
      next = ::openat(cur, part.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    }
    if (next < 0) {
      // Saved before fstatat() can overwrite it. The lookup only serves to give a clearer reason
      // when a link or file has the name.
      const int err = errno;
      struct stat st;
      if (::fstatat(cur, part.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0) {
        if (S_ISLNK(st.st_mode)) return beneath::refused(msg::kIsLink, shown(prefix), ELOOP);
        if (!S_ISDIR(st.st_mode)) return beneath::refused(msg::kNotFolder, shown(prefix), ENOTDIR);
      }
      return file_error(shown(prefix), err);
    }
    held = Fd(next);
    cur = next;
  }
  return {};
}

Status Confined::link(std::string_view rel, std::string_view to_rel) const {
  if (auto e = beneath::unusable(*this, rel)) return std::move(*e);
  if (auto e = beneath::unusable(*this, to_rel)) return std::move(*e);
  auto from = beneath::parent_of(*this, rel);
  if (!from) return std::move(from).error();
  auto to = beneath::parent_of(*this, to_rel);
  if (!to) return std::move(to).error();
  detail::step();
  // Without AT_SYMLINK_FOLLOW a link is linked as itself.
  if (::linkat(from->fd, from->name.c_str(), to->fd, to->name.c_str(), 0) != 0) {
    const int err = errno;
    // EEXIST is about the new name, so that one is shown; other errors are shown with the source.
    return file_error(err == EEXIST ? shown(to_rel) : shown(rel), err);
  }
  return {};
}

Status Confined::remove(std::string_view rel) const {
  if (auto e = beneath::unusable(*this, rel)) return std::move(*e);
  auto parent = beneath::parent_of(*this, rel);
  // What is already gone counts as removed, here for a missing folder on the way and below for the
  // name itself.
  if (!parent) return parent.error().code == ENOENT ? Status{} : Status{std::move(parent).error()};
  detail::step();
  if (::unlinkat(parent->fd, parent->name.c_str(), 0) != 0 && errno != ENOENT) {
    const int err = errno;
    // Linux answers EISDIR when a folder is unlinked and other systems EPERM. EPERM has other
    // causes too, so the kind is looked up before the message says so.
    if (err == EISDIR || err == EPERM) {
      struct stat st;
      if (::fstatat(parent->fd, parent->name.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0 && S_ISDIR(st.st_mode))
        return beneath::refused(msg::kNotRegular, shown(rel), EISDIR);
    }
    return file_error(shown(rel), err);
  }
  return {};
}

Status Confined::remove_folder(std::string_view rel) const {
  if (auto e = beneath::unusable(*this, rel)) return std::move(*e);
  auto parent = beneath::parent_of(*this, rel);
  if (!parent) return parent.error().code == ENOENT ? Status{} : Status{std::move(parent).error()};
  detail::step();
  // Removes an empty folder only: one with entries fails with the system's error and keeps them.
  if (::unlinkat(parent->fd, parent->name.c_str(), AT_REMOVEDIR) != 0 && errno != ENOENT) {
    const int err = errno;
    if (err == ENOTDIR) return beneath::refused(msg::kNotFolder, shown(rel), err);
    return file_error(shown(rel), err);
  }
  return {};
}

Status Confined::move(std::string_view rel, const Confined& to, std::string_view to_rel, bool replace) const {
  if (auto e = beneath::unusable(*this, rel)) return std::move(*e);
  if (!to.valid()) return file_error(to.shown(to_rel), EBADF);
  if (!valid_path(to_rel)) return beneath::refused(msg::kNotInside, to.shown(to_rel), EINVAL);
  auto from_parent = beneath::parent_of(*this, rel);
  if (!from_parent) return std::move(from_parent).error();
  auto to_parent = beneath::parent_of(to, to_rel);
  if (!to_parent) return std::move(to_parent).error();
  detail::step();
  // A rename and nothing more: between two file systems it fails with EXDEV, and nothing is
  // copied. Without `replace`, a name already taken at the target gives EEXIST.
  if (beneath::rename_at(from_parent->fd, from_parent->name.c_str(), to_parent->fd, to_parent->name.c_str(), replace) != 0) {
    const int err = errno;
    return file_error(err == EEXIST ? to.shown(to_rel) : shown(rel), err);
  }
  return {};
}

Status Confined::sync(std::string_view rel) const {
  if (!valid()) return file_error(shown(rel), EBADF);
  if (rel.empty()) {
    if (::fsync(fd()) != 0) return file_error(path_, errno);
    return {};
  }
  if (!valid_path(rel)) return beneath::refused(msg::kNotInside, shown(rel), EINVAL);
  // O_DIRECTORY limits this to folders. What is flushed is the folder's list of names, not the
  // contents of the files in it.
  Fd dir(beneath::open_beneath(fd(), rel, O_RDONLY | O_DIRECTORY, 0));
  if (!dir) return beneath::why_not(fd(), *this, rel, errno);
  if (::fsync(dir.get()) != 0) return file_error(shown(rel), errno);
  return {};
}

Result<std::string> Confined::set_aside(std::string_view rel, const Node* expected) const {
  if (auto e = beneath::unusable(*this, rel)) return std::move(*e);
  auto parent = beneath::parent_of(*this, rel);
  if (!parent) return std::move(parent).error();
  const std::string_view folder = beneath::split_last(rel).first;
  // Read once, so all names tried below share one second and differ just in their number.
  const std::uint64_t secs = now();
  for (unsigned n = 0; n < 1000; ++n) {
    const std::string aside = detail::aside_name(parent->name, secs, n);
    detail::step();
    // Never replaces, so an earlier copy is not lost: if "a.json.corrupt-1700000000" is taken, the
    // next round tries the same name with "-1".
    if (beneath::rename_at(parent->fd, parent->name.c_str(), parent->fd, aside.c_str(), false) != 0) {
      if (errno == EEXIST) continue;
      return file_error(shown(rel), errno);
    }
    if (expected) {
      struct stat st;
      // Compared after the rename, because a check made before it could be out of date by the time
      // the name is moved.
      if (::fstatat(parent->fd, aside.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0 || !expected->same_file(beneath::node_of(st))) {
        // Another file took the name meanwhile: it is not the one judged, so it goes back.
        (void)beneath::rename_at(parent->fd, aside.c_str(), parent->fd, parent->name.c_str(), false);
        return file_error(shown(rel), EAGAIN);
      }
    }
    // Pruned only once the new copy has its name, so that it counts among those found.
    if (const std::size_t pruned = beneath::prune_aside(parent->fd, parent->name))
      log_line("removed " + std::to_string(pruned) + " older copies of " + shown(rel).native() +
               " set aside before, keeping the oldest and the newest");
    (void)::fsync(parent->fd);
    // Relative to this folder like `rel` itself: "notes/a.json" gives "notes/a.json.corrupt-…",
    // which other methods here accept.
    return folder.empty() ? aside : std::string(folder) + "/" + aside;
  }
  // All thousand names for this second were taken.
  return file_error(shown(rel), EEXIST);
}

Result<fs::path> detail::set_aside_at(const fs::path& file) {
  const fs::path dir = file.has_parent_path() ? file.parent_path() : fs::path(".");
  auto folder = Confined::open(dir);
  if (!folder) return std::move(folder).error();
  auto aside = folder->set_aside(file.filename().native());
  if (!aside) return std::move(aside).error();
  // Joined to the folder as the caller wrote it, not to a resolved path.
  return dir / *aside;
}

// ---------------------------------------------------------------------------
// Files held in place

Result<Held> Confined::hold(std::string_view rel, bool create, std::chrono::milliseconds wait) const {
  if (auto e = beneath::unusable(*this, rel)) return std::move(*e);
  std::vector<std::string> aside;
  // Hard-linked files set aside on the way. They move into the Held and stay open until it is
  // released.
  std::vector<Fd> kept;
  auto put_aside = [&](const Node& node) -> Status {
    auto moved = set_aside(rel, &node);
    if (!moved) return std::move(moved).error();
    aside.push_back(std::move(*moved));
    return {};
  };
  // No file, but what was set aside on the way.
  auto none = [&] {
    Held empty(Fd(), shown(rel), false);
    empty.aside_ = std::move(aside);
    return empty;
  };
  // Each round opens or makes the file, locks it and checks that the name still leads to it. A
  // change meanwhile, or something set aside, starts another round; after 16 the caller gets
  // EAGAIN.
  for (int tries = 0; tries < 16; ++tries) {
    bool made = false;
    int err = 0;
    Fd fd;
    if (create) {
      // O_EXCL tells whether this call made the file, which O_CREAT alone would not. When the name
      // exists, the open below takes over.
      fd = Fd(beneath::open_beneath(this->fd(), rel, O_RDWR | O_CREAT | O_EXCL | O_NONBLOCK | O_NOCTTY, 0666));
      made = static_cast<bool>(fd);
      if (!fd) err = errno;
    }
    if (!fd && (!create || err == EEXIST)) {
      fd = Fd(beneath::open_beneath(this->fd(), rel, O_RDWR | O_NONBLOCK | O_NOCTTY, 0));
      if (!fd) err = errno;
    }
    if (!fd) {
      auto node = look(rel);
      if (!node) return std::move(node).error();
      if (!node->exists()) {
        // Without `create` a missing file is no error: the result is a Held without a file,
        // carrying the names set aside.
        if (!create) return none();
        if (err == EEXIST) continue;  // gone meanwhile
        return beneath::why_not(this->fd(), *this, rel, err);
      }
      // A link, a folder or a socket where the file should be.
      if (node->kind != Kind::File) {
        if (auto st = put_aside(*node); !st) return std::move(st).error();
        continue;
      }
      // A plain file is there but did not open, for want of permission for example. It is reported
      // and left in place.
      return beneath::why_not(this->fd(), *this, rel, err);
    }
    struct stat st;
    if (::fstat(fd.get(), &st) != 0) return file_error(shown(rel), errno);
    if (!S_ISREG(st.st_mode)) {
      // A pipe or a device: never used, set aside.
      fd.reset();
      if (auto moved = put_aside(beneath::node_of(st)); !moved) return std::move(moved).error();
      continue;
    }
    // The code is passed on unchanged, since Claim::take() recognises a library in use by
    // EWOULDBLOCK.
    if (const int locked = detail::lock_exclusive(fd.get(), wait); locked != 0) return file_error(shown(rel), locked);
    // The file at the name may have been set aside or replaced while this opening waited for
    // its lock: only the file now at the name is the one.
    auto named = look(rel);
    if (!named) return std::move(named).error();
    // Going round again closes `fd`, which also drops the lock on the file that lost the name.
    if (!named->same_file(beneath::node_of(st))) continue;
    if (st.st_nlink > 1) {
      // Another name shares it (a copy made with hard links, an archive): it is never written
      // in place. It is held (so nobody else takes it meanwhile) and set aside.
      if (auto moved = put_aside(beneath::node_of(st)); !moved) return std::move(moved).error();
      kept.push_back(std::move(fd));
      continue;
    }
    Held held(std::move(fd), shown(rel), made);
    held.aside_ = std::move(aside);
    held.kept_ = std::move(kept);
    return held;
  }
  return file_error(shown(rel), EAGAIN);
}

Held::~Held() { release(); }

void Held::release() {
  // Unlocked explicitly, because a flock lock belongs to the open file: a child process sharing it
  // would keep the lock after a mere close. A second release() finds no descriptor and does
  // nothing.
  if (fd_) ::flock(fd_.get(), LOCK_UN);
  fd_.reset();
  kept_.clear();
}

Status Held::writable() const {
  struct stat st;
  // Asked again before each rewrite() and write_at(), since another name can be linked to the file
  // after hold() looked.
  if (::fstat(fd_.get(), &st) != 0) return file_error(path_, errno);
  if (!S_ISREG(st.st_mode)) return beneath::refused(msg::kNotRegular, path_, EINVAL);
  if (st.st_nlink > 1) return beneath::refused(msg::kHardLinked, path_, EMLINK);
  return {};
}

Result<std::string> Held::read(std::uint64_t bound) const {
  struct stat st;
  if (::fstat(fd_.get(), &st) != 0) return file_error(path_, errno);
  auto over = [&] { return beneath::refused(msg::kRecordTooLarge, path_, EFBIG); };
  if (static_cast<std::uint64_t>(st.st_size) > bound) return over();
  std::string text;
  text.reserve(static_cast<std::size_t>(st.st_size));
  char buf[65536];
  for (off_t at = 0;;) {
    // pread() with its own offset leaves the descriptor's position alone, so each read() starts at
    // the beginning.
    const ssize_t n = ::pread(fd_.get(), buf, sizeof buf, at);
    if (n < 0) {
      if (errno == EINTR) continue;
      return file_error(path_, errno);
    }
    if (n == 0) break;
    text.append(buf, static_cast<std::size_t>(n));
    at += n;
    // A file that grew past the bound meanwhile.
    if (text.size() > bound) return over();
  }
  return text;
}

Status Held::rewrite(std::string_view bytes, bool sync_data) {
  if (auto st = writable(); !st) return st;
  detail::step();
  // Rewritten in place, not replaced by a rename as in Confined::write(): the lock is on this very
  // file, and a new one at the name would not carry it.
  if (::ftruncate(fd_.get(), 0) != 0) return file_error(path_, errno);
  if (!bytes.empty()) {
    detail::step();
    if (!detail::write_all_at(fd_.get(), bytes, 0)) return file_error(path_, errno);
  }
  // Callers pass false when losing the text in a crash does no harm, as Claim::take() does for the
  // process id.
  if (sync_data && ::fdatasync(fd_.get()) != 0) return file_error(path_, errno);
  return {};
}

Status Held::write_at(std::string_view bytes, std::uint64_t at) {
  if (auto st = writable(); !st) return st;
  detail::step();
  // Nothing is cut off: bytes beyond the written range stay as they were, and a start past the end
  // leaves zeros between. The data is flushed before success is returned.
  if (!detail::write_all_at(fd_.get(), bytes, static_cast<off_t>(at)) || ::fdatasync(fd_.get()) != 0)
    return file_error(path_, errno);
  return {};
}

}  // namespace store
