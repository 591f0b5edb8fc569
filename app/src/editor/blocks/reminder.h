#pragma once
// Reminder rules that need no interface: local days and times of day of an instant, the times
// and lead times the popover offers, reading a typed time, switching whole-day and
// notification, and the texts of a reminder and of its notification.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "model/model.h"

namespace editor::reminder {

inline constexpr int64_t DAY_MS = 86400000;
inline constexpr int64_t WHOLE_DAY_END = 86399000;  // 23:59:59 after local midnight
inline constexpr int64_t LEAD_18 = -21599000;       // the all-day "当天 (18:00)" lead

// Local midnight, time of day (ms after local midnight) and local day number of an instant,
// each with the offset in force at that instant.
int64_t local_midnight(int64_t t);
int64_t time_of_day(int64_t t);
int64_t day_number(int64_t t);

// The times of day of the time list: every half hour, and the current one where it is not.
std::vector<int64_t> time_slots(int64_t current);
// "{:02}:{:02}" of a time of day.
std::string slot_text(int64_t time_of_day);
// A typed time ("7:30pm", "21：30") as ms after midnight.
std::optional<int64_t> parse_time(std::string_view text);

struct Lag {
  std::string label;
  int64_t offset = 0;
  bool operator==(const Lag&) const = default;
};
// The lead times offered, in order; the 18:00 all-day row only when it is the current lead.
std::vector<Lag> jet_lags(bool whole_day, int64_t lead);
std::string jet_label(bool whole_day, int64_t lead);

// The reminder after switching whole-day or notification at `now`.
model::InlineReminder toggle(const model::InlineReminder& r, bool whole_day, bool notify, int64_t now);

// The date (and time) of a reminder in the interface language.
std::string reminder_label(const model::InlineReminder& r, std::string_view sep);
// The body of a due reminder's notification.
std::string notification(const model::InlineReminder& r);

// Scroll (down, px) of the time list opened on the time of day `t`.
float time_list_scroll(int64_t t);

}  // namespace editor::reminder
