#pragma once
// The colour names a button block may take and the shades each is drawn with.
#include <cstdint>
#include <string_view>

namespace themes {

// The seven shades (0xRRGGBB) of a name: text, fill, hover text, hover fill, pressed text,
// pressed fill, disabled fill.
struct ButtonShades {
  uint32_t text, fill, hover_text, hover_fill, pressed_text, pressed_fill, disabled_fill;
  bool operator==(const ButtonShades&) const = default;
};

// The shades of an accepted name (exact, as the button's colour list spells it), or null.
const ButtonShades* button_shades(std::string_view name);

}  // namespace themes
