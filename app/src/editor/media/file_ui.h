#pragma once
// The file-card interface state held by the editor. Filled in by the file code.

namespace editor::file {

struct FileUi {};

}  // namespace editor::file

#include "editor/view/fwd.h"

namespace editor::file {

// Asks the system's open panel for files to insert at the caret.
void pick_files(view::Editor& editor, gui::Window& window, view::EditorCx& cx);

}  // namespace editor::file
