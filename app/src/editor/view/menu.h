#pragma once
// The one open floating panel or menu of an editor.
#include <cstdint>

#include "geometry.h"
#include "model/model.h"

namespace editor::view {

struct Menu {
  // In declaration order; the overlays draw each from this record.
  enum class Kind : uint8_t {
    Insert = 0,      // block; a = highlighted row (NO_ROW when none)
    Block = 1,       // block; sub = open submenu; a = highlighted row of add-below (NO_ROW when none)
    TurnInto = 2,
    Numbering = 3,   // sub = mode (0 choice, 1 number entry); block; b = depth; at = anchor point
    Align = 4,
    Color = 5,
    Link = 6,        // sub = on-selection flag; block; a..b = text range
    More = 7,
    Lang = 8,        // block; a = highlighted row
    Callout = 9,     // block
    Emoji = 10,      // sub = target kind; block = target block; a = highlighted emoji
    CellBg = 11,
    Equation = 12,   // block; a = byte offset of the formula
    CoverMenu = 13,
    CoverPanel = 14, // sub = open tab
    Button = 15,     // block; a = byte offset of the button
    Reminder = 16,   // block; a = byte offset of the reminder
  };

  // Sub-menus of the block menu.
  static constexpr uint8_t INDENT_ALIGN = 1, ADD_BELOW = 2, COLOR = 3;
  static constexpr uint64_t NO_ROW = ~uint64_t(0);

  Kind kind = Kind::Insert;
  uint8_t sub = 0;
  model::BlockId block = 0;
  uint64_t a = 0;
  uint64_t b = 0;
  gui::Point at;

  bool is(Kind k) const { return kind == k; }
  bool operator==(const Menu&) const = default;
};

}  // namespace editor::view
