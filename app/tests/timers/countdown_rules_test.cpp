// Countdown rules: time left, colours, stored texts, field numbers, list scrolling and the
// Monday-first month grid.
#include <gtest/gtest.h>

#include "editor/blocks/countdown.h"
#include "themes/look.h"
#include "themes/tovik_theme.h"

namespace countdown_rules_test {

namespace cd = editor::countdown;

model::Countdown started(double duration, uint64_t start) {
  model::Countdown c;
  c.duration = duration;
  c.start_time = start;
  return c;
}

TEST(CountdownTime, RemainingSecondsAndUnits) {
  const uint64_t T = 1'700'000'000'000;
  struct Case {
    double duration;
    uint64_t start;
    int64_t now;
    uint64_t left;
  };
  const Case cases[] = {
      {61, T, int64_t(T) + 1, 60},           // confirmed for a minute: 1 min 0 s in the first second
      {61, T, int64_t(T) + 1000, 60},
      {61, T, int64_t(T) + 1001, 59},        // then 59 s
      {61, T, int64_t(T) + 2000, 59},
      {61, 0, int64_t(T), 0},                // never started
      {60.5, T, int64_t(T) + 1, 60},         // rounded half away from zero, then one started second
      {61, T, int64_t(T) - 5000, 61},        // clock moved back: nothing elapsed
      {61, T, int64_t(T) + 90'000, 0},       // long over
      {1, T, int64_t(T) + 1, 0},             // all fields 0: over at once
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.now - int64_t(T));
    EXPECT_EQ(cd::remaining(started(c.duration, c.start), c.now), c.left);
  }
  EXPECT_EQ(cd::units(60), (cd::Units{0, 0, 1, 0}));
  EXPECT_EQ(cd::units(86400 + 7200 + 180 + 4), (cd::Units{1, 2, 3, 4}));
  EXPECT_EQ(cd::units(1000 * 86400ull).days, 1000u);
  EXPECT_FLOAT_EQ(cd::progress(30, 60), 0.5f);
  EXPECT_FLOAT_EQ(cd::progress(90, 60), 1.f);
  EXPECT_FLOAT_EQ(cd::progress(5, 0), 0.f);
}

TEST(CountdownColour, PaletteCodesHexAndFallback) {
  themes::TOVIK.store(false);
  const gui::Hsla fallback = tovik_theme::c(0xFE9A00);
  EXPECT_EQ(cd::hex("#f76964"), cd::hex("#F76964"));      // a palette code in any case
  EXPECT_FALSE(cd::hex("#F76964") == tovik_theme::c(0xF76964));  // resolved by name, not read as digits
  EXPECT_EQ(cd::hex("F76964"), tovik_theme::c(0xF76964));  // six digits alone are a value
  EXPECT_EQ(cd::hex("#FFF"), tovik_theme::c(0x000FFF));
  EXPECT_EQ(cd::hex("##+12ab34"), tovik_theme::c(0x12AB34));
  for (const char* bad : {"#GGGGGG", "", "#", "+", "-1", "#1FFFFFFFF", "red"}) {
    SCOPED_TRACE(bad);
    EXPECT_EQ(cd::hex(bad), fallback);
  }
}

TEST(CountdownTexts, StoredDatesAndTimes) {
  EXPECT_EQ(cd::parse_date("2024-02-29"), (cd::Date{2024, 2, 29}));
  EXPECT_EQ(cd::parse_date("2024-2-3"), (cd::Date{2024, 2, 3}));
  EXPECT_EQ(cd::parse_date("2025-03-07-extra"), (cd::Date{2025, 3, 7}));
  EXPECT_EQ(cd::parse_date("+2025-+3-+7"), (cd::Date{2025, 3, 7}));
  for (const char* bad : {"2025-02-29", "1900-02-29", "2025-04-31", "2025-13-01", "2025-00-10", "2025-1", "",
                          "2025--1", "a-1-1", "99999999999999999999-1-1"}) {
    SCOPED_TRACE(bad);
    EXPECT_FALSE(cd::parse_date(bad));
  }
  EXPECT_EQ(cd::parse_time("9:05"), (cd::Time{9, 5}));
  EXPECT_EQ(cd::parse_time("23:59"), (cd::Time{23, 59}));
  for (const char* bad : {"24:00", "12:60", "12:30:00", "1230", ":30", "12:", "-1:00"}) {
    SCOPED_TRACE(bad);
    EXPECT_FALSE(cd::parse_time(bad));
  }
}

TEST(CountdownFields, NormalisedValuesAndListScroll) {
  struct Case {
    size_t field;
    const char* text;
    uint32_t value;
  };
  const Case cases[] = {{0, "007", 7},   {2, "75", 59}, {0, "", 0},      {1, "99", 23},
                        {0, "1000", 999}, {3, "+5", 5},  {1, "4294967296", 0}, {2, "-", 0}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(cd::normalized(c.field, c.text), c.value);
  }
  EXPECT_FLOAT_EQ(cd::scroll_for(45, 60), 1440);   // 45 rows down
  EXPECT_FLOAT_EQ(cd::scroll_for(59, 60), 1692);   // the end of the minutes list
  EXPECT_FLOAT_EQ(cd::scroll_for(99, 100), 2972);  // "150" days opens at the end
  EXPECT_FLOAT_EQ(cd::scroll_for(23, 24), 540);
}

TEST(CountdownCalendar, MondayFirstGridAndMonthSteps) {
  // March 2025 starts on a Saturday: the grid runs from Monday 24 February to Sunday 6 April.
  const int64_t start = cd::monday_grid_start(2025, 3);
  EXPECT_EQ(cd::date_of_day(start), (cd::Date{2025, 2, 24}));
  EXPECT_EQ(cd::date_of_day(start + 41), (cd::Date{2025, 4, 6}));
  // September 2025 starts on a Monday: that day is the first cell.
  EXPECT_EQ(cd::date_of_day(cd::monday_grid_start(2025, 9)), (cd::Date{2025, 9, 1}));
  EXPECT_EQ(cd::shift_month(2025, 1, -1), (std::pair<int64_t, uint32_t>{2024, 12}));
  EXPECT_EQ(cd::shift_month(2024, 12, 1), (std::pair<int64_t, uint32_t>{2025, 1}));
  EXPECT_EQ(cd::date_of_day(0), (cd::Date{1970, 1, 1}));
  EXPECT_EQ(cd::date_of_day(-1), (cd::Date{1969, 12, 31}));
}

}  // namespace countdown_rules_test
