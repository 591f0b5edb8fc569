/*
 * Paints a Scene, a list of items in paint order, through QPainter while avoiding repeated work.
 * Rasterizer::Impl keeps shadows, boxes and tinted icons as finished pictures. render() reuses its
 * last image: changed_rects() compares band signatures with the last frame's and plans the
 * repaint, render() clears those rectangles, and paint_changed() fills them and makes the plan the
 * new record. These steps must run in that order on one scene. Whatever a painting method reads or
 * touches must be reflected in damage_item(), or old pixels stay on screen.
 */
#include "raster.h"

#include <QBuffer>
#include <QGlyphRun>
#include <QRawFont>
#include <QImageReader>
#include <QLinearGradient>
#include <QSvgRenderer>
#include <QThread>
#include <algorithm>
#include <limits>
#include <bit>
#include <cmath>
#include <map>
#include <numbers>
#include <tuple>

namespace gui {

// Opacity is folded into the alpha here, so colour-based items need no painter opacity. The clamps
// matter because QColor rejects components outside 0 to 1, which a colour conversion can overshoot
// by rounding.
QColor to_qcolor(Hsla c, float opacity) {
  Rgba r = c.to_rgba();
  return QColor::fromRgbF(std::clamp(r.r, 0.f, 1.f), std::clamp(r.g, 0.f, 1.f), std::clamp(r.b, 0.f, 1.f),
                          std::clamp(r.a * opacity, 0.f, 1.f));
}

Hsla from_qcolor(const QColor& c) {
  return Rgba{float(c.redF()), float(c.greenF()), float(c.blueF()), float(c.alphaF())}.to_hsla();
}

// Makes radii drawable in two steps: each is capped to the shorter side, then all four shrink by
// one common factor until no two neighbours overlap. For a 100x20 box with radii of 999, the cap
// gives 20 each; the left side then needs 40 of its 20, so the factor is 0.5 and every radius
// becomes 10, a pill shape. A negative size counts as zero and gives square corners.
Corners<float> fit_radii(const Bounds& b, const Corners<float>& in) {
  float w = std::max(0.f, b.size.w), h = std::max(0.f, b.size.h);
  Corners<float> r{std::max(0.f, std::min(in.top_left, std::min(w, h))), std::max(0.f, std::min(in.top_right, std::min(w, h))),
                   std::max(0.f, std::min(in.bottom_right, std::min(w, h))),
                   std::max(0.f, std::min(in.bottom_left, std::min(w, h)))};
  float f = 1;
  // The factor keeps the strictest side's ratio. The test for a positive sum also keeps a
  // zero-length side with zero radii from dividing by zero.
  auto lim = [&](float side, float a, float c) {
    if (a + c > side && a + c > 0) f = std::min(f, side / (a + c));
  };
  lim(w, r.top_left, r.top_right);
  lim(w, r.bottom_left, r.bottom_right);
  lim(h, r.top_left, r.bottom_left);
  lim(h, r.top_right, r.bottom_right);
  if (f < 1) r = {r.top_left * f, r.top_right * f, r.bottom_right * f, r.bottom_left * f};
  return r;
}

// Walks the outline clockwise from the end of the top-left corner. Horizontal and vertical radii
// are separate because the inside edge of a border with unequal widths has elliptical corners. The
// radii are used as given: a caller that may have oversized ones must pass them through
// fit_radii() first.
QPainterPath rounded_rect_path(const Bounds& b, const Corners<float>& rx, const Corners<float>& ry) {
  QPainterPath p;
  float l = b.left(), t = b.top(), r = b.right(), bt = b.bottom();
  // A corner with a zero radius on either axis is square.
  auto round = [](float x, float y) { return x > 0 && y > 0; };
  bool tl = round(rx.top_left, ry.top_left), tr = round(rx.top_right, ry.top_right);
  bool br = round(rx.bottom_right, ry.bottom_right), bl = round(rx.bottom_left, ry.bottom_left);
  p.moveTo(tl ? l + rx.top_left : l, t);
  if (tr) {
    p.lineTo(r - rx.top_right, t);
    // Qt measures arc angles counter-clockwise from three o'clock, so starting at 90 and sweeping
    // -90 runs from the top of the corner to its right end. The next three corners start at 0, 270
    // and 180 with the same sweep.
    p.arcTo(QRectF(r - 2 * rx.top_right, t, 2 * rx.top_right, 2 * ry.top_right), 90, -90);
  } else {
    p.lineTo(r, t);
  }
  if (br) {
    p.lineTo(r, bt - ry.bottom_right);
    p.arcTo(QRectF(r - 2 * rx.bottom_right, bt - 2 * ry.bottom_right, 2 * rx.bottom_right, 2 * ry.bottom_right), 0, -90);
  } else {
    p.lineTo(r, bt);
  }
  if (bl) {
    p.lineTo(l + rx.bottom_left, bt);
    p.arcTo(QRectF(l, bt - 2 * ry.bottom_left, 2 * rx.bottom_left, 2 * ry.bottom_left), 270, -90);
  } else {
    p.lineTo(l, bt);
  }
  if (tl) {
    p.lineTo(l, t + ry.top_left);
    p.arcTo(QRectF(l, t, 2 * rx.top_left, 2 * ry.top_left), 180, -90);
  } else {
    p.lineTo(l, t);
  }
  p.closeSubpath();
  return p;
}

QPainterPath rounded_rect_path(const Bounds& b, const Corners<float>& r) {
  Corners<float> f = fit_radii(b, r);
  // Tested after fitting, so a box with no width or height also ends up as a plain rectangle.
  bool square = f.top_left <= 0 && f.top_right <= 0 && f.bottom_right <= 0 && f.bottom_left <= 0;
  if (square) {
    QPainterPath p;
    p.addRect(QRectF(b.left(), b.top(), b.size.w, b.size.h));
    return p;
  }
  return rounded_rect_path(b, f, f);
}

namespace {

QRectF qrect(const Bounds& b) { return QRectF(b.left(), b.top(), b.size.w, b.size.h); }

bool is_square(const Corners<float>& r) {
  return r.top_left <= 0 && r.top_right <= 0 && r.bottom_right <= 0 && r.bottom_left <= 0;
}

// Builds the fill for a box. A gradient is laid out in the coordinates of `b`, so the brush fits
// only that box and must be made anew for another position or size.
QBrush make_brush(const Background& bg, const Bounds& b, float opacity) {
  if (const Hsla* c = std::get_if<Hsla>(&bg)) return QBrush(to_qcolor(*c, opacity));
  const auto& g = std::get<LinearGradient>(bg);
  // The CSS gradient line: through the centre at the angle, long enough that the corners
  // reach 0% and 100%.
  float a = g.angle_deg * float(std::numbers::pi) / 180.f;
  // Zero degrees points up and the angle grows clockwise, with y running downwards. At 90 degrees
  // on a 200x50 box the direction is (1, 0) and the length 200, so the gradient runs from the left
  // edge to the right edge.
  float dx = std::sin(a), dy = -std::cos(a);
  float len = std::fabs(b.size.w * std::sin(a)) + std::fabs(b.size.h * std::cos(a));
  Point c = b.center();
  QLinearGradient lg(QPointF(c.x - dx * len / 2, c.y - dy * len / 2), QPointF(c.x + dx * len / 2, c.y + dy * len / 2));
  for (const auto& s : g.stops) lg.setColorAt(std::clamp(s.percentage, 0.f, 1.f), to_qcolor(s.color, opacity));
  // A QGradient without stops falls back to black and white, so an empty list is made transparent
  // explicitly.
  if (g.stops.empty()) lg.setColorAt(0, Qt::transparent);
  return QBrush(lg);
}

// Every field is in quarter units from q4(), so sizes that differ by less than the rounding share
// one blurred mask.
struct ShadowKey {
  int w, h, tl, tr, br, bl, sigma, scale;
  auto tie() const { return std::tie(w, h, tl, tr, br, bl, sigma, scale); }
  bool operator<(const ShadowKey& o) const { return tie() < o.tie(); }
};

// Rounds to the nearest quarter: 10.3 becomes 41, which stands for 10.25. Cache keys use it so
// that tiny float differences do not create new entries.
int q4(float v) { return int(std::lround(v * 4)); }

}  // namespace

// Rounded or bordered boxes are drawn once into a sprite and blitted after that: rasterising
// antialiased paths is the expensive part of a frame. The key holds everything that changes the
// pixels, including the sub-pixel offset (quarter pixels).
struct SpriteKey {
  int w, h, fx, fy, scale;
  int radii[4], borders[4];
  uint32_t bg, border, opacity;
  uint64_t gradient;
  uint8_t border_style, bg_kind;
  bool operator==(const SpriteKey&) const = default;
};
// Mixes the fields a word at a time. Opacity, border style and background kind can share one word
// because the last two are single bytes. Two keys with the same hash are still told apart by
// SpriteKey's comparison. A field added to the key should be mixed here too, to keep the table
// spread out.
struct SpriteKeyHash {
  size_t operator()(const SpriteKey& k) const {
    uint64_t h = 1469598103934665603ull;
    auto mix = [&](uint64_t v) {
      h ^= v;
      h *= 1099511628211ull;
    };
    mix(uint64_t(k.w) << 32 | uint32_t(k.h));
    mix(uint64_t(k.fx) << 32 | uint32_t(k.fy));
    mix(uint64_t(k.scale));
    for (int i = 0; i < 4; ++i) mix(uint64_t(uint32_t(k.radii[i])) << 32 | uint32_t(k.borders[i]));
    mix(uint64_t(k.bg) << 32 | k.border);
    mix(uint64_t(k.opacity) << 16 | uint64_t(k.border_style) << 8 | k.bg_kind);
    mix(k.gradient);
    return size_t(h);
  }
};

// The stops are mixed in list order, so the same colours in another order give another value.
// Positions are scaled by 1000 before rounding; otherwise q4() would merge stops that lie within
// an eighth of the whole gradient of each other.
uint64_t gradient_hash(const LinearGradient& g) {
  uint64_t h = 1469598103934665603ull;
  auto mix = [&](uint64_t v) {
    h ^= v;
    h *= 1099511628211ull;
  };
  mix(uint64_t(q4(g.angle_deg)));
  for (const auto& s : g.stops) {
    mix(s.color.to_rgba().to_u32());
    mix(uint64_t(q4(s.percentage * 1000)));
  }
  return h;
}

struct Rasterizer::Impl {
  // A blurred mask and its tinted copies by colour: tinting a large mask every frame cost more
  // than the rest of a popover's frame.
  struct CachedShadow {
    ShadowMask mask;
    std::map<quint64, QImage> tints;
  };
  // Looked up by shadow(). References into a std::map survive insertions, which lets shadow_prim()
  // hold an entry while it adds a tint; only clearing the map ends them.
  std::map<ShadowKey, CachedShadow> shadows;
  // The sum of the sizes of all tints across `shadows`. Code that drops tints must lower it by the
  // same amount, or the budget check drifts.
  size_t tint_bytes = 0;
  static constexpr size_t kTintBudget = 64u << 20;
  using SpriteList = std::list<std::pair<SpriteKey, QImage>>;
  // The most recently used sprite is at the front. sprite_index points into this list, so an entry
  // must leave both together, and sprite_bytes must follow.
  SpriteList sprite_lru;
  std::unordered_map<SpriteKey, SpriteList::iterator, SpriteKeyHash> sprite_index;
  size_t sprite_bytes = 0;
  static constexpr size_t kSpriteBudget = 32u << 20;
  // The last image handed out by render(), painted over again once its reader has let it go.
  QImage target;
  // What painted each band of rows of `target`, to repaint only the bands whose items changed.
  // (The bands of the last painted frame, and of the one changed_rows() planned.)
  // Each band also keeps the items that touch it, in paint order, with their columns: where a
  // band changed, only the columns of the items that differ are painted again.
  struct BandItem {
    uint64_t sig;
    float left, right;
  };
  struct Bands {
    std::vector<uint64_t> sig;
    std::vector<std::vector<BandItem>> items;
    int width = 0, height = 0;
    float scale = 0;
  };
  // A rectangle to paint again: the bands [lo, hi) between device columns [x0, x1).
  struct Dirty {
    int lo, hi, x0, x1;
  };
  // `painted` describes the pixels of the last finished frame and `planned` the frame being
  // prepared. They are swapped when it is done, so the vectors' memory is used again.
  Bands painted, planned;
  std::vector<std::pair<int, int>> planned_items;  // per item: its bands [lo, hi)
  std::vector<Dirty> planned_dirty;
  bool planned_full = true;
  size_t painted_rows = 0, painted_pixels = 0;
  uint64_t frames = 0;

