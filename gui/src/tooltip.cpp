/*
 * Shows a builder's view beside the pointer once it has rested on a hitbox. install_tooltip
 * fetches one TipState per element from the window's element state, and its hover, move and press
 * handlers share it. arm starts a timer that stores the view, hide drops both, and a later
 * install_tooltip call that finds a view queues it for drawing.
 */
#include "tooltip.h"

#include <climits>

namespace gui {

namespace {

struct TipState {
  Task delay;
  std::optional<AnyView> view;  // the view entity lives while shown
  Point origin;
  GlobalId key;  // its per-id state's
};
using TipRef = std::shared_ptr<TipState>;

GlobalId tip_key(const GlobalId& key) {
  GlobalId g = key;
  g.path.emplace_back("#tooltip");
  return g;
}

void hide(const TipRef& tip, Window& w) {
  tip->delay = Task();
  // A redraw is requested only if a view was showing, so cancelling a mere delay costs no frame.
  if (tip->view) {
    tip->view.reset();
    w.element_state_changed(tip->key);
    w.refresh();
  }
}

void arm(const TipRef& tip, Window& w, App& app, const TooltipBuilder& builder) {
  // The state owns the task, so a strong reference in the callback would form a cycle. The window
  // is likewise looked up by id when the timer fires.
  std::weak_ptr<TipState> weak = tip;
  WindowId wid = w.id();
  tip->delay = app.timer(TOOLTIP_DELAY, [weak, wid, builder](App& a) {
    auto t = weak.lock();
    Window* win = a.window(wid);
    if (!t || !win) return;
    t->origin = win->mouse_position() + Point{1, 1};
    t->view = builder(*win, a);
    win->element_state_changed(t->key);
    win->refresh();
  });
}

}  // namespace

void install_tooltip(Window& w, const GlobalId& key, HitboxId hitbox, TooltipBuilder builder) {
  // The state is dropped with the element, which cancels the delay and hides the view.
  TipRef tip = w.with_element_state<TipRef, TipRef>(tip_key(key), [&key](std::optional<TipRef> s, Window&) {
    TipRef t = s ? *s : std::make_shared<TipState>();
    if (!s) t->key = tip_key(key);
    return std::pair<TipRef, TipRef>{t, t};
  });
  w.on_hover(hitbox, [tip, builder](bool hovered, Window& win, App& app) {
    if (hovered) arm(tip, win, app, builder);
    else hide(tip, win);
  });
  // Resting means not moving: a move before the tooltip shows starts the delay again.
  w.on_element_mouse_event<MouseMoveEvent>(hitbox, DispatchPhase::Capture, false,
                                           [tip, builder](const MouseMoveEvent&, Window& win, App& app) {
                                             // Once shown, the view stays at its stored origin
                                             // while the pointer moves.
                                             if (!tip->view) arm(tip, win, app, builder);
                                           });
  w.on_element_mouse_event<MouseDownEvent>(hitbox, DispatchPhase::Capture, false,
                                           [tip](const MouseDownEvent&, Window& win, App&) { hide(tip, win); });
  if (tip->view) {
    AnyView v = *tip->view;
    w.defer_draw(AnyElement(std::make_unique<detail::ViewElement>(std::move(v))), tip->origin, INT_MAX, false);
  }
}

}  // namespace gui
