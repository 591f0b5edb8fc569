#include "store/claim.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <mutex>
#include <set>
#include <string>
#include <utility>

#include "store/files.h"
#include "store/messages.h"
#include "store/text_util.h"

namespace store {

namespace {

constexpr const char* kClaimFile = ".claim";

// The process id the holder wrote, or "?".
std::string holder_of(int fd) {
  char buf[32] = {};
  ssize_t n = ::pread(fd, buf, sizeof buf - 1, 0);
  std::string id;
  for (ssize_t i = 0; i < n && buf[i] >= '0' && buf[i] <= '9'; ++i) id += buf[i];
  return id.empty() ? "?" : id;
}

// The claim files this process holds, by device and inode.
std::mutex g_held_mu;
std::multiset<std::pair<dev_t, ino_t>>& held() {
  static auto* set = new std::multiset<std::pair<dev_t, ino_t>>();
  return *set;
}

std::optional<std::pair<dev_t, ino_t>> identity(int fd) {
  struct stat st;
  if (::fstat(fd, &st) != 0) return std::nullopt;
  return std::pair{st.st_dev, st.st_ino};
}

// Closing the file lets go of the lock.
void let_go(int fd) {
  if (fd < 0) return;
  if (auto id = identity(fd)) {
    std::lock_guard lock(g_held_mu);
    if (auto it = held().find(*id); it != held().end()) held().erase(it);
  }
  ::close(fd);
}

}  // namespace

Claim& Claim::operator=(Claim&& other) noexcept {
  if (this != &other) {
    let_go(fd_);
    fd_ = std::exchange(other.fd_, -1);
  }
  return *this;
}

Claim::~Claim() { let_go(fd_); }

bool Claim::held_here(const fs::path& root) {
  struct stat st;
  if (::lstat((root / kClaimFile).c_str(), &st) != 0 || !S_ISREG(st.st_mode)) return false;
  std::lock_guard lock(g_held_mu);
  return held().contains({st.st_dev, st.st_ino});
}

Result<Claim> Claim::take(const fs::path& root) {
  const fs::path path = root / kClaimFile;
  auto fd = detail::open_lock_file(path, O_RDWR, true);
  if (!fd) return std::move(fd).error();
  Claim claim(*fd);
  if (const int err = detail::lock_exclusive(*fd, std::chrono::milliseconds(0)); err != 0)
    return err == EWOULDBLOCK ? Error{detail::fill(msg::kLibraryInUse.chinese, {holder_of(*fd)})} : file_error(path, err);
  // Only for the message a later copy gives: the lock is the claim.
  const std::string id = std::to_string(::getpid()) + "\n";
  if (::ftruncate(*fd, 0) == 0) (void)!::pwrite(*fd, id.data(), id.size(), 0);
  if (auto held_id = identity(*fd)) {
    std::lock_guard lock(g_held_mu);
    held().insert(*held_id);
  }
  return claim;
}

bool claimed_elsewhere(const Error& error) {
  const std::string_view head = msg::kLibraryInUse.chinese.substr(0, msg::kLibraryInUse.chinese.find("{}"));
  return error.message.starts_with(head);
}

}  // namespace store
