#pragma once
// Time and new ids for the store. Both can be replaced (tests pin them so that
// times and ids come out exactly); by default they are the system clock and
// random version-4 UUIDs.

#include <chrono>
#include <cstdint>
#include <functional>
#include <string>

namespace store {

using Clock = std::function<std::chrono::system_clock::time_point()>;
using IdSource = std::function<std::string()>;

// Current Unix time in whole seconds; 0 when the clock reads earlier than 1970.
std::uint64_t now();
// Unix seconds of a time point, 0 before 1970.
std::uint64_t unix_secs(std::chrono::system_clock::time_point t);

// Installs a clock (an empty function restores the system clock); returns the
// one it replaces.
Clock set_clock(Clock clock);

// A new random UUID version 4, lower-case hyphenated (36 characters).
std::string new_uuid();
// A new document or folder id; new_uuid() unless replaced.
std::string new_id();
IdSource set_id_source(IdSource source);

// How long begin_write tries to take the library lock before it gives up.
std::chrono::milliseconds lock_wait();
std::chrono::milliseconds set_lock_wait(std::chrono::milliseconds wait);

// Restores the previous clock when it goes out of scope.
class ScopedClock {
 public:
  explicit ScopedClock(Clock clock) : old_(set_clock(std::move(clock))) {}
  // A clock standing still at the given Unix second.
  explicit ScopedClock(std::uint64_t secs);
  ~ScopedClock() { set_clock(std::move(old_)); }
  ScopedClock(const ScopedClock&) = delete;
  ScopedClock& operator=(const ScopedClock&) = delete;

 private:
  Clock old_;
};

}  // namespace store
