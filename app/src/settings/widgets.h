#pragma once
// The small builders the settings pages are made of: a titled card of rows, a row, a switch, a
// segmented control, buttons, a link and a key cap. Each returns a fresh element for this
// frame; only the segmented control attaches its own click handler.
#include <cstddef>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/localize.h"
#include "fwd.h"
#include "settings/host.h"

namespace settings {

// Colours of the settings pages; hex colours and translucent blacks follow dark mode.
namespace look {
gui::Hsla text();       // #1F2225
gui::Hsla secondary();  // #737477
gui::Hsla accent();     // #3A85F7
gui::Hsla white();      // #FFFFFF
gui::Hsla soft_fill();  // #F7F7F7
gui::Hsla pressed_fill();
gui::Hsla group_title();
gui::Hsla danger();  // #E7000B
gui::Hsla black(float alpha);
gui::Hsla icon();
// Dark colours are in force on this thread.
bool dark();
// #2C2C2E and #636366, never mapped.
gui::Hsla dark_surface();
gui::Hsla dark_selection();
// The white of cards and buttons, or the dark surface.
gui::Hsla surface();
std::vector<gui::BoxShadow> small_shadow();
gui::Svg icon_el(std::string_view name, gui::Hsla colour, float size);
}  // namespace look

gui::Div group(std::optional<std::string> title, std::vector<gui::AnyElement> rows);
gui::Div row(std::string_view title, std::optional<std::string_view> description, gui::AnyElement control);
gui::Div switch_(gui::ElementId id, bool on);
// Option i has the id {prefix, i}; a click on any option calls on_pick with its index.
gui::Div segmented(std::string prefix, const std::vector<std::string>& options, size_t selected,
                   std::function<void(Host&, size_t)> on_pick, Binder bind);
gui::Div button(gui::ElementId id, std::string_view label);
gui::Div popup_button(gui::ElementId id, std::string label, bool open);
gui::Div link_button(gui::ElementId id, std::string_view label);
gui::Div keycap(gui::ElementId id, std::string_view keys, bool recording);

}  // namespace settings
