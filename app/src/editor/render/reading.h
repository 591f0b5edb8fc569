#pragma once
// Reading mode: switching an editor's mode, for callers outside the editor; and the notice of
// a refused edit.
#include <cstdint>
#include <string_view>

#include "editor/view/editor.h"
#include "editor/view/editor_fwd.h"

namespace editor::reading {

inline constexpr std::string_view NOTICE = "当前为阅读模式，请切换为编辑模式后重试";

}  // namespace editor::reading

namespace editor::view {

// Switches reading mode: keeps a copy of the document while it is on.
inline void set_read_only(Editor& editor, bool on, EditorCx& cx) { editor.set_read_only(on, cx); }

}  // namespace editor::view
