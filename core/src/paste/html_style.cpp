// Inline formatting and the CSS values the paste conversion reads.

#include <array>
#include <cmath>
#include <cstdint>

#include "markdown/paste_markdown.h"
#include "paste/html.h"
#include "paste/html_text.h"

namespace paste {

namespace {

using text::lower_ascii;
using text::trim;

// Inline backgrounds use plain names such as "red" where the callout list has "medium-red", so the
// two lists are not interchangeable. inline_ctx tries them in this order and stops at the first
// match.
constexpr std::array<std::string_view, 15> kInlineBg = {
    "light-gray", "light-red", "light-orange", "light-yellow", "light-green",
    "light-blue", "light-purple", "medium-gray", "gray", "red",
    "orange", "yellow", "green", "blue", "purple"};

constexpr std::array<std::string_view, 15> kCalloutBg = {
    "light-gray", "light-red", "light-orange", "light-yellow", "light-green",
    "light-blue", "light-purple", "medium-gray", "gray", "medium-red",
    "medium-orange", "medium-yellow", "medium-green", "medium-blue", "medium-purple"};

constexpr std::array<std::string_view, 7> kCalloutBorder = {"gray", "red", "orange", "yellow",
                                                            "green", "blue", "purple"};

struct TextColor {
  std::uint8_t r, g, b;
  std::optional<std::string_view> name;  // none removes the colour
};

// The default text colour removes an inherited colour; the others are the
// palette's text colours.
const std::array<TextColor, 8> kTextColors = {{
    {0x1F, 0x23, 0x29, std::nullopt},
    {0x8F, 0x95, 0x9E, "gray"},
    {0xD8, 0x39, 0x31, "red"},
    {0xDE, 0x78, 0x02, "orange"},
    {0xDC, 0x9B, 0x04, "yellow"},
    {0x2E, 0xA1, 0x21, "green"},
    {0x24, 0x5B, 0xDB, "blue"},
    {0x64, 0x25, 0xD0, "purple"},
}};

// The tolerance lets a rounded alpha match: 0.7 equals 0.698 here, but not 0.75. A NaN alpha
// matches nothing.
bool near_alpha(float a, float b) { return std::fabs(a - b) <= 0.02f; }

// The -1 for other characters lets parse_color reject a bad digit before it does arithmetic with
// it.
int hex_digit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// Converting a NaN or out-of-range float to an integer is undefined, so these cases are settled
// before the cast. Fractions are cut off: 127.9 gives 127.
std::uint8_t component(float v) {
  if (std::isnan(v)) return 0;
  if (v <= 0) return 0;
  if (v >= 255) return 255;
  return static_cast<std::uint8_t>(v);
}

// The result points into `style`, so that list must outlive it and stay unchanged. With duplicate
// keys the first one wins, and `key` must be lower-case because style() stores keys that way.
const std::string* first_decl(const Style& style, std::string_view key) {
  for (const auto& [k, v] : style) {
    if (k == key) return &v;
  }
  return nullptr;
}

}  // namespace

const std::span<const std::string_view> CALLOUT_BG_NAMES{kCalloutBg};
const std::span<const std::string_view> CALLOUT_BORDER_NAMES{kCalloutBorder};

// Splits the attribute at semicolons, and each piece at its first colon, so a value may contain
// further colons. "Color: Red; x; width:10px" gives ("color", "red") and ("width", "10px"); the
// piece without a colon is dropped. Order and duplicates are kept, and inline_ctx relies on that
// order.
Style style(const Node& node) {
  Style out;
  const std::optional<std::string> value = attr(node, "style");
  if (!value) return out;
  std::string_view rest = *value;
  while (true) {
    const std::size_t semi = rest.find(';');
    const std::string_view piece = rest.substr(0, semi);
    const std::size_t colon = piece.find(':');
    if (colon != std::string_view::npos) {
      out.emplace_back(lower_ascii(trim(piece.substr(0, colon))), lower_ascii(trim(piece.substr(colon + 1))));
    }
    // Must come before the step below: npos + 1 wraps to 0, so nothing would be removed and the
    // loop would not end.
    if (semi == std::string_view::npos) break;
    rest.remove_prefix(semi + 1);
  }
  return out;
}

// Works on a copy, so the caller's context stays as it was for the element's siblings. The tag is
// applied before the style, which lets a declaration undo it: a "b" with font-weight:normal ends
// up not bold. Later declarations override earlier ones for colour, weight, slant and background.
Ctx inline_ctx(const Node& node, std::string_view tag, const Style& style, const Ctx& ctx) {
  Ctx out = ctx;
  model::Marks& m = out.marks;
  if (tag == "a") {
    if (std::optional<std::string> href = attr(node, "href")) {
      const std::string_view target = trim(*href);
      // A target that link_ok turns down leaves an inherited link in place.
      if (link_ok(target)) m.set_link(std::string(target));
    }
  } else if (tag == "b" || tag == "strong") {
    m.bold = true;
  } else if (tag == "i" || tag == "em" || tag == "cite" || tag == "dfn" || tag == "var") {
    m.italic = true;
  } else if (tag == "u" || tag == "ins") {
    m.underline = true;
  } else if (tag == "s" || tag == "strike" || tag == "del") {
    m.strike = true;
  } else if (tag == "tt" || tag == "code" || tag == "samp" || tag == "kbd") {
    m.code = true;
  }

  for (const auto& [key, value] : style) {
    if (key == "color") {
      const std::optional<palette::Rgba> c = parse_color(value);
      // Text colours must be practically opaque and match a table row exactly: rgb(216, 57, 49)
      // becomes "red", while one step off in a component keeps the inherited colour.
      if (!c || !near_alpha(c->a, 1.0f)) continue;
      for (const TextColor& row : kTextColors) {
        if (row.r == c->r && row.g == c->g && row.b == c->b) {
          m.set_color(row.name ? std::optional<std::string>(std::string(*row.name)) : std::nullopt);
          break;
        }
      }
    } else if (key == "font-style") {
      // The prefix test also takes "oblique 10deg". Other values switch italic off, even when the
      // tag has just set it.
      m.italic = value.starts_with("italic") || value.starts_with("oblique");
    } else if (key == "font-weight") {
      if (value == "bold" || value == "bolder") {
        m.bold = true;
      } else if (value == "normal" || value == "lighter") {
        m.bold = false;
      } else if (std::optional<std::uint32_t> w = text::parse_u32(value)) {
        // 700 is bold and 600 is not; a value that is no whole number leaves the weight alone.
        m.bold = *w >= 700;
      }
    } else if (key == "text-decoration" || key == "text-decoration-line") {
      // These declarations can add a line but not remove one, so an inherited underline survives a
      // value without it.
      if (value.find("underline") != std::string::npos) m.underline = true;
      if (value.find("line-through") != std::string::npos) m.strike = true;
    } else if (key == "background" || key == "background-color") {
      const std::optional<palette::Rgba> c = parse_color(value);
      if (!c) continue;
      // Full transparency clears the inherited background. It is handled before the palette
      // search, where a colour without a match would leave that background standing.
      if (c->a == 0.0f) {
        m.set_bg(std::nullopt);
        continue;
      }
      for (std::string_view name : kInlineBg) {
        const std::optional<palette::Rgba> p = palette::bg_color(name);
        if (p && p->r == c->r && p->g == c->g && p->b == c->b && near_alpha(p->a, c->a)) {
          m.set_bg(std::string(name));
          break;
        }
      }
    }
  }
  return out;
}

// Reads #rgb, #rrggbb, rgb() and rgba(); other forms, colour names included, give none. The
// function names must be lower-case, as style() delivers them, while hex digits may be in either
// case.
std::optional<palette::Rgba> parse_color(std::string_view value) {
  std::string_view v = trim(value);
  static constexpr std::string_view kImportant = "!important";
  while (v.ends_with(kImportant)) v.remove_suffix(kImportant.size());
  // Trims again because "#fff !important" still ends in a space once the suffix is gone.
  v = trim(v);
  if (v.empty()) return std::nullopt;

  if (v.front() == '#') {
    const std::string_view hex = v.substr(1);
    if (hex.size() != 3 && hex.size() != 6) return std::nullopt;
    for (char c : hex) {
      if (hex_digit(c) < 0) return std::nullopt;
    }
    palette::Rgba out;
    // A short digit stands for itself doubled, which is a multiplication by 17: "#f80" gives 15 *
    // 17 = 255, 8 * 17 = 136 and 0.
    if (hex.size() == 3) {
      out.r = static_cast<std::uint8_t>(hex_digit(hex[0]) * 17);
      out.g = static_cast<std::uint8_t>(hex_digit(hex[1]) * 17);
      out.b = static_cast<std::uint8_t>(hex_digit(hex[2]) * 17);
    } else {
      out.r = static_cast<std::uint8_t>(hex_digit(hex[0]) * 16 + hex_digit(hex[1]));
      out.g = static_cast<std::uint8_t>(hex_digit(hex[2]) * 16 + hex_digit(hex[3]));
      out.b = static_cast<std::uint8_t>(hex_digit(hex[4]) * 16 + hex_digit(hex[5]));
    }
    out.a = 1.0f;
    return out;
  }

  std::string_view inner;
  if (v.starts_with("rgba(") && v.ends_with(")") && v.size() >= 6) {
    inner = v.substr(5, v.size() - 6);
  } else if (v.starts_with("rgb(") && v.ends_with(")") && v.size() >= 5) {
    inner = v.substr(4, v.size() - 5);
  } else {
    return std::nullopt;
  }
  std::array<float, 4> nums{};
  std::size_t count = 0;
  std::size_t i = 0;
  // `i` may equal the size after a trailing separator; substr then gives an empty piece. Commas,
  // spaces and slashes all separate, so "1, 2, 3" and "1 2 3 / 0.5" both work. Text after a fourth
  // number is not looked at.
  while (i <= inner.size() && count < 4) {
    const std::size_t end = inner.find_first_of(", /", i);
    const std::string_view piece = inner.substr(i, end == std::string_view::npos ? std::string_view::npos : end - i);
    // The comma and space in ", " enclose an empty piece, which is no number and is skipped. A
    // piece such as "50%" does not parse and rejects the whole colour.
    if (!piece.empty()) {
      const std::optional<float> f = text::parse_f32(trim(piece));
      if (!f) return std::nullopt;
      nums[count++] = *f;
    }
    if (end == std::string_view::npos) break;
    i = end + 1;
  }
  if (count < 3) return std::nullopt;
  palette::Rgba out;
  out.r = component(nums[0]);
  out.g = component(nums[1]);
  out.b = component(nums[2]);
  out.a = count == 4 ? nums[3] : 1.0f;
  return out;
}

// Compares squared RGB distances and ignores alpha; differences of 3, 4 and 0 give 25. The largest
// sum, 3 * 255 * 255 = 195075, fits the type. On a tie the earlier name wins, and the result is
// none when `lookup` knows no name.
std::optional<std::string> nearest_name(std::span<const std::string_view> names, PaletteLookup lookup,
                                        const palette::Rgba& target) {
  std::optional<std::string> best;
  std::int32_t best_distance = 0;
  for (std::string_view name : names) {
    const std::optional<palette::Rgba> c = lookup(name);
    if (!c) continue;
    const std::int32_t dr = std::int32_t{c->r} - target.r;
    const std::int32_t dg = std::int32_t{c->g} - target.g;
    const std::int32_t db = std::int32_t{c->b} - target.b;
    const std::int32_t d = dr * dr + dg * dg + db * db;
    if (!best || d < best_distance) {
      best = std::string(name);
      best_distance = d;
    }
  }
  return best;
}

// None means the element says nothing usable, so a caller can fall back to an outer alignment;
// Align::None is an explicit left that overrides it. A text-align declaration hides the align
// attribute even when its value is unknown.
HtmlAlign align_of(const Node& node, const Style& style) {
  std::string value;
  if (const std::string* decl = first_decl(style, "text-align")) {
    value = *decl;
  } else if (std::optional<std::string> a = attr(node, "align")) {
    value = lower_ascii(trim(*a));
  } else {
    return std::nullopt;
  }
  if (value == "left" || value == "start" || value == "justify") return model::Align::None;
  if (value == "center" || value == "-webkit-center") return model::Align::Center;
  if (value == "right" || value == "end" || value == "-webkit-right") return model::Align::Right;
  return std::nullopt;
}

// Points are converted at 4/3 px each, so "12pt" gives 16. Other units and keywords give none.
std::optional<float> font_px(const Style& style) {
  const std::string* decl = first_decl(style, "font-size");
  if (decl == nullptr) return std::nullopt;
  const std::string_view v = *decl;
  if (v.size() < 2) return std::nullopt;
  const bool px = v.ends_with("px");
  const bool pt = v.ends_with("pt");
  if (!px && !pt) return std::nullopt;
  const std::optional<float> n = text::parse_f32(trim(v.substr(0, v.size() - 2)));
  if (!n) return std::nullopt;
  return px ? *n : *n * 4.0f / 3.0f;
}

namespace {

// A length in px of the first declaration of `key` in the element's style, else of its
// attribute of that name; none for other units, keywords and values not above 0.
std::optional<float> length_px(const Node& node, const std::string& key) {
  // Kept in a local because first_decl returns a pointer into it.
  const Style st = style(node);
  std::string raw;
  if (const std::string* decl = first_decl(st, key)) {
    raw = *decl;
  } else if (std::optional<std::string> a = attr(node, key)) {
    raw = std::move(*a);
  } else {
    return std::nullopt;
  }
  std::string_view v = trim(raw);
  if (v.size() >= 2 && v.ends_with("px")) v = trim(v.substr(0, v.size() - 2));
  // A bare number counts as px, so "120" and "120px" agree, while "50%" does not parse. The test
  // below is written as !(*n > 0) so that it also rejects NaN, which parse_f32 accepts.
  const std::optional<float> n = text::parse_f32(v);
  // Infinite sizes would reach the layout as they are.
  if (!n || !(*n > 0) || !std::isfinite(*n)) return std::nullopt;
  return *n;
}

}  // namespace

std::optional<float> width_px(const Node& node) { return length_px(node, "width"); }
std::optional<float> height_px(const Node& node) { return length_px(node, "height"); }

}  // namespace paste
