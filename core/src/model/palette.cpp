#include "model/palette.h"

namespace palette {
std::optional<Rgba> text_color(std::string_view) { return std::nullopt; }
std::optional<Rgba> bg_color(std::string_view) { return std::nullopt; }
std::optional<Rgba> block_bg(std::string_view) { return std::nullopt; }
std::optional<Rgba> callout_bg(std::string_view) { return std::nullopt; }
std::optional<Rgba> callout_border(std::string_view) { return std::nullopt; }
std::optional<Rgba> callout_border_swatch(std::string_view) { return std::nullopt; }
std::optional<Rgba> bg_swatch(std::string_view) { return std::nullopt; }
std::string bg_canon(std::string_view name) { return std::string(name); }
}  // namespace palette
