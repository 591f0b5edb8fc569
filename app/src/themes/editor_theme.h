#pragma once
// Colours, heading fonts and heading metrics as the editor sees them: the active theme's
// values first, then the palette of the base look in force.
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "color.h"
#include "themes/themes.h"

namespace editor_theme {

struct Theme {
  static gui::Hsla text();
  static gui::Hsla text_caption();
  static gui::Hsla text_placeholder();
  static gui::Hsla text_disabled();
  static gui::Hsla primary();
  static gui::Hsla primary_500();
  static gui::Hsla bg_body();
  static gui::Hsla line_divider();
  static gui::Hsla line_border();
  static gui::Hsla fill_hover_strong();
  static gui::Hsla code_hover_ring();
  static gui::Hsla danger();
  static gui::Hsla icon();
};

std::optional<gui::Hsla> text_color(std::string_view name);
std::optional<gui::Hsla> block_bg(std::string_view name);
std::optional<gui::Hsla> callout_bg(std::string_view name);
std::optional<gui::Hsla> callout_border(std::string_view name);
// The same in the tovik palette when `tovik`, else as above.
std::optional<gui::Hsla> text_color_in(bool tovik, std::string_view name);
std::optional<gui::Hsla> callout_bg_in(bool tovik, std::string_view name);
std::optional<gui::Hsla> callout_border_in(bool tovik, std::string_view name);

struct Metrics {
  float size = 0, line = 0, mt = 0, mb = 0;
  bool operator==(const Metrics&) const = default;
};

// Levels are clamped to 1..9 (0 reads as 1).
std::string heading_font(uint8_t level);
std::optional<gui::Hsla> heading_color(uint8_t level);
float heading_weight(uint8_t level);
Metrics heading_metrics(uint8_t level);
// The document title: its size and line height, no margins.
Metrics title();

// The active style (the plain one before any selection).
std::shared_ptr<const themes::Style> style();

}  // namespace editor_theme
