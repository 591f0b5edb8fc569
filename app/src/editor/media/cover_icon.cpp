// STUB for the cover and icon code (see cover_icon.h).
#include "editor/media/cover_icon.h"

#include "editor/view/editor.h"

namespace editor::cover {

std::optional<gui::Bounds> icon_bounds(const view::Editor&) { return std::nullopt; }

void set_doc_icon(view::Editor& editor, std::optional<std::string> icon, gui::Window& window, view::EditorCx& cx) {
  if (editor.core.doc.icon == icon) return;
  editor.core.doc.icon = std::move(icon);
  editor.core.changed = true;
  editor.changed(window, cx);
}

}  // namespace editor::cover
