/*
 * Looks up the colour a named colour gets in each place it is drawn, from one constant table with
 * a column per place. A linear search finds the row, a member pointer picks the column, and the
 * value is unpacked into channels. An unknown name and an empty cell both come back as nullopt, so
 * a caller can't tell them apart. The callout background overrides one name and otherwise reuses
 * the block column. Nothing here is mutable, so the calls may come in any order.
 */
#include "model/palette.h"

#include <array>

namespace palette {

namespace {

struct Colour {
  uint32_t rgb;  // 0 with a == 0 marks "unknown"
  float a;
};
constexpr Colour NONE{0, 0};
// The opacity defaults to 1, so a table cell gives it only when the colour is translucent.
constexpr Colour C(uint32_t rgb, float a = 1.0f) {
  return Colour{rgb, a};
}

// The table rows are initialised by position, so the order of these fields must match the order of
// the columns.
struct Entry {
  std::string_view name;
  Colour text, bg, block, border, border_swatch, swatch;
};

// clang-format off
constexpr std::array<Entry, 22> TABLE{{
  {"gray",          C(0x8F959E), C(0xBBBFC4),       C(0xEFF0F1),       C(0xEFF0F1), C(0xDEE0E3), C(0xBBBFC4, 0.5f)},
  {"light-gray",    NONE,        C(0xF2F3F5),       C(0xF5F6F7, 0.9f), C(0xEFF0F1), NONE,        C(0xEFF0F1, 0.6f)},
  {"medium-gray",   NONE,        C(0xDEE0E3, 0.8f), C(0xF2F3F5),       C(0xEFF0F1), NONE,        C(0xDEE0E3, 0.7f)},
  {"red",           C(0xD83931), C(0xF76964),       C(0xFDE2E2),       C(0xFBBFBC), C(0xF98E8B), C(0xFBBFBC)},
  {"light-red",     NONE,        C(0xFBBFBC),       C(0xFEF1F1),       C(0xFBBFBC), NONE,        C(0xFDE2E2)},
  {"medium-red",    NONE,        C(0xF76964),       C(0xFDE2E2),       C(0xFBBFBC), NONE,        C(0xFDE2E2)},
  {"orange",        C(0xDE7802), C(0xFFA53D),       C(0xFEEAD2),       C(0xFED4A4), C(0xFFBA6B), C(0xFED4A4)},
  {"light-orange",  NONE,        C(0xFED4A4, 0.8f), C(0xFFF5EB),       C(0xFED4A4), NONE,        C(0xFEEAD2)},
  {"medium-orange", NONE,        C(0xFFA53D),       C(0xFEEAD2),       C(0xFED4A4), NONE,        C(0xFEEAD2)},
  {"yellow",        C(0xDC9B04), C(0xFFE928),       C(0xFFFFCC),       C(0xFFF67A), C(0xFFF67A), C(0xFFFCA3)},
  {"light-yellow",  NONE,        C(0xFFF67A, 0.8f), C(0xFEFFF0),       C(0xFFF67A), NONE,        C(0xFFFFCC)},
  {"medium-yellow", NONE,        C(0xFFE928),       C(0xFFFFCC),       C(0xFFF67A), NONE,        C(0xFFFFCC)},
  {"green",         C(0x2EA121), C(0x62D256),       C(0xD9F5D6),       C(0xB7EDB1), C(0x8EE085), C(0xB7EDB1)},
  {"light-green",   NONE,        C(0xB7EDB1, 0.8f), C(0xF0FBEF),       C(0xB7EDB1), NONE,        C(0xD9F5D6)},
  {"medium-green",  NONE,        C(0x62D256),       C(0xD9F5D6),       C(0xB7EDB1), NONE,        C(0xD9F5D6)},
  {"blue",          C(0x245BDB), C(0x4E83FD, 0.55f), C(0xE1EAFF),      C(0xBACEFD), C(0x82A7FC), C(0xBACEFD)},
  {"light-blue",    NONE,        C(0xBACEFD, 0.7f), C(0xF0F4FF),       C(0xBACEFD), NONE,        C(0xE1EAFF)},
  {"medium-blue",   NONE,        C(0x4E83FD, 0.55f), C(0xE1EAFF),      C(0xBACEFD), NONE,        C(0xE1EAFF)},
  {"purple",        C(0x6425D0), C(0x935AF6, 0.55f), C(0xECE2FE),      C(0xCDB2FA), C(0xAD82F7), C(0xCDB2FA)},
  {"light-purple",  NONE,        C(0xCDB2FA, 0.7f), C(0xF6F1FE),       C(0xCDB2FA), NONE,        C(0xECE2FE)},
  {"medium-purple", NONE,        C(0x935AF6, 0.55f), C(0xECE2FE),      C(0xCDB2FA), NONE,        C(0xECE2FE)},
  {"neutral",       NONE,        NONE,              NONE,              C(0xEFF0F1), NONE,        NONE},
}};
// clang-format on

const Entry* find(std::string_view name) {
  for (const Entry& e : TABLE)
    if (e.name == name) return &e;
  return nullptr;
}

// Opacity alone decides whether a colour exists, so black with a nonzero opacity is a real colour.
// The casts keep the low eight bits after each shift: 0xD83931 gives 0xD8, 0x39 and 0x31.
std::optional<Rgba> rgba(Colour c) {
  if (c.a == 0) return std::nullopt;
  return Rgba{static_cast<uint8_t>(c.rgb >> 16), static_cast<uint8_t>(c.rgb >> 8),
              static_cast<uint8_t>(c.rgb), c.a};
}

// The column is a template argument, so one search serves the six colour columns, and an unknown
// name never reaches the field access.
template <Colour Entry::*Field>
std::optional<Rgba> lookup(std::string_view name) {
  const Entry* e = find(name);
  return e ? rgba(e->*Field) : std::nullopt;
}

}  // namespace

std::optional<Rgba> text_color(std::string_view name) {
  return lookup<&Entry::text>(name);
}
std::optional<Rgba> bg_color(std::string_view name) {
  return lookup<&Entry::bg>(name);
}
std::optional<Rgba> block_bg(std::string_view name) {
  return lookup<&Entry::block>(name);
}
std::optional<Rgba> callout_border(std::string_view name) {
  return lookup<&Entry::border>(name);
}
std::optional<Rgba> callout_border_swatch(std::string_view name) {
  return lookup<&Entry::border_swatch>(name);
}
std::optional<Rgba> bg_swatch(std::string_view name) {
  return lookup<&Entry::swatch>(name);
}

std::optional<Rgba> callout_bg(std::string_view name) {
  // A callout box is drawn opaque in light gray, unlike a block background.
  if (name == "light-gray") return Rgba{0xF5, 0xF6, 0xF7, 1.0f};
  return block_bg(name);
}

// Cuts the prefix without consulting the table: "medium-red" gives "red", while "light-red" and
// "medium-gray" come back as they are. The result owns its text, so it may outlive the name passed
// in.
std::string bg_canon(std::string_view name) {
  constexpr std::string_view prefix = "medium-";
  if (name.size() > 6 && name.starts_with(prefix) && name != "medium-gray")
    return std::string(name.substr(prefix.size()));
  return std::string(name);
}

}  // namespace palette
