/*
 * Two passes over one macro table build everything here: the first defines a compile-time Token
 * object for each row, the second gathers the addresses of those objects into ALL, in table order.
 * A token stores a value for each look and its ink, and nothing is resolved until it is called. A
 * call asks themes::tovik() which look is in force unless the caller passes the flag, then the
 * body in colors.cpp converts the chosen value and adapts it. Rows whose standard value is
 * from_style() hold no colour for that look, so the caller supplies it through or_style.
 */
#pragma once
// The interface colours feature code draws with, each named for its role ("area.role") and
// holding its value in both looks. Feature code asks a token for its colour rather than writing
// a literal or choosing the second look's value itself.
#include <array>
#include <cstdint>
#include <string_view>

#include "color.h"
#include "themes/look.h"

namespace colors {

// One look's value of a token: 0xRRGGBB with an alpha, or hue, saturation, lightness and alpha.
struct Value {
  // Decides which of the fields below count. When true, the colour is read from h, s, l and a;
  // when false, from rgb and a. The group that is not chosen is ignored, so a value with both
  // filled in draws only one of them and gives no warning. Each Value carries its own flag, which
  // lets a row mix the two forms: mini.table_line is black at 0.08 alpha in HSL for the standard
  // look and 0xDEE0E3 in RGB for the tovik look.
  bool hsl = false;
  // A mark only: neither the call operators nor or_style test it. Calling a marked token directly
  // in the standard look therefore still returns a colour, built from rgb 0 and alpha 0, which is
  // fully transparent black before any adaptation, so the mistake shows up as something not drawn
  // rather than as an error. In the table the mark appears only in the standard column, through
  // from_style(); the tovik column always holds a real value, so reading a marked token in that
  // look works as for other tokens.
  bool styled = false;  // the active style gives it: read through Token::or_style
  // Red sits in bits 16 to 23, green in bits 8 to 15 and blue in bits 0 to 7, and each byte is
  // divided by 255 when the token is called. For control.accent, 0x3A85F7 splits into 58, 133 and
  // 247, giving about 0.227, 0.522 and 0.969. Bits above the lowest 24 are masked away, so an
  // alpha packed into the top byte would be lost without notice; opacity has to go in the a field.
  uint32_t rgb = 0;
  // Hue is a fraction of a full turn, not degrees: 210 degrees is 210 / 360, or about 0.5833, the
  // figure many sidebar and mini rows write out directly. Saturation, lightness and alpha also run
  // from 0 to 1. Unlike the other three, a belongs to both forms, so it applies to an RGB value as
  // well. Its default of 1 makes a value opaque unless told otherwise, while from_style() sets it
  // to 0 explicitly.
  float h = 0, s = 0, l = 0, a = 1;
};
// The braces fill Value by position: hsl, styled, rgb, h, s, l, a. Reordering or inserting fields
// in the struct means changing this function and the two after it together, since bools, integers
// and floats convert into one another readily enough for some mix-ups to compile. Alpha may be
// left out for an opaque colour. Where a row takes it from a byte, it writes the division itself:
// 0x13 / 255.f is 19 / 255, about 0.075. The float suffix matters there, because 0x13 / 255 in
// integers would be 0 and the colour would vanish.
constexpr Value rgb(uint32_t v, float a = 1.f) { return {false, false, v, 0, 0, 0, a}; }
// Nothing is scaled or clamped here, so degrees must be divided by the caller: pass 240.f / 360.f,
// not 240. Alpha has no default, unlike in rgb(), so a row that leaves it out does not compile.
// With saturation 0 the hue has no effect and lightness alone sets the grey: hsl(0, 0, 1, 1) is
// opaque white, hsl(0, 0, 0, 0.5f) is half-transparent black. The function is constexpr, as are
// its neighbours, because the tokens built from it are constexpr objects.
constexpr Value hsl(float h, float s, float l, float a) { return {true, false, 0, h, s, l, a}; }
// The standard look takes this colour from the active style (which a theme file may change).
constexpr Value from_style() { return {false, true, 0, 0, 0, 0, 0}; }

// How a token meets dark mode: mapped like every interface colour, or drawn as written
// (white glyphs on a dark scrim, surfaces already dark).
enum class Ink : uint8_t { Adapted, Fixed };

// A plain aggregate with no constructor and no cached result. The look is looked up again on each
// call without a flag, so feature code should hold on to the token, or ask again when it draws,
// rather than keep the returned Hsla: a stored Hsla is just numbers and does not follow a later
// change of look. Pass the flag when a piece of interface must be drawn in a given look whatever
// the current one is. The member order matters, because the macro that defines the tokens fills
// the braces by position.
struct Token {
  // Views a string literal assembled by the macro, so it stays valid for the whole run and costs
  // no allocation. The name joins area and role with a dot, while the C++ object joins them with
  // an underscore: the row (text, on_fill) is named "text.on_fill" and used as
  // colors::text_on_fill. Since underscores may occur in either part, two different names can ask
  // for the same object: (page_width, bar) and a row (page, width_bar) would both define
  // page_width_bar, which the compiler rejects as a redefinition.
  std::string_view name;
  // The standard look's value comes first, the tovik look's second, the same order as in the
  // table. Many rows repeat one colour in both, but the two are independent: changing a shared
  // colour means editing both columns. Others really differ, such as callout.bg with 0xFFF7ED and
  // 0xFFF5EB. The member tovik also hides the function of that name inside this struct, which is
  // why the calls below are written themes::tovik(). In the same way a parameter called tovik
  // hides the member, so the definition in colors.cpp names its parameter tovik_look to be able to
  // read both.
  Value varnel, tovik;
  // One setting covers both looks; a row cannot be adapted in one and fixed in the other. It is
  // what separates tokens that hold the same colour: surface.card and surface.white are both
  // opaque white, but card goes through theme::adapt and white skips it. So two rows with equal
  // values cannot be merged without comparing their ink. Some colours have a separate token for
  // dark surfaces, such as menu.bg beside menu.bg_dark; the token does not switch between the two,
  // so the choice stays with the calling code.
  Ink ink = Ink::Adapted;
  // In the look in force.
  gui::Hsla operator()() const { return (*this)(themes::tovik()); }
  // In the tovik look when `tovik` is on, else in the standard one.
  gui::Hsla operator()(bool tovik) const;
  // In the tovik look this token's value; in the standard one `standard`, the active style's.
  gui::Hsla or_style(gui::Hsla standard) const { return or_style(themes::tovik(), standard); }
  // The two branches are not treated alike. In the tovik look the token's own value is converted
  // and, if its ink says so, adapted. In the standard look the argument is returned exactly as
  // given, with no conversion or adaptation, so it must already be the colour to draw. For code.bg
  // that means 0xF5F6F7 through theme::adapt in one case and the caller's colour untouched in the
  // other. The argument is evaluated by the caller in both looks. The styled mark is not checked,
  // so on an unmarked token the standard value in the table is passed over too.
  gui::Hsla or_style(bool tovik, gui::Hsla standard) const { return tovik ? (*this)(true) : standard; }
};

// X(area, role, ink, standard value, tovik value); the name is "area.role".
#define VELTO_COLORS(X)                                                                                                       \
  X(surface, dark, Fixed, hsl(240.f / 360.f, 0.022f, 0.176f, 1), hsl(240.f / 360.f, 0.022f, 0.176f, 1))                       \
  X(surface, white, Fixed, hsl(0, 0, 1, 1), hsl(0, 0, 1, 1))                                                                  \
  X(surface, card, Adapted, rgb(0xFFFFFF), rgb(0xFFFFFF))                                                                     \
  X(shade, black, Adapted, hsl(0, 0, 0, 1), hsl(0, 0, 0, 1))                                                                  \
  X(shade, drop, Fixed, hsl(0, 0, 0, 1), hsl(0, 0, 0, 1))                                                                     \
  X(text, on_fill, Fixed, hsl(0, 0, 1, 1), hsl(0, 0, 1, 1))                                                                   \
  X(control, dark_fill, Fixed, hsl(2.f / 3.f, 0.0222f, 0.1765f, 1), hsl(2.f / 3.f, 0.0222f, 0.1765f, 1))                      \
  X(control, accent, Adapted, rgb(0x3A85F7), rgb(0x3A85F7))                                                                   \
  X(control, accent_hover, Adapted, rgb(0x2F74E0), rgb(0x2F74E0))                                                             \
  X(control, accent_pressed, Adapted, rgb(0x2660C0), rgb(0x2660C0))                                                           \
  X(control, hover, Adapted, rgb(0xF7F7F7), rgb(0xF7F7F7))                                                                    \
  X(control, pressed, Adapted, rgb(0xF1F2F3), rgb(0xF1F2F3))                                                                  \
  X(control, check_mark, Adapted, rgb(0xFFFFFF), rgb(0xFFFFFF))                                                               \
  X(popover, bg, Adapted, rgb(0xFAFAFA), rgb(0xFAFAFA))                                                                       \
  X(sidebar, row_text, Adapted, hsl(0.5833f, 0.0882f, 0.1333f, 0.85f), hsl(0.5833f, 0.0882f, 0.1333f, 0.85f))                 \
  X(sidebar, raised_dark, Fixed, hsl(0.6667f, 0.0222f, 0.1765f, 1), hsl(0.6667f, 0.0222f, 0.1765f, 1))                        \
  X(menu, bg, Adapted, rgb(0xFFFFFF), rgb(0xFFFFFF))                                                                          \
  X(menu, bg_dark, Fixed, hsl(240.f / 360.f, 0.0222222f, 0.1764706f, 1), hsl(240.f / 360.f, 0.0222222f, 0.1764706f, 1))       \
  X(menu, border, Adapted, rgb(0xDEE0E3), rgb(0xDEE0E3))                                                                      \
  X(menu, text, Adapted, rgb(0x1F2329), rgb(0x1F2329))                                                                        \
  X(menu, shadow, Fixed, hsl(216.f / 360.f, 0.1388889f, 0.14117648f, 1), hsl(216.f / 360.f, 0.1388889f, 0.14117648f, 1))      \
  X(menu, glyph_dark, Adapted, rgb(0x2B2F36), rgb(0x2B2F36))                                                                  \
  X(field, placeholder, Adapted, rgb(0x9C9FA0), rgb(0x9C9FA0))                                                                \
  X(tip, bg, Fixed, hsl(0.6f, 0.0562f, 0.1745f, 1), hsl(0.6f, 0.0562f, 0.1745f, 1))                                           \
  X(tip, bg_dark, Fixed, hsl(0.6111f, 0.0252f, 0.2341f, 1), hsl(0.6111f, 0.0252f, 0.2341f, 1))                                \
  X(tip, bubble, Fixed, rgb(0x2A2C2F), rgb(0x2A2C2F))                                                                         \
  X(tip, bubble_dark, Fixed, rgb(0x3A3B3D), rgb(0x3A3B3D))                                                                    \
  X(tip, label_bg, Adapted, hsl(0, 0, 0.1f, 0.92f), hsl(0, 0, 0.1f, 0.92f))                                                   \
  X(toast, done, Adapted, rgb(0x00C950), rgb(0x00C950))                                                                       \
  X(toast, failed, Adapted, rgb(0xE7000B), rgb(0xE7000B))                                                                     \
  X(toast, info, Adapted, rgb(0x3A85F7), rgb(0x3A85F7))                                                                       \
  X(text, secondary, Adapted, rgb(0x737477), rgb(0x737477))                                                                   \
  X(text, hint, Adapted, rgb(0x9C9FA0), rgb(0x9C9FA0))                                                                        \
  X(text, faint, Adapted, rgb(0x88898B), rgb(0x88898B))                                                                       \
  X(text, group_title, Adapted, rgb(0x333739), rgb(0x333739))                                                                 \
  X(text, danger, Adapted, rgb(0xE7000B), rgb(0xE7000B))                                                                      \
  X(fill, soft, Adapted, rgb(0xF7F7F7), rgb(0xF7F7F7))                                                                        \
  X(surface, dark_selected, Fixed, hsl(240.f / 360.f, 0.015f, 0.394f, 1), hsl(240.f / 360.f, 0.015f, 0.394f, 1))              \
  X(control, box_border, Adapted, rgb(0x9C9FA0), rgb(0x9C9FA0))                                                               \
  X(sidebar, icon_disabled, Adapted, hsl(0.5833f, 0.0882f, 0.1333f, 0.30f), hsl(0.5833f, 0.0882f, 0.1333f, 0.30f))            \
  X(sidebar, rename_ring, Adapted, hsl(0.6005f, 0.9220f, 0.5980f, 0.6f), hsl(0.6005f, 0.9220f, 0.5980f, 0.6f))                \
  X(sidebar, rename_glow, Adapted, hsl(0.6005f, 0.9220f, 0.5980f, 0.16f), hsl(0.6005f, 0.9220f, 0.5980f, 0.16f))              \
  X(search, match, Adapted, hsl(208.2f / 360, 0.802f, 0.318f, 1), hsl(208.2f / 360, 0.802f, 0.318f, 1))                       \
  X(callout, bg, Adapted, rgb(0xFFF7ED), rgb(0xFFF5EB))                                                                       \
  X(callout, border, Adapted, rgb(0xFFD6A8), rgb(0xFED4A4))                                                                   \
  X(text, muted, Adapted, rgb(0x5C5E63), rgb(0x5C5E63))                                                                       \
  X(text, error, Adapted, rgb(0xFB2C36), rgb(0xFB2C36))                                                                       \
  X(control, danger, Adapted, rgb(0xE7000B), rgb(0xE7000B))                                                                   \
  X(control, danger_hover, Adapted, rgb(0xC10007), rgb(0xC10007))                                                             \
  X(control, danger_pressed, Adapted, rgb(0x9F0712), rgb(0x9F0712))                                                           \
  X(window, root_bg, Fixed, hsl(210.f / 360, 0.0667f, 0.9412f, 0.84f), hsl(210.f / 360, 0.0667f, 0.9412f, 0.84f))             \
  X(page_width, accent, Adapted, rgb(0x3A85F7), rgb(0x3A85F7))                                                                \
  X(page_width, bar, Adapted, rgb(0xC9CACB), rgb(0xC9CACB))                                                                   \
  X(page_width, picture, Adapted, rgb(0xF7F7F7), rgb(0xF7F7F7))                                                               \
  X(page_width, picture_selected, Adapted, rgb(0xE3EDFD), rgb(0xE3EDFD))                                                      \
  X(doc_menu, refs_hidden, Adapted, hsl(210.f / 360, 0.088f, 0.133f, 0.25f), hsl(210.f / 360, 0.088f, 0.133f, 0.25f))         \
  X(move, target_faded, Adapted, rgb(0x3A85F7, 0.4f), rgb(0x3A85F7, 0.4f))                                                    \
  X(home, card_dark, Adapted, rgb(0x2C2C2E), rgb(0x2C2C2E))                                                                   \
  X(home, pin, Adapted, rgb(0x3A85F7), rgb(0x3A85F7))                                                                         \
  X(home, faded, Adapted, hsl(210.f / 360, 0.088f, 0.133f, 0.3f), hsl(210.f / 360, 0.088f, 0.133f, 0.3f))                     \
  X(folder, paper_dark, Fixed, hsl(0.6666667f, 0.022222f, 0.176471f, 1.0f), hsl(0.6666667f, 0.022222f, 0.176471f, 1.0f))      \
  X(folder, preview_bar, Adapted, hsl(0.5833333f, 0.088235f, 0.133333f, 0.55f), hsl(0.5833333f, 0.088235f, 0.133333f, 0.55f)) \
  X(folder, glass_edge, Fixed, hsl(0, 0, 1, 1), hsl(0, 0, 1, 1))                                                              \
  X(mini, border, Adapted, hsl(0, 0, 0, 0.08f), hsl(0, 0, 0, 0.08f))                                                          \
  X(mini, checked_text, Adapted, hsl(0.5833f, 0.0882f, 0.1333f, 0.5f), hsl(0.5833f, 0.0882f, 0.1333f, 0.5f))                  \
  X(mini, faded, Adapted, hsl(0.5833f, 0.0882f, 0.1333f, 0.3f), hsl(0.5833f, 0.0882f, 0.1333f, 0.3f))                         \
  X(mini, link, Adapted, hsl(0.5782f, 0.8025f, 0.3176f, 1), hsl(0.5782f, 0.8025f, 0.3176f, 1))                                \
  X(mini, rule, Adapted, hsl(0, 0, 0, 0.06f), hsl(0, 0, 0, 0.06f))                                                            \
  X(mini, accent, Adapted, rgb(0x3A85F7), rgb(0x3A85F7))                                                                      \
  X(mini, code_bg, Adapted, rgb(0xFBFBFB), rgb(0xFBFBFB))                                                                     \
  X(mini, code_gutter, Adapted, rgb(0xF8F8F8), rgb(0xF8F8F8))                                                                 \
  X(mini, code_text, Adapted, rgb(0x303335), rgb(0x303335))                                                                   \
  X(mini, table_line, Adapted, hsl(0, 0, 0, 0.08f), rgb(0xDEE0E3))                                                            \
  X(mini, table_header, Adapted, rgb(0xF8F8F8), rgb(0xF8F8F8))                                                                \
  X(formula, placeholder, Adapted, rgb(0xF7F7F7), rgb(0xF7F7F7))                                                              \
  X(formula, placeholder_hover, Adapted, rgb(0xDEDFE0), rgb(0xDEDFE0))                                                        \
  X(formula, placeholder_pressed, Adapted, rgb(0xC9CACB), rgb(0xC9CACB))                                                      \
  X(formula, error_icon, Adapted, rgb(0xFF9200), rgb(0xFF9200))                                                               \
  X(find, hit, Adapted, rgb(0xFFF100, 0.35f), rgb(0xFFF100, 0.35f))                                                           \
  X(find, current_hit, Adapted, rgb(0xFF9200, 0.45f), rgb(0xFF9200, 0.45f))                                                   \
  X(reminder, overdue, Adapted, rgb(0xFB2C36), rgb(0xFB2C36))                                                                 \
  X(reminder, soon, Adapted, rgb(0xFF6900), rgb(0xFF6900))                                                                    \
  X(reminder, soon_icon, Adapted, rgb(0xFE9A00), rgb(0xFE9A00))                                                               \
  X(reminder, later, Adapted, rgb(0x2F74E0), rgb(0x2F74E0))                                                                   \
  X(code, plain_token, Adapted, rgb(0x8D9096), rgb(0x8D9096))                                                                 \
  X(surface, dark_card, Fixed, rgb(0x2C2C2E), rgb(0x2C2C2E))                                                                  \
  X(drag, accent, Fixed, rgb(0x1456F0), rgb(0x1456F0))                                                                        \
  X(drag, shadow, Fixed, rgb(0x1F2329), rgb(0x1F2329))                                                                        \
  X(drag, border, Fixed, rgb(0xDEE0E3), rgb(0xDEE0E3))                                                                        \
  X(scrollbar, thumb, Adapted, rgb(0x1F2329, 0.3f), rgb(0x1F2329, 0.3f))                                                      \
  X(scrollbar, thumb_active, Adapted, rgb(0x000000), rgb(0x000000))                                                           \
  X(emoji, ink, Adapted, rgb(0x1F2329), rgb(0x1F2329))                                                                        \
  X(emoji, accent, Adapted, rgb(0x1456F0), rgb(0x1456F0))                                                                     \
  X(emoji, secondary, Adapted, rgb(0x646A73), rgb(0x646A73))                                                                  \
  X(emoji, chip_border, Fixed, rgb(0x000000, 0x13 / 255.f), rgb(0x000000, 0x13 / 255.f))                                      \
  X(emoji, header_shade, Fixed, hsl(0, 0, 0, 0.05f), hsl(0, 0, 0, 0.05f))                                                     \
  X(emoji, pinned_bg, Adapted, rgb(0xFFFFFF, 0.8f), rgb(0xFFFFFF, 0.8f))                                                      \
  X(lightbox, chrome, Adapted, hsl(0.611f, 0.0697f, 0.0843f, 1), hsl(0.611f, 0.0697f, 0.0843f, 1))                            \
  X(lightbox, button_hover, Fixed, hsl(0, 0, 1, 0.12f), hsl(0, 0, 1, 0.12f))                                                  \
  X(lightbox, divider, Fixed, hsl(0, 0, 1, 0.2f), hsl(0, 0, 1, 0.2f))                                                         \
  X(lightbox, scrim, Fixed, hsl(0, 0, 0, 0.8f), hsl(0, 0, 0, 0.8f))                                                           \
  X(lightbox, spinner, Fixed, hsl(0, 0, 1, 0.6f), hsl(0, 0, 1, 0.6f))                                                         \
  X(cover, button_bg, Adapted, hsl(0, 0, 1, 0.92f), hsl(0, 0, 1, 0.92f))                                                      \
  X(cover, button_hover, Adapted, hsl(0, 0, 1, 1), hsl(0, 0, 1, 1))                                                           \
  X(cover, label_bg, Adapted, hsl(220.f / 360.f, 0.07f, 0.084f, 0.72f), hsl(220.f / 360.f, 0.07f, 0.084f, 0.72f))             \
  X(file, pdf, Adapted, rgb(0xFB2C36), rgb(0xFB2C36))                                                                         \
  X(file, word, Adapted, rgb(0x2B7FFF), rgb(0x2B7FFF))                                                                        \
  X(file, excel, Adapted, rgb(0x00BC7D), rgb(0x00BC7D))                                                                       \
  X(file, slides, Adapted, rgb(0xFF6900), rgb(0xFF6900))                                                                      \
  X(file, video, Adapted, rgb(0x8E51FF), rgb(0x8E51FF))                                                                       \
  X(file, audio, Adapted, rgb(0x00B8DB), rgb(0x00B8DB))                                                                       \
  X(file, image, Adapted, rgb(0x00BBA7), rgb(0x00BBA7))                                                                       \
  X(file, archive, Adapted, rgb(0xFE9A00), rgb(0xFE9A00))                                                                     \
  X(file, text, Adapted, rgb(0x9EA4AA), rgb(0x9EA4AA))                                                                        \
  X(file, code, Adapted, rgb(0x2B7FFF), rgb(0x2B7FFF))                                                                        \
  X(file, fold, Fixed, hsl(0, 0, 1, 0.45f), hsl(0, 0, 1, 0.45f))                                                              \
  X(file, card_hover, Adapted, rgb(0xC9CACB), rgb(0xC9CACB))                                                                  \
  X(media, spinner, Adapted, rgb(0xC9CACB), rgb(0xC9CACB))                                                                    \
  X(media, video_bg, Fixed, hsl(0, 0, 0, 1), hsl(0, 0, 0, 1))                                                                 \
  X(media, play_bg, Fixed, hsl(0, 0, 0, 0.5f), hsl(0, 0, 0, 0.5f))                                                            \
  X(media, play_hover, Fixed, hsl(0, 0, 0, 0.65f), hsl(0, 0, 0, 0.65f))                                                       \
  X(image, mask, Fixed, hsl(0, 0, 0, 0.3f), hsl(0, 0, 0, 0.3f))                                                               \
  X(image, crop_frame, Fixed, hsl(0, 0, 1, 0.8f), hsl(0, 0, 1, 0.8f))                                                         \
  X(image, crop_bar, Fixed, hsl(0, 0, 1, 1), hsl(0, 0, 1, 1))                                                                 \
  X(image, crop_bar_inner, Adapted, rgb(0x303335), rgb(0x303335))                                                             \
  X(image, handle, Fixed, hsl(0, 0, 1, 1), hsl(0, 0, 1, 1))                                                                   \
  X(menu, secondary, Adapted, rgb(0x646A73), rgb(0x646A73))                                                                   \
  X(menu, disabled, Adapted, rgb(0xBBBFC4), rgb(0xBBBFC4))                                                                    \
  X(menu, active, Adapted, rgb(0x1456F0), rgb(0x1456F0))                                                                      \
  X(menu, active_fill, Adapted, rgb(0xE0E9FF), rgb(0xE0E9FF))                                                                 \
  X(menu, selected, Adapted, rgb(0x336DF4), rgb(0x336DF4))                                                                    \
  X(menu, hover_fill, Adapted, rgb(0x1F2329, 0.08f), rgb(0x1F2329, 0.08f))                                                    \
  X(menu, hover_tint, Adapted, rgb(0x1F2329, 0.10f), rgb(0x1F2329, 0.10f))                                                    \
  X(menu, outline, Adapted, rgb(0x1F2329, 0.08f), rgb(0x1F2329, 0.08f))                                                       \
  X(menu, danger, Adapted, rgb(0xF54A45), rgb(0xF54A45))                                                                      \
  X(menu, divider, Adapted, rgb(0xDEE0E3), rgb(0xDEE0E3))                                                                     \
  X(menu, drop_shadow, Fixed, rgb(0x1F2329), rgb(0x1F2329))                                                                   \
  X(menu, swatch_fill, Adapted, rgb(0x1F2329, 0x0D / 255.f), rgb(0x1F2329, 0x0D / 255.f))                                     \
  X(menu, field_placeholder, Adapted, rgb(0xBBBFC4), rgb(0xBBBFC4))                                                           \
  X(menu, field_border, Adapted, hsl(210.f / 360.f, 0.068f, 0.827f, 1), hsl(210.f / 360.f, 0.068f, 0.827f, 1))                \
  X(menu, field_focus, Adapted, rgb(0x336DF4), rgb(0x336DF4))                                                                 \
  X(menu, field_hint, Adapted, rgb(0x8F959E), rgb(0x8F959E))                                                                  \
  X(toolbar, divider, Adapted, rgb(0xDEE0E3), rgb(0xDEE0E3))                                                                  \
  X(handle, open_fill, Adapted, rgb(0xEFF0F1), rgb(0xEFF0F1))                                                                 \
  X(size_picker, corner, Adapted, rgb(0xE0E9FF), rgb(0xE0E9FF))                                                               \
  X(size_picker, chosen, Adapted, rgb(0x94B4FF), rgb(0x94B4FF))                                                               \
  X(size_picker, cell, Adapted, rgb(0xF2F3F5), rgb(0xF2F3F5))                                                                 \
  X(size_picker, cell_border, Adapted, rgb(0xEFF0F1), rgb(0xEFF0F1))                                                          \
  X(block_icon, text, Adapted, rgb(0x336DF4), rgb(0x336DF4))                                                                  \
  X(block_icon, list, Adapted, rgb(0x5B65F5), rgb(0x5B65F5))                                                                  \
  X(block_icon, code, Adapted, rgb(0x35BD4B), rgb(0x35BD4B))                                                                  \
  X(block_icon, callout, Adapted, rgb(0xFF811A), rgb(0xFF811A))                                                               \
  X(block_icon, image, Adapted, rgb(0xFFC60A), rgb(0xFFC60A))                                                                 \
  X(block_icon, table, Adapted, rgb(0x2DBEAB), rgb(0x2DBEAB))                                                                 \
  X(block_icon, file, Adapted, rgb(0x1295CA), rgb(0x1295CA))                                                                  \
  X(block_icon, raw, Adapted, rgb(0x2B2F36), rgb(0x2B2F36))                                                                   \
  X(font_color, plain, Adapted, rgb(0x1F2329), rgb(0x1F2329))                                                                 \
  X(font_color, gray, Adapted, rgb(0x8F959E), rgb(0x8F959E))                                                                  \
  X(font_color, red, Adapted, rgb(0xD83931), rgb(0xD83931))                                                                   \
  X(font_color, orange, Adapted, rgb(0xDE7802), rgb(0xDE7802))                                                                \
  X(font_color, yellow, Adapted, rgb(0xDC9B04), rgb(0xDC9B04))                                                                \
  X(font_color, green, Adapted, rgb(0x2EA121), rgb(0x2EA121))                                                                 \
  X(font_color, blue, Adapted, rgb(0x245BDB), rgb(0x245BDB))                                                                  \
  X(font_color, purple, Adapted, rgb(0x6425D0), rgb(0x6425D0))                                                                \
  X(find, button_disabled, Adapted, hsl(0.6005f, 0.922f, 0.598f, 0.4f), hsl(0.6005f, 0.922f, 0.598f, 0.4f))                   \
  X(find, button_disabled_border, Adapted, hsl(0.6005f, 0.922f, 0.598f, 0.f), hsl(0.6005f, 0.922f, 0.598f, 0.f))              \
  X(find, button_border, Adapted, hsl(0, 0, 0, 0.075f), hsl(0, 0, 0, 0.075f))                                                 \
  X(find, close_hover, Adapted, rgb(0x1F2329, 0x1A / 255.f), rgb(0x1F2329, 0x1A / 255.f))                                     \
  X(outline, row_hover, Adapted, rgb(0x1F2329, 0x0F / 255.f), rgb(0x1F2329, 0x0F / 255.f))                                    \
  X(outline, row_pressed, Adapted, rgb(0x1F2329, 0x1F / 255.f), rgb(0x1F2329, 0x1F / 255.f))                                  \
  X(outline, toggle_hover, Adapted, rgb(0x3A85F7), rgb(0x3A85F7))                                                             \
  X(outline, panel_bg, Adapted, hsl(0, 0, 1, 0.96f), hsl(0, 0, 1, 0.96f))                                                     \
  X(control, hover_border, Fixed, rgb(0x000000, 0x29 / 255.f), rgb(0x000000, 0x29 / 255.f))                                   \
  X(control, accent_disabled, Adapted, rgb(0x3A85F7, 0.4f), rgb(0x3A85F7, 0.4f))                                              \
  X(countdown, field_fill, Adapted, rgb(0xF1F2F3), rgb(0xF1F2F3))                                                             \
  X(countdown, stamp_text, Adapted, rgb(0x9C9FA0), rgb(0x9C9FA0))                                                             \
  X(countdown, scrim, Fixed, hsl(0, 0, 0, 0.55f), hsl(0, 0, 0, 0.55f))                                                        \
  X(countdown, ticker_shade, Fixed, hsl(0, 0, 1, 0.15f), hsl(0, 0, 1, 0.15f))                                                 \
  X(countdown, fallback, Adapted, rgb(0xFE9A00), rgb(0xFE9A00))                                                               \
  X(code, divider, Adapted, from_style(), rgb(0x1F2329, 0.15f))                                                               \
  X(code, chip_hover, Adapted, from_style(), rgb(0x1F2329, 0.1f))                                                             \
  X(code, chip_pressed, Adapted, rgb(0x1F2329, 0.2f), rgb(0x1F2329, 0.2f))                                                    \
  X(code, caption, Adapted, from_style(), rgb(0x646A73))                                                                      \
  X(code, hover_ring, Adapted, from_style(), rgb(0xC2D4FF))                                                                   \
  X(code, selected_border, Adapted, from_style(), rgb(0x336DF4))                                                              \
  X(code, border, Adapted, from_style(), rgb(0xDEE0E3))                                                                       \
  X(code, bg, Adapted, from_style(), rgb(0xF5F6F7))                                                                           \
  X(code, hover_border, Adapted, rgb(0xC9CACB), rgb(0x336DF4))                                                                \
  X(code, language, Adapted, from_style(), rgb(0x1F2329))                                                                     \
  X(code, fold_hover, Adapted, from_style(), rgb(0x1F2329, 0.08f))                                                            \
  X(code, text, Adapted, from_style(), rgb(0x2B2F36))                                                                         \
  X(code, line_number, Adapted, from_style(), rgb(0x646A73))                                                                  \
  X(code, glyph_dark, Adapted, rgb(0x2B2F36), rgb(0x2B2F36))                                                                  \
  X(quote, bar, Adapted, from_style(), rgb(0xBBBFC4))                                                                         \
  X(quote, text, Adapted, rgb(0x646A73), rgb(0x646A73))                                                                       \
  X(callout, selected_border, Adapted, from_style(), rgb(0x336DF4))                                                           \
  X(callout, hover_ring, Adapted, from_style(), rgb(0xC2D4FF))                                                                \
  X(callout, hover_fill, Adapted, from_style(), rgb(0x1F2329, 0.08f))                                                         \
  X(divider, line, Adapted, rgb(0x1F2329), rgb(0x1F2329))                                                                     \
  X(raw, bg, Adapted, from_style(), rgb(0xF5F6F7))                                                                            \
  X(raw, text, Adapted, from_style(), rgb(0x646A73))                                                                          \
  X(list, marker, Adapted, from_style(), rgb(0x1456F0))                                                                       \
  X(list, marker_hover, Adapted, from_style(), rgb(0x1F2329, 0.08f))                                                          \
  X(todo, box_fill, Adapted, from_style(), rgb(0xFFFFFF))                                                                     \
  X(todo, box_fill_dark, Fixed, hsl(0.666667f, 0.022222f, 0.176471f, 1.0f), hsl(0.666667f, 0.022222f, 0.176471f, 1.0f))       \
  X(todo, box_border, Adapted, from_style(), rgb(0x1F2329))                                                                   \
  X(todo, box_hover, Adapted, rgb(0x1456F0), rgb(0x1456F0))                                                                   \
  X(todo, check, Adapted, from_style(), rgb(0x336DF4))                                                                        \
  X(todo, check_default, Fixed, hsl(0, 0, 1, 1), hsl(0, 0, 1, 1))                                                             \
  X(todo, done_area, Adapted, from_style(), hsl(0.6f, 0.069767f, 0.421569f, 0.05f))                                           \
  X(block, selected_border, Adapted, from_style(), rgb(0x336DF4))                                                             \
  X(block, placeholder, Adapted, from_style(), rgb(0x8F959E))                                                                 \
  X(list, number, Adapted, from_style(), rgb(0x1456F0))                                                                       \
  X(todo, done_text, Adapted, rgb(0x646A73, 0xB3 / 255.f), rgb(0x646A73, 0xB3 / 255.f))                                       \
  X(ghost_table, line, Adapted, rgb(0xDEE0E3), rgb(0xDEE0E3))                                                                 \
  X(ghost_table, header, Adapted, rgb(0xF2F3F5), rgb(0xF2F3F5))                                                               \
  X(grid, drag_badge, Adapted, hsl(0.611111f, 0.069767f, 0.084314f, 0.75f), hsl(0.611111f, 0.069767f, 0.084314f, 0.75f))      \
  X(grid, add_dot, Adapted, rgb(0xC9CACB), rgb(0xC9CACB))                                                                     \
  X(table, scroll_shade, Fixed, hsl(0, 0, 0, 0.05f), hsl(0, 0, 0, 0.05f))                                                     \
  X(text, on_accent, Adapted, rgb(0xFFFFFF), rgb(0xFFFFFF))                                                                  

// Turns a row into one definition. The row (surface, white, Fixed, ...) becomes an object
// surface_white with the name "surface.white", formed from three adjacent literals the compiler
// joins. A row lists its ink before the values, while Token keeps ink last, so the macro puts them
// in member order; it also adds the Ink:: prefix, letting rows write just Fixed or Adapted. Commas
// inside hsl(...) or rgb(...) do not split the arguments, because the parentheses protect them.
// With inline, the source files that include this header share one object per token, so its
// address is the same everywhere.
#define VELTO_COLOR_TOKEN(area, role, ink, varnel, tovik) \
  inline constexpr Token area##_##role{#area "." #role, varnel, tovik, Ink::ink};
// Has to stand after Value, its three makers, Ink and Token, since each row expands to code that
// uses them, and before ALL, which takes the addresses of the objects defined here. Adding a row
// to the table is enough to get both the token and its entry in ALL, whose length to_array works
// out; a repeated area and role fails to compile. Entries of ALL follow the table, where areas are
// not kept together: surface, text and control rows turn up in several places, so code that walks
// ALL cannot count on an area being one unbroken run.
VELTO_COLORS(VELTO_COLOR_TOKEN)
#undef VELTO_COLOR_TOKEN

#define VELTO_COLOR_ROW(area, role, ink, varnel, tovik) &area##_##role,
inline constexpr auto ALL = std::to_array<const Token*>({VELTO_COLORS(VELTO_COLOR_ROW)});
#undef VELTO_COLOR_ROW

}  // namespace colors
