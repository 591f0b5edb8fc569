#pragma once
// The link hover card held by the editor. Filled in by the link-card code.

namespace editor::link {

struct LinkUi {};

}  // namespace editor::link

#include "editor/view/fwd.h"

namespace editor::link {

// Drops a pending hover task and hides a shown card (the change step calls it).
void close_card(view::Editor& editor, view::EditorCx& cx);
// Opens the link panel for the selection, or for the link under the caret.
void link_from_selection(view::Editor& editor, gui::Window& window, view::EditorCx& cx);

}  // namespace editor::link
