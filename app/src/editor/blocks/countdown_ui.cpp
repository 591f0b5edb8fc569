// STUB until the countdown code lands: opening the settings records the block.
#include "editor/blocks/countdown_ui.h"

#include "editor/view/editor.h"

namespace editor::countdown {

void open_countdown(view::Editor& editor, model::BlockId block, gui::Window&, view::EditorCx& cx) {
  editor.countdown.settings = block;
  cx.notify();
}

}  // namespace editor::countdown
