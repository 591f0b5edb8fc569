#pragma once
// The card containers and icons of the editor's floating surfaces.
#include <string_view>

#include "div.h"

namespace editor_ui {

// "editor-icons/<name>.svg", size × size, fixed size, tinted with `colour`.
gui::Svg icon(std::string_view name, gui::Hsla colour, float size);
// An icon in the colour of menu glyphs.
gui::Svg menu_glyph(std::string_view name, float size);
// Empty card containers; the panel's shadow is deeper and softer than the popover's.
gui::Div panel();
gui::Div popover();

}  // namespace editor_ui
