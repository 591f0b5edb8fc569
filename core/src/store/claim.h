#pragma once
// The running copy's claim on its library: an exclusive advisory lock on ".claim" in the
// library's root, held for as long as the copy runs. The kernel drops it when the process
// ends, however it ends, so a claim never outlives its copy. A second copy started on the
// same library (from another session, with another runtime folder) finds it taken.

#include <sys/types.h>

#include <filesystem>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "store/confined.h"
#include "store/result.h"

namespace store {

namespace fs = std::filesystem;

class Claim {
 public:
  Claim(Claim&& other) noexcept
      : held_(std::move(other.held_)), id_(std::exchange(other.id_, std::nullopt)), repairs_(std::move(other.repairs_)) {}
  Claim& operator=(Claim&& other) noexcept;
  Claim(const Claim&) = delete;
  Claim& operator=(const Claim&) = delete;
  ~Claim();

  // Takes the claim on the library at root (which must exist), writing this process's id
  // into the file. Fails at once, without waiting, with "Velto.md 已在使用这个文档库（进程
  // {}）…" (the holder's process id, or "?" when it cannot be read) when a running process
  // holds it; with the file's own error when it cannot be opened or locked. Whatever stood at
  // the name that was no plain file of its own (a link, a pipe, a folder, a file with another
  // name) is set aside, the name itself, and logged.
  static Result<Claim> take(const fs::path& root);
  // Whether this process holds the claim on the library at root: no other copy of the
  // program writes it.
  static bool held_here(const fs::path& root);

  // What was set aside on the way, as store messages to say once (Chinese, as the store's).
  const std::vector<std::string>& repairs() const { return repairs_; }

 private:
  explicit Claim(Held held) : held_(std::move(held)) {}
  void let_go();
  Held held_;
  std::optional<std::pair<dev_t, ino_t>> id_;  // the file held, as this process's claims list it
  std::vector<std::string> repairs_;
};

// Whether take() failed because a running process holds the library.
bool claimed_elsewhere(const Error& error);

}  // namespace store
