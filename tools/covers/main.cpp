// Draws the program's picture assets with QPainter: the 26 preset covers (2000 x 400) and their
// thumbnails (236 x 128), the application icon and two artworks, the pictures and the cheat
// sheet of the guide documents, and the icon sizes of the desktop entry. Every picture comes
// from fixed seeds, so a run gives the same pictures again.
//   draw-artwork <repository folder>
#include <QBuffer>
#include <QDir>
#include <QFontMetricsF>
#include <QFile>
#include <QGuiApplication>
#include <QImage>
#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>
#include <QPdfWriter>
#include <QRadialGradient>
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <functional>
#include <random>
#include <string>
#include <vector>

namespace {

// The painters below mix these sizes with fixed pixel positions, such as the 290 and 340 horizons
// in aurora, so a new cover size means going through those numbers as well.
constexpr int kW = 2000, kH = 400;          // cover
constexpr int kThumbW = 236, kThumbH = 128;  // gallery thumbnail
constexpr double kPi = 3.14159265358979323846;

// Set once in main before the first picture is written; save and cheat_sheet put it and a slash in
// front of their relative paths.
QString g_root;

// Takes the colour as 0xRRGGBB and the opacity apart from it, so 0x0c2a44 becomes 12, 42, 68. Bits
// above the lowest 24 are dropped, so an alpha byte packed into the number has no effect.
QColor hex(unsigned rgb, int alpha = 255) {
  return QColor(int((rgb >> 16) & 255), int((rgb >> 8) & 255), int(rgb & 255), alpha);
}

// Blends the four channels, alpha included, in a straight line from a (t = 0) to b (t = 1). The
// clamp matters to cubes, whose t can fall to -0.01 and then leaves a as it is.
QColor mix(const QColor& a, const QColor& b, double t) {
  t = std::clamp(t, 0.0, 1.0);
  return QColor::fromRgbF(float(a.redF() + (b.redF() - a.redF()) * t), float(a.greenF() + (b.greenF() - a.greenF()) * t),
                          float(a.blueF() + (b.blueF() - a.blueF()) * t),
                          float(a.alphaF() + (b.alphaF() - a.alphaF()) * t));
}

// A seeded stream of numbers, one per picture. Whatever takes a number moves the stream on, so
// adding, removing or reordering a draw changes the rest of that picture, though not the others,
// which have generators of their own.
struct Rng {
  explicit Rng(unsigned seed) : gen(seed) {}
  double uniform(double lo = 0, double hi = 1) { return std::uniform_real_distribution<double>(lo, hi)(gen); }
  // Gives 0 to n - 1; n must be above zero because it is the divisor.
  int below(int n) { return int(gen() % unsigned(n)); }
  std::mt19937 gen;
};

// Writes the image below g_root and makes the folders on the way. A failed write ends the whole
// program with status 1, so callers have no result to check, and the pictures written before it
// stay on disk. Quality -1 leaves the choice to Qt.
void save(const QImage& img, const QString& rel, const char* format, int quality = -1) {
  QString path = g_root + "/" + rel;
  QDir().mkpath(QFileInfo(path).absolutePath());
  if (!img.save(path, format, quality)) {
    std::fprintf(stderr, "could not write %s\n", qPrintable(path));
    std::exit(1);
  }
}

// A new QImage holds undefined pixels, so the fill is needed even where a painter covers the
// picture later.
QImage canvas(int w, int h, QColor fill = Qt::transparent) {
  QImage img(w, h, QImage::Format_ARGB32_Premultiplied);
  img.fill(fill);
  return img;
}

// ---- aurora: night skies with glowing curtains ----

struct AuroraStyle {
  unsigned sky_top, sky_bottom;
  std::vector<unsigned> curtains;  // one colour per curtain
  unsigned ground;                 // 0: no horizon
  // Takes precedence over ground when the horizon is chosen; ground then gives the colour of the
  // shore.
  bool water;
};

// Scatters translucent white dots over the full width and the top h rows. Takes four numbers per
// star, so a new count also shifts the curtains or hills drawn afterwards from the same generator.
void draw_stars(QPainter& p, Rng& r, int count, int h) {
  for (int i = 0; i < count; ++i) {
    double x = r.uniform(0, kW), y = r.uniform(0, h);
    double s = r.uniform(0.6, 2.2);
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(255, 255, 255, int(r.uniform(60, 220))));
    p.drawEllipse(QPointF(x, y), s, s);
  }
}

// Paints one curtain as narrow vertical strips whose lower edge follows the sum of a slow and a
// quick sine wave. The eight random values are taken before the loop, so the strip width can
// change without disturbing what is drawn next.
void draw_curtain(QPainter& p, Rng& r, const QColor& c, double base, double height) {
  double f1 = r.uniform(1.2, 2.6) * 2 * kPi / kW, f2 = r.uniform(3, 7) * 2 * kPi / kW;
  double p1 = r.uniform(0, 2 * kPi), p2 = r.uniform(0, 2 * kPi);
  double a1 = r.uniform(40, 90), a2 = r.uniform(10, 30);
  double g1 = r.uniform(2, 5) * 2 * kPi / kW, gp = r.uniform(0, 2 * kPi);
  // Adds light to what is already there, so crossing curtains brighten each other instead of one
  // hiding the other.
  p.setCompositionMode(QPainter::CompositionMode_Plus);
  for (int x = 0; x < kW; x += 2) {
    double y = base + a1 * std::sin(x * f1 + p1) + a2 * std::sin(x * f2 + p2);
    // Runs from 0.45 to 1 along the curtain. It drives both opacity and height: the next line
    // makes the strip 78% of height at the weakest place and the full height at the strongest.
    double strength = 0.45 + 0.55 * std::pow(0.5 + 0.5 * std::sin(x * g1 + gp), 1.5);
    double top = y - height * (0.6 + 0.4 * strength);
    // Fine vertical rays.
    double ray = 0.75 + 0.25 * std::sin(x * 0.21 + p1) * std::sin(x * 0.047 + p2);
    // The gradient ends 18 px below the wave, so its bright stop at 0.93 falls close to the wave
    // itself: with a height of 200 at full strength the span is 218 px and the stop lies about 203
    // px down, 3 px past y.
    QLinearGradient g(0, top, 0, y + 18);
    QColor head = c;
    head.setAlphaF(0);
    QColor body = c;
    body.setAlphaF(float(0.22 * strength * ray));
    QColor edge = mix(c, Qt::white, 0.35);
    edge.setAlphaF(float(0.55 * strength * ray));
    QColor tail = c;
    tail.setAlphaF(0);
    g.setColorAt(0, head);
    g.setColorAt(0.7, body);
    g.setColorAt(0.93, edge);
    g.setColorAt(1, tail);
    // Strips are 2.5 px wide at a step of 2, so neighbours overlap by half a pixel and leave no
    // gaps.
    p.fillRect(QRectF(x, top, 2.5, y + 18 - top), g);
  }
  // Back to normal painting; otherwise the dark ground drawn later would be added to the sky
  // instead of covering it.
  p.setCompositionMode(QPainter::CompositionMode_SourceOver);
}