  void paint_items(QPainter& p, const Scene& scene, float scale, const QRectF* damage,
                   const std::vector<std::pair<int, int>>* item_bands, int band_lo, int band_hi);

  // Draws the quad through the sprite cache when it is worth it; false to draw directly.
  bool quad_sprite(QPainter& p, const Quad& q, float opacity, float scale) {
    float w = q.bounds.size.w, h = q.bounds.size.h;
    // The limit is 65536 device pixels: a 300x200 box is cached at scale 1 (60000) but painted
    // directly at scale 2 (240000). Large boxes would soon fill the budget.
    if (w <= 0 || h <= 0 || w * h * scale * scale > 256 * 256) return false;
    QTransform t = p.transform();
    // A sprite is copied without resampling, which suits only moves and scaling; a rotated or
    // sheared painter has to draw the path itself.
    if (t.type() > QTransform::TxScale) return false;
    float dx = float(q.bounds.left() * t.m11() + t.dx()), dy = float(q.bounds.top() * t.m22() + t.dy());
    // The position is split into a whole device pixel and a fraction. The fraction belongs to the
    // sprite because antialiased edges depend on it; the whole part is only where the sprite is
    // put. floor() keeps the fraction from 0 to 1 for negative positions too.
    float ix = std::floor(dx), iy = std::floor(dy);
    SpriteKey k{};
    k.w = q4(w);
    k.h = q4(h);
    // The fraction can round up to a full pixel: 10.9 splits into 10 and 0.9, and 0.9 becomes 4
    // quarters. The sprite then holds its box one pixel further in and is still placed at 10, so
    // the result lands at 11.
    k.fx = q4(dx - ix);
    k.fy = q4(dy - iy);
    k.scale = q4(scale);
    const Corners<float> r = fit_radii(q.bounds, q.radii);
    k.radii[0] = q4(r.top_left), k.radii[1] = q4(r.top_right), k.radii[2] = q4(r.bottom_right), k.radii[3] = q4(r.bottom_left);
    const Edges<float>& b = q.border_widths;
    k.borders[0] = q4(b.top), k.borders[1] = q4(b.right), k.borders[2] = q4(b.bottom), k.borders[3] = q4(b.left);
    k.border = q.border_color.to_rgba().to_u32();
    k.opacity = uint32_t(std::lround(opacity * 255));
    k.border_style = uint8_t(q.border_style);
    if (q.background) {
      if (const Hsla* c = std::get_if<Hsla>(&*q.background)) {
        k.bg_kind = 1;
        k.bg = c->to_rgba().to_u32();
      } else {
        k.bg_kind = 2;
        k.gradient = gradient_hash(std::get<LinearGradient>(*q.background));
      }
    }
    auto it = sprite_index.find(k);
    QImage img;
    if (it != sprite_index.end()) {
      // splice() moves the node without invalidating iterators, so the index needs no update.
      sprite_lru.splice(sprite_lru.begin(), sprite_lru, it->second);
      img = it->second->second;
    } else {
      float fx = k.fx / 4.f, fy = k.fy / 4.f;
      // The spare pixel leaves room for an antialiased edge and for the size being rounded to
      // quarters. With fx 0.5, a width of 20 and scale 1, the picture is 22 pixels wide.
      int pw = int(std::ceil(fx + w * scale)) + 1, ph = int(std::ceil(fy + h * scale)) + 1;
      img = QImage(pw, ph, QImage::Format_ARGB32_Premultiplied);
      img.fill(Qt::transparent);
      {
        QPainter sp(&img);
        sp.setRenderHint(QPainter::Antialiasing);
        sp.translate(fx, fy);
        sp.scale(scale, scale);
        Quad local = q;
        // The box moves to the origin and takes the rounded size from the key, so the picture
        // depends on the key's size and not on which box happened to ask first.
        local.bounds = Bounds{Point{}, Size{k.w / 4.f, k.h / 4.f}};
        quad_direct(sp, local, opacity);
      }
      sprite_lru.emplace_front(k, img);
      sprite_index[k] = sprite_lru.begin();
      sprite_bytes += size_t(img.sizeInBytes());
      // The newest sprite always stays, even if it alone exceeds the budget. `img` shares the
      // pixel data, so eviction cannot take it from the copy below.
      while (sprite_bytes > kSpriteBudget && sprite_lru.size() > 1) {
        auto& last = sprite_lru.back();
        sprite_bytes -= size_t(last.second.sizeInBytes());
        sprite_index.erase(last.first);
        sprite_lru.pop_back();
      }
    }
    p.save();
    // The sprite is already in device pixels. With the transform reset and a whole-pixel position
    // it is copied one to one, while the clip in force still applies.
    p.resetTransform();
    p.drawImage(QPointF(ix, iy), img);
    p.restore();
    return true;
  }

