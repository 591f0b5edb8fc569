#include "store/claim.h"

#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <string>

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
  if (auto head = root.read_head(kClaimFile, 31))
    for (char c : *head) {
      if (c < '0' || c > '9') break;
      id += c;
    }
  return id.empty() ? "?" : id;
}

}  // namespace

Result<Claim> Claim::take(const fs::path& root) {
  auto dir = Confined::open(root);
  if (!dir) return std::move(dir).error();
  auto held = dir->hold(kClaimFile, true, std::chrono::milliseconds(0));
  if (!held) {
    if (held.error().code == EWOULDBLOCK) return Error{detail::fill(msg::kLibraryInUse.chinese, {holder_of(*dir)})};
    return std::move(held).error();
  }
  Claim claim(std::move(*held));
  for (const std::string& aside : claim.held_.set_aside()) {
    const std::string shown = dir->shown(aside).native();
    claim.repairs_.push_back(detail::fill(msg::kOwnFileSetAside.chinese, {dir->shown(kClaimFile).native(), shown}));
    log_message(msg::kOwnFileSetAside, {dir->shown(kClaimFile).native(), shown});
  }
  // Only for the message a later copy gives: the lock is the claim. A file that gained another
  // name meanwhile is not written.
  (void)claim.held_.rewrite(std::to_string(::getpid()) + "\n", false);
  return claim;
}

bool claimed_elsewhere(const Error& error) {
  const std::string_view head = msg::kLibraryInUse.chinese.substr(0, msg::kLibraryInUse.chinese.find("{}"));
  return error.message.starts_with(head);
}

}  // namespace store
