#include "store/turns.h"

#include <cerrno>
#include <condition_variable>
#include <cstdint>
#include <map>
#include <mutex>
#include <thread>
#include <utility>

namespace store::detail {

struct Turn::Line {
  std::mutex mu;
  std::condition_variable cv;
  std::uint64_t next = 0;     // the ticket the next comer draws
  std::uint64_t serving = 0;  // the ticket whose turn it is
  bool held = false;
  std::thread::id holder;
};

namespace {

std::mutex g_lines_mu;
// One line per lock file; a line nobody waits in or holds is dropped.
std::map<std::pair<dev_t, ino_t>, std::weak_ptr<Turn::Line>>& lines() {
  static auto* map = new std::map<std::pair<dev_t, ino_t>, std::weak_ptr<Turn::Line>>();
  return *map;
}

}  // namespace

Turn& Turn::operator=(Turn&& other) noexcept {
  if (this != &other) {
    release();
    line_ = std::move(other.line_);
  }
  return *this;
}

Turn::~Turn() { release(); }

Result<Turn> Turn::take(dev_t dev, ino_t ino) {
  std::shared_ptr<Line> line;
  {
    std::lock_guard lock(g_lines_mu);
    auto& map = lines();
    std::weak_ptr<Line>& slot = map[{dev, ino}];
    line = slot.lock();
    if (!line) {
      line = std::make_shared<Line>();
      slot = line;
      // Drop the lines of lock files no longer in use, so the map stays small.
      for (auto it = map.begin(); it != map.end();) it = it->second.expired() ? map.erase(it) : std::next(it);
    }
  }
  std::unique_lock lock(line->mu);
  if (line->held && line->holder == std::this_thread::get_id()) return sys_error(EWOULDBLOCK);
  const std::uint64_t ticket = line->next++;
  line->cv.wait(lock, [&] { return line->serving == ticket; });
  line->held = true;
  line->holder = std::this_thread::get_id();
  return Turn(std::move(line));
}

void Turn::release() {
  if (!line_) return;
  {
    std::lock_guard lock(line_->mu);
    line_->held = false;
    line_->holder = {};
    ++line_->serving;
  }
  line_->cv.notify_all();
  line_.reset();
}

}  // namespace store::detail
