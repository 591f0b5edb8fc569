/*
 * Checks the conversion between Unix seconds and civil date and time, the replaceable clock and
 * offset it relies on, and the reminder label built from both. A test that depends on the zone
 * sets the offset first, since the functions read it from shared state and take no zone argument.
 * The fixture clears that state after each test, so the tests may run in any order. Expected
 * values are written as literals or as day counts times 86400, which lets one function check
 * another.
 */
#include "model/time.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <ctime>
#include <limits>

#include "model/rich_text.h"

namespace {

// Pins the clock and the offset for one test and restores both afterwards.
class TimeTest : public ::testing::Test {
 protected:
  // Runs after a failed ASSERT or a skip as well, so a pinned clock cannot leak into the next
  // test. An empty function brings back the real clock, as NowFromInjectedClock shows.
  void TearDown() override {
    timeutil::set_clock({});
    timeutil::set_offset({});
  }
  static void at_ms(int64_t ms) {
    timeutil::set_clock(
        [ms] { return std::chrono::system_clock::time_point(std::chrono::milliseconds(ms)); });
  }
};

}  // namespace

TEST_F(TimeTest, DaysFromCivilAndWeekday) {
  EXPECT_EQ(timeutil::days_from_civil(1970, 1, 1), 0);
  // 30 years of 365 days plus 7 leap days give 10957 for 1 January 2000; 31 days of January and 29
  // of February make 11017.
  EXPECT_EQ(timeutil::days_from_civil(2000, 3, 1), 11017);
  EXPECT_EQ(timeutil::days_from_civil(1969, 12, 31), -1);
  EXPECT_EQ(timeutil::days_from_civil(1600, 1, 1), -135140);
  // Monday counts as 0 and Sunday as 6, also for dates before 1970, where the day number is
  // negative.
  EXPECT_EQ(timeutil::weekday(2024, 1, 1), 0u);
  EXPECT_EQ(timeutil::weekday(1970, 1, 1), 3u);
  EXPECT_EQ(timeutil::weekday(1969, 12, 28), 6u);
}

TEST_F(TimeTest, CivilWithFixedOffset) {
  timeutil::set_fixed_offset(28800);
  EXPECT_EQ(timeutil::civil(0), (timeutil::Civil{1970, 1, 1, 8, 0}));
  // One second before the epoch is 28799 s into the local day, 07:59:59; seconds are dropped, not
  // rounded.
  EXPECT_EQ(timeutil::civil(-1), (timeutil::Civil{1970, 1, 1, 7, 59}));
  timeutil::set_fixed_offset(0);
  int64_t leap = timeutil::days_from_civil(2000, 2, 29) * 86400;
  EXPECT_EQ(timeutil::civil(leap), (timeutil::Civil{2000, 2, 29, 0, 0}));
  EXPECT_EQ(timeutil::civil(leap + 86400), (timeutil::Civil{2000, 3, 1, 0, 0}));
  EXPECT_EQ(timeutil::civil(-86400 * 365), (timeutil::Civil{1969, 1, 1, 0, 0}));
}

TEST_F(TimeTest, LocalToUnixRoundTripsToTheMinute) {
  for (int64_t offset : {28800, -12600, 0}) {
    timeutil::set_fixed_offset(offset);
    for (int64_t t :
         {int64_t{0}, int64_t{1'700'000'059}, int64_t{-1'000'000'000}, int64_t{951'782'400}}) {
      timeutil::Civil c = timeutil::civil(t);
      int64_t back = timeutil::local_to_unix(c.year, c.month, c.day, c.hour, c.minute);
      // In C++ the remainder of a negative number is negative, hence the second modulo:
      // -1'000'000'000 % 60 is -40, which becomes 20, so the minute starts at -1'000'000'020.
      int64_t floor_min = t - (((t % 60) + 60) % 60);
      EXPECT_EQ(back, floor_min) << t << " at offset " << offset;
    }
  }
}

TEST_F(TimeTest, OffsetIsTakenPerInstant) {
  // Summer time from day 100 on: each instant gets its own offset.
  timeutil::set_offset([](int64_t t) { return t >= 100 * 86400 ? int64_t{3600} : int64_t{0}; });
  EXPECT_EQ(timeutil::civil(99 * 86400).hour, 0u);
  EXPECT_EQ(timeutil::civil(100 * 86400).hour, 1u);
  // 11 April is day 100, so noon with one hour of summer time is 11:00 UTC.
  EXPECT_EQ(timeutil::local_to_unix(1970, 4, 11, 12, 0), 100 * 86400 + 11 * 3600);
  EXPECT_EQ(timeutil::local_to_unix(1970, 1, 2, 12, 0), 86400 + 12 * 3600);
}

TEST_F(TimeTest, SystemOffsetFollowsDaylightSaving) {
  // With a real zone that changes in summer, January and July differ.
  const char* old = std::getenv("TZ");
  // Copied at once, because setenv may invalidate the pointer that getenv returned.
  std::string saved = old ? old : "";
  setenv("TZ", "Europe/Berlin", 1);
  tzset();
  int64_t jan = timeutil::local_offset_at(1'704'067'200);  // 2024-01-01
  int64_t jul = timeutil::local_offset_at(1'719'792'000);  // 2024-07-01
  if (old)
    setenv("TZ", saved.c_str(), 1);
  else
    unsetenv("TZ");
  // The zone is restored before the skip and the checks, so no outcome leaves the process in the
  // Berlin zone.
  tzset();
  if (jan == jul) GTEST_SKIP() << "no time-zone data installed";
  EXPECT_EQ(jan, 3600);
  EXPECT_EQ(jul, 7200);
}

TEST_F(TimeTest, NowFromInjectedClock) {
  at_ms(1'700'000'123'456);
  EXPECT_EQ(timeutil::now(), 1'700'000'123u);
  EXPECT_EQ(timeutil::now_ms(), 1'700'000'123'456);
  // An instant before the epoch reads as 0 in both units, which keeps the unsigned seconds from
  // wrapping.
  at_ms(-5);
  EXPECT_EQ(timeutil::now(), 0u);
  EXPECT_EQ(timeutil::now_ms(), 0);
  timeutil::set_clock({});
  EXPECT_GT(timeutil::now(), 1'600'000'000u);
}

TEST_F(TimeTest, ReminderLabel) {
  timeutil::set_fixed_offset(28800);
  int64_t nine_oh_five = (timeutil::local_to_unix(2024, 3, 7, 9, 5)) * 1000;
  model::InlineReminder r{nine_oh_five, 0, false, false};
  EXPECT_EQ(r.label(" "), "2024年3月7日 09:05");
  r.is_whole_day = true;
  EXPECT_EQ(r.label(" "), "2024年3月7日");
  // -123.456 s would be 07:57 at this offset; the label shows 08:00 because a negative instant is
  // treated as 0.
  model::InlineReminder neg{-123'456, 0, false, false};
  EXPECT_EQ(neg.label("|"), "1970年1月1日|08:00");
}

TEST_F(TimeTest, ExtremeInstantsDoNotOverflow) {
  timeutil::set_fixed_offset(28800);
  // Adding the offset to the largest int64_t would be signed overflow, so only a month in range is
  // asked for, not a certain date.
  timeutil::Civil c = timeutil::civil(std::numeric_limits<int64_t>::max());
  EXPECT_GE(c.month, 1u);
  EXPECT_LE(c.month, 12u);
  model::InlineReminder r{std::numeric_limits<int64_t>::max(), 0, false, true};
  EXPECT_FALSE(r.label(" ").empty());
}
