#pragma once
// The tovik interface palette: the second column of the token table, the tovik icon
// colour and drop shadow.
#include <cstdint>
#include <optional>
#include <string_view>
#include <vector>

#include "color.h"
#include "model/palette.h"
#include "themes/tokens.h"

namespace tovik_theme {

struct Theme {
  VELTO_TOKENS(VELTO_DECLARE_TOKEN)
  static gui::Hsla icon();
};

// 0xRRGGBB, opaque, adapted (as theme::c).
gui::Hsla c(uint32_t rgb);

// A core palette colour with its own alpha, adapted.
gui::Hsla hsla(const palette::Rgba& c);

// The core palette's colour of that name and role, adapted; none where it has none.
std::optional<gui::Hsla> text_color(std::string_view name);
std::optional<gui::Hsla> block_bg(std::string_view name);
std::optional<gui::Hsla> callout_bg(std::string_view name);
std::optional<gui::Hsla> callout_border(std::string_view name);
std::optional<gui::Hsla> bg_swatch(std::string_view name);
// The highlight colour of a name, drawn under text (theme::mark, not adapt).
std::optional<gui::Hsla> bg_color(std::string_view name);

std::vector<gui::BoxShadow> shadow_s4_down();

}  // namespace tovik_theme
