// Reminder rules: offered times, typed times, lead times and their labels, the whole-day and
// notification switches, and the texts of a reminder and its notification.
#include <gtest/gtest.h>

#include "base/localize.h"
#include "editor/blocks/reminder.h"
#include "model/time.h"

namespace reminder_rules_test {

namespace rm = editor::reminder;
// Milliseconds, the unit of times of day, leads and timestamps in these tests.
constexpr int64_t H = 3600000, M = 60000;

// Local time pinned at UTC+8 for the whole suite.
class ReminderRules : public ::testing::Test {
 protected:
  // Language and offset are process-wide, so both are set before each test and put back after it.
  void SetUp() override {
    settings::ENGLISH.store(false);
    timeutil::set_fixed_offset(8 * 3600);
  }
  void TearDown() override {
    settings::ENGLISH.store(false);
    timeutil::set_offset({});
  }
  // Unix ms of a local (UTC+8) civil time.
  static int64_t at(int64_t y, int64_t mo, int64_t d, int64_t h, int64_t mi, int64_t s = 0) {
    // local_to_unix takes no seconds and returns Unix seconds, hence the scaling and the separate
    // term.
    return timeutil::local_to_unix(y, mo, d, h, mi) * 1000 + s * 1000;
  }
};

TEST_F(ReminderRules, TimeSlots) {
  // 09:30 is already one of the 48 half-hour rows, so none is added.
  EXPECT_EQ(rm::time_slots(9 * H + 30 * M).size(), 48u);
  // 10:17 is off the half hour and gets a row of its own, in order: 10:00 is row 20 (two an hour),
  // 10:17 row 21, and 10:30 moves to 22.
  const auto s = rm::time_slots(10 * H + 17 * M);
  ASSERT_EQ(s.size(), 49u);
  EXPECT_EQ(s[20], 10 * H);
  EXPECT_EQ(s[21], 10 * H + 17 * M);
  EXPECT_EQ(s[22], 10 * H + 30 * M);
  // 23:59:59 falls after the 23:30 row and so becomes the last one. Its text drops the seconds.
  const auto late = rm::time_slots(86399000);  // a whole-day reminder's 23:59:59
  EXPECT_EQ(late.back(), 86399000);
  EXPECT_EQ(rm::slot_text(late.back()), "23:59");
  EXPECT_FLOAT_EQ(rm::time_list_scroll(10 * H + 17 * M), 584);
  // The first row cannot be scrolled further up, so midnight gives 0.
  EXPECT_FLOAT_EQ(rm::time_list_scroll(0), 0);
  EXPECT_FLOAT_EQ(rm::time_list_scroll(23 * H + 30 * M), 1308);
}

TEST_F(ReminderRules, TypedTimes) {
  struct Case {
    const char* text;
    std::optional<int64_t> value;
  };
  const Case cases[] = {
      {"08:00", 8 * H},          {"8:0", 8 * H},         {"9:5", 9 * H + 5 * M},   {"21：30", 21 * H + 30 * M},
      {"1:05 pm", 13 * H + 5 * M}, {"7:30pm", 19 * H + 30 * M}, {"12:30pm", 12 * H + 30 * M},
      {"12:30 am", 12 * H + 30 * M}, {"下午3:00", 3 * H},  {"930", std::nullopt},     {"24:00", std::nullopt},
      {"29:00", std::nullopt},   {"9:60", std::nullopt},  {"12:30:00", std::nullopt}, {"abc", std::nullopt},
      {"", std::nullopt},        {"123:00", std::nullopt},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    // "pm" adds twelve hours except at 12: 1:05 pm is 13:05, 12:30pm stays 12:30. The full-width
    // colon counts as a colon, and one-digit parts are fine. A missing colon, a third part, hour
    // 24 or minute 60 gives nullopt.
    EXPECT_EQ(rm::parse_time(c.text), c.value);
  }
}

TEST_F(ReminderRules, LeadTimesAndLabels) {
  EXPECT_EQ(rm::jet_lags(false, 0).size(), 9u);
  // Whole-day leads count back from 23:59:59: 53999 s is 14:59:59, which lands on 09:00. That one
  // is among the four standard rows.
  EXPECT_EQ(rm::jet_lags(true, -53999000).size(), 4u);
  // A lead outside the standard rows is added in front, so the list can still show the reminder's
  // current choice.
  const auto five = rm::jet_lags(true, rm::LEAD_18);
  ASSERT_EQ(five.size(), 5u);
  EXPECT_EQ(five[0], (rm::Lag{"当天 (18:00)", rm::LEAD_18}));
  struct Case {
    bool whole_day;
    int64_t lead;
    const char* zh;
    const char* en;
  };
  // Leads are cut down to whole units: 90 s reads as 1 minute. 140399 s is one day plus 53999 s,
  // hence 09:00 the day before.
  const Case cases[] = {
      {false, -3600000, "提前 1 小时", "1 hour before"},
      {false, -600000, "提前 10 分钟", "10 minutes before"},
      {false, -90000, "提前 1 分钟", "1 minutes before"},
      {true, rm::LEAD_18, "当天 (18:00)", "Same day (18:00)"},
      {true, -140399000, "提前 1 天 (09:00)", "1 day before (09:00)"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.zh);
    settings::ENGLISH.store(false);
    EXPECT_EQ(rm::jet_label(c.whole_day, c.lead), c.zh);
    settings::ENGLISH.store(true);
    EXPECT_EQ(rm::jet_label(c.whole_day, c.lead), c.en);
  }
}

TEST_F(ReminderRules, SwitchingWholeDayAndNotification) {
  model::InlineReminder r;
  r.expire_time = at(2025, 3, 7, 14, 20);
  r.notify_time = r.expire_time - H;
  r.should_notify = true;
  // To all-day: the same date at 23:59:59, notified at 09:00 that day.
  const model::InlineReminder all = rm::toggle(r, true, true, at(2025, 3, 1, 10, 0));
  EXPECT_TRUE(all.is_whole_day);
  EXPECT_EQ(all.expire_time, at(2025, 3, 7, 23, 59, 59));
  // The one-hour lead is not carried over: counted from 23:59:59 it would give 22:59:59.
  EXPECT_EQ(all.notify_time, at(2025, 3, 7, 9, 0));
  // Back to timed at 16:47: 16:30 of the same date, lead 0; at 23:40: 00:00 of that date.
  const model::InlineReminder back = rm::toggle(all, false, true, at(2025, 3, 2, 16, 47));
  // The current moment supplies the time of day alone; the date stays 7 March although now is 2
  // March.
  EXPECT_EQ(back.expire_time, at(2025, 3, 7, 16, 30));
  EXPECT_EQ(back.notify_time, back.expire_time);
  EXPECT_EQ(rm::toggle(all, false, true, at(2025, 3, 2, 23, 40)).expire_time, at(2025, 3, 7, 0, 0));
  // The notification off and on again starts at the first lead.
  const model::InlineReminder off = rm::toggle(r, false, false, 0);
  EXPECT_FALSE(off.should_notify);
  // The earlier one-hour lead is not remembered: notify equals expire.
  EXPECT_EQ(rm::toggle(off, false, true, 0).notify_time, r.expire_time);
  // Neither switch changes here, so the reminder comes back as it was and the current time of 0
  // has no effect.
  EXPECT_EQ(rm::toggle(r, false, true, 0), r);
}

TEST_F(ReminderRules, LabelsAndNotificationText) {
  model::InlineReminder r;
  r.expire_time = at(2025, 3, 7, 9, 30);
  // The caller's separator goes between date and time; the notification text uses a space.
  EXPECT_EQ(rm::reminder_label(r, "，"), "2025年3月7日，09:30");
  EXPECT_EQ(rm::notification(r), "日期提醒：2025年3月7日 09:30");
  settings::ENGLISH.store(true);
  EXPECT_EQ(rm::reminder_label(r, ", "), "2025-03-07, 09:30");
  r.is_whole_day = true;
  // A whole-day reminder shows its date alone, without separator or time.
  EXPECT_EQ(rm::notification(r), "Reminder: 2025-03-07");
  settings::ENGLISH.store(false);
  // Still whole-day from above, so just the date appears. The epoch is 08:00 on 1 January 1970 at
  // UTC+8.
  r.expire_time = -5000;  // before the epoch: written as the epoch
  EXPECT_EQ(rm::reminder_label(r, " "), "1970年1月1日");
}

}  // namespace reminder_rules_test
