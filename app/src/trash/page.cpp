/*
 * Turns a deletion time and the current time into the countdown text, clamping at zero so the
 * unsigned subtraction cannot wrap.
 */
#include "base/localize.h"
#include "trash/page.h"


namespace trash {

std::string remaining(uint64_t deleted, uint64_t now) {
  const uint64_t until = deleted + KEEP_SECONDS;
  const uint64_t left = until > now ? until - now : 0;
  if (left >= 86400) {
    // Adding 86399 before dividing rounds up: 86401 seconds left gives 2 days.
    const uint64_t days = (left + 86399) / 86400;
    return std::to_string(days) + settings::localized(" 天");
  }
  return settings::label("即将彻底删除");
}

}  // namespace trash
