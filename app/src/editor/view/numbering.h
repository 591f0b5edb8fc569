#pragma once
// The ordered-number menu of a numbered item: continue the list before it, start a new
// list at 1, or type a number in the item's own style (decimal, letters or Roman numerals).
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string_view>

#include "app.h"
#include "div.h"
#include "editor/view/editor_fwd.h"
#include "geometry.h"
#include "model/model.h"

namespace input {
class TextField;
}

namespace editor::numbering {

// The number typed for an item at this nesting depth; none when the text is no number of
// the depth's style, is 0, or exceeds 2^32 - 1.
std::optional<uint32_t> parse_number(std::string_view text, uint64_t depth);

// A press on the marker of a numbered item (window point); nothing in reading mode.
void open_menu(view::Editor& editor, model::BlockId block, uint64_t depth, gui::Point press, gui::Window& window,
               view::EditorCx& cx);
// Whether a row of the choices (0 continue, 1 start new list, 2 change number) reacts.
bool row_enabled(const view::Editor& editor, size_t row);
// A press on a row of the choices.
void choose(view::Editor& editor, size_t row, gui::Window& window, view::EditorCx& cx);
// Applies the typed number: Enter in the number field or the confirm button.
void submit_ordered_number(view::Editor& editor, gui::Window& window, view::EditorCx& cx);
// The field the number is typed in.
gui::Entity<input::TextField>& number_field(view::Editor& editor);
const gui::Entity<input::TextField>& number_field(const view::Editor& editor);

}  // namespace editor::numbering
