#pragma once
// Colour names to colours, for each place a colour is drawn. Names match
// exactly (case-sensitive, no trimming); an unknown name gives nothing.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace palette {

struct Rgba {
  uint8_t r = 0;
  uint8_t g = 0;
  uint8_t b = 0;
  float a = 1.0f;  // opacity, 1.0 opaque
  friend bool operator==(const Rgba&, const Rgba&) = default;
};

// Text colour (Marks::color): the seven base names.
std::optional<Rgba> text_color(std::string_view name);
// Background behind text (Marks::bg): all 21 names.
std::optional<Rgba> bg_color(std::string_view name);
// Background of a block or table cell.
std::optional<Rgba> block_bg(std::string_view name);
// Background of a callout box.
std::optional<Rgba> callout_bg(std::string_view name);
// Border of a callout box from its background name; also knows "neutral".
std::optional<Rgba> callout_border(std::string_view name);
// Swatch for a border choice in the colour menus: the seven base names.
std::optional<Rgba> callout_border_swatch(std::string_view name);
// Swatch for a background choice in the colour menus.
std::optional<Rgba> bg_swatch(std::string_view name);
// "medium-x" becomes "x" (except "medium-gray"); anything else unchanged.
std::string bg_canon(std::string_view name);

}  // namespace palette
