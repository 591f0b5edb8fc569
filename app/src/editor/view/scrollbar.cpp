/*
 * Computes the thumb from the list's scroll metrics, paints it, and turns mouse drags back into
 * scroll offsets. Each paint lays out the thumb, inserts a hitbox for it and registers mouse
 * handlers that capture that geometry. The handlers and the layout share one State: a press
 * freezes the content and thumb heights there, the next layouts use the frozen values, and a
 * release or a lost button returns to Idle. Layout must run before paint, which receives its
 * result.
 */
#include "editor/view/scrollbar.h"

#include <cmath>

#include <algorithm>
#include <limits>

#include "themes/colors.h"
#include "themes/theme.h"
#include "window.h"
#include "editor/view/editor.h"

namespace editor::scrollbar {

// With a viewport and track of 800 and a content height of 3200, the thumb is 800 / 3200 * 800 =
// 200 high. At offset 1200 the fraction is 1200 / 2400 = 0.5, which puts the top 300 below the
// track's top.
std::optional<Thumb> thumb_for(const gui::ScrollMetrics& m, gui::Bounds track, const State& s) {
  float c = m.content_height;
  const float v = m.viewport_height;
  float t = 0;
  // During a drag the heights from the press replace the live ones, so a changing content estimate
  // neither resizes the thumb nor shifts the drag's scale.
  if (s.mode == Mode::Dragging) {
    c = s.frozen_content;
    t = s.frozen_thumb;
  }
  // Nothing to scroll is decided before any division by the content height.
  if (!(c > v + 1)) return std::nullopt;
  if (s.mode != Mode::Dragging) {
    t = v / c * v;
    if (t <= MIN_THUMB) t = MIN_THUMB;
    // Applied after the minimum, so in a track shorter than MIN_THUMB the thumb shrinks to the
    // track instead of sticking out.
    t = std::min(t, track.size.h);
  }
  // c exceeds v by more than 1 here, so the divisor is positive. The clamp keeps the thumb in the
  // track when the offset is out of range.
  const float fraction = std::clamp(m.offset / (c - v), 0.f, 1.f);
  Thumb th;
  th.height = t;
  th.top = track.top() + (track.size.h - t) * fraction;
  th.content = c;
  th.viewport = v;
  // The hit area spans the full TRACK_WIDTH, wider than the painted thumb, so the thin bar is
  // easier to grab.
  th.hit = gui::Bounds{gui::Point{track.right() - TRACK_WIDTH, th.top}, gui::Size{TRACK_WIDTH, t}};
  return th;
}

// The inverse of thumb_for. With a track of 800 at y 0, a frozen thumb of 200 and a grab of 50, a
// pointer at 350 gives 300 / 600 = 0.5, and so offset 1200 for content 3200 and viewport 800.
float drag_offset(float pointer_y, gui::Bounds track, const Thumb& thumb, const State& s) {
  // At least 1, so a thumb that fills the track does not divide by zero.
  const float travel = std::max(track.size.h - s.frozen_thumb, 1.f);
  const float fraction = std::clamp((pointer_y - s.grab - track.top()) / travel, 0.f, 1.f);
  if (fraction >= 1) return std::numeric_limits<float>::infinity();
  return (thumb.content - thumb.viewport) * fraction;
}

gui::Canvas page_scrollbar(gui::ListState list, Shared state) {
  struct Laid {
    std::optional<Thumb> thumb;
    gui::Hitbox hitbox;
  };
  return gui::canvas(
             [list, state](gui::Bounds b, gui::Window& w, gui::App&) {
               Laid l;
               l.thumb = thumb_for(list.metrics(), b, *state);
               if (l.thumb)
                 l.hitbox = w.insert_hitbox(l.thumb->hit, gui::HitboxBehavior::BlockMouseExceptScroll, std::nullopt,
                                            true, gui::CursorStyle::Arrow);
               return l;
             },
             [list, state](gui::Bounds b, Laid& l, gui::Window& w, gui::App&) {
               if (!l.thumb) {
                 // Once there is nothing to scroll, no handlers are registered in this paint, so a
                 // running drag has to end here.
                 state->mode = Mode::Idle;
                 return;
               }
               const Thumb th = *l.thumb;
               const bool over = l.hitbox.is_hovered(w);
               // Remembers what was painted; the move handler compares against it to decide on a
               // repaint.
               state->hovered = over;
               const bool dragging = state->mode == Mode::Dragging;
               float width = IDLE_WIDTH;
               gui::Hsla colour = colors::scrollbar_thumb();
               if (over || dragging) {
                 width = ACTIVE_WIDTH;
                 colour = colors::scrollbar_thumb_active().alpha(dragging ? 0.4f : 0.32f);
               }
               gui::Quad q;
               // Anchored on the right, so the thumb widens to the left.
               q.bounds = gui::Bounds{gui::Point{b.right() - EDGE_GAP - width, th.top}, gui::Size{width, th.height}};
               q.radii = gui::Corners<float>::all(width / 2);
               q.background = gui::Background(colour);
               w.paint_quad(q);

               const gui::Hitbox hit = l.hitbox;
               w.on_mouse_event<gui::MouseDownEvent>(
                   [state, th, hit](const gui::MouseDownEvent& e, gui::DispatchPhase ph, gui::Window& win, gui::App&) {
                     if (ph != gui::DispatchPhase::Bubble || e.button != gui::MouseButton::Left || !hit.is_hovered(win))
                       return;
                     state->mode = Mode::Dragging;
                     // Keeping the distance from the thumb's top stops the thumb from jumping to
                     // the pointer when the drag begins.
                     state->grab = e.position.y - th.top;
                     state->frozen_content = th.content;
                     state->frozen_thumb = th.height;
                     win.stop_propagation();
                     win.refresh();
                   });
               w.on_mouse_event<gui::MouseMoveEvent>(
                   [state, th, hit, b, list](const gui::MouseMoveEvent& e, gui::DispatchPhase ph, gui::Window& win,
                                             gui::App&) mutable {
                     if (ph != gui::DispatchPhase::Bubble) return;
                     if (state->mode == Mode::Dragging) {
                       // A move without the left button held means the release was missed, so the
                       // drag ends instead of following the pointer.
                       if (e.pressed_button != gui::MouseButton::Left) {
                         state->mode = Mode::Idle;
                       } else {
                         const float to = drag_offset(e.position.y, b, th, *state);
                         // The end of the track is passed on as the largest finite float, not as a
                         // position computed from the estimated height.
                         list.scroll_to_offset(std::isinf(to) ? std::numeric_limits<float>::max() : to);
                       }
                       win.refresh();
                     } else if (hit.is_hovered(win) != state->hovered) {
                       // Repaints only when the pointer enters or leaves the thumb, not on each
                       // move.
                       win.refresh();
                     }
                   });
               w.on_mouse_event<gui::MouseUpEvent>(
                   [state](const gui::MouseUpEvent& e, gui::DispatchPhase ph, gui::Window& win, gui::App&) {
                     if (ph != gui::DispatchPhase::Bubble || e.button != gui::MouseButton::Left) return;
                     const bool was = state->mode == Mode::Dragging;
                     state->mode = Mode::Idle;
                     if (was) win.refresh();
                   });
             })
      .absolute()
      .top(gui::px(0))
      .right(gui::px(0))
      .bottom(gui::px(0))
      .w(gui::px(TRACK_WIDTH));
}

namespace {
// Kept in the editor's slot, so that the drag state outlives a single canvas and later canvases
// pick up the same State.
struct Page {
  Shared state = std::make_shared<State>();
};
}  // namespace

const Shared& state(const view::Editor& e) { return e.slot<Page>().state; }

gui::Canvas page_scrollbar(const view::Editor& e) { return page_scrollbar(e.geometry().list, state(e)); }

}  // namespace editor::scrollbar
