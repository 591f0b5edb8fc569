// Reading mode: the switch with the copy of the document kept on entry, the key filter that
// refuses editing keys with a notice (the plain E key asks for editing), and the restore of
// any change that still reached the document, which the change step asks for every change.
#include "editor/blocks/link_ui.h"
#include "editor/blocks/table_ui.h"
#include "editor/render/grid_ui.h"
#include "editor/render/reading.h"
#include "editor/view/render.h"

namespace editor::view {

void Editor::refuse_read_only(Cx& cx) { toast_kind(ui::ToastKind::Info, std::string(reading::NOTICE), cx); }

void Editor::set_read_only(bool on, Cx& cx) {
  if (on == read_only_) return;
  read_only_ = on;
  if (on) keep_reading_state();
  else drop_reading_state();
  // The first edit after a switch starts its own undo step.
  core_.stop_coalescing();
  menus_.overlay_.reset();
  menus_.slash_.reset();
  menus_.mention_.reset();
  marked_.reset();
  hovered_.reset();
  grid::ui(*this).hot_gap.reset();
  table::ui(*this).insert_hover.reset();
  link::close_card(*this, cx);
  if (on) {
    core_.clear_block_sel();
    core_.clear_cell_sel();
  }
  cx.notify();
}

void Editor::keep_reading_state() {
  read_only_doc_ = core_.document();
  read_only_undo_ = core_.undo_stack();
  read_only_redo_ = core_.redo_stack();
}

void Editor::keep_reading_title() {
  if (!read_only_doc_) return;
  // A title given in reading mode stays, with the history that now names it; the rest of the
  // kept document stays as reading mode found it.
  read_only_doc_->title = core_.document().title;
  read_only_undo_ = core_.undo_stack();
  read_only_redo_ = core_.redo_stack();
}

void Editor::drop_reading_state() {
  read_only_doc_.reset();
  read_only_undo_.clear();
  read_only_redo_.clear();
}

bool Editor::reject_read_only_edit(Cx& cx) {
  if (!read_only_ || !read_only_doc_) return false;
  if (core_.document() == *read_only_doc_) return false;
  core_.restore(*read_only_doc_);
  core_.restore_history(read_only_undo_, read_only_redo_);
  refuse_read_only(cx);
  cx.notify();
  return true;
}

void Editor::read_only_key(const gui::KeyDownEvent& event, gui::Window& window, Cx& cx) {
  const gui::Keystroke& k = event.keystroke;
  const gui::Modifiers& m = k.mods;
  if (m.command) {
    if (m.control) return;
    // Bold, italic, link, underline, paste, cut, undo: refused, and the key goes on.
    if (k.key.size() == 1 && std::string_view("bikuvxz").find(k.key[0]) != std::string_view::npos)
      refuse_read_only(cx);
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
    refuse_read_only(cx);
  }
}

}  // namespace editor::view
