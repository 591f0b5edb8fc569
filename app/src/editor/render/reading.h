#pragma once
// STUB for the reading-mode renderer's owner: switching an editor's reading mode and rolling
// back an edit that reached the document while it is on.
#include "editor/view/editor.h"

namespace editor::view {

// Switches reading mode: keeps a copy of the document while it is on.
void set_read_only(Editor& editor, bool on, EditorCx& cx);
// Undoes a change that reached the document in reading mode; true when it did.
bool reject_read_only_edit(Editor& editor, EditorCx& cx);

}  // namespace editor::view