// Returns a closed outline of a mountain range across the cover, ready to be filled down to floor.
// The value of points must be a power of two, or the halving below skips some heights and leaves
// them at zero.
QPainterPath ridge(Rng& r, double base, double rough, int points, double floor) {
  std::vector<double> h(size_t(points) + 1, 0.0);
  // Midpoint displacement over a power-of-two span.
  h.front() = r.uniform(-1, 1);
  h.back() = r.uniform(-1, 1);
  // Each pass sets the points halfway between those already known, with a random offset that
  // halves along with the step. For 512 points the first pass sets index 256 with up to 1 of
  // offset, the next sets 128 and 384 with up to 0.5, and the last, at step 2, fills the odd
  // indexes.
  for (int step = points; step > 1; step /= 2) {
    for (int i = 0; i + step <= points; i += step) {
      int mid = i + step / 2;
      h[size_t(mid)] = (h[size_t(i)] + h[size_t(i + step)]) / 2 + r.uniform(-1, 1) * double(step) / points;
    }
  }
  QPainterPath path;
  path.moveTo(0, floor);
  // Scaled to -1..1, so `rough` is the true height of the highest peak above `base`.
  auto [lo, hi] = std::minmax_element(h.begin(), h.end());
  // The lower limit avoids a division by zero if the heights are all equal.
  double mid = (*lo + *hi) / 2, half = std::max(1e-9, (*hi - *lo) / 2);
  // Subtracts because y grows downwards. With heights from -0.5 to 1.5, mid is 0.5 and half is 1,
  // so the highest point lands at base - rough and the lowest at base + rough.
  for (int i = 0; i <= points; ++i) path.lineTo(double(i) * kW / points, base - (h[size_t(i)] - mid) / half * rough);
  path.lineTo(kW, floor);
  path.closeSubpath();
  return path;
}

// Paints from back to front: sky, stars, curtains, then either the water with its shore or two
// ridges of ground. The order also fixes which random numbers each part gets.
QImage aurora(const AuroraStyle& s, unsigned seed) {
  Rng r(seed);
  QImage img = canvas(kW, kH);
  QPainter p(&img);
  p.setRenderHint(QPainter::Antialiasing);
  // Water puts the horizon at 290, plain ground at 340, and with neither the sky fills the full
  // 400 rows.
  double horizon = s.water ? 290 : (s.ground ? 340 : kH);
  QLinearGradient sky(0, 0, 0, horizon);
  sky.setColorAt(0, hex(s.sky_top));
  sky.setColorAt(1, hex(s.sky_bottom));
  p.fillRect(QRectF(0, 0, kW, horizon), sky);
  draw_stars(p, r, 420, int(horizon));
  // The first curtain hangs at 62% of the sky and each later one 38 px higher, give or take 15.
  // For a horizon of 340 that is about 211, then 173.
  double base = horizon * 0.62;
  for (size_t i = 0; i < s.curtains.size(); ++i)
    draw_curtain(p, r, hex(s.curtains[i]), base - double(i) * 38 + r.uniform(-15, 15), r.uniform(140, 230));
  // The mirrored strip is 110 rows because that is what remains below a horizon of 290; moving the
  // horizon means changing both. It is copied after the curtains and before the shore, so it
  // reflects sky and light but not the land.
  if (s.water) {
    // The sky mirrored, darker, below the shore.
    QImage top = img.copy(0, int(horizon) - 110, kW, 110).mirrored(false, true);
    p.setOpacity(0.55);
    p.drawImage(QPointF(0, horizon), top);
    p.setOpacity(1);
    QLinearGradient dim(0, horizon, 0, kH);
    dim.setColorAt(0, QColor(0, 0, 0, 60));
    dim.setColorAt(1, QColor(0, 0, 0, 170));
    p.fillRect(QRectF(0, horizon, kW, kH - horizon), dim);
    // Thin, faint lines of random length that read as ripples on the water.
    for (int i = 0; i < 50; ++i) {
      double y = r.uniform(horizon + 4, kH), x = r.uniform(0, kW);
      p.fillRect(QRectF(x, y, r.uniform(40, 220), 1.2), QColor(255, 255, 255, 22));
    }
    p.setPen(Qt::NoPen);
    p.setBrush(hex(s.ground));
    p.drawPath(ridge(r, horizon - 6, 40, 256, horizon + 2));
  } else if (s.ground) {
    p.setPen(Qt::NoPen);
    // The back ridge takes 35% of the sky's lower colour and so looks further away; the front one
    // is painted after it in the plain ground colour.
    p.setBrush(mix(hex(s.ground), hex(s.sky_bottom), 0.35));
    p.drawPath(ridge(r, horizon - 30, 70, 256, kH));
    p.setBrush(hex(s.ground));
    p.drawPath(ridge(r, horizon + 10, 45, 512, kH));
  }
  return img;
}

// ---- geometry: patterns of flat shapes ----

QColor ramp(const std::vector<unsigned>& stops, double t) {
  // Spreads 0..1 over the gaps between the stops. With four stops, t = 0.5 becomes 1.5: halfway
  // between the second and the third. At t = 1 the index is held at the last pair, which then
  // yields the last stop. At least two stops are needed, since size() - 2 would wrap around for
  // one.
  t = std::clamp(t, 0.0, 1.0) * double(stops.size() - 1);
  size_t i = std::min(size_t(t), stops.size() - 2);
  return mix(hex(stops[i]), hex(stops[i + 1]), t - double(i));
}

