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
#include "store/rooted.h"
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

// The folder holding a path's last name, opened as the path reaches it (a link the person
// made on the way is theirs), and that name: everything done with the name goes through the
// confined layer from that folder, so the name itself is never followed.
struct Parent {
  Confined dir;
  std::string name;
};

Result<Parent> parent_of(const fs::path& path) {
  std::string name = path.filename().native();
  if (name.empty() || name == "." || name == "..") return file_error(path, EISDIR);
  auto dir = Confined::open(path.parent_path());
  // As a path would fail: the system's reason, naming the whole path.
  if (!dir) return file_error(path, dir.error().code != 0 ? dir.error().code : EIO);
  return Parent{std::move(*dir), std::move(name)};
}

// As parent_of, for a path under a library's root: its folder reached from the root's folder,
// never through a link. A path outside the root is parent_of's.
Result<Parent> parent_under(const fs::path& root, const fs::path& file) {
  const fs::path rel = file.lexically_relative(root);
  const std::string inside = rel.generic_string();
  if (rel.empty() || rel.is_absolute() || *rel.begin() == ".." || !Confined::valid_path(inside)) return parent_of(file);
  auto lib = Confined::open(root);
  if (!lib) return file_error(file, lib.error().code != 0 ? lib.error().code : EIO);
  const std::size_t slash = inside.rfind('/');
  if (slash == std::string::npos) return Parent{std::move(*lib), inside};
  auto dir = lib->folder(std::string_view(inside).substr(0, slash), false);
  // A missing folder on the way is a missing file, as a path says it.
  if (!dir) return dir.error().code == ENOENT ? file_error(file, ENOENT) : std::move(dir).error();
  return Parent{std::move(*dir), inside.substr(slash + 1)};
}

// A regular file opened for reading without waiting (a pipe with no writer or a device would
// block an ordinary open), what it is checked before any read: never through a link at its
// name, or, with Links::Follow, as the person reaches it (a file they chose).
Result<Fd> open_regular(const fs::path& path, Node& node, Links links) {
  if (links == Links::Follow) {
    auto chosen = Confined::chosen(path);
    if (!chosen) return std::move(chosen).error();
    return chosen->folder.open_read(chosen->name, &node);
  }
  auto parent = parent_of(path);
  if (!parent) return std::move(parent).error();
  return parent->dir.open_read(parent->name, &node);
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
  Result<Confined> folder = Confined();
  if (follow_dir) {
    folder = Confined::open(dir);
  } else if (auto parent = parent_of(dir)) {
    folder = parent->dir.folder(parent->name, false);
  } else {
    return 0;
  }
  if (!folder) return 0;
  std::vector<std::string> stale;
  (void)folder->visit({}, [&](const char* name, Kind kind) {
    if (kind != Kind::File || !detail::is_temp_name(name)) return;
    auto node = folder->look(name);
    if (!node || node->kind != Kind::File) return;
    // A write under way changes its file all the time; one left alone this long is no
    // write's any more. A time ahead of the clock proves nothing.
    const std::int64_t changed = node->mtime_sec;
    if (min_age != 0 && (changed < 0 || static_cast<std::uint64_t>(changed) + min_age > now)) return;
    stale.emplace_back(name);
  });
  std::size_t removed = 0;
  // The name in this folder only goes, whatever the file is by then.
  for (const auto& name : stale) {
    if (auto gone = folder->remove(name)) {
      ++removed;
      log_line("removed a temporary file an interrupted write left: " + (dir / name).native());
    } else {
      log_line("could not remove a temporary file an interrupted write left: " + (dir / name).native() + ": " +
               gone.message());
    }
  }
  return removed;
}

Status write_atomic(const fs::path& target, std::string_view bytes) {
  auto parent = parent_of(target);
  if (!parent) return std::move(parent).error();
  return parent->dir.write(parent->name, bytes);
}

namespace detail {
namespace {
std::atomic<SyncHook> g_sync_hook{nullptr};

// Tells the test hook a folder was flushed.
void synced(const fs::path& path) {
  if (SyncHook hook = g_sync_hook.load(std::memory_order_relaxed)) hook(path);
}
}  // namespace

SyncHook set_sync_hook(SyncHook hook) { return g_sync_hook.exchange(hook); }
}  // namespace detail

