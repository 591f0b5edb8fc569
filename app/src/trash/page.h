#pragma once
// The trash page's own pieces: the time left before a trashed document goes for good, and the
// record of the open row menu.
#include <cstdint>
#include <string>

#include "gui.h"

namespace trash {

inline constexpr uint64_t KEEP_SECONDS = 2592000;  // 30 days

// "{} 天" (rounded up) while a day or more is left, else "即将彻底删除"; localised.
std::string remaining(uint64_t deleted, uint64_t now);

// The open row menu of the trash page.
struct TrashMenu {
  std::string id;
  gui::Point at;           // window coordinates
  bool top_right = false;  // the corner put at `at`: top-right from "…", top-left from a right press
};

}  // namespace trash
