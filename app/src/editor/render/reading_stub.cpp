// STUB for the reading-mode renderer's owner (see reading.h).
#include "editor/render/reading.h"

#include <string>

namespace editor::view {

namespace {

constexpr std::string_view REFUSED = "当前为阅读模式，请切换为编辑模式后重试";
constexpr uint8_t TOAST_INFO = 2;

}  // namespace

void set_read_only(Editor& ed, bool on, EditorCx& cx) {
  if (on == ed.read_only) return;
  ed.read_only = on;
  if (on) ed.read_only_doc = ed.core.doc;
  else ed.read_only_doc.reset();
  // The first edit after a switch starts an undo step of its own.
  ed.core.last_checkpoint.reset();
  ed.overlay.reset();
  ed.slash.reset();
  ed.mention.reset();
  ed.marked.reset();
  ed.hovered.reset();
  if (on) {
    ed.core.block_sel.reset();
    ed.core.cell_sel.reset();
  }
  cx.notify();
}

bool reject_read_only_edit(Editor& ed, EditorCx& cx) {
  if (!ed.read_only || !ed.read_only_doc || ed.core.doc == *ed.read_only_doc) return false;
  ed.core.restore(*ed.read_only_doc);
  ed.toast_kind(TOAST_INFO, std::string(REFUSED), cx);
  cx.notify();
  return true;
}

}  // namespace editor::view
