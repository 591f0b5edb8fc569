/*
 * Records path segments in call order and computes a box around their points. Any non-finite
 * coordinate marks the whole path invalid, and no later call makes it valid again.
 */
#include "path.h"

#include <cmath>
#include <limits>

namespace gui {

void Path::check(Point p) {
  if (!std::isfinite(p.x) || !std::isfinite(p.y)) valid_ = false;
}
Path& Path::move_to(Point p) {
  check(p);
  segments_.push_back({Verb::Move, {p, {}, {}}});
  return *this;
}
Path& Path::line_to(Point p) {
  check(p);
  segments_.push_back({Verb::Line, {p, {}, {}}});
  return *this;
}
Path& Path::quad_to(Point c, Point to) {
  check(c);
  check(to);
  segments_.push_back({Verb::Quad, {c, to, {}}});
  return *this;
}
Path& Path::cubic_to(Point c1, Point c2, Point to) {
  check(c1);
  check(c2);
  check(to);
  segments_.push_back({Verb::Cubic, {c1, c2, to}});
  return *this;
}
Path& Path::close() {
  segments_.push_back({Verb::Close, {}});
  return *this;
}

// Control points count as well, so the box contains the curves but can be larger than they are.
Bounds Path::bounds() const {
  float l = std::numeric_limits<float>::infinity(), t = l, r = -l, b = -l;
  auto add = [&](Point p) {
    l = std::min(l, p.x);
    t = std::min(t, p.y);
    r = std::max(r, p.x);
    b = std::max(b, p.y);
  };
  for (const auto& s : segments_) {
    // Only the points the verb uses are added; the filler points would stretch the box.
    int n = s.verb == Verb::Move || s.verb == Verb::Line ? 1 : s.verb == Verb::Quad ? 2 : s.verb == Verb::Cubic ? 3 : 0;
    for (int i = 0; i < n; ++i) add(s.p[i]);
  }
  // Without any points l is still infinity and r minus infinity.
  if (l > r) return {};
  return Bounds{Point{l, t}, Size{r - l, b - t}};
}

}  // namespace gui
