#pragma once
// Small builders and colours shared by the sidebar's elements.
#include <optional>
#include <string>
#include <string_view>

#include "gui.h"
#include "tooltip.h"
#include "themes/colors.h"
#include "themes/theme.h"
#include "themes/tovik_theme.h"

namespace sidebar::chrome {

inline gui::Hsla black_a(float a) { return colors::shade_black().alpha(a); }
inline gui::Hsla icon_colour() { return theme::Theme::icon(); }
inline gui::Hsla ink() { return theme::ink(); }
// #1F2225 at alpha 0.85: the text of rows that are not current.
inline gui::Hsla row_ink() { return colors::sidebar_row_text(); }
inline gui::Hsla accent() { return colors::control_accent(); }
inline bool dark_mode() { return theme::dark(); }
// White, or the dark surface colour (not adapted again).
inline gui::Hsla raised_surface() {
  return dark_mode() ? colors::sidebar_raised_dark() : colors::surface_card();
}

// "icons/<name>.svg", size × size, tinted.
inline gui::Svg icon(std::string_view name, gui::Hsla colour, float size) {
  return gui::svg().path("icons/" + std::string(name) + ".svg").size(gui::px(size)).flex_none().text_color(colour);
}

// The tooltip text of a control: the label, and the shortcut in full-width brackets.
std::string tip_text(std::string_view label, std::optional<std::string_view> shortcut = std::nullopt);

// The bubble shown for a control.
struct TipView {
  std::string text;
  gui::AnyElement render(gui::Window& window, gui::EntityCx<TipView>& cx);
};
gui::TooltipBuilder tip_builder(std::string text);

// Attaches the tooltip: the label through the interface language, then the shortcut.
template <class D>
D tip(D el, std::string_view label, std::optional<std::string_view> shortcut = std::nullopt) {
  return std::move(el).tooltip(tip_builder(tip_text(label, shortcut)));
}

}  // namespace sidebar::chrome
