/*
 * Answers the editor's requests for colours, heading fonts and spacing, mostly from the active
 * style. Fixed colours go through token(), which prefers the style's override to the built-in
 * default. Named colours try the style's palette first, then the tovik look if it is on, then the
 * general theme. No result is stored here.
 */
#include "themes/editor_theme.h"

#include "themes/look.h"
#include "themes/theme.h"
#include "themes/themes.h"
#include "themes/tovik_theme.h"

namespace editor_theme {

namespace {

// The index must be valid in both the style's tokens and themes::TOKENS, since one number
// addresses both. Only an override passes through theme::adapt. Holding s keeps the style alive
// while o refers into it.
gui::Hsla token(int index) {
  auto s = style();
  if (const auto& o = s->tokens[index]) return theme::adapt(*o);
  return themes::TOKENS[index]();
}

// Clamps the level to 1..9 so that it fits one digit: level 0 with "size" gives "h1.size", level
// 12 gives "h9.size".
std::string key(uint8_t level, std::string_view ending) {
  int n = level == 0 ? 1 : level > 9 ? 9 : level;
  std::string k = "h";
  k += static_cast<char>('0' + n);
  k += '.';
  k.append(ending);
  return k;
}

// Strips at most one prefix, so "light-red" becomes "red". The result points into the caller's
// characters and must not outlive them.
std::string_view without_prefix(std::string_view name) {
  if (name.size() >= 6 && name.starts_with("light-")) return name.substr(6);
  if (name.size() >= 7 && name.starts_with("medium-")) return name.substr(7);
  return name;
}

bool tovik() { return themes::tovik(); }

}  // namespace

std::shared_ptr<const themes::Style> style() { return themes::active(); }

gui::Hsla Theme::text() { return token(0); }
gui::Hsla Theme::text_caption() { return token(1); }
gui::Hsla Theme::text_placeholder() { return token(2); }
gui::Hsla Theme::text_disabled() { return token(4); }
gui::Hsla Theme::primary() { return token(8); }
gui::Hsla Theme::primary_500() { return token(9); }
gui::Hsla Theme::bg_body() { return token(11); }
gui::Hsla Theme::line_divider() { return token(13); }
gui::Hsla Theme::line_border() { return token(14); }
gui::Hsla Theme::fill_hover_strong() { return token(16); }
gui::Hsla Theme::code_hover_ring() { return token(32); }
gui::Hsla Theme::danger() { return token(42); }

gui::Hsla Theme::icon() {
  if (!theme::dark()) return theme::Theme::icon();
  return token(5);  // text_code
}

std::optional<gui::Hsla> text_color(std::string_view name) {
  if (auto c = style()->palette("color", name)) return c;
  // With tovik on, its answer is final, even when empty.
  if (tovik()) return tovik_theme::text_color(name);
  auto shades = theme::hue::of(name);
  if (!shades) return std::nullopt;
  return theme::c(shades->text);
}

std::optional<gui::Hsla> block_bg(std::string_view name) {
  if (auto c = style()->palette("background", name)) return c;
  if (tovik()) return tovik_theme::block_bg(name);
  return theme::block_bg(name);
}

std::optional<gui::Hsla> callout_bg(std::string_view name) {
  if (auto c = style()->palette("callout", name)) return c;
  if (tovik()) return tovik_theme::callout_bg(name);
  return theme::block_bg(name);
}

std::optional<gui::Hsla> callout_border(std::string_view name) {
  // Only the palette lookup uses the shortened name; the fallbacks get the full one.
  if (auto c = style()->palette("border", without_prefix(name))) return c;
  if (tovik()) return tovik_theme::callout_border(name);
  return theme::callout_border(name);
}

// True skips the style's palette; false takes the usual path, which can still reach tovik.
std::optional<gui::Hsla> text_color_in(bool tovik_look, std::string_view name) {
  return tovik_look ? tovik_theme::text_color(name) : text_color(name);
}
std::optional<gui::Hsla> callout_bg_in(bool tovik_look, std::string_view name) {
  return tovik_look ? tovik_theme::callout_bg(name) : callout_bg(name);
}
std::optional<gui::Hsla> callout_border_in(bool tovik_look, std::string_view name) {
  return tovik_look ? tovik_theme::callout_border(name) : callout_border(name);
}

std::string heading_font(uint8_t level) { return style()->font(key(level, "font")); }
std::optional<gui::Hsla> heading_color(uint8_t level) { return style()->color(key(level, "color")); }
float heading_weight(uint8_t level) { return style()->num(key(level, "weight")); }

Metrics heading_metrics(uint8_t level) {
  // One held style supplies all four numbers, so they can't mix two styles.
  auto s = style();
  return {s->num(key(level, "size")), s->num(key(level, "line")), s->num(key(level, "mt")), s->num(key(level, "mb"))};
}

Metrics title() {
  auto s = style();
  return {s->num("title.size"), s->num("title.line"), 0, 0};
}

}  // namespace editor_theme
