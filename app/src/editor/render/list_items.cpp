// Bulleted, numbered and to-do items: a marker column beside the item's text, the item's
// children below. Numbers count over the preceding numbered siblings; a press on a number
// opens the numbering menu, a press on a box ticks or unticks the item.
#include <cmath>

#include "editor/render/list_items.h"
#include "editor/render/reading.h"
#include "editor/view/numbering.h"
#include "editor/render/rows.h"
#include "editor/view/render.h"
#include "engine/numbering.h"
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

}  // namespace

float tick_size(float box) { return std::round(box * 13.f / 17.f); }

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
  window.focus(e.focus_handle());
  e.edit().toggle_todo(id);
  e.changed(window, cx);
}

gui::AnyElement Rows::list_item(const Block& b, const std::vector<Block>& siblings, size_t index, const Place& place) {
  const bool tv = themes::tovik();
  const Tag tag = b.kind.tag();
  const uint8_t level = level_of(b);
  text::TextSpec spec = spec_for(tag, level, place);
  const float line = spec.line_height;
  auto style = editor_theme::style();
  const core::Core& c = editor.engine();
  const bool caret_inside = focused && !c.selection().block_sel && c.selection().anchor == c.selection().head && c.selection().head.block == std::optional<BlockId>(b.id);
  gui::WeakEntity<view::Editor> weak = cx.weak();
  const BlockId id = b.id;

  gui::AnyElement marker;
  if (tag == Tag::Bulleted) {
    const gui::Hsla color =
        colors::list_marker.or_style(tv, style->color("bullet.color").value_or(text::Tokens::text()));
    gui::Div dot = gui::div().flex_none();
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
    marker = gui::AnyElement(gui::div()
                                 .flex()
                                 .flex_row()
                                 .items_center()
                                 .w(gui::px(18))
                                 .pl(metrics::list_bullet_pad(tv))
                                 .mr(6)
                                 .child(gui::AnyElement(std::move(dot))));
  } else if (tag == Tag::Numbered) {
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
            .min_w(gui::px(18))
            .px_(metrics::list_number_pad(tv))
            .mr(6)
            .cursor_pointer()
            .whitespace_nowrap()
            .font_family(metrics::list_number_font(tv))
            .text_size(gui::px(spec.size))
            .text_color(colors::list_marker.or_style(tv, style->color("number.color").value_or(text::Tokens::text())))
            .hover([hover](gui::StyleRefinement& s) { s.bg(hover); })
            .on_mouse_down(gui::MouseButton::Left,
                           [weak, id, depth](const gui::MouseDownEvent& ev, gui::Window& w, gui::App& app) {
                             w.stop_propagation();
                             weak.update(app, [&](view::Editor& e, view::Editor::Cx& ecx) {
                               press_number(e, id, depth, ev.position, w, ecx);
                             });
                           })
            .child(gui::AnyElement(core::ordered_marker(n, place.depth))));
  } else {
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
    if (done && !tv) box = std::move(box).border_color(ticked).bg(ticked);
    else box = std::move(box).border_color(unticked_border).bg(unticked_fill);
    if (tv) {
      const gui::Hsla h = colors::todo_box_hover();
      box = std::move(box).hover([h](gui::StyleRefinement& s) { s.border_color(h); });
    } else if (!done) {
      const gui::Hsla h = text::Tokens::primary();
      box = std::move(box).hover([h](gui::StyleRefinement& s) { s.border_color(h); });
    }
    if (done) {
      const gui::Hsla tick = colors::todo_check.or_style(tv, style->color("task.check").value_or(colors::todo_check_default()));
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

  gui::Div column = gui::div().flex().flex_row().flex_none().items_center().h(gui::px(line)).child(std::move(marker));
  gui::Div row = gui::div().id(gui::ElementId("row", int64_t(id))).flex().flex_row().w_full();
  if (tag == Tag::Checkbox) {
    const gui::Hsla area = colors::todo_done_area.or_style(tv, text::Tokens::block_bg_area());
    row = std::move(row)
              .mx(metrics::todo_done_margin(tv))
              .px_(metrics::todo_done_pad(tv))
              .rounded(metrics::todo_done_radius(tv))
              .hover([area](gui::StyleRefinement& s) { s.bg(area); });
    if (caret_inside) row = std::move(row).bg(area);
  }
  row = std::move(row)
            .child(gui::AnyElement(std::move(column)))
            .child(gui::AnyElement(gui::div()
                                       .flex_grow(1)
                                       .flex_shrink(1)
                                       .flex_basis(gui::px(0))
                                       .min_w(gui::px(0))
                                       .child(gui::AnyElement(text_el(b.id, b.text, spec, b.align, std::nullopt)))));
  return gui::AnyElement(gui::div().w_full().child(gui::AnyElement(std::move(row))).child(children_of(b, place)));
}

}  // namespace editor::render
