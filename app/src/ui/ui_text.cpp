/*
 * Splits interface text into font runs and draws it as one line or as a wrapping paragraph. For a
 * single line, request_layout collects text, style and runs in a shared UiTextLayout, the measure
 * callback or prepaint shapes the line once, prepaint cuts it to the width it was given, and paint
 * draws the result. The paragraph computes the same kind of runs and leaves measuring, wrapping
 * and drawing to the text layer's own element. Both need the three calls in that order; prepaint
 * and paint do nothing without a layout.
 */
#include "ui/ui_text.h"

#include <algorithm>
#include <cmath>

#include "base/utf8.h"
#include "window.h"

namespace ui {

namespace {

// Slack in pixels for the whole line only, so a rounding difference does not cut a text that fits.
// The search for a cut below compares without it.
constexpr float TOLERANCE = 0.5f;
constexpr std::string_view ELLIPSIS_FAMILY = ".SystemUIFont";

gui::TextRun style_run(const gui::TextStyle& s, size_t len) {
  gui::TextRun r;
  r.len = len;
  r.font.family = s.font_family;
  r.font.features = s.font_features;
  r.font.fallbacks = s.font_fallbacks;
  r.font.weight = s.font_weight;
  r.font.style = s.italic ? gui::FontStyle::Italic : gui::FontStyle::Normal;
  r.color = s.color;
  r.background = s.background;
  r.underline = s.underline;
  r.strikethrough = s.strikethrough;
  return r;
}

}  // namespace

// The gaps between the ranges are deliberate borders: the ideographic space U+3000 and the
// full-width digits and letters keep the style's own font.
bool is_punct(char32_t c) {
  return (c >= 0x3001 && c <= 0x3003) || (c >= 0x3008 && c <= 0x3011) || (c >= 0x3014 && c <= 0x301B) ||
         (c >= 0xFF01 && c <= 0xFF0F) || (c >= 0xFF1A && c <= 0xFF20) || (c >= 0xFF3B && c <= 0xFF40) ||
         (c >= 0xFF5B && c <= 0xFF65);
}

std::vector<gui::TextRun> ui_runs(std::string_view text, const gui::TextStyle& style, std::span<const Range> ranges,
                                  gui::Hsla colour) {
  std::vector<gui::TextRun> out;
  if (text.empty()) return out;
  const size_t len = text.size();
  // Byte offsets where a run starts or ends. "a，b" is 1 + 3 + 1 bytes and gives 0, 1, 4, 5 after
  // sorting, hence runs of 1, 3 and 1.
  std::vector<size_t> cuts{0, len};
  for (size_t i = 0; i < len;) {
    utf8::Decoded d = utf8::decode(text, i);
    if (is_punct(d.cp)) {
      cuts.push_back(i);
      cuts.push_back(i + d.len);
    }
    i += d.len;
  }
  for (const Range& r : ranges) {
    cuts.push_back(std::min(r.first, len));
    cuts.push_back(std::min(r.second, len));
  }
  std::sort(cuts.begin(), cuts.end());
  // Neighbouring marks and ranges share borders; without this they would give runs of length 0.
  cuts.erase(std::unique(cuts.begin(), cuts.end()), cuts.end());
  out.reserve(cuts.size());
  for (size_t k = 0; k + 1 < cuts.size(); ++k) {
    size_t a = cuts[k], b = cuts[k + 1];
    gui::TextRun run = style_run(style, b - a);
    bool all_punct = true;
    for (size_t i = a; i < b;) {
      utf8::Decoded d = utf8::decode(text, i);
      if (!is_punct(d.cp)) {
        all_punct = false;
        break;
      }
      i += d.len;
    }
    if (all_punct) run.font.family = std::string(PUNCT_FAMILY);
    // Range ends are cuts too, so a run lies wholly inside a range or wholly outside it.
    for (const Range& r : ranges)
      if (r.first <= a && b <= r.second) {
        run.color = colour;
        break;
      }
    out.push_back(std::move(run));
  }
  return out;
}

// ---- UiText ----

gui::LayoutId UiText::request_layout(gui::Window& w, gui::App& app) {
  const gui::TextStyle& style = w.text_style();
  layout_ = std::make_shared<UiTextLayout>();
  UiTextLayout& l = *layout_;
  l.ts = &gui::text_system(app);
  l.ts->note_frame(w.id(), w.frame_count());
  l.text = text_;
  l.font_size = style.font_size;
  l.line_height = style.line_height_px();
  if (!text_.empty()) {
    if (highlight_) {
      Range r = highlight_->first;
      l.runs = ui_runs(text_, style, std::span<const Range>(&r, 1), highlight_->second);
    } else {
      l.runs = ui_runs(text_, style, {}, style.color);
    }
  }
  l.truncation = style.truncate;
  l.line = std::make_shared<std::optional<gui::ShapedLine>>();
  // The callback holds the layout itself rather than `this`, so it stays valid if the element is
  // moved.
  std::shared_ptr<UiTextLayout> keep = layout_;
  l.node = w.request_measured_layout(gui::Style{}, [keep](gui::SizeOf<std::optional<float>> known,
                                                          gui::SizeOf<gui::AvailableSpace> avail) {
    UiTextLayout& lay = *keep;
    if (!*lay.line) *lay.line = lay.ts->shape_line(lay.text, lay.font_size, lay.runs);
    float width = std::ceil((*lay.line)->width());
    // Only text that may be cut gives way to a narrower width; other text reports its full width.
    if (lay.truncation) {
      if (known.w) width = std::min(width, *known.w);
      else if (avail.w.kind == gui::AvailableSpace::Kind::Definite) width = std::min(width, avail.w.value);
    }
    return gui::Size{width, lay.line_height};
  });
  return l.node;
}

void UiText::prepaint(gui::Bounds bounds, gui::Window&, gui::App&) {
  if (!layout_) return;
  UiTextLayout& l = *layout_;
  if (!*l.line) *l.line = l.ts->shape_line(l.text, l.font_size, l.runs);
  const gui::ShapedLine& line = **l.line;
  if (!l.truncation || line.width() <= bounds.size.w + TOLERANCE) {
    shown_ = line;
    return;
  }
  const std::string& ell = *l.truncation;
  // The truncation string takes the last run's colour and weight, but a length and a family of its
  // own.
  gui::TextRun ell_run = l.runs.empty() ? gui::TextRun{} : l.runs.back();
  ell_run.len = ell.size();
  ell_run.font.family = std::string(ELLIPSIS_FAMILY);
  float e = l.ts->shape_line(ell, l.font_size, std::span<const gui::TextRun>(&ell_run, 1)).width();

  // The longest prefix whose end, plus the ellipsis, still fits.
  size_t cut = 0;
  // With 50 px and a truncation string of 10, a prefix ending at 38 is kept and one ending at 46
  // is not. If no character fits, cut stays 0 and the truncation string stands alone.
  for (size_t i = 0; i < l.text.size();) {
    size_t next = i + utf8::decode(l.text, i).len;
    if (line.layout.x_for_index(next) + e > bounds.size.w) break;
    cut = next;
    i = next;
  }
  std::vector<gui::TextRun> runs;
  // Run lengths must add up to the shown text: runs of 3, 3 and 5 with a cut at 4 become 3 and 1.
  size_t left = cut;
  for (const gui::TextRun& r : l.runs) {
    if (left == 0) break;
    gui::TextRun c = r;
    c.len = std::min(r.len, left);
    left -= c.len;
    runs.push_back(std::move(c));
  }
  runs.push_back(ell_run);
  shown_ = l.ts->shape_line(l.text.substr(0, cut) + ell, l.font_size, runs);
}

void UiText::paint(gui::Bounds bounds, gui::Window& w, gui::App&) {
  if (!layout_ || !shown_) return;
  shown_->paint(bounds.origin, layout_->line_height, w);
}

// ---- UiPara ----

gui::LayoutId UiPara::request_layout(gui::Window& w, gui::App& app) {
  const gui::TextStyle& style = w.text_style();
  inner_.emplace(gui::styled_text(text_).runs(ui_runs(text_, style, {}, style.color)));
  return inner_->request_layout(w, app);
}

void UiPara::prepaint(gui::Bounds bounds, gui::Window& w, gui::App& app) {
  if (inner_) inner_->prepaint(bounds, w, app);
}

void UiPara::paint(gui::Bounds bounds, gui::Window& w, gui::App& app) {
  if (inner_) inner_->paint(bounds, w, app);
}

}  // namespace ui
