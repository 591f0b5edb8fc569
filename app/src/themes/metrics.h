#pragma once
// Sizes, spacing, weights and font faces where the tovik look differs from the standard one,
// each named for its role ("area.role"). Feature code asks a token rather than choosing the
// second look's value itself. Where the standard look reads the value from the active style
// (which a theme file may change), the token holds the tovik value only: read it with or_style.
#include <array>
#include <string_view>

#include "themes/look.h"

namespace metrics {

struct Size {
  std::string_view name;
  float varnel, tovik;
  bool styled = false;  // the standard value is the active style's
  float operator()() const { return (*this)(themes::tovik()); }
  float operator()(bool tovik_look) const { return tovik_look ? tovik : varnel; }
  // In the tovik look this token's value; in the standard one `standard`, the active style's.
  float or_style(bool tovik_look, float standard) const { return tovik_look ? tovik : standard; }
};

struct Face {
  std::string_view name;
  const char* varnel;
  const char* tovik;
  const char* operator()() const { return (*this)(themes::tovik()); }
  const char* operator()(bool tovik_look) const { return tovik_look ? tovik : varnel; }
};

// X(area, role, standard value, tovik value); VELTO_STYLED in the standard column marks a value
// the active style gives (the token sees the word, not its value, to know).
#define VELTO_STYLED 0.f
#define VELTO_SIZES(X)                                   \
  X(block, selected_radius, 3.f, 6.f)                    \
  X(block, selected_inset_y, -9.f, 0.f)                  \
  X(block, selected_inset_x, -7.f, -2.f)                 \
  X(page, list_indent, VELTO_STYLED, 25.f)               \
  X(page, paragraph_gap, VELTO_STYLED, 8.f)              \
  X(page, header_top, 52.f, 48.f)                        \
  X(page, header_bottom, 24.f, 22.f)                     \
  X(code, gutter, VELTO_STYLED, 35.f)                    \
  X(code, line, VELTO_STYLED, 22.f)                      \
  X(code, radius, VELTO_STYLED, 8.f)                     \
  X(code, tool_icon, 14.f, 16.f)                         \
  X(code, wrap_divider_right, -3.f, -9.f)                \
  X(code, tools_inset, 6.f, 8.f)                         \
  X(code, text_left, VELTO_STYLED, 28.f)                 \
  X(code, fold_left, 6.f, 3.f)                           \
  X(code, folded_height, 36.f, 38.f)                     \
  X(code, text_size, VELTO_STYLED, 14.f)                 \
  X(code, number_size, 12.f, 14.f)                       \
  X(code, number_pad_right, 9.f, 0.f)                    \
  X(code, number_gap, 10.f, 24.f)                        \
  X(quote, indent, VELTO_STYLED, 14.f)                   \
  X(quote, bar, VELTO_STYLED, 2.f)                       \
  X(quote, bar_radius, VELTO_STYLED, 1.f)                \
  X(callout, pad_x, VELTO_STYLED, 16.f)                  \
  X(callout, pad_y, VELTO_STYLED, 16.f)                  \
  X(callout, radius, VELTO_STYLED, 8.f)                  \
  X(callout, border_width, VELTO_STYLED, 1.f)            \
  X(callout, border_alpha, 0.45f, 1.f)                   \
  X(callout, icon_room, 64.f, 66.f)                      \
  X(callout, icon_gap, 10.f, 8.f)                        \
  X(raw, radius, 5.f, 8.f)                               \
  X(raw, text_size, 13.f, 14.f)                          \
  X(raw, line_height, 20.f, 22.f)                        \
  X(list, bullet, 5.f, 5.5f)                             \
  X(list, square_bullet, 4.5f, 5.f)                      \
  X(list, bullet_pad, 5.f, 4.f)                          \
  X(list, number_pad, 1.f, 2.f)                          \
  X(todo, size, VELTO_STYLED, 16.f)                      \
  X(todo, radius, VELTO_STYLED, 4.f)                     \
  X(todo, tick, VELTO_STYLED, 14.f)                      \
  X(todo, done_margin, -3.f, -2.f)                       \
  X(todo, done_pad, 3.f, 2.f)                            \
  X(todo, done_radius, 6.f, 4.f)                         \
  X(table, radius, VELTO_STYLED, 0.f)                    \
  X(table, cell_pad_top, 9.f, 8.f)                       \
  X(table, cell_pad_side, 10.f, 8.f)                     \
  X(table, cell_inset, 21.f, 17.f)                       \
  X(mini, heading_weight, VELTO_STYLED, 500.f)

#define VELTO_SIZE_TOKEN(area, role, varnel, tovik) \
  inline constexpr Size area##_##role{#area "." #role, varnel, tovik, #varnel[0] == 'V'};
VELTO_SIZES(VELTO_SIZE_TOKEN)
#undef VELTO_SIZE_TOKEN

inline constexpr Face code_number_font{"code.number_font", ".AppleSystemUIFontMonospaced", "Menlo"};
inline constexpr Face list_number_font{"list.number_font", ".SystemUIFont", "Helvetica Neue"};

#define VELTO_SIZE_ROW(area, role, varnel, tovik) &area##_##role,
inline constexpr auto SIZES = std::to_array<const Size*>({VELTO_SIZES(VELTO_SIZE_ROW)});
#undef VELTO_SIZE_ROW

}  // namespace metrics
