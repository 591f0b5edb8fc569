#pragma once
// Inline file chips: the kind of a chip and the type icon painted inside it.
#include <cstdint>
#include <memory>
#include <optional>
#include <string_view>

#include "editor/view/editor_fwd.h"
#include "element.h"
#include "geometry.h"

namespace editor::text {
class FileIcons;
}

namespace editor::file {

// The kind of an attachment by its name, as a number for the text's chips, and the coloured
// type icon of such a number painted into a square during a paint pass.
uint8_t chip_kind(std::string_view name);
void paint_type_icon(uint8_t kind, gui::Bounds square, gui::Window& window);
// Those two as the rich text's file service, which the page hands to its text.
std::shared_ptr<text::FileIcons> chip_icons();

}  // namespace editor::file
