#pragma once
// Logical-pixel geometry in window coordinates: origin top-left, y downward.
// Numbers are kept as computed; nothing here rounds.
#include <algorithm>
#include <concepts>
#include <ostream>
#include <type_traits>

namespace gui {

struct Point {
  float x = 0, y = 0;
  constexpr Point() = default;
  template <class A, class B>
    requires std::is_arithmetic_v<A> && std::is_arithmetic_v<B>
  constexpr Point(A x_, B y_) : x(static_cast<float>(x_)), y(static_cast<float>(y_)) {}
  constexpr Point operator+(Point o) const { return {x + o.x, y + o.y}; }
  constexpr Point operator-(Point o) const { return {x - o.x, y - o.y}; }
  constexpr Point operator-() const { return {-x, -y}; }
  constexpr Point operator*(float f) const { return {x * f, y * f}; }
  constexpr Point& operator+=(Point o) { x += o.x; y += o.y; return *this; }
  constexpr Point& operator-=(Point o) { x -= o.x; y -= o.y; return *this; }
  constexpr bool operator==(const Point&) const = default;
};

struct Size {
  float w = 0, h = 0;
  constexpr Size() = default;
  template <class A, class B>
    requires std::is_arithmetic_v<A> && std::is_arithmetic_v<B>
  constexpr Size(A w_, B h_) : w(static_cast<float>(w_)), h(static_cast<float>(h_)) {}
  constexpr Size operator*(float f) const { return {w * f, h * f}; }
  constexpr bool operator==(const Size&) const = default;
  constexpr bool empty() const { return !(w > 0 && h > 0); }
};

// A pair of anything along the two axes (layout uses optional<float> and AvailableSpace).
template <class T>
struct SizeOf {
  T w{}, h{};
  constexpr bool operator==(const SizeOf&) const = default;
};

template <class T>
struct Edges {
  T top{}, right{}, bottom{}, left{};
  static constexpr Edges all(T v) { return {v, v, v, v}; }
  constexpr bool operator==(const Edges&) const = default;
};

template <class T>
struct Corners {
  T top_left{}, top_right{}, bottom_right{}, bottom_left{};
  static constexpr Corners all(T v) { return {v, v, v, v}; }
  constexpr bool operator==(const Corners&) const = default;
};

struct Bounds {
  Point origin;
  Size size;
  constexpr Bounds() = default;
  constexpr Bounds(Point o, Size s) : origin(o), size(s) {}
  template <class A, class B, class C, class D>
    requires std::is_arithmetic_v<A> && std::is_arithmetic_v<B> && std::is_arithmetic_v<C> && std::is_arithmetic_v<D>
  constexpr Bounds(A x, B y, C w, D h) : origin(x, y), size(w, h) {}

  constexpr float left() const { return origin.x; }
  constexpr float top() const { return origin.y; }
  constexpr float right() const { return origin.x + size.w; }
  constexpr float bottom() const { return origin.y + size.h; }
  constexpr Point center() const { return {origin.x + size.w / 2, origin.y + size.h / 2}; }
  constexpr Point top_right() const { return {right(), top()}; }
  constexpr Point bottom_left() const { return {left(), bottom()}; }
  constexpr Point bottom_right() const { return {right(), bottom()}; }
  constexpr bool empty() const { return size.empty(); }
  // Half-open: a point on the right or bottom edge is outside.
  constexpr bool contains(Point p) const {
    return p.x >= left() && p.x < right() && p.y >= top() && p.y < bottom();
  }
  constexpr Bounds intersect(const Bounds& o) const {
    float l = std::max(left(), o.left()), t = std::max(top(), o.top());
    float r = std::min(right(), o.right()), b = std::min(bottom(), o.bottom());
    return Bounds{Point{l, t}, Size{std::max(0.f, r - l), std::max(0.f, b - t)}};
  }
  constexpr bool intersects(const Bounds& o) const { return !intersect(o).empty(); }
  constexpr Bounds union_with(const Bounds& o) const {
    float l = std::min(left(), o.left()), t = std::min(top(), o.top());
    float r = std::max(right(), o.right()), b = std::max(bottom(), o.bottom());
    return Bounds{Point{l, t}, Size{r - l, b - t}};
  }
  constexpr Bounds offset(Point d) const { return Bounds{origin + d, size}; }
  // Shrinks by the edges (negative values grow).
  constexpr Bounds inset(const Edges<float>& e) const {
    return Bounds{Point{origin.x + e.left, origin.y + e.top},
                  Size{size.w - e.left - e.right, size.h - e.top - e.bottom}};
  }
  constexpr Bounds dilate(float d) const {
    return Bounds{Point{origin.x - d, origin.y - d}, Size{size.w + 2 * d, size.h + 2 * d}};
  }
  constexpr bool operator==(const Bounds&) const = default;
};

inline std::ostream& operator<<(std::ostream& os, Point p) { return os << "(" << p.x << ", " << p.y << ")"; }
inline std::ostream& operator<<(std::ostream& os, Size s) { return os << s.w << "x" << s.h; }
inline std::ostream& operator<<(std::ostream& os, const Bounds& b) {
  return os << "[" << b.origin.x << " " << b.origin.y << " " << b.size.w << " " << b.size.h << "]";
}

}  // namespace gui
