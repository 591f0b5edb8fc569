#pragma once
// The running copy's claim on its library: an exclusive advisory lock on ".claim" in the
// library's root, held for as long as the copy runs. The kernel drops it when the process
// ends, however it ends, so a claim never outlives its copy. A second copy started on the
// same library (from another session, with another runtime folder) finds it taken.

#include <filesystem>
#include <optional>
#include <utility>

#include "store/result.h"

namespace store {

namespace fs = std::filesystem;

class Claim {
 public:
  Claim(Claim&& other) noexcept : fd_(std::exchange(other.fd_, -1)) {}
  Claim& operator=(Claim&& other) noexcept;
  Claim(const Claim&) = delete;
  Claim& operator=(const Claim&) = delete;
  ~Claim();

  // Takes the claim on the library at root (which must exist), writing this process's id
  // into the file. Fails at once, without waiting, with "Velto.md 已在使用这个文档库（进程
  // {}）…" (the holder's process id, or "?" when it cannot be read) when a running process
  // holds it; with the file's own error when it cannot be opened or locked.
  static Result<Claim> take(const fs::path& root);
  // Whether this process holds the claim on the library at root: no other copy of the
  // program writes it.
  static bool held_here(const fs::path& root);

 private:
  explicit Claim(int fd) : fd_(fd) {}
  int fd_ = -1;
};

// Whether take() failed because a running process holds the library.
bool claimed_elsewhere(const Error& error);

}  // namespace store