// Tiles the cover with triangles coloured along a diagonal ramp, with a little random variation in
// each so that the facets stand out.
QImage triangles(const std::vector<unsigned>& stops, unsigned seed) {
  Rng r(seed);
  QImage img = canvas(kW, kH, hex(stops.front()));
  QPainter p(&img);
  p.setRenderHint(QPainter::Antialiasing);
  const double side = 100, hgt = side * std::sqrt(3.0) / 2;
  // Starting before zero and running past the far edges keeps cut triangles, not bare background,
  // along the border.
  for (int row = -1; row * hgt < kH + hgt; ++row) {
    for (int col = -2; col * side / 2 < kW + side; ++col) {
      double x = col * side / 2, y = row * hgt;
      // Columns advance by half a side, so upright and inverted triangles alternate and interlock.
      // The test also holds for row -1, because an even negative number still leaves a remainder
      // of 0.
      bool up = (row + col) % 2 == 0;
      QPolygonF tri;
      if (up) tri << QPointF(x, y + hgt) << QPointF(x + side / 2, y) << QPointF(x + side, y + hgt);
      else tri << QPointF(x, y) << QPointF(x + side, y) << QPointF(x + side / 2, y + hgt);
      // The point 1000, 200 gives 1160 / 2320 = 0.5. The noise can push t below 0 or above 1,
      // which ramp clamps.
      double t = (x + y * 0.8) / (kW + kH * 0.8) + r.uniform(-0.08, 0.08);
      QColor c = ramp(stops, t);
      // The factor is a percentage: 100 to 113 for upright triangles and 92 to 105 for inverted
      // ones, where a value below 100 darkens.
      c = c.lighter(100 + r.below(14) - (up ? 0 : 8));
      // An outline in the fill colour hides the hairlines that antialiasing leaves between
      // touching shapes.
      p.setPen(QPen(c, 0.8));
      p.setBrush(c);
      p.drawPolygon(tri);
    }
  }
  return img;
}

// Lays 22 large translucent discs from left to right, then dots over them. The list of colours
// must not be empty, as its size is a divisor.
QImage circles(unsigned bg, const std::vector<unsigned>& colours, unsigned seed) {
  Rng r(seed);
  QImage img = canvas(kW, kH, hex(bg));
  QPainter p(&img);
  p.setRenderHint(QPainter::Antialiasing);
  p.setPen(Qt::NoPen);
  const int count = 22;
  for (int i = 0; i < count; ++i) {
    double rad = r.uniform(40, 210);
    QColor c = hex(colours[size_t(i) % colours.size()], 215);
    p.setBrush(c);
    // Every fifth disc darkens what lies under it. With the five colours that covers() passes,
    // this is always the first one in the list.
    p.setCompositionMode(i % 5 == 0 ? QPainter::CompositionMode_Multiply : QPainter::CompositionMode_SourceOver);
    // Gives each disc its own slot about 95 px wide, so they spread over the whole width instead
    // of clustering. Disc 0 has its centre between -50 and about 45.
    double x = (i + r.uniform(0, 1)) * (kW + 100) / count - 50;
    p.drawEllipse(QPointF(x, r.uniform(-40, kH + 40)), rad, rad);
  }
  // The last disc may leave another mode set, and the dots need normal painting.
  p.setCompositionMode(QPainter::CompositionMode_SourceOver);
  // A fine dotted grid over everything.
  p.setBrush(QColor(0, 0, 0, 28));
  for (int y = 20; y < kH; y += 40)
    for (int x = 20; x < kW; x += 40) p.drawEllipse(QPointF(x, y), 2.2, 2.2);
  return img;
}

// Draws a honeycomb coloured by a smooth wave, over a background in the first stop that shows
// through the joints.
QImage hexagons(const std::vector<unsigned>& stops, unsigned seed) {
  Rng r(seed);
  QImage img = canvas(kW, kH, hex(stops.front()));
  QPainter p(&img);
  p.setRenderHint(QPainter::Antialiasing);
  // Pointed-top hexagons: centres are about 79.7 px apart in a row, and rows are 69 px apart,
  // three quarters of a hexagon's height.
  const double rad = 46, w = std::sqrt(3.0) * rad, vstep = 1.5 * rad;
  for (int row = -1; row * vstep < kH + rad; ++row) {
    for (int col = -1; col * w < kW + w; ++col) {
      // Odd rows shift by half a hexagon. Row -1 gives a remainder of -1, which counts as true, so
      // it shifts too.
      double cx = col * w + (row % 2 ? w / 2 : 0), cy = row * vstep;
      QPolygonF hexa;
      for (int k = 0; k < 6; ++k) {
        double a = kPi / 6 + k * kPi / 3;
        // Corners sit 3 px inside the true radius, which leaves a joint of about 5 px between
        // neighbours.
        hexa << QPointF(cx + (rad - 3) * std::cos(a), cy + (rad - 3) * std::sin(a));
      }
      double wave = 0.5 + 0.5 * std::sin(cx / 260.0 + cy / 140.0);
      // The wave supplies at most 0.8 and the noise at most 0.2, so the sum stays within the ramp.
      QColor c = ramp(stops, wave * 0.8 + r.uniform(0, 0.2));
      p.setPen(Qt::NoPen);
      p.setBrush(c);
      p.drawPolygon(hexa);
      // About one hexagon in seven gets a pale dot. The number is taken whether or not a dot
      // follows, so the count of draws per hexagon stays at two.
      if (r.below(7) == 0) {
        p.setBrush(QColor(255, 255, 255, 60));
        p.drawEllipse(QPointF(cx, cy), rad * 0.35, rad * 0.35);
      }
    }
  }
  return img;
}

// Fills a tilted coordinate system with bands of random width that take the colours in turn, then
// lays a light-to-dark wash over them.
QImage stripes(const std::vector<unsigned>& colours, unsigned seed) {
  Rng r(seed);
  QImage img = canvas(kW, kH, hex(colours.front()));
  QPainter p(&img);
  p.setRenderHint(QPainter::Antialiasing);
  // Turning about the centre lets the bands run from -2000 to 2000 both ways and still reach the
  // corners, which are only about 1020 px from the middle.
  p.translate(kW / 2.0, kH / 2.0);
  p.rotate(-28);
  double x = -kW;
  size_t i = 0;
  while (x < kW) {
    double w = r.uniform(24, 150);
    p.fillRect(QRectF(x, -kW, w, 2 * kW), hex(colours[i % colours.size()]));
    x += w;
    ++i;
  }
  // Without this the wash would be turned and shifted along with the bands.
  p.resetTransform();
  // A soft light from the left.
  QLinearGradient shade(0, 0, kW, 0);
  shade.setColorAt(0, QColor(255, 255, 255, 50));
  shade.setColorAt(1, QColor(0, 0, 0, 40));
  p.fillRect(img.rect(), shade);
  return img;
}

// Fills square cells with quarter rings around a randomly chosen corner; where the corners of
// neighbouring cells meet, the rings join into larger curves.
QImage arcs(unsigned bg, const std::vector<unsigned>& colours, unsigned seed) {
  Rng r(seed);
  QImage img = canvas(kW, kH, hex(bg));
  QPainter p(&img);
  p.setRenderHint(QPainter::Antialiasing);
  const int cell = 100;
  for (int y = 0; y < kH; y += cell) {
    for (int x = 0; x < kW; x += cell) {
      int turn = r.below(4);
      // Turn 0 is the top left corner, then clockwise: 1 top right, 2 bottom right, 3 bottom left.
      QPointF corner(x + (turn == 1 || turn == 2 ? cell : 0), y + (turn >= 2 ? cell : 0));
      // Largest first, from 100 px down to 20, so each smaller disc leaves a ring of the one
      // before visible. The innermost takes the first colour.
      for (int k = 5; k >= 1; --k) {
        QColor c = hex(colours[size_t(k - 1) % colours.size()]);
        p.setPen(Qt::NoPen);
        p.setBrush(c);
        p.save();
        // Cuts the full disc to the quarter inside this cell; the restore below lifts the clip
        // again before the next one.
        p.setClipRect(QRect(x, y, cell, cell));
        p.drawEllipse(corner, k * cell / 5.0, k * cell / 5.0);
        p.restore();
      }
    }
  }
  return img;
}

