// The miniature page of a document card: the title row, then every block of the record at 0.28
// of the editor's sizes. Until the record has been built the page stays blank.
#include "home/miniature.h"

#include <algorithm>
#include <cmath>
#include <string>

#include "base/localize.h"
#include "editor/media/doc_images.h"
#include "engine/numbering.h"
#include "home/page.h"
#include "home/text_preview.h"
#include "model/time.h"
#include "richtext/highlight.h"
#include "text/text_element.h"
#include "themes/colors.h"
#include "themes/metrics.h"
#include "themes/editor_theme.h"
#include "themes/look.h"
#include "themes/theme.h"
#include "themes/themes.h"
#include "themes/tovik_theme.h"
#include "ui/chrome.h"
#include "ui/editor_ui.h"

namespace home {

using gui::px;
using Tag = model::BlockKind::Tag;

namespace {

// An empty string counts as blank too, because the search finds nothing in it.
bool blank(std::string_view s) { return s.find_first_not_of(" \t\r\n") == std::string_view::npos; }

// Paragraph, heading and the three item kinds.
bool text_kind(const model::BlockKind& k) { return k.index() <= static_cast<size_t>(Tag::Checkbox); }

gui::Hsla faint_border() { return colors::mini_border(); }

// A colour token of the active theme when the theme sets it.
std::optional<gui::Hsla> theme_token(std::string_view name) {
  // A name the themes do not know gives a negative index, and a known token may still be unset in
  // the active style. Both end as no colour, and the callers then supply their own fallback.
  const int ix = themes::token_index(name);
  if (ix < 0) return std::nullopt;
  const auto& slot = editor_theme::style()->tokens[static_cast<size_t>(ix)];
  if (!slot) return std::nullopt;
  return theme::adapt(*slot);
}

gui::Hsla code_bg() { return theme_token("code_bg").value_or(colors::mini_code_bg()); }

bool tovik_look() { return themes::TOVIK.load(); }

gui::Font font(bool mono, float weight, bool italic) {
  gui::Font f;
  f.family = mono ? ".AppleSystemUIFontMonospaced" : ".SystemUIFont";
  f.weight = weight;
  f.style = italic ? gui::FontStyle::Italic : gui::FontStyle::Normal;
  return f;
}

gui::Hsla checked_grey() { return colors::mini_checked_text(); }

// The styled runs of a text block, one per model run.
std::vector<gui::TextRun> styled_runs(const model::Block& b, gui::Hsla colour, bool italic, bool checked) {
  // The lengths are copied from the model's runs in order, so the styled runs cover the same bytes
  // of the block's text. Text without runs gives an empty list.
  std::vector<gui::TextRun> out;
  const auto* heading = b.kind.get_if<model::BlockKind::Heading>();
  for (const model::Run& r : b.text.runs) {
    const model::Marks& m = r.marks;
    // Bold outranks the heading weight. Otherwise headings of level 1 and 2 pass 700 as their own
    // weight and deeper ones 600, while ordinary text stays at 400.
    float weight = 400;
    if (m.bold)
      weight = 700;
    else if (heading)
      weight = metrics::mini_heading_weight.or_style(tovik_look(), heading->level <= 2 ? 700 : 600);
    gui::TextRun run;
    run.len = r.len;
    run.font = font(m.code, weight, m.italic || italic);
    gui::Hsla c = colour;
    // A link keeps the link colour even when the run also has a colour of its own. A colour name
    // without known shades leaves the block's colour in place.
    if (m.link()) {
      c = colors::mini_link();
    } else if (m.color()) {
      if (auto shades = theme::hue::of(*m.color())) c = tovik_theme::c(shades->text);
    }
    // The fade comes before the background step, so on_mark below receives the already faded
    // colour.
    if (checked) c.a = 0.5f;
    if (m.bg()) {
      if (auto bg = theme::bg_color(*m.bg())) {
        run.background = *bg;
        c = theme::on_mark(c);
      }
    }
    // The code fill is used only when no mark background was found, so highlighted inline code
    // shows its highlight. A background name that gives no colour still leaves room for the code
    // fill.
    if (!run.background && m.code) run.background = code_bg();
    run.color = c;
    // 0.28 is one editor pixel at the page's scale; the hairlines and borders further down use the
    // same figure.
    if (m.link() || m.underline) run.underline = gui::UnderlineStyle{0.28f, std::nullopt, false};
    if (m.strike || checked) run.strikethrough = gui::StrikethroughStyle{0.28f, std::nullopt};
    out.push_back(std::move(run));
  }
  return out;
}

// Decides which of its two text elements text_block uses. A run without an inline object gives
// null here and is passed over.
bool holds_formula(const model::RichText& t) {
  return std::any_of(t.runs.begin(), t.runs.end(), [](const model::Run& r) {
    const model::Inline* o = r.marks.object();
    return o && o->kind.tag() == model::InlineKind::Tag::Math;
  });
}

// Builds what stands in front of a list item's text. Call it for bulleted, numbered and checkbox
// blocks only: the last branch takes the checkbox data without testing for it, so another kind
// would dereference null.
gui::AnyElement marker(const model::Block& b, const MiniStyle& st, float line) {
  const gui::Hsla grey = colors::text_secondary();
  if (b.kind.is<model::BlockKind::Bulleted>()) {
    gui::Div dot = gui::div().flex_none();
    // The shape repeats every three levels: levels 0 and 3 get the disc, 1 and 4 the ring, 2 and 5
    // the square.
    switch (st.list_level % 3) {
      case 0: dot = std::move(dot).id("mini-disc").size(px(1.54f)).rounded(9999).bg(grey); break;
      case 1: dot = std::move(dot).id("mini-circle").size(px(1.54f)).rounded(9999).border(0.28f).border_color(grey); break;
      default: dot = std::move(dot).id("mini-square").size(px(1.4f)).bg(grey); break;
    }
    // The slot is as high as one text line and centres the dot in it, so the dot stays beside the
    // first line when the item wraps.
    return gui::div().w(px(6.72f)).h(px(line)).flex_none().pl(1.12f).flex().items_center().justify_center().child(
        std::move(dot));
  }
  // An item without a number of its own counts as 1. The width is a minimum rather than fixed, so
  // a long number widens its slot instead of running into the text.
  if (const auto* n = b.kind.get_if<model::BlockKind::Numbered>())
    return gui::div().min_w(px(5.04f)).mr(1.68f).flex_none().text_color(grey).child(
        editor::core::ordered_marker(n->seq.value_or(1), st.list_level));
  const bool done = b.kind.get_if<model::BlockKind::Checkbox>()->done;
  auto box = gui::div().id("mini-check").size(px(4.48f)).rounded(1.12f).border(0.28f).flex().items_center().justify_center();
  if (done)
    box = std::move(box).border_color(colors::mini_accent()).bg(colors::mini_accent()).child(
        sidebar::chrome::icon("todo-check", colors::control_check_mark(), 3.36f));
  else
    box = std::move(box).border_color(colors::mini_faded()).bg(colors::surface_card());
  return gui::div().w(px(6.72f)).h(px(line)).flex_none().flex().items_center().justify_center().child(std::move(box));
}

// The shell thumb_block_in puts around a block of any kind: a full-width column with the text
// size, line height and colour that the content inherits.
gui::Div base(const model::Block& b, const MiniStyle& st, gui::Hsla colour, float size, float line) {
  auto el = gui::div().flex().flex_col().w_full().min_w(px(0)).flex_none().text_size(size).line_height(line).text_color(
      colour);
  const Tag t = b.kind.tag();
  // An empty paragraph or code block still takes up one line. thumb_page counts on this when it
  // works out how far down the page the next block starts.
  if (text_kind(b.kind) || t == Tag::Code) el = std::move(el).min_h(px(line));
  if (b.bg())
    if (auto bg = theme::block_bg(*b.bg())) el = std::move(el).rounded(1.68f).bg(*bg);
  (void)st;
  return el;
}

// The children of text blocks, quotes, grids and columns.
gui::Div with_children(gui::Div el, const model::Block& b, const MiniStyle& st, gui::Hsla colour) {
  // Stops the recursion through thumb_block_in: a block at depth 8 is drawn without its children.
  // callout_block keeps the same limit in its own loop.
  if (st.depth >= 8 || b.children.empty()) return el;
  const bool text = text_kind(b.kind);
  const bool grid = b.kind.is<model::BlockKind::Grid>();
  MiniStyle child = st;
  child.depth = st.depth + 1;
  child.colour = colour;
  // Only text blocks deepen the list level. A quote, grid or column passes it on unchanged, so the
  // bullets inside carry on from the level outside.
  child.list_level = text ? st.list_level + 1 : st.list_level;
  // Once set by a quote, italic stays on for everything nested below it.
  child.italic = st.italic || b.kind.is<model::BlockKind::Quote>();
  const model::Block* prev = nullptr;
  for (const model::Block& c : b.children) {
    gui::Div wrap = gui::div().min_w(px(0));
    if (grid) {
      const auto* col = c.kind.get_if<model::BlockKind::Column>();
      // Columns start from zero width and grow by their ratio, so ratios 1 and 3 take a quarter
      // and three quarters of the width the gaps leave. A child that is not a column counts as
      // ratio 1.
      wrap = std::move(wrap).w(px(0)).flex_grow(col ? col->ratio : 1.f).flex_shrink(1);
    } else {
      // A text block's first child keeps 8 editor pixels (2.24) from the text above it. In a quote
      // or column the first child has nothing above it and gets no gap.
      const float top = prev ? bs::sibling_gap(prev->kind, c.kind, st.compact) : text ? 2.24f : 0.f;
      wrap = std::move(wrap).mt(top);
      if (text) wrap = std::move(wrap).pl(7.0f);
    }
    el = std::move(el).child(std::move(wrap).child(thumb_block_in(c, child)));
    prev = &c;
  }
  return el;
}

// Lays out one row: the list marker, if the kind has one, and the text beside it. The block's
// children are not drawn here; with_children adds them below the row.
gui::AnyElement text_block(const model::Block& b, const MiniStyle& st, gui::Hsla colour, float size, float line) {
  const auto* check = b.kind.get_if<model::BlockKind::Checkbox>();
  const bool checked = check && check->done;
  auto runs = styled_runs(b, colour, st.italic, checked);
  gui::AnyElement text;
  // Text with a formula goes to the preview element, which is given the model's runs as well as
  // the styled ones. Other text needs only the styled runs.
  if (holds_formula(b.text)) {
    text_preview::PreviewText p;
    p.text = b.text.text;
    p.runs = b.text.runs;
    p.text_runs = std::move(runs);
    p.font_size = size;
    p.line_height = line;
    // The number comes from the record's table by block id. A block missing from the table leaves
    // first_number at its default.
    if (st.numbers)
      if (auto it = st.numbers->find(b.id); it != st.numbers->end()) p.first_number = it->second;
    p.align = static_cast<uint8_t>(b.align);
    text = gui::AnyElement(std::move(p));
  } else {
    text = gui::AnyElement(gui::styled_text(b.text.text).runs(std::move(runs)));
  }
  // Growing from a zero minimum lets the text wrap in the width left by the marker instead of
  // pushing the row wider.
  auto cell = gui::div().id("mini-text").flex_1().min_w(px(0)).child(std::move(text));
  if (b.align == model::Align::Center) cell = std::move(cell).text_center();
  if (b.align == model::Align::Right) cell = std::move(cell).text_right();
  auto row = gui::div().flex().flex_row().items_start();
  const Tag t = b.kind.tag();
  if (t == Tag::Bulleted || t == Tag::Numbered || t == Tag::Checkbox) row = std::move(row).child(marker(b, st, line));
  return std::move(row).child(std::move(cell));
}

gui::AnyElement code_block(const model::Block& b, gui::Div el) {
  const auto& code = *b.kind.get_if<model::BlockKind::Code>();
  // Only a missing caption is replaced by the localized label; a caption that is present but empty
  // stays empty.
  const std::string caption =
      code.caption ? *code.caption : std::string(settings::localized("代码块"));
  el = std::move(el).rounded(2.8f).border(0.28f).border_color(faint_border()).bg(code_bg()).font_family(
      ".AppleSystemUIFontMonospaced");
  auto head = gui::div()
                  .id("mini-code-head")
                  .h(px(10.08f))
                  .pl(7.84f)
                  .pr(2.24f)
                  .rounded_t(2.52f)
                  .flex()
                  .items_center()
                  .bg(theme_token("code_gutter").value_or(colors::mini_code_gutter()))
                  .font_family(".SystemUIFont")
                  .text_size(3.64f)
                  .text_color(colors::text_secondary())
                  .child(caption);
  const std::string& text = b.text.text;
  // Highlighting runs once over the whole text, so a span may cross line breaks. The loop below
  // cuts the spans to each line; their offsets count from the start of the text, not of the line.
  const auto spans = highlight::spans(code.lang, text);
  const gui::Hsla plain = colors::mini_code_text();
  auto body = gui::div().flex().flex_col().pt(3.92f).pr(5.6f).pb(5.04f);
  size_t start = 0, number = 1;
  while (true) {
    const size_t nl = text.find('\n', start);
    const size_t end = nl == std::string::npos ? text.size() : nl;
    std::vector<gui::TextRun> runs;
    size_t at = start;
    // Emits a run from `at` up to `to` and moves `at` there; a target at or behind `at` adds
    // nothing. The runs therefore join without gaps or overlaps, whatever spans come in.
    auto push = [&](size_t to, gui::Hsla c, bool italic) {
      if (to <= at) return;
      gui::TextRun r;
      r.len = to - at;
      r.font = font(true, 400, italic);
      r.color = c;
      runs.push_back(std::move(r));
      at = to;
    };
    for (const highlight::Span& s : spans) {
      // For a line over bytes 10 to 15 and a span over 10 to 13, the first push adds nothing, the
      // second a coloured run of 3 bytes, and the one after the loop a plain run of 2.
      if (s.end <= at || s.start >= end) continue;
      push(std::max(s.start, at), plain, false);
      push(std::min(s.end, end), s.color, s.italic);
    }
    push(end, plain, false);
    std::string line = text.substr(start, end - start);
    // A single space stands in for an empty line so that its row has text to take its height from.
    // The run list is replaced with it, because the run lengths must add up to the text.
    if (line.empty()) {
      line = " ";
      runs = {gui::TextRun{1, font(true, 400, false), plain, {}, {}, {}}};
    }
    auto cell = gui::div().flex_1().min_w(px(0)).overflow_hidden().child(gui::styled_text(std::move(line)).runs(std::move(runs)));
    // Without wrapping, a long line is cut off at the cell's edge rather than continued below.
    if (!code.wrap) cell = std::move(cell).whitespace_nowrap();
    body = std::move(body).child(gui::div().flex().flex_row().child(
        gui::div().w(px(11.2f)).mr(4.48f).flex_none().text_right().text_color(colors::text_secondary()).child(
            std::to_string(number))).child(std::move(cell)));
    ++number;
    // The test comes after the row is added, so the text behind the last break is still drawn.
    if (nl == std::string::npos) break;
    start = nl + 1;
  }
  return std::move(el).child(std::move(head)).child(std::move(body));
}

gui::AnyElement callout_block(const model::Block& b, const MiniStyle& st, gui::Div el, gui::Hsla colour) {
  const auto& c = *b.kind.get_if<model::BlockKind::Callout>();
  // The inherited colour stays when the callout sets no text colour or names one without known
  // shades. The children take the result over as their own colour.
  gui::Hsla accent = colour;
  if (c.text_color)
    if (auto shades = theme::hue::of(*c.text_color)) accent = tovik_theme::c(shades->text);
  auto column = gui::div().flex().flex_col().flex_1().min_w(px(0));
  // Children stop at the same depth as in with_children: a callout at depth 8 shows its frame and
  // emoji only.
  if (st.depth <= 7) {
    MiniStyle child = st;
    child.depth = st.depth + 1;
    child.colour = accent;
    const model::Block* prev = nullptr;
    for (const model::Block& ch : b.children) {
      const float top = prev ? bs::sibling_gap(prev->kind, ch.kind, st.compact) : 0.f;
      column = std::move(column).child(gui::div().min_w(px(0)).mt(top).child(thumb_block_in(ch, child)));
      prev = &ch;
    }
  }
  // Centres the emoji, whose box is 22 editor pixels high, on the first child's first line. A line
  // of 34 moves it down by (34 - 22) / 2 * 0.28 = 1.68; a code line of 20 moves it up by 0.28.
  const float offset = b.children.empty() ? 0.f : (bs::typography(b.children.front().kind).line - 22) * 0.5f * MINI;
  const gui::Hsla none = gui::transparent_black();
  // A callout without a border colour still gets a border, a transparent one, so the content sits
  // at the same inset either way.
  el = std::move(el)
           .p(4.48f)
           .rounded(2.24f)
           .border(0.28f)
           .border_color(c.border ? editor_theme::callout_border(*c.border).value_or(none) : none)
           .bg(c.bg ? editor_theme::callout_bg(*c.bg).value_or(none) : none);
  return std::move(el).child(gui::div().flex().flex_row().gap(3.36f).child(
      gui::div().size(px(6.16f)).mt(offset).text_size(5.6f).line_height(6.16f).flex_none().child(c.emoji)).child(
      std::move(column)));
}

gui::AnyElement image_block(const model::Block& b, gui::Div el, Host* host) {
  const auto& img = *b.kind.get_if<model::BlockKind::Image>();
  // Sizes below 1 are raised to 1 so that the ratio W / H stays finite and above zero. An image
  // that states neither gets 690 by 460, a ratio of 3 to 2.
  const float W = img.width ? std::max(*img.width, 1.f) : 690.f;
  const float H = img.height ? std::max(*img.height, 1.f) : 460.f;
  if (b.align == model::Align::Center)
    el = std::move(el).items_center();
  else if (b.align == model::Align::Right)
    el = std::move(el).items_end();
  else
    el = std::move(el).items_start();
  // A stated width is scaled, 500 becoming 140, and then held to the width available; without one
  // the image fills the row.
  const gui::Length width = img.width ? px(MINI * *img.width) : gui::pct(100);
  // The box gets its height from the ratio alone. The picture is laid over it absolutely, so the
  // file's own pixel size does not change the layout.
  auto box = gui::div().id("mini-image").relative().flex_none().w(width).max_w(gui::pct(100)).overflow_hidden().aspect_ratio(W / H);
  // No host, or a source that gives no library file, leads to the broken-image tile. It fills the
  // same box, so the blocks below do not move.
  const auto path = host ? host->image_path(img.src) : std::nullopt;
  if (!path)
    box = std::move(box).rounded(2.8f).bg(code_bg()).flex().items_center().justify_center().child(
        editor_ui::icon("image-broken", colors::mini_faded(), 6.72f));
  else
    box = std::move(box).child(editor::image::doc_picture(gui::img(gui::ImageSource::file(*path)))
                                   .absolute()
                                   .inset(px(0))
                                   .size_full()
                                   .rounded(2.8f));
  el = std::move(el).child(std::move(box));
  // The caption gets the image's width, so it wraps beneath the image rather than across the page.
  if (img.caption && !img.caption->empty())
    el = std::move(el).child(gui::div().w(width).max_w(gui::pct(100)).mt(1.68f).text_size(3.64f).line_height(5.6f).text_color(
        colors::text_secondary()).text_center().child(*img.caption));
  return el;
}

gui::AnyElement table_block(const model::Block& b, const MiniStyle& st, gui::Div el, gui::Hsla colour) {
  const auto& t = *b.kind.get_if<model::BlockKind::Table>();
  std::vector<gui::TrackSize> cols;
  float total = 0;
  // Column widths are scaled one by one and summed for the table's own width: 100 and 200 become
  // tracks of 28 and 56 in a table of 84.
  for (float w : t.widths) {
    cols.push_back(gui::track_px(w * MINI));
    total += w * MINI;
  }
  el = std::move(el).id("mini-table").grid().grid_cols(cols).w(px(total)).max_w(gui::pct(100));
  const gui::Hsla line =
      theme_token("line_border").value_or(colors::mini_table_line(tovik_look()));
  // Cells use the compact sizes and gaps, and their lists start again at level 0 even when the
  // table sits inside a list.
  MiniStyle inner = st;
  inner.depth = st.depth + 1;
  inner.colour = colour;
  inner.compact = true;
  inner.list_level = 0;
  for (size_t r = 0; r < t.rows.size(); ++r)
    for (size_t c = 0; c < t.rows[r].size(); ++c) {
      const model::TableCell& cell = t.rows[r][c];
      // A column span of 0 marks a place covered by a merged cell. It is skipped because that
      // cell's own span already reaches over it.
      if (cell.colspan == 0) continue;
      auto box = gui::div()
                     .flex()
                     .flex_col()
                     .min_w(px(0))
                     .row_start(static_cast<int>(r + 1))
                     .row_end(static_cast<int>(r + cell.rowspan + 1))
                     .col_start(static_cast<int>(c + 1))
                     .col_end(static_cast<int>(c + cell.colspan + 1))
                     .p(2.24f)
                     .border_r(0.28f)
                     .border_b(0.28f)
                     .border_color(line);
      // Cells draw their right and bottom edges; only the first row and column add the top and
      // left ones. Neighbours thus share one line instead of doubling it.
      if (r == 0) box = std::move(box).border_t(0.28f);
      if (c == 0) box = std::move(box).border_l(0.28f);
      const bool header = r < t.header_rows || (c == 0 && t.header_col);
      if (header) box = std::move(box).bg(colors::mini_table_header());
      // A cell's own background lies over the header fill.
      if (cell.bg)
        if (auto bg = theme::block_bg(*cell.bg))
          box = std::move(box).relative().child(gui::div().absolute().inset(px(0)).bg(*bg));
      // Any other value, "top" included, leaves the blocks at the top of the cell.
      if (cell.valign == "middle") box = std::move(box).justify_center();
      if (cell.valign == "bottom") box = std::move(box).justify_end();
      const model::Block* prev = nullptr;
      for (const model::Block& cb : cell.blocks) {
        // The gaps are those for blocks in a cell, matching the compact style the blocks are drawn
        // with.
        const float top = prev ? bs::sibling_gap(prev->kind, cb.kind, true) : 0.f;
        box = std::move(box).child(gui::div().min_w(px(0)).mt(top).child(thumb_block_in(cb, inner)));
        prev = &cb;
      }
      el = std::move(el).child(std::move(box));
    }
  return el;
}

gui::AnyElement subpage_block(const model::Block& b, gui::Div el) {
  el = std::move(el).p(2.24f).rounded(2.8f).border(0.28f).border_color(faint_border()).bg(colors::fill_soft());
  // An empty list keeps a fixed height of 96 editor pixels with the notice centred in it.
  if (b.children.empty())
    return std::move(el).h(px(26.88f)).justify_center().items_center().child(
        gui::div().text_center().text_color(colors::text_secondary()).child(
            std::string(settings::localized("目录下暂无子页面"))));
  // A row is an icon and the child's plain text. The children do not go through thumb_block_in, so
  // their marks and anything nested in them are left out.
  for (const model::Block& c : b.children)
    el = std::move(el).child(gui::div()
                                 .pt(2.52f)
                                 .pb(2.52f)
                                 .pl(1.68f)
                                 .pr(1.68f)
                                 .flex()
                                 .flex_row()
                                 .items_start()
                                 .gap(1.68f)
                                 .child(sidebar::chrome::icon("doc", theme::Theme::icon(), 4.48f))
                                 .child(gui::div().flex_1().min_w(px(0)).font_weight(500).child(c.text.plain_text())));
  return el;
}

gui::AnyElement countdown_block(const model::Block& b, gui::Div el) {
  const auto& c = *b.kind.get_if<model::BlockKind::Countdown>();
  // The time left is taken from the clock at the moment of building. This is why kept_thumb_page
  // builds a page with a countdown anew rather than keeping its picture.
  const int64_t left = countdown_left(c, timeutil::now_ms());
  const gui::Hsla tile = countdown_colour(c.color);
  // The digits share the tile's colour with the lightness capped at 0.38: a tile at 0.6 gets
  // digits at 0.38.
  gui::Hsla digits = tile;
  digits.l = std::min(digits.l, 0.38f);
  // The days are not wrapped, the smaller units are: 93784 seconds split into 1 day, 2 hours, 3
  // minutes and 4 seconds.
  const std::pair<int64_t, const char*> units[] = {{left / 86400, settings::localized("天")},
                                                   {left / 3600 % 24, settings::localized("时")},
                                                   {left / 60 % 60, settings::localized("分")},
                                                   {left % 60, settings::localized("秒")}};
  auto row = gui::div().flex().flex_row().justify_center().gap(4.48f);
  for (const auto& [value, label] : units) {
    char text[24];
    // Two digits are a minimum, so 7 shows as "07" while 120 days keep all three digits.
    std::snprintf(text, sizeof text, "%02lld", static_cast<long long>(value));
    row = std::move(row).child(gui::div().flex().flex_col().items_center().child(
        gui::div()
            .id("mini-countdown-tile")
            .size(px(14.56f))
            .rounded(2.24f)
            .bg(tile)
            .flex()
            .items_center()
            .justify_center()
            .font_family(".AppleSystemUIFontMonospaced")
            .font_weight(500)
            .text_size(7.28f)
            .text_color(digits)
            .child(std::string(text))).child(
        gui::div().mt(1.12f).text_size(3.92f).line_height(5.6f).text_color(colors::text_secondary()).child(std::string(label))));
  }
  return std::move(el).pt(5.04f).pb(5.04f).rounded(2.8f).border(0.28f).border_color(faint_border()).bg(code_bg()).child(
      std::move(row));
}

gui::AnyElement file_block(const model::Block& b, gui::Div el) {
  const auto& f = *b.kind.get_if<model::BlockKind::File>();
  return std::move(el).p(3.36f).rounded(2.8f).border(0.28f).border_color(faint_border()).bg(code_bg()).child(
      gui::div().flex().flex_row().items_center().gap(3.36f).child(
          editor_ui::icon("file-text", theme::Theme::icon(), 8.4f)).child(
          gui::div().flex_1().min_w(px(0)).text_size(4.2f).font_weight(500).child(f.name)));
}

// Stands in for content the page has no drawing for: it shows the tag's name and the notice, not
// the content itself.
gui::AnyElement raw_block(const model::Block& b, gui::Div el) {
  const auto& r = *b.kind.get_if<model::BlockKind::Raw>();
  const std::string text = "<" + r.tag + settings::localized("> 已保留的内容");
  return std::move(el).p(2.24f).rounded(2.24f).bg(colors::fill_soft()).text_color(colors::text_secondary()).child(text);
}

}  // namespace

namespace bs {

// Sizes and margins here are in editor pixels; callers multiply by MINI. Body values are read from
// the active style on each call, so a change of theme shows the next time a page is built.
Typography typography(const model::BlockKind& kind) {
  if (const auto* h = kind.get_if<model::BlockKind::Heading>()) {
    const auto m = editor_theme::heading_metrics(h->level);
    return {m.size, m.line, m.mt, m.mb};
  }
  if (kind.is<model::BlockKind::Code>()) return {13, 20, 16, 16};
  const auto style = editor_theme::style();
  return {style->num("page.size"), style->num("page.line"), 0, 11};
}

// Gives the space a block wants before and after itself, in editor pixels. sibling_gap then
// settles how two neighbours share it.
std::pair<float, float> spacing(const model::BlockKind& kind, bool in_cell) {
  const Tag t = kind.tag();
  const auto* h = kind.get_if<model::BlockKind::Heading>();
  // Only headings have metrics of their own; for the other kinds this is a placeholder whose
  // values are not used.
  const auto m = h ? editor_theme::heading_metrics(h->level) : editor_theme::Metrics{};
  // Table cells are tighter: heading margins are capped at 8 before and 6 after, and framed or
  // wide blocks ask for 8 before instead of their larger page margins.
  if (in_cell) {
    float before = 0, after = 6;
    if (h) {
      before = std::min(m.mt, 8.f);
      after = std::min(m.mb, 6.f);
    }
    switch (t) {
      case Tag::Code: case Tag::Quote: case Tag::Callout: case Tag::Divider: case Tag::Image: case Tag::Table:
      case Tag::Grid: case Tag::File: before = 8; break;
      default: break;
    }
    if (t == Tag::Bulleted || t == Tag::Numbered || t == Tag::Checkbox) after = 5;
    return {before, after};
  }
  switch (t) {
    case Tag::Heading: return {m.mt, m.mb};
    case Tag::Bulleted: case Tag::Numbered: case Tag::Checkbox: return {0, 5};
    case Tag::Code: case Tag::Callout: case Tag::Image: case Tag::Grid: case Tag::File: return {16, 16};
    case Tag::Quote: return {8, 14};
    case Tag::Divider: return {12, 12};
    case Tag::Table: return {11, 11};
    default: return {0, 11};
  }
}

float sibling_gap(const model::BlockKind& upper, const model::BlockKind& lower, bool in_cell) {
  // Neighbouring margins overlap rather than add up. A paragraph (11 after) above code (16 before)
  // gives 16 * 0.28 = 4.48 on the page; in a cell the pair is 6 and 8 and gives 2.24.
  return std::max(spacing(upper, in_cell).second, spacing(lower, in_cell).first) * MINI;
}

}  // namespace bs

// Seconds left of a countdown, given the time now in milliseconds. A start time of 0 means it is
// not running and gives 0.
int64_t countdown_left(const model::Countdown& c, int64_t now_ms) {
  if (c.start_time == 0) return 0;
  // A start time still ahead of the clock counts as no time elapsed, so the full duration shows.
  const int64_t elapsed = std::max<int64_t>(now_ms - static_cast<int64_t>(c.start_time), 0);
  // Part of a second counts as a whole one: with a duration of 10, one millisecond in leaves 9,
  // and 0 is reached just after 9 seconds.
  const int64_t left = static_cast<int64_t>(std::llround(c.duration)) - (elapsed + 999) / 1000;
  return std::max<int64_t>(left, 0);
}

// Reads hexadecimal digits in either case after any number of "#" and at most one "+". Text with
// another character in it, or with no digits left, gives the accent colour.
gui::Hsla countdown_colour(std::string_view text) {
  while (!text.empty() && text.front() == '#') text.remove_prefix(1);
  if (!text.empty() && text.front() == '+') text.remove_prefix(1);
  uint64_t v = 0;
  bool ok = !text.empty();
  for (char ch : text) {
    int d = -1;
    if (ch >= '0' && ch <= '9') d = ch - '0';
    else if (ch >= 'a' && ch <= 'f') d = ch - 'a' + 10;
    else if (ch >= 'A' && ch <= 'F') d = ch - 'A' + 10;
    if (d < 0) { ok = false; break; }
    v = v * 16 + static_cast<uint64_t>(d);
    // Stopping at the first value beyond 32 bits also keeps `v` from overflowing on a long string
    // of digits.
    if (v > 0xFFFFFFFFull) { ok = false; break; }
  }
  return ok ? tovik_theme::c(static_cast<uint32_t>(v)) : colors::mini_accent();
}

// Draws one block and, through the helpers it hands over to, the blocks nested in it; those
// helpers call back here with an adjusted style. The block's size and colour are settled here
// first so that the shell and its text agree.
gui::AnyElement thumb_block_in(const model::Block& b, const MiniStyle& st) {
  const bs::Typography ty = bs::typography(b.kind);
  float size = ty.size * MINI, line = ty.line * MINI;
  const Tag t = b.kind.tag();
  // In compact style the text is 14 on a line of 22 editor pixels (3.92 and 6.16), whatever the
  // theme's body size. Headings and code keep their own sizes.
  if (st.compact && t != Tag::Heading && t != Tag::Code) {
    size = 3.92f;
    line = 6.16f;
  }
  const auto* check = b.kind.get_if<model::BlockKind::Checkbox>();
  // The grey of a finished item is also handed to with_children, so blocks nested under the item
  // start out grey as well.
  const gui::Hsla colour = check && check->done ? checked_grey() : st.colour;
  gui::Div el = base(b, st, colour, size, line);
  switch (t) {
    case Tag::Paragraph: case Tag::Heading: case Tag::Bulleted: case Tag::Numbered: case Tag::Checkbox:
      return with_children(std::move(el).child(text_block(b, st, colour, size, line)), b, st, colour);
    case Tag::Code: return code_block(b, std::move(el));
    // The bar is placed absolutely in the left padding, so it spans the quote's full height,
    // children included, and takes no width from the text.
    case Tag::Quote: {
      el = std::move(el).relative().pt(1.12f).pb(1.12f).pl(3.92f).child(
          gui::div().absolute().top(px(0)).bottom(px(0)).left(px(0)).w(px(1.12f)).rounded(9999).bg(colour));
      return with_children(std::move(el), b, st, colour);
    }
    case Tag::Callout: return callout_block(b, st, std::move(el), colour);
    case Tag::Divider:
      return std::move(el).h(px(7.0f)).justify_center().child(gui::div().h(px(0.28f)).w_full().bg(colors::mini_rule()));
    case Tag::Image: return image_block(b, std::move(el), st.host);
    case Tag::Table: return table_block(b, st, std::move(el), colour);
    // Turns the shell's column into a row, so that the grid's columns stand side by side.
    case Tag::Grid: return with_children(std::move(el).flex_row().gap(5.6f), b, st, colour);
    case Tag::Column: return with_children(std::move(el).flex_grow(1).flex_shrink(1), b, st, colour);
    case Tag::SubPageList: return subpage_block(b, std::move(el));
    case Tag::Countdown: return countdown_block(b, std::move(el));
    case Tag::File: return file_block(b, std::move(el));
    case Tag::Raw: return raw_block(b, std::move(el));
  }
  return el;
}

// Builds the page's elements afresh on each call; kept_thumb_page is the variant that reuses a
// painted picture. `height` only decides where building stops and does not size the page.
gui::AnyElement thumb_page(Host& host, const store::Entry& entry, float padding, float height) {
  auto page = gui::div().size_full().bg(sidebar::chrome::raised_surface()).overflow_hidden();
  const auto record = host.thumb(entry);
  if (!record) return page;
  // A blank title over nothing to draw (no blocks, or only the empty paragraph a new document
  // starts with) shows the placeholder: the page alone would be an empty card.
  const bool nothing = std::all_of(record->blocks.begin(), record->blocks.end(),
                                   [](const model::Block& b) { return model::is_empty_paragraph(b); });
  if (nothing && blank(entry.title))
    return std::move(page).flex().flex_col().items_center().justify_center().content_center().child(
        gui::svg().path("illus/blank-doc.svg").size(px(64)).flex_none()).child(
        gui::div().id("mini-blank").mt(4).text_size(14).line_height(22).text_color(colors::text_hint()).child(
            std::string(settings::localized("空白文档"))));
  page = std::move(page).flex().flex_col().p(padding);
  // The title row is set at full size, 14 on a line of 20, and not scaled down like the blocks, so
  // it stays legible on the card.
  auto title = gui::div().flex_none().flex().flex_row().items_start().gap(6).mb(8);
  if (entry.icon) title = std::move(title).child(gui::div().flex_none().text_size(14).line_height(20).child(*entry.icon));
  title = std::move(title).child(
      gui::div().min_w(px(0)).text_size(14).line_height(20).font_weight(700).text_color(sidebar::chrome::ink()).child(
          entry.title));
  page = std::move(page).child(std::move(title));
  MiniStyle st;
  st.colour = tovik_theme::c(theme::INK);
  // The style borrows the table from the record. `record` holds it in memory until the blocks
  // below have been built.
  st.numbers = &record->equation_numbers;
  st.host = &host;
  // Blocks that start below the page are clipped: they are not built. `y` never runs ahead of
  // the real layout: titles, text and code are at least one line high, everything else 0.
  float y = padding + (blank(entry.title) ? 0.f : 20.f) + 8;
  const model::Block* prev = nullptr;
  for (const model::Block& b : record->blocks) {
    // The first block has no neighbour above it, so only its own space before counts.
    const float top = prev ? bs::sibling_gap(prev->kind, b.kind, false) : std::max(bs::spacing(b.kind, false).first, 0.f) * MINI;
    y += top;
    // With a padding of 12 and a title, `y` starts at 12 + 20 + 8 = 40. A first code block adds a
    // 4.48 gap and is built if 44.48 is still above `height`, then adds its one line of 5.6.
    if (y >= height) break;
    page = std::move(page).child(gui::div().flex_none().mt(top).child(thumb_block_in(b, st)));
    if (text_kind(b.kind) || b.kind.tag() == Tag::Code) y += bs::typography(b.kind).line * MINI;
    prev = &b;
  }
  return page;
}

// Shows a card's page from its kept picture, drawing one when the look has changed and the frame
// still has room for it. Otherwise an earlier picture or a plain surface fills in.
gui::AnyElement kept_thumb_page(Host& host, const store::Entry& entry, float padding, gui::Size size) {
  auto record = host.thumb(entry);
  // Without a record the page is empty; a countdown's page changes with the clock.
  if (!record || record->countdown) return thumb_page(host, entry, padding, size.h);
  gui::Window& window = host.window();
  const uint64_t frame = window.frame_count();
  MiniPictures& pictures = host.home().pictures;
  // Whatever changes the page's pixels has to be part of this key; a value left out would leave an
  // outdated picture on the card.
  const PictureLook look{record.get(), entry.title,          entry.icon,   size,
                         padding,      window.scale_factor(), themes::GENERATION.load(), theme::dark(),
                         settings::ENGLISH.load(), window.text_style()};
  // The kept picture is tried first, so a card that has not changed uses up none of the frame's
  // drawing allowance.
  std::optional<gui::Picture> picture = pictures.find(entry.id, look, frame);
  if (!picture && pictures.may_draw(frame))
    picture = pictures.draw(entry.id, look, record, [&] { return thumb_page(host, entry, padding, size.h); }, window);
  if (!picture) {
    // Its turn comes in one of the next frames.
    window.refresh();
    picture = pictures.stale(entry.id, look, frame);
  }
  // A document that has no usable earlier picture shows the bare page surface until its turn.
  if (!picture) return gui::div().size_full().bg(sidebar::chrome::raised_surface());
  return gui::canvas([](gui::Bounds, gui::Window&, gui::App&) {},
                     [p = std::move(*picture)](gui::Bounds b, gui::Window& w, gui::App&) { gui::paint_picture(w, b.origin, p); })
      .size_full();
}

}  // namespace home
