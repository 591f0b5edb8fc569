#pragma once
// Inline file chips: the card over a chip, shown by the chip hover timing of inline objects,
// and the type icon painted inside the chip.
#include <cstdint>
#include <optional>
#include <string_view>

#include "editor/view/fwd.h"
#include "element.h"
#include "geometry.h"

namespace editor::file {

// The card of the file chip the chip hover timing shows, wired to that timing's hide and
// hover reports; none when the shown chip card is not a file's.
std::optional<gui::AnyElement> chip_card(view::Editor& editor, gui::Window& window, view::EditorCx& cx);

// The kind of an attachment by its name, as a number for the text's chips, and the coloured
// type icon of such a number painted into a square during a paint pass.
uint8_t chip_kind(std::string_view name);
void paint_type_icon(uint8_t kind, gui::Bounds square, gui::Window& window);

}  // namespace editor::file
