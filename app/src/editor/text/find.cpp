// STUB until the in-document navigation code lands: the find bar never opens here,
// so there are no hits to refresh and nothing to close.
#include "editor/text/find.h"

#include "editor/view/editor.h"

namespace editor::find {

void refresh_find(view::Editor&, bool, gui::App&) {}

void close_find(view::Editor& editor, gui::Window& window, view::EditorCx& cx) {
  if (!editor.find) return;
  editor.find.reset();
  window.focus(editor.focus);
  cx.notify();
}

}  // namespace editor::find
