// Painting a laid-out formula, the embedded math fonts and the colours of the markup.
#include <algorithm>
#include <charconv>

#include "base/assets.h"
#include "math/engine.h"
#include "window.h"

namespace editor::math {

// Items paint in stored order, so later ones cover earlier ones. The origin is added here and the
// items stay unchanged, which lets one cached Math be painted at several places.
void Math::paint(gui::Window& window, gui::App&, float x, float y) const {
  for (const Item& item : items) {
    if (const auto* l = std::get_if<Item::Line>(&item.v)) {
      // The item's y is a baseline while the call below is given the top of the line: a baseline
      // at 50 with an ascent of 15 paints from 35.
      float ascent = l->line.layout.ascent, descent = l->line.layout.descent;
      l->line.paint(gui::Point{x + l->x, y + l->y - ascent}, ascent + descent, window);
    } else if (const auto* q = std::get_if<Item::Quad>(&item.v)) {
      window.paint_quad(gui::Quad{gui::Bounds{x + q->x, y + q->y, q->w, q->h}, {}, q->color});
    } else if (const auto* s = std::get_if<Item::Svg>(&item.v)) {
      // An image that cannot be loaded draws nothing; the rest still paints.
      window.paint_svg(gui::Bounds{x + s->x, y + s->y, s->w, s->h}, s->path, s->color);
    }
  }
}

namespace {
// The engine's standard fonts, in the asset table's (sorted) order.
constexpr std::string_view FONT_FILES[] = {
    "KaTeX_AMS-Regular.ttf",       "KaTeX_Caligraphic-Bold.ttf",  "KaTeX_Caligraphic-Regular.ttf",
    "KaTeX_Fraktur-Bold.ttf",      "KaTeX_Fraktur-Regular.ttf",   "KaTeX_Main-Bold.ttf",
    "KaTeX_Main-BoldItalic.ttf",   "KaTeX_Main-Italic.ttf",       "KaTeX_Main-Regular.ttf",
    "KaTeX_Math-BoldItalic.ttf",   "KaTeX_Math-Italic.ttf",       "KaTeX_SansSerif-Bold.ttf",
    "KaTeX_SansSerif-Italic.ttf",  "KaTeX_SansSerif-Regular.ttf", "KaTeX_Script-Regular.ttf",
    "KaTeX_Size1-Regular.ttf",     "KaTeX_Size2-Regular.ttf",     "KaTeX_Size3-Regular.ttf",
    "KaTeX_Size4-Regular.ttf",     "KaTeX_Typewriter-Regular.ttf"};
}  // namespace

// The static is filled once, on the first call, and C++ makes that initialisation thread-safe.
// Callers get a copy of the vector, but its pointers share the same font strings.
std::vector<std::shared_ptr<const std::string>> load_fonts() {
  static const std::vector<std::shared_ptr<const std::string>> fonts = [] {
    std::vector<std::shared_ptr<const std::string>> out;
    for (std::string_view f : font_data()) out.push_back(std::make_shared<const std::string>(f));
    return out;
  }();
  return fonts;
}

// A file not found among the assets is left out, so positions in the result need not match those
// in FONT_FILES.
std::vector<std::string_view> font_data() {
  std::vector<std::string_view> out;
  for (std::string_view f : FONT_FILES)
    if (auto bytes = assets::find("fonts/katex/" + std::string(f))) out.push_back(*bytes);
  return out;
}

// Twelve families for the twenty files above, as bold and italic cuts share their family's name. A
// font file of a new family needs its name added here as well.
std::vector<std::string> font_families() {
  return {std::string(family::AMS),   std::string(family::CALIGRAPHIC), std::string(family::FRAKTUR),
          std::string(family::MAIN),  std::string(family::MATH),        std::string(family::SANS),
          std::string(family::SCRIPT), std::string(family::SIZE1),      std::string(family::SIZE2),
          std::string(family::SIZE3), std::string(family::SIZE4),       std::string(family::TYPEWRITER)};
}

// Accepts surrounding white space and, for names, ASCII letters in either case. Anything
// unrecognised gives none, which lets the caller keep the colour it had.
std::optional<gui::Hsla> css_color(std::string_view text) {
  text = trim_unicode(text);
  if (text.empty()) return std::nullopt;
  uint32_t rgb = 0;
  if (text[0] == '#') {
    std::string_view digits = text.substr(1);
    // from_chars takes no plus sign, so one is removed before parsing.
    if (!digits.empty() && digits[0] == '+') digits.remove_prefix(1);
    if (digits.empty()) return std::nullopt;
    uint32_t n = 0;
    auto [p, ec] = std::from_chars(digits.data(), digits.data() + digits.size(), n, 16);
    // The whole text must be consumed: "#12g" stops at the g and is rejected, and so is a number
    // too large for 32 bits.
    if (ec != std::errc() || p != digits.data() + digits.size()) return std::nullopt;
    if (text.size() == 4) {
      // Multiplying by 17 doubles a hex digit, as 15 * 17 = 255. "#f80" thus becomes 0xFF8800.
      rgb = ((n >> 8) & 15) * 17 << 16 | ((n >> 4) & 15) * 17 << 8 | (n & 15) * 17;
    } else if (text.size() == 7) {
      rgb = n;
    } else {
      return std::nullopt;
    }
  } else {
    static constexpr std::pair<std::string_view, uint32_t> NAMES[] = {
        {"red", 0xFF0000},    {"blue", 0x0000FF},   {"cyan", 0x00FFFF},    {"aqua", 0x00FFFF},
        {"gray", 0x808080},   {"grey", 0x808080},   {"pink", 0xFFC0CB},    {"lime", 0x00FF00},
        {"navy", 0x000080},   {"teal", 0x008080},   {"gold", 0xFFD700},    {"black", 0x000000},
        {"white", 0xFFFFFF},  {"green", 0x008000},  {"brown", 0xA52A2A},   {"olive", 0x808000},
        {"yellow", 0xFFFF00}, {"orange", 0xFFA500}, {"purple", 0x800080},  {"maroon", 0x800000},
        {"silver", 0xC0C0C0}, {"violet", 0xEE82EE}, {"magenta", 0xFF00FF}, {"fuchsia", 0xFF00FF}};
    std::string lower(text);
    // Lowers ASCII letters by hand, independent of the locale; the table must therefore hold
    // lower-case names only.
    for (char& c : lower)
      if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    auto it = std::find_if(std::begin(NAMES), std::end(NAMES), [&](const auto& e) { return e.first == lower; });
    if (it == std::end(NAMES)) return std::nullopt;
    rgb = it->second;
  }
  // Neither notation carries alpha, so the result is always opaque.
  gui::Rgba c{float((rgb >> 16) & 0xFF) / 255, float((rgb >> 8) & 0xFF) / 255, float(rgb & 0xFF) / 255, 1};
  return c.to_hsla();
}

}  // namespace editor::math
