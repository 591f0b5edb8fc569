/*
 * Draws a thumb over a scroll area and turns drags of it into scroll offsets. In each frame render
 * reads the handle through metrics_of, places the thumb with geometry and registers mouse
 * handlers, which change the shared state or the handle and ask for a refresh. A press stores a
 * Drag, and geometry keeps its content and thumb heights until the drag ends, so the thumb does
 * not change size under the pointer. Offsets here are 0 at the top and negative further down; list
 * states count upwards and are converted on reading and writing.
 */
#include "ui/scrollbar.h"

#include <algorithm>

#include "ui/buttons.h"

namespace ui::scrollbar {

std::optional<Geometry> geometry(float view, float max, float off, gui::Bounds area, const std::optional<Drag>& drag) {
  Geometry g;
  g.view = view;
  if (drag) {
    g.content = drag->content;
    g.thumb = drag->thumb;
  } else {
    g.content = max + view;
    // View 400 and max 1200 give content 1600 and a thumb of 100. At offset -600 the ratio is 0.5,
    // so in a 400 px area the thumb starts 150 below the top.
    g.thumb = g.content > 0 ? view / g.content * view : 0;
    if (g.thumb <= MIN_THUMB) g.thumb = MIN_THUMB;
    // Capped after the minimum is applied, so in an area shorter than MIN_THUMB the thumb fills it
    // instead of sticking out.
    if (g.thumb > area.size.h) g.thumb = area.size.h;
  }
  // One pixel of overflow is tolerated as fitting. Passing this test also keeps the divisor below
  // above 1.
  if (!(g.content > view + 1)) return std::nullopt;
  const float ratio = std::clamp(-off / (g.content - view), 0.f, 1.f);
  g.thumb_y = area.origin.y + (area.size.h - g.thumb) * ratio;
  return g;
}

float drag_offset(float pointer_y, gui::Bounds area, const Drag& drag, float max) {
  float track = area.size.h - drag.thumb;
  // A thumb as tall as the area leaves no track; this avoids dividing by zero.
  if (track <= 1) track = 1;
  const float r = std::clamp((pointer_y - drag.grab - area.origin.y) / track, 0.f, 1.f);
  // With a track of 300, grab 20 and the pointer 170 below the area's top, r is 0.5 and max 1200
  // gives -600. Using the current max lets the track's end reach the content's end even if that
  // moved during the drag.
  return -(max * r);
}

namespace {

// The viewport height, the maximum offset and the offset (≤ 0) of either kind of area.
struct Metrics {
  float view = 0, max = 0, off = 0;
};

Metrics metrics_of(const std::variant<gui::ScrollHandle, gui::ListState>& h) {
  if (const auto* s = std::get_if<gui::ScrollHandle>(&h)) return {s->bounds().size.h, s->max_offset().y, s->offset().y};
  const gui::ScrollMetrics m = std::get<gui::ListState>(h).metrics();
  return {m.viewport_height, std::max(0.f, m.content_height - m.viewport_height), -m.offset};
}

void set_offset(std::variant<gui::ScrollHandle, gui::ListState>& h, float y) {
  if (auto* s = std::get_if<gui::ScrollHandle>(&h)) {
    s->set_offset({s->offset().x, y});
    return;
  }
  std::get<gui::ListState>(h).scroll_to_offset(-y);
}

}  // namespace

gui::AnyElement Scrollbar::render() const {
  struct Laid {
    std::optional<Geometry> g;
    gui::Hitbox hit;
  };
  auto handle = this->handle;
  Shared state = this->state;
  return gui::canvas(
             [handle, state](gui::Bounds b, gui::Window& w, gui::App&) {
               Laid l;
               const Metrics m = metrics_of(handle);
               l.g = geometry(m.view, m.max, m.off, b, state->drag);
               if (l.g) {
                 const gui::Bounds hit{{b.origin.x + b.size.w - WIDTH, l.g->thumb_y}, {WIDTH, l.g->thumb}};
                 l.hit = w.insert_hitbox(hit, gui::HitboxBehavior::BlockMouseExceptScroll, std::nullopt, true,
                                         gui::CursorStyle::Arrow);
               }
               return l;
             },
             [handle, state](gui::Bounds b, Laid& l, gui::Window& w, gui::App&) {
               if (!l.g) {
                 // No mouse handlers are registered on this path, so a release would go unnoticed
                 // and the drag has to end here.
                 state->drag.reset();
                 return;
               }
               const Geometry g = *l.g;
               const bool over = l.hit.is_hovered(w);
               state->hovered = over;
               float width = 4;
               float alpha = 0.22f;
               if (over) {
                 width = 6;
                 alpha = state->drag ? 0.4f : 0.32f;
               } else if (state->drag) {
                 // The pointer may leave the thumb during a drag; the thumb stays wide and dark
                 // until release.
                 width = 6;
                 alpha = 0.4f;
               }
               gui::Quad q;
               q.bounds = gui::Bounds{{b.origin.x + b.size.w - (2 + width), g.thumb_y}, {width, g.thumb}};
               q.radii = gui::Corners<float>::all(width / 2);
               q.background = gui::Background(ui::black_a(alpha));
               w.paint_quad(q);

               const gui::Hitbox hit = l.hit;
               w.on_mouse_event<gui::MouseDownEvent>(
                   [state, g, hit](const gui::MouseDownEvent& e, gui::DispatchPhase ph, gui::Window& win, gui::App&) {
                     if (ph != gui::DispatchPhase::Bubble || e.button != gui::MouseButton::Left || !hit.is_hovered(win))
                       return;
                     state->drag = Drag{e.position.y - g.thumb_y, g.content, g.thumb};
                     win.stop_propagation();
                     win.refresh();
                   });
               w.on_mouse_event<gui::MouseMoveEvent>(
                   [state, hit, b, handle](const gui::MouseMoveEvent& e, gui::DispatchPhase ph, gui::Window& win,
                                           gui::App&) mutable {
                     if (ph != gui::DispatchPhase::Bubble) return;
                     if (state->drag) {
                       // The release may not have been delivered, for instance outside the window,
                       // so a move without the left button also ends the drag.
                       if (e.pressed_button == gui::MouseButton::Left) {
                         set_offset(handle, drag_offset(e.position.y, b, *state->drag, metrics_of(handle).max));
                       } else {
                         state->drag.reset();
                       }
                       win.refresh();
                     } else if (hit.is_hovered(win) != state->hovered) {
                       // Compared with what the last paint recorded, so plain moves cause a redraw
                       // only when the pointer enters or leaves the thumb.
                       win.refresh();
                     }
                   });
               w.on_mouse_event<gui::MouseUpEvent>(
                   [state](const gui::MouseUpEvent& e, gui::DispatchPhase ph, gui::Window& win, gui::App&) {
                     if (ph != gui::DispatchPhase::Bubble || e.button != gui::MouseButton::Left || !state->drag) return;
                     state->drag.reset();
                     win.refresh();
                   });
             })
      .absolute()
      .top(gui::px(0))
      .right(gui::px(0))
      .bottom(gui::px(0))
      .w(gui::px(WIDTH));
}

}  // namespace ui::scrollbar
