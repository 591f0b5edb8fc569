/*
 * Supplies the time, the new ids and the lock wait from process-wide values that can be swapped
 * while the program runs. g_mutex guards the clock and the id source, and the wait is an atomic.
 * The file also turns errno values into Error objects.
 */
#include "store/clock.h"

#include <uuid/uuid.h>

#include <atomic>
#include <cerrno>
#include <cstring>
#include <mutex>

#include "store/result.h"

namespace store {

namespace {

std::mutex g_mutex;
Clock g_clock;
IdSource g_ids;
std::atomic<long long> g_lock_wait_ms{5000};

}  // namespace

Error sys_error(int err) {
  char buf[256];
  // GNU strerror_r returns the message (maybe not in buf).
  const char* msg = strerror_r(err, buf, sizeof buf);
  return Error{msg ? std::string(msg) : std::string("error ") + std::to_string(err), err};
}

Error last_error() { return sys_error(errno); }

std::uint64_t unix_secs(std::chrono::system_clock::time_point t) {
  // The cast drops fractions toward zero, and a negative count becomes 0 rather than a huge
  // unsigned number.
  auto secs = std::chrono::duration_cast<std::chrono::seconds>(t.time_since_epoch()).count();
  return secs < 0 ? 0 : static_cast<std::uint64_t>(secs);
}

std::uint64_t now() {
  // Copied under the lock and called outside it, so a clock that itself calls now() or set_clock()
  // does not deadlock.
  Clock clock;
  {
    std::lock_guard lock(g_mutex);
    clock = g_clock;
  }
  return unix_secs(clock ? clock() : std::chrono::system_clock::now());
}

Clock set_clock(Clock clock) {
  std::lock_guard lock(g_mutex);
  // After the swap the parameter holds the former clock, which is what the caller gets back.
  std::swap(g_clock, clock);
  return clock;
}

ScopedClock::ScopedClock(std::uint64_t secs)
    : old_(set_clock([secs] {
        return std::chrono::system_clock::time_point(std::chrono::seconds(static_cast<long long>(secs)));
      })) {}

std::string new_uuid() {
  uuid_t raw;
  uuid_generate_random(raw);
  // 36 characters and the terminating null that uuid_unparse_lower writes.
  char text[37];
  uuid_unparse_lower(raw, text);
  return std::string(text, 36);
}

std::string new_id() {
  IdSource ids;
  {
    std::lock_guard lock(g_mutex);
    ids = g_ids;
  }
  return ids ? ids() : new_uuid();
}

IdSource set_id_source(IdSource source) {
  std::lock_guard lock(g_mutex);
  std::swap(g_ids, source);
  return source;
}

std::chrono::milliseconds lock_wait() { return std::chrono::milliseconds(g_lock_wait_ms.load()); }

std::chrono::milliseconds set_lock_wait(std::chrono::milliseconds wait) {
  return std::chrono::milliseconds(g_lock_wait_ms.exchange(wait.count()));
}

}  // namespace store
