#include "shell/guides.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <string_view>
#include <system_error>

#include "base/embedded.h"
#include "store/clock.h"
#include "store/files.h"
#include "store/records.h"

namespace guides {

namespace fs = std::filesystem;

namespace {

// Closing the descriptor releases the lock.
struct Fd {
  int fd = -1;
  ~Fd() {
    if (fd >= 0) ::close(fd);
  }
};

store::Error error_of(const std::error_code& ec) { return store::Error{ec.message()}; }

store::Status write_file(const fs::path& path, std::string_view bytes) {
  std::error_code ec;
  fs::create_directories(path.parent_path(), ec);
  if (ec) return error_of(ec);
  // Replaces what an interrupted attempt left behind.
  Fd f{::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC | O_NOFOLLOW, 0666)};
  if (f.fd < 0) return store::last_error();
  while (!bytes.empty()) {
    ssize_t n = ::write(f.fd, bytes.data(), bytes.size());
    if (n < 0) {
      if (errno == EINTR) continue;
      return store::last_error();
    }
    bytes.remove_prefix(size_t(n));
  }
  // On disk before the staging folder goes, so a seeded library never holds empty files.
  if (::fsync(f.fd) != 0) return store::last_error();
  return {};
}

// The guides' index with its times moved to now, their order and spacing kept: the library
// shows when its guides arrived, not when they were written. Text that does not read as an
// index is kept as it is.
std::string dated_index(std::string_view text, uint64_t now) {
  auto index = store::parse_index(text);
  if (!index) return std::string(text);
  uint64_t last = 0;
  for (const auto& [id, m] : *index) last = std::max({last, m.created, m.modified, m.opened});
  if (last == 0 || last > now) return std::string(text);
  auto moved = [&](uint64_t& t) {
    if (t != 0) t += now - last;
  };
  for (auto& [id, m] : *index) {
    moved(m.created);
    moved(m.modified);
    moved(m.opened);
  }
  return store::to_json(*index);
}

bool exists_no_follow(const fs::path& p) {
  struct stat st {};
  return ::lstat(p.c_str(), &st) == 0;
}

}  // namespace

store::Result<bool> seeded(const fs::path& root) {
  struct stat st {};
  if (::lstat((root / PENDING).c_str(), &st) == 0) return false;
  if (errno != ENOENT) return store::last_error();
  DIR* d = ::opendir(root.c_str());
  if (!d) return store::last_error();
  bool any = false;
  for (;;) {
    errno = 0;
    dirent* e = ::readdir(d);
    if (!e) {
      any = any || errno != 0;  // an entry that cannot be read counts as one
      break;
    }
    std::string_view name = e->d_name;
    // The lock and the running copy's claim (taken before seeding) make no library.
    if (name == "." || name == ".." || name == ".lock" || name == ".claim") continue;
    any = true;
    break;
  }
  ::closedir(d);
  return any;
}

store::Result<bool> initialize(const fs::path& root) {
  std::error_code ec;
  fs::create_directories(root, ec);
  if (ec) return store::file_error(root, ec.value());
  auto before = seeded(root);
  if (!before) return std::move(before).error();
  if (*before) return false;

  // Never through a link, and never waiting on a pipe in its place.
  Fd lock{::open((root / ".lock").c_str(), O_WRONLY | O_CREAT | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK, 0666)};
  if (lock.fd < 0) return store::file_error(root / ".lock", errno);
  while (::flock(lock.fd, LOCK_EX) != 0)
    if (errno != EINTR) return store::last_error();
  // Another instance may have seeded the root while this one waited.
  auto now = seeded(root);
  if (!now) return std::move(now).error();
  if (*now) return false;

  fs::path pending = root / PENDING;
  const uint64_t written = store::now();
  for (const embedded::File& f : files()) {
    const std::string bytes =
        f.name == std::string_view("index.json") ? dated_index(f.bytes(), written) : std::string(f.bytes());
    if (auto st = write_file(pending / fs::path(f.name), bytes); !st) return std::move(st).error();
  }
  for (const char* item : {"assets", "docs", "index.json", "format.json"}) {
    if (exists_no_follow(root / item)) continue;  // kept; its staged copy goes with the folder
    fs::rename(pending / item, root / item, ec);
    if (ec) return error_of(ec);
  }
  fs::remove_all(pending, ec);
  if (ec) return error_of(ec);
  // The moves themselves on disk.
  Fd dir{::open(root.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC)};
  if (dir.fd >= 0) ::fsync(dir.fd);
  return true;
}

}  // namespace guides
