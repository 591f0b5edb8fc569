#include "ui/editor_ui.h"

#include <string>

#include "themes/theme.h"
#include "themes/tovik_theme.h"

namespace editor_ui {

namespace {

gui::Div card(gui::Point shadow_offset, float blur) {
  const bool dark = theme::dark();
  gui::Hsla shadow = gui::hsla(216.f / 360.f, 0.1388889f, 0.14117648f, dark ? 0.3f : 0.1f);
  return gui::div()
      .bg(dark ? gui::hsla(240.f / 360.f, 0.0222222f, 0.1764706f, 1) : tovik_theme::c(0xFFFFFF))
      .border(1)
      .border_color(tovik_theme::c(0xDEE0E3))
      .rounded(6)
      .shadow({gui::BoxShadow{shadow, shadow_offset, blur, 0}})
      .font_family(".SystemUIFont")
      .text_color(tovik_theme::c(0x1F2329));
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
  return icon(name, theme::dark() ? tovik_theme::c(0x2B2F36) : theme::Theme::icon(), size);
}

gui::Div panel() { return card({0, 6}, 24); }
gui::Div popover() { return card({0, 4}, 8); }

}  // namespace editor_ui
