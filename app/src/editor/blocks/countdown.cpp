/*
 * Does the arithmetic, parsing and colour lookup behind a countdown, with no state of its own
 * beyond the constant palette; only the colour code reads the current theme. The seconds from
 * remaining feed units for display and progress for the share left. Stored texts go through strict
 * parsers that answer nullopt for anything malformed, while normalized turns such input into 0 so
 * a field ends up holding a number. For the calendar, monday_grid_start yields a day number and
 * date_of_day turns it and the numbers after it back into dates.
 */
#include "editor/blocks/countdown.h"

#include <cmath>
#include <limits>

#include "model/palette.h"
#include "model/time.h"
#include "themes/colors.h"
#include "themes/look.h"
#include "themes/theme.h"
#include "themes/tovik_theme.h"

namespace editor::countdown {

const std::array<Swatch, 7> PALETTE{{
    {"#F76964", "red", "红色"},
    {"#FF8800", "orange", "橙色"},
    {"#FFC60A", "yellow", "黄色"},
    {"#62D256", "green", "绿色"},
    {"#4E83FD", "blue", "蓝色"},
    {"#935AF6", "purple", "紫色"},
    {"#BBBFC4", "gray", "灰色"},
}};

// A part of a second already counts as spent: with a duration of 60 and 1500 ms elapsed, ceil
// gives 2 and 58 is left. A clock earlier than the start counts as no time elapsed.
uint64_t remaining(const model::Countdown& c, int64_t now_ms) {
  if (c.start_time == 0) return 0;
  const double start = double(c.start_time);
  const double elapsed = double(now_ms) < start ? 0.0 : double(now_ms) - start;
  const double r = std::round(c.duration) - std::ceil(elapsed / 1000.0);
  if (!(r > 0)) return 0;  // negative or not a number
  // Converting a double beyond the 64-bit range is undefined, so huge durations saturate here
  // before the cast.
  if (r >= 18446744073709551615.0) return std::numeric_limits<uint64_t>::max();
  return uint64_t(r);
}

// Days don't wrap, the smaller units do: 90061 gives 1 day, 1 hour, 1 minute, 1 second.
Units units(uint64_t r) { return Units{r / 86400, (r / 3600) % 24, (r / 60) % 60, r % 60}; }

float progress(uint64_t r, double duration) {
  if (!(duration > 0)) return 0.f;
  const float f = float(r) / float(duration);
  if (!(f > 0)) return 0.f;
  return f > 1 ? 1.f : f;
}

namespace {

bool ieq(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i) {
    char x = a[i], y = b[i];
    if (x >= 'a' && x <= 'z') x = char(x - 32);
    if (y >= 'a' && y <= 'z') y = char(y - 32);
    if (x != y) return false;
  }
  return true;
}

// The TOVIK flag selects which theme table is asked; a name missing there gives nullopt, and hex
// then reads the digits literally.
std::optional<gui::Hsla> named(std::string_view name) {
  if (themes::TOVIK.load()) {
    if (auto rgba = palette::callout_border_swatch(name)) return tovik_theme::hsla(*rgba);
    return std::nullopt;
  }
  if (auto shades = theme::hue::of(name)) return tovik_theme::c(shades->strong);
  return std::nullopt;
}

}  // namespace

// Palette codes are matched first, ignoring ASCII case, so those seven follow the theme instead of
// their literal value. Other text is read as hex of up to 32 bits with the low 24 kept:
// "#80112233" draws as 0x112233.
gui::Hsla hex(std::string_view text) {
  if (text.size() == 7 && text[0] == '#')
    for (const Swatch& s : PALETTE)
      if (ieq(text, s.code))
        if (auto c = named(s.name)) return *c;
  std::string_view rest = text;
  while (!rest.empty() && rest.front() == '#') rest.remove_prefix(1);
  if (!rest.empty() && rest.front() == '+') rest.remove_prefix(1);
  if (rest.empty()) return colors::countdown_fallback();
  uint64_t v = 0;
  for (char ch : rest) {
    int d;
    if (ch >= '0' && ch <= '9') d = ch - '0';
    else if (ch >= 'a' && ch <= 'f') d = ch - 'a' + 10;
    else if (ch >= 'A' && ch <= 'F') d = ch - 'A' + 10;
    else return colors::countdown_fallback();
    v = v * 16 + uint64_t(d);
    if (v > 0xFFFFFFFFull) return colors::countdown_fallback();
  }
  return tovik_theme::c(uint32_t(v & 0xFFFFFF));
}

