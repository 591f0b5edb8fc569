/*
 * Turns timestamps in seconds into localized labels, the coarser the older they are. The relative
 * formatters read the clock, take the age and test from the most recent case to the oldest, so the
 * order of the tests decides the wording.
 */
#include "ui/time_text.h"

#include <string>

#include "base/localize.h"
#include "model/time.h"

namespace ui {

namespace {

// A number with at least two digits.
std::string p2(uint64_t n) { return n < 10 ? "0" + std::to_string(n) : std::to_string(n); }
std::string n(int64_t v) { return std::to_string(v); }
std::string hm(const timeutil::Civil& c) { return p2(c.hour) + ":" + p2(c.minute); }

// A time in the future has age 0, so it reads as just now instead of wrapping to a huge number.
uint64_t age(uint64_t t, uint64_t now) { return now > t ? now - t : 0; }

bool same_day(const timeutil::Civil& a, const timeutil::Civil& b) {
  return a.year == b.year && a.month == b.month && a.day == b.day;
}

timeutil::Civil civil_at(uint64_t t) { return timeutil::civil(static_cast<int64_t>(t)); }
// The check keeps the unsigned subtraction from wrapping.
timeutil::Civil days_back(uint64_t now, uint64_t days) { return civil_at(now >= days * 86400 ? now - days * 86400 : 0); }

// Rounds down: 119 seconds give 1. Callers pass 60 to 3599, so the number is 1 to 59.
std::string minutes(uint64_t d) { return settings::filled("{} 分钟前", {n(int64_t(d / 60))}); }

std::string full_date(const timeutil::Civil& c) {
  return settings::dated("y年M月d日", c);
}

}  // namespace

std::string format_ago(uint64_t t) {
  uint64_t now = timeutil::now(), d = age(t, now);
  if (d < 60) return settings::label("刚刚");
  // Comes before the day tests, so at 00:10 a time of 23:50 reads as 20 minutes ago, not as
  // yesterday.
  if (d < 3600) return minutes(d);
  timeutil::Civil c = civil_at(t), today = civil_at(now);
  if (same_day(c, today))
    return settings::filled("今天 {}", {hm(c)});
  if (same_day(c, days_back(now, 1)))
    return settings::filled("昨天 {}", {hm(c)});
  if (c.year == today.year)
    return settings::dated("M月d日", c);
  return full_date(c);
}

std::string format_visit(uint64_t t) {
  uint64_t now = timeutil::now(), d = age(t, now);
  if (d < 60) return settings::label("刚刚");
  if (d < 3600) return minutes(d);
  timeutil::Civil c = civil_at(t), today = civil_at(now);
  const char* label = nullptr;
  if (same_day(c, today)) label = settings::localized("今天");
  else if (same_day(c, days_back(now, 1))) label = settings::localized("昨天");
  else if (same_day(c, days_back(now, 2))) label = settings::localized("前天");
  if (label) return std::string(label) + " " + hm(c);
  if (c.year == today.year)
    return settings::dated("M月d日 HH:mm", c);
  return full_date(c);
}

// Goes by elapsed time, not calendar days: 86399 seconds give 23 hours, and 86400 give the full
// date.
std::string format_relative(uint64_t t) {
  uint64_t now = timeutil::now(), d = age(t, now);
  if (d < 60) return settings::label("几秒前");
  if (d < 3600) return minutes(d);
  if (d < 86400) return settings::counted(d / 3600, "{} 小时前");
  return full_date(civil_at(t));
}

std::string format_date(uint64_t t) { return full_date(civil_at(t)); }

}  // namespace ui
