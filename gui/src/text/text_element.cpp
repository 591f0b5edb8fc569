// Text leaves. Rules for interface text: soft wraps at line-break opportunities (greedy, spaces
// hang, an over-long word cut at the grapheme that overflows); each "\n" starts a row; a row
// wider than the box is cut at the longest grapheme prefix that fits with the truncation string
// appended (0.5 px tolerance); line_clamp keeps n rows and the last kept row takes the
// truncation string when one is set; rows are shifted for centre and right alignment.
#include "text/text_element.h"

#include <algorithm>

#include "text/text_impl.h"
#include "window.h"

namespace gui {

namespace {

// Turns a string and a style into rows of shaped text, measures them for box layout and paints
// them. StyledText::request_layout fills a new State and shares it with a measure callback;
// prepaint then picks the layout for the final width and paint draws it, in that order.
// Underneath, layout_text splits the text at newlines, shapes each hard line, wraps it, then
// clamps and truncates. Rows are byte ranges into shaped lines, so several rows can share one
// line. Layouts are kept in the State for one request and in the text system between requests.
constexpr float kTolerance = 0.5f;

TextRun base_run(const TextStyle& s, size_t len) {
  TextRun r;
  r.len = len;
  r.font.family = s.font_family;
  r.font.features = s.font_features;
  r.font.fallbacks = s.font_fallbacks;
  r.font.weight = s.font_weight;
  r.font.style = s.italic ? FontStyle::Italic : FontStyle::Normal;
  r.color = s.color;
  r.background = s.background;
  r.underline = s.underline;
  r.strikethrough = s.strikethrough;
  return r;
}

// Moves `to` back over trailing white space but never past `from`, so a stretch of nothing but
// spaces comes out empty. The three-byte sequence is dropped whole, and only when all of it lies
// inside the stretch, so a character is never split.
size_t trim_end(const std::string& text, size_t from, size_t to) {
  while (to > from) {
    if (is_hanging_space(text, to - 1)) {
      --to;
    } else if (to >= from + 3 && static_cast<unsigned char>(text[to - 3]) == 0xE3 &&
               static_cast<unsigned char>(text[to - 2]) == 0x80 && static_cast<unsigned char>(text[to - 1]) == 0x80) {
      to -= 3;
    } else {
      break;
    }
  }
  return to;
}

struct HardLine {
  size_t start, end;
};

// There is always at least one line: empty text gives {0, 0}, and a final newline adds an empty
// line after it. A '\r' is left out only directly before a '\n', so "a\r\nb" gives [0, 1) and [3,
// 4).
std::vector<HardLine> hard_lines(const std::string& text) {
  std::vector<HardLine> out;
  size_t start = 0;
  while (true) {
    size_t nl = text.find('\n', start);
    size_t end = nl == std::string::npos ? text.size() : nl;
    size_t content = nl != std::string::npos && end > start && text[end - 1] == '\r' ? end - 1 : end;
    out.push_back({start, content});
    if (nl == std::string::npos) break;
    start = nl + 1;
  }
  return out;
}

// The runs are sliced to the same bytes as the text, so indices in the result count from the hard
// line's start. Letter spacing is applied here, before anyone measures the line.
ShapedLine shape_hard_line(TextSystem& ts, const std::string& text, const std::vector<TextRun>& runs, size_t start,
                       size_t end, const TextStyle& style) {
  std::vector<TextRun> rs = slice_runs(runs, start, end);
  ShapedLine sl = ts.shape_line(text.substr(start, end - start), style.font_size, rs);
  apply_letter_spacing(sl, style.letter_spacing);
  return sl;
}

// The widest unbreakable stretch: what the text needs at its narrowest.
float min_content_width(TextSystem& ts, const std::string& text, const std::vector<TextRun>& runs,
                        const TextStyle& style) {
  float best = 0;
  std::vector<uint32_t> breaks;
  for (const HardLine& h : hard_lines(text)) {
    ShapedLine sl = shape_hard_line(ts, text, runs, h.start, h.end, style);
    if (style.white_space == WhiteSpace::Nowrap) {
      best = std::max(best, sl.layout.x_for_index(trim_end(sl.text, 0, sl.text.size())));
      continue;
    }
    ts.impl().line_break_positions(sl.text, breaks);
    size_t prev = 0;
    // Each stretch is measured without its trailing spaces, which hang: "hi there" with breaks at
    // 3 and 8 measures [0, 2) and [3, 8).
    for (uint32_t b : breaks) {
      size_t e = trim_end(sl.text, prev, b);
      best = std::max(best, sl.layout.x_for_index(e) - sl.layout.x_for_index(prev));
      prev = b;
    }
  }
  return best;
}

// Replaces one row with its longest fitting prefix plus the truncation string; `style.truncate`
// must be set. The row's own end is tried as well, so a short row cut off by the clamp keeps all
// its text and just gains the string.
void truncate_row(TextSystem& ts, TextLayout& out, size_t row_ix, const TextStyle& style, float width) {
  const std::string& trunc = *style.truncate;
  TextRow row = out.rows[row_ix];
  const ShapedLine& L = out.lines[row.line];
  size_t style_byte = row.to > row.from ? row.to - 1 : row.from;
  size_t at = 0;
  // The string takes the style of the row's last byte. With runs of 3 and 5 bytes and a row [0,
  // 4), byte 3 is past the first run and picks the second. The last run serves when no run holds
  // the byte.
  TextRun style_run = L.runs.empty() ? TextRun{} : L.runs.back();
  for (const TextRun& r : L.runs) {
    if (style_byte < at + r.len) {
      style_run = r;
      break;
    }
    at += r.len;
  }
  style_run.len = trunc.size();
  ShapedLine ell = ts.shape_line(trunc, style.font_size, std::span<const TextRun>(&style_run, 1));
  apply_letter_spacing(ell, style.letter_spacing);

  // Cut points: grapheme-cluster starts inside the row, and the row's end.
  std::vector<size_t> cuts;
  // Neighbouring glyphs of one cluster share an index and are listed once. Glyph order need not be
  // byte order, hence the sort before the longest-first walk below.
  size_t prev = SIZE_MAX;
  for (const auto& r : L.layout.runs)
    for (const auto& g : r.glyphs)
      if (g.index != prev) {
        prev = g.index;
        if (g.index > row.from && g.index < row.to) cuts.push_back(g.index);
      }
  std::sort(cuts.begin(), cuts.end());
  cuts.push_back(row.to);
  // Stays at the row's start when no prefix fits, and the row then shows the truncation string
  // alone, even if that is too wide.
  size_t cut = row.from;
  for (auto it = cuts.rbegin(); it != cuts.rend(); ++it) {
    size_t e = trim_end(L.text, row.from, *it);
    // The row may begin partway along its line, so its start_x is taken off first. With a width of
    // 100 and a string 10 wide, the prefix may take up to 90.5.
    if (L.layout.x_for_index(e) - row.start_x + ell.layout.width <= width + kTolerance) {
      cut = e;
      break;
    }
  }
  std::string text = L.text.substr(row.from, cut - row.from) + trunc;
  std::vector<TextRun> runs = slice_runs(L.runs.runs(), row.from, cut);
  if (cut == row.from) runs.clear();
  runs.push_back(style_run);
  // Prefix and string are shaped together as one line, and the row's width is taken from that
  // result instead of adding the two widths measured above.
  ShapedLine t = ts.shape_line(std::move(text), style.font_size, runs);
  apply_letter_spacing(t, style.letter_spacing);
  float w = t.layout.width;
  size_t len = t.text.size();
  // The new line goes at the end, so line indices held by other rows stay right. `L` refers into
  // this vector and must not be used after the push, which may move its elements.
  out.lines.push_back(std::move(t));
  out.rows[row_ix] = TextRow{out.lines.size() - 1, 0, len, 0, w};
}

}  // namespace

float TextLayout::width() const {
  float w = 0;
  for (const auto& r : rows) w = std::max(w, r.width);
  return w;
}

std::vector<std::string> TextLayout::row_texts() const {
  std::vector<std::string> out;
  for (const auto& r : rows) out.push_back(lines[r.line].text.substr(r.from, r.to - r.from));
  return out;
}

// Cuts the text at every highlight edge, clipped to len, so that each piece lies wholly inside or
// outside each range. For len 10 with [2, 5) and [4, 20) the cuts are 0, 2, 4, 5, 10 and the runs
// 2, 2, 1 and 5 bytes long. Where ranges overlap, the later highlight wins field by field.
std::vector<TextRun> runs_for_style(const TextStyle& style, size_t len,
                                    const std::vector<std::pair<ByteRange, HighlightStyle>>& highlights) {
  TextRun base = base_run(style, len);
  if (highlights.empty()) return {base};
  std::vector<size_t> cuts = {0, len};
  for (const auto& [r, h] : highlights) {
    cuts.push_back(std::min(r.first, len));
    cuts.push_back(std::min(r.second, len));
  }
  std::sort(cuts.begin(), cuts.end());
  cuts.erase(std::unique(cuts.begin(), cuts.end()), cuts.end());
  std::vector<TextRun> out;
  for (size_t i = 0; i + 1 < cuts.size(); ++i) {
    TextRun r = base;
    r.len = cuts[i + 1] - cuts[i];
    for (const auto& [range, h] : highlights) {
      if (range.first > cuts[i] || range.second < cuts[i + 1]) continue;
      if (h.color) r.color = *h.color;
      if (h.background) r.background = h.background;
      if (h.underline) r.underline = h.underline;
      if (h.strikethrough) r.strikethrough = h.strikethrough;
      if (h.font_weight) r.font.weight = *h.font_weight;
      if (h.font_style) r.font.style = *h.font_style;
    }
    out.push_back(std::move(r));
  }
  return out;
}

TextLayout layout_text(TextSystem& ts, const std::string& text, const std::vector<TextRun>& runs_in,
                       const TextStyle& style, std::optional<float> width) {
  TextLayout out;
  out.line_height = style.line_height_px();
  std::vector<TextRun> runs = normalize_runs(runs_in, text.size());
  bool wrap = style.white_space == WhiteSpace::Normal && width;
  std::optional<size_t> clamp = style.line_clamp;
  if (clamp && *clamp == 0) return out;
  bool clamped = false;
  for (const HardLine& h : hard_lines(text)) {
    // Checked before shaping, so hard lines beyond the clamp cost nothing. `clamped` records that
    // text was dropped; text that exactly fills the allowed rows does not set it and gets no
    // truncation string for that reason.
    if (clamp && out.rows.size() >= *clamp) {
      clamped = true;
      break;
    }
    ShapedLine sl = shape_hard_line(ts, text, runs, h.start, h.end, style);
    size_t line_ix = out.lines.size();
    if (wrap) {
      WrappedLine wl = ts.wrap_line(std::move(sl), *width);
      for (size_t r = 0; r < wl.row_count(); ++r) {
        auto [s, e] = wl.row_range(r);
        out.rows.push_back(TextRow{line_ix, s, e, wl.row_start_x(r), wl.row_width(r)});
      }
      out.lines.push_back(std::move(wl.line));
    } else {
      size_t len = sl.text.size();
      // The width leaves out trailing spaces, while the row's byte range keeps them.
      float w = sl.layout.x_for_index(trim_end(sl.text, 0, len));
      out.lines.push_back(std::move(sl));
      out.rows.push_back(TextRow{line_ix, 0, len, 0, w});
    }
  }
  // A single hard line can wrap into more rows than were left, which the check at the top of the
  // loop cannot catch.
  if (clamp && out.rows.size() > *clamp) {
    out.rows.resize(*clamp);
    clamped = true;
  }
  if (style.truncate && width) {
    for (size_t i = 0; i < out.rows.size(); ++i) {
      bool last_kept = clamped && i + 1 == out.rows.size();
      if (out.rows[i].width > *width + kTolerance || last_kept) truncate_row(ts, out, i, style, *width);
    }
  }
  return out;
}

// ---- the element ----

namespace {

// layout_text, kept by the text system while frames use it: a text whose runs, style and width
// did not change is not shaped or line-broken again.
std::shared_ptr<const TextLayout> cached_layout(TextSystem& ts, const std::string& text,
                                                const std::vector<TextRun>& runs, const TextStyle& style,
                                                std::optional<float> width) {
  auto& impl = ts.impl();
  auto& entry = impl.layout_entry(text, runs, style);
  for (const auto& laid : entry.widths)
    if (laid.width == width) {
      ++impl.hits;
      // A hit skips the shaping lookups, so the shaped lines behind this layout have to be marked
      // as used here.
      impl.touch_shapes(laid.shapes);
      return laid.layout;
    }
  ++impl.misses;
  std::vector<uint64_t> shapes;
  // Collects the keys of the lines looked up during layout_text, for touch_shapes on later hits.
  // It must be cleared afterwards, as it points at a local.
  impl.shape_keys = &shapes;
  auto l = std::make_shared<const TextLayout>(layout_text(ts, text, runs, style, width));
  impl.shape_keys = nullptr;
  // Laying out may have shaped enough to pass a generation: look the entry up again.
  auto& again = impl.layout_entry(text, runs, style);
  // Keeps at most four widths per text, dropping the one added first.
  if (again.widths.size() >= 4) again.widths.erase(again.widths.begin());
  again.widths.push_back({width, l, std::move(shapes)});
  return l;
}

float cached_min_content_width(TextSystem& ts, const std::string& text, const std::vector<TextRun>& runs,
                               const TextStyle& style) {
  auto& entry = ts.impl().layout_entry(text, runs, style);
  if (entry.min_content) return *entry.min_content;
  float w = min_content_width(ts, text, runs, style);
  // Looked up again because measuring shapes text, after which the earlier reference may no longer
  // hold.
  ts.impl().layout_entry(text, runs, style).min_content = w;
  return w;
}

}  // namespace

struct StyledText::State {
  TextSystem* ts = nullptr;
  TextStyle style;
  std::vector<TextRun> runs;
  std::string text;
  std::vector<std::pair<std::optional<float>, std::shared_ptr<const TextLayout>>> memo;
  std::shared_ptr<const TextLayout> final_layout;

