#include "store/files.h"

#include <dirent.h>
#include <fcntl.h>
#include <stdio.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstring>
#include <thread>
#include <vector>

#include "store/clock.h"
#include "store/confined.h"
#include "store/log.h"
#include "store/text_util.h"

namespace store {

const char* const kTooLarge = msg::kTooLarge.chinese.data();

namespace {

// Reads up to `limit` bytes (all when limit is SIZE_MAX) into out.
bool read_up_to(int fd, std::string& out, std::size_t limit) {
  char buf[65536];
  while (out.size() < limit) {
    std::size_t want = std::min(sizeof buf, limit - out.size());
    ssize_t n = ::read(fd, buf, want);
    if (n < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    if (n == 0) break;
    out.append(buf, static_cast<std::size_t>(n));
  }
  return true;
}

// Opens a regular file for reading without waiting (a pipe with no writer or a
// device would block an ordinary open) and checks what it is before any read.
// `name` is relative to the folder `dir` (AT_FDCWD: a path); errors name `path`.
Result<int> open_regular_at(int dir, const char* name, const fs::path& path, struct stat& st, Links links) {
  int flags = O_RDONLY | O_CLOEXEC | O_NONBLOCK;
  if (links == Links::Refuse) flags |= O_NOFOLLOW;
  int fd = ::openat(dir, name, flags);
  if (fd < 0) {
    int err = errno;
    // O_NOFOLLOW's refusal: say it was a link, not a loop.
    if (err == ELOOP && links == Links::Refuse) {
      struct stat lst;
      if (::fstatat(dir, name, &lst, AT_SYMLINK_NOFOLLOW) == 0 && S_ISLNK(lst.st_mode))
        return Error{detail::fill(msg::kIsLink.chinese, {path.native()})};
    }
    return file_error(path, err);
  }
  if (::fstat(fd, &st) != 0) {
    Error e = file_error(path, errno);
    ::close(fd);
    return e;
  }
  if (!S_ISREG(st.st_mode)) {
    ::close(fd);
    return Error{detail::fill(msg::kNotRegular.chinese, {path.native()})};
  }
  // O_NONBLOCK stays: a regular file never waits.
  return fd;
}

Result<int> open_regular(const fs::path& path, struct stat& st, Links links) {
  return open_regular_at(AT_FDCWD, path.c_str(), path, st, links);
}

// Length of the longest prefix of s, at most n bytes, that does not cut a
// UTF-8 sequence.
std::size_t utf8_prefix(std::string_view s, std::size_t n) {
  if (n >= s.size()) return s.size();
  while (n > 0 && (static_cast<unsigned char>(s[n]) & 0xC0) == 0x80) --n;
  return n;
}

}  // namespace

Error file_error(const fs::path& path, int err) {
  return Error{detail::fill(msg::kFileError.chinese, {sys_error(err).message, path.native()}), err};
}

bool exists_no_follow(const fs::path& p, Error* error) {
  struct stat st;
  if (::lstat(p.c_str(), &st) == 0) return true;
  if (errno != ENOENT && errno != ENOTDIR && error) *error = file_error(p, errno);
  return false;
}

namespace detail {

namespace {

std::atomic<StepHook> g_step_hook{nullptr};
std::atomic<ReadFault> g_read_fault{nullptr};

bool hex(char c) { return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'); }

// The last eight digits of the store's own temporary uuid: FNV-1a over the name before the
// uuid and the uuid's first 28 characters, its low 32 bits in lower-case hex.
std::string temp_check(std::string_view prefix, std::string_view uuid_head) {
  std::uint64_t h = 0xcbf29ce484222325ULL;
  auto mix = [&](std::string_view s) {
    for (unsigned char c : s) {
      h ^= c;
      h *= 0x100000001b3ULL;
    }
  };
  mix(prefix);
  mix(std::string_view("\0", 1));
  mix(uuid_head);
  char out[9];
  std::snprintf(out, sizeof out, "%08x", static_cast<unsigned>(h & 0xffffffffu));
  return std::string(out, 8);
}

}  // namespace

Status plain_file(const fs::path& p) {
  struct stat st;
  if (::lstat(p.c_str(), &st) != 0) return errno == ENOENT ? Status{} : Status{file_error(p, errno)};
  if (S_ISLNK(st.st_mode)) return Error{fill(msg::kIsLink.chinese, {p.native()})};
  if (!S_ISREG(st.st_mode)) return Error{fill(msg::kNotRegular.chinese, {p.native()})};
  return {};
}

Status remove_trash_file(const fs::path& p) {
  if (p.empty()) return {};
  if (auto st = plain_file(p); !st) return st;
  step();
  if (::unlink(p.c_str()) != 0 && errno != ENOENT) return file_error(p, errno);
  return {};
}

bool write_all_at(int fd, std::string_view bytes, off_t at) {
  while (!bytes.empty()) {
    ssize_t n = ::pwrite(fd, bytes.data(), bytes.size(), at);
    if (n < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    bytes.remove_prefix(static_cast<std::size_t>(n));
    at += n;
  }
  return true;
}

Status sync_folder(const fs::path& dir) {
  const int fd = ::open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return file_error(dir, errno);
  const int r = ::fsync(fd);
  const int err = errno;
  ::close(fd);
  if (r != 0) return file_error(dir, err);
  return {};
}

Result<int> open_lock_file(const fs::path& path, int access, bool create) {
  // Never through a link, and never waiting for a reader of a pipe.
  const int fd = ::open(path.c_str(), access | (create ? O_CREAT : 0) | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK, 0666);
  if (fd < 0) {
    if (errno == ENOENT && !create) return -1;
    if (errno == ELOOP) return Error{fill(msg::kIsLink.chinese, {path.native()})};
    return file_error(path, errno);
  }
  if (struct stat st; ::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
    ::close(fd);
    return Error{fill(msg::kNotRegular.chinese, {path.native()})};
  }
  return fd;
}

int lock_exclusive(int fd, std::chrono::milliseconds wait) {
  // A holder that never lets go must not freeze us: tried again with growing pauses until
  // the wait is over.
  const auto deadline = std::chrono::steady_clock::now() + wait;
  auto pause = std::chrono::microseconds(100);
  while (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
    const int err = errno;
    if (err == EINTR) continue;
    if (err != EWOULDBLOCK || std::chrono::steady_clock::now() >= deadline) return err;
    std::this_thread::sleep_for(pause);
    pause = std::min(pause * 2, std::chrono::microseconds(10000));
  }
  return 0;
}

StepHook set_step_hook(StepHook hook) { return g_step_hook.exchange(hook); }

ReadFault set_read_fault(ReadFault fault) { return g_read_fault.exchange(fault); }

int read_fault(const fs::path& path) {
  ReadFault fault = g_read_fault.load(std::memory_order_relaxed);
  return fault ? fault(path) : 0;
}

void step() {
  if (StepHook hook = g_step_hook.load(std::memory_order_relaxed)) hook();
}

std::string temp_name(std::string_view name, std::string_view uuid, std::size_t name_max) {
  std::string tail = "." + std::string(uuid) + ".tmp";
  std::size_t room = name_max > tail.size() ? name_max - tail.size() : 0;
  std::string out(name.substr(0, utf8_prefix(name, room)));
  out += tail;
  return out;
}

std::string new_temp_name(std::string_view name, std::size_t name_max) {
  constexpr std::size_t kTail = 1 + 36 + 4;  // ".", the uuid, ".tmp"
  const std::size_t room = name_max > kTail ? name_max - kTail : 0;
  const std::string_view prefix = name.substr(0, utf8_prefix(name, room));
  std::string uuid = new_uuid();
  uuid.replace(28, 8, temp_check(prefix, std::string_view(uuid).substr(0, 28)));
  return temp_name(prefix, uuid, name_max);
}

bool is_temp_name(std::string_view name) {
  constexpr std::string_view kTail = ".tmp";
  constexpr std::size_t kUuid = 36;
  if (name.size() < 1 + kUuid + kTail.size() || !name.ends_with(kTail)) return false;
  const std::size_t at = name.size() - kTail.size() - kUuid;
  std::string_view uuid = name.substr(at, kUuid);
  if (name[at - 1] != '.') return false;
  for (std::size_t i = 0; i < kUuid; ++i) {
    const char c = uuid[i];
    if (i == 8 || i == 13 || i == 18 || i == 23) {
      if (c != '-') return false;
    } else if (!hex(c)) {
      return false;
    }
  }
  // Version 4, the RFC variant, and the check only the store writes.
  if (uuid[14] != '4' || (uuid[19] != '8' && uuid[19] != '9' && uuid[19] != 'a' && uuid[19] != 'b')) return false;
  return uuid.substr(28) == temp_check(name.substr(0, at - 1), uuid.substr(0, 28));
}

}  // namespace detail

std::size_t remove_stale_temp_files(const fs::path& dir, std::uint64_t now, std::uint64_t min_age, bool follow_dir) {
  int flags = O_RDONLY | O_DIRECTORY | O_CLOEXEC;
  if (!follow_dir) flags |= O_NOFOLLOW;
  const int fd = ::open(dir.c_str(), flags);
  if (fd < 0) return 0;
  DIR* d = ::fdopendir(fd);
  if (!d) {
    ::close(fd);
    return 0;
  }
  std::vector<std::string> stale;
  while (struct dirent* e = ::readdir(d)) {
    std::string_view name = e->d_name;
    if (!detail::is_temp_name(name)) continue;
    struct stat st;
    if (::fstatat(fd, e->d_name, &st, AT_SYMLINK_NOFOLLOW) != 0 || !S_ISREG(st.st_mode)) continue;
    // A write under way changes its file all the time; one left alone this long is no
    // write's any more. A time ahead of the clock proves nothing.
    const std::int64_t changed = st.st_mtim.tv_sec;
    if (min_age != 0 && (changed < 0 || static_cast<std::uint64_t>(changed) + min_age > now)) continue;
    stale.emplace_back(name);
  }
  std::size_t removed = 0;
  // unlinkat removes the name in this folder only, whatever the file is by then.
  for (const auto& name : stale) {
    detail::step();
    if (::unlinkat(fd, name.c_str(), 0) == 0) {
      ++removed;
      log_line("removed a temporary file an interrupted write left: " + (dir / name).native());
    } else {
      log_line("could not remove a temporary file an interrupted write left: " + (dir / name).native() + ": " +
               sys_error(errno).message);
    }
  }
  ::closedir(d);
  return removed;
}

namespace {

// write_atomic of `name` in the opened folder `dir_fd`; errors name `target`.
Status write_atomic_in(int dir_fd, const std::string& name, std::string_view bytes, const fs::path& target) {
  // Everything below is relative to the opened folder, so the temporary file,
  // the rename and the flush all act in the same place.
  struct stat old;
  const bool had = ::fstatat(dir_fd, name.c_str(), &old, AT_SYMLINK_NOFOLLOW) == 0;
  if (!had && errno != ENOENT) return file_error(target, errno);
  if (had) {
    if (S_ISLNK(old.st_mode)) return Error{detail::fill(msg::kIsLink.chinese, {target.native()})};
    if (!S_ISREG(old.st_mode)) return Error{detail::fill(msg::kNotRegular.chinese, {target.native()})};
    // A file nobody may write, or one this user may not write, is not
    // replaced behind its owner's back (renaming over it would only need the
    // folder to be writable).
    if ((old.st_mode & 0222) == 0 ||
        (::faccessat(dir_fd, name.c_str(), W_OK, AT_EACCESS) != 0 && errno == EACCES))
      return Error{detail::fill(msg::kReadOnly.chinese, {target.native()})};
  }

  long limit = ::fpathconf(dir_fd, _PC_NAME_MAX);
  const std::string tmp = detail::new_temp_name(name, limit > 0 ? static_cast<std::size_t>(limit) : NAME_MAX);
  detail::step();
  // A replacement starts private and takes the old file's mode before it has
  // a name anyone can open; a new file gets the usual mode.
  Fd fd(::openat(dir_fd, tmp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, had ? 0600 : 0666));
  if (!fd) return file_error(target, errno);
  auto fail = [&]() -> Status {
    Error e = file_error(target, errno);
    fd.reset();
    ::unlinkat(dir_fd, tmp.c_str(), 0);
    return e;
  };
  if (!detail::write_all_at(fd.get(), bytes, 0)) return fail();
  if (had) {
    // The owner first: changing it may clear set-id bits that the mode then
    // puts back. Either can fail for a file this user does not own, or on a
    // file system without owners; the file then stays private to this user.
    if (old.st_uid != ::geteuid() || old.st_gid != ::getegid()) (void)::fchown(fd.get(), old.st_uid, old.st_gid);
    (void)::fchmod(fd.get(), old.st_mode & 07777);
  }
  if (::fsync(fd.get()) != 0) return fail();
  detail::step();
  if (::renameat(dir_fd, tmp.c_str(), dir_fd, name.c_str()) != 0) return fail();
  if (::fsync(dir_fd) != 0) return file_error(target, errno);
  return {};
}

}  // namespace

Status write_atomic(const fs::path& target, std::string_view bytes) {
  const fs::path parent = target.has_parent_path() ? target.parent_path() : fs::path(".");
  const std::string name = target.filename().native();
  if (name.empty() || name == "." || name == "..") return file_error(target, EISDIR);
  Fd dir(::open(parent.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  if (!dir) return file_error(target, errno);
  return write_atomic_in(dir.get(), name, bytes, target);
}

namespace detail {
namespace {
std::atomic<SyncHook> g_sync_hook{nullptr};

// Flushes an opened folder and tells the test hook.
Status synced(int fd, const fs::path& path) {
  if (::fsync(fd) != 0) return file_error(path, errno);
  if (SyncHook hook = g_sync_hook.load(std::memory_order_relaxed)) hook(path);
  return {};
}
}  // namespace

SyncHook set_sync_hook(SyncHook hook) { return g_sync_hook.exchange(hook); }
}  // namespace detail

Status library_folder(const fs::path& dir, bool create) {
  struct stat st;
  if (::lstat(dir.c_str(), &st) != 0) {
    if (errno != ENOENT) return file_error(dir, errno);
    if (!create) return {};
    if (::mkdir(dir.c_str(), 0777) != 0 && errno != EEXIST) return file_error(dir, errno);
    if (::lstat(dir.c_str(), &st) != 0) return file_error(dir, errno);
    // The new folder lasts once the folder holding its name is on the device, before anything
    // is moved into it.
    const fs::path parent = dir.has_parent_path() ? dir.parent_path() : fs::path(".");
    Fd holder(::open(parent.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (!holder) return file_error(parent, errno);
    if (auto synced_st = detail::synced(holder.get(), parent); !synced_st) return synced_st;
  }
  if (S_ISLNK(st.st_mode)) return Error{detail::fill(msg::kIsLink.chinese, {dir.native()})};
  if (!S_ISDIR(st.st_mode)) return Error{detail::fill(msg::kNotFolder.chinese, {dir.native()})};
  return {};
}

fs::path with_suffix(const fs::path& path, std::string_view suffix) {
  std::string s = path.native();
  s.append(suffix);
  return fs::path(std::move(s));
}

namespace {

// Keeps the current file as its backup without writing its bytes again: a hard link to the
// current file, put in place by a rename, so the backup is whole at every moment. Where the file
// system has no hard links, or the backup is not a plain file this user may replace, the bytes
// are written as before (and a backup that cannot be replaced fails the same way).
Status keep_as_backup(const fs::path& target, std::string_view current, std::optional<fs::path>* set_aside) {
  const fs::path backup = with_suffix(target, ".bak");
  const fs::path parent = target.has_parent_path() ? target.parent_path() : fs::path(".");
  Fd dir(::open(parent.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  if (!dir) return write_atomic(backup, current);
  const std::string name = target.filename().native();
  const std::string backup_name = backup.filename().native();
  struct stat st;
  if (::fstatat(dir.get(), backup_name.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0 && !S_ISREG(st.st_mode)) {
    // The program's own copy, never anything else: a link (followed nowhere), a pipe or a
    // folder at its name is moved aside as it is, and the backup made anew.
    auto folder = Confined::open(parent);
    if (!folder) return std::move(folder).error();
    auto moved = folder->set_aside(backup_name);
    if (!moved) return std::move(moved).error();
    if (set_aside) *set_aside = parent / *moved;
  }
  if (::fstatat(dir.get(), backup_name.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0) {
    if (!S_ISREG(st.st_mode) || (st.st_mode & 0222) == 0 ||
        (::faccessat(dir.get(), backup_name.c_str(), W_OK, AT_EACCESS) != 0 && errno == EACCES))
      return write_atomic(backup, current);
  } else if (errno != ENOENT) {
    return write_atomic(backup, current);
  }
  long limit = ::fpathconf(dir.get(), _PC_NAME_MAX);
  const std::string tmp =
      detail::new_temp_name(backup_name, limit > 0 ? static_cast<std::size_t>(limit) : NAME_MAX);
  detail::step();
  if (::linkat(dir.get(), name.c_str(), dir.get(), tmp.c_str(), 0) != 0) return write_atomic(backup, current);
  detail::step();
  if (::renameat(dir.get(), tmp.c_str(), dir.get(), backup_name.c_str()) != 0) {
    const int error = errno;
    ::unlinkat(dir.get(), tmp.c_str(), 0);
    return file_error(backup, error);
  }
  return {};
}

}  // namespace

namespace detail {

bool index_parses(std::string_view text) { return parse_index(text).ok(); }
bool trash_parses(std::string_view text) { return parse_trash(text).ok(); }

Status save_json_text(const fs::path& target, std::string_view json, bool (*parses)(std::string_view),
                      const std::string* known_good, std::optional<fs::path>* set_aside) {
  struct stat st;
  if (::lstat(target.c_str(), &st) != 0) {
    if (errno != ENOENT) return file_error(target, errno);
    return write_atomic(target, json);
  }
  auto current = read_record(target, kIndexBound);
  // One larger than any index written is no good copy to keep.
  if (!current && over_bound(current.error())) return write_atomic(target, json);
  if (!current) return std::move(current).error();
  bool good = (known_good && *current == *known_good) || parses(*current);
  if (good) {
    if (auto st2 = keep_as_backup(target, *current, set_aside); !st2) return st2;
  }
  return write_atomic(target, json);
}

}  // namespace detail

Status save_json(const fs::path& target, const Index& map) {
  return detail::save_json_text(target, to_json(map), detail::index_parses, nullptr);
}

Status save_json(const fs::path& target, const TrashIndex& map) {
  return detail::save_json_text(target, to_json(map), detail::trash_parses, nullptr);
}

Result<std::string> read_bounded(const fs::path& path, std::uint64_t limit, Links links) {
  struct stat st;
  auto fd = open_regular(path, st, links);
  if (!fd) return std::move(fd).error();
  Fd guard(*fd);
  if (static_cast<std::uint64_t>(st.st_size) > limit) return Error{kTooLarge};
  std::string out;
  std::size_t cap = limit >= SIZE_MAX - 1 ? SIZE_MAX : static_cast<std::size_t>(limit) + 1;
  if (!read_up_to(guard.get(), out, cap)) return file_error(path, errno);
  if (out.size() > limit) return Error{kTooLarge};
  return out;
}

Status read_record_into(const fs::path& path, std::string& out, std::uint64_t bound) {
  out.clear();
  struct stat st;
  auto fd = open_regular(path, st, Links::Refuse);
  if (!fd) return std::move(fd).error();
  Fd guard(*fd);
  if (const int err = detail::read_fault(path)) return file_error(path, err);
  auto over = [&] { return Error{detail::fill(msg::kRecordTooLarge.chinese, {path.native()})}; };
  if (static_cast<std::uint64_t>(st.st_size) > bound) return over();
  if (st.st_size > 0) out.reserve(static_cast<std::size_t>(st.st_size));
  // One byte past the bound tells a file that grew meanwhile.
  const std::size_t cap = bound >= SIZE_MAX - 1 ? SIZE_MAX : static_cast<std::size_t>(bound) + 1;
  if (!read_up_to(guard.get(), out, cap)) return file_error(path, errno);
  if (out.size() > bound) {
    out.clear();
    return over();
  }
  return {};
}

Result<std::string> read_record(const fs::path& path, std::uint64_t bound) {
  std::string out;
  if (auto read = read_record_into(path, out, bound); !read) return std::move(read).error();
  return out;
}

bool over_bound(const Error& error) {
  const std::string_view head = msg::kRecordTooLarge.chinese.substr(0, msg::kRecordTooLarge.chinese.find("{}"));
  return std::string_view(error.message).starts_with(head);
}

namespace {

// Up to `cap` bytes of a regular file into `out`, whose capacity is reused.
Status read_prefix_into(const fs::path& path, std::string& out, std::size_t cap, Links links) {
  out.clear();
  struct stat st;
  auto fd = open_regular(path, st, links);
  if (!fd) return std::move(fd).error();
  Fd guard(*fd);
  if (const int err = detail::read_fault(path)) return file_error(path, err);
  if (st.st_size > 0) out.reserve(std::min(cap, static_cast<std::size_t>(st.st_size)));
  if (!read_up_to(guard.get(), out, cap)) return file_error(path, errno);
  return {};
}

}  // namespace

Status read_file_into(const fs::path& path, std::string& out, Links links) {
  return read_prefix_into(path, out, SIZE_MAX, links);
}

Result<std::string> read_file(const fs::path& path, Links links) {
  std::string out;
  if (auto read = read_file_into(path, out, links); !read) return std::move(read).error();
  return out;
}

Result<std::string> read_head(const fs::path& path, std::size_t bytes, Links links) {
  std::string out;
  if (auto read = read_prefix_into(path, out, bytes, links); !read) return std::move(read).error();
  return out;
}

Result<std::string> read_text(const fs::path& path, Links links) {
  auto r = read_file(path, links);
  if (r && !valid_utf8(*r)) return Error{detail::fill(msg::kNotUtf8.chinese, {path.native()})};
  return r;
}

namespace {

// Length of the valid UTF-8 sequence at s[i], or 0 when it is invalid.
std::size_t seq_len(std::string_view s, std::size_t i) {
  auto b = [&](std::size_t k) { return static_cast<unsigned char>(s[k]); };
  unsigned char c = b(i);
  std::size_t n = s.size() - i;
  if (c < 0x80) return 1;
  auto cont = [&](std::size_t k) { return k < s.size() && (b(k) & 0xC0) == 0x80; };
  if (c >= 0xC2 && c <= 0xDF) return n >= 2 && cont(i + 1) ? 2 : 0;
  if (c >= 0xE0 && c <= 0xEF) {
    if (n < 2) return 0;
    unsigned char c1 = b(i + 1);
    bool ok1 = (c == 0xE0) ? (c1 >= 0xA0 && c1 <= 0xBF) : (c == 0xED) ? (c1 >= 0x80 && c1 <= 0x9F) : cont(i + 1);
    if (!ok1) return 0;
    return cont(i + 2) ? 3 : 0;
  }
  if (c >= 0xF0 && c <= 0xF4) {
    if (n < 2) return 0;
    unsigned char c1 = b(i + 1);
    bool ok1 = (c == 0xF0) ? (c1 >= 0x90 && c1 <= 0xBF) : (c == 0xF4) ? (c1 >= 0x80 && c1 <= 0x8F) : cont(i + 1);
    if (!ok1) return 0;
    return cont(i + 2) && cont(i + 3) ? 4 : 0;
  }
  return 0;
}

// Bytes of the longest prefix of an invalid sequence at s[i] (at least one),
// as one replacement character stands for.
std::size_t bad_len(std::string_view s, std::size_t i) {
  auto b = [&](std::size_t k) { return static_cast<unsigned char>(s[k]); };
  unsigned char c = b(i);
  std::size_t want = (c >= 0xC2 && c <= 0xDF) ? 2 : (c >= 0xE0 && c <= 0xEF) ? 3 : (c >= 0xF0 && c <= 0xF4) ? 4 : 1;
  std::size_t k = 1;
  while (k < want && i + k < s.size()) {
    unsigned char x = b(i + k);
    bool ok;
    if (k == 1) {
      ok = (c == 0xE0)   ? (x >= 0xA0 && x <= 0xBF)
           : (c == 0xED) ? (x >= 0x80 && x <= 0x9F)
           : (c == 0xF0) ? (x >= 0x90 && x <= 0xBF)
           : (c == 0xF4) ? (x >= 0x80 && x <= 0x8F)
                         : (x & 0xC0) == 0x80;
    } else {
      ok = (x & 0xC0) == 0x80;
    }
    if (!ok) break;
    ++k;
  }
  return k;
}

}  // namespace

bool valid_utf8(std::string_view s) {
  std::size_t i = 0;
  while (i < s.size()) {
    // Plain ASCII 32 bytes at a time, then eight.
    while (i + 32 <= s.size()) {
      std::uint64_t w[4];
      std::memcpy(w, s.data() + i, 32);
      if (((w[0] | w[1] | w[2] | w[3]) & 0x8080808080808080ULL) != 0) break;
      i += 32;
    }
    if (i == s.size()) break;
    if (i + 8 <= s.size()) {
      std::uint64_t word;
      std::memcpy(&word, s.data() + i, 8);
      if ((word & 0x8080808080808080ULL) == 0) {
        i += 8;
        continue;
      }
    }
    if (static_cast<unsigned char>(s[i]) < 0x80) {
      ++i;
      continue;
    }
    std::size_t n = seq_len(s, i);
    if (n == 0) return false;
    i += n;
  }
  return true;
}

std::string lossy_utf8(std::string_view s) {
  if (valid_utf8(s)) return std::string(s);
  std::string out;
  out.reserve(s.size() + 8);
  std::size_t i = 0;
  while (i < s.size()) {
    std::size_t n = seq_len(s, i);
    if (n) {
      out.append(s.substr(i, n));
      i += n;
    } else {
      out += "\xEF\xBF\xBD";
      i += bad_len(s, i);
    }
  }
  return out;
}

namespace detail {

Folder::Folder(Folder&& other) noexcept : fd_(std::exchange(other.fd_, -1)), path_(std::move(other.path_)) {}

Folder& Folder::operator=(Folder&& other) noexcept {
  if (this != &other) {
    if (fd_ >= 0) ::close(fd_);
    fd_ = std::exchange(other.fd_, -1);
    path_ = std::move(other.path_);
  }
  return *this;
}

Folder::~Folder() {
  if (fd_ >= 0) ::close(fd_);
}

namespace {

// A name of one component: nothing done with it leaves the folder.
bool one_component(std::string_view name) {
  return !name.empty() && name != "." && name != ".." && name.find('/') == std::string_view::npos &&
         name.find('\0') == std::string_view::npos;
}

}  // namespace

Result<Folder> Folder::open(const fs::path& root, std::string_view name, bool create) {
  const fs::path path = root / name;
  if (!one_component(name)) return file_error(path, EINVAL);
  Fd top(::open(root.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  if (!top) return file_error(root, errno);
  const std::string component(name);
  int fd = ::openat(top.get(), component.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
  if (fd < 0 && errno == ENOENT) {
    // A folder that is not there holds nothing: an absent folder answers so.
    if (!create) return Folder(-1, path);
    if (::mkdirat(top.get(), component.c_str(), 0777) != 0 && errno != EEXIST) return file_error(path, errno);
    // The new folder lasts once the root holding its name is on the device, before anything
    // is moved into it.
    if (auto st = synced(top.get(), root); !st) return std::move(st).error();
    fd = ::openat(top.get(), component.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
  }
  if (fd < 0) {
    const int err = errno;
    struct stat st;
    if (::fstatat(top.get(), component.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0) {
      if (S_ISLNK(st.st_mode)) return Error{fill(msg::kIsLink.chinese, {path.native()})};
      if (!S_ISDIR(st.st_mode)) return Error{fill(msg::kNotFolder.chinese, {path.native()})};
    }
    return file_error(path, err);
  }
  return Folder(fd, path);
}

bool Folder::has(std::string_view name, Error* error) const {
  if (fd_ < 0) return false;
  if (!one_component(name)) {
    if (error) *error = file_error(path_ / name, EINVAL);
    return false;
  }
  const std::string n(name);
  struct stat st;
  if (::fstatat(fd_, n.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0) return true;
  if (errno != ENOENT && errno != ENOTDIR && error) *error = file_error(path_ / name, errno);
  return false;
}

Status Folder::plain(std::string_view name) const {
  if (fd_ < 0) return {};
  if (!one_component(name)) return file_error(path_ / name, EINVAL);
  const std::string n(name);
  struct stat st;
  if (::fstatat(fd_, n.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0)
    return errno == ENOENT ? Status{} : Status{file_error(path_ / name, errno)};
  if (S_ISLNK(st.st_mode)) return Error{fill(msg::kIsLink.chinese, {(path_ / name).native()})};
  if (!S_ISREG(st.st_mode)) return Error{fill(msg::kNotRegular.chinese, {(path_ / name).native()})};
  return {};
}

Result<std::string> Folder::read_text(std::string_view name) const {
  const std::string n(name);
  const fs::path shown = path_ / name;
  if (fd_ < 0) return file_error(shown, ENOENT);
  if (!one_component(name)) return file_error(shown, EINVAL);
  struct stat st;
  auto fd = open_regular_at(fd_, n.c_str(), shown, st, Links::Refuse);
  if (!fd) return std::move(fd).error();
  Fd guard(*fd);
  std::string out;
  if (st.st_size > 0) out.reserve(static_cast<std::size_t>(st.st_size));
  if (!read_up_to(guard.get(), out, SIZE_MAX)) return file_error(shown, errno);
  if (!valid_utf8(out)) return Error{fill(msg::kNotUtf8.chinese, {shown.native()})};
  return out;
}

Status Folder::write(std::string_view name, std::string_view bytes) const {
  if (fd_ < 0) return file_error(path_ / name, ENOENT);
  if (!one_component(name)) return file_error(path_ / name, EINVAL);
  return write_atomic_in(fd_, std::string(name), bytes, path_ / name);
}

Status Folder::remove(std::string_view name) const {
  if (fd_ < 0) return {};
  if (auto st = plain(name); !st) return st;
  step();
  const std::string n(name);
  if (::unlinkat(fd_, n.c_str(), 0) != 0 && errno != ENOENT) return file_error(path_ / name, errno);
  return {};
}

std::vector<std::string> Folder::names() const {
  std::vector<std::string> out;
  if (fd_ < 0) return out;
  const int fd = ::openat(fd_, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return out;
  DIR* dir = ::fdopendir(fd);
  if (!dir) {
    ::close(fd);
    return out;
  }
  while (struct dirent* e = ::readdir(dir)) {
    std::string_view name = e->d_name;
    if (name != "." && name != "..") out.emplace_back(name);
  }
  ::closedir(dir);
  return out;
}

Status Folder::sync() const {
  if (fd_ < 0) return {};
  return synced(fd_, path_);
}

int Folder::move_to(std::string_view name, const Folder& to, std::string_view to_name) const {
  if (fd_ < 0 || to.fd_ < 0 || !one_component(name) || !one_component(to_name)) {
    errno = fd_ < 0 || to.fd_ < 0 ? ENOENT : EINVAL;
    return -1;
  }
  const std::string n(name), t(to_name);
#ifdef RENAME_NOREPLACE
  if (::renameat2(fd_, n.c_str(), to.fd_, t.c_str(), RENAME_NOREPLACE) == 0) return 0;
  if (errno != EINVAL && errno != ENOSYS) return -1;
#endif
  struct stat st;
  if (::fstatat(to.fd_, t.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0) {
    errno = EEXIST;
    return -1;
  }
  return ::renameat(fd_, n.c_str(), to.fd_, t.c_str());
}

}  // namespace detail

int rename_no_replace(const fs::path& from, const fs::path& to) {
#ifdef RENAME_NOREPLACE
  if (::renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE) == 0) return 0;
  if (errno != EINVAL && errno != ENOSYS) return -1;
#endif
  // A file system without the flag: refuse a target that is already there.
  struct stat st;
  if (::lstat(to.c_str(), &st) == 0) {
    errno = EEXIST;
    return -1;
  }
  return ::rename(from.c_str(), to.c_str());
}

}  // namespace store
