/*
 * Converts between Unix seconds and local calendar fields with integer arithmetic, and writes a
 * reminder's expiry as a date label through the same conversion. The current time and the UTC
 * offset each come from an injected function when one is set, otherwise from the system; both
 * functions are shared state under one mutex. Dates pass through a count of days from 1970-01-01,
 * and floor division keeps that count right for earlier dates.
 */
#include "model/time.h"

#include <cstdio>
#include <ctime>
#include <limits>
#include <mutex>
#include <string>

#include "model/rich_text.h"

namespace timeutil {

namespace {

// Used when the system cannot convert an instant.
constexpr int64_t FALLBACK_OFFSET = 28800;

std::mutex g_mutex;
ClockFn g_clock;
OffsetFn g_offset;

std::chrono::system_clock::time_point clock_now() {
  {
    // The injected clock runs while the mutex is held, and the mutex is not recursive, so that
    // function must not call back into the clock, offset or setter functions here.
    std::lock_guard lock(g_mutex);
    if (g_clock) return g_clock();
  }
  return std::chrono::system_clock::now();
}

int64_t system_offset(int64_t unix_secs) {
  std::time_t t = static_cast<std::time_t>(unix_secs);
  std::tm tm{};
  if (!localtime_r(&t, &tm)) return FALLBACK_OFFSET;
  return static_cast<int64_t>(tm.tm_gmtoff);
}

int64_t floor_div(int64_t a, int64_t b) {
  // C++ division truncates toward zero, so one is taken off when there is a remainder and the
  // signs differ: -1 / 86400 gives 0, corrected to -1, the day before the epoch.
  return a / b - ((a % b != 0) && ((a < 0) != (b < 0)));
}
int64_t floor_mod(int64_t a, int64_t b) {
  return a - floor_div(a, b) * b;
}

}  // namespace

uint64_t now() {
  auto since = clock_now().time_since_epoch();
  if (since.count() < 0) return 0;
  return static_cast<uint64_t>(std::chrono::duration_cast<std::chrono::seconds>(since).count());
}

int64_t now_ms() {
  auto since = clock_now().time_since_epoch();
  if (since.count() < 0) return 0;
  auto secs = std::chrono::duration_cast<std::chrono::seconds>(since);
  auto nanos = std::chrono::duration_cast<std::chrono::nanoseconds>(since - secs);
  return secs.count() * 1000 + nanos.count() / 1'000'000;
}

int64_t local_offset_at(int64_t unix_secs) {
  {
    std::lock_guard lock(g_mutex);
    if (g_offset) return g_offset(unix_secs);
  }
  return system_offset(unix_secs);
}

int64_t local_offset() {
  auto since = clock_now().time_since_epoch();
  return local_offset_at(std::chrono::duration_cast<std::chrono::seconds>(since).count());
}

int64_t days_from_civil(int64_t y, int64_t m, int64_t d) {
  // Years are counted from March so that the leap day falls last: 1970-01-01 becomes year 1969,
  // month index 10, day of year 306, and the result is 0.
  if (m <= 2) y -= 1;
  int64_t era = floor_div(y, 400);
  int64_t yoe = y - era * 400;
  int64_t doy = (153 * floor_mod(m + 9, 12) + 2) / 5 + d - 1;
  int64_t doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
  return era * 146097 + doe - 719468;
}

Civil civil(int64_t t) {
  int64_t s;
  if (__builtin_add_overflow(t, local_offset_at(t), &s))
    s = t < 0 ? std::numeric_limits<int64_t>::min() : std::numeric_limits<int64_t>::max();
  int64_t days = floor_div(s, 86400);
  int64_t sod = s - days * 86400;
  int64_t z = days + 719468;
  int64_t era = floor_div(z, 146097);
  int64_t doe = z - era * 146097;
  // Leap days are taken out before dividing by 365: for 1970-01-01 doe is 135080, and (135080 - 92
  // + 3 - 0) / 365 gives 369.
  int64_t yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
  int64_t doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
  int64_t mp = (5 * doy + 2) / 153;
  int64_t day = doy - (153 * mp + 2) / 5 + 1;
  int64_t month = mp < 10 ? mp + 3 : mp - 9;
  int64_t year = yoe + era * 400 + (month <= 2 ? 1 : 0);
  return Civil{year, static_cast<uint32_t>(month), static_cast<uint32_t>(day),
               static_cast<uint32_t>(sod / 3600), static_cast<uint32_t>((sod % 3600) / 60)};
}

int64_t local_to_unix(int64_t year, int64_t month, int64_t day, int64_t hour, int64_t minute) {
  int64_t local = days_from_civil(year, month, day) * 86400 + hour * 3600 + minute * 60;
  // The offset belongs to the instant we are looking for: guess it from the
  // local time read as UTC, then correct once with the offset found there.
  int64_t guess = local - local_offset_at(local);
  return local - local_offset_at(guess);
}

uint32_t weekday(int64_t year, int64_t month, int64_t day) {
  // Day 0 was a Thursday, which is 3 when Monday is 0.
  return static_cast<uint32_t>(floor_mod(days_from_civil(year, month, day) + 3, 7));
}

void set_clock(ClockFn clock) {
  std::lock_guard lock(g_mutex);
  g_clock = std::move(clock);
}

void set_offset(OffsetFn offset) {
  std::lock_guard lock(g_mutex);
  g_offset = std::move(offset);
}

void set_fixed_offset(int64_t seconds) {
  set_offset([seconds](int64_t) { return seconds; });
}

}  // namespace timeutil

namespace model {

std::string InlineReminder::label(std::string_view sep) const {
  // The stored time is in milliseconds; a negative one is shown as instant 0.
  int64_t secs = (expire_time < 0 ? 0 : expire_time) / 1000;
  timeutil::Civil c = timeutil::civil(secs);
  std::string out =
      std::to_string(c.year) + "年" + std::to_string(c.month) + "月" + std::to_string(c.day) + "日";
  if (!is_whole_day) {
    char hm[8];
    std::snprintf(hm, sizeof hm, "%02u:%02u", c.hour, c.minute);
    out.append(sep);
    out.append(hm);
  }
  return out;
}

}  // namespace model
