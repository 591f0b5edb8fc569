#pragma once
// The find bar's state held by the editor while it is open. Filled in by the
// in-document navigation code.

namespace editor::find {

struct Find {};

}  // namespace editor::find

#include "editor/view/fwd.h"

namespace editor::find {

// Recomputes the hits of an open find bar; nothing while it is closed.
void refresh_find(view::Editor& editor, bool from_caret, gui::App& app);
// Closes an open find bar, selecting its current hit, and focuses the editor.
void close_find(view::Editor& editor, gui::Window& window, view::EditorCx& cx);

}  // namespace editor::find
