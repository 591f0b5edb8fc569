#include "editor/emoji/cover_icon.h"

#include "editor/view/editor.h"

namespace editor::cover {

namespace {

struct IconAnchor {
  std::shared_ptr<std::optional<gui::Bounds>> cell = std::make_shared<std::optional<gui::Bounds>>();
};

}  // namespace

const std::shared_ptr<std::optional<gui::Bounds>>& icon_anchor(const view::Editor& editor) {
  return editor.slot<IconAnchor>().cell;
}

std::optional<gui::Bounds> icon_bounds(const view::Editor& editor) { return *icon_anchor(editor); }

void set_doc_icon(view::Editor& editor, std::optional<std::string> icon, gui::Window& window, view::EditorCx& cx) {
  if (editor.engine().document().icon == icon) return;
  // Outside the undo history: the icon takes no undo step of its own.
  editor.edit().set_icon(std::move(icon));
  // The title line changed size, not the caret: the page stays where it is.
  editor.changed(window, cx, false);
  cx.notify();
}

}  // namespace editor::cover
