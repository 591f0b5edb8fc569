#include "store/claim.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <string>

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

}  // namespace

Claim& Claim::operator=(Claim&& other) noexcept {
  if (this != &other) {
    if (fd_ >= 0) ::close(fd_);
    fd_ = std::exchange(other.fd_, -1);
  }
  return *this;
}

// Closing the file lets go of the lock.
Claim::~Claim() {
  if (fd_ >= 0) ::close(fd_);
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
  return claim;
}

bool claimed_elsewhere(const Error& error) {
  const std::string_view head = msg::kLibraryInUse.chinese.substr(0, msg::kLibraryInUse.chinese.find("{}"));
  return error.message.starts_with(head);
}

}  // namespace store