  void quad(QPainter& p, const Quad& q, float opacity, float scale) {
    // A plain square box without a visible border is one fillRect, cheaper than a cache lookup, so
    // only rounded or bordered boxes try the sprite path.
    bool simple = is_square(q.radii) && !(q.border_color.a > 0 && (q.border_widths.top > 0 || q.border_widths.right > 0 ||
                                                                   q.border_widths.bottom > 0 || q.border_widths.left > 0));
    if (!simple && quad_sprite(p, q, opacity, scale)) return;
    quad_direct(p, q, opacity);
  }
  // SVG: parsed renderers by asset path; tinted pictures by (path, pixel size, colour), LRU.
  std::map<std::string, std::shared_ptr<QSvgRenderer>> renderers;
  using SvgKey = std::tuple<std::string, int, int, uint32_t>;
  // The same arrangement as the sprite cache: most recent first, with svg_index pointing into the
  // list and svg_bytes counting its pictures.
  std::list<std::pair<SvgKey, QImage>> svg_lru;
  std::map<SvgKey, std::list<std::pair<SvgKey, QImage>>::iterator> svg_index;
  size_t svg_bytes = 0;
  static constexpr size_t kSvgBudget = 64u << 20;

  // The thread that made the rasteriser: the renderers kept belong to it.
  QThread* const owner = QThread::currentThread();

  // The renderer of an icon: kept when made on the owner's thread, which destroys it; made on
  // another thread, it lives for the one paint.
  std::shared_ptr<QSvgRenderer> renderer(const SvgPrim& s) {
    if (auto it = renderers.find(s.path); it != renderers.end()) return it->second;
    if (!s.data) return nullptr;
    auto made = std::make_shared<QSvgRenderer>(QByteArray(s.data->data(), qsizetype(s.data->size())));
    if (QThread::currentThread() == owner) renderers.emplace(s.path, made);
    return made;
  }

  // Returns the mask for a box size, not a position, so equal boxes share it anywhere in the
  // scene. The reference holds until a later call clears the map, so it must not be kept across
  // calls.
  CachedShadow& shadow(Size size, const Corners<float>& r, float sigma, float scale) {
    ShadowKey k{q4(size.w), q4(size.h), q4(r.top_left), q4(r.top_right), q4(r.bottom_right), q4(r.bottom_left), q4(sigma),
                q4(scale)};
    auto it = shadows.find(k);
    if (it != shadows.end()) return it->second;
    // The whole map is dropped rather than its oldest entry, as no order of use is recorded. This
    // happens before the insertion, so the new entry is never lost, and the tint count restarts
    // because the tints went with it.
    if (shadows.size() > 512) {
      shadows.clear();
      tint_bytes = 0;
    }
    // The mask is built from the rounded key values, so its shape does not depend on which of
    // several nearly equal boxes came first.
    Size qs{k.w / 4.f, k.h / 4.f};
    Corners<float> qr{k.tl / 4.f, k.tr / 4.f, k.br / 4.f, k.bl / 4.f};
    return shadows.emplace(k, CachedShadow{make_shadow_mask(qs, qr, k.sigma / 4.f, k.scale / 4.f), {}}).first->second;
  }

  QImage svg(const SvgPrim& s, int pw, int ph) {
    uint32_t col = s.color.to_rgba().to_u32();
    SvgKey key{s.path, pw, ph, col};
    auto it = svg_index.find(key);
    if (it != svg_index.end()) {
      // As with sprites, a hit moves to the front so that eviction reaches the pictures unused for
      // longest.
      svg_lru.splice(svg_lru.begin(), svg_lru, it->second);
      return it->second->second;
    }
    std::shared_ptr<QSvgRenderer> rend = renderer(s);
    QImage img(pw, ph, QImage::Format_ARGB32_Premultiplied);
    img.fill(Qt::transparent);
    if (rend && rend->isValid()) {
      QPainter p(&img);
      p.setRenderHint(QPainter::Antialiasing);
      p.setRenderHint(QPainter::SmoothPixmapTransform);
      rend->render(&p, QRectF(0, 0, pw, ph));
      // Every opaque pixel takes the tint; coverage stays in the alpha.
      p.setCompositionMode(QPainter::CompositionMode_SourceIn);
      p.fillRect(QRectF(0, 0, pw, ph), to_qcolor(s.color.alpha(1)));
    }
    svg_lru.emplace_front(key, img);
    svg_index[key] = svg_lru.begin();
    svg_bytes += size_t(img.sizeInBytes());
    while (svg_bytes > kSvgBudget && svg_lru.size() > 1) {
      auto& last = svg_lru.back();
      svg_bytes -= size_t(last.second.sizeInBytes());
      svg_index.erase(last.first);
      svg_lru.pop_back();
    }
    return img;
  }

