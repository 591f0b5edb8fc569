/*
 * Keeps the interface colours in one macro list, so that the table and the palettes cannot drift
 * apart in names or order. Each user passes its own X: tokens.cpp builds a row of TOKENS from a
 * name, while the tovik palette expands the list once to declare its accessors and once to define
 * them. A new token therefore needs a row here, a matching accessor in theme::Theme, and a higher
 * TOKEN_COUNT. Inserting a row anywhere but at the end shifts the index of every later token, and
 * with it the override slots.
 */
#pragma once
// The 62 interface colour tokens: name, varnel value, tovik value (0xRRGGBB and alpha).
// A token's position here is its index in themes::TOKENS and its slot in a style's
// token overrides, so the order is fixed.
#include <array>
#include <string_view>

#include "color.h"

// X(name, varnel_rgb, varnel_alpha, tovik_rgb, tovik_alpha)
#define VELTO_TOKENS(X)                                        \
  X(text, 0x1F2225, 1.f, 0x1F2329, 1.f)                        \
  X(text_caption, 0x737477, 1.f, 0x646A73, 1.f)                \
  X(text_placeholder, 0x9C9FA0, 1.f, 0x8F959E, 1.f)            \
  X(block_placeholder, 0x1F2225, .25f, 0xBBBFC4, 1.f)          \
  X(text_disabled, 0x1F2225, .3f, 0xBBBFC4, 1.f)               \
  X(text_code, 0x303335, 1.f, 0x2B2F36, 1.f)                   \
  X(link, 0x105592, 1.f, 0x336DF4, 1.f)                        \
  X(link_hover, 0x144571, 1.f, 0x245BDB, 1.f)                  \
  X(primary, 0x3A85F7, 1.f, 0x1456F0, 1.f)                     \
  X(primary_500, 0x3A85F7, 1.f, 0x336DF4, 1.f)                 \
  X(primary_fill_1, 0xF0F5FE, 1.f, 0xF0F4FF, 1.f)              \
  X(bg_body, 0xFFFFFF, 1.f, 0xFFFFFF, 1.f)                     \
  X(bg_overlay, 0xF7F7F7, 1.f, 0xF5F6F7, 1.f)                  \
  X(line_divider, 0x000000, .06f, 0x1F2329, .15f)              \
  X(line_border, 0x000000, .08f, 0xDEE0E3, 1.f)                \
  X(fill_hover, 0x000000, .045f, 0x1F2329, .08f)               \
  X(fill_hover_strong, 0x000000, .06f, 0x1F2329, .1f)          \
  X(fill_pressed, 0x000000, .09f, 0x1F2329, .12f)              \
  X(fill_turninto_active, 0xE3EDFD, 1.f, 0xE0E9FF, 1.f)        \
  X(selection, 0x3A85F7, .24f, 0x1456F0, .18f)                 \
  X(block_hover, 0x3A85F7, .08f, 0x1456F0, .1f)                \
  X(block_selected, 0x3A85F7, .14f, 0x1456F0, .18f)            \
  X(handle_active, 0x000000, .06f, 0xEFF0F1, 1.f)              \
  X(size_cell, 0xF7F7F7, 1.f, 0xF2F3F5, 1.f)                   \
  X(size_cell_border, 0xEAEBEB, 1.f, 0xEFF0F1, 1.f)            \
  X(size_cell_active, 0x9CC0FA, 1.f, 0x94B4FF, 1.f)            \
  X(size_cell_disabled, 0xE3EDFD, 1.f, 0xE0E9FF, 1.f)          \
  X(swatch_border, 0x000000, .08f, 0x1F2329, .08f)             \
  X(block_bg_area, 0x000000, .03f, 0x646A73, .05f)             \
  X(todo_done, 0x1F2225, .5f, 0x646A73, .7f)                   \
  X(scrollbar_thumb, 0x000000, .22f, 0x1F2329, .3f)            \
  X(shadow, 0x000000, .08f, 0x1F2329, .1f)                     \
  X(code_hover_ring, 0x3A85F7, .35f, 0xC2D4FF, 1.f)            \
  X(quote_bar, 0x1F2225, .82f, 0xBBBFC4, 1.f)                  \
  X(caret, 0x3A85F7, 1.f, 0x1F2329, 1.f)                       \
  X(pinned, 0x3A85F7, 1.f, 0x10A893, 1.f)                      \
  X(table_header, 0xF8F8F8, 1.f, 0xF2F3F5, 1.f)                \
  X(table_line, 0x000000, .09f, 0x000000, .09f)                \
  X(table_bar_hover, 0xDEDFE0, 1.f, 0xDEE0E3, 1.f)             \
  X(table_bar_selected, 0xC6DAFC, 1.f, 0xC5D3FB, 1.f)          \
  X(danger_bar, 0xFF6467, 1.f, 0xFF7570, 1.f)                  \
  X(danger_cell, 0xFEF2F2, 1.f, 0xFEF0F0, 1.f)                 \
  X(danger, 0xE7000B, 1.f, 0xF54A45, 1.f)                      \
  X(window, 0xEFF0F1, .84f, 0xEFF0F1, .84f)                    \
  X(sidebar_text, 0x1F2225, .85f, 0x1F2225, .85f)              \
  X(sidebar_hover, 0x000000, .045f, 0x000000, .045f)           \
  X(sidebar_selected, 0x000000, .072f, 0x000000, .072f)        \
  X(sidebar_section, 0x333739, 1.f, 0x333739, 1.f)             \
  X(button_border, 0x000000, .075f, 0x000000, .075f)           \
  X(code_chip, 0xF8F8F8, 1.f, 0xF8F8F8, 1.f)                   \
  X(code_chip_border, 0xE2E3E3, 1.f, 0xE2E3E3, 1.f)            \
  X(code_bg, 0xFBFBFB, 1.f, 0xFBFBFB, 1.f)                     \
  X(code_gutter, 0xF8F8F8, 1.f, 0xF8F8F8, 1.f)                 \
  X(code_gutter_line, 0xE8E8E8, 1.f, 0xE8E8E8, 1.f)            \
  X(code_border, 0xEAEBEB, 1.f, 0xEAEBEB, 1.f)                 \
  X(code_line_number, 0xC2C2C3, 1.f, 0xC2C2C3, 1.f)            \
  X(caption, 0x7E8287, 1.f, 0x7E8287, 1.f)                     \
  X(menu_highlight, 0x3A85F7, 1.f, 0x3A85F7, 1.f)              \
  X(popover_bg, 0xFAFAFA, 1.f, 0xFAFAFA, 1.f)                  \
  X(separator_dots, 0x1F2225, .5f, 0x1F2225, .5f)              \
  X(todo_box, 0x000000, .22f, 0x000000, .22f)                  \
  X(code_text, 0x4C4D50, 1.f, 0x4C4D50, 1.f)

