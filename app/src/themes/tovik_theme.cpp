/*
 * Gives the tovik look its colours. The token list expands into accessors that pass only the tovik
 * columns to theme::ca, while colours looked up by name in the core palette go through raw and
 * then theme::adapt. A name the palette lacks stays empty all the way out. bg_color takes its own
 * path, because it needs theme::mark in place of adapt.
 */
#include "themes/tovik_theme.h"

#include "themes/theme.h"

namespace tovik_theme {

#define VELTO_DEFINE_TOKEN(name, vr, va, tr, ta) \
  gui::Hsla Theme::name() { return theme::ca(tr, ta); }
VELTO_TOKENS(VELTO_DEFINE_TOKEN)
#undef VELTO_DEFINE_TOKEN

gui::Hsla Theme::icon() { return theme::dark() ? c(0x2B2F36) : theme::Theme::icon(); }

gui::Hsla c(uint32_t rgb) { return theme::c(rgb); }

namespace {
// Scales the channels from 0..255 to 0..1; alpha is passed on as it is, being a fraction already.
gui::Hsla raw(const palette::Rgba& c) {
  return gui::Rgba{float(c.r) / 255.f, float(c.g) / 255.f, float(c.b) / 255.f, c.a}.to_hsla();
}
std::optional<gui::Hsla> via(std::optional<palette::Rgba> c) {
  if (!c) return std::nullopt;
  return hsla(*c);
}
}  // namespace

gui::Hsla hsla(const palette::Rgba& c) { return theme::adapt(raw(c)); }

std::optional<gui::Hsla> text_color(std::string_view name) { return via(palette::text_color(name)); }
std::optional<gui::Hsla> block_bg(std::string_view name) { return via(palette::block_bg(name)); }
std::optional<gui::Hsla> callout_bg(std::string_view name) { return via(palette::callout_bg(name)); }
std::optional<gui::Hsla> callout_border(std::string_view name) { return via(palette::callout_border(name)); }
std::optional<gui::Hsla> bg_swatch(std::string_view name) { return via(palette::bg_swatch(name)); }
std::optional<gui::Hsla> bg_color(std::string_view name) {
  auto c = palette::bg_color(name);
  if (!c) return std::nullopt;
  return theme::mark(raw(*c));
}

std::vector<gui::BoxShadow> shadow_s4_down() {
  bool d = theme::dark();
  // Picks the alpha for the current mode; each dark value used below is three times its light one.
  auto shade = [d](float light, float dark) {
    gui::Hsla base = gui::rgb(0x1F2329);
    return base.alpha(d ? dark : light);
  };
  return {{shade(.04f, .12f), {0, 8}, 24, 8}, {shade(.04f, .12f), {0, 6}, 12, 0}, {shade(.06f, .18f), {0, 4}, 8, -8}};
}

}  // namespace tovik_theme
