/*
 * Builds the editor's floating cards and tinted icons; both kinds of card come from one builder
 * and differ only in shadow offset and blur, and light or dark colours are picked at each call, so
 * an element built before a theme change keeps its old ones.
 */
#include "ui/editor_ui.h"

#include <string>

#include "themes/colors.h"
#include "themes/theme.h"
#include "themes/tovik_theme.h"

namespace editor_ui {

namespace {

gui::Div card(gui::Point shadow_offset, float blur) {
  const bool dark = theme::dark();
  // The dark look takes three times the shadow alpha, 0.3 against 0.1.
  gui::Hsla shadow = colors::menu_shadow().alpha(dark ? 0.3f : 0.1f);
  return gui::div()
      .bg(dark ? colors::menu_bg_dark() : colors::menu_bg())
      .border(1)
      .border_color(colors::menu_border())
      .rounded(6)
      .shadow({gui::BoxShadow{shadow, shadow_offset, blur, 0}})
      .font_family(".SystemUIFont")
      .text_color(colors::menu_text());
}

}  // namespace

gui::Svg icon(std::string_view name, gui::Hsla colour, float size) {
  return gui::svg()
      .path("editor-icons/" + std::string(name) + ".svg")
      .size(gui::px(size))
      .flex_none()
      .text_color(colour);
}

gui::Svg menu_glyph(std::string_view name, float size) {
  return icon(name, theme::dark() ? colors::menu_glyph_dark() : theme::Theme::icon(), size);
}

gui::Div panel() { return card({0, 6}, 24); }
gui::Div popover() { return card({0, 4}, 8); }

}  // namespace editor_ui