  // Fills the background first and then lays the border over it. quad() uses it for boxes that are
  // not cached, and quad_sprite() uses it to draw the sprite, so both routes give the same look.
  void quad_direct(QPainter& p, const Quad& q, float opacity) {
    Corners<float> r = fit_radii(q.bounds, q.radii);
    const Edges<float>& bw = q.border_widths;
    bool has_border = q.border_color.a > 0 && (bw.top > 0 || bw.right > 0 || bw.bottom > 0 || bw.left > 0);
    bool square = is_square(r);
    QPainterPath outer;
    // The outline is built only when something below needs it: a square box without a border goes
    // through fillRect and leaves it empty.
    if (!square || has_border) outer = square ? rounded_rect_path(q.bounds, Corners<float>{}) : rounded_rect_path(q.bounds, r, r);
    if (q.background) {
      QBrush brush = make_brush(*q.background, q.bounds, opacity);
      if (square) p.fillRect(qrect(q.bounds), brush);
      else p.fillPath(outer, brush);
    }
    if (!has_border) return;
    QColor bc = to_qcolor(q.border_color, opacity);
    if (q.border_style == BorderStyle::Dashed) {
      float wdt = std::max({bw.top, bw.right, bw.bottom, bw.left});
      // A pen straddles its path, so the path is moved inwards by half the width to keep the
      // dashes inside the box. One pen draws all four sides, which is why the widest border sets
      // the width.
      Bounds mid = q.bounds.inset(Edges<float>::all(wdt / 2));
      Corners<float> mr{std::max(0.f, r.top_left - wdt / 2), std::max(0.f, r.top_right - wdt / 2),
                        std::max(0.f, r.bottom_right - wdt / 2), std::max(0.f, r.bottom_left - wdt / 2)};
      QPen pen(bc, wdt);
      // Dash lengths are in pen widths: with a 2 pixel border this means 6 pixels drawn and 6 left
      // out.
      pen.setDashPattern({3, 3});
      pen.setCapStyle(Qt::FlatCap);
      p.strokePath(rounded_rect_path(mid, mr), pen);
      return;
    }
    Bounds inner = q.bounds.inset(bw);
    QPainterPath path = outer;
    // If the borders leave no inside, no hole is cut and the whole outline takes the border
    // colour.
    if (inner.size.w > 0 && inner.size.h > 0) {
      // An inner corner loses the vertical border's width across and the horizontal border's width
      // down. An outer radius of 8 with a left border of 2 and a top border of 6 leaves an inner
      // corner 6 wide and 2 high.
      Corners<float> rx{std::max(0.f, r.top_left - bw.left), std::max(0.f, r.top_right - bw.right),
                        std::max(0.f, r.bottom_right - bw.right), std::max(0.f, r.bottom_left - bw.left)};
      Corners<float> ry{std::max(0.f, r.top_left - bw.top), std::max(0.f, r.top_right - bw.top),
                        std::max(0.f, r.bottom_right - bw.bottom), std::max(0.f, r.bottom_left - bw.bottom)};
      path.addPath(rounded_rect_path(inner, rx, ry));
      // With the odd-even rule the area inside both outlines counts as outside, so one fill paints
      // just the ring between them and unequal widths need no special case.
      path.setFillRule(Qt::OddEvenFill);
    }
    p.fillPath(path, bc);
  }

  void shadow_prim(QPainter& p, const Shadow& s, float opacity, float scale) {
    if (s.color.a <= 0 || s.bounds.size.w <= 0 || s.bounds.size.h <= 0) return;
    p.save();
    // Shadows show only outside the box itself.
    QPainterPath clip;
    // The outer rectangle reaches past the blur and must also contain the whole clip box: under
    // the odd-even rule, a part of that box sticking out would be covered once and show the
    // shadow. damage_item() uses the same extent, so change both together.
    Bounds big = s.bounds.dilate(s.blur * 2 + 4).union_with(s.clip_bounds.dilate(1));
    clip.addRect(qrect(big));
    clip.addPath(rounded_rect_path(s.clip_bounds, s.clip_radii));
    clip.setFillRule(Qt::OddEvenFill);
    // An item's mask or the damage rectangle may already be clipping, and replacing it would let
    // the shadow spill out. The restore() at the end brings that clip back.
    p.setClipPath(clip, p.hasClipping() ? Qt::IntersectClip : Qt::ReplaceClip);
    Corners<float> r = fit_radii(s.bounds, s.radii);
    float sigma = s.blur / 2;
    QColor c = to_qcolor(s.color, opacity);
    // Without blur the shadow is a sharp shape, drawn directly and never cached.
    if (sigma <= 0) {
      p.fillPath(rounded_rect_path(s.bounds, r), c);
    } else {
      CachedShadow& cs = shadow(s.bounds.size, r, sigma, scale);
      const ShadowMask& m = cs.mask;
      const quint64 ck = c.rgba64();
      auto ti = cs.tints.find(ck);
      if (ti == cs.tints.end()) {
        // Fading shadows meet a new colour every frame: keep only a few.
        if (cs.tints.size() >= 8) {
          for (const auto& [col, t] : cs.tints) tint_bytes -= size_t(t.sizeInBytes());
          cs.tints.clear();
        }
        // Over budget, the tints of all shadows go but their masks stay, so returning needs only a
        // new tint and not a new blur. This clears the current shadow's tints too, which is
        // harmless because the new one is added below.
        if (tint_bytes > kTintBudget) {
          for (auto& [key, other] : shadows) other.tints.clear();
          tint_bytes = 0;
        }
        QImage img(m.alpha.size(), QImage::Format_ARGB32_Premultiplied);
        // The picture starts as solid colour, then DestinationIn keeps it only as far as the
        // mask's alpha allows. That leaves the blurred shape in the shadow's colour.
        img.fill(c);
        {
          QPainter tp(&img);
          tp.setCompositionMode(QPainter::CompositionMode_DestinationIn);
          tp.drawImage(0, 0, m.alpha);
        }
        tint_bytes += size_t(img.sizeInBytes());
        ti = cs.tints.emplace(ck, std::move(img)).first;
      }
      const QImage& tinted = ti->second;
      // The mask is in device pixels and wider than the box by its margin. Dividing by the scale
      // gives logical units, so the painter's own scaling returns it to about one mask pixel per
      // device pixel.
      QRectF target(s.bounds.left() - m.margin, s.bounds.top() - m.margin, m.alpha.width() / scale,
                    m.alpha.height() / scale);
      p.drawImage(target, tinted);
    }
    p.restore();
  }

  // Strokes or fills a path, never both: a positive stroke width wins and the fill is then
  // ignored.
  void path_prim(QPainter& p, const PathPrim& pp, float opacity) {
    if (!pp.path.valid()) return;
    QPainterPath qp;
    for (const auto& s : pp.path.segments()) {
      switch (s.verb) {
        case Path::Verb::Move: qp.moveTo(s.p[0].x, s.p[0].y); break;
        case Path::Verb::Line: qp.lineTo(s.p[0].x, s.p[0].y); break;
        case Path::Verb::Quad: qp.quadTo(s.p[0].x, s.p[0].y, s.p[1].x, s.p[1].y); break;
        case Path::Verb::Cubic: qp.cubicTo(s.p[0].x, s.p[0].y, s.p[1].x, s.p[1].y, s.p[2].x, s.p[2].y); break;
        case Path::Verb::Close: qp.closeSubpath(); break;
      }
    }
    if (pp.paint.stroke_width > 0) {
      QPen pen(to_qcolor(pp.paint.stroke_color, opacity), pp.paint.stroke_width);
      pen.setCapStyle(Qt::RoundCap);
      pen.setJoinStyle(Qt::RoundJoin);
      p.strokePath(qp, pen);
    } else if (pp.paint.fill) {
      p.fillPath(qp, make_brush(*pp.paint.fill, pp.path.bounds(), opacity));
    }
  }

  void image_prim(QPainter& p, const ImagePrim& im) {
    if (!im.image || im.image->frames.empty()) return;
    // A frame number past the end shows the last frame instead of reading outside the list.
    const QImage& img = im.image->frames[std::min(im.frame, im.image->frames.size() - 1)].image;
    QRectF src = im.source ? QRectF(im.source->left(), im.source->top(), im.source->size.w, im.source->size.h)
                           : QRectF(img.rect());
    if (is_square(im.radii)) {
      p.drawImage(qrect(im.bounds), img, src);
      return;
    }
    // Rounded images: fill the rounded path with an image brush for antialiased edges.
    QTransform t;
    // Maps image pixels onto the box. Qt applies the last call first, so the source's corner moves
    // to the origin, is scaled to the box's size and then moves to the box's place. A 50 pixel
    // wide source in a 100 wide box gets a horizontal scale of 2.
    t.translate(im.bounds.left(), im.bounds.top());
    t.scale(im.bounds.size.w / src.width(), im.bounds.size.h / src.height());
    t.translate(-src.left(), -src.top());
    QBrush brush(img);
    brush.setTransform(t);
    p.fillPath(rounded_rect_path(im.bounds, im.radii), brush);
  }

