/*
 * Computes the outlines of rounded surfaces, their corner masks and a level fill with a wavy edge,
 * and wraps them in canvases. The path functions are plain geometry; the canvases call them while
 * painting, when the bounds are known, and skip paths that are not valid. Surface and mask share
 * the same curve constants, so with equal bounds and radius their edges coincide. The wave keeps
 * itself moving by asking for another frame at each paint.
 */
#include "ui/surface.h"

#include <algorithm>
#include <cmath>
#include <numbers>

#include "themes/colors.h"
#include "themes/theme.h"
#include "window.h"

namespace ui {

namespace {

// Distances from the corner point as shares of the radius.
constexpr float FIRST_CONTROL = 0.7928932f, SECOND_CONTROL = 0.5857864f, MIDPOINT = 0.2928932f;

// Corner at c from c - r*e1 to c + r*e2; the path stands at the start.
void corner(gui::Path& p, gui::Point c, gui::Point e1, gui::Point e2, float r) {
  // The two curves meet at m. For c (100, 0), r 10, e1 (1, 0) and e2 (0, 1), the first runs from
  // (90, 0) to m at about (97.07, 2.93), the second on to (100, 10).
  gui::Point m = c - e1 * (MIDPOINT * r) + e2 * (MIDPOINT * r);
  p.cubic_to(c - e1 * (FIRST_CONTROL * r), c - e1 * (SECOND_CONTROL * r), m);
  p.cubic_to(c + e2 * (SECOND_CONTROL * r), c + e2 * (FIRST_CONTROL * r), c + e2 * r);
}

// One start for all waves, so they stay in phase and an element rebuilt for the next frame carries
// on instead of starting over.
std::optional<gui::Instant>& wave_start() {
  static std::optional<gui::Instant> start;
  return start;
}

}  // namespace

gui::Path continuous_path(gui::Bounds b, float radius) {
  float x = b.left(), y = b.top(), w = b.size.w, h = b.size.h;
  float r = radius <= 0 ? 0 : radius;
  // Limited to half of each side so neighbouring corners cannot overlap: 40 × 20 with radius 16
  // uses 10.
  r = std::min(r, w / 2);
  r = std::min(r, h / 2);
  float x1 = x + w, y1 = y + h;
  gui::Path p;
  // Clockwise; each line must end where the next corner begins, since corner assumes the path
  // already stands there.
  p.move_to({x + r, y}).line_to({x1 - r, y});
  corner(p, {x1, y}, {1, 0}, {0, 1}, r);
  p.line_to({x1, y1 - r});
  corner(p, {x1, y1}, {0, 1}, {-1, 0}, r);
  p.line_to({x + r, y1});
  corner(p, {x, y1}, {-1, 0}, {0, -1}, r);
  p.line_to({x, y + r});
  corner(p, {x, y}, {0, -1}, {1, 0}, r);
  p.close();
  return p;
}

std::array<gui::Path, 4> corner_mask_paths(gui::Bounds b, float radius) {
  float x = b.left(), y = b.top(), x1 = b.right(), y1 = b.bottom();
  float r = std::min(radius, b.size.w / 2);
  r = std::min(r, b.size.h / 2);
  // A negative radius would paint outside the corners.
  if (r < 0) r = 0;
  struct Spec {
    gui::Point start, e1, e2;
  };
  const Spec corners[4] = {
      {{x1 - r, y}, {1, 0}, {0, 1}},
      {{x1, y1 - r}, {0, 1}, {-1, 0}},
      {{x + r, y1}, {-1, 0}, {0, -1}},
      {{x, y + r}, {0, -1}, {1, 0}},
  };
  std::array<gui::Path, 4> out;
  for (int i = 0; i < 4; ++i) {
    const Spec& s = corners[i];
    gui::Point c = s.start + s.e1 * r;
    gui::Point m = c - s.e1 * (MIDPOINT * r) + s.e2 * (MIDPOINT * r);
    gui::Path& p = out[i];
    // Out along the two straight edges, then back along the curve. The curve is walked against the
    // direction used in corner, so its control points come in reverse order.
    p.move_to(s.start).line_to(c).line_to(c + s.e2 * r);
    p.cubic_to(c + s.e2 * (FIRST_CONTROL * r), c + s.e2 * (SECOND_CONTROL * r), m);
    p.cubic_to(c - s.e1 * (SECOND_CONTROL * r), c - s.e1 * (FIRST_CONTROL * r), s.start);
    p.close();
  }
  return out;
}

std::optional<gui::Path> wave_path(gui::Bounds b, float level, float t) {
  float x = b.left(), y = b.top(), w = b.size.w, h = b.size.h;
  float a = std::clamp(level, 0.f, 1.f);
  if (!(a > 0)) return std::nullopt;
  // The capsule's span at a row is empty when the bounds are narrower than tall.
  if (!(w >= h)) return std::nullopt;
  const float c = h / 2;
  // Half-width of the round end at depth d: for height 20 it is 0 at the top and 10 in the middle.
  // The max keeps rounding from giving sqrt a negative value.
  auto half = [&](float d) { return std::sqrt(std::max(c * c - (d - c) * (d - c), 0.f)); };
  // The ripple is 2 px either way and vanishes at level 1, so a full capsule has no wavy edge.
  // With t in seconds, a cycle takes about 1.26 s.
  const float L = x + w * a, A = a < 1 ? 2.f : 0.f, phase = 5 * t;
  constexpr float two_pi = 2 * std::numbers::pi_v<float>;
  gui::Path p;
  for (int i = 0; i <= 24; ++i) {
    float d = float(i) * h / 24;
    float s = half(d);
    // Held between the capsule's two round ends at this row; at the top row of a 100 × 20 capsule
    // that is x + 10 to x + 90.
    float edge = std::clamp(L + A * std::sin(two_pi * float(i) / 24 - phase), x + c - s, x + w - c + s);
    if (i == 0) p.move_to({edge, y});
    else p.line_to({edge, y + d});
  }
  // Back up along the left round end, in the same 24 steps.
  for (int n = 24; n >= 0; --n) {
    float d = float(n) * h / 24;
    p.line_to({x + c - half(d), y + d});
  }
  p.close();
  return p;
}

gui::Canvas continuous_surface(gui::Hsla colour, float radius) {
  return gui::canvas([](gui::Bounds b, gui::Window&, gui::App&) { return b; },
                     [colour, radius](gui::Bounds, gui::Bounds& b, gui::Window& w, gui::App&) {
                       gui::Path p = continuous_path(b, radius);
                       if (p.valid()) w.paint_path(std::move(p), gui::Background{colour});
                     });
}

gui::Canvas continuous_corner_mask(gui::Hsla colour, float radius) {
  return gui::canvas([](gui::Bounds b, gui::Window&, gui::App&) { return b; },
                     [colour, radius](gui::Bounds, gui::Bounds& b, gui::Window& w, gui::App&) {
                       for (gui::Path& p : corner_mask_paths(b, radius))
                         if (p.valid()) w.paint_path(std::move(p), gui::Background{colour});
                     });
}

gui::Div continuous_page(float radius) {
  return gui::div().relative().child(continuous_surface(colors::surface_card(), radius).absolute().inset(gui::px(0)));
}

gui::Canvas wave_fill(gui::App& app, gui::Hsla colour, float level) {
  auto& start = wave_start();
  if (!start) start = app.now();
  auto elapsed = app.now() - *start;
  float t = float(std::chrono::duration_cast<std::chrono::microseconds>(elapsed).count()) / 1e6f;
  return gui::canvas([](gui::Bounds, gui::Window&, gui::App&) {},
                     [colour, level, t](gui::Bounds b, gui::Window& w, gui::App&) {
                       // Requested before the path is checked, so the animation goes on at level
                       // 0, where nothing is drawn. As t is fixed when the element is built, the
                       // wave moves only if wave_fill is called again.
                       w.request_animation_frame();
                       auto p = wave_path(b, level, t);
                       if (p && p->valid()) w.paint_path(std::move(*p), gui::Background{colour});
                     });
}

// Handlers the press would reach later, such as that of a title_bar ancestor, do not see it.
gui::MouseHandler<gui::MouseDownEvent> swallow_press() {
  return [](const gui::MouseDownEvent&, gui::Window& w, gui::App&) { w.stop_propagation(); };
}

}  // namespace ui
