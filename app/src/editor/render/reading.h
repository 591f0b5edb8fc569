#pragma once
// Reading mode: switching an editor's mode, for callers outside the editor; and the notice of
// a refused edit.
#include <cstdint>
#include <string_view>

#include "editor/view/editor.h"
#include "editor/view/editor_fwd.h"

namespace editor::reading {

inline constexpr std::string_view NOTICE = "当前为阅读模式，请切换为编辑模式后重试";

// Switches the mode; on entry keeps a copy of the document to restore edits to.
void set_read_only(view::Editor& e, bool on, view::EditorCx& cx);
// The reading-mode notice.
void refuse_read_only(view::Editor& e, view::EditorCx& cx);
// Restores the kept copy when a change reached the document in reading mode; true then.
// The change step asks it for every change.
bool reject_read_only_edit(view::Editor& e, view::EditorCx& cx);
// Keeps the document and its history as they are now as the mode's copy, or drops the copy.
void keep_reading_state(view::Editor& e);
void drop_reading_state(view::Editor& e);
// Takes a change reading mode allows (folding) into the kept copy, so it is not undone.
void keep_reading_copy(view::Editor& e);
// A title given in reading mode joins the kept copy.
void keep_reading_title(view::Editor& e);
// Reading mode's key filter: refuses editing keys with a notice; E switches to editing.
void read_only_key(view::Editor& e, const gui::KeyDownEvent& event, gui::Window& window, view::EditorCx& cx);

}  // namespace editor::reading
