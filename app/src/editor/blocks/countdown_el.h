#pragma once
// The countdown card the block renderer draws for a countdown block, and the calendar's day cell.
#include <cstdint>

#include "color.h"
#include "div.h"
#include "editor/view/editor_fwd.h"
#include "element.h"
#include "model/model.h"

namespace editor::countdown {

// `selected`: the block is among the selected ones; `ghost`: drawn in a block drag's ghost.
gui::AnyElement card(view::Editor& e, view::EditorCx& cx, model::BlockId block, const model::Countdown& c,
                     bool selected, bool ghost);

// One day cell of a calendar (the countdown dialog's and the reminder popover's), without its
// press: the chosen day filled, today in the primary colour, days outside the shown month dimmed.
gui::Div day_cell(const char* id, int64_t day, int64_t chosen, int64_t today, int64_t year, uint32_t month);

// The dark look's popover surface and the 16 px check box, shared by the countdown dialog and the
// reminder popover.
gui::Hsla dark_surface();
gui::Div checkbox(bool on);

}  // namespace editor::countdown
