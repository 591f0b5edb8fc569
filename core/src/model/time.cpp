#include "model/time.h"

#include <string>

#include "model/rich_text.h"

namespace timeutil {
uint64_t now() { return 0; }
int64_t now_ms() { return 0; }
int64_t local_offset_at(int64_t) { return 0; }
int64_t local_offset() { return 0; }
Civil civil(int64_t) { return {}; }
int64_t local_to_unix(int64_t, int64_t, int64_t, int64_t, int64_t) { return 0; }
int64_t days_from_civil(int64_t, int64_t, int64_t) { return 0; }
uint32_t weekday(int64_t, int64_t, int64_t) { return 0; }
void set_clock(ClockFn) {}
void set_offset(OffsetFn) {}
void set_fixed_offset(int64_t) {}
}  // namespace timeutil

namespace model {
std::string InlineReminder::label(std::string_view) const { return {}; }
}  // namespace model
