#pragma once
// The reminder interface state held by the editor. Filled in by the reminder code.

namespace editor::reminder {

struct RmUi {};

}  // namespace editor::reminder

#include <cstddef>

#include "editor/view/fwd.h"
#include "model/model.h"

namespace editor::reminder {

// Opens the reminder popover for the inline reminder at (block, offset).
void open_reminder(view::Editor& editor, model::BlockId block, size_t offset, view::EditorCx& cx);

}  // namespace editor::reminder
