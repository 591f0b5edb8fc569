#pragma once
// The page the editor shows, built every frame, and what runs after its paint.
#include <cstddef>

#include "editor/view/editor_fwd.h"
#include "element.h"

namespace editor::render {

// The whole editor page: the rows, the floating layer, the drag layer and the toast.
gui::AnyElement render_editor(view::Editor& e, gui::Window& window, view::EditorCx& cx);
// One row of the page list.
gui::AnyElement render_item(view::Editor& e, size_t index, gui::Window& window, view::EditorCx& cx);
// Whether a row out of view may keep what it drew last frame instead of being drawn again:
// a text block that nothing of this frame touched, with no caret, pointer or inline object
// in it, whose geometry the last frame recorded.
bool keeps_row(const view::Editor& e, size_t index);
// A row placed by this frame's list: a kept row takes its geometry from the last frame,
// moved to where the row now stands.
void row_placed(view::Editor& e, size_t index, gui::Bounds row, bool kept);
// Scrolls a pending reveal request into view, after the page was painted.
void apply_reveal(view::Editor& e, gui::Window& window);
// Scrolls an unwrapped code text sideways until the caret in it shows.
void reveal_code_caret(view::Editor& e, gui::Window& window);

}  // namespace editor::render