  void svg_prim(QPainter& p, const SvgPrim& s, float scale) {
    int pw = std::max(1, int(std::ceil(s.bounds.size.w * scale))), ph = std::max(1, int(std::ceil(s.bounds.size.h * scale)));
    if (s.bounds.size.w <= 0 || s.bounds.size.h <= 0) return;
    QImage img = svg(s, pw, ph);
    p.save();
    if (!s.transform.identity()) {
      // The move to the centre and back makes the icon turn and scale about its own middle;
      // otherwise it would swing around the scene's origin.
      Point c = s.bounds.center();
      p.translate(c.x, c.y);
      p.rotate(s.transform.rotate * 180.0 / std::numbers::pi);
      p.scale(s.transform.scale_x, s.transform.scale_y);
      p.translate(-c.x, -c.y);
    }
    p.drawImage(qrect(s.bounds), img);
    p.restore();
  }

  void glyphs(QPainter& p, const GlyphRunPrim& g, float opacity) {
    p.save();
    p.setPen(to_qcolor(g.color, opacity));
    // Slants upright glyphs for a font without an italic. The shear is taken about the first
    // glyph's position, so the baseline stays put: a point 10 above it moves 2 to the right.
    if (g.synthetic_italic && !g.run->positions().isEmpty()) {
      QPointF o = g.run->positions().front();
      QTransform t;
      t.translate(o.x(), o.y());
      t.shear(-0.2, 0);
      t.translate(-o.x(), -o.y());
      p.setTransform(t, true);
    }
    p.drawGlyphRun(QPointF(0, 0), *g.run);
    p.restore();
  }

