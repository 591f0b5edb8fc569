// Focus per window: focusing, blurring, focus-out subscriptions and the mouse-down default.
#include "focus.h"

#include <algorithm>

#include "actions.h"
#include "window.h"

namespace gui {

bool FocusHandle::is_focused(const Window& w) const { return id_ && w.focused_id() == *id_; }

bool FocusHandle::contains_focused(const Window& w) const {
  if (!id_) return false;
  for (FocusId f : w.focus_path())
    if (f == *id_) return true;
  return false;
}

FocusId Window::focused_id() const {
  const detail::WindowKeys* k = keys_if_any();
  return k ? k->focused.id() : 0;
}

std::vector<FocusId> Window::focus_path() const {
  std::vector<FocusId> out;
  const detail::WindowKeys* k = keys_if_any();
  if (!k || !k->focused) return out;
  bool rendered = false;
  for (size_t i : dispatch_path())
    if (k->rendered[i].d.focus) {
      out.push_back(k->rendered[i].d.focus->id());
      rendered = rendered || k->rendered[i].d.focus->id() == k->focused.id();
    }
  // Focus persists while the focused element is not rendered.
  if (!rendered) out.assign(1, k->focused.id());
  return out;
}

void Window::set_focus(FocusHandle h) {
  auto& k = keys();
  if (k.focused.id() == h.id()) return;
  std::vector<FocusId> before = focus_path();
  k.focused = std::move(h);
  k.pending.clear();
  k.pending_timer = Task();
  std::vector<FocusId> after = focus_path();
  // Focusing a handle ends any composition in progress.
  if (pw_) pw_->reset_input_method();
  k.ime_reset = true;
  refresh();
  std::erase_if(k.focus_outs, [](const detail::FocusOutRec& r) { return !*r.alive; });
  WindowId id = id_;
  for (const auto& r : k.focus_outs) {
    bool was = std::find(before.begin(), before.end(), r.id) != before.end();
    bool is = std::find(after.begin(), after.end(), r.id) != after.end();
    if (!was || is) continue;
    auto alive = r.alive;
    auto fn = r.fn;
    app_.defer([id, alive, fn](App& app) {
      if (!*alive) return;
      if (Window* w = app.window(id)) fn(*w, app);
    });
  }
}

void Window::focus(const FocusHandle& h) { set_focus(h); }
void Window::blur() { set_focus(FocusHandle()); }

Subscription Window::on_focus_out(const FocusHandle& h, std::function<void(Window&, App&)> f) {
  auto alive = std::make_shared<bool>(true);
  keys().focus_outs.push_back({alive, h.id(), std::move(f)});
  return Subscription(alive);
}

void Window::focus_on_mouse_down() {
  const detail::WindowKeys* k = keys_if_any();
  if (!k) return;
  // The innermost hovered element that tracks a handle: the last in paint order.
  for (size_t i = k->rendered.size(); i-- > 1;) {
    const auto& n = k->rendered[i];
    if (n.d.focus && n.hitbox && hovered_hitboxes_.count(*n.hitbox)) {
      FocusHandle h = *n.d.focus;
      set_focus(std::move(h));
      return;
    }
  }
}

}  // namespace gui
