#pragma once
// The document icon as the emoji picker needs it; the covers keep the icon and define both.
#include <optional>
#include <string>

#include "editor/view/editor_fwd.h"
#include "geometry.h"

namespace editor::cover {

// The document icon's box as the document header drew it in the last frame.
std::optional<gui::Bounds> icon_bounds(const view::Editor& editor);
// Sets (or, with none, clears) the document icon; never an undo step.
void set_doc_icon(view::Editor& editor, std::optional<std::string> icon, gui::Window& window, view::EditorCx& cx);

}  // namespace editor::cover
