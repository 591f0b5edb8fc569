/*
 * Builds and paints the vector shapes of a folder and the paper sheets in it. Painting a sheet
 * lays down its shadow and then fills its shapes in order, with bar and line widths drawn from a
 * generator started from the sheet's seed, so the same seed gives the same pattern on each
 * repaint. The back plate is a single filled outline; the glass front builds its body on the same
 * top contour that it later strokes as a bright edge. Nothing is kept between calls, and dark mode
 * is asked for on each paint.
 */
#include "home/folder_draw.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <numbers>

#include "themes/colors.h"
#include "themes/theme.h"
#include "themes/tovik_theme.h"
#include "ui/chrome.h"

namespace home_folder {

namespace {

// Assembles eight bytes with the lowest first, so the result depends neither on the host's byte
// order nor on alignment: bytes 1, 2 and six zeros give 513.
uint64_t word64(const unsigned char* p) {
  uint64_t v = 0;
  for (int i = 7; i >= 0; --i) v = (v << 8) | p[i];
  return v;
}

uint64_t word32(const unsigned char* p) {
  uint64_t v = 0;
  for (int i = 3; i >= 0; --i) v = (v << 8) | p[i];
  return v;
}

// Multiplies to 128 bits and xors the two halves, so the high bits of the product also reach the
// result.
uint64_t fold(uint64_t x, uint64_t y) {
  const unsigned __int128 p = static_cast<unsigned __int128>(x) * y;
  return static_cast<uint64_t>(p >> 64) ^ static_cast<uint64_t>(p);
}

using sidebar::chrome::black_a;
using sidebar::chrome::dark_mode;

// The dark surface colour, not adapted again.
gui::Hsla paper_white() { return dark_mode() ? colors::folder_paper_dark() : colors::surface_card(); }

// The sheet's pattern stream: 64-bit xorshift, a draw is the new state mod 1000 over 1000.
struct Stream {
  // Must not be 0: the shifts and xors keep a zero state at zero, and each draw would then be 0.
  uint64_t x;
  // Returns 0 to 0.999 in steps of a thousandth. A state of 1 becomes 1082269761 and yields 0.761.
  float next() {
    x ^= x << 13;
    x ^= x >> 7;
    x ^= x << 17;
    return static_cast<float>(x % 1000) / 1000.f;
  }
};

// With y pointing down, a positive angle turns clockwise on screen: (10, 0) turned by 90 degrees
// becomes (0, 10).
gui::Point rotate(gui::Point p, float angle) {
  const float c = std::cos(angle), s = std::sin(angle);
  return {p.x * c - p.y * s, p.x * s + p.y * c};
}

}  // namespace

// Must give the same value for the same text on each run, since sheet patterns hang on it;
// changing a constant or a step changes how existing sheets look.
uint64_t seed(std::string_view text) {
  constexpr uint64_t C0 = 0x243F6A8885A308D3ull, C1 = 0x13198A2E03707344ull, C2 = 0xA4093822299F31D0ull;
  const auto* s = reinterpret_cast<const unsigned char*>(text.data());
  const size_t n = text.size();
  uint64_t a = C0, b = C1;
  if (n <= 16) {
    // The two reads may overlap, which covers each length without a tail loop: 10 bytes are read
    // as 0-7 and 2-9.
    if (n >= 8) {
      a ^= word64(s);
      b ^= word64(s + n - 8);
    } else if (n >= 4) {
      a ^= word32(s);
      b ^= word32(s + n - 4);
    } else if (n >= 1) {
      // One to three bytes are covered by the first, the last and the middle one.
      a ^= s[0];
      b ^= (static_cast<uint64_t>(s[n - 1]) << 8) | s[n / 2];
    }
  } else {
    // Stops short of the last 16 bytes, which are mixed in below and may overlap the final block:
    // 40 bytes take blocks at 0 and 16, then the tail from 24.
    for (size_t o = 0; o < n - 16; o += 16) {
      const uint64_t t = fold(a ^ word64(s + o), C2 ^ word64(s + o + 8));
      a = b;
      b = t;
    }
    a ^= word64(s + n - 16);
    b ^= word64(s + n - 8);
  }
  // The length separates texts that read alike above, such as "a" and "aa".
  const uint64_t h = fold(a, b) ^ static_cast<uint64_t>(n);
  const uint64_t m = h * 0x1427BB2D3769B199ull + 0x44456F4434471B3Bull;
  return (m << 26) | (m >> 38);
}

std::optional<gui::Path> rounded(gui::Point origin, gui::Point centre, gui::Size size, float radius, float angle) {
  const float hw = size.w / 2, hh = size.h / 2;
  // The radius is capped at half the shorter side, so a bar 4 high gets at most 2 and the corner
  // arcs never cross.
  const float r = std::min({radius, hw, hh});
  // Each row holds a corner's arc centre relative to the shape's centre and its start angle in
  // degrees, clockwise from the top right. The straight sides arise from the line joining one
  // arc's end to the next arc's start.
  const float arcs[4][3] = {{hw - r, r - hh, -90}, {hw - r, hh - r, 0}, {r - hw, hh - r, 90}, {r - hw, r - hh, 180}};
  const float ca = std::cos(angle), sa = std::sin(angle);
  gui::Path path;
  bool first = true;
  for (const auto& arc : arcs) {
    for (int k = 0; k <= 6; ++k) {
      const float t = (arc[2] + 15.f * k) * std::numbers::pi_v<float> / 180.f;
      const float px = arc[0] + r * std::cos(t), py = arc[1] + r * std::sin(t);
      // Rotation comes before the move to `centre`, so the shape turns about its own middle.
      const gui::Point p{origin.x + centre.x + px * ca - py * sa, origin.y + centre.y + px * sa + py * ca};
      if (first) {
        path.move_to(p);
        first = false;
      } else {
        path.line_to(p);
      }
    }
  }
  path.close();
  if (!path.valid()) return std::nullopt;
  return path;
}

Paper::Shadow Paper::shadow(gui::Point origin) const {
  // The shadow rectangle does not take part in the sheet's rotation.
  const gui::Bounds b{{origin.x + centre.x - size.w / 2, origin.y + centre.y - size.h / 2}, size};
  return {b, gui::BoxShadow{colors::shade_drop().alpha(dark_mode() ? 0.30f : 0.07f), {0, 3}, 10, 0}};
}

std::vector<Shape> Paper::shapes(int kind, gui::Point origin) const {
  std::vector<Shape> out;
  const float w = size.w, h = size.h;
  auto add = [&](gui::Point c, gui::Size s, float r, gui::Hsla colour) {
    if (auto p = rounded(origin, c, s, r, angle)) out.push_back({std::move(*p), colour});
  };
  // A point given relative to the sheet's centre, before rotation, placed on the canvas.
  auto at = [&](gui::Point local) { return centre + rotate(local, angle); };
  // The rim is a sheet one unit larger filled first, so half a unit shows on each side once the
  // sheet covers it.
  add(centre, {w + 1, h + 1}, 10.5f, black_a(0.08f));
  add(centre, size, 10, paper_white());
  if (kind == 2) return out;
  // `seed` is the member here, not the hash function of that name. The order of draws is part of
  // the pattern: an extra draw would shift all the widths after it.
  Stream rng{seed};
  float y = 36;
  if (kind == 0) {
    const float u = rng.next();
    // The heading bar takes 42% to 72% of the width between the 12-unit margins: on a sheet 224
    // wide, 84 to 144.
    const float bw = (0.42f + 0.3f * u) * (w - 24);
    add(at({12 + bw / 2 - w / 2, 16 - h / 2}), {bw, 4}, 2,
        colors::folder_preview_bar());
    y = 30;
  }
  // Lines stop 14 units above the bottom edge. A sheet 64 high holds two lines for kind 1 (36,
  // 44.5) and three for kind 0 (30, 38.5, 47).
  while (h - 14 > y) {
    const float u1 = rng.next(), u2 = rng.next();
    // About a fifth of the lines are short, 30% to 60% of the text width, like paragraph ends; the
    // others take 72% to 100%.
    const float lw = (u1 < 0.2f ? 0.3f + 0.3f * u2 : 0.72f + 0.28f * u2) * (w - 24);
    add(at({12 + lw / 2 - w / 2, y - h / 2}), {lw, 3}, 1.5f, black_a(0.1f));
    y += 8.5f;
  }
  return out;
}

void Paper::paint(int kind, gui::Window& window, gui::Point origin) const {
  const Shadow s = shadow(origin);
  window.paint_shadows(s.bounds, gui::Corners<float>::all(10), std::span(&s.shadow, 1));
  for (Shape& shape : shapes(kind, origin)) window.paint_path(std::move(shape.path), std::move(shape.fill));
}

// Runs clockwise from the lower left. The tab covers roughly the left 40% and the rest of the top
// edge lies 6% of the height lower. Here `h` counts from `top`, unlike the front's `h`, which
// counts from the origin.
gui::Path back_plate_path(const Plate& plate, gui::Point o) {
  const float W = plate.w, H = plate.h, T = plate.top, x0 = o.x, y0 = o.y;
  gui::Path p;
  p.move_to({x0, y0 + T + H - 18});
  p.line_to({x0, y0 + T + 18});
  p.quad_to({x0, y0 + T}, {x0 + 18, y0 + T});
  p.line_to({x0 + 0.4f * W - 22, y0 + T});
  p.cubic_to({x0 + 0.4f * W - 6, y0 + T}, {x0 + 0.4f * W - 2, y0 + T + 0.06f * H},
             {x0 + 0.4f * W + 14, y0 + T + 0.06f * H});
  p.line_to({x0 + W - 18, y0 + T + 0.06f * H});
  p.quad_to({x0 + W, y0 + T + 0.06f * H}, {x0 + W, y0 + T + 0.06f * H + 18});
  p.line_to({x0 + W, y0 + T + H - 18});
  p.quad_to({x0 + W, y0 + T + H}, {x0 + W - 18, y0 + T + H});
  p.line_to({x0 + 18, y0 + T + H});
  p.quad_to({x0, y0 + T + H}, {x0, y0 + T + H - 18});
  p.close();
  return p;
}

void back_plate(const Plate& plate, gui::Window& window, gui::Point origin) {
  gui::Path p = back_plate_path(plate, origin);
  if (!p.valid()) return;
  window.paint_path(std::move(p), gui::linear_gradient(180, gui::stop(black_a(0.11f), 0), gui::stop(black_a(0.07f), 1)));
}

namespace {

// Leaves the path open at the right end so that glass_body can continue downwards from that point.
// Lift moves the whole contour, while a negative inset pushes both ends out past the sides.
void top_contour(gui::Path& p, const Front& f, gui::Point o) {
  const float TT = f.tab_top + f.lift, BT = f.body_top + f.lift, TW = 0.44f * f.w, r = 18, X0 = f.inset;
  p.move_to({o.x + X0, o.y + TT + r});
  p.quad_to({o.x + X0, o.y + TT}, {o.x + X0 + r, o.y + TT});
  p.line_to({o.x + TW - 16, o.y + TT});
  p.cubic_to({o.x + TW + 6, o.y + TT}, {o.x + TW + 6, o.y + BT}, {o.x + TW + 26, o.y + BT});
  p.line_to({o.x + f.w - X0 - r, o.y + BT});
  p.quad_to({o.x + f.w - X0, o.y + BT}, {o.x + f.w - X0, o.y + BT + r});
}

}  // namespace

gui::Path glass_top(const Front& front, gui::Point origin) {
  gui::Path p;
  top_contour(p, front, origin);
  return p;
}

gui::Path glass_body(const Front& f, gui::Point o) {
  gui::Path p;
  top_contour(p, f, o);
  const float B = f.h + f.lift;
  // The side slants from the inset top corner back to the full width: with an inset of -10 the
  // glass is 20 wider at the top than at the bottom. Closing the path draws the matching left
  // side.
  p.line_to({o.x + f.w, o.y + B - 18});
  p.quad_to({o.x + f.w, o.y + B}, {o.x + f.w - 18, o.y + B});
  p.line_to({o.x + 18, o.y + B});
  p.quad_to({o.x, o.y + B}, {o.x, o.y + B - 18});
  p.close();
  return p;
}

void glass(const Front& f, gui::Window& window, gui::Point o) {
  const bool dark = dark_mode();
  const float c = f.lift, BT = f.body_top + c, B = f.h + c;
  // Lift is negative when raised, so the shadow grows stronger, lower and softer with height: at
  // -7 the light-mode alpha is 0.13, the offset 18.5 and the blur 39.5. In dark mode the alpha
  // stays fixed.
  const gui::BoxShadow shadow{colors::shade_drop().alpha(dark ? 0.35f : 0.06f - 0.01f * c), {0, 8 - 1.5f * c},
                              22 - 2.5f * c, -2};
  window.paint_shadows({{o.x + 6, o.y + BT + 10}, {f.w - 12, B - BT - 10}}, gui::Corners<float>::all(18),
                       std::span(&shadow, 1));
  gui::Path body = glass_body(f, o);
  if (body.valid()) {
    const gui::Hsla base = paper_white();
    // The body is passed by copy because it is painted three times: a translucent base that is
    // nearly opaque from 42% down, a faint darkening, and the outline.
    window.paint_path(body, gui::LinearGradient{180, {gui::stop(base.opacity(0.78f), 0), gui::stop(base.opacity(0.97f), 0.42f)}});
    window.paint_path(body, gui::linear_gradient(180, gui::stop(black_a(0.012f), 0), gui::stop(black_a(0.035f), 1)));
    window.stroke_path(body, 1, black_a(0.07f));
  }
  gui::Path top = glass_top(f, o);
  if (top.valid()) {
    // The bright edge goes on last, over the outline; hover strengthens it only in light mode.
    const float a = dark ? 0.18f : 0.85f + 0.15f * std::clamp(f.hover, 0.f, 1.f);
    window.stroke_path(std::move(top), 1.5f, colors::folder_glass_edge().alpha(a));
  }
}

}  // namespace home_folder
