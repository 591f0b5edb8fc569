#pragma once
// The link hover card held by the editor. Filled in by the link-card code.

namespace editor::link {

struct LinkUi {};

}  // namespace editor::link

#include <cstddef>

#include "editor/view/fwd.h"
#include "model/model.h"

namespace editor::link {

// Drops a pending hover task and hides a shown card (the change step calls it).
void close_card(view::Editor& editor, view::EditorCx& cx);
// Opens the link panel for the selection, or for the link under the caret.
void link_from_selection(view::Editor& editor, gui::Window& window, view::EditorCx& cx);
// Enter in a link field: checks the address and writes the link.
void submit_link(view::Editor& editor, gui::Window& window, view::EditorCx& cx);
// Opens the link panel over [start, end) of a block; `on_selection` keeps the selected text.
void open_link_panel(view::Editor& editor, model::BlockId block, size_t start, size_t end, bool on_selection,
                     gui::Window& window, view::EditorCx& cx);

}  // namespace editor::link
