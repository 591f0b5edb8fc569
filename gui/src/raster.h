#pragma once
// The QPainter rasteriser: the same code paints the real window and the test platform's PNGs.
#include <QColor>
#include <QImage>
#include <QPainter>
#include <QPainterPath>
#include <list>
#include <memory>
#include <optional>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

#include "render_image.h"
#include "scene.h"

namespace gui {

QColor to_qcolor(Hsla c, float opacity = 1);
Hsla from_qcolor(const QColor& c);
// CSS corner radii: clamped to the box, scaled down together when adjacent radii overlap.
Corners<float> fit_radii(const Bounds& b, const Corners<float>& r);
// A rounded rectangle with per-corner elliptical radii (rx, ry per corner).
QPainterPath rounded_rect_path(const Bounds& b, const Corners<float>& rx, const Corners<float>& ry);
QPainterPath rounded_rect_path(const Bounds& b, const Corners<float>& r);

// The alpha of a CSS-blurred rounded rectangle: a Gaussian of sigma = blur / 2, made of three
// box-blur passes. The image covers the shape grown by `margin` logical pixels on each side.
struct ShadowMask {
  QImage alpha;  // Format_Alpha8, device pixels
  float margin = 0;
};
ShadowMask make_shadow_mask(Size size, const Corners<float>& radii, float sigma, float scale);

class Rasterizer {
 public:
  Rasterizer();
  ~Rasterizer();
  Rasterizer(const Rasterizer&) = delete;
  Rasterizer& operator=(const Rasterizer&) = delete;

  // Paints on a painter whose coordinates are logical pixels (the caller has scaled it).
  void paint(QPainter& p, const Scene& scene, float scale);
  // An image of the scene at the given scale, cleared to `clear` first. The last image is painted
  // over again, rows that changed only, once nobody holds it.
  QImage render(const Scene& scene, Size logical, float scale, std::optional<Hsla> clear = white());

  // Repainting only what changed, on a device that keeps its pixels between frames.
  // changed_rects() compares the scene with the last one painted through paint_changed() and
  // gives the device rectangles to paint again: in the bands of 16 rows whose items differ (in
  // order, with their masks and opacities), the columns those differing items reach; everything
  // after a change of size, scale or clear colour, after forget_frame(), or at a scale other than
  // 1 or 2. The caller clears those rectangles, then paint_changed() paints the items that reach
  // them (`p` in logical pixels).
  std::vector<QRect> changed_rects(const Scene& scene, Size logical, float scale, QColor clear);
  void paint_changed(QPainter& p, const Scene& scene, float scale);
  // Before paint_changed() runs on another thread: makes here, on the thread that made the
  // rasteriser, what the paint keeps beyond itself (the renderers of the scene's SVG icons,
  // QObjects that belong to the thread that makes them). A paint on another thread makes
  // none it keeps: a renderer it still lacks serves that paint alone.
  void prepare_elsewhere(const Scene& scene);
  void forget_frame();
  // Device rows, and device pixels, painted by the last paint_changed() or render().
  size_t painted_rows() const;
  size_t painted_pixels() const;

  size_t shadow_cache_size() const;
  size_t svg_cache_bytes() const;
  // The SVG renderers kept, and whether each belongs to the thread that made the rasteriser.
  size_t svg_renderers() const;
  bool svg_renderers_on_own_thread() const;
  void clear_caches();

 private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
};

}  // namespace gui
