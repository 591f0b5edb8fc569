#pragma once
// Colours: Hsla (hue as a fraction of a turn) is what styles carry; Rgba is what gets painted.
#include <cstdint>
#include <ostream>
#include <variant>
#include <vector>

#include "geometry.h"

namespace gui {

struct Rgba;

struct Hsla {
  float h = 0, s = 0, l = 0, a = 0;
  // The standard HSL -> RGB conversion, in single precision.
  Rgba to_rgba() const;
  // This colour with its alpha multiplied by f.
  constexpr Hsla opacity(float f) const { return {h, s, l, a * f}; }
  constexpr Hsla alpha(float new_a) const { return {h, s, l, new_a}; }
  constexpr bool is_transparent() const { return a <= 0; }
  constexpr bool operator==(const Hsla&) const = default;
};

struct Rgba {
  float r = 0, g = 0, b = 0, a = 0;  // each 0..1, not premultiplied
  // The standard RGB -> HSL conversion, in single precision.
  Hsla to_hsla() const;
  // 0xRRGGBBAA, channels rounded to the nearest 8-bit value.
  uint32_t to_u32() const;
  static Rgba from_u32(uint32_t rrggbbaa);
  constexpr bool operator==(const Rgba&) const = default;
};

// 0xRRGGBB, opaque.
Hsla rgb(uint32_t rrggbb);
// 0xRRGGBBAA.
Hsla rgba(uint32_t rrggbbaa);
constexpr Hsla hsla(float h, float s, float l, float a) { return {h, s, l, a}; }

constexpr Hsla black() { return {0, 0, 0, 1}; }
constexpr Hsla white() { return {0, 0, 1, 1}; }
constexpr Hsla transparent_black() { return {0, 0, 0, 0}; }

struct GradientStop {
  Hsla color;
  float percentage = 0;  // 0..1 along the gradient line
  constexpr bool operator==(const GradientStop&) const = default;
};

// CSS linear-gradient: 0 deg points to the top, 90 to the right, 180 to the bottom.
struct LinearGradient {
  float angle_deg = 180;
  std::vector<GradientStop> stops;
  bool operator==(const LinearGradient&) const = default;
};

LinearGradient linear_gradient(float angle_deg, GradientStop from, GradientStop to);
constexpr GradientStop stop(Hsla c, float percentage) { return {c, percentage}; }

// A fill: a plain colour or a linear gradient.
using Background = std::variant<Hsla, LinearGradient>;

// CSS box-shadow (outer only): spread may be negative.
struct BoxShadow {
  Hsla color;
  Point offset;
  float blur = 0;
  float spread = 0;
  constexpr bool operator==(const BoxShadow&) const = default;
};

std::ostream& operator<<(std::ostream&, const Hsla&);
std::ostream& operator<<(std::ostream&, const Rgba&);

}  // namespace gui