// Declares a palette's accessor of each token, inside its struct:
// VELTO_TOKENS(VELTO_DECLARE_TOKEN).
#define VELTO_DECLARE_TOKEN(name, vr, va, tr, ta) static gui::Hsla name();

namespace themes {

// One row of the token table: its name and the two palettes' accessors (tovik first).
struct Token {
  // Views the literal made by stringising the macro's name argument, which lives as long as the
  // program, so the view cannot dangle.
  std::string_view name;
  // A plain function pointer is enough because the palette accessors are static members. Rows are
  // filled by position and both pointers have the same type, so swapping these two fields would
  // still compile but exchange the looks.
  gui::Hsla (*tovik)();
  // Called by operator() whenever themes::tovik() is false. For the first row, text, this is
  // theme::Theme::text.
  gui::Hsla (*varnel)();
  // In the look in force.
  gui::Hsla operator()() const;
};

// Must equal the number of rows in VELTO_TOKENS. With more rows than this the table does not
// compile; with fewer it does, but the tail is zero-filled: 61 rows would leave TOKENS[61] with an
// empty name and null accessors, and calling it would crash.
inline constexpr size_t TOKEN_COUNT = 62;
// Holds accessors, not colours, so each call works the colour out afresh and a change of look
// needs no rebuild of the table.
extern const std::array<Token, TOKEN_COUNT> TOKENS;

// The row of a token name (exact, case-sensitive), or -1.
int token_index(std::string_view name);

}  // namespace themes
