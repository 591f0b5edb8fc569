#pragma once
// The geometry of quotes, callouts, dividers and raw elements that does not need a window.
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "geometry.h"
#include "model/model.h"

namespace editor::render {

// The border width of a standard callout for the theme's "callout.border" value.
float callout_border_width(float n);
// The rectangles of a divider in the bounds: line style 0 dotted, 1 solid, else dashed;
// t is the line thickness.
std::vector<gui::Bounds> divider_rects(uint8_t style, gui::Bounds b, float t);
// The top margin of a callout's emoji, set to its first block's first line.
float callout_emoji_top(const model::Block& callout);
// The text shown for a raw element with this tag name.
std::string raw_label(std::string_view tag, bool english);

}  // namespace editor::render
