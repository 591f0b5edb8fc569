#include "editor/emoji/cover_icon.h"

#include "editor/view/editor.h"
#include "editor/media/cover_ui.h"

namespace editor::cover {

std::optional<gui::Bounds> icon_bounds(const view::Editor& editor) { return *cover::ui(editor).icon_anchor; }

void set_doc_icon(view::Editor& editor, std::optional<std::string> icon, gui::Window& window, view::EditorCx& cx) {
  if (editor.engine().document().icon == icon) return;
  // Outside the undo history: the icon takes no undo step of its own.
  editor.edit().set_icon(std::move(icon));
  // The title line changed size, not the caret: the page stays where it is.
  editor.changed(window, cx, false);
  cx.notify();
}

}  // namespace editor::cover
