// Reading mode: the switch with the copy of the document kept on entry, the key filter that
// refuses editing keys with a notice (the plain E key asks for editing), and the restore of
// any change that still reached the document, which the change step asks for every change.
#include "editor/blocks/link_ui.h"
#include "editor/blocks/table_ui.h"
#include "editor/render/grid_ui.h"
#include "editor/render/reading.h"
#include "editor/render/rows.h"
#include "editor/view/render.h"

namespace editor::reading {

using view::Editor;
using view::EditorEvent;
using Cx = view::EditorCx;

void refuse_read_only(Editor& e, Cx& cx) { e.toast_kind(ui::ToastKind::Info, std::string(reading::NOTICE), cx); }

void set_read_only(Editor& e, bool on, Cx& cx) {
  Editor::ReadingState kept = e.reading_state();
  if (on == kept.on) return;
  kept.on = on;
  if (on) keep_reading_state(e);
  else drop_reading_state(e);
  // The first edit after a switch starts its own undo step.
  e.edit().stop_coalescing();
  e.menus().close_menu();
  e.menus().close_slash();
  e.menus().close_mention();
  e.interaction_writer().marked.reset();
  e.interaction_writer().hovered.reset();
  grid::ui(e).hot_gap.reset();
  table::ui(e).insert_hover.reset();
  link::close_card(e, cx);
  if (on) {
    e.edit().clear_block_sel();
    e.edit().clear_cell_sel();
  }
  cx.notify();
}

void keep_reading_state(Editor& e) {
  Editor::ReadingState kept = e.reading_state();
  kept.doc = e.engine().document();
  kept.undo = e.engine().undo_stack();
  kept.redo = e.engine().redo_stack();
}

void keep_reading_copy(Editor& e) {
  if (e.reading_state().doc) keep_reading_state(e);
}

void keep_reading_title(Editor& e) {
  Editor::ReadingState kept = e.reading_state();
  if (!kept.doc) return;
  // A title given in reading mode stays, with the history that now names it; the rest of the
  // kept document stays as reading mode found it.
  kept.doc->title = e.engine().document().title;
  kept.undo = e.engine().undo_stack();
  kept.redo = e.engine().redo_stack();
}

void drop_reading_state(Editor& e) {
  Editor::ReadingState kept = e.reading_state();
  kept.doc.reset();
  kept.undo.clear();
  kept.redo.clear();
}

bool reject_read_only_edit(Editor& e, Cx& cx) {
  Editor::ReadingState kept = e.reading_state();
  if (!kept.on || !kept.doc) return false;
  if (e.engine().document() == *kept.doc) return false;
  e.edit().restore(*kept.doc);
  e.edit().restore_history(kept.undo, kept.redo);
  refuse_read_only(e, cx);
  cx.notify();
  return true;
}

void read_only_key(Editor& e, const gui::KeyDownEvent& event, gui::Window& window, Cx& cx) {
  const gui::Keystroke& k = event.keystroke;
  const gui::Modifiers& m = k.mods;
  if (m.command) {
    if (m.control) return;
    // Bold, italic, link, underline, paste, cut, undo: refused, and the key goes on.
    if (k.key.size() == 1 && std::string_view("bikuvxz").find(k.key[0]) != std::string_view::npos)
      refuse_read_only(e, cx);
    return;
  }
  if (m.control || m.function) return;
  if (k.key == "e" && !m.shift && !m.alt) {
    window.stop_propagation();
    cx.emit(EditorEvent{EditorEvent::Mode{false}});
    return;
  }
  if (!k.key_char.empty() || k.key == "tab" || k.key == "enter" || k.key == "delete" || k.key == "backspace") {
    window.stop_propagation();
    refuse_read_only(e, cx);
  }
}

}  // namespace editor::reading