// Draws stacked cubes as hexagons split into three rhombi that meet at the centre: a lightened top
// and two darkened sides.
QImage cubes(unsigned top, unsigned left, unsigned right, unsigned seed) {
  Rng r(seed);
  QImage img = canvas(kW, kH, hex(left));
  QPainter p(&img);
  p.setRenderHint(QPainter::Antialiasing);
  // Edges are 50 px long, so cubes are about 86.6 px wide and rows are 75 px apart, with odd rows
  // shifted by half a width.
  const double s = 50, dx = s * std::sqrt(3.0), dy = s;
  for (int row = -1; row * 1.5 * s < kH + 2 * s; ++row) {
    for (int col = -1; col * dx < kW + dx; ++col) {
      double cx = col * dx + (row % 2 ? dx / 2 : 0), cy = row * 1.5 * s;
      QPointF c(cx, cy), n(cx, cy - s), ne(cx + dx / 2, cy - dy / 2), se(cx + dx / 2, cy + dy / 2),
          so(cx, cy + s), sw(cx - dx / 2, cy + dy / 2), nw(cx - dx / 2, cy - dy / 2);
      // One number per cube varies its three faces together. A higher lift brightens the top,
      // darkens the left and lightens the right, so the contrast changes from cube to cube.
      double lift = r.uniform(-0.06, 0.06);
      p.setPen(Qt::NoPen);
      p.setBrush(mix(hex(top), Qt::white, 0.1 + lift));
      p.drawPolygon(QPolygonF() << n << ne << c << nw);
      p.setBrush(mix(hex(left), Qt::black, 0.05 + lift));
      p.drawPolygon(QPolygonF() << nw << c << so << sw);
      p.setBrush(mix(hex(right), Qt::black, 0.05 - lift));
      p.drawPolygon(QPolygonF() << c << ne << se << so);
    }
  }
  return img;
}

// ---- gradient: soft colour fields ----

struct Blob {
  double x, y, r;  // fractions of the width and height; radius in px
  unsigned colour;
};

// Paints large radial glows over a base colour in list order, so later blobs lie over earlier
// ones.
QImage field(unsigned base, const std::vector<Blob>& blobs, unsigned seed) {
  Rng r(seed);
  QImage img = canvas(kW, kH, hex(base));
  QPainter p(&img);
  p.setRenderHint(QPainter::Antialiasing);
  for (const Blob& b : blobs) {
    QPointF c(b.x * kW, b.y * kH);
    QRadialGradient g(c, b.r);
    // Opacity falls from 235 at the centre through 120 halfway to 0 at the rim, which lets the
    // circle's outline vanish.
    g.setColorAt(0, hex(b.colour, 235));
    g.setColorAt(0.5, hex(b.colour, 120));
    g.setColorAt(1, hex(b.colour, 0));
    p.setPen(Qt::NoPen);
    p.setBrush(g);
    p.drawEllipse(c, b.r, b.r);
  }
  // A little grain keeps wide gradients from banding.
  for (int i = 0; i < 30000; ++i) {
    // Black or white with equal chance, at 10 of 255 opacity, so the specks break up the steps
    // without shifting the overall brightness much.
    int v = r.below(2) ? 255 : 0;
    p.fillRect(QRectF(r.uniform(0, kW), r.uniform(0, kH), 1.5, 1.5), QColor(v, v, v, 10));
  }
  return img;
}

// ---- landscape: layered mountains ----

struct LandStyle {
  unsigned sky_top, sky_bottom, sun, near, far;
  // The position is in fractions of the cover, the radius in px: 0.78, 0.3, 36 puts the sun at
  // 1560, 120, and its glow reaches five radii, 180 px.
  double sun_x, sun_y, sun_r;
  int layers;
  bool lake, stars;
};

// Paints sky, stars, sun and then the ranges from far to near, so that nearer things cover what is
// behind them. The lake comes last because it mirrors the finished scene.
QImage landscape(const LandStyle& s, unsigned seed) {
  Rng r(seed);
  QImage img = canvas(kW, kH);
  QPainter p(&img);
  p.setRenderHint(QPainter::Antialiasing);
  // The row where the land ends: 300 leaves 100 rows for the lake.
  double floor = s.lake ? 300 : kH;
  QLinearGradient sky(0, 0, 0, floor);
  sky.setColorAt(0, hex(s.sky_top));
  sky.setColorAt(1, hex(s.sky_bottom));
  p.fillRect(QRectF(0, 0, kW, floor), sky);
  if (s.stars) draw_stars(p, r, 260, 220);
  QPointF sun(s.sun_x * kW, s.sun_y * kH);
  QRadialGradient glow(sun, s.sun_r * 5);
  glow.setColorAt(0, hex(s.sun, 150));
  glow.setColorAt(1, hex(s.sun, 0));
  p.setPen(Qt::NoPen);
  p.setBrush(glow);
  p.drawEllipse(sun, s.sun_r * 5, s.sun_r * 5);
  p.setBrush(mix(hex(s.sun), Qt::white, 0.3));
  p.drawEllipse(sun, s.sun_r, s.sun_r);
  for (int i = 0; i < s.layers; ++i) {
    // Goes from 0 for the farthest range to 1 for the nearest; a single layer counts as nearest,
    // which avoids dividing by zero.
    double t = s.layers == 1 ? 1 : double(i) / (s.layers - 1);
    // Far ranges rise high and jagged; near hills lie low and smooth.
    double base = floor * (0.68 + 0.24 * t) + r.uniform(-6, 6);
    QColor c = mix(hex(s.far), hex(s.near), t);
    p.setBrush(c);
    p.drawPath(ridge(r, base, floor * 0.22 * (1 - 0.6 * t), 512, floor + 1));
    // Mist between the layers.
    QLinearGradient mist(0, base - 20, 0, floor);
    mist.setColorAt(0, QColor(255, 255, 255, 0));
    mist.setColorAt(1, mix(hex(s.sky_bottom), Qt::white, 0.2).lighter(100));
    QColor m = mix(hex(s.sky_bottom), Qt::white, 0.2);
    // The nearest range gets no mist, since there is no further range in front of it.
    m.setAlpha(i + 1 < s.layers ? 60 : 0);
    // Setting a stop at a position that is already taken replaces it, so this is the colour the
    // mist ends in.
    mist.setColorAt(1, m);
    p.fillRect(QRectF(0, base - 20, kW, floor - base + 20), mist);
  }
  // Flips the rows 200 to 299 down onto 300 to 399. The strip is as high as the lake, so both
  // follow from floor.
  if (s.lake) {
    QImage above = img.copy(0, int(floor) - (kH - int(floor)), kW, kH - int(floor)).mirrored(false, true);
    p.setOpacity(0.7);
    p.drawImage(QPointF(0, floor), above);
    p.setOpacity(1);
    // A veil in the upper sky colour sets the reflection apart from the land above.
    p.fillRect(QRectF(0, floor, kW, kH - floor), hex(s.sky_top, 70));
    for (int i = 0; i < 70; ++i)
      p.fillRect(QRectF(r.uniform(0, kW), r.uniform(floor + 3, kH), r.uniform(30, 200), 1.3),
                 QColor(255, 255, 255, 30));
  }
  return img;
}

