/*
 * Turns the appearance preference into the dark flag with one atomic exchange, so two racing
 * identical calls bump the generation once.
 */
#include "themes/look.h"

#include "themes/theme.h"
#include "themes/themes.h"

namespace themes {

std::atomic<bool> TOVIK{false};

bool sync_dark(std::string_view appearance, bool system_dark) {
  bool dark = appearance == "dark" ? true : appearance == "light" ? false : system_dark;
  bool old = theme::DARK.exchange(dark);
  if (old == dark) return false;
  GENERATION.fetch_add(1);
  return true;
}

}  // namespace themes
