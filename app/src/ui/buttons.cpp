/*
 * Builds the small controls shared across the interface: icons, buttons, dialog and popover
 * surfaces, check marks and menu rows. Each function returns an unfinished element, and the caller
 * chains on click handlers, children or further style. Colours are read from the theme while an
 * element is built, so the light or dark choice is made at that moment. The filled buttons share
 * push_button for their shape, and the translucent tints come from black_a.
 */
#include "ui/buttons.h"


#include "base/localize.h"
#include "themes/colors.h"
#include "themes/theme.h"
#include "themes/tovik_theme.h"
#include "window.h"

namespace ui {

namespace {
const gui::Hsla WHITE = colors::surface_white();

gui::Hsla white_or_dark() {
  return theme::dark() ? colors::surface_dark() : colors::surface_white();
}
}

gui::Hsla dark_surface() { return colors::control_dark_fill(); }
gui::Hsla surface_fill() { return theme::dark() ? dark_surface() : WHITE; }
gui::Hsla black_a(float alpha) { return colors::shade_black().alpha(alpha); }
// The dark theme takes a heavier veil, 0.45 against 0.25.
gui::Hsla scrim() { return colors::shade_drop().alpha(theme::dark() ? 0.45f : 0.25f); }

// The name carries neither folder nor extension: "x" loads icons/x.svg. The text colour tints the
// drawing, and flex_none keeps a tight row from squeezing it.
gui::Svg icon(std::string_view name, gui::Hsla colour, float size) {
  return gui::svg()
      .path("icons/" + std::string(name) + ".svg")
      .size(gui::px(size))
      .flex_none()
      .text_color(colour);
}

// Wrapped in no_drag so that it can sit in a title bar and still be clicked. The tint doubles from
// hover to press, 0.045 to 0.09.
gui::Div header_icon(gui::ElementId id, std::string_view icon_name) {
  return no_drag(gui::div()
                     .id(std::move(id))
                     .size(gui::px(32))
                     .flex_none()
                     .rounded(8)
                     .flex_row()
                     .items_center()
                     .justify_center()
                     .cursor(gui::CursorStyle::PointingHand)
                     .hover([](gui::StyleRefinement& s) { s.bg(black_a(0.045f)); })
                     .active([](gui::StyleRefinement& s) { s.bg(black_a(0.09f)); })
                     .child(icon(icon_name, theme::Theme::icon(), 18)));
}

// The radius far exceeds half of the 18 px side, so the shape is a full circle.
gui::Div close_button(gui::ElementId id) {
  return gui::div()
      .id(std::move(id))
      .size(gui::px(18))
      .flex_none()
      .rounded(9999)
      .flex_row()
      .items_center()
      .justify_center()
      .cursor(gui::CursorStyle::PointingHand)
      .bg(black_a(0.26f))
      .hover([](gui::StyleRefinement& s) { s.bg(black_a(0.36f)); })
      .child(icon("x", WHITE, 16));
}

namespace {

// Holds what the primary and secondary buttons have in common. It sets no fill, text colour or
// label, so each caller has to add them.
gui::Div push_button(gui::ElementId id) {
  return gui::div()
      .id(std::move(id))
      .flex_none()
      .h(gui::px(30))
      .px_(16)
      .flex_row()
      .items_center()
      .justify_center()
      .cursor(gui::CursorStyle::PointingHand)
      .rounded(9)
      .shadow(theme::shadow_button())
      .text_size(13)
      .line_height(20);
}

}  // namespace

// The label is localised here, so callers pass the source text and not a translated one.
gui::Div primary_button(gui::ElementId id, std::string_view label) {
  return push_button(std::move(id))
      .bg(colors::control_accent())
      .hover([](gui::StyleRefinement& s) { s.bg(colors::control_accent_hover()); })
      .active([](gui::StyleRefinement& s) { s.bg(colors::control_accent_pressed()); })
      .font_weight(600)
      .text_color(WHITE)
      .child(settings::label(label));
}

// Unlike the primary button it draws a border, since its fill is the plain surface colour.
gui::Div secondary_button(gui::ElementId id, std::string_view label) {
  return push_button(std::move(id))
      .bg(surface_fill())
      .border(1)
      .border_color(theme::Theme::button_border())
      .hover([](gui::StyleRefinement& s) { s.bg(colors::control_hover()); })
      .active([](gui::StyleRefinement& s) { s.bg(colors::control_pressed()); })
      .text_color(theme::ink())
      .child(settings::label(label));
}

gui::Div pill() {
  return gui::div()
      .flex_none()
      .rounded(12)
      .bg(surface_fill())
      .border(1)
      .border_color(theme::Theme::button_border())
      .shadow(theme::shadow_button());
}

// Sets no size or padding, so the caller decides both. Font and text colour are set on the root
// for the content to inherit.
gui::Div dialog(gui::ElementId id) {
  return gui::div()
      .id(std::move(id))
      .occlude()
      .rounded(16)
      .bg(surface_fill())
      .shadow(theme::shadow_dialog())
      .font_family(".SystemUIFont")
      .text_color(theme::ink());
}

// In the light theme this uses its own popover fill, not the white of surface_fill; in the dark
// theme the two match.
gui::Div popover() {
  return gui::div()
      .bg(theme::dark() ? dark_surface() : colors::popover_bg())
      .border(1)
      .border_color(black_a(0.08f))
      .rounded(12)
      .shadow(theme::shadow_menu())
      .font_family(".SystemUIFont")
      .text_color(theme::ink());
}

// The size is set before the branch, so toggling does not shift the layout. The checked state
// replaces the border with a fill, and its 12 px mark leaves 2 px on each side.
gui::Div checkbox(bool checked) {
  gui::Div box = gui::div().size(gui::px(16)).flex_none().flex_row().items_center().justify_center().rounded(4);
  if (checked) return std::move(box).bg(colors::control_accent()).child(icon("todo-check", colors::control_check_mark(), 12));
  return std::move(box).border(1).border_color(theme::Theme::todo_box()).bg(surface_fill());
}

// Follows the checkbox's pattern with a round shape: the 6 px dot leaves 5 px of accent around it.
gui::Div radio(bool selected) {
  gui::Div r = gui::div().size(gui::px(16)).flex_none().rounded_full().flex().items_center().justify_center();
  if (selected)
    return std::move(r)
        .bg(colors::control_accent())
        .child(gui::div().size(gui::px(6)).rounded_full().bg(white_or_dark()));
  return std::move(r).border(1).border_color(black_a(0.22f)).bg(white_or_dark());
}

gui::Div menu_label(std::string_view label) {
  return gui::div().whitespace_nowrap().child(settings::label(label));
}

// The 5 px margin keeps the rounded highlight off the menu's edge, and with the 8 px padding the
// content starts 13 px in. The group name lets children style themselves by the state of the whole
// row.
gui::Div menu_row(gui::ElementId id, std::string group) {
  return gui::div()
      .id(std::move(id))
      .group(std::move(group))
      .flex_none()
      .h(gui::px(32))
      .mx(5)
      .px_(8)
      .flex_row()
      .items_center()
      .gap(8)
      .rounded(6)
      .cursor(gui::CursorStyle::PointingHand)
      .text_size(13)
      .line_height(20)
      .text_color(theme::ink())
      .hover([](gui::StyleRefinement& s) { row_hover(s); });
}

// Kept apart from menu_row so that other rows can share the same tint. It changes the style in
// place and returns the same reference for chaining.
gui::StyleRefinement& row_hover(gui::StyleRefinement& style) {
  style.bg(black_a(0.045f));
  return style;
}

}  // namespace ui
