#pragma once
// The builders of the floating layer: the handle, the menus, toolbars and panels of a frame,
// which the layer (layer.cpp) puts together from the kit of editor/view/overlays.h.
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "editor/view/overlays.h"

namespace editor::overlays {

// The handle of the block under the pointer (or of the block whose insert or block menu is open).
std::optional<gui::AnyElement> handle(Editor& e, gui::Window& w, Editor::Cx& cx);
std::optional<gui::AnyElement> block_menu(Editor& e, gui::Window& w, Editor::Cx& cx);
std::optional<gui::AnyElement> toolbar(Editor& e, gui::Window& w, Editor::Cx& cx);
std::optional<gui::AnyElement> table_toolbar(Editor& e, gui::Window& w, Editor::Cx& cx);
void slash_menu_into(Editor& e, float window_h, std::vector<gui::AnyElement>& out, gui::Window& w, Editor::Cx& cx);
std::optional<gui::AnyElement> callout_layer(Editor& e, gui::Window& w, Editor::Cx& cx);
std::optional<gui::AnyElement> lang_menu(Editor& e, gui::Window& w, Editor::Cx& cx);
std::optional<gui::AnyElement> ordered_number_menu(Editor& e, gui::Window& w, Editor::Cx& cx);
std::optional<gui::AnyElement> equation_editor(Editor& e, gui::Window& w, Editor::Cx& cx);

// Colour panels: mode 0 text, 1 block (the block menu's colour submenu).
gui::Div color_panel(Editor& e, uint8_t mode, BlockId block, Editor::Cx& cx);
gui::Div color_split(Editor& e, std::string id, bool open, Editor::Cx& cx);
gui::Div cell_bg_panel(Editor& e, const std::optional<model::ColorName>& current, Editor::Cx& cx);
gui::Div callout_panel(Editor& e, BlockId block, Editor::Cx& cx);
// The current (text colour, background) of the colour panel's reference position.
std::pair<std::optional<std::string>, std::optional<std::string>> current_colors(const Editor& e);

// The add-below submenu's row offset below the handle (the block menu's layout).
float add_below_offset(const Editor& e, BlockId block);

}  // namespace editor::overlays
