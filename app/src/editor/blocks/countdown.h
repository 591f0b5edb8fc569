#pragma once
// Countdown rules that need no interface: the time left, its units and band, the colour of a
// countdown, the stored date and time texts, the duration fields' numbers, list scrolling and
// the Monday-first calendar of the settings dialog.
#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string_view>
#include <utility>

#include "color.h"
#include "model/model.h"

namespace editor::countdown {

struct Swatch {
  const char* code;
  const char* name;  // the hue name of the theme lookup
  const char* tip;   // Chinese tooltip, localised when shown
};
extern const std::array<Swatch, 7> PALETTE;

// Per duration field (days, hours, minutes, seconds).
inline constexpr std::array<uint32_t, 4> FIELD_MAX{999, 23, 59, 59};
inline constexpr std::array<size_t, 4> FIELD_CHARS{3, 2, 2, 2};
inline constexpr std::array<uint32_t, 4> FIELD_ROWS{100, 24, 60, 60};
inline constexpr std::array<const char*, 4> UNIT_LABELS{"天", "时", "分", "秒"};

// Whole seconds left at `now_ms`: 0 before the first start, never negative.
uint64_t remaining(const model::Countdown& c, int64_t now_ms);

struct Units {
  uint64_t days = 0, hours = 0, minutes = 0, seconds = 0;
  bool operator==(const Units&) const = default;
};
Units units(uint64_t remaining);

// The share of the duration left, 0 to 1 (0 without a duration).
float progress(uint64_t remaining, double duration);

// The colour a countdown is drawn in, from its colour text.
gui::Hsla hex(std::string_view text);

// "+"? digits, within 32 bits.
std::optional<uint32_t> parse_u32(std::string_view text);

struct Date {
  int64_t year = 1970;
  uint32_t month = 1, day = 1;
  bool operator==(const Date&) const = default;
};
struct Time {
  uint32_t hour = 0, minute = 0;
  bool operator==(const Time&) const = default;
};
// "Y-M-D" as stored in a countdown; nothing for a date that does not exist.
std::optional<Date> parse_date(std::string_view text);
// "H:M" as stored in a countdown.
std::optional<Time> parse_time(std::string_view text);

// The value a duration field keeps: its number (0 when unreadable) clamped to the field's largest.
uint32_t normalized(size_t field, std::string_view text);

// How far (down, in px) a list of 32 px rows inside 240 px is scrolled to show `value` on top.
float scroll_for(uint32_t value, uint32_t rows);

// The month `step` months after (year, month).
std::pair<int64_t, uint32_t> shift_month(int64_t year, uint32_t month, int64_t step);

// Day number (days since 1970-01-01) of the first cell of the Monday-first month grid.
int64_t monday_grid_start(int64_t year, uint32_t month);
// The civil date of a day number.
Date date_of_day(int64_t day);

}  // namespace editor::countdown
