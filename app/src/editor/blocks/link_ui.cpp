// STUB until the link-card code lands: no card is ever shown; the link panel opens
// over the selection (or the caret) and the overlays draw it.
#include "editor/blocks/link_ui.h"

#include "editor/view/editor.h"

namespace editor::link {

void close_card(view::Editor&, view::EditorCx&) {}

void link_from_selection(view::Editor& editor, gui::Window& window, view::EditorCx& cx) {
  const auto& c = editor.core;
  if (!c.head.block || c.is_code(*c.head.block) || c.block_sel) return;
  auto [start, end] = c.ordered();
  if (start.block != end.block) return;
  open_link_panel(editor, *c.head.block, start.offset, end.offset, start.offset != end.offset, window, cx);
}

void submit_link(view::Editor&, gui::Window&, view::EditorCx&) {}

void open_link_panel(view::Editor& editor, model::BlockId block, size_t start, size_t end, bool on_selection,
                     gui::Window&, view::EditorCx& cx) {
  view::Menu m;
  m.kind = view::Menu::Kind::Link;
  m.sub = on_selection ? 1 : 0;
  m.block = block;
  m.a = start;
  m.b = end;
  editor.overlay = m;
  cx.notify();
}

}  // namespace editor::link
