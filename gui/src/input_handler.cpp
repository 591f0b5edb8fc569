// The input handler registered per frame, and the cursor rectangle the input method follows.
#include "input_handler.h"

#include "actions.h"
#include "window.h"

namespace gui {

// Ignored outside a frame or with an empty focus handle. The registration goes to next_input while
// the queries below read input, so they do not see it yet.
void Window::handle_input(const FocusHandle& h, std::shared_ptr<InputHandler> handler, Bounds element_bounds) {
  if (!in_frame_ || !h) return;
  ++frame_effects_;
  keys().next_input = detail::WindowKeys::Input{h.id(), std::move(handler), element_bounds};
}

InputHandler* Window::input_handler() {
  const detail::WindowKeys* k = keys_if_any();
  // A handler counts only while its own focus id is the focused one; after focus moves elsewhere
  // this gives null though the registration is still held.
  if (!k || !k->input || !k->focused || k->input->focus != k->focused.id()) return nullptr;
  return k->input->handler.get();
}

FocusId Window::input_place() const {
  const detail::WindowKeys* k = keys_if_any();
  if (!k || !k->input || !k->focused || k->input->focus != k->focused.id()) return 0;
  return k->input->focus;
}

std::optional<Bounds> Window::input_element_bounds() const {
  const detail::WindowKeys* k = keys_if_any();
  // Unlike the two queries above, this one does not compare the focus, so bounds come back even
  // while another element has it.
  if (!k || !k->input) return std::nullopt;
  return k->input->bounds;
}

void Window::set_input_method_composing(bool composing) {
  auto& k = keys();
  // Cleared first, so asking for composing with no focused handler leaves no composer set.
  k.composer.reset();
  k.composer_focus = 0;
  if (composing && input_handler()) {
    k.composer = k.input->handler;
    k.composer_focus = k.input->focus;
  }
}

bool Window::input_method_composing() const {
  const detail::WindowKeys* k = keys_if_any();
  return k && k->composer;
}

}  // namespace gui
