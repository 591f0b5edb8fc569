/*
 * Takes an exclusive lock on the ".claim" file in a library's root and keeps that file open while
 * the Claim lives. take() opens the root, gets the locked file from Confined::hold, writes the
 * process id into it and enters its device and inode in a process-wide list guarded by g_held_mu.
 * held_here() answers from that list, and let_go() takes the entry out before it closes the file.
 */
#include "store/claim.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <mutex>
#include <set>
#include <string>
#include <utility>

#include "store/files.h"
#include "store/log.h"
#include "store/messages.h"
#include "store/text_util.h"

namespace store {

namespace {

constexpr const char* kClaimFile = ".claim";

// The process id the holder wrote, or "?".
std::string holder_of(const Confined& root) {
  std::string id;
  // Reading stops at the first character that is no digit: "4711\n" gives "4711", while an empty
  // file or one that does not open gives "?".
  if (auto head = root.read_head(kClaimFile, 31))
    for (char c : *head) {
      if (c < '0' || c > '9') break;
      id += c;
    }
  return id.empty() ? "?" : id;
}

// The claim files this process holds, by device and inode.
std::mutex g_held_mu;
std::multiset<std::pair<dev_t, ino_t>>& held() {
  // Allocated once and never deleted, so a Claim destroyed while the program exits still finds the
  // list.
  static auto* set = new std::multiset<std::pair<dev_t, ino_t>>();
  return *set;
}

}  // namespace

void Claim::let_go() {
  if (id_) {
    std::lock_guard lock(g_held_mu);
    // Erased through the iterator: erasing by value would drop all equal entries at once.
    if (auto it = held().find(*id_); it != held().end()) held().erase(it);
    id_.reset();
  }
  // Closing the file lets go of the lock.
  held_.release();
}

Claim& Claim::operator=(Claim&& other) noexcept {
  if (this != &other) {
    let_go();
    held_ = std::move(other.held_);
    id_ = std::exchange(other.id_, std::nullopt);
    repairs_ = std::move(other.repairs_);
  }
  return *this;
}

Claim::~Claim() { let_go(); }

bool Claim::held_here(const fs::path& root) {
  struct stat st;
  if (::lstat((root / kClaimFile).c_str(), &st) != 0 || !S_ISREG(st.st_mode)) return false;
  std::lock_guard lock(g_held_mu);
  return held().contains({st.st_dev, st.st_ino});
}

Result<Claim> Claim::take(const fs::path& root) {
  auto dir = Confined::open(root);
  if (!dir) return std::move(dir).error();
  auto taken = dir->hold(kClaimFile, true, std::chrono::milliseconds(0));
  if (!taken) {
    if (taken.error().code == EWOULDBLOCK) return Error{detail::fill(msg::kLibraryInUse.chinese, {holder_of(*dir)})};
    return std::move(taken).error();
  }
  Claim claim(std::move(*taken));
  for (const std::string& aside : claim.held_.set_aside()) {
    const std::string shown = dir->shown(aside).native();
    claim.repairs_.push_back(detail::fill(msg::kOwnFileSetAside.chinese, {dir->shown(kClaimFile).native(), shown}));
    log_message(msg::kOwnFileSetAside, {dir->shown(kClaimFile).native(), shown});
  }
  // Only for the message a later copy gives: the lock is the claim. A file that gained another
  // name meanwhile is not written.
  (void)claim.held_.rewrite(std::to_string(::getpid()) + "\n", false);
  // When fstat fails, id_ stays empty and let_go() leaves the list alone.
  if (struct stat st; ::fstat(claim.held_.fd(), &st) == 0) {
    std::lock_guard lock(g_held_mu);
    held().insert({st.st_dev, st.st_ino});
    claim.id_ = std::pair{st.st_dev, st.st_ino};
  }
  return claim;
}

bool claimed_elsewhere(const Error& error) {
  // Only the text before the first placeholder is compared, since the process id filled in there
  // varies.
  const std::string_view head = msg::kLibraryInUse.chinese.substr(0, msg::kLibraryInUse.chinese.find("{}"));
  return error.message.starts_with(head);
}

}  // namespace store
