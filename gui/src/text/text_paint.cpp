// Painting shaped text: run backgrounds, glyph runs (colour glyphs as images), decorations.
#include <QGlyphRun>

#include <algorithm>
#include <cmath>
#include <span>
#include <utility>
#include <vector>

#include "render_image.h"
#include "text/text_impl.h"
#include "window.h"

namespace gui {

namespace {

struct Segment {
  size_t from, to;  // bytes of the line
  float dx;         // added to every glyph x
  float top;        // row top
};

float baseline_for(const LineLayout& L, float top, float line_height, float scale) {
  float b = top + (line_height - L.ascent - L.descent) / 2 + L.ascent;
  if (scale <= 0) scale = 1;
  return std::round(b * scale) / scale;
}

// Where each text run of a line ends, so that a row finds its runs by bisection: a long line
// painted row by row costs its rows, not rows times runs.
struct RunEnds {
  std::vector<size_t> ends;
  explicit RunEnds(const ShapedLine& line) {
    ends.reserve(line.runs.size());
    size_t acc = 0;
    for (const RunList::Span& r : line.runs.spans()) ends.push_back(acc += r.len);
  }
  // The run holding a byte (the last run past the end).
  size_t run_of(size_t byte) const {
    size_t i = size_t(std::upper_bound(ends.begin(), ends.end(), byte) - ends.begin());
    return std::min(i, ends.empty() ? 0 : ends.size() - 1);
  }
};

// Calls f(run_ix, run_start, run_end) for every text run overlapping [from, to).
template <class F>
void each_run(const ShapedLine& line, const RunEnds& re, size_t from, size_t to, F&& f) {
  size_t i = size_t(std::upper_bound(re.ends.begin(), re.ends.end(), from) - re.ends.begin());
  for (; i < line.runs.size(); ++i) {
    size_t s = re.ends[i] - line.runs.len(i), e = re.ends[i];
    if (s >= to) break;
    if (e <= from) continue;
    f(i, std::max(s, from), std::min(e, to));
  }
}

// The glyphs of a run whose bytes lie in [from, to): glyph indexes never decrease along a line.
std::pair<size_t, size_t> glyphs_in(const ShapedRun& sr, size_t from, size_t to) {
  auto lo = std::partition_point(sr.glyphs.begin(), sr.glyphs.end(), [&](const ShapedGlyph& g) { return g.index < from; });
  auto hi = std::partition_point(lo, sr.glyphs.end(), [&](const ShapedGlyph& g) { return g.index < to; });
  return {size_t(lo - sr.glyphs.begin()), size_t(hi - sr.glyphs.begin())};
}

void paint_backgrounds(const ShapedLine& line, const RunEnds& re, const Segment& seg, float line_height, Window& w) {
  each_run(line, re, seg.from, seg.to, [&](size_t i, size_t s, size_t e) {
    const TextRun& r = line.runs.style(i);
    if (!r.background) return;
    float x0 = line.layout.x_for_index(s) + seg.dx, x1 = line.layout.x_for_index(e) + seg.dx;
    if (x1 > x0) w.fill(Bounds{x0, seg.top, x1 - x0, line_height}, Background{*r.background});
  });
}

// A colour glyph's image at the device size it is drawn at (the strike itself when not smaller).
std::shared_ptr<const RenderImage> sized(const ColorGlyph& cg, Size size, float device_scale) {
  const int pw = int(std::lround(size.w * device_scale)), ph = int(std::lround(size.h * device_scale));
  if (pw <= 0 || ph <= 0 || pw >= int(cg.width) || ph >= int(cg.height) || pw > 0xFFFF || ph > 0xFFFF ||
      cg.image->frames.empty())
    return cg.image;
  const uint32_t key = uint32_t(pw) << 16 | uint32_t(ph);
  auto it = cg.by_size.find(key);
  if (it != cg.by_size.end()) return it->second;
  auto out = std::make_shared<RenderImage>();
  out->frames.push_back(
      RenderImage::Frame{cg.image->frames[0].image.scaled(pw, ph, Qt::IgnoreAspectRatio, Qt::SmoothTransformation), 0});
  return cg.by_size.emplace(key, std::move(out)).first->second;
}

void paint_foreground(const ShapedLine& line, const RunEnds& re, const Segment& seg, float line_height, Window& w) {
  TextSystem& ts = text_system(w.app());
  FontRegistry& fonts = ts.impl().fonts;
  const LineLayout& L = line.layout;
  float baseline = baseline_for(L, seg.top, line_height, w.scale_factor());

  // Run colour for a byte: text runs are in byte order, glyphs too (left to right).
  auto run_of = [&](size_t byte) { return re.run_of(byte); };

  // Only the shaped runs that hold glyphs of the segment: a row of a long line that changes
  // faces often (emoji between words) looks at its own runs, not at every run of the line.
  const auto first_run = std::partition_point(L.runs.begin(), L.runs.end(), [&](const ShapedRun& r) {
    return r.glyphs.empty() || r.glyphs.back().index < seg.from;
  });
  for (auto it = first_run; it != L.runs.end(); ++it) {
    const ShapedRun& sr = *it;
    if (!sr.glyphs.empty() && sr.glyphs.front().index >= seg.to) break;
    if (sr.font.value == UINT32_MAX) continue;
    const Face& face = fonts.face(sr.font);
    if (face.color) {
      float scale = face.strike_ppem > 0 ? L.font_size / face.strike_ppem : 1.f;
      const auto [g0, g1] = glyphs_in(sr, seg.from, seg.to);
      for (size_t gi = g0; gi < g1; ++gi) {
        const ShapedGlyph& g = sr.glyphs[gi];
        const ColorGlyph* cg = fonts.color_glyph(sr.font, g.id);
        if (!cg) continue;
        Bounds b{g.x + seg.dx + cg->left * scale, baseline + g.y_offset - cg->top * scale, cg->width * scale,
                 cg->height * scale};
        w.paint_image(b, Corners<float>{}, sized(*cg, b.size, w.scale_factor()));
      }
      continue;
    }
    const QRawFont& raw = fonts.raw_font(sr.font, L.font_size);
    if (!raw.isValid()) continue;
    // One glyph run per stretch of one text run (one colour).
    auto [k, stop] = glyphs_in(sr, seg.from, seg.to);
    // A row far wider than the mask (a long line that does not wrap) gives only the glyphs
    // near the mask; pens advance left to right, and two ems hold any glyph's ink.
    if (const auto mask = w.content_mask(); mask && stop - k > 4096) {
      const float em = L.font_size, lo = mask->bounds.left() - seg.dx - 2 * em,
                  hi = mask->bounds.right() - seg.dx + 2 * em;
      const auto first = sr.glyphs.begin() + ptrdiff_t(k), last = sr.glyphs.begin() + ptrdiff_t(stop);
      const auto a = std::partition_point(first, last, [&](const ShapedGlyph& g) { return g.x < lo; });
      const auto b = std::partition_point(a, last, [&](const ShapedGlyph& g) { return g.x <= hi; });
      k = size_t(a - sr.glyphs.begin());
      stop = size_t(b - sr.glyphs.begin());
    }
    while (k < stop) {
      size_t ri = run_of(sr.glyphs[k].index);
      size_t end = k;
      while (end < stop && line.runs.style(run_of(sr.glyphs[end].index)).color == line.runs.style(ri).color)
        ++end;
      QList<quint32> ids;
      QList<QPointF> pos;
      ids.reserve(qsizetype(end - k));
      pos.reserve(qsizetype(end - k));
      size_t first_byte = sr.glyphs[k].index, last_byte = first_byte;
      float min_x = sr.glyphs[k].x, max_x = min_x, min_dy = 0, max_dy = 0;
      for (; k < end; ++k) {
        const ShapedGlyph& g = sr.glyphs[k];
        ids.push_back(g.id);
        pos.push_back(QPointF(g.x + seg.dx, baseline + g.y_offset));
        min_x = std::min(min_x, g.x);
        max_x = std::max(max_x, g.x);
        min_dy = std::min(min_dy, g.y_offset);
        max_dy = std::max(max_dy, g.y_offset);
        last_byte = g.index;
      }
      size_t text_end = last_byte;
      while (text_end < seg.to && text_end < line.text.size() &&
             (text_end == last_byte || (static_cast<unsigned char>(line.text[text_end]) & 0xC0) == 0x80))
        ++text_end;
      GlyphRunPrim prim;
      auto run = std::make_shared<QGlyphRun>();
      run->setRawFont(raw);
      run->setGlyphIndexes(ids);
      run->setPositions(pos);
      prim.run = std::move(run);
      prim.color = line.runs.style(ri).color;
      prim.synthetic_italic = fonts.synthetic_italic(sr.font);
      prim.text = line.text.substr(first_byte, text_end - first_byte);
      // Where the run may put ink, for culling only: two ems around the pen positions holds any
      // glyph of our faces (asking the font for exact glyph boxes cost more than the run's paint).
      const float em = L.font_size;
      Bounds reach{min_x + seg.dx - 2 * em, baseline + min_dy - 2 * em, max_x - min_x + 4 * em,
                   max_dy - min_dy + 4 * em};
      w.paint_glyph_run(std::move(prim), reach);
    }
  }

  each_run(line, re, seg.from, seg.to, [&](size_t i, size_t s, size_t e) {
    const TextRun& r = line.runs.style(i);
    if (!r.underline && !r.strikethrough) return;
    float x0 = L.x_for_index(s) + seg.dx, x1 = L.x_for_index(e) + seg.dx;
    // Trailing white space of a row is not decorated.
    size_t te = e;
    while (te > s && is_hanging_space(line.text, te - 1)) --te;
    if (te < e && te == s) return;
    if (te < e) x1 = L.x_for_index(te) + seg.dx;
    if (x1 <= x0) return;
    FontMetrics m = ts.metrics(ts.resolve(r.font));
    float sc = m.scale(L.font_size);
    if (r.underline) {
      DecorationPrim d;
      d.thickness = r.underline->thickness;
      d.origin = Point{x0, baseline - m.underline_position * sc + d.thickness / 2};
      d.width = x1 - x0;
      d.color = r.underline->color.value_or(r.color);
      d.wavy = r.underline->wavy;
      w.paint_decoration(d);
    }
    if (r.strikethrough) {
      DecorationPrim d;
      d.thickness = r.strikethrough->thickness;
      d.origin = Point{x0, baseline - (m.strikeout_position - m.strikeout_thickness / 2) * sc};
      d.width = x1 - x0;
      d.color = r.strikethrough->color.value_or(r.color);
      w.paint_decoration(d);
    }
  });
}

float align_shift(TextAlign align, float width, float align_width) {
  switch (align) {
    case TextAlign::Left: return 0;
    case TextAlign::Center: return (align_width - width) / 2;
    case TextAlign::Right: return align_width - width;
  }
  return 0;
}

}  // namespace

void paint_text_segment(const ShapedLine& line, size_t from, size_t to, float dx, float top, float line_height,
                        Window& window, bool background, bool foreground) {
  Segment seg{from, to, dx, top};
  RunEnds re(line);
  if (background) paint_backgrounds(line, re, seg, line_height, window);
  if (foreground) paint_foreground(line, re, seg, line_height, window);
}

void ShapedLine::paint_background(Point origin, float line_height, Window& window) const {
  paint_backgrounds(*this, RunEnds(*this), Segment{0, text.size(), origin.x, origin.y}, line_height, window);
}

void ShapedLine::paint(Point origin, float line_height, Window& window) const {
  Segment seg{0, text.size(), origin.x, origin.y};
  RunEnds re(*this);
  paint_backgrounds(*this, re, seg, line_height, window);
  paint_foreground(*this, re, seg, line_height, window);
}

namespace {

// The rows of a wrapped line that can show inside the window's content mask: a row whose band,
// widened by the ink that glyphs may put around it, misses the mask paints nothing that the
// mask would keep. Without a mask every row.
std::pair<size_t, size_t> rows_to_paint(const WrappedLine& wl, Point origin, std::span<const float> row_tops,
                                        float line_height, const Window& window) {
  const size_t n = std::min(wl.row_count(), row_tops.size());
  const auto mask = window.content_mask();
  if (!mask) return {0, n};
  const float ink = 2 * wl.line.layout.font_size + line_height;
  const float lo = mask->bounds.top() - origin.y - ink, hi = mask->bounds.bottom() - origin.y + ink;
  // Row tops grow down the line.
  size_t a = size_t(std::partition_point(row_tops.begin(), row_tops.begin() + ptrdiff_t(n),
                                         [&](float t) { return t + line_height < lo; }) -
                    row_tops.begin());
  size_t b = size_t(std::partition_point(row_tops.begin() + ptrdiff_t(a), row_tops.begin() + ptrdiff_t(n),
                                         [&](float t) { return t <= hi; }) -
                    row_tops.begin());
  return {a, b};
}

}  // namespace

void WrappedLine::paint(Point origin, std::span<const float> row_tops, float line_height, TextAlign align,
                        float align_width, Window& window) const {
  const RunEnds re(line);
  const auto [first, last] = rows_to_paint(*this, origin, row_tops, line_height, window);
  for (size_t r = first; r < last; ++r) {
    auto [s, e] = row_range(r);
    float dx = origin.x + align_shift(align, row_width(r), align_width) - row_start_x(r);
    paint_backgrounds(line, re, Segment{s, e, dx, origin.y + row_tops[r]}, line_height, window);
  }
  for (size_t r = first; r < last; ++r) {
    auto [s, e] = row_range(r);
    float dx = origin.x + align_shift(align, row_width(r), align_width) - row_start_x(r);
    paint_foreground(line, re, Segment{s, e, dx, origin.y + row_tops[r]}, line_height, window);
  }
}

}  // namespace gui
