// The input handler registered per frame, and the cursor rectangle the input method follows.
#include "input_handler.h"

#include "actions.h"
#include "window.h"

namespace gui {

void Window::handle_input(const FocusHandle& h, std::shared_ptr<InputHandler> handler, Bounds element_bounds) {
  if (!in_frame_ || !h) return;
  keys().next_input = detail::WindowKeys::Input{h.id(), std::move(handler), element_bounds};
}

InputHandler* Window::input_handler() {
  const detail::WindowKeys* k = keys_if_any();
  if (!k || !k->input || !k->focused || k->input->focus != k->focused.id()) return nullptr;
  return k->input->handler.get();
}

std::optional<Bounds> Window::input_element_bounds() const {
  const detail::WindowKeys* k = keys_if_any();
  if (!k || !k->input) return std::nullopt;
  return k->input->bounds;
}

void Window::finish_key_frame() {
  auto& k = keys();
  k.rendered = std::move(k.next);
  k.next.assign(1, detail::DispatchNode{});
  k.stack.assign(1, 0);
  FocusId before = k.input ? k.input->focus : 0;
  k.input = std::move(k.next_input);
  k.next_input.reset();
  FocusId now = k.input ? k.input->focus : 0;
  if (before != now && pw_) pw_->reset_input_method();
  // The input method follows the caret: tell it when the caret's rectangle moved.
  std::optional<Bounds> rect;
  if (InputHandler* h = input_handler()) {
    if (auto sel = h->selected_text_range(*this, app_)) {
      size_t head = sel->head();
      rect = h->bounds_for_range(Range16{head, head}, k.input->bounds, *this, app_);
    }
  }
  if (rect != k.cursor_rect) {
    k.cursor_rect = rect;
    if (pw_ && rect) pw_->update_input_method_cursor();
  }
}

}  // namespace gui