// ---- the 26 covers ----

struct Cover {
  // Becomes the file name of the cover and of its thumbnail in main, so it must be unique.
  const char* name;
  // Held as a function so that main paints one cover at a time, when it reaches it, instead of
  // keeping all of them in memory.
  std::function<QImage()> draw;
};

// Lists the covers with their colours and seeds. Each has its own seed, so entries can be added or
// moved without altering the other pictures.
std::vector<Cover> covers() {
  std::vector<Cover> out;
  auto add = [&](const char* name, std::function<QImage()> f) { out.push_back({name, std::move(f)}); };
  // The braces fill AuroraStyle in field order: upper sky, lower sky, curtains, ground, water.
  // Reordering the fields would silently change these calls.
  add("aurora-1", [] { return aurora({0x040a1c, 0x0c2a44, {0x39f5a2, 0x2ad1e8}, 0x02060e, false}, 11); });
  add("aurora-2", [] { return aurora({0x0a0620, 0x241748, {0xa46bff, 0xff6bd1, 0x6bf0ff}, 0, false}, 12); });
  add("aurora-3", [] { return aurora({0x020d16, 0x0b3040, {0x50ff9a, 0x9dff6b}, 0x050a0a, true}, 13); });
  add("aurora-4", [] { return aurora({0x05061a, 0x182a55, {0x58b8ff, 0xb779ff}, 0x03040c, false}, 14); });
  add("aurora-5", [] { return aurora({0x080313, 0x2a0d35, {0xff5fa8, 0xffb86b}, 0, false}, 15); });
  add("aurora-6", [] { return aurora({0x010b12, 0x10394a, {0x42ffc9, 0x3c8dff, 0xe36bff}, 0x010507, true}, 16); });
  add("geometry-1", [] { return triangles({0x1d2b64, 0x3a6bd8, 0x5cc8e6, 0xf8cdda}, 21); });
  add("geometry-2", [] { return circles(0xf4eee2, {0xe4572e, 0x29335c, 0xf3a712, 0x669bbc, 0xa8c686}, 22); });
  add("geometry-3", [] { return hexagons({0x0f3b36, 0x1f7a6d, 0x52b69a, 0xd9ed92}, 23); });
  add("geometry-4", [] { return stripes({0xff7b54, 0xffb26b, 0xffd56f, 0x939b62, 0x3e5f8a, 0x223b5a}, 24); });
  add("geometry-5", [] { return arcs(0x1b1b3a, {0xfed766, 0xf49d6e, 0xe85a71, 0x6c5b7b, 0x355c7d}, 25); });
  add("geometry-6", [] { return cubes(0xe9ecf2, 0x8792a8, 0x4c5670, 26); });
  add("gradient-1", [] {
    return field(0xffd1c1, {{0.1, 0.2, 700, 0xff9a8b}, {0.55, 0.9, 800, 0xff6a88}, {0.9, 0.1, 700, 0xffe29f}}, 31);
  });
  add("gradient-2", [] {
    return field(0x1e3c72, {{0.15, 0.8, 800, 0x2a5298}, {0.6, 0.1, 900, 0x41b3e0}, {0.95, 0.9, 600, 0x7ae7ff}}, 32);
  });
  add("gradient-3", [] {
    return field(0xd4fc79, {{0.2, 0.1, 800, 0x96e6a1}, {0.75, 0.8, 900, 0x43c6ac}, {1.0, 0.0, 500, 0xf8ffae}}, 33);
  });
  add("gradient-4", [] {
    return field(0xf83600, {{0.05, 0.9, 700, 0xf9d423}, {0.5, 0.2, 800, 0xfe6b8b}, {0.95, 0.7, 900, 0x7b2ff7}}, 34);
  });
  add("gradient-5", [] {
    return field(0xe0c3fc, {{0.1, 0.1, 800, 0x8ec5fc}, {0.65, 0.95, 700, 0xf5c6ec}, {0.9, 0.2, 600, 0xb8a9ff}}, 35);
  });
  add("gradient-6", [] {
    return field(0x2c3e50, {{0.2, 0.7, 900, 0x4b6584}, {0.7, 0.2, 700, 0x778ca3}, {0.95, 0.95, 600, 0xa5b1c2}}, 36);
  });
  add("gradient-7", [] {
    return field(0xf6e7d0, {{0.1, 0.6, 800, 0xf2c28b}, {0.55, 0.0, 700, 0xfbe4b6}, {0.9, 0.8, 800, 0xd99a6c}}, 37);
  });
  add("gradient-8", [] {
    return field(0x240046, {{0.15, 0.2, 800, 0x7b2cbf}, {0.6, 0.9, 800, 0xc77dff}, {0.95, 0.3, 700, 0xff4d9d}}, 38);
  });
  add("landscape-1", [] {
    return landscape({0x6fb1e8, 0xd6ecf7, 0xfff4c2, 0x2e4a3a, 0x9cc3d6, 0.78, 0.3, 36, 5, false, false}, 41);
  });
  // main looks for this name to write two guide photos as well; under another name they would be
  // left out without an error.
  add("landscape-2", [] {
    return landscape({0x2b1b4f, 0xf29e6d, 0xffd18a, 0x1c1530, 0xb07a8c, 0.3, 0.62, 44, 5, false, false}, 42);
  });
  add("landscape-3", [] {
    return landscape({0x8ec9e8, 0xe8f4f8, 0xffffff, 0x355a6b, 0xbcd8e2, 0.62, 0.22, 30, 4, true, false}, 43);
  });
  add("landscape-4", [] {
    return landscape({0x0b1026, 0x2a3a6b, 0xf1f4ff, 0x070b18, 0x3e4d7a, 0.82, 0.25, 26, 5, false, true}, 44);
  });
  add("landscape-5", [] {
    return landscape({0xf7b267, 0xfde2c4, 0xfff1d6, 0x5b3a29, 0xe8b48e, 0.5, 0.2, 52, 4, true, false}, 45);
  });
  add("landscape-6", [] {
    return landscape({0xb7c6d6, 0xeef2f5, 0xffffff, 0x4d5b6a, 0xd4dde6, 0.2, 0.3, 28, 6, false, false}, 46);
  });
  return out;
}