Status library_folder(const fs::path& dir, bool create) {
  auto parent = parent_of(dir);
  if (!parent) {
    // A folder whose parent is missing is missing too.
    if (parent.error().code == ENOENT && !create) return {};
    return std::move(parent).error();
  }
  auto node = parent->dir.look(parent->name);
  if (!node) return std::move(node).error();
  if (!node->exists()) {
    if (!create) return {};
    // Made, and the folder holding its name flushed, before anything is moved into it.
    if (auto made = parent->dir.make_folder(parent->name); !made) return made;
    detail::synced(parent->dir.path().empty() ? fs::path(".") : parent->dir.path());
    node = parent->dir.look(parent->name);
    if (!node) return std::move(node).error();
  }
  if (node->kind == Kind::Link) return Error{detail::fill(msg::kIsLink.chinese, {dir.native()})};
  if (node->kind != Kind::Folder) return Error{detail::fill(msg::kNotFolder.chinese, {dir.native()})};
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
Status keep_as_backup(const Confined& dir, const std::string& name, std::string_view current,
                      std::optional<fs::path>* set_aside) {
  const std::string backup = name + ".bak";
  auto node = dir.look(backup);
  if (!node) return dir.write(backup, current);
  if (node->exists() && node->kind != Kind::File) {
    // The program's own copy, never anything else: a link (followed nowhere), a pipe or a
    // folder at its name is moved aside as it is, and the backup made anew.
    auto moved = dir.set_aside(backup);
    if (!moved) return std::move(moved).error();
    if (set_aside) *set_aside = dir.shown(*moved);
    node = dir.look(backup);
    if (!node) return dir.write(backup, current);
  }
  if (node->exists() && ((node->mode & 0222) == 0 ||
                         (::faccessat(dir.fd(), backup.c_str(), W_OK, AT_EACCESS) != 0 && errno == EACCES)))
    return dir.write(backup, current);
  const long limit = ::fpathconf(dir.fd(), _PC_NAME_MAX);
  const std::string tmp = detail::new_temp_name(backup, limit > 0 ? static_cast<std::size_t>(limit) : NAME_MAX);
  if (!dir.link(name, tmp)) return dir.write(backup, current);
  if (auto moved = dir.move(tmp, dir, backup, true); !moved) {
    (void)dir.remove(tmp);
    return file_error(dir.shown(backup), moved.error().code);
  }
  return {};
}

}  // namespace

namespace detail {

bool index_parses(std::string_view text) { return parse_index(text).ok(); }
bool trash_parses(std::string_view text) { return parse_trash(text).ok(); }

Status save_json_text(const fs::path& target, std::string_view json, bool (*parses)(std::string_view),
                      const std::string* known_good, std::optional<fs::path>* set_aside) {
  auto parent = parent_of(target);
  if (!parent) return std::move(parent).error();
  const Confined& dir = parent->dir;
  const std::string& name = parent->name;
  auto node = dir.look(name);
  if (!node) return std::move(node).error();
  if (!node->exists()) return dir.write(name, json);
  auto current = read_record(target, kIndexBound);
  // One larger than any index written is no good copy to keep.
  if (!current && over_bound(current.error())) return dir.write(name, json);
  if (!current) return std::move(current).error();
  bool good = (known_good && *current == *known_good) || parses(*current);
  if (good) {
    if (auto kept = keep_as_backup(dir, name, *current, set_aside); !kept) return kept;
  }
  return dir.write(name, json);
}

}  // namespace detail

Status save_json(const fs::path& target, const Index& map) {
  return detail::save_json_text(target, to_json(map), detail::index_parses, nullptr);
}

Status save_json(const fs::path& target, const TrashIndex& map) {
  return detail::save_json_text(target, to_json(map), detail::trash_parses, nullptr);
}

Result<std::string> read_bounded(const fs::path& path, std::uint64_t limit, Links links) {
  Node node;
  auto fd = open_regular(path, node, links);
  if (!fd) return std::move(fd).error();
  if (node.size > limit) return Error{kTooLarge};
  std::string out;
  std::size_t cap = limit >= SIZE_MAX - 1 ? SIZE_MAX : static_cast<std::size_t>(limit) + 1;
  if (!read_up_to(fd->get(), out, cap)) return file_error(path, errno);
  if (out.size() > limit) return Error{kTooLarge};
  return out;
}

