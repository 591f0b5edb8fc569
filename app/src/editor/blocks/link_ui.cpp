// STUB until the link-card code lands: no card is ever shown; the link panel opens
// over the selection (or the caret) and the overlays draw it.
#include "editor/blocks/link_ui.h"

#include "editor/view/editor.h"

namespace editor::link {

void close_card(view::Editor&, view::EditorCx&) {}

void link_from_selection(view::Editor& editor, gui::Window&, view::EditorCx& cx) {
  const auto& c = editor.core;
  if (!c.head.block || c.is_code(*c.head.block) || c.block_sel) return;
  auto [start, end] = c.ordered();
  if (start.block != end.block) return;
  view::Menu m;
  m.kind = view::Menu::Kind::Link;
  m.sub = start.offset != end.offset ? 1 : 0;
  m.block = *c.head.block;
  m.a = start.offset;
  m.b = end.offset;
  editor.overlay = m;
  cx.notify();
}

}  // namespace editor::link
