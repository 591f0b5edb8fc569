/*
 * Turns styled text into rows of glyphs and answers position questions about them. Control runs in
 * two steps: measure() shapes the hard lines, wraps them and works out the row heights, then
 * place() consumes that result, fixes it inside given bounds and yields a TextLayout for carets,
 * selections and hit tests. Offsets are bytes of the shaped text, in which an inline object holds
 * three bytes. A wrapped line stays one run of glyphs with x counted from the line's start, so a
 * row is a byte range plus the x at which it begins, and conversions to or from the screen must
 * account for that x.
 */
#include "richtext/text_layout.h"

#include <unicode/uchar.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <string_view>

#include "base/utf8_steps.h"

namespace editor::text {

namespace {

constexpr float NO_WIDTH_LIMIT = std::numeric_limits<float>::infinity();

bool white_space(char32_t c) { return u_isUWhiteSpace(UChar32(c)); }

// Decides where a line may break without a space: wrap_spaced allows it when either neighbour
// falls in these ranges. They cover ideographs, kana, CJK punctuation, Hangul syllables and
// fullwidth forms.
bool cjk(char32_t c) {
  return (c >= 0x2E80 && c <= 0x9FFF) || (c >= 0xAC00 && c <= 0xD7AF) || (c >= 0xF900 && c <= 0xFFEF);
}

bool in_set(char32_t c, std::u32string_view set) { return set.find(c) != std::u32string_view::npos; }

char32_t char_at(std::string_view s, size_t i) {
  size_t next = 0;
  return utf8::decode(s, i, &next);
}

// The runs over bytes [start, end) of a text they cover, re-based at start.
std::vector<gui::TextRun> slice_runs(const gui::RunList& runs, size_t start, size_t end) {
  std::vector<gui::TextRun> out;
  size_t at = 0;
  for (size_t i = 0; i < runs.size(); ++i) {
    const size_t len = runs.len(i);
    size_t s = std::max(at, start), e = std::min(at + len, end);
    if (e > s) {
      gui::TextRun c = runs.style(i);
      c.len = e - s;
      out.push_back(std::move(c));
    }
    at += len;
    if (at >= end) break;
  }
  return out;
}

// Objects are in text order; those whose key lies in [start, end).
std::span<const std::shared_ptr<const EqGeom>> objects_in(const std::vector<std::shared_ptr<const EqGeom>>& objects,
                                                          size_t start, size_t end) {
  auto lo = std::lower_bound(objects.begin(), objects.end(), start,
                             [](const std::shared_ptr<const EqGeom>& g, size_t k) { return g->key < k; });
  auto hi = std::lower_bound(lo, objects.end(), end,
                             [](const std::shared_ptr<const EqGeom>& g, size_t k) { return g->key < k; });
  return {lo, hi};
}

size_t boundary_index(const gui::WrappedLine& wl, const gui::WrapBoundary& b) {
  return wl.line.layout.runs[b.run_ix].glyphs[b.glyph_ix].index;
}
float boundary_x(const gui::WrappedLine& wl, const gui::WrapBoundary& b) {
  return wl.line.layout.runs[b.run_ix].glyphs[b.glyph_ix].x;
}

// Rows run in text order, so a search starts at the first row that does not end before index.
size_t first_row_to(const std::vector<Row>& rows, size_t index) {
  return size_t(std::partition_point(rows.begin(), rows.end(), [&](const Row& r) { return r.end < index; }) -
                rows.begin());
}

// For a row 120 wide in a width of 200 the shift is 40 when centred and 80 at the end. It turns
// negative when the row is wider, which line_aligned tests for.
float align_shift(uint8_t align, float width, float row_width) {
  if (align == 1) return (width - row_width) / 2;
  if (align == 2) return width - row_width;
  return 0;
}

// Rows are aligned as the text system paints them (their width without hanging white
// space); a hard line with a row wider than the element is not aligned at all.
bool line_aligned(const gui::WrappedLine& wl, float width, uint8_t align) {
  if (align == 0) return false;
  for (size_t r = 0; r < wl.row_count(); ++r)
    if (align_shift(align, width, wl.row_width(r)) < 0) return false;
  return true;
}

}  // namespace

// These must not start a row. Between two Latin letters there is no break anyway, so the ASCII
// ones matter only next to a CJK character or an object.
bool no_break_before(char32_t c) { return in_set(c, U"，。、；：！？）」』】》〉’”…·,.;:!?)]}%"); }
bool no_break_after(char32_t c) { return in_set(c, U"（「『【《〈‘“([{"); }

// Greedy wrapping: h is the glyph that begins the current row, candidate the last glyph before
// which a break is allowed. With 10-wide glyphs, "aaa bbb" and width 50, glyph 4 (the first b)
// becomes the candidate after the space; glyph 5 ends at 60, over the width, so the row breaks at
// glyph 4 and the next one is measured from x 40. Glyphs and objects must be in text order, as the
// loop compares neighbours and object_at searches by halves.
std::vector<gui::WrapBoundary> wrap_spaced(std::string_view text, std::span<const GlyphPos> glyphs,
                                           std::span<const LineObject> objects, float width, float line_width) {
  std::vector<gui::WrapBoundary> out;
  const size_t n = glyphs.size();
  if (n < 2) return out;
  // Returns 0 for no object at this offset, 1 for an inline one and 2 for one that needs a row of
  // its own.
  auto object_at = [&](size_t offset) -> int {
    auto it = std::lower_bound(objects.begin(), objects.end(), offset,
                               [](const LineObject& o, size_t v) { return o.offset < v; });
    if (it == objects.end() || it->offset != offset) return 0;
    return it->block ? 2 : 1;
  };
  auto boundary = [&](size_t g) { out.push_back(gui::WrapBoundary{glyphs[g].run_ix, glyphs[g].glyph_ix}); };
  constexpr size_t NONE = SIZE_MAX;
  size_t h = 0;
  size_t candidate = NONE;
  // Starts at 1 because no boundary can precede the first glyph; a line that opens with a glyph
  // wider than the limit keeps it on its first row.
  for (size_t g = 1; g < n; ++g) {
    const size_t idx = glyphs[g].index;
    const char32_t c = idx >= text.size() ? U' ' : char_at(text, idx);
    // Glyphs with the same index come from one cluster, such as a letter and its accent, so no
    // break opportunity is looked for between them.
    if (glyphs[g - 1].index != idx) {
      const size_t pidx = idx == 0 ? 0 : utf8::prev(text, std::min(idx, text.size()));
      const char32_t p = idx == 0 ? U' ' : char_at(text, pidx);
      const int oc = idx < text.size() ? object_at(idx) : 0;
      const int op = idx == 0 ? 0 : object_at(pidx);
      // Checking both the current and the previous character puts a boundary before a block object
      // and another after it. The candidate is dropped because it lies on the row just closed.
      if (oc == 2 || op == 2) {
        boundary(g);
        h = g;
        candidate = NONE;
        continue;
      }
      if (oc || op) {
        if (!white_space(c) && !no_break_before(c)) candidate = g;
      } else if (!white_space(c)) {
        // In "中文。" at 10 per glyph and width 20, 文 is a candidate but 。 is not. When 。 overflows,
        // the row breaks before 文, so the stop is carried down with its character instead of
        // starting a row.
        if (white_space(p) || ((cjk(c) || cjk(p)) && !no_break_before(c) && !no_break_after(p))) candidate = g;
      }
    }
    if (white_space(c)) continue;  // white space hangs past the width
    const float right = g + 1 < n ? glyphs[g + 1].x : line_width;
    if (right - glyphs[h].x > width) {
      // Without a candidate past the row's start, as in a long word, the break falls right before
      // the overflowing glyph. Since g is greater than h, each such row keeps at least one glyph
      // and the loop moves on.
      const size_t at = candidate != NONE && candidate > h ? candidate : g;
      boundary(at);
      h = at;
      candidate = NONE;
    }
  }
  return out;
}

// Adds spacing after each character and widens or narrows the substitute glyph of an object to the
// object's advance. The shifts are gathered first and applied afterwards, because x_for_index must
// still see the shaped positions. With spacing 1 and an object of advance 30 whose glyph was
// shaped 8 wide, the text after "a" plus the object moves by 1 + 1 + 22 = 24.
void adjust_line(gui::ShapedLine& line, float spacing, std::span<const std::shared_ptr<const EqGeom>> objects,
                 size_t line_start) {
  const std::string& t = line.text;
  const size_t len = t.size();
  gui::LineLayout& L = line.layout;
  std::vector<float> shift(len + 1, 0.f);
  float s = 0;
  size_t k = 0;
  for (size_t i = 0; i < len;) {
    size_t next = 0;
    utf8::decode(t, i, &next);
    // Recorded before this character's own spacing is added, so a character is moved only by what
    // precedes it. The entry at len holds the full sum and also serves glyphs whose index lies
    // beyond the text.
    shift[i] = s;
    s += spacing;
    while (k < objects.size() && objects[k]->key < line_start + i) ++k;
    if (k < objects.size() && objects[k]->key == line_start + i)
      s += objects[k]->advance - (L.x_for_index(next) - L.x_for_index(i));
    i = next;
  }
  shift[len] = s;
  for (auto& run : L.runs)
    for (auto& g : run.glyphs.edit()) g.x += shift[std::min<size_t>(g.index, len)];
  L.width += s;
}

// Returns the row height and how far the line box sits below the row's top. Objects with an extent
// give their own reach from the line box top; others are centred on an axis 0.375 of the font size
// above the baseline. For line height 24, ascent 15, descent 5 and size 16 the axis is 2 + 15 - 6
// = 11; an object 30 high reaches from -4 to 26, which gives height 30 and shift 4.
std::pair<float, float> row_metrics(float line_height, float ascent, float descent, float size,
                                    std::span<const EqGeom* const> objects) {
  float top = 0, bottom = line_height;
  const float axis = (line_height - ascent - descent) / 2 + ascent - 0.375f * size;
  for (const EqGeom* o : objects) {
    if (o->extent) {
      top = std::min(top, o->extent->first);
      bottom = std::max(bottom, o->extent->second);
    } else {
      top = std::min(top, axis - o->height / 2);
      bottom = std::max(bottom, axis + o->height / 2);
    }
  }
  return {bottom - top, -top};
}

// Without a wrap width the text stays on its hard lines, and known_width then only limits the
// objects. The rows it collects are pairs of height and shift, in the order in which place() walks
// them.
Prepared measure(const MeasureInput& in, gui::TextSystem& ts, std::optional<float> wrap_width,
                 std::optional<float> known_width) {
  Prepared p;
  const TextSpec& spec = in.spec;
  const std::string& text = in.shaping.text;
  p.line_height = spec.line_height;
  p.wrapped = wrap_width.has_value();
  p.width = wrap_width.value_or(0);
  // A size that cannot be shaped counts as a shaping failure: no lines.
  const bool can_shape = std::isfinite(spec.size) && spec.size > 0;
  // Letter spacing and objects change glyph positions after shaping, so wrapping by the text
  // system would come too early; such text is shaped line by line and wrapped here.
  const bool custom = spec.spacing != 0 || !in.shaping.objects.empty();
  if (can_shape && !custom) {
    std::vector<gui::WrappedLine> lines = ts.shape_text(text, spec.size, in.shaping.runs, wrap_width);
    // The wrapped lines carry no offsets, so their starts are recovered by stepping from newline
    // to newline, one returned line for each hard line.
    size_t start = 0;
    for (auto& wl : lines) {
      p.lines.push_back(Line{start, std::move(wl)});
      size_t nl = text.find('\n', start);
      start = nl == std::string::npos ? text.size() : nl + 1;
    }
  } else if (can_shape) {
    const float object_width = wrap_width ? *wrap_width : known_width ? *known_width : NO_WIDTH_LIMIT;
    p.objects = measure_objects(in.shaping.objects, spec, in.first_equation, object_width, ts,
                                in.services ? *in.services : object_services());
    size_t start = 0;
    std::vector<GlyphPos> glyphs;
    std::vector<LineObject> line_objects;
    while (true) {
      size_t nl = text.find('\n', start);
      size_t end = nl == std::string::npos ? text.size() : nl;
      // The carriage return is left out of the shaped line, yet the next start is still counted
      // from the newline, so offsets continue to match the whole text.
      if (nl != std::string::npos && end > start && text[end - 1] == '\r') --end;
      std::vector<gui::TextRun> runs = slice_runs(in.shaping.runs, start, end);
      gui::ShapedLine sl = ts.shape_line(text.substr(start, end - start), spec.size, runs);
      auto objs = objects_in(p.objects, start, end);
      // Must come before the glyph positions are copied below, as wrapping has to measure the
      // spaced text and the real object widths.
      adjust_line(sl, spec.spacing, objs, start);
      gui::WrappedLine wl{std::move(sl), {}, wrap_width};
      if (wrap_width) {
        glyphs.clear();
        const auto& L = wl.line.layout;
        for (size_t r = 0; r < L.runs.size(); ++r)
          for (size_t g = 0; g < L.runs[r].glyphs.size(); ++g)
            glyphs.push_back(GlyphPos{r, g, L.runs[r].glyphs[g].index, L.runs[r].glyphs[g].x});
        line_objects.clear();
        for (const auto& o : objs) line_objects.push_back(LineObject{o->key - start, o->block});
        wl.wraps = wrap_spaced(wl.line.text, glyphs, line_objects, *wrap_width, L.width);
      }
      p.lines.push_back(Line{start, std::move(wl)});
      // The test comes after the push, so empty text, or text ending in a newline, still gets its
      // last empty line.
      if (nl == std::string::npos) break;
      start = nl + 1;
    }
  }
  // Row heights: objects may reach above and below the line box.
  std::vector<const EqGeom*> in_row;
  float total = 0;
  size_t row_count = 0;
  for (const Line& line : p.lines) row_count += line.line.row_count();
  p.rows.reserve(row_count);
  for (const Line& line : p.lines) {
    const gui::WrappedLine& wl = line.line;
    const gui::LineLayout& L = wl.line.layout;
    const size_t len = wl.line.text.size();
    auto objs = objects_in(p.objects, line.start, line.start + len + 1);
    if (objs.empty()) {
      // Rows without objects are all alike: their ends are not looked up (a long line's
      // glyphs lie far apart in memory).
      const auto m = row_metrics(spec.line_height, L.ascent, L.descent, spec.size, {});
      for (size_t b = 0; b <= wl.wraps.size(); ++b) {
        p.rows.push_back(m);
        total += m.first;
      }
      continue;
    }
    // Rows and objects both run in text order: each row takes the objects up to its end.
    size_t r0 = 0, next = 0;
    for (size_t b = 0; b <= wl.wraps.size(); ++b) {
      // Boundaries are offsets within the line, whereas object keys count from the start of the
      // text, hence the additions of line.start below. The last row's limit is set past the line's
      // end.
      size_t r1 = b < wl.wraps.size() ? boundary_index(wl, wl.wraps[b]) : len + 1;
      in_row.clear();
      for (; next < objs.size() && objs[next]->key < line.start + r1; ++next)
        if (objs[next]->key >= line.start + r0) in_row.push_back(objs[next].get());
      auto m = row_metrics(spec.line_height, L.ascent, L.descent, spec.size, in_row);
      p.rows.push_back(m);
      total += m.first;
      r0 = r1;
    }
  }
  // With no lines, as after a failed shaping, the block still takes up one line height.
  p.height = p.lines.empty() ? spec.line_height : total;
  return p;
}

// A line's width is that of its whole unwrapped run: 500 wrapped at 300 counts as 300, while a
// line of 120 counts as 120.
float measured_width(const Prepared& p) {
  float w = 0;
  for (const Line& l : p.lines) {
    float lw = l.line.line.width();
    if (p.wrapped) lw = std::min(lw, p.width);
    w = std::max(w, lw);
  }
  return w;
}

// Takes over the lines of p, so p cannot be placed twice. The window and the list of placed
// objects are both optional: without the list no objects are reported, and without the window they
// get no hitbox.
TextLayout place(Prepared&& p, gui::Bounds bounds, uint8_t align, const TextSpec& spec, gui::Window* window,
                 std::vector<PlacedEq>* placed, bool text_empty) {
  TextLayout out;
  out.bounds = bounds;
  out.line_height = p.line_height;
  out.code = spec.code;
  float y = 0;
  size_t next_row = 0;
  out.rows.reserve(p.rows.size());
  for (size_t i = 0; i < p.lines.size(); ++i) {
    const Line& line = p.lines[i];
    const gui::WrappedLine& wl = line.line;
    const bool aligned = line_aligned(wl, bounds.size.w, align);
    p.lines[i].aligned = aligned;
    size_t b0 = 0;
    float x_b = 0;
    for (size_t r = 0; r < wl.row_count(); ++r) {
      // The glyphs that end rows of a long line lie far apart: ask for one a few rows ahead.
      if (r + 8 < wl.wraps.size()) {
        const gui::WrapBoundary& ahead = wl.wraps[r + 8];
        __builtin_prefetch(wl.line.layout.runs[ahead.run_ix].glyphs.raw() + ahead.glyph_ix);
      }
      size_t b1;
      if (r < wl.wraps.size()) {
        b1 = boundary_index(wl, wl.wraps[r]);
      } else {
        b1 = wl.line.text.size();
      }
      Row row;
      // When the block's own text is empty, the glyphs shown are a placeholder. Its rows all get
      // the range [0, 0), so a click anywhere in it gives offset 0.
      row.start = text_empty ? 0 : line.start + b0;
      row.end = text_empty ? 0 : line.start + b1;
      row.line = i;
      row.y = y;
      if (next_row < p.rows.size()) {
        row.height = p.rows[next_row].first;
        row.shift = p.rows[next_row].second;
      } else {
        row.height = p.line_height;
        row.shift = 0;
      }
      ++next_row;
      // The x of the row's first glyph in the unwrapped line; taking it away from a glyph's x
      // gives the distance from the row's left edge.
      row.x0 = x_b;
      row.dx = aligned ? align_shift(align, bounds.size.w, wl.row_width(r)) : 0;
      out.rows.push_back(row);
      y += row.height;
      b0 = b1;
      if (r < wl.wraps.size()) x_b = boundary_x(wl, wl.wraps[r]);
    }
  }
  // Moved only now because the loop above reads the lines through references into p. The object
  // loop below needs both the rows and the moved lines.
  out.lines = std::move(p.lines);
  for (const auto& geom : p.objects) {
    std::optional<size_t> ri = out.row_for(geom->key);
    if (!ri) continue;
    const Row& row = out.rows[*ri];
    const Line& line = out.lines[row.line];
    const gui::LineLayout& L = line.line.line.layout;
    size_t at = geom->key >= line.start ? geom->key - line.start : 0;
    gui::Point ref{L.x_for_index(at) - row.x0 + row.dx + bounds.left(), bounds.top() + row.y + row.shift};
    // The reference point is the top of the line box for objects with an extent, and the axis of
    // row_metrics for the rest. The two formulas have to agree, or an object would leave the room
    // its row reserved.
    if (!geom->extent) ref.y += (out.line_height - L.ascent - L.descent) / 2 + L.ascent - 0.375f * spec.size;
    gui::Bounds rect = geom->box.offset(ref);
    (geom->extent ? out.chips : out.eqs).push_back(Placed{geom->key, rect});
    if (placed) {
      PlacedEq pe;
      pe.geom = geom;
      pe.origin = ref;
      pe.rect = rect;
      if (window)
        pe.hitbox = window->insert_hitbox(rect, gui::HitboxBehavior::Normal, std::nullopt, false,
                                          gui::CursorStyle::PointingHand);
      placed->push_back(std::move(pe));
    }
  }
  return out;
}

// An offset at a soft wrap belongs to the row it starts, while one at the end of a hard line stays
// on that line's last row. With rows [0, 4) and [4, 7) of one line, 4 gives the second row and 7
// also the second. Offsets past the end give the last row.
std::optional<size_t> TextLayout::row_for(size_t index) const {
  if (rows.empty()) return std::nullopt;
  for (size_t i = first_row_to(rows, index); i < rows.size(); ++i) {
    const Row& r = rows[i];
    if (index < r.start) continue;
    if (index < r.end) return i;
    if (index == r.end && (i + 1 == rows.size() || rows[i + 1].line != r.line)) return i;
  }
  return rows.size() - 1;
}

// Gives the top left of the line box, not of the row, which may begin higher when an object
// reaches above the text. Without rows it falls back to the origin of the bounds.
gui::Point TextLayout::position_for(size_t index) const {
  std::optional<size_t> ri = row_for(index);
  if (!ri) return bounds.origin;
  const Row& r = rows[*ri];
  const Line& line = lines[r.line];
  size_t at = index >= line.start ? index - line.start : 0;
  return {line.line.line.layout.x_for_index(at) - r.x0 + r.dx + bounds.left(), bounds.top() + r.y + r.shift};
}

size_t TextLayout::index_in_row(size_t row, float x) const {
  if (rows.empty()) return 0;
  row = std::min(row, rows.size() - 1);
  const Row& r = rows[row];
  const Line& line = lines[r.line];
  const gui::ShapedLine& sl = line.line.line;
  float xl = std::max(x - bounds.left() - r.dx + r.x0, 0.f);
  size_t i = line.start + sl.layout.index_for_x(xl);
  // The layout spans the whole unwrapped line, so an x beyond this row's edge would otherwise land
  // in a neighbouring row's text.
  i = std::clamp(i, r.start, r.end);
  // At a soft wrap the caret stays on this row.
  if (row + 1 < rows.size() && r.start < r.end && i == r.end && rows[row + 1].line == r.line && i > line.start)
    i = line.start + utf8::prev(sl.text, i - line.start);
  return i;
}

// One rectangle for each row touched, as high as the line box even where an object makes the row
// taller.
std::vector<gui::Bounds> TextLayout::rects_for(size_t start, size_t end) const {
  std::vector<gui::Bounds> out;
  for (size_t i = first_row_to(rows, start); i < rows.size(); ++i) {
    const Row& r = rows[i];
    if (r.start > end) break;
    size_t lo = std::max(r.start, start), hi = std::min(r.end, end);
    // The second case keeps empty lines inside the selection. In "ab\n\ncd" with 1 to 5 selected,
    // the middle row [3, 3) has nothing to cover but still gets a rectangle.
    if (!(lo < hi || (lo == hi && r.start >= start && r.end < end))) continue;
    const Line& line = lines[r.line];
    const gui::LineLayout& L = line.line.line.layout;
    auto x_at = [&](size_t b) {
      return L.x_for_index(b >= line.start ? b - line.start : 0) - r.x0 + r.dx + bounds.left();
    };
    float x0 = x_at(lo), x1 = x_at(hi);
    bool ends_line = i + 1 == rows.size() || rows[i + 1].line != r.line;
    // A selection that runs on past a hard line's end shows 5 extra units there, which is what
    // makes a selected empty line visible.
    if (ends_line && end > r.end) x1 += 5;
    out.push_back(gui::Bounds{x0, bounds.top() + r.y + r.shift, x1 - x0, line_height});
  }
  return out;
}

std::vector<size_t> TextLayout::rows_per_line() const {
  std::vector<size_t> out;
  if (rows.empty()) return out;
  // Rows are stored in line order, so the last one names the highest line.
  out.assign(rows.back().line + 1, 0);
  for (const Row& r : rows) ++out[r.line];
  return out;
}

// Picks the nearest block by vertical distance and uses the horizontal one only to settle ties, as
// between blocks side by side; on a full tie the earlier candidate wins. Candidates without a
// layout are skipped. The point may lie outside the block.
std::optional<std::pair<model::BlockId, size_t>> hit_test(const LayoutMap& layouts,
                                                          std::span<const model::BlockId> candidates,
                                                          gui::Point point) {
  const TextLayout* best = nullptr;
  model::BlockId best_id = 0;
  float best_v = 0, best_h = 0;
  auto distance = [](float v, float lo, float hi) { return v < lo ? lo - v : v > hi ? v - hi : 0.f; };
  for (model::BlockId id : candidates) {
    auto it = layouts.find(id);
    if (it == layouts.end()) continue;
    const gui::Bounds& b = it->second.bounds;
    float dv = distance(point.y, b.top(), b.bottom()), dh = distance(point.x, b.left(), b.right());
    if (!best || dv < best_v || (dv == best_v && dh < best_h)) {
      best = &it->second;
      best_id = id;
      best_v = dv;
      best_h = dh;
    }
  }
  if (!best) return std::nullopt;
  if (best->rows.empty()) return std::pair{best_id, size_t(0)};
  float py = point.y - best->bounds.top();
  // Points below the last row keep this default, and points above the first row match row 0 at
  // once, because its bottom already exceeds a negative py.
  size_t row = best->rows.size() - 1;
  for (size_t i = 0; i < best->rows.size(); ++i)
    if (best->rows[i].y + best->rows[i].height > py) {
      row = i;
      break;
    }
  return std::pair{best_id, best->index_in_row(row, point.x)};
}

}  // namespace editor::text
