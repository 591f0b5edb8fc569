#pragma once
// Inline file chips: the kind of a chip and the type icon painted inside it.
#include <cstdint>
#include <optional>
#include <string_view>

#include "editor/view/fwd.h"
#include "element.h"
#include "geometry.h"

namespace editor::file {

// The kind of an attachment by its name, as a number for the text's chips, and the coloured
// type icon of such a number painted into a square during a paint pass.
uint8_t chip_kind(std::string_view name);
void paint_type_icon(uint8_t kind, gui::Bounds square, gui::Window& window);

}  // namespace editor::file
