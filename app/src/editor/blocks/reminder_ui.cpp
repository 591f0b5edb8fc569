// STUB until the reminder code lands: opening the popover records it as the open panel.
#include "editor/blocks/reminder_ui.h"

#include "editor/view/editor.h"

namespace editor::reminder {

void open_reminder(view::Editor& editor, model::BlockId block, size_t offset, view::EditorCx& cx) {
  view::Menu m;
  m.kind = view::Menu::Kind::Reminder;
  m.block = block;
  m.a = offset;
  editor.overlay = m;
  cx.notify();
}

}  // namespace editor::reminder
