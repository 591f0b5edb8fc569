#pragma once
// Turns at a library's lock among the threads of this process. The lock itself is a flock,
// which grants no order: a thread that lets go and takes it again at once (an import's next
// step) would keep it from a save that polls for it. Threads of this process first queue here,
// in the order they came, and only the thread whose turn it is takes the flock, which then
// only another program can hold.

#include <sys/types.h>

#include <memory>

#include "store/result.h"

namespace store::detail {

class Turn {
 public:
  Turn() = default;
  Turn(Turn&& other) noexcept = default;
  Turn& operator=(Turn&& other) noexcept;
  Turn(const Turn&) = delete;
  Turn& operator=(const Turn&) = delete;
  ~Turn();

  // Waits, without a bound, for this thread's turn at the lock file with this device and
  // inode: every holder is work of this process that ends. A thread that already holds the
  // turn there is refused at once (EWOULDBLOCK), as it would wait for itself.
  static Result<Turn> take(dev_t dev, ino_t ino);
  // Hands the turn to the next in line (the turn then holds nothing).
  void release();

  struct Line;

 private:
  explicit Turn(std::shared_ptr<Line> line) : line_(std::move(line)) {}
  std::shared_ptr<Line> line_;
};

}  // namespace store::detail