QImage thumbnail(const QImage& cover) {
  // The centre of the cover at the thumbnail's proportions.
  int w = int(std::lround(double(kH) * kThumbW / kThumbH));
  // The exact width would be 400 * 236 / 128 = 737.5, rounded to 738, so the crop starts at x =
  // 631. The half pixel of difference is why the scaling may ignore the aspect ratio.
  QImage crop = cover.copy((kW - w) / 2, 0, w, kH);
  return crop.scaled(kThumbW, kThumbH, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
}

// ---- the application icon ----

void draw_icon(QPainter& p, double size) {
  p.setRenderHint(QPainter::Antialiasing);
  // The 8% margin leaves room for the shadow, which reaches below the tile.
  double m = size * 0.08, s = size - 2 * m;
  QRectF tile(m, m, s, s);
  QPainterPath shape;
  shape.addRoundedRect(tile, s * 0.23, s * 0.23);
  // Shadow.
  for (int i = 8; i >= 1; --i) {
    // Eight nearly transparent layers, the widest first, add up to a soft edge. At size 600 the
    // widest is moved down 14.4 px and grown by 8 px on each side.
    QPainterPath sh;
    sh.addRoundedRect(tile.translated(0, size * 0.012 * i / 4).adjusted(-i * size / 600.0, -i * size / 600.0,
                                                                          i * size / 600.0, i * size / 600.0),
                      s * 0.23, s * 0.23);
    p.fillPath(sh, QColor(20, 20, 60, 6));
  }
  QLinearGradient g(tile.topLeft(), tile.bottomRight());
  g.setColorAt(0, hex(0x5f7cff));
  g.setColorAt(1, hex(0x7a3df0));
  p.fillPath(shape, g);
  // A highlight near the upper left, filled through the same shape so that it stops at the tile's
  // rounded edge.
  QRadialGradient shine(QPointF(m + s * 0.25, m + s * 0.15), s * 0.8);
  shine.setColorAt(0, QColor(255, 255, 255, 70));
  shine.setColorAt(1, QColor(255, 255, 255, 0));
  p.fillPath(shape, shine);
  // The page.
  double pw = s * 0.50, ph = s * 0.62, px = m + (s - pw) / 2, py = m + (s - ph) / 2;
  double fold = pw * 0.26;
  QPainterPath page;
  // Runs clockwise from the upper left; three corners are rounded and the upper right one is cut
  // off for the fold.
  page.moveTo(px + s * 0.04, py);
  page.lineTo(px + pw - fold, py);
  page.lineTo(px + pw, py + fold);
  page.lineTo(px + pw, py + ph - s * 0.04);
  page.quadTo(px + pw, py + ph, px + pw - s * 0.04, py + ph);
  page.lineTo(px + s * 0.04, py + ph);
  page.quadTo(px, py + ph, px, py + ph - s * 0.04);
  page.lineTo(px, py + s * 0.04);
  page.quadTo(px, py, px + s * 0.04, py);
  p.fillPath(page, QColor(255, 255, 255));
  // The folded flap fills the triangle just inside the cut, so it must be painted after the page.
  QPainterPath corner;
  corner.moveTo(px + pw - fold, py);
  corner.lineTo(px + pw - fold, py + fold - s * 0.02);
  corner.quadTo(px + pw - fold, py + fold, px + pw - fold + s * 0.02, py + fold);
  corner.lineTo(px + pw, py + fold);
  corner.closeSubpath();
  p.fillPath(corner, hex(0xc9c8ff));
  // A "V" stroke and two lines of text on the page.
  QPen pen(QColor(0x6a, 0x4c, 0xf5), s * 0.055, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin);
  p.setPen(pen);
  QPainterPath v;
  v.moveTo(px + pw * 0.2, py + ph * 0.26);
  v.lineTo(px + pw * 0.42, py + ph * 0.5);
  v.lineTo(px + pw * 0.74, py + ph * 0.2);
  p.drawPath(v);
  p.setPen(QPen(hex(0xb3b8d6), s * 0.04, Qt::SolidLine, Qt::RoundCap));
  p.drawLine(QPointF(px + pw * 0.2, py + ph * 0.68), QPointF(px + pw * 0.8, py + ph * 0.68));
  p.drawLine(QPointF(px + pw * 0.2, py + ph * 0.82), QPointF(px + pw * 0.6, py + ph * 0.82));
}

// Draws afresh at the wanted size instead of scaling a larger picture, which keeps edges sharp in
// the small ones.
QImage icon(int size) {
  QImage img = canvas(size, size);
  QPainter p(&img);
  draw_icon(p, size);
  return img;
}

QImage artwork(bool dark) {
  const int w = 1200, h = 600;
  QImage img = canvas(w, h);
  QPainter p(&img);
  p.setRenderHint(QPainter::Antialiasing);
  QLinearGradient bg(0, 0, w, h);
  bg.setColorAt(0, dark ? hex(0x14162b) : hex(0xf4f5ff));
  bg.setColorAt(1, dark ? hex(0x2a1d4d) : hex(0xe7e1ff));
  p.fillRect(img.rect(), bg);
  // The two variants have different seeds, so their discs differ in place and size as well as in
  // colour.
  Rng r(dark ? 52 : 51);
  p.setPen(Qt::NoPen);
  for (int i = 0; i < 14; ++i) {
    double rad = r.uniform(30, 160);
    QColor c = i % 2 ? hex(0x5f7cff, dark ? 40 : 30) : hex(0x7a3df0, dark ? 40 : 26);
    p.setBrush(c);
    p.drawEllipse(QPointF(r.uniform(0, w), r.uniform(0, h)), rad, rad);
  }
  // The restore undoes both the move and the pen that draw_icon leaves behind.
  p.save();
  p.translate(150, 170);
  draw_icon(p, 260);
  p.restore();
  // Where this font is not installed Qt picks another one, and the text in the artworks, guide
  // pictures and cheat sheet comes out differently.
  QFont title("Noto Sans", 64, QFont::Bold);
  p.setFont(title);
  p.setPen(dark ? hex(0xf2f3ff) : hex(0x1f2329));
  p.drawText(QRectF(470, 200, 700, 110), Qt::AlignLeft | Qt::AlignVCenter, "Velto.md");
  QFont sub("Noto Sans", 24);
  p.setFont(sub);
  p.setPen(dark ? hex(0xb9bddc) : hex(0x646a73));
  p.drawText(QRectF(474, 310, 700, 60), Qt::AlignLeft | Qt::AlignVCenter, "Write, keep and find your notes.");
  return img;
}

// ---- guide pictures: drawings of the interface ----

void rounded(QPainter& p, QRectF r, double rad, QColor fill, QColor border = Qt::transparent) {
  // A fully transparent border, the default, means no outline at all. Pen and brush stay set
  // afterwards, so code that paints shapes directly has to set its own.
  p.setPen(border.alpha() ? QPen(border, 1) : Qt::NoPen);
  p.setBrush(fill);
  p.drawRoundedRect(r, rad, rad);
}

void label(QPainter& p, QRectF r, const QString& text, double size, QColor c, int flags = Qt::AlignLeft | Qt::AlignVCenter,
           int weight = QFont::Normal) {
  // Sized in pixels, so the text does not depend on the image's resolution; a fractional size is
  // cut to a whole number.
  QFont f("Noto Sans");
  f.setPixelSize(int(size));
  f.setWeight(QFont::Weight(weight));
  p.setFont(f);
  p.setPen(c);
  p.drawText(r, flags, text);
}

// Creates the picture in the caller's img and opens the caller's painter on it. The caller goes on
// drawing with p and must end it before returning img; the returned copy can be ignored.
QImage window_frame(int w, int h, QPainter& p, QImage& img) {
  img = canvas(w, h, hex(0xeef0f4));
  p.begin(&img);
  p.setRenderHint(QPainter::Antialiasing);
  rounded(p, QRectF(20, 20, w - 40, h - 40), 12, Qt::white, hex(0xdee0e3));
  return img;
}

QImage home_picture() {
  QImage img;
  QPainter p;
  window_frame(1200, 720, p, img);
  // Sidebar.
  p.fillRect(QRectF(21, 21, 240, 678), hex(0xf5f6f7));
  label(p, QRectF(40, 40, 200, 30), "Velto.md", 18, hex(0x1f2329), Qt::AlignLeft | Qt::AlignVCenter, QFont::Bold);
  rounded(p, QRectF(40, 84, 200, 32), 8, Qt::white, hex(0xdee0e3));
  label(p, QRectF(52, 84, 180, 32), "Search", 14, hex(0x8f959e));
  const char* rows[] = {"Home", "Starred", "Recent", "Welcome to Velto.md", "Writing and formatting", "Examples",
                        "Playground", "Trash"};
  for (int i = 0; i < 8; ++i) {
    // Rows are 38 px apart, with 18 px extra after the first three and a jump of 200 before the
    // last: row 2 is at 212, row 3 at 268 and row 7 at 620.
    double y = 136 + i * 38 + (i >= 3 ? 18 : 0) + (i == 7 ? 200 : 0);
    if (i == 0) rounded(p, QRectF(34, y, 212, 32), 8, hex(0xe6e8ff));
    label(p, QRectF(52, y, 190, 32), rows[i], 14, i == 0 ? hex(0x3b4bdb) : hex(0x373c43));
  }
  // Home grid.
  label(p, QRectF(300, 50, 600, 40), "Home", 26, hex(0x1f2329), Qt::AlignLeft | Qt::AlignVCenter, QFont::Bold);
  const unsigned tints[] = {0xdfe6ff, 0xffe6d9, 0xdff5e8, 0xf3e3ff, 0xfff3cc, 0xe0f2fb};
  const char* titles[] = {"Welcome to Velto.md", "Writing and formatting", "Examples", "Organize and find",
                          "Import and export", "Playground"};
  for (int i = 0; i < 6; ++i) {
    // Three columns and two rows; card 4 is the middle one of the lower row, at 590, 400.
    double x = 300 + (i % 3) * 290, y = 120 + (i / 3) * 280;
    rounded(p, QRectF(x, y, 260, 250), 12, Qt::white, hex(0xdee0e3));
    rounded(p, QRectF(x + 12, y + 12, 236, 150), 8, hex(tints[i]));
    // The remainder gives uneven line lengths without random numbers: 120, 157, 194 and 151 px.
    for (int k = 0; k < 4; ++k)
      rounded(p, QRectF(x + 28, y + 34 + k * 26, 120 + (k * 37) % 80, 10), 5, QColor(255, 255, 255, 200));
    label(p, QRectF(x + 14, y + 176, 232, 30), titles[i], 16, hex(0x1f2329), Qt::AlignLeft | Qt::AlignVCenter,
          QFont::DemiBold);
    label(p, QRectF(x + 14, y + 206, 232, 24), "Opened today", 13, hex(0x8f959e));
  }
  // The painter must let go of the image before it is handed back.
  p.end();
  return img;
}

QImage slash_picture() {
  QImage img;
  QPainter p;
  window_frame(1200, 720, p, img);
  label(p, QRectF(120, 60, 900, 60), "Playground", 34, hex(0x1f2329), Qt::AlignLeft | Qt::AlignVCenter, QFont::Bold);
  label(p, QRectF(120, 140, 900, 32), "Type a slash at the start of a line to add a block:", 18, hex(0x373c43));
  label(p, QRectF(120, 190, 900, 32), "/", 18, hex(0x1f2329));
  // The text cursor, placed by hand just after the slash; it does not follow a change of the font
  // size.
  p.fillRect(QRectF(131, 196, 2, 22), hex(0x3b4bdb));
  rounded(p, QRectF(120, 232, 330, 430), 10, Qt::white, hex(0xdee0e3));
  const char* items[] = {"Text", "Heading 1", "Heading 2", "Bulleted list", "Numbered list", "To-do list",
                         "Quote", "Callout", "Code", "Table"};
  for (int i = 0; i < 10; ++i) {
    // The tenth item starts at 613 and ends at 651, inside the panel that ends at 662. Further
    // items need a taller panel.
    double y = 244 + i * 41;
    if (i == 3) rounded(p, QRectF(128, y, 314, 38), 6, hex(0xeff0f1));
    rounded(p, QRectF(140, y + 7, 24, 24), 5, Qt::white, hex(0xdee0e3));
    label(p, QRectF(178, y, 250, 38), items[i], 15, hex(0x1f2329));
  }
  p.end();
  return img;
}

QImage toolbar_picture() {
  QImage img;
  QPainter p;
  window_frame(1200, 520, p, img);
  const QString before = "Select text and the ", chosen = "toolbar appears", after = " above it.";
  QFont f("Noto Sans");
  // Must match the font and size that label uses for the sentence below, because the measured
  // widths place the highlight behind the chosen words.
  f.setPixelSize(22);
  QFontMetricsF fm(f);
  double x0 = 120, sel_x = x0 + fm.horizontalAdvance(before), sel_w = fm.horizontalAdvance(chosen);
  // Painted before the sentence so that the letters stay on top.
  p.fillRect(QRectF(sel_x, 224, sel_w, 32), QColor(59, 75, 219, 50));
  label(p, QRectF(x0, 220, 1000, 40), before + chosen + after, 22, hex(0x1f2329));
  const char* tools[] = {"Text", "B", "I", "U", "S", "</>", "Link", "A", "..."};
  double bar_w = 16;
  // Labels longer than two characters get 62 px, the others 44, plus a gap of 8. Here that makes
  // 16 + 468 + 72 = 556, which leaves 12 px free at both ends.
  for (const char* t : tools) bar_w += (std::strlen(t) > 2 ? 62 : 44) + 8;
  // Centres the bar over the selected words.
  double x = sel_x + sel_w / 2 - bar_w / 2;
  rounded(p, QRectF(x, 130, bar_w, 56), 10, Qt::white, hex(0xdee0e3));
  x += 12;
  for (int i = 0; i < 9; ++i) {
    // The same width rule as in the sum above; if the two differ, the buttons no longer fit the
    // bar.
    double w = std::strlen(tools[i]) > 2 ? 62 : 44;
    if (i == 1) rounded(p, QRectF(x, 140, w, 36), 6, hex(0xeff0f1));
    int weight = i == 1 ? QFont::Bold : QFont::Normal;
    label(p, QRectF(x, 140, w, 36), tools[i], 17, hex(0x373c43), Qt::AlignCenter, weight);
    x += w + 8;
  }
  p.end();
  return img;
}

// ---- the cheat sheet ----

void cheat_sheet(const QString& rel) {
  QString path = g_root + "/" + rel;
  QDir().mkpath(QFileInfo(path).absolutePath());
  QPdfWriter pdf(path);
  pdf.setPageSize(QPageSize(QPageSize::A4));
  // At 72 dots per inch one unit is one point, so the positions and font sizes below are in
  // points.
  pdf.setResolution(72);
  pdf.setTitle("Velto.md cheat sheet");
  pdf.setCreator("Velto.md");
  // Declared after the writer and so destroyed before it, which finishes the page before the file
  // is closed.
  QPainter p(&pdf);
  p.setRenderHint(QPainter::Antialiasing);
  label(p, QRectF(50, 40, 500, 40), "Velto.md cheat sheet", 24, hex(0x1f2329), Qt::AlignLeft | Qt::AlignVCenter,
        QFont::Bold);
  struct Row {
    const char* keys;
    const char* what;
  };
  const Row rows[] = {
      {"Ctrl+B / Ctrl+I / Ctrl+U", "bold, italic, underline"},
      {"Ctrl+Shift+X", "strikethrough"},
      {"Ctrl+K", "link"},
      {"Ctrl+Alt+1 ... Ctrl+Alt+9", "heading 1 to 9"},
      {"Ctrl+Alt+0", "plain text"},
      {"Ctrl+Shift+8", "bulleted list"},
      {"Ctrl+Shift+7", "numbered list"},
      {"Ctrl+Alt+T", "to-do list"},
      {"Ctrl+Enter", "tick or untick a to-do"},
      {"Ctrl+Alt+C", "code block"},
      {"Ctrl+Alt+A", "table"},
      {"Ctrl+Z / Ctrl+Shift+Z", "undo, redo"},
      {"Ctrl+F / Ctrl+Shift+H", "find, find and replace"},
      {"Ctrl+Alt+N", "new document"},
      {"Ctrl+/", "all shortcuts"},
      {"/", "the block menu, at the start of a line"},
      {"# , - , 1. , > , ```", "heading, list, numbered list, quote, code while typing"},
  };
  // The 17 rows, 32 points apart, end at 644. No new page is ever started, so a longer list has to
  // keep within the height of one.
  double y = 100;
  for (const Row& r : rows) {
    label(p, QRectF(50, y, 230, 24), r.keys, 12, hex(0x3b4bdb), Qt::AlignLeft | Qt::AlignVCenter, QFont::DemiBold);
    label(p, QRectF(290, y, 260, 24), r.what, 12, hex(0x373c43));
    p.setPen(QPen(hex(0xe5e6eb), 0.8));
    p.drawLine(QPointF(50, y + 27), QPointF(545, y + 27));
    y += 32;
  }
}

}  // namespace

