#pragma once
// The parts of a code block that work without a frame.
#include <string_view>
#include <vector>

#include "editor/view/editor.h"

namespace editor::render {

// Room kept after an unwrapped code line's last letter for the caret to show in.
constexpr float CODE_CARET_ROOM = 2;

// The rows of each line's number: one per line, or with wrapping the rows the last frame
// laid out (at least one).
std::vector<size_t> gutter_rows(std::string_view text, bool wrap, const std::vector<size_t>* stored);
// Folds or unfolds; folding a block that holds the caret selects the block instead.
void toggle_code_fold(view::Editor& e, model::BlockId id);
// Switches wrapping as one undo step; nothing changes when the block is gone or no longer code.
void toggle_code_wrap(view::Editor& e, model::BlockId id, gui::Window& window, view::Editor::Cx& cx);

}  // namespace editor::render
