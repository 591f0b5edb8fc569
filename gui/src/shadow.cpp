// Blurred shadow masks.
#include <algorithm>
#include <cmath>
#include <vector>

#include "raster.h"

namespace gui {

namespace {

// Box sizes whose three passes approximate a Gaussian of the given sigma.
void boxes_for_gauss(float sigma, int n, int* sizes) {
  float w_ideal = std::sqrt(12 * sigma * sigma / n + 1);
  int wl = int(std::floor(w_ideal));
  // An even width has no centre pixel, so step down to an odd one; the larger size is the next odd
  // number.
  if (wl % 2 == 0) --wl;
  int wu = wl + 2;
  // Counts the passes that use the smaller box. Sigma 2 with n 3 gives an ideal width of about
  // 4.12, box sizes 3 and 5, and m_ideal 1.5, so the passes are 3, 3 and 5.
  float m_ideal = (12 * sigma * sigma - n * wl * wl - 4 * n * wl - 3 * n) / (-4.f * wl - 4);
  int m = int(std::lround(m_ideal));
  for (int i = 0; i < n; ++i) sizes[i] = i < m ? wl : wu;
}

// One box-blur pass of radius r along rows (stride 1) or columns.
void box_pass(const std::vector<float>& src, std::vector<float>& dst, int w, int h, int r, bool horizontal) {
  int len = horizontal ? w : h, lines = horizontal ? h : w;
  int step = horizontal ? 1 : w, line_step = horizontal ? w : 1;
  float inv = 1.f / float(2 * r + 1);
  for (int l = 0; l < lines; ++l) {
    const float* s = src.data() + l * line_step;
    float* d = dst.data() + l * line_step;
    float acc = 0;
    // Sums the window around the first pixel; positions outside the line count as 0, so the blur
    // fades out at the edges.
    for (int i = -r; i <= r; ++i)
      if (i >= 0 && i < len) acc += s[i * step];
    for (int i = 0; i < len; ++i) {
      d[i * step] = acc * inv;
      // Slides the window by one sample, so the cost per pixel doesn't grow with r.
      int add = i + r + 1, sub = i - r;
      if (add < len) acc += s[add * step];
      if (sub >= 0) acc -= s[sub * step];
    }
  }
}

}  // namespace

ShadowMask make_shadow_mask(Size size, const Corners<float>& radii, float sigma, float scale) {
  ShadowMask out;
  out.margin = std::ceil(sigma * 3);
  // Width 100, sigma 4 and scale 2 give a margin of 12 and a mask 248 pixels wide.
  int w = std::max(1, int(std::ceil((size.w + 2 * out.margin) * scale)));
  int h = std::max(1, int(std::ceil((size.h + 2 * out.margin) * scale)));
  QImage shape(w, h, QImage::Format_Alpha8);
  shape.fill(0);
  {
    // The painter has to end before the pixels are read, hence the inner scope.
    QPainter p(&shape);
    p.setRenderHint(QPainter::Antialiasing);
    p.scale(scale, scale);
    p.fillPath(rounded_rect_path(Bounds{Point{out.margin, out.margin}, size}, radii), QColor(0, 0, 0, 255));
  }
  float s = sigma * scale;
  if (s < 0.1f) {
    out.alpha = shape;
    return out;
  }
  std::vector<float> a(size_t(w) * h), b(size_t(w) * h);
  for (int y = 0; y < h; ++y) {
    const uchar* line = shape.constScanLine(y);
    for (int x = 0; x < w; ++x) a[size_t(y) * w + x] = line[x];
  }
  int sizes[3];
  boxes_for_gauss(s, 3, sizes);
  for (int i = 0; i < 3; ++i) {
    int r = (sizes[i] - 1) / 2;
    box_pass(a, b, w, h, r, true);
    // Writes back into a, so each round starts from the last result.
    box_pass(b, a, w, h, r, false);
  }
  QImage res(w, h, QImage::Format_Alpha8);
  for (int y = 0; y < h; ++y) {
    uchar* line = res.scanLine(y);
    for (int x = 0; x < w; ++x) line[x] = uchar(std::clamp(std::lround(a[size_t(y) * w + x]), 0L, 255L));
  }
  out.alpha = res;
  return out;
}

}  // namespace gui
