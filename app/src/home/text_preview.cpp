/*
 * Lays out and paints a small text preview with formulas set among the words. request_layout calls
 * prepare, which swaps each formula's object character for a placeholder; the measure callback
 * then typesets the formulas, makes room for them, wraps the paragraphs and stores the result in a
 * shared cell. paint draws from that cell alone, so it shows nothing until a measure has run. Byte
 * offsets into the text tie the steps together and must stay the same throughout.
 */
#include "home/text_preview.h"

#include <algorithm>
#include <cmath>

#include "base/localize.h"
#include "richtext/text_layout.h"
#include "themes/colors.h"
#include "themes/theme.h"
#include "themes/tovik_theme.h"
#include "window.h"

namespace home::text_preview {

namespace {

constexpr std::string_view OBJECT = "\xEF\xBF\xBC";       // U+FFFC
constexpr std::string_view PLACEHOLDER = "\xE2\x80\x93";  // U+2013, as long in UTF-8
// Both sizes are scaled by 0.28, which gives a formula size of 5.04 and a page width of 193.2.
constexpr float FORMULA_SIZE = 18 * 0.28f;
constexpr float PAGE_WIDTH = 690 * 0.28f;

// Moves at least one byte, then skips UTF-8 continuation bytes (10xxxxxx), so from the start of a
// three-byte character at 0 it returns 3.
size_t next_char(std::string_view s, size_t i) {
  ++i;
  while (i < s.size() && (static_cast<unsigned char>(s[i]) & 0xC0) == 0x80) ++i;
  return i;
}

bool blank(std::string_view s) { return s.find_first_not_of(" \t\r\n") == std::string_view::npos; }

// The runs covering [start, end) of a text, cut to that range.
std::vector<gui::TextRun> slice_runs(const std::vector<gui::TextRun>& runs, size_t start, size_t end) {
  // Runs of 5 and 4 bytes cut to [3, 7) give two pieces of 2 bytes each, with their styles kept;
  // an empty range gives no runs.
  std::vector<gui::TextRun> out;
  size_t at = 0;
  for (const gui::TextRun& r : runs) {
    const size_t a = std::max(at, start), b = std::min(at + r.len, end);
    if (a < b) {
      gui::TextRun piece = r;
      piece.len = b - a;
      out.push_back(std::move(piece));
    }
    at += r.len;
  }
  return out;
}

// x of the glyph whose cluster starts at byte i (or the first one after it).
float glyph_x(const gui::LineLayout& l, size_t i) { return l.x_for_index(i); }

// Plain pointers carried by the measure callback; they own nothing, so the callback must not
// outlive the element or the text system.
struct State {
  gui::TextSystem* ts = nullptr;
  PreviewText* owner = nullptr;
};

}  // namespace

// Expects one shift per byte plus a final one for the line's end. With {0, 0, 0, 12, 12} for a
// three-byte placeholder and a letter, the letter moves right by 12 and the line grows by 12. It
// works on a copy, so the shaped line passed in keeps its positions.
gui::ShapedLine widen(const gui::ShapedLine& line, const std::vector<float>& extra) {
  gui::ShapedLine out = line;
  if (extra.empty()) return out;
  const size_t last = extra.size() - 1;
  for (gui::ShapedRun& run : out.layout.runs)
    for (gui::ShapedGlyph& g : run.glyphs.edit()) g.x += extra[std::min<size_t>(g.index, last)];
  out.layout.width += extra[last];
  return out;
}

// Typesets one formula and reports the box the text must leave for it. The result is never null: a
// blank source or one that cannot be laid out becomes a short label.
std::shared_ptr<const Equation> equation(size_t offset, std::string_view source, gui::Hsla colour, uint32_t first_number,
                                         float wrap, gui::TextSystem& ts) {
  auto eq = std::make_shared<Equation>();
  eq->offset = offset;
  const bool display = editor::math::is_block(source);
  // An empty formula has nothing to typeset: it shows its label.
  auto m = blank(source) ? nullptr : editor::math::layout(source, display, colour, FORMULA_SIZE, first_number, ts);
  if (m) {
    auto tag_of = [](const editor::math::Math& f) { return f.tag ? f.tag->w + 2.24f : 0.f; };
    // Shrinks a formula too wide for the line, counting its tag and the side padding: with wrap
    // 101.12 and a width of 200 the ratio is 0.5 and the size drops to 2.52. The 0.28 floors keep
    // the division away from zero, and the cap at 1 means nothing is enlarged. If the smaller
    // layout fails, the first one stays.
    const float ratio = std::min(std::max(wrap - 1.12f, 0.28f) / std::max(m->w + tag_of(*m), 0.28f), 1.f);
    if (ratio < 1)
      if (auto smaller = editor::math::layout(source, display, colour, FORMULA_SIZE * ratio, first_number, ts))
        m = std::move(smaller);
    // Measured again because m may now be the smaller layout.
    const float total = m->w + tag_of(*m);
    eq->display = display;
    if (display) {
      // A block formula claims the full line width and centres its content through the inset; an
      // inline one takes its own width plus 0.56 on either side.
      eq->width = wrap;
      eq->ascent = m->h + 4.2f;
      eq->descent = m->d + 4.2f;
      eq->inset = std::max((wrap - total) * 0.5f, 0.56f);
    } else {
      eq->width = total + 1.12f;
      eq->ascent = m->h;
      eq->descent = m->d;
      eq->inset = 0.56f;
    }
    eq->content = std::move(m);
    return eq;
  }
  std::string label = blank(source) ? settings::localized("公式") : settings::localized("无效公式");
  gui::TextRun run;
  run.len = label.size();
  run.font.family = ".SystemUIFont";
  run.font.weight = 400;
  run.color = colors::text_secondary();
  gui::ShapedLine shaped = ts.shape_line(std::move(label), 3.64f, std::span<const gui::TextRun>(&run, 1));
  eq->width = shaped.width() + 1.12f;
  eq->ascent = shaped.layout.ascent;
  eq->descent = shaped.layout.descent;
  eq->inset = 0.56f;
  eq->content = std::move(shaped);
  return eq;
}

void PreviewText::prepare() {
  // A fresh cell drops the previous result, so paint cannot use positions that belong to older
  // text.
  cell_ = std::make_shared<std::optional<Prepared>>();
  formulas_.clear();
  shaped_text_ = text;
  size_t at = 0;
  for (const model::Run& r : runs) {
    const model::Inline* obj = r.marks.object();
    if (obj && obj->kind.tag() == model::InlineKind::Tag::Math) {
      const std::string& latex = obj->kind.get_if<model::InlineKind::Math>()->latex;
      // Makes one formula for each object character in the run. The second bound guards against
      // runs that claim more bytes than the text has.
      for (size_t i = at; i + OBJECT.size() <= at + r.len && i + OBJECT.size() <= text.size(); ++i)
        if (std::string_view(text).compare(i, OBJECT.size(), OBJECT) == 0) {
          formulas_.push_back(Formula{i, latex, std::nullopt});
          // Three bytes replace three, so the run lengths and the formula offsets remain valid for
          // the shaped text.
          shaped_text_.replace(i, PLACEHOLDER.size(), PLACEHOLDER);
          i += OBJECT.size() - 1;
        }
    }
    at += r.len;
  }
  shaped_runs_ = text_runs;
  at = 0;
  // A formula takes the colour of the text run it stands in. That run is then made transparent and
  // loses its decorations, so the placeholder keeps its advance for shaping but is not seen.
  for (gui::TextRun& r : shaped_runs_) {
    bool holds = false;
    for (Formula& f : formulas_)
      if (f.offset >= at && f.offset < at + r.len) {
        f.colour = r.color;
        holds = true;
      }
    if (holds) {
      r.color = gui::transparent_black();
      r.background.reset();
      r.underline.reset();
      r.strikethrough.reset();
    }
    at += r.len;
  }
}

gui::Size PreviewText::measure(float wrap, gui::TextSystem& ts) {
  const float W = std::max(wrap, 1.f);
  std::vector<std::shared_ptr<const Equation>> eqs;
  uint32_t counter = first_number;
  for (const Formula& f : formulas_) {
    // Numbering runs on through the text: the counter grows by the numbers a formula uses before
    // the next one is typeset.
    eqs.push_back(equation(f.offset, f.source, f.colour ? *f.colour : theme::ink(), counter, W, ts));
    counter += editor::math::numbers_in(f.source);
  }

  Prepared p;
  p.width = W;
  float y = 0;
  size_t P = 0;
  // Handles one paragraph per pass. Text ending in a newline gets a last, empty paragraph, which
  // still takes up a row.
  while (true) {
    const size_t nl = shaped_text_.find('\n', P);
    const size_t end = nl == std::string::npos ? shaped_text_.size() : nl;
    const std::string para = shaped_text_.substr(P, end - P);
    const size_t len = para.size();
    const auto runs = slice_runs(shaped_runs_, P, end);
    const gui::ShapedLine shaped = ts.shape_line(para, font_size, runs);

    std::vector<const Equation*> mine;
    for (const auto& e : eqs)
      if (e->offset >= P && e->offset < end) mine.push_back(e.get());

    // Extra width before each byte: every earlier formula's width less its placeholder's advance.
    std::vector<float> E(len + 1, 0.f);
    // Running sum of the added widths. A formula 30 wide on a placeholder with an advance of 3
    // moves what follows by 27, while the formula itself keeps its own start.
    float s = 0;
    for (size_t i = 0; i < len; i = next_char(para, i)) {
      E[i] = s;
      for (const Equation* e : mine)
        if (e->offset == P + i) {
          const size_t next = next_char(para, i);
          const float advance =
              (next < len ? glyph_x(shaped.layout, next) : shaped.width()) - glyph_x(shaped.layout, i);
          s += e->width - advance;
        }
    }
    // Bytes inside a character take the character's value.
    for (size_t i = 1; i < len; ++i)
      if ((static_cast<unsigned char>(para[i]) & 0xC0) == 0x80) E[i] = E[i - 1];
    E[len] = s;

    gui::WrappedLine wl{widen(shaped, E), {}, W};
    const gui::LineLayout& L = wl.line.layout;
    std::vector<editor::text::GlyphPos> glyphs;
    for (size_t r = 0; r < L.runs.size(); ++r)
      for (size_t g = 0; g < L.runs[r].glyphs.size(); ++g)
        glyphs.push_back(editor::text::GlyphPos{r, g, L.runs[r].glyphs[g].index, L.runs[r].glyphs[g].x});
    std::vector<editor::text::LineObject> objects;
    for (const Equation* e : mine) objects.push_back(editor::text::LineObject{e->offset - P, e->display});
    // Wrapping has to use the widened positions, or rows would be broken as if the formulas were
    // as narrow as their placeholders.
    wl.wraps = editor::text::wrap_spaced(para, glyphs, objects, W, L.width);

    // Row limits: (byte, x) where each row starts, then the line's end.
    std::vector<std::pair<size_t, float>> limits{{0, 0.f}};
    for (const gui::WrapBoundary& b : wl.wraps) {
      const gui::ShapedGlyph& g = L.runs[b.run_ix].glyphs[b.glyph_ix];
      limits.emplace_back(g.index, g.x);
    }
    // The end limit lies one past the text, so even an empty paragraph has two limits and
    // therefore one row.
    limits.emplace_back(len + 1, L.width);

    // Splits the spare line height evenly above and below: with height 20, ascent 11 and descent 3
    // the baseline lies at 14.
    const float half_leading = (line_height - L.ascent - L.descent) * 0.5f;
    const float A = L.ascent + half_leading;
    std::vector<float> tops;
    for (size_t k = 0; k + 1 < limits.size(); ++k) {
      const auto [from, x0] = limits[k];
      const auto [to, x1] = limits[k + 1];
      // A row is at least one line high and grows for tall formulas. With a line height of 6 and
      // the baseline at 4.5, a formula of ascent 7 and descent 3 gives top -2.5 and bottom 7.5, so
      // the row is 10 high and its text starts 2.5 lower.
      float bottom = line_height, top = 0;
      std::vector<const Equation*> row;
      for (const Equation* e : mine)
        if (e->offset - P >= from && e->offset - P < to) {
          row.push_back(e);
          bottom = std::max(bottom, A + e->descent);
          top = std::min(top, A - e->ascent);
        }
      const float row_width = x1 - x0;
      float shift = align == 1 ? (W - row_width) * 0.5f : align == 2 ? W - row_width : 0.f;
      // A row wider than the line starts at the left edge and is not pushed out of it.
      if (!(shift > 0)) shift = 0;
      tops.push_back(y - top);
      for (const Equation* e : row) {
        // Finds the shared pointer behind the raw one, so that the placed formula stays alive
        // after eqs is gone.
        const auto owner = std::find_if(eqs.begin(), eqs.end(), [&](const auto& q) { return q.get() == e; });
        p.placed.push_back(Placed{*owner, glyph_x(L, e->offset - P) - x0 + shift, y - top + A});
      }
      y += bottom - top;
    }
    p.lines.emplace_back(std::move(wl), std::move(tops));
    if (nl == std::string::npos) break;
    P = nl + 1;
  }
  p.height = std::max(y, line_height);
  // Taken before p is moved into the cell. Each measure replaces the stored result, so paint uses
  // the last width tried.
  const gui::Size size{W, p.height};
  *cell_ = std::move(p);
  return size;
}

gui::LayoutId PreviewText::request_layout(gui::Window& w, gui::App& app) {
  // Has to come before any measure, which reads the formulas and the shaped text set up here.
  prepare();
  gui::TextSystem& ts = gui::text_system(app);
  ts.note_frame(w.id(), w.frame_count());
  // The element lives through the frame's layout; the measure step may run more than once.
  auto state = std::make_shared<State>(State{&ts, this});
  gui::Style style;
  style.layout.size.w = gui::pct(100);
  return w.request_measured_layout(
      style, [state](gui::SizeOf<std::optional<float>> known, gui::SizeOf<gui::AvailableSpace> avail) {
        // A width already fixed by the layout wins, then a definite available width; the page
        // width serves when neither is given.
        float W = PAGE_WIDTH;
        if (known.w)
          W = *known.w;
        else if (avail.w.kind == gui::AvailableSpace::Kind::Definite)
          W = avail.w.value;
        return state->owner->measure(W, *state->ts);
      });
}

void PreviewText::paint(gui::Bounds bounds, gui::Window& w, gui::App& app) {
  if (!cell_ || !*cell_) return;
  const Prepared& p = **cell_;
  // Must use the same alignment mapping as measure, since the formulas' positions already include
  // the row shift while the text is aligned here.
  const gui::TextAlign ta = align == 1 ? gui::TextAlign::Center : align == 2 ? gui::TextAlign::Right : gui::TextAlign::Left;
  w.with_content_mask(gui::ContentMask{bounds}, [&] {
    for (const auto& [line, tops] : p.lines) line.paint(bounds.origin, tops, line_height, ta, bounds.size.w, w);
    for (const Placed& pl : p.placed) {
      // The stored x is the left edge of the formula's box; the inset leads from there to its
      // content.
      const float x = bounds.origin.x + pl.x + pl.eq->inset;
      const float y = bounds.origin.y + pl.baseline;
      if (const auto* m = std::get_if<std::shared_ptr<const editor::math::Math>>(&pl.eq->content)) {
        (*m)->paint(w, app, x, y);
        // The gap of 2.24 is the one equation counted into the width, so both have to change
        // together.
        if ((*m)->tag) (*m)->tag->paint(w, app, x + (*m)->w + 2.24f, y);
      } else if (const auto* label = std::get_if<gui::ShapedLine>(&pl.eq->content)) {
        // The label is painted from its top edge, so its ascent is taken off the baseline.
        label->paint({x, y - label->layout.ascent}, label->layout.ascent + label->layout.descent, w);
      }
    }
  });
}

}  // namespace home::text_preview
