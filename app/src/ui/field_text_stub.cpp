/*
 * Lays out and paints the plain text of a field and leaves behind a layout that can be queried.
 * request_layout supplies a measuring callback that shapes and wraps the text into a shared
 * Measured; prepaint turns those lines into one Row per visual row and files a copy in the shared
 * map; paint draws from the same Measured, so the three have to run in that order within a frame.
 * TextLayout then maps byte offsets to window points and back.
 */
#include "ui/field_text_stub.h"

#include <algorithm>

#include "themes/theme.h"
#include "themes/themes.h"
#include "window.h"

namespace input::stub {

namespace {

// Negative when the text is wider than the space: width 120 in 100, aligned right, gives -20.
// Callers raise that to 0, so overlong text starts at the left edge.
float align_shift(gui::TextAlign a, float width, float avail) {
  switch (a) {
    case gui::TextAlign::Left: return 0;
    case gui::TextAlign::Center: return (avail - width) / 2;
    case gui::TextAlign::Right: return avail - width;
  }
  return 0;
}

gui::TextRun plain_run(const TextSpec& spec, size_t len, gui::Hsla colour) {
  gui::TextRun r;
  r.len = len;
  r.font.family = spec.code ? themes::active()->font("pre.font") : std::string(".SystemUIFont");
  if (r.font.family.empty()) r.font.family = ".SystemUIFont";
  r.font.fallbacks = {"PingFang SC", "Apple Color Emoji"};
  r.color = colour;
  return r;
}

}  // namespace

gui::Point TextLayout::position_for(size_t index) const {
  if (rows.empty()) return bounds.origin;
  size_t pick = rows.size() - 1;
  for (size_t i = 0; i < rows.size(); ++i) {
    const Row& r = rows[i];
    bool last = i + 1 == rows.size();
    // A soft wrap's offset belongs to the row below, a hard line's end to its own row. With
    // "abcdef" wrapped after three bytes, 3 picks the second row; in "ab\ncd", 2 stays on the
    // first. An offset past the text keeps the last row.
    if (index >= r.start && (index < r.end || (index == r.end && (last || rows[i + 1].line != r.line)))) {
      pick = i;
      break;
    }
  }
  const Row& r = rows[pick];
  const auto& [start, line] = lines[r.line];
  float x = line.line.layout.x_for_index(index - std::min(index, start));
  // x runs along the unwrapped hard line, so x0 is taken off first: x 130 with x0 100, dx 10 and
  // left 50 gives 90.
  return {x - r.x0 + r.dx + bounds.left(), bounds.top() + r.y + r.shift};
}

size_t TextLayout::index_in_row(size_t row, float x) const {
  if (rows.empty()) return 0;
  row = std::min(row, rows.size() - 1);
  const Row& r = rows[row];
  const auto& [start, line] = lines[r.line];
  float xl = std::max(0.f, x - bounds.left() - r.dx + r.x0);
  size_t i = start + line.line.layout.index_for_x(xl);
  // The lookup covers the whole hard line and may land on another row, hence the clamp.
  i = std::clamp(i, r.start, r.end);
  // position_for places a soft wrap's offset on the next row, so returning r.end here would make
  // the caret jump down.
  bool continues = row + 1 < rows.size() && rows[row + 1].line == r.line;
  if (continues && r.end > r.start && i == r.end) {
    // Keep the caret on this row at a soft wrap: one character back.
    const std::string& t = line.line.text;
    size_t k = i - start;
    // Continuation bytes are skipped so the offset stays on a UTF-8 boundary: with a two-byte
    // character ending at 5, k goes to 4, then 3. The row is not empty, so k starts above 0.
    do --k;
    while (k > 0 && (static_cast<unsigned char>(t[k]) & 0xC0) == 0x80);
    i = start + k;
  }
  return i;
}

// Shared by the element and its measuring callback; `lines` and `height` hold for `width` once
// `done` is set.
struct RichTextElement::Measured {
  gui::TextSystem* ts = nullptr;
  std::vector<std::pair<size_t, gui::WrappedLine>> lines;
  std::optional<float> width;
  bool done = false;
  float height = 0;
  TextLayout layout;
};

RichTextElement::RichTextElement(uint64_t key, Layouts layouts, std::string text, TextSpec spec)
    : key_(key), layouts_(std::move(layouts)), text_(std::move(text)), spec_(spec) {}

RichTextElement&& RichTextElement::selection(std::optional<std::pair<size_t, size_t>> s) && {
  selection_ = s;
  return std::move(*this);
}
RichTextElement&& RichTextElement::caret(size_t offset, bool shown) && {
  caret_ = offset;
  caret_shown_ = shown;
  return std::move(*this);
}
RichTextElement&& RichTextElement::marked(std::optional<std::pair<size_t, size_t>> m) && {
  marked_ = m;
  return std::move(*this);
}
RichTextElement&& RichTextElement::placeholder(std::string text, gui::Hsla colour) && {
  placeholder_ = std::move(text);
  placeholder_color_ = colour;
  return std::move(*this);
}
RichTextElement&& RichTextElement::align(gui::TextAlign a) && {
  align_ = a;
  return std::move(*this);
}

gui::LayoutId RichTextElement::request_layout(gui::Window& w, gui::App& app) {
  measured_ = std::make_shared<Measured>();
  measured_->ts = &gui::text_system(app);
  measured_->ts->note_frame(w.id(), w.frame_count());
  gui::Style style;
  style.layout.size.w = gui::pct(100);
  auto m = measured_;
  std::string text = text_;
  TextSpec spec = spec_;
  return w.request_measured_layout(style, [m, text, spec](gui::SizeOf<std::optional<float>> known,
                                                          gui::SizeOf<gui::AvailableSpace> avail) {
    // Stays empty, meaning no wrapping, when the spec forbids it or neither a known nor a definite
    // width is offered.
    std::optional<float> wrap;
    if (spec.wrap) {
      if (known.w) wrap = known.w;
      else if (avail.w.kind == gui::AvailableSpace::Kind::Definite) wrap = avail.w.value;
    }
    // Measuring may be asked for repeatedly in one layout pass; text and spec are fixed for this
    // Measured, so only a changed wrap width calls for shaping again.
    if (!m->done || m->width != wrap) {
      m->lines.clear();
      size_t start = 0;
      while (true) {
        size_t nl = text.find('\n', start);
        // A trailing newline yields an empty last line: "a\n" gives "a" at 0 and an empty piece at
        // 2. Empty text still gives one line, so the caret has a row.
        size_t end = nl == std::string::npos ? text.size() : nl;
        std::string piece = text.substr(start, end - start);
        gui::TextRun run = plain_run(spec, piece.size(), spec.color);
        gui::ShapedLine sl = m->ts->shape_line(piece, spec.size, std::span<const gui::TextRun>(&run, piece.empty() ? 0 : 1));
        gui::WrappedLine wl = wrap ? m->ts->wrap_line(std::move(sl), *wrap) : gui::WrappedLine{std::move(sl), {}, {}};
        m->lines.emplace_back(start, std::move(wl));
        if (nl == std::string::npos) break;
        start = nl + 1;
      }
      size_t rows = 0;
      for (const auto& [s, l] : m->lines) rows += l.row_count();
      m->height = float(std::max<size_t>(rows, 1)) * spec.line_height;
      m->width = wrap;
      m->done = true;
    }
    float width = 0;
    for (const auto& [s, l] : m->lines) width = std::max(width, wrap ? std::min(*wrap, l.line.width()) : l.line.width());
    return gui::Size{known.w ? *known.w : width, m->height};
  });
}

void RichTextElement::prepaint(gui::Bounds bounds, gui::Window&, gui::App&) {
  if (!measured_) return;
  TextLayout& out = measured_->layout;
  out = TextLayout{};
  out.bounds = bounds;
  out.line_height = spec_.line_height;
  float y = 0;
  for (size_t i = 0; i < measured_->lines.size(); ++i) {
    const auto& [start, line] = measured_->lines[i];
    for (size_t r = 0; r < line.row_count(); ++r) {
      auto [a, b] = line.row_range(r);
      Row row;
      row.start = text_.empty() ? 0 : start + a;
      row.end = text_.empty() ? 0 : start + b;
      row.line = i;
      row.y = y;
      row.height = spec_.line_height;
      row.x0 = line.row_start_x(r);
      row.dx = std::max(0.f, align_shift(align_, line.row_width(r), bounds.size.w));
      out.rows.push_back(row);
      y += row.height;
    }
  }
  // Rows name their hard line by index, so lines and rows must be stored together. The copy
  // replaces the previous entry under this key.
  out.lines = measured_->lines;
  (*layouts_)[key_] = out;
}

void RichTextElement::paint(gui::Bounds bounds, gui::Window& w, gui::App&) {
  if (!measured_) return;
  const TextLayout& l = measured_->layout;
  const float lh = spec_.line_height;
  auto x_at = [&](const Row& r, size_t index) {
    const auto& [start, line] = l.lines[r.line];
    return line.line.layout.x_for_index(index - std::min(index, start)) - r.x0 + r.dx + bounds.left();
  };
  // Bands under the selected text of each row.
  if (selection_ && selection_->first < selection_->second) {
    for (const Row& r : l.rows) {
      // Cuts the range to the row: 2 to 8 over rows 0–5 and 5–10 gives 2–5 and 5–8. Because x_at
      // is told the row, offset 5 is the right edge of the first and the left edge of the second.
      size_t lo = std::max(r.start, selection_->first), hi = std::min(r.end, selection_->second);
      if (lo >= hi) continue;
      float x0 = x_at(r, lo), x1 = x_at(r, hi);
      w.fill(gui::Bounds{{x0, bounds.top() + r.y}, {x1 - x0, lh}}, gui::Background{theme::Theme::selection()});
    }
  }
  if (text_.empty() && !placeholder_.empty()) {
    gui::TextRun run = plain_run(spec_, placeholder_.size(), placeholder_color_);
    gui::ShapedLine sl = measured_->ts->shape_line(placeholder_, spec_.size, std::span<const gui::TextRun>(&run, 1));
    float dx = std::max(0.f, align_shift(align_, sl.width(), bounds.size.w));
    sl.paint(gui::Point{bounds.left() + dx, bounds.top()}, lh, w);
  } else {
    // Index in l.rows of the current line's first row; it works because prepaint appended the rows
    // in line order.
    size_t first = 0;
    for (const auto& [start, line] : l.lines) {
      std::vector<float> tops;
      for (size_t r = 0; r < line.row_count() && first + r < l.rows.size(); ++r) tops.push_back(l.rows[first + r].y);
      line.paint(bounds.origin, tops, lh, align_, bounds.size.w, w);
      first += line.row_count();
    }
  }
  // The composition is underlined.
  if (marked_ && marked_->first < marked_->second) {
    for (const Row& r : l.rows) {
      size_t lo = std::max(r.start, marked_->first), hi = std::min(r.end, marked_->second);
      if (lo >= hi) continue;
      float x0 = x_at(r, lo), x1 = x_at(r, hi);
      w.fill(gui::Bounds{{x0, bounds.top() + r.y + lh - 2}, {x1 - x0, 1}}, gui::Background{spec_.color});
    }
  }
  if (caret_shown_) {
    gui::Point p = l.position_for(caret_);
    gui::Quad q;
    // Centred on the offset and in the row: at size 13 and line height 20 the caret is 15.34 high
    // and starts 2.33 below the row's top.
    q.bounds = gui::Bounds{{p.x - 1, p.y + (lh - spec_.size * 1.18f) / 2}, {2, spec_.size * 1.18f}};
    q.radii = gui::Corners<float>::all(1);
    q.background = gui::Background{theme::Theme::caret()};
    w.paint_quad(std::move(q));
  }
}

}  // namespace input::stub
