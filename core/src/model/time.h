#pragma once
// Unix time and local civil time (proleptic Gregorian calendar).
//
// The local UTC offset is asked of the system for each instant converted
// (localtime_r), so times on both sides of a daylight-saving change are right.
// Tests replace the clock and the offset with set_clock / set_offset.

#include <chrono>
#include <cstdint>
#include <functional>

namespace timeutil {

struct Civil {
  int64_t year = 1970;
  uint32_t month = 1;   // 1 to 12
  uint32_t day = 1;     // 1 to 31
  uint32_t hour = 0;    // 0 to 23
  uint32_t minute = 0;  // 0 to 59
  friend bool operator==(const Civil&, const Civil&) = default;
};

// Current Unix time in whole seconds; 0 when the clock reads before 1970.
uint64_t now();
// Current Unix time in milliseconds; 0 when the clock reads before 1970.
int64_t now_ms();

// Local offset east of UTC in seconds, for the given instant / for now.
int64_t local_offset_at(int64_t unix_secs);
int64_t local_offset();

// Local civil date and time of Unix seconds t.
Civil civil(int64_t t);
// Unix seconds of a local civil time; out-of-range fields carry over.
int64_t local_to_unix(int64_t year, int64_t month, int64_t day, int64_t hour, int64_t minute);
// Days since 1970-01-01 (negative before).
int64_t days_from_civil(int64_t year, int64_t month, int64_t day);
// 0 = Monday ... 6 = Sunday.
uint32_t weekday(int64_t year, int64_t month, int64_t day);

// Injection for tests. An empty function restores the system source.
using ClockFn = std::function<std::chrono::system_clock::time_point()>;
using OffsetFn = std::function<int64_t(int64_t unix_secs)>;
void set_clock(ClockFn clock);
void set_offset(OffsetFn offset);
// Convenience: a fixed offset for every instant.
void set_fixed_offset(int64_t seconds);

}  // namespace timeutil
