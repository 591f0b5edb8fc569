/*
 * Converts instants in milliseconds to local days and times, and builds a reminder's choices,
 * edits and texts from them. Day arithmetic adds the local offset, floors to whole days and takes
 * the offset off again, so it also holds for instants before 1970. A notification is stored as an
 * instant but offered as a lead, notify_time minus expire_time, which is zero or negative in the
 * rows here. toggle takes its new lead from the first row of jet_lags, so the order of those rows
 * matters. No state is kept between calls.
 */
#include "editor/blocks/reminder.h"

#include <algorithm>
#include <cstdio>

#include "base/localize.h"
#include "model/time.h"
#include "ui/time_text.h"

namespace editor::reminder {

namespace {

// C++ division truncates toward zero, so a negative inexact quotient is lowered by one:
// floor_div(-1, 1000) is -1, not 0.
int64_t floor_div(int64_t a, int64_t b) {
  int64_t q = a / b;
  if ((a % b != 0) && ((a < 0) != (b < 0))) --q;
  return q;
}

// printf into a string; every caller's text is short.
template <class... A>
std::string fmt(const char* f, A... a) {
  char buf[96];
  int n = std::snprintf(buf, sizeof buf, f, a...);
  return n < 0 ? std::string() : std::string(buf, std::min<size_t>(size_t(n), sizeof buf - 1));
}

int64_t offset_ms(int64_t t) { return timeutil::local_offset_at(floor_div(t, 1000)) * 1000; }

}  // namespace

// At UTC+8, t = 0 is 08:00 local, so the result is -28800000.
int64_t local_midnight(int64_t t) {
  const int64_t off = offset_ms(t);
  return floor_div(t + off, DAY_MS) * DAY_MS - off;
}

int64_t time_of_day(int64_t t) {
  const int64_t off = offset_ms(t);
  return t + off - floor_div(t + off, DAY_MS) * DAY_MS;
}

int64_t day_number(int64_t t) { return floor_div(t + offset_ms(t), DAY_MS); }

std::vector<int64_t> time_slots(int64_t current) {
  std::vector<int64_t> out;
  out.reserve(49);
  for (int64_t i = 0; i < 48; ++i) out.push_back(i * 1800000);
  // A current time of 07:40 goes between 07:30 and 08:00, so the list stays sorted and has a row
  // to select.
  if (std::find(out.begin(), out.end(), current) == out.end())
    out.insert(std::upper_bound(out.begin(), out.end(), current), current);
  return out;
}

std::string slot_text(int64_t v) { return fmt("%02lld:%02lld", (long long)(v / 3600000), (long long)((v % 3600000) / 60000)); }

std::optional<int64_t> parse_time(std::string_view typed) {
  std::string text;
  for (size_t i = 0; i < typed.size();) {
    if (typed.substr(i).starts_with("：")) {
      text += ':';
      i += std::string_view("：").size();
    } else {
      text += typed[i++];
    }
  }
  std::string lower = text;
  for (char& c : lower)
    if (c >= 'A' && c <= 'Z') c = char(c + 32);
  const bool pm = lower.find("pm") != std::string::npos;
  // Dropping everything but digits and colons leaves "7:30" of "7:30pm", which returns 70200000
  // (19:30). A second colon ends up in the minutes and fails the digit check.
  std::string kept;
  for (char c : text)
    if ((c >= '0' && c <= '9') || c == ':') kept += c;
  const size_t colon = kept.find(':');
  if (colon == std::string::npos) return std::nullopt;
  const std::string h = kept.substr(0, colon), m = kept.substr(colon + 1);
  auto digits = [](const std::string& s) {
    return !s.empty() && s.size() <= 2 && std::all_of(s.begin(), s.end(), [](char c) { return c >= '0' && c <= '9'; });
  };
  if (!digits(h) || !digits(m)) return std::nullopt;
  if (h.size() == 2 && h[0] > '2') return std::nullopt;
  if (m.size() == 2 && m[0] > '5') return std::nullopt;
  int64_t hour = std::stoi(h), minute = std::stoi(m);
  if (hour > 23) return std::nullopt;
  if (pm && hour < 12) hour += 12;
  return hour * 3600000 + minute * 60000;
}

std::vector<Lag> jet_lags(bool whole_day, int64_t lead) {
  auto row = [](const char* zh, int64_t off) { return Lag{settings::label(zh), off}; };
  if (!whole_day)
    return {row("事件发生时", 0),          row("提前 5 分钟", -300000),     row("提前 15 分钟", -900000),
            row("提前 30 分钟", -1800000), row("提前 1 小时", -3600000),    row("提前 2 小时", -7200000),
            row("提前 1 天", -86400000),   row("提前 2 天", -172800000),    row("提前 1 周", -604800000)};
  // Whole-day leads count back from 23:59:59: 86399000 - 53999000 is 32400000, which is 09:00.
  std::vector<Lag> out;
  if (lead == LEAD_18) out.push_back(row("当天 (18:00)", LEAD_18));
  out.push_back(row("当天 (09:00)", -53999000));
  out.push_back(row("提前 1 天 (09:00)", -140399000));
  out.push_back(row("提前 2 天 (09:00)", -226799000));
  out.push_back(row("提前 1 周 (09:00)", -658799000));
  return out;
}

std::string jet_label(bool whole_day, int64_t lead) {
  for (const Lag& l : jet_lags(whole_day, lead))
    if (l.offset == lead) return l.label;
  const int64_t minutes = -lead / 60000;
  return settings::filled("提前 {} 分钟", {std::to_string(minutes)});
}

model::InlineReminder toggle(const model::InlineReminder& r, bool whole_day, bool notify, int64_t now) {
  if (whole_day == r.is_whole_day && notify == r.should_notify) return r;
  const int64_t lead = r.notify_time - r.expire_time;
  model::InlineReminder out = r;
  if (whole_day != r.is_whole_day) {
    const int64_t day = local_midnight(r.expire_time);
    if (whole_day) {
      out.expire_time = day + WHOLE_DAY_END;
    } else {
      const int64_t tod = time_of_day(now);
      // Rounds the present time down to the half hour, so 14:47 gives 14:30; from 23:30 on,
      // midnight is used.
      out.expire_time = day + (tod < 84600000 ? tod / 1800000 * 1800000 : 0);
    }
  }
  // The lead restarts at the first row even when only the notification switch changed. A whole-day
  // 18:00 lead survives that, because jet_lags lists it first.
  out.notify_time = out.expire_time + jet_lags(whole_day, lead).front().offset;
  out.is_whole_day = whole_day;
  out.should_notify = notify;
  return out;
}

std::string reminder_label(const model::InlineReminder& r, std::string_view sep) {
  const timeutil::Civil c = timeutil::civil(std::max<int64_t>(r.expire_time, 0) / 1000);
  std::string out = ui::format_date(uint64_t(std::max<int64_t>(r.expire_time, 0) / 1000));
  if (!r.is_whole_day) out += std::string(sep) + fmt("%02u:%02u", c.hour, c.minute);
  return out;
}

std::string notification(const model::InlineReminder& r) {
  return settings::localized("日期提醒：") + reminder_label(r, " ");
}

// Repeats the list's layout of 32 px rows, 12 px padding and 240 px height. 09:00 is row 18 and
// scrolls to 488; with 48 rows the scroll stops at 1308.
float time_list_scroll(int64_t t) {
  const std::vector<int64_t> slots = time_slots(t);
  const int64_t n = int64_t(slots.size());
  const int64_t i = std::find(slots.begin(), slots.end(), t) - slots.begin();
  return float(std::min(std::max<int64_t>(0, n * 32 + 12 - 240), std::max<int64_t>(0, i * 32 - 88)));
}

}  // namespace editor::reminder