  // The reference points into `memo` and lasts until a later call adds or drops a width, so use it
  // at once or copy the pointer.
  const std::shared_ptr<const TextLayout>& layout(std::optional<float> width) {
    for (auto& [w, l] : memo)
      if (w == width) return l;
    if (memo.size() >= 4) memo.erase(memo.begin());
    memo.emplace_back(width, cached_layout(*ts, text, runs, style, width));
    return memo.back().second;
  }
};

StyledText::StyledText(std::string text) : text_(std::move(text)) {}

StyledText&& StyledText::runs(std::vector<TextRun> runs) && {
  runs_ = std::move(runs);
  return std::move(*this);
}

StyledText&& StyledText::highlights(std::vector<std::pair<ByteRange, HighlightStyle>> highlights) && {
  highlights_ = std::move(highlights);
  return std::move(*this);
}

const TextLayout* StyledText::layout() const { return state_ ? state_->final_layout.get() : nullptr; }

LayoutId StyledText::request_layout(Window& w, App& app) {
  state_ = std::make_shared<State>();
  State& s = *state_;
  s.ts = &text_system(app);
  s.ts->impl().frame_tick(w.id(), w.frame_count());
  s.style = w.text_style();
  s.text = text_;
  // Explicit runs win; highlights are then ignored.
  s.runs = runs_ ? *runs_ : runs_for_style(s.style, text_.size(), highlights_);
  std::shared_ptr<State> st = state_;
  // The callback owns a share of the State, so it does not depend on this element staying in
  // place. With no width chosen, each hard line is one row. The reported width is the widest row
  // unless one is known: text wrapped at 200 whose widest row is 150 reports 150.
  return w.request_measured_layout(Style{}, [st](SizeOf<std::optional<float>> known, SizeOf<AvailableSpace> avail) {
    std::optional<float> width = known.w;
    if (!width && avail.w.kind == AvailableSpace::Kind::Definite) width = avail.w.value;
    if (!width && avail.w.kind == AvailableSpace::Kind::MinContent && st->style.white_space == WhiteSpace::Normal)
      width = cached_min_content_width(*st->ts, st->text, st->runs, st->style);
    const TextLayout& l = *st->layout(width);
    float h = known.h ? *known.h : l.height();
    float wd = l.width();
    if (known.w) wd = *known.w;
    return Size{wd, h};
  });
}

// The final width can differ from those measured, so the layout is asked for again; a width
// already in the memo costs only a lookup.
void StyledText::prepaint(Bounds bounds, Window&, App&) {
  if (!state_) return;
  state_->final_layout = state_->layout(bounds.size.w);
}

void StyledText::paint(Bounds bounds, Window& w, App&) {
  if (!state_ || !state_->final_layout) return;
  const TextLayout& l = *state_->final_layout;
  const TextStyle& st = state_->style;
  auto dx_for = [&](const TextRow& r) {
    float shift = 0;
    if (st.align == TextAlign::Center) shift = (bounds.size.w - r.width) / 2;
    if (st.align == TextAlign::Right) shift = bounds.size.w - r.width;
    // Glyphs keep their x within the whole line, so start_x is taken off. Centring a row 60 wide
    // with start_x 200 in a box at 10, 100 wide, gives 10 + 20 - 200 = -170, and its first glyph
    // lands at 30.
    return bounds.left() + shift - r.start_x;
  };
  // All backgrounds are painted before any foreground, so one row's background cannot cover glyphs
  // of the row above.
  for (int pass = 0; pass < 2; ++pass)
    for (size_t i = 0; i < l.rows.size(); ++i) {
      const TextRow& r = l.rows[i];
      paint_text_segment(l.lines[r.line], r.from, r.to, dx_for(r), bounds.top() + float(i) * l.line_height,
                         l.line_height, w, pass == 0, pass == 1);
    }
}

StyledText styled_text(std::string s) { return StyledText(std::move(s)); }

void install_text_elements() {
  set_text_element_factory([](std::string s) { return AnyElement(StyledText(std::move(s))); });
}

namespace {
// Linked in whenever text elements are: string children become real text leaves.
struct AutoInstall {
  AutoInstall() { install_text_elements(); }
} auto_install;
}  // namespace

}  // namespace gui
