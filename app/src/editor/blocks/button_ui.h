#pragma once
// The inline-button interface state held by the editor. Filled in by the button code.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <utility>

namespace editor::button {

struct BtnUi {
  // The inline chip (block, byte offset) pressed by the current press; its release acts on it.
  std::optional<std::pair<uint64_t, size_t>> pressed_chip;
};

}  // namespace editor::button

#include <cstddef>

#include "editor/view/fwd.h"
#include "model/model.h"

namespace editor::button {

// Opens the panel of the inline button at (block, offset).
void open_button_panel(view::Editor& editor, model::BlockId block, size_t offset, gui::Window& window,
                       view::EditorCx& cx);

}  // namespace editor::button
