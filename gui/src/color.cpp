/*
 * Converts colours between hue, saturation and lightness, float channels and packed 32-bit values,
 * and prints them. Packed colours pass through Rgba on their way to Hsla, and both float
 * conversions carry alpha over unchanged.
 */
#include "color.h"

#include <algorithm>
#include <cmath>

namespace gui {

namespace {

// Callers pass a hue shifted by at most a third of a turn, so one wrap either way brings t back
// into 0..1.
float hue_to_channel(float p, float q, float t) {
  if (t < 0) t += 1;
  if (t > 1) t -= 1;
  if (t < 1.f / 6) return p + (q - p) * 6 * t;
  if (t < 1.f / 2) return q;
  if (t < 2.f / 3) return p + (q - p) * (2.f / 3 - t) * 6;
  return p;
}

uint8_t to_byte(float v) {
  return static_cast<uint8_t>(std::lround(std::clamp(v, 0.f, 1.f) * 255.f));
}

}  // namespace

Rgba Hsla::to_rgba() const {
  float hue = h - std::floor(h);  // any number of turns
  float sat = std::clamp(s, 0.f, 1.f), lig = std::clamp(l, 0.f, 1.f);
  if (sat == 0) return {lig, lig, lig, a};
  float q = lig < 0.5f ? lig * (1 + sat) : lig + sat - lig * sat;
  // For h 0, s 1, l 0.5, q is 1 and p is 0, so red at t = 1/3 gets 1 and green at t = 0 gets 0.
  float p = 2 * lig - q;
  return {hue_to_channel(p, q, hue + 1.f / 3), hue_to_channel(p, q, hue), hue_to_channel(p, q, hue - 1.f / 3), a};
}

Hsla Rgba::to_hsla() const {
  float mx = std::max({r, g, b}), mn = std::min({r, g, b});
  float l = (mx + mn) / 2;
  // Grey has no hue, and returning here keeps the divisions by d below from dividing by zero.
  if (mx == mn) return {0, 0, l, a};
  float d = mx - mn;
  float s = l > 0.5f ? d / (2 - mx - mn) : d / (mx + mn);
  float h;
  // h counts sixths of a turn, and the 6 keeps it from going negative: magenta (1, 0, 1) gives -1
  // + 6 = 5, returned as 5/6.
  if (mx == r)
    h = (g - b) / d + (g < b ? 6 : 0);
  else if (mx == g)
    h = (b - r) / d + 2;
  else
    h = (r - g) / d + 4;
  return {h / 6, s, l, a};
}

uint32_t Rgba::to_u32() const {
  return (uint32_t(to_byte(r)) << 24) | (uint32_t(to_byte(g)) << 16) | (uint32_t(to_byte(b)) << 8) | to_byte(a);
}

Rgba Rgba::from_u32(uint32_t v) {
  return {float((v >> 24) & 0xFF) / 255.f, float((v >> 16) & 0xFF) / 255.f, float((v >> 8) & 0xFF) / 255.f,
          float(v & 0xFF) / 255.f};
}

Hsla rgb(uint32_t rrggbb) { return Rgba::from_u32((rrggbb << 8) | 0xFF).to_hsla(); }
Hsla rgba(uint32_t rrggbbaa) { return Rgba::from_u32(rrggbbaa).to_hsla(); }

LinearGradient linear_gradient(float angle_deg, GradientStop from, GradientStop to) {
  return LinearGradient{angle_deg, {from, to}};
}

std::ostream& operator<<(std::ostream& os, const Hsla& c) {
  return os << "hsla(" << c.h << ", " << c.s << ", " << c.l << ", " << c.a << ")";
}
std::ostream& operator<<(std::ostream& os, const Rgba& c) {
  return os << "rgba(" << c.r << ", " << c.g << ", " << c.b << ", " << c.a << ")";
}

}  // namespace gui
