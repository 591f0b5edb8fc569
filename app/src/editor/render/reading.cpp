// Reading mode's key filter: editing keys are refused with a notice, and the plain E key
// asks the workspace to switch back to editing.
#include "editor/render/render.h"

namespace editor::view {

namespace {

constexpr std::string_view REFUSED = "当前为阅读模式，请切换为编辑模式后重试";
constexpr uint8_t TOAST_INFO = 2;

}  // namespace

void Editor::read_only_key(const gui::KeyDownEvent& event, gui::Window& window, Cx& cx) {
  const gui::Keystroke& k = event.keystroke;
  const gui::Modifiers& m = k.mods;
  if (m.command) {
    if (m.control) return;
    // Bold, italic, link, underline, paste, cut, undo: refused, and the key goes on.
    if (k.key.size() == 1 && std::string_view("bikuvxz").find(k.key[0]) != std::string_view::npos)
      toast_kind(TOAST_INFO, std::string(REFUSED), cx);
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
    toast_kind(TOAST_INFO, std::string(REFUSED), cx);
  }
}

}  // namespace editor::view
