// Paragraphs and headings: the text style of a block, its rich-text element with the
// editor's caret, selection, composition and find hits, placeholders and the outline
// number in front of an automatically numbered heading.
#include "base/localize.h"
#include "editor/blocks/button_ui.h"
#include "editor/media/chip_card.h"
#include "editor/text/find.h"
#include "editor/text/links.h"
#include "editor/render/rows.h"
#include "editor/view/render.h"
#include "math/text_service.h"
#include "themes/colors.h"
#include "themes/metrics.h"
#include "themes/editor_theme.h"
#include "themes/look.h"
#include "themes/theme.h"
#include "themes/tovik_theme.h"

namespace editor::render {

namespace {

using Tag = model::BlockKind::Tag;

// What the editor's text asks of the features for its inline objects: formulas, file icons,
// button colours and the titles of linked documents. One per editor, handed to every element
// the page builds, and made again when the editor's titles change.
struct InlineServices {
  // Null until inline_services first fills it. The set is const and shared, so elements already
  // built keep the one they were given when a newer set takes its place here.
  std::shared_ptr<const text::ObjectServices> services;
};

// Returns the editor's current set, building it on the first call and again when the titles
// pointer differs from the one stored in the set. Only pointers are compared, so a change made
// inside the same DocTitles object does not cause a new set.
const std::shared_ptr<const text::ObjectServices>& inline_services(view::Editor& editor) {
  InlineServices& s = editor.slot<InlineServices>();
  const std::shared_ptr<const text::DocTitles>& titles = links::ui(editor).titles;
  if (!s.services || s.services->titles != titles) {
    // Later sets start as a copy of the previous one, so the formula service, the icons and the
    // palettes are fetched only for the first set. The null titles of that first set are filled in
    // just below.
    text::ObjectServices next = s.services ? *s.services
                                           : text::ObjectServices{math::text_service(), file::chip_icons(),
                                                                  button::chip_palettes(), nullptr};
    next.titles = titles;
    // A new object replaces the old one instead of changing it, because elements may still hold
    // the old one.
    s.services = std::make_shared<const text::ObjectServices>(std::move(next));
  }
  return s.services;
}

// Font size and line height of one heading level, copied unchanged into a TextSpec.
struct TovikHeading {
  float size, line;
};
// Level 0 is treated as level 1, and levels from 5 up share the default. Levels 1 to 4 have a line
// height of 1.4 times the size, such as 22 * 1.4 = 30.8; the default is looser, 26 for a size of
// 16.
TovikHeading tovik_heading(uint8_t level) {
  switch (level) {
    case 0:
    case 1: return {26, 36.4f};
    case 2: return {22, 30.8f};
    case 3: return {20, 28};
    case 4: return {18, 25.2f};
    default: return {16, 26};
  }
}

}  // namespace

// Starts from the body style and lets each later step override the earlier ones, so the order of
// the steps is the order of precedence. The meaning of level depends on kind: for a heading it is
// the heading level, for a checkbox any value other than 0 selects the done look.
text::TextSpec Rows::spec_for(model::BlockKind::Tag kind, uint8_t level, const Place& place) {
  text::TextSpec s = text::TextSpec::body();
  if (themes::tovik()) {
    if (place.in_table) {
      s.size = 14;
      s.line_height = 22;
    }
    // Comes after the table step, so a heading in a table cell gets its heading size and not 14 on
    // 22.
    if (kind == Tag::Heading) {
      TovikHeading t = tovik_heading(level);
      s.size = t.size;
      s.line_height = t.line;
      s.weight = 500;
      // The spacing is negative and grows with the size: a level 1 heading of 26 gets 26 * -0.02 =
      // -0.52.
      s.spacing = t.size * -0.02f;
    }
    s.quoted = place.in_quote;
    if (place.color) s.color = *place.color;
    if (kind == Tag::Checkbox && level != 0) {
      s.color = colors::todo_done_text();
      s.struck = true;
    }
    // This theme ends here with its fixed values; nothing below, which reads the editor style,
    // applies to it.
    return s;
  }
  auto style = editor_theme::style();
  if (place.in_table) {
    s.size = style->num("table.size");
    s.line_height = style->num("table.line-height");
  }
  if (kind == Tag::Heading) {
    auto m = editor_theme::heading_metrics(level);
    s.size = m.size;
    s.line_height = m.line;
    s.weight = editor_theme::heading_weight(level);
    if (auto c = editor_theme::heading_color(level)) s.color = *c;
    std::string font = editor_theme::heading_font(level);
    // The family is set only when it differs from the page font. Otherwise page_font keeps the
    // value it has in the body style.
    if (font != style->font("page.font")) {
      s.family = font;
      s.page_font = false;
    }
  }
  s.quoted = place.in_quote;
  // The quote colour replaces a heading's own colour, the colour of the place replaces both, and
  // the done colour of a checkbox further down wins over all three.
  if (place.in_quote) {
    if (auto c = style->color("quote.color")) s.color = *c;
    s.italic = style->flag("quote.italic");
  }
  if (place.color) s.color = *place.color;
  if (kind == Tag::Checkbox && level != 0) {
    s.color = text::Tokens::todo_done();
    s.struck = style->flag("done.strike");
  }
  return s;
}

// Builds the element for one text and works out what of the caret, selection, composition and find
// hits falls in it. The spec is the caller's own object: caret_here is written into it before the
// element is made from it.
text::RichTextElement Rows::text_el(BlockId id, const model::RichText& text, text::TextSpec& spec, model::Align align,
                                 std::optional<std::string> placeholder) {
  const core::Core& c = editor.engine();
  // Selection positions name the title by an empty optional, while its element carries TITLE_ID,
  // so the id is translated before any comparison.
  const std::optional<BlockId> target = id == model::TITLE_ID ? std::nullopt : std::optional<BlockId>(id);
  bool collapsed_here = false;
  std::optional<text::ByteRange> selection;
  // While whole blocks are selected, or for a ghost row, the text shows neither a caret nor a
  // selected range.
  if (c.selection().block_sel || ghost) {
    spec.caret_here = false;
  } else {
    // True also when a range is selected, as long as its head is in this text. collapsed_here is
    // the stricter test: it needs an empty selection and no cell selection.
    spec.caret_here = c.selection().head.block == target && focused;
    if (!(c.selection().anchor == c.selection().head)) {
      if (auto r = c.range_in(target, *units)) selection = text::ByteRange{r->first, r->second};
    }
    collapsed_here = c.selection().anchor == c.selection().head && c.selection().head.block == target && !c.selection().cell_sel;
  }
  // A composition is drawn in place of the text it stands in for, with the input method's
  // caret or selection in it; the document's text stays without it.
  const view::Marked* m = editor.interaction().marked && editor.interaction().marked->block == target && !ghost && !c.selection().block_sel
                              ? &*editor.interaction().marked
                              : nullptr;
  size_t ms = 0, me = 0;
  if (m) {
    // Both ends are limited to the length of the text first, so a composition recorded for a
    // longer text cannot reach past the end of this one.
    std::tie(ms, me) = text.clamp(std::min(m->start, text.size()), std::min(m->end, text.size()));
    selection.reset();
    // The composition's selection is counted from its own start, so ms is added: with ms = 4, a
    // selection of 0 to 3 becomes 4 to 7 in the shown text.
    if (m->sel_start < m->sel_end) selection = text::ByteRange{ms + m->sel_start, ms + m->sel_end};
    collapsed_here = m->sel_start == m->sel_end && c.selection().head.block == target && !c.selection().cell_sel;
  }
  // With a composition the element gets the shown text, so the offsets set on it below must count
  // in that text and not in the document's.
  text::RichTextElement el(m ? editor.shown_text(target, text) : text, id, spec, layouts);
  el.services = inline_services(editor);
  el.align = static_cast<uint8_t>(align);
  if (placeholder) el.placeholder = std::make_shared<const std::string>(std::move(*placeholder));
  el.selection = selection;
  // The 0 for a text without the head is only a filler: collapsed_here is false there, so
  // caret_shown is false too.
  el.caret = m ? ms + m->sel_end : c.selection().head.block == target ? c.selection().head.offset : 0;
  el.caret_collapsed = collapsed_here;
  if (m) el.marked = text::ByteRange{ms, ms + m->text.size()};
  el.caret_shown = collapsed_here && focused && editor.interaction().caret_visible && !editor.reading();
  if (!ghost) el.find_hits = find::find_hits(editor, id);
  if (m) {
    // Hits after the composition move with the text; one it covers is not shown.
    const size_t grow = m->text.size();
    // Ranges are half open, so a hit that ends at ms or begins at me stays. When the composition
    // replaces nothing, ms equals me and only a hit with that point strictly inside is dropped.
    std::erase_if(el.find_hits, [&](const text::FindHit& h) { return h.range.second > ms && h.range.first < me; });
    for (text::FindHit& h : el.find_hits)
      if (h.range.first >= me) {
        // With bytes 4 to 6 replaced by a composition of 5 bytes, a hit at 10 to 13 moves to 13 to
        // 16. The subtraction cannot wrap, because the hit starts at or after me.
        h.range.first = h.range.first - (me - ms) + grow;
        h.range.second = h.range.second - (me - ms) + grow;
      }
  }
  if (!ghost) el.button_preview = button::button_preview(editor, id);
  auto eq = eq_numbers->find(id);
  // A block without an entry in the table gets 0.
  el.first_equation = eq == eq_numbers->end() ? 0 : eq->second;
  return el;
}

// Draws a block as its text line, with a number box in front of a numbered heading, and its
// children below.
gui::AnyElement Rows::text_block(const Block& b, const Place& place) {
  const bool heading = b.kind.tag() == Tag::Heading;
  const uint8_t level = level_of(b);
  text::TextSpec spec = spec_for(b.kind.tag(), level, place);
  const core::Core& c = editor.engine();
  // Compares addresses, so only the single top-level block itself passes; a block nested in it
  // lies elsewhere.
  const bool only_block = c.document().blocks.size() == 1 && &c.document().blocks.front() == &b && b.children.empty();
  std::optional<std::string> placeholder;
  if (heading) {
    // An empty heading shows its level, such as H2, whether or not the caret is in it. Other
    // blocks get the input hint only outside tables, with no slash or mention menu open, and with
    // the caret in them or as the only block.
    if (b.text.empty()) placeholder = "H" + std::to_string(level);
  } else if (!place.in_table && b.text.empty() && !editor.menus().slash() && !editor.menus().mention()) {
    bool caret_here = focused && !c.selection().block_sel && c.selection().anchor == c.selection().head && c.selection().head.block == std::optional<BlockId>(b.id);
    if (caret_here || only_block) placeholder = settings::label("输入“/”快速插入内容");
  }
  text::RichTextElement el = text_el(b.id, b.text, spec, b.align, std::move(placeholder));
  if (!heading && only_block && b.text.empty())
    el.placeholder_color = colors::block_placeholder.or_style(text::Tokens::text_placeholder());

  gui::AnyElement line;
  // A block that is not a heading takes end() without a lookup, so the one test below covers both
  // cases.
  auto number = heading ? editor.geometry().heading_numbers.find(b.id) : editor.geometry().heading_numbers.end();
  if (number != editor.geometry().heading_numbers.end()) {
    // The box copies the line height, size and weight of the heading, so the number lines up with
    // the heading's first line. It neither shrinks nor wraps.
    gui::Div box = gui::div()
                       .flex()
                       .flex_none()
                       .items_center()
                       .h(gui::px(spec.line_height))
                       .px_(2)
                       .mr(6)
                       .rounded(2)
                       .whitespace_nowrap()
                       .text_size(gui::px(spec.size))
                       .font_weight(spec.weight)
                       .font_family(metrics::list_number_font())
                       .text_color(colors::list_number.or_style(text::Tokens::text_caption()))
                       .child(gui::AnyElement(number->second));
    // The text takes the width the number leaves. The zero basis and zero minimum width let it
    // become narrower than its content and wrap instead of pushing the row wider.
    line = gui::AnyElement(gui::div()
                               .flex()
                               .flex_row()
                               .w_full()
                               .child(gui::AnyElement(std::move(box)))
                               .child(gui::AnyElement(gui::div()
                                                          .flex_grow(1)
                                                          .flex_shrink(1)
                                                          .flex_basis(gui::px(0))
                                                          .min_w(gui::px(0))
                                                          .child(gui::AnyElement(std::move(el))))));
  } else {
    line = gui::AnyElement(std::move(el));
  }
  return gui::AnyElement(gui::div().w_full().child(std::move(line)).child(children_of(b, place)));
}

}  // namespace editor::render
