#pragma once
// The chrome builders: icons, header icon buttons, the round close button, push buttons, the
// pill, dialog and popover surfaces, the checkbox and the radio indicator, menu labels and rows, and the two title-bar
// helpers. Each returns a fresh element with its look set; callers add the rest. Colours are
// chosen at each call from the dark-colour test of the calling thread.
#include <string>
#include <string_view>

#include "div.h"
#include "element.h"

namespace ui {

// "icons/<name>.svg", size × size, fixed size, tinted with `colour`.
gui::Svg icon(std::string_view name, gui::Hsla colour, float size);

gui::Div header_icon(gui::ElementId id, std::string_view icon_name);
gui::Div close_button(gui::ElementId id);
gui::Div primary_button(gui::ElementId id, std::string_view label);
gui::Div secondary_button(gui::ElementId id, std::string_view label);
gui::Div pill();
gui::Div dialog(gui::ElementId id);
gui::Div popover();
gui::Div checkbox(bool checked);
// The 16 px radio indicator of the small dialogs.
gui::Div radio(bool selected);
gui::Div menu_label(std::string_view label);
gui::Div menu_row(gui::ElementId id, std::string group);
// The hover fill of list rows.
gui::StyleRefinement& row_hover(gui::StyleRefinement& style);

// The white of raised surfaces, or the fixed dark surface while dark colours are in use.
gui::Hsla surface_fill();
// The fixed dark surface (about #2C2C2E), never adapted.
gui::Hsla dark_surface();
// Black at an alpha, through the dark-mode mapping.
gui::Hsla black_a(float alpha);
// The shade laid over the window behind a modal dialog. Black in both looks: black through
// the dark-mode mapping would turn pale over the dark page.
gui::Hsla scrim();

// A left press with click count 1 starts the system window move once the pointer moves with
// the button held; count 2 performs the title-bar double-click action.
template <class D>
D title_bar(D el) {
  return std::move(el).on_mouse_down(gui::MouseButton::Left, [](const gui::MouseDownEvent& e, gui::Window& w, gui::App&) {
    if (e.click_count == 1) w.start_window_move_on_drag(e.position);
    else if (e.click_count == 2) w.titlebar_double_click();
  });
}

// A left press over the element does not reach a title_bar ancestor.
template <class D>
D no_drag(D el) {
  return std::move(el).on_mouse_down(gui::MouseButton::Left,
                                     [](const gui::MouseDownEvent&, gui::Window& w, gui::App&) { w.stop_propagation(); });
}

}  // namespace ui