Status read_record_into(const fs::path& path, std::string& out, std::uint64_t bound) {
  out.clear();
  Node node;
  auto fd = open_regular(path, node, Links::Refuse);
  if (!fd) return std::move(fd).error();
  if (const int err = detail::read_fault(path)) return file_error(path, err);
  auto over = [&] { return Error{detail::fill(msg::kRecordTooLarge.chinese, {path.native()}), EFBIG}; };
  if (node.size > bound) return over();
  if (node.size > 0) out.reserve(static_cast<std::size_t>(node.size));
  // One byte past the bound tells a file that grew meanwhile.
  const std::size_t cap = bound >= SIZE_MAX - 1 ? SIZE_MAX : static_cast<std::size_t>(bound) + 1;
  if (!read_up_to(fd->get(), out, cap)) return file_error(path, errno);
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
  Node node;
  auto fd = open_regular(path, node, links);
  if (!fd) return std::move(fd).error();
  if (const int err = detail::read_fault(path)) return file_error(path, err);
  if (node.size > 0) out.reserve(static_cast<std::size_t>(std::min<std::uint64_t>(cap, node.size)));
  if (!read_up_to(fd->get(), out, cap)) return file_error(path, errno);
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

Status rooted::write(const fs::path& root, const fs::path& file, std::string_view bytes) {
  auto parent = parent_under(root, file);
  if (!parent) return std::move(parent).error();
  return parent->dir.write(parent->name, bytes);
}

Result<std::string> rooted::read(const fs::path& root, const fs::path& file, bool text) {
  auto parent = parent_under(root, file);
  if (!parent) return std::move(parent).error();
  Node node;
  auto fd = parent->dir.open_read(parent->name, &node);
  if (!fd) return std::move(fd).error();
  if (const int err = detail::read_fault(file)) return file_error(file, err);
  auto over = [&] { return Error{detail::fill(msg::kRecordTooLarge.chinese, {file.native()}), EFBIG}; };
  if (node.size > kDocumentBound) return over();
  std::string out;
  out.reserve(static_cast<std::size_t>(node.size));
  if (!read_up_to(fd->get(), out, static_cast<std::size_t>(kDocumentBound) + 1)) return file_error(file, errno);
  if (out.size() > kDocumentBound) return over();
  if (text && !valid_utf8(out)) return Error{detail::fill(msg::kNotUtf8.chinese, {file.native()})};
  return out;
}

Status rooted::remove(const fs::path& root, const fs::path& file) {
  if (file.empty()) return {};
  auto parent = parent_under(root, file);
  if (!parent) return parent.error().code == ENOENT ? Status{} : Status{std::move(parent).error()};
  auto node = parent->dir.look(parent->name);
  if (!node) return std::move(node).error();
  if (node->kind == Kind::Link) return Error{detail::fill(msg::kIsLink.chinese, {file.native()})};
  if (node->exists() && node->kind != Kind::File) return Error{detail::fill(msg::kNotRegular.chinese, {file.native()})};
  return parent->dir.remove(parent->name);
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
  auto top = Confined::open(root);
  if (!top) return std::move(top).error();
  auto node = top->look(name);
  if (!node) return std::move(node).error();
  if (!node->exists()) {
    // A folder that is not there holds nothing: an absent folder answers so.
    if (!create) return Folder(Confined(), path);
    // The new folder lasts once the root holding its name is on the device, before anything
    // is moved into it.
    if (auto made = top->make_folder(name); !made) return std::move(made).error();
    synced(root);
  }
  auto dir = top->folder(name, false);
  if (!dir) return std::move(dir).error();
  return Folder(std::move(*dir), path);
}

bool Folder::has(std::string_view name, Error* error) const {
  if (!dir_.valid()) return false;
  if (!one_component(name)) {
    if (error) *error = file_error(path_ / name, EINVAL);
    return false;
  }
  auto node = dir_.look(name);
  if (!node) {
    if (error) *error = std::move(node).error();
    return false;
  }
  return node->exists();
}

Status Folder::plain(std::string_view name) const {
  if (!dir_.valid()) return {};
  if (!one_component(name)) return file_error(path_ / name, EINVAL);
  auto node = dir_.look(name);
  if (!node) return std::move(node).error();
  if (node->kind == Kind::Link) return Error{fill(msg::kIsLink.chinese, {(path_ / name).native()})};
  if (node->exists() && node->kind != Kind::File) return Error{fill(msg::kNotRegular.chinese, {(path_ / name).native()})};
  return {};
}

Result<std::string> Folder::read_text(std::string_view name) const {
  const fs::path shown = path_ / name;
  if (!dir_.valid()) return file_error(shown, ENOENT);
  if (!one_component(name)) return file_error(shown, EINVAL);
  auto out = dir_.read(name, kDocumentBound);
  if (out && !valid_utf8(*out)) return Error{fill(msg::kNotUtf8.chinese, {shown.native()})};
  return out;
}

Status Folder::write(std::string_view name, std::string_view bytes) const {
  if (!dir_.valid()) return file_error(path_ / name, ENOENT);
  if (!one_component(name)) return file_error(path_ / name, EINVAL);
  return dir_.write(name, bytes);
}

Status Folder::remove(std::string_view name) const {
  if (!dir_.valid()) return {};
  if (auto st = plain(name); !st) return st;
  return dir_.remove(name);
}

std::vector<std::string> Folder::names() const {
  std::vector<std::string> out;
  if (!dir_.valid()) return out;
  (void)dir_.visit({}, [&](const char* name, Kind) { out.emplace_back(name); });
  return out;
}

Status Folder::sync() const {
  if (!dir_.valid()) return {};
  if (auto st = dir_.sync(); !st) return st;
  synced(path_);
  return {};
}

int Folder::move_to(std::string_view name, const Folder& to, std::string_view to_name) const {
  if (!dir_.valid() || !to.dir_.valid() || !one_component(name) || !one_component(to_name)) {
    errno = !dir_.valid() || !to.dir_.valid() ? ENOENT : EINVAL;
    return -1;
  }
  if (auto moved = dir_.move(name, to.dir_, to_name, false); !moved) {
    errno = moved.error().code != 0 ? moved.error().code : EIO;
    return -1;
  }
  return 0;
}

}  // namespace detail

int rename_no_replace(const fs::path& from, const fs::path& to) {
  auto a = parent_of(from);
  auto b = a ? parent_of(to) : Result<Parent>(Error{});
  Status moved = !a ? Status{std::move(a).error()}
                 : !b ? Status{std::move(b).error()}
                      : a->dir.move(a->name, b->dir, b->name, false);
  if (moved) return 0;
  errno = moved.error().code != 0 ? moved.error().code : EIO;
  return -1;
}

}  // namespace store
