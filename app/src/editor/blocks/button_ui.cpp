// STUB until the button code lands: opening the panel records it as the open panel.
#include "editor/blocks/button_ui.h"

#include "editor/view/editor.h"

namespace editor::button {

void open_button_panel(view::Editor& editor, model::BlockId block, size_t offset, gui::Window&,
                       view::EditorCx& cx) {
  view::Menu m;
  m.kind = view::Menu::Kind::Button;
  m.block = block;
  m.a = offset;
  editor.overlay = m;
  cx.notify();
}

}  // namespace editor::button