  void decoration(QPainter& p, const DecorationPrim& d, float opacity) {
    QColor c = to_qcolor(d.color, opacity);
    if (!d.wavy) {
      p.fillRect(QRectF(d.origin.x, d.origin.y - d.thickness / 2, d.width, d.thickness), c);
      return;
    }
    QPainterPath w;
    // Each arc is two amplitudes wide and bends alternately up and down. For a thickness of 2 the
    // amplitude is 3 and an arc 6 wide. The lower limit of 1 keeps thin lines visibly wavy and the
    // loop's step above zero.
    float amp = std::max(1.f, d.thickness * 1.5f), step = amp * 2;
    w.moveTo(d.origin.x, d.origin.y);
    bool up = true;
    for (float x = d.origin.x; x < d.origin.x + d.width; x += step, up = !up)
      w.quadTo(x + step / 2, d.origin.y + (up ? -amp : amp), x + step, d.origin.y);
    QPen pen(c, d.thickness);
    p.strokePath(w, pen);
  }
};

Rasterizer::Rasterizer() : impl_(std::make_unique<Impl>()) {}
Rasterizer::~Rasterizer() = default;

size_t Rasterizer::shadow_cache_size() const { return impl_->shadows.size(); }
size_t Rasterizer::svg_cache_bytes() const { return impl_->svg_bytes; }
// Dropping the target and its record makes the next render() start from a fresh image. Parsed icon
// renderers stay, so only their pictures have to be made again.
void Rasterizer::clear_caches() {
  impl_->shadows.clear();
  impl_->target = QImage();
  impl_->painted = {};
  impl_->tint_bytes = 0;
  impl_->sprite_lru.clear();
  impl_->sprite_index.clear();
  impl_->sprite_bytes = 0;
  impl_->svg_lru.clear();
  impl_->svg_index.clear();
  impl_->svg_bytes = 0;
}

// Paints the whole scene; without band data the two zero bounds go unused. The caller has already
// scaled the painter, and `scale` tells the caches how many device pixels a logical one takes.
void Rasterizer::paint(QPainter& p, const Scene& scene, float scale) {
  impl_->paint_items(p, scene, scale, nullptr, nullptr, 0, 0);
}

// Paints the items in order. With a damage rectangle (logical coordinates, whole device pixels)
// every clip is cut to it, and only the items whose bands meet [band_lo, band_hi) are painted.
void Rasterizer::Impl::paint_items(QPainter& p, const Scene& scene, float scale, const QRectF* damage,
                                   const std::vector<std::pair<int, int>>* item_bands, int band_lo, int band_hi) {
  p.setRenderHint(QPainter::Antialiasing);
  p.setRenderHint(QPainter::SmoothPixmapTransform);
  std::optional<ContentMask> current;
  bool clipped = false;
  // Needed before the loop because a first item without a mask equals the empty `current`, so the
  // clip code below would not run for it.
  if (damage) p.setClipRect(*damage);
  for (size_t i = 0; i < scene.items.size(); ++i) {
    const PaintItem& item = scene.items[i];
    if (item_bands) {
      auto [lo, hi] = (*item_bands)[i];
      // The ranges are half-open: an item in bands [2, 4) is skipped for a repaint of [4, 6).
      // Items that paint nothing were planned as [0, 0) and are skipped here too.
      if (hi <= band_lo || lo >= band_hi) continue;
    }
    // The clip changes only when the mask does.
    if (item.mask != current || (!item.mask && clipped)) {
      current = item.mask;
      if (!item.mask) {
        if (damage) p.setClipRect(*damage);
        else p.setClipping(false);
        clipped = false;
      } else if (item.mask->rounded()) {
        // Setting the mask replaces the previous item's clip, damage rectangle included, so the
        // damage has to be intersected again each time. Without it an item would paint over pixels
        // that were not cleared, and translucent ones would grow darker.
        p.setClipPath(rounded_rect_path(item.mask->bounds, item.mask->radii));
        if (damage) p.setClipRect(*damage, Qt::IntersectClip);
        clipped = true;
      } else {
        p.setClipRect(qrect(item.mask->bounds));
        if (damage) p.setClipRect(*damage, Qt::IntersectClip);
        clipped = true;
      }
    }
    float op = std::clamp(item.opacity, 0.f, 1.f);
    // Comes after the clip update, so `current` describes the painter's real clip even when the
    // item is skipped.
    if (op <= 0) continue;
    std::visit(
        [&](const auto& prim) {
          using T = std::decay_t<decltype(prim)>;
          if constexpr (std::is_same_v<T, Quad>) quad(p, prim, op, scale);
          else if constexpr (std::is_same_v<T, Shadow>) shadow_prim(p, prim, op, scale);
          else if constexpr (std::is_same_v<T, PathPrim>) path_prim(p, prim, op);
          else if constexpr (std::is_same_v<T, GlyphRunPrim>) glyphs(p, prim, op);
          else if constexpr (std::is_same_v<T, DecorationPrim>) decoration(p, prim, op);
          else if constexpr (std::is_same_v<T, ImagePrim>) {
            // Pictures have no colour to fold the opacity into, so the painter carries it and is
            // set back to 1 for the next item.
            p.setOpacity(op);
            image_prim(p, prim);
            p.setOpacity(1);
          } else if constexpr (std::is_same_v<T, SvgPrim>) {
            p.setOpacity(op);
            svg_prim(p, prim, scale);
            p.setOpacity(1);
          } else if constexpr (std::is_same_v<T, PainterPrim>) {
            if (!prim.paint) return;
            // The function may change any painter state, clip and transform included; the items
            // after it depend on finding that state unchanged.
            p.save();
            p.setOpacity(op);
            prim.paint(p);
            p.restore();
          }
        },
        item.prim);
  }
  // Drops the last item's clip, so the painter is handed back unclipped.
  p.setClipping(false);
}

namespace {

// ---- damage: which rows of the image a frame must paint again ----

constexpr int kDamageBand = 16;  // device pixels

// The result depends on the order of the values. Band signatures rely on this: swapping two
// overlapping items changes the picture and must change the signature too.
uint64_t damage_mix(uint64_t h, uint64_t v) { return (h ^ (v + 0x9E3779B97F4A7C15ull + (h << 6) + (h >> 2))) * 0x100000001B3ull; }
// Compares floats by their bits, so the smallest change counts. 0 and -0 also differ, which costs
// at most a needless repaint.
uint64_t damage_f(float f) { return std::bit_cast<uint32_t>(f); }
uint64_t damage_bounds(uint64_t h, const Bounds& b) {
  return damage_mix(damage_mix(damage_mix(damage_mix(h, damage_f(b.origin.x)), damage_f(b.origin.y)), damage_f(b.size.w)),
                    damage_f(b.size.h));
}
uint64_t damage_corners(uint64_t h, const Corners<float>& c) {
  return damage_mix(damage_mix(damage_mix(damage_mix(h, damage_f(c.top_left)), damage_f(c.top_right)), damage_f(c.bottom_right)),
                    damage_f(c.bottom_left));
}
uint64_t damage_edges(uint64_t h, const Edges<float>& e) {
  return damage_mix(damage_mix(damage_mix(damage_mix(h, damage_f(e.top)), damage_f(e.right)), damage_f(e.bottom)), damage_f(e.left));
}
uint64_t damage_color(uint64_t h, const Hsla& c) {
  return damage_mix(damage_mix(damage_mix(damage_mix(h, damage_f(c.h)), damage_f(c.s)), damage_f(c.l)), damage_f(c.a));
}
uint64_t damage_background(uint64_t h, const Background& b) {
  // The kind goes in first, so a solid colour and a gradient start from different values.
  h = damage_mix(h, b.index());
  if (const Hsla* c = std::get_if<Hsla>(&b)) return damage_color(h, *c);
  const LinearGradient& g = std::get<LinearGradient>(b);
  h = damage_mix(h, damage_f(g.angle_deg));
  for (const GradientStop& st : g.stops) h = damage_mix(damage_color(h, st.color), damage_f(st.percentage));
  return h;
}

// Everything an item paints with, and the rows and columns it may touch (logical, within
// its mask).
struct DamageItem {
  uint64_t sig = 0;
  float top = 0, bottom = 0;
  // Wide enough to mean the full width for an item that sets no columns, yet small enough that
  // doubling it at scale 2 still fits an int.
  float left = -1e9f, right = 1e9f;
  bool paints = true;
};

// Follows the painting methods item by item. The signature must change with anything that changes
// the pixels, and the extent must not be smaller than what is painted. A field added to an item
// type and used in painting has to be mixed in here as well. An extent that is too large only
// costs time.
DamageItem damage_item(const PaintItem& item, uint64_t frame_salt, float full_height) {
  DamageItem d;
  uint64_t h = damage_mix(item.prim.index(), damage_f(item.opacity));
  if (item.mask) h = damage_corners(damage_bounds(damage_mix(h, 1), item.mask->bounds), item.mask->radii);
  // `grow` leaves room for antialiasing, which can colour pixels just outside the exact edge.
  auto rows = [&](const Bounds& b, float grow) {
    d.top = b.top() - grow;
    d.bottom = b.bottom() + grow;
    d.left = b.left() - grow;
    d.right = b.right() + grow;
  };
  std::visit(
      [&](const auto& prim) {
        using T = std::decay_t<decltype(prim)>;
        if constexpr (std::is_same_v<T, Quad>) {
          h = damage_corners(damage_bounds(h, prim.bounds), prim.radii);
          h = damage_mix(h, prim.background.has_value());
          if (prim.background) h = damage_background(h, *prim.background);
          h = damage_mix(damage_color(damage_edges(h, prim.border_widths), prim.border_color), uint64_t(prim.border_style));
          rows(prim.bounds, 1);
        } else if constexpr (std::is_same_v<T, Shadow>) {
          h = damage_corners(damage_bounds(h, prim.bounds), prim.radii);
          h = damage_mix(damage_color(h, prim.color), damage_f(prim.blur));
          h = damage_corners(damage_bounds(h, prim.clip_bounds), prim.clip_radii);
          rows(prim.bounds.dilate(prim.blur * 2 + 4).union_with(prim.clip_bounds.dilate(1)), 1);
        } else if constexpr (std::is_same_v<T, PathPrim>) {
          for (const Path::Segment& seg : prim.path.segments()) {
            h = damage_mix(h, uint64_t(seg.verb));
            for (const Point& pt : seg.p) h = damage_mix(damage_mix(h, damage_f(pt.x)), damage_f(pt.y));
          }
          h = damage_mix(h, prim.paint.fill.has_value());
          if (prim.paint.fill) h = damage_background(h, *prim.paint.fill);
          h = damage_color(damage_mix(h, damage_f(prim.paint.stroke_width)), prim.paint.stroke_color);
          // Half the stroke lies outside the path; the full width plus 2 covers it with room to
          // spare.
          rows(prim.path.bounds(), prim.paint.stroke_width + 2);
        } else if constexpr (std::is_same_v<T, GlyphRunPrim>) {
          const QRawFont raw = prim.run->rawFont();
          // Glyph numbers mean something only within their font, so the font's identity, size and
          // style are mixed in along with them.
          h = damage_mix(h, qHash(raw.familyName()));
          h = damage_mix(h, qHash(raw.styleName()));
          h = damage_mix(damage_mix(h, std::bit_cast<uint64_t>(raw.pixelSize())), uint64_t(raw.weight()));
          h = damage_mix(damage_mix(h, uint64_t(raw.style())), prim.synthetic_italic);
          h = damage_mix(h, qHash(raw));
          h = damage_color(h, prim.color);
          const QList<quint32> ids = prim.run->glyphIndexes();
          const QList<QPointF> pos = prim.run->positions();
          for (quint32 id : ids) h = damage_mix(h, id);
          float lo = 0, hi = 0, xl = 0, xr = 0;
          for (qsizetype i = 0; i < pos.size(); ++i) {
            h = damage_mix(damage_mix(h, std::bit_cast<uint64_t>(pos[i].x())), std::bit_cast<uint64_t>(pos[i].y()));
            // The first glyph sets the range instead of widening it from zero, which would stretch
            // every run up to the top and left of the window.
            lo = i == 0 ? float(pos[i].y()) : std::min(lo, float(pos[i].y()));
            hi = i == 0 ? float(pos[i].y()) : std::max(hi, float(pos[i].y()));
            xl = i == 0 ? float(pos[i].x()) : std::min(xl, float(pos[i].x()));
            xr = i == 0 ? float(pos[i].x()) : std::max(xr, float(pos[i].x()));
          }
          // Two ems around the baselines hold any glyph's ink; three beside the pen positions
          // (the last glyph's advance, italic overhang).
          const float em = float(raw.pixelSize());
          d.top = lo - 2 * em - 1;
          d.bottom = hi + 2 * em + 1;
          d.left = xl - 3 * em - 1;
          d.right = xr + 3 * em + 1;
          if (pos.isEmpty()) d.paints = false;
        } else if constexpr (std::is_same_v<T, DecorationPrim>) {
          h = damage_mix(damage_mix(h, damage_f(prim.origin.x)), damage_f(prim.origin.y));
          h = damage_mix(damage_mix(h, damage_f(prim.width)), damage_f(prim.thickness));
          h = damage_mix(damage_color(h, prim.color), prim.wavy);
          const float reach = prim.thickness * 2 + 3;
          d.top = prim.origin.y - reach;
          d.bottom = prim.origin.y + reach;
          d.left = prim.origin.x - reach;
          d.right = prim.origin.x + prim.width + reach;
        } else if constexpr (std::is_same_v<T, ImagePrim>) {
          h = damage_corners(damage_bounds(h, prim.bounds), prim.radii);
          h = damage_mix(damage_mix(h, uint64_t(reinterpret_cast<uintptr_t>(prim.image.get()))), prim.frame);
          h = damage_mix(h, prim.source.has_value());
          if (prim.source) h = damage_bounds(h, *prim.source);
          rows(prim.bounds, 1);
        } else if constexpr (std::is_same_v<T, SvgPrim>) {
          h = damage_bounds(h, prim.bounds);
          h = damage_mix(damage_mix(h, std::hash<std::string>{}(prim.path)), uint64_t(reinterpret_cast<uintptr_t>(prim.data.get())));
          h = damage_color(h, prim.color);
          h = damage_mix(damage_mix(damage_mix(h, damage_f(prim.transform.rotate)), damage_f(prim.transform.scale_x)),
                         damage_f(prim.transform.scale_y));
          // A scale below 1 is treated as 1, so a shrunken icon claims a little more than it
          // needs.
          const float s = std::max({1.f, std::abs(prim.transform.scale_x), std::abs(prim.transform.scale_y)});
          // Covers the icon at any angle: half the diagonal of a square is about 0.71 of its side.
          // A 20x20 icon reaches 14.2 from its centre when turned by 45 degrees, and this gives
          // 16.
          const float half = std::max(prim.bounds.size.w, prim.bounds.size.h) * s * 0.75f + 1;
          d.top = prim.bounds.center().y - half;
          d.bottom = prim.bounds.center().y + half;
          d.left = prim.bounds.center().x - half;
          d.right = prim.bounds.center().x + half;
        } else {
          // A painter function cannot be compared: its rows are painted again every frame.
          h = damage_mix(h, frame_salt);
          d.top = 0;
          d.bottom = full_height;
        }
      },
      item.prim);
  // The mask cuts the extent, so a long list scrolled inside a small view touches just the bands
  // of that view.
  if (item.mask) {
    d.top = std::max(d.top, item.mask->bounds.top());
    d.bottom = std::min(d.bottom, item.mask->bounds.bottom());
    d.left = std::max(d.left, item.mask->bounds.left());
    d.right = std::min(d.right, item.mask->bounds.right());
  }
  // Only rows decide this. An item hidden sideways by its mask still takes part in the signatures,
  // which can cause an extra repaint but never a missing one.
  if (!(item.opacity > 0) || !(d.bottom > d.top)) d.paints = false;
  d.sig = h;
  return d;
}

}  // namespace

// Plans the next frame and returns the device rectangles to paint again; it draws nothing. The
// caller must clear them to `clear` before paint_changed(), as render() does, because items are
// blended over what is there.
std::vector<QRect> Rasterizer::changed_rects(const Scene& scene, Size logical, float scale, QColor clear) {
  Impl& im = *impl_;
  const int w = std::max(1, int(std::ceil(logical.w * scale))), h = std::max(1, int(std::ceil(logical.h * scale)));
  // Each band of rows gets a signature of the items that touch it, in paint order; a band whose
  // signature is the last frame's keeps its pixels. Rasterising the whole window's text was most
  // of a keystroke's frame, and a keystroke changes a few rows.
  const int band_count = (h + kDamageBand - 1) / kDamageBand;
  Impl::Bands& plan = im.planned;
  // Each signature starts from the clear colour and the scale, so changing either marks all bands,
  // including those without items.
  plan.sig.assign(size_t(band_count), damage_mix(quint64(clear.rgba64()), damage_f(scale)));
  if (plan.items.size() != size_t(band_count)) plan.items.resize(size_t(band_count));
  // Emptied rather than replaced, which keeps their memory from earlier frames.
  for (auto& list : plan.items) list.clear();
  plan.width = w;
  plan.height = h;
  plan.scale = scale;
  im.planned_items.assign(scene.items.size(), {0, 0});
  // A new value for each plan gives painter functions a signature that differs from the last
  // frame's, so their bands are repainted.
  const uint64_t frame_salt = ++im.frames;
  for (size_t i = 0; i < scene.items.size(); ++i) {
    DamageItem d = damage_item(scene.items[i], frame_salt, logical.h);
    if (!d.paints) continue;
    // At scale 1, an item from row 14 to row 33 gets lo 0 and hi 33 / 16 + 1 = 3, so bands 0 to 2.
    // A bottom exactly on a band's edge takes in one band more than needed, which is harmless.
    const int lo = d.top * scale <= 0 ? 0 : std::min(band_count, int(std::floor(d.top * scale)) / kDamageBand);
    const int hi = std::clamp(int(std::ceil(d.bottom * scale)) / kDamageBand + 1, 0, band_count);
    im.planned_items[i] = {lo, hi};
    for (int b = lo; b < hi; ++b) {
      plan.sig[size_t(b)] = damage_mix(plan.sig[size_t(b)], d.sig);
      plan.items[size_t(b)].push_back({d.sig, d.left, d.right});
    }
  }
  im.planned_dirty.clear();
  // Bands are whole logical pixels only at these scales (a clip off the pixel grid would blend).
  im.planned_full = !(scale == 1 || scale == 2) || im.painted.width != w || im.painted.height != h ||
                    im.painted.scale != scale || im.painted.sig.size() != plan.sig.size() ||
                    im.painted.items.size() != plan.items.size();
  if (im.planned_full) {
    im.planned_dirty.push_back({0, band_count, 0, w});
    return {QRect(0, 0, w, h)};
  }
  // The columns of a changed band: the items between the longest equal start and end of its two
  // lists, old and new. Outside them each pixel is painted by the same items in the same order.
  auto columns = [&](int b) -> std::pair<float, float> {
    const auto& was = im.painted.items[size_t(b)];
    const auto& now = plan.items[size_t(b)];
    size_t p = 0;
    while (p < was.size() && p < now.size() && was[p].sig == now[p].sig) ++p;
    // Limited to what the front match left over, so no item is counted at both ends. From A to A,
    // A the front takes one and the second A counts as new.
    size_t e = 0;
    while (e < was.size() - p && e < now.size() - p && was[was.size() - 1 - e].sig == now[now.size() - 1 - e].sig) ++e;
    float x0 = std::numeric_limits<float>::infinity(), x1 = -x0;
    for (size_t i = p; i < was.size() - e; ++i) x0 = std::min(x0, was[i].left), x1 = std::max(x1, was[i].right);
    for (size_t i = p; i < now.size() - e; ++i) x0 = std::min(x0, now[i].left), x1 = std::max(x1, now[i].right);
    // Only the clear colour or the scale differs: the whole band.
    if (!(x1 > x0)) return {0.f, logical.w};
    return {x0, x1};
  };
  std::vector<QRect> rects;
  for (int b = 0; b < band_count;) {
    if (plan.sig[size_t(b)] == im.painted.sig[size_t(b)]) {
      ++b;
      continue;
    }
    // Neighbouring changed bands become one rectangle with the widest columns among them, so an
    // item that spans several bands is painted once and not once per band.
    int e = b;
    float x0 = std::numeric_limits<float>::infinity(), x1 = -x0;
    while (e < band_count && plan.sig[size_t(e)] != im.painted.sig[size_t(e)]) {
      auto [l, r] = columns(e);
      x0 = std::min(x0, l);
      x1 = std::max(x1, r);
      ++e;
    }
    // Whole logical pixels, as the bands are.
    const int c0 = std::clamp(int(std::floor(x0)) * int(scale), 0, w);
    const int c1 = std::clamp(int(std::ceil(x1)) * int(scale), 0, w);
    // A change outside the visible columns needs no painting, but its bands still enter the record
    // when the plan is swapped in.
    if (c1 > c0) {
      im.planned_dirty.push_back({b, e, c0, c1});
      rects.emplace_back(c0, b * kDamageBand, c1 - c0, std::min(h, e * kDamageBand) - b * kDamageBand);
    }
    b = e;
  }
  return rects;
}

// Expects the scene that changed_rects() planned, and a painter already scaled by `scale`. Only
// the number of items is checked, so a scene with the same count but other contents would be
// painted by the wrong plan.
void Rasterizer::paint_changed(QPainter& p, const Scene& scene, float scale) {
  Impl& im = *impl_;
  im.painted_rows = 0;
  im.painted_pixels = 0;
  if (im.planned_items.size() != scene.items.size()) {
    // Not the scene that was planned: everything.
    forget_frame();
    paint(p, scene, scale);
    im.painted_rows = size_t(im.planned.height);
    im.painted_pixels = size_t(im.planned.height) * size_t(im.planned.width);
    return;
  }
  if (im.planned_full) {
    paint(p, scene, scale);
    im.painted_rows = size_t(im.planned.height);
    im.painted_pixels = size_t(im.planned.height) * size_t(im.planned.width);
  } else {
    for (const Impl::Dirty& d : im.planned_dirty) {
      // The last band may be cut short by the image: with 40 rows, bands [2, 3) cover rows 32 to
      // 40 and not 48.
      const int y0 = d.lo * kDamageBand, y1 = std::min(im.planned.height, d.hi * kDamageBand);
      const QRectF damage(d.x0 / scale, y0 / scale, (d.x1 - d.x0) / scale, (y1 - y0) / scale);
      im.paint_items(p, scene, scale, &damage, &im.planned_items, d.lo, d.hi);
      im.painted_rows += size_t(y1 - y0);
      im.painted_pixels += size_t(y1 - y0) * size_t(d.x1 - d.x0);
    }
  }
  // From here the plan is the record that the next frame is compared with. Skipping the swap would
  // compare with an older picture and leave stale bands.
  std::swap(im.painted, im.planned);
  im.planned_dirty.clear();
}

// Parses the scene's icons before another thread paints them. It has to run on the thread that
// made the rasteriser, as renderer() stores nothing elsewhere.
void Rasterizer::prepare_elsewhere(const Scene& scene) {
  for (const PaintItem& item : scene.items)
    if (const auto* s = std::get_if<SvgPrim>(&item.prim)) impl_->renderer(*s);
}

size_t Rasterizer::svg_renderers() const { return impl_->renderers.size(); }
bool Rasterizer::svg_renderers_on_own_thread() const {
  return std::all_of(impl_->renderers.begin(), impl_->renderers.end(),
                     [&](const auto& r) { return r.second->thread() == impl_->owner; });
}

// For when the last frame's pixels can no longer be relied on. An empty record cannot match any
// plan's size, so the next changed_rects() asks for the whole image.
void Rasterizer::forget_frame() {
  impl_->painted = {};
  impl_->planned_full = true;
}

size_t Rasterizer::painted_rows() const { return impl_->painted_rows; }
size_t Rasterizer::painted_pixels() const { return impl_->painted_pixels; }

QImage Rasterizer::render(const Scene& scene, Size logical, float scale, std::optional<Hsla> clear) {
  int w = std::max(1, int(std::ceil(logical.w * scale))), h = std::max(1, int(std::ceil(logical.h * scale)));
  const QColor clear_color = clear ? to_qcolor(*clear) : QColor(Qt::transparent);
  // A fresh 4 MB image per frame was faulted in page by page each time; the previous one is
  // painted over when nobody holds it any more (a held image is never painted over).
  QImage& img = impl_->target;
  // The returned QImage shares its pixels with the target, so isDetached() is false while a caller
  // still holds it. A new image then takes its place, and since it contains nothing of the last
  // frame, the record is dropped with it.
  if (img.width() != w || img.height() != h || !img.isDetached()) {
    img = QImage(w, h, QImage::Format_ARGB32_Premultiplied);
    forget_frame();
  }
  const std::vector<QRect> rects = changed_rects(scene, logical, scale, clear_color);
  if (impl_->planned_full) {
    img.fill(clear_color);
  } else {
    // A one-pixel image lets Qt convert the clear colour to the premultiplied form the target
    // stores. That value is then written over the old pixels; blending a transparent clear colour
    // would leave them as they were.
    QImage one(1, 1, QImage::Format_ARGB32_Premultiplied);
    one.fill(clear_color);
    const QRgb cleared = reinterpret_cast<const QRgb*>(one.constScanLine(0))[0];
    for (const QRect& r : rects)
      for (int y = r.top(); y <= r.bottom(); ++y) std::fill_n(reinterpret_cast<QRgb*>(img.scanLine(y)) + r.left(), r.width(), cleared);
  }
  // Nothing visible changed, so the old pixels are the new frame. The record still moves on,
  // because items outside the visible columns may have changed.
  if (rects.empty()) {
    std::swap(impl_->painted, impl_->planned);
    impl_->painted_rows = 0;
    impl_->painted_pixels = 0;
    return img;
  }
  QPainter p(&img);
  p.scale(scale, scale);
  paint_changed(p, scene, scale);
  p.end();
  return img;
}

// Counts decoded pixels over all frames, which can be far more than the encoded file.
size_t RenderImage::byte_size() const {
  size_t n = 0;
  for (const auto& f : frames) n += size_t(f.image.sizeInBytes());
  return n;
}

Size RenderImage::size() const {
  if (frames.empty()) return {};
  return Size{frames[0].image.width(), frames[0].image.height()};
}

// Shrinks to fit but never enlarges; a zero or negative side of `fit` sets no limit. 4000x3000
// into 800x300 takes the smaller of 0.2 and 0.1 and gives 400x300. A very thin picture keeps at
// least one pixel: 5000x2 into a width of 100 gives 100x1, not a height of 0.
QSize fitted_size(QSize natural, QSize fit) {
  if (natural.isEmpty() || (fit.width() <= 0 && fit.height() <= 0)) return natural;
  double scale = 1;
  if (fit.width() > 0) scale = std::min(scale, double(fit.width()) / natural.width());
  if (fit.height() > 0) scale = std::min(scale, double(fit.height()) / natural.height());
  if (scale >= 1) return natural;
  return QSize(std::max(1, int(std::lround(natural.width() * scale))), std::max(1, int(std::lround(natural.height() * scale))));
}

std::shared_ptr<const RenderImage> decode_image(const std::string& bytes, QSize fit) {
  // Wraps the caller's bytes without copying them. That holds because the reader is finished
  // before this function returns and the frames own their pixels.
  QByteArray data = QByteArray::fromRawData(bytes.data(), qsizetype(bytes.size()));
  QBuffer buf(&data);
  buf.open(QIODevice::ReadOnly);
  QImageReader reader(&buf);
  reader.setDecideFormatFromContent(true);
  // The size is read from the header, so the reader can scale while decoding and a large photo
  // need not be kept in full. A format that does not report a size is decoded as it is.
  if (const QSize natural = reader.size(); natural.isValid()) {
    const QSize target = fitted_size(natural, fit);
    if (target != natural) reader.setScaledSize(target);
  }
  auto out = std::make_shared<RenderImage>();
  // The cap bounds the memory and time an animation can take; later frames are left out. A still
  // format stops after its first frame.
  for (int i = 0; i < 1000; ++i) {
    QImage img = reader.read();
    if (img.isNull()) break;
    out->frames.push_back({img.convertToFormat(QImage::Format_ARGB32_Premultiplied), reader.nextImageDelay()});
    if (!reader.supportsAnimation() || !reader.canRead()) break;
  }
  // Null means that not even one frame could be read. If a later frame fails, the earlier ones are
  // kept.
  if (out->frames.empty()) return nullptr;
  return out;
}

}  // namespace gui
