#pragma once
// The inline-button interface state held by the editor. Filled in by the button code.

namespace editor::button {

struct BtnUi {};

}  // namespace editor::button

#include <cstddef>

#include "editor/view/fwd.h"
#include "model/model.h"

namespace editor::button {

// Opens the panel of the inline button at (block, offset).
void open_button_panel(view::Editor& editor, model::BlockId block, size_t offset, gui::Window& window,
                       view::EditorCx& cx);

}  // namespace editor::button
