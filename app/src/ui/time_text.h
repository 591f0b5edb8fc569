#pragma once
// Short texts that say when something happened relative to now, in Chinese or English.
#include <cstdint>
#include <string>

namespace ui {

// Compact form: just now, minutes, today / yesterday at a time, month and day, full date.
std::string format_ago(uint64_t t);
// Last-visit form: also "two days ago" and, within this year, the time of day.
std::string format_visit(uint64_t t);
// Coarse ages: seconds, minutes, hours, then the full date.
std::string format_relative(uint64_t t);
// The full date alone: "2025年3月7日", "2025-03-07".
std::string format_date(uint64_t t);

}  // namespace ui
