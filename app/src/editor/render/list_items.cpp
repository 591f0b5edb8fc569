// Bulleted, numbered and to-do items: a marker column beside the item's text, the item's
// children below. Numbers count over the preceding numbered siblings; a press on a number
// opens the numbering menu, a press on a box ticks or unticks the item.
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <string>
#include <vector>

#include "editor/render/list_items.h"
#include "editor/render/reading.h"
#include "editor/view/numbering.h"
#include "editor/render/rows.h"
#include "editor/view/render.h"
#include "engine/numbering.h"
#include "text/text_element.h"
#include "text/text_system.h"
#include "cached.h"
#include "themes/colors.h"
#include "themes/metrics.h"
#include "themes/editor_theme.h"
#include "themes/look.h"
#include "themes/theme.h"
#include "themes/tovik_theme.h"
#include "ui/editor_ui.h"

namespace editor::render {

namespace {

using Tag = model::BlockKind::Tag;


// The unticked box's fill in dark mode, fixed in both looks.
gui::Hsla dark_box() { return colors::todo_box_fill_dark(); }

// The least width of a number box, and the room right of it.
constexpr float NUMBER_MIN_W = 18;
// Counted into number_column's result and also set as the marker's right margin in list_item; the
// two uses must stay equal for the number to fit its column.
constexpr float NUMBER_GAP = 6;

bool numbered(const Block& b) { return b.kind.tag() == Tag::Numbered; }

}  // namespace

// Keeps the tick at 13/17 of the box in whole pixels: a 17 px box gets 13, a 16 px box gets 12.
float tick_size(float box) { return std::round(box * 13.f / 17.f); }

// Returns one width for the whole run of adjacent numbered siblings, so the text of items 9 and 10
// starts at the same x. The result comes from two caches in turn, and the markers are shaped only
// when both miss.
float number_column(view::Editor& e, const std::vector<Block>& siblings, size_t index, size_t depth, float font_size,
                    gui::App& app) {
  // An index out of range or an item of another kind gets the smallest column, 18 + 6 = 24.
  if (index >= siblings.size() || !numbered(siblings[index])) return NUMBER_MIN_W + NUMBER_GAP;
  // The run is the half-open range from first to end; a sibling of any other kind ends it on
  // either side.
  size_t first = index, end = index + 1;
  while (first > 0 && numbered(siblings[first - 1])) --first;
  while (end < siblings.size() && numbered(siblings[end])) ++end;
  const bool tv = themes::tovik();
  PageState& page = e.page_writer().page;

  // In one engine version a run is looked up by its first item; across versions by what its
  // numbers follow from (its length and start numbers), so typing in a long list measures it
  // once.
  const uint64_t version = e.engine().version();
  if (page.number_columns.version != version) {
    page.number_columns.version = version;
    // Only the lookup by first item is dropped on a new version. The widths keyed by shape
    // survive, because an edit to an item's text does not alter its number.
    page.number_columns.runs.clear();
  }
  // Depth, font size and the look all affect how wide a marker is, so they enter both keys.
  gui::KeyHasher style_key;
  style_key.add(depth).add(font_size).add(tv);
  gui::KeyHasher run_key = style_key;
  // Keyed by the run's first item, so every item of the run finds the same entry and a long list
  // is measured once, not once per row.
  run_key.add(siblings[first].id);
  if (auto it = page.number_columns.runs.find(run_key.value()); it != page.number_columns.runs.end()) return it->second;
  gui::KeyHasher shape_key = style_key;
  shape_key.add(end - first);
  for (size_t i = first; i < end; ++i) {
    const auto& seq = siblings[i].kind.get_if<model::BlockKind::Numbered>()->seq;
    // Whether a start number exists is hashed separately from its value, so an explicit 0 differs
    // from none.
    shape_key.add(seq.has_value()).add(seq.value_or(0));
  }
  auto& widths = page.number_columns.widths;
  if (auto it = widths.find(shape_key.value()); it != widths.end()) {
    // Copied to the faster lookup, so the remaining items of this run need not walk the whole run
    // to build the shape key again.
    page.number_columns.runs.emplace(run_key.value(), it->second);
    return it->second;
  }

  gui::TextStyle style;
  style.font_family = metrics::list_number_font(tv);
  style.font_size = font_size;
  gui::TextSystem& shaper = gui::text_system(app);
  float widest = 0;
  uint32_t n = core::ordered_number(siblings, first);
  std::string last;
  for (size_t i = first; i < end; ++i) {
    if (i > first) {
      const auto& seq = siblings[i].kind.get_if<model::BlockKind::Numbered>()->seq;
      // An explicit start number restarts the count, otherwise it goes up by one and stops at the
      // largest value instead of wrapping to 0. A run starting at 1 with a 7 set on its third item
      // reads 1, 2, 7, 8.
      n = seq ? *seq : (n == UINT32_MAX ? n : n + 1);
    }
    std::string marker = core::ordered_marker(n, depth);
    if (marker == last) continue;  // a count held at its largest value
    // Every distinct marker is measured, because the last one need not be the widest: a later item
    // may restart at a small number.
    widest = std::max(widest, shaper.shape_line(marker, font_size, gui::runs_for_style(style, marker.size(), {})).layout.width);
    last = std::move(marker);
  }
  // Padding is counted on both sides and the sum rounded up so the marker is not squeezed by a
  // fraction of a pixel. With a text width of 20.3 and a pad of 4, 28.3 becomes 29, and the gap
  // makes it 35.
  const float column = std::max(NUMBER_MIN_W, std::ceil(widest + 2 * metrics::list_number_pad(tv))) + NUMBER_GAP;
  // At its limit the shape cache is emptied as a whole; that costs only a new measurement, since
  // entries can be recomputed at any time.
  if (widths.size() >= NumberColumns::CAP) widths.clear();
  widths.emplace(shape_key.value(), column);
  page.number_columns.runs.emplace(run_key.value(), column);
  return column;
}

void press_number(view::Editor& e, BlockId id, uint32_t depth, gui::Point pointer, gui::Window& window,
                  view::Editor::Cx& cx) {
  numbering::open_menu(e, id, depth, pointer, window, cx);
}

void press_todo(view::Editor& e, BlockId id, gui::Window& window, view::Editor::Cx& cx) {
  // Reading mode refuses the edit before anything is recorded: no checkpoint, no change.
  if (e.reading()) {
    reading::refuse_read_only(e, cx);
    return;
  }
  // Focus goes to the editor first, then the edit is made, and changed() comes last so that it
  // sees the finished toggle.
  window.focus(e.focus_handle());
  e.edit().toggle_todo(id);
  e.changed(window, cx);
}

// Picks the marker by the block's kind, sets it in a column one text line high, and places the
// text beside it. Any kind other than bulleted or numbered is drawn as a to-do. The siblings are
// needed because a number and its column width depend on the neighbours, not on the block alone.
gui::AnyElement Rows::list_item(const Block& b, const std::vector<Block>& siblings, size_t index, const Place& place) {
  const bool tv = themes::tovik();
  const Tag tag = b.kind.tag();
  const uint8_t level = level_of(b);
  text::TextSpec spec = spec_for(tag, level, place);
  const float line = spec.line_height;
  auto style = editor_theme::style();
  const core::Core& c = editor.engine();
  // True only for a collapsed caret in this very block while the editor has focus. A range, a
  // block selection or a caret in a child item does not count.
  const bool caret_inside = focused && !c.selection().block_sel && c.selection().anchor == c.selection().head && c.selection().head.block == std::optional<BlockId>(b.id);
  gui::WeakEntity<view::Editor> weak = cx.weak();
  const BlockId id = b.id;

  gui::AnyElement marker;
  if (tag == Tag::Bulleted) {
    const gui::Hsla color =
        colors::list_marker.or_style(tv, style->color("bullet.color").value_or(text::Tokens::text()));
    gui::Div dot = gui::div().flex_none();
    // The shape repeats every three levels: a filled disc, a ring, then a square, so depth 3 shows
    // the disc again.
    switch (place.depth % 3) {
      case 0: {
        const float s = metrics::list_bullet(tv);
        dot = std::move(dot).w(gui::px(s)).h(gui::px(s)).rounded(9999).bg(color);
        break;
      }
      case 1: {
        const float s = metrics::list_bullet(tv);
        dot = std::move(dot).w(gui::px(s)).h(gui::px(s)).rounded(9999).border(1).border_color(color);
        break;
      }
      default: {
        const float s = metrics::list_square_bullet(tv);
        dot = std::move(dot).w(gui::px(s)).h(gui::px(s)).bg(color);
        if (!tv) dot = std::move(dot).rounded(1);
        break;
      }
    }
    // The 18 px box and 6 px margin add up to 24, the same as the narrowest number column, so
    // bulleted and short numbered items align.
    marker = gui::AnyElement(gui::div()
                                 .flex()
                                 .flex_row()
                                 .items_center()
                                 .w(gui::px(18))
                                 .pl(metrics::list_bullet_pad(tv))
                                 .mr(6)
                                 .child(gui::AnyElement(std::move(dot))));
  } else if (tag == Tag::Numbered) {
    // Computed from the siblings at each draw, so inserting or removing an item renumbers those
    // below without touching their blocks.
    const uint32_t n = core::ordered_number(siblings, index);
    const uint32_t depth = place.depth;
    const gui::Hsla hover = colors::list_marker_hover.or_style(tv, text::Tokens::fill_hover());
    marker = gui::AnyElement(
        gui::div()
            .id(gui::ElementId("ordered-number", int64_t(id)))
            .flex()
            .items_center()
            .justify_center()
            .rounded(3)
            .min_w(gui::px(NUMBER_MIN_W))
            .px_(metrics::list_number_pad(tv))
            .mr(NUMBER_GAP)
            .cursor_pointer()
            .whitespace_nowrap()
            .font_family(metrics::list_number_font(tv))
            .text_size(gui::px(spec.size))
            .text_color(colors::list_marker.or_style(tv, style->color("number.color").value_or(text::Tokens::text())))
            .hover([hover](gui::StyleRefinement& s) { s.bg(hover); })
            .on_mouse_down(gui::MouseButton::Left,
                           [weak, id, depth](const gui::MouseDownEvent& ev, gui::Window& w, gui::App& app) {
                             // Keeps the press from reaching the handlers around the marker, which
                             // could otherwise move the caret as well.
                             w.stop_propagation();
                             weak.update(app, [&](view::Editor& e, view::Editor::Cx& ecx) {
                               press_number(e, id, depth, ev.position, w, ecx);
                             });
                           })
            .child(gui::AnyElement(core::ordered_marker(n, place.depth))));
  } else {
    // For a to-do the block's level holds the ticked state: 0 is open, anything else is done.
    const bool done = level != 0;
    const float side = metrics::todo_size.or_style(tv, style->num("task.size"));
    const float radius = metrics::todo_radius.or_style(tv, style->num("task.radius"));
    const gui::Hsla unticked_fill = theme::dark() ? dark_box() : colors::todo_box_fill.or_style(tv, text::Tokens::bg_body());
    const gui::Hsla unticked_border = colors::todo_box_border.or_style(tv, text::Tokens::todo_box());
    const gui::Hsla ticked = style->color("task.checked").value_or(text::Tokens::primary());
    gui::Div box = gui::div()
                       .id(gui::ElementId("todo", int64_t(id)))
                       .flex()
                       .flex_none()
                       .items_center()
                       .justify_center()
                       .w(gui::px(side))
                       .h(gui::px(side))
                       .mr(8)
                       .rounded(radius)
                       .border(1)
                       .cursor_pointer();
    // The tovik look keeps the plain border and fill even when ticked, so there only the tick mark
    // shows the state; the other look fills the whole box.
    if (done && !tv) box = std::move(box).border_color(ticked).bg(ticked);
    else box = std::move(box).border_color(unticked_border).bg(unticked_fill);
    // In the tovik look the border reacts in both states. In the other look only an open box does,
    // since a ticked one already has border and fill in a single colour.
    if (tv) {
      const gui::Hsla h = colors::todo_box_hover();
      box = std::move(box).hover([h](gui::StyleRefinement& s) { s.border_color(h); });
    } else if (!done) {
      const gui::Hsla h = text::Tokens::primary();
      box = std::move(box).hover([h](gui::StyleRefinement& s) { s.border_color(h); });
    }
    if (done) {
      const gui::Hsla tick = colors::todo_check.or_style(tv, style->color("task.check").value_or(colors::todo_check_default()));
      // The other look derives the tick from the box side, so a different box size in the style
      // scales both.
      box = std::move(box).child(gui::AnyElement(editor_ui::icon("todo-check", tick, metrics::todo_tick.or_style(tv, tick_size(side)))));
    }
    box = std::move(box).on_mouse_down(gui::MouseButton::Left,
                                       [weak, id](const gui::MouseDownEvent&, gui::Window& w, gui::App& app) {
                                         w.stop_propagation();
                                         weak.update(app, [&](view::Editor& e, view::Editor::Cx& ecx) {
                                           press_todo(e, id, w, ecx);
                                         });
                                       });
    marker = gui::AnyElement(std::move(box));
  }

  // The column is as high as one line of the item's text, not the whole row, so the marker stays
  // centred on the first line when the text wraps.
  gui::Div column = gui::div().flex().flex_row().flex_none().items_center().h(gui::px(line));
  // Numbers are pushed right against the text within the run's shared width, so a short number
  // lines up with the longest one at its right edge.
  if (tag == Tag::Numbered)
    column = std::move(column)
                 .justify_end()
                 .min_w(gui::px(number_column(editor, siblings, index, place.depth, spec.size, cx.app())));
  column = std::move(column).child(std::move(marker));
  gui::Div row = gui::div().id(gui::ElementId("row", int64_t(id))).flex().flex_row().w_full();
  // The row fill appears on hover whether or not the item is ticked, and stays on while the caret
  // is in the item.
  if (tag == Tag::Checkbox) {
    const gui::Hsla area = colors::todo_done_area.or_style(tv, text::Tokens::block_bg_area());
    row = std::move(row)
              .mx(metrics::todo_done_margin(tv))
              .px_(metrics::todo_done_pad(tv))
              .rounded(metrics::todo_done_radius(tv))
              .hover([area](gui::StyleRefinement& s) { s.bg(area); });
    if (caret_inside) row = std::move(row).bg(area);
  }
  // The text takes all the width beside the marker. With a zero basis and zero minimum, a long
  // line wraps there instead of pushing the row wider.
  row = std::move(row)
            .child(gui::AnyElement(std::move(column)))
            .child(gui::AnyElement(gui::div()
                                       .flex_grow(1)
                                       .flex_shrink(1)
                                       .flex_basis(gui::px(0))
                                       .min_w(gui::px(0))
                                       .child(gui::AnyElement(text_el(b.id, b.text, spec, b.align, std::nullopt)))));
  // Children are placed after the row, not inside it, so the to-do fill and its hover cover only
  // the item's own text.
  return gui::AnyElement(gui::div().w_full().child(gui::AnyElement(std::move(row))).child(children_of(b, place)));
}

}  // namespace editor::render