std::optional<uint32_t> parse_u32(std::string_view text) {
  if (!text.empty() && text.front() == '+') text.remove_prefix(1);
  if (text.empty()) return std::nullopt;
  uint64_t v = 0;
  for (char ch : text) {
    if (ch < '0' || ch > '9') return std::nullopt;
    v = v * 10 + uint64_t(ch - '0');
    if (v > 0xFFFFFFFFull) return std::nullopt;
  }
  return uint32_t(v);
}

namespace {

std::optional<int64_t> parse_i64(std::string_view text) {
  if (!text.empty() && text.front() == '+') text.remove_prefix(1);
  if (text.empty()) return std::nullopt;
  int64_t v = 0;
  for (char ch : text) {
    if (ch < '0' || ch > '9') return std::nullopt;
    // Tested before multiplying, since signed overflow would be undefined.
    if (v > (std::numeric_limits<int64_t>::max() - (ch - '0')) / 10) return std::nullopt;
    v = v * 10 + (ch - '0');
  }
  return v;
}

uint32_t month_length(int64_t y, uint32_t m) {
  static constexpr uint32_t len[12] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  const bool leap = (y % 400 == 0) || (y % 4 == 0 && y % 100 != 0);
  return m == 2 && leap ? 29 : len[m - 1];
}

}  // namespace

// Zero padding is optional, so "2024-2-9" is accepted. A leading dash leaves the year part empty,
// which parse_i64 refuses, so there are no negative years. The month range is tested before
// month_length, which indexes its table with m - 1.
std::optional<Date> parse_date(std::string_view text) {
  std::string_view parts[3];
  for (int i = 0; i < 3; ++i) {
    size_t dash = text.find('-');
    if (i < 2 && dash == std::string_view::npos) return std::nullopt;
    parts[i] = i < 2 ? text.substr(0, dash) : text.substr(0, dash);
    text = dash == std::string_view::npos ? std::string_view() : text.substr(dash + 1);
  }
  auto y = parse_i64(parts[0]);
  auto m = parse_u32(parts[1]);
  auto d = parse_u32(parts[2]);
  if (!y || !m || !d || *m < 1 || *m > 12 || *d < 1 || *d > month_length(*y, *m)) return std::nullopt;
  return Date{*y, *m, *d};
}

std::optional<Time> parse_time(std::string_view text) {
  size_t colon = text.find(':');
  if (colon == std::string_view::npos) return std::nullopt;
  auto h = parse_u32(text.substr(0, colon));
  auto m = parse_u32(text.substr(colon + 1));
  if (!h || !m || *h >= 24 || *m >= 60) return std::nullopt;
  return Time{*h, *m};
}

// Hours "45" become 23, but a number beyond 32 bits is unreadable to parse_u32 and becomes 0.
uint32_t normalized(size_t field, std::string_view text) {
  const uint32_t v = parse_u32(text).value_or(0);
  return std::min(v, FIELD_MAX[field < 4 ? field : 3]);
}

// The 12 is the list's 6 px padding above and below. With 24 rows the limit is 24 * 32 + 12 - 240
// = 540, so value 20 stops at 540 instead of 640.
float scroll_for(uint32_t value, uint32_t rows) {
  const int64_t largest = std::max<int64_t>(0, int64_t(rows) * 32 + 12 - 240);
  return float(std::min<int64_t>(int64_t(value) * 32, largest));
}

// Counts months from year 0 and divides rounding down: January 2024 with step -1 is 24287, giving
// 2023 and month 12.
std::pair<int64_t, uint32_t> shift_month(int64_t year, uint32_t month, int64_t step) {
  const int64_t t = year * 12 + (int64_t(month) - 1) + step;
  int64_t y = t / 12;
  if (t % 12 < 0) --y;
  return {y, uint32_t(t - 12 * y + 1)};
}

int64_t monday_grid_start(int64_t year, uint32_t month) {
  const int64_t first = timeutil::days_from_civil(year, month, 1);
  return first - int64_t(timeutil::weekday(year, month, 1));
}

// Counts from 1 March of year 0 in 400-year eras of 146097 days, so a leap day falls at the end of
// its year. January and February then belong to the previous counted year, hence the final + 1.
// Day 0 gives 1970-01-01.
Date date_of_day(int64_t z) {
  z += 719468;
  const int64_t era = (z >= 0 ? z : z - 146096) / 146097;
  const int64_t doe = z - era * 146097;
  const int64_t yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
  const int64_t doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
  const int64_t mp = (5 * doy + 2) / 153;
  const int64_t d = doy - (153 * mp + 2) / 5 + 1;
  const int64_t m = mp < 10 ? mp + 3 : mp - 9;
  return Date{yoe + era * 400 + (m <= 2 ? 1 : 0), uint32_t(m), uint32_t(d)};
}

}  // namespace editor::countdown
