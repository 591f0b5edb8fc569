#include "anchored.h"

#include <algorithm>

namespace gui {

namespace {

bool is_right(Corner c) { return c == Corner::TopRight || c == Corner::BottomRight; }
bool is_bottom(Corner c) { return c == Corner::BottomLeft || c == Corner::BottomRight; }

// Origin of the child when its corner (right or left, bottom or top) sits on p.
float place(float p, float size, bool far) { return far ? p - size : p; }

float overflow(float start, float size, float limit) {
  return std::max(0.f, -start) + std::max(0.f, start + size - limit);
}

}  // namespace

Bounds anchored_bounds(Size child, Point p, Corner anchor, AnchoredFit fit, float margin, Size window,
                       std::optional<float> flip_y) {
  float x = place(p.x, child.w, is_right(anchor));
  float y = place(p.y, child.h, is_bottom(anchor));
  if (flip_y) {
    auto fits = [&](float top) { return top >= margin && top + child.h <= window.h - margin; };
    const float other = place(*flip_y, child.h, !is_bottom(anchor));
    if (!fits(y) && fits(other)) y = other;
  }
  if (fit == AnchoredFit::SwitchAnchor) {
    // On an axis where the child leaves the window, the opposite corner is used when that
    // overflows less.
    float fx = place(p.x, child.w, !is_right(anchor));
    if (overflow(x, child.w, window.w) > 0 && overflow(fx, child.w, window.w) < overflow(x, child.w, window.w)) x = fx;
    float fy = place(p.y, child.h, !is_bottom(anchor));
    if (overflow(y, child.h, window.h) > 0 && overflow(fy, child.h, window.h) < overflow(y, child.h, window.h)) y = fy;
  } else {
    // Shift back inside the far edge less the margin, then forward to the margin: the top-left
    // margin wins when the child is too big.
    if (x + child.w > window.w - margin) x -= x + child.w - (window.w - margin);
    if (y + child.h > window.h - margin) y -= y + child.h - (window.h - margin);
    if (x < margin) x = margin;
    if (y < margin) y = margin;
  }
  return Bounds{Point{x, y}, child};
}

LayoutId Anchored::request_layout(Window& w, App& app) {
  if (child_) child_layout_ = child_.request_layout(w, app);
  // Takes no space where it stands.
  Style s;
  s.layout.size = {px(0), px(0)};
  s.layout.flex_shrink = 0;
  return w.request_layout(s, {});
}

void Anchored::prepaint(Bounds bounds, Window& w, App& app) {
  if (!child_) return;
  LayoutEngine& le = w.layout_engine();
  le.compute_layout(child_layout_, {AvailableSpace::max_content(), AvailableSpace::max_content()});
  Size size = le.layout_bounds(child_layout_).size;
  Point p = position_.value_or(Point{});
  std::optional<float> flip = flip_y_;
  if (mode_ == AnchoredPositionMode::Local || !position_) {
    p = p + bounds.origin;
    if (flip) *flip += bounds.origin.y;
  }
  Bounds b = anchored_bounds(size, p, anchor_, fit_, margin_, w.viewport_size(), flip);
  // Below the child's own hitboxes, which stay hovered over it; above all that came before.
  if (occlude_) w.insert_hitbox(b, HitboxBehavior::BlockMouse);
  w.with_element_offset(b.origin - w.element_offset(), [&] { child_.prepaint(w, app); });
}

void Anchored::paint(Bounds, Window& w, App& app) {
  if (child_) child_.paint(w, app);
}

}  // namespace gui
