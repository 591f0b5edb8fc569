#pragma once
// The card over an inline file chip, shown by the chip hover timing of inline objects.
#include <optional>

#include "editor/view/fwd.h"
#include "element.h"

namespace editor::file {

// The card of the file chip the chip hover timing shows, wired to that timing's hide and
// hover reports; none when the shown chip card is not a file's.
std::optional<gui::AnyElement> chip_card(view::Editor& editor, gui::Window& window, view::EditorCx& cx);

}  // namespace editor::file
