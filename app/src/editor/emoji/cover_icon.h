#pragma once
// The document icon as the emoji picker needs it: where the document header drew it, and
// setting it. The covers draw the icon and record its box in `icon_anchor` each frame.
#include <memory>
#include <optional>
#include <string>

#include "editor/view/editor_fwd.h"
#include "geometry.h"

namespace editor::cover {

// The cell the document header records the icon's box in; empty while no icon is drawn.
const std::shared_ptr<std::optional<gui::Bounds>>& icon_anchor(const view::Editor& editor);
// The document icon's box as the document header drew it in the last frame.
std::optional<gui::Bounds> icon_bounds(const view::Editor& editor);
// Sets (or, with none, clears) the document icon; never an undo step.
void set_doc_icon(view::Editor& editor, std::optional<std::string> icon, gui::Window& window, view::EditorCx& cx);

}  // namespace editor::cover