int main(int argc, char** argv) {
  // Fonts need the application object, so it must exist before the first text is drawn. It also
  // removes the options Qt knows from argc, which is why the count is checked after it.
  QGuiApplication app(argc, argv);
  if (argc != 2) {
    std::fprintf(stderr, "usage: draw-artwork <repository folder>\n");
    return 2;
  }
  g_root = QString::fromLocal8Bit(argv[1]);
  for (const Cover& c : covers()) {
    // JPEG has no transparency, so the alpha channel is dropped first; the thumbnail is cut from
    // the same converted picture.
    QImage img = c.draw().convertToFormat(QImage::Format_RGB32);
    save(img, QString("assets/covers/%1.jpg").arg(c.name), "JPG", 86);
    save(thumbnail(img), QString("assets/covers/thumb/%1.jpg").arg(c.name), "JPG", 88);
    // Two guide photos reuse this cover, at a lower quality for smaller files.
    if (std::string(c.name) == "landscape-2") {
      save(img, "assets/guides/assets/guides/covers/landscape-2.jpg", "JPG", 70);
      save(img, "assets/guides/assets/guides/sample-photo.jpg", "JPG", 70);
    }
  }
  // The icons and artworks are saved without conversion, so the area around the icon's tile stays
  // transparent.
  save(icon(1024), "assets/branding/icon.png", "PNG");
  save(icon(128), "assets/branding/icon.ico", "ICO");
  save(artwork(false), "assets/branding/artwork-light.png", "PNG");
  save(artwork(true), "assets/branding/artwork-dark.png", "PNG");
  for (int size : {48, 128, 256, 512}) save(icon(size), QString("app/desktop/icons/%1.png").arg(size), "PNG");
  save(home_picture().convertToFormat(QImage::Format_RGB32), "assets/guides/assets/guides/home.jpg", "JPG", 85);
  save(slash_picture().convertToFormat(QImage::Format_RGB32), "assets/guides/assets/guides/slash.jpg", "JPG", 85);
  save(toolbar_picture().convertToFormat(QImage::Format_RGB32), "assets/guides/assets/guides/toolbar.jpg", "JPG", 85);
  cheat_sheet("assets/guides/assets/guides/velto-md-cheatsheet.pdf");
  return 0;
}
