// The column grid: child columns side by side (stacked below 578 px), each over a
// background that shows while the grid is active, with a gap after every column that
// shows a resize line with its handle and an add-column button on demand.
#include <algorithm>
#include <chrono>

#include "anchored.h"
#include "animation.h"
#include "base/localize.h"
#include "deferred.h"
#include "editor/render/grid.h"
#include "editor/render/grid_ui.h"
#include "editor/render/reading.h"
#include "editor/render/rows.h"
#include "editor/view/render.h"
#include "themes/colors.h"
#include "themes/editor_theme.h"
#include "themes/theme.h"
#include "themes/tovik_theme.h"
#include "ui/tip.h"

namespace editor::render {

namespace {

using Tokens = text::Tokens;
using grid::GapZone;
using grid::HotGap;

// The gap's hover listener: enter names the zone, leave clears it only when still named.
std::function<void(bool, gui::Window&, gui::App&)> gap_hover(gui::WeakEntity<view::Editor> weak, HotGap zone) {
  // The listener holds the editor weakly, so an element left from an earlier frame does not keep
  // it alive. The comparison on leave matters when the pointer crosses from one zone to another:
  // if the new zone's enter arrives first, the old zone's late leave must not wipe it.
  return [weak, zone](bool in, gui::Window&, gui::App& app) {
    weak.update(app, [&](view::Editor& e, view::Editor::Cx& cx) {
      if (in) {
        grid::ui(e).hot_gap = zone;
        cx.notify();
      } else if (grid::ui(e).hot_gap == std::optional<HotGap>(zone)) {
        grid::ui(e).hot_gap.reset();
        cx.notify();
      }
    });
  };
}

// A column with nothing drawn in it: no blocks, or only empty paragraphs.
bool column_blank(const Block& col) {
  // all_of is true for an empty list, so a column without children counts as blank without a
  // separate test.
  return std::all_of(col.children.begin(), col.children.end(), [](const Block& b) { return model::is_empty_paragraph(b); });
}

}  // namespace

// Builds the columns in order and, when wide, puts a gap element after each. The hover and press
// listeners only change GridUi or the document; the next draw reads that state back through
// grid_ratios and hot_gap, so nothing here moves an element directly.
gui::AnyElement Rows::grid(const Block& b, const Place& place) {
  view::Editor& e = editor;
  const core::Core& c = e.engine();
  const BlockId gid = b.id;
  const size_t n = b.children.size();
  gui::WeakEntity<view::Editor> weak = cx.weak();
  // The choice depends on the width given to this grid, not on the window, so a grid in a narrow
  // place stacks even in a large window.
  const bool wide = place.width >= grid::STACK_BELOW;
  const std::vector<float> ratios = grid::grid_ratios(e, b, cx.app().now());
  // These are the content widths handed to nested blocks, while the shares below drive the flex
  // layout. Both come from the same ratios and must agree, or content would be laid out for a
  // width its column does not have.
  const std::vector<float> widths = grid::column_widths(ratios, place.width, place.top_level);
  const std::vector<float> share = grid::shares(ratios);

  const bool dragging = grid::ui(e).col_drag && grid::ui(e).col_drag->grid == gid;
  // The cases are ordered by priority. Reading mode switches the fill off outright, a drag or a
  // hovered gap of this grid switches it on, and a block selection suppresses it before the caret
  // is considered. Otherwise the grid is active while the selection head lies in one of its
  // blocks.
  bool active;
  if (e.reading()) active = false;
  else if (dragging) active = true;
  else if (grid::ui(e).hot_gap && grid::ui(e).hot_gap->grid == gid) active = true;
  else if (c.selection().block_sel) active = false;
  else active = c.selection().head.block && grid::contains(b, *c.selection().head.block);

  // The group name carries the grid's id, so hovering anywhere in this grid lights all its columns
  // and leaves other grids alone.
  const std::string group = "grid-" + std::to_string(gid);
  gui::Div box = gui::div().relative().group(group).flex();
  box = wide ? std::move(box).flex_row() : std::move(box).flex_col();
  // Pulls a top-level grid out by the 2 px side padding of its outer columns, so their content
  // lines up with the surrounding blocks. column_widths adds the matching 4 px.
  if (place.top_level) box = std::move(box).mx(-2);

  for (size_t i = 0; i < n; ++i) {
    const Block& col = b.children[i];
    // The zero minimum width lets a column shrink below its content's natural width; otherwise a
    // long word could upset the ratios.
    gui::Div column = gui::div().relative().flex().flex_col().min_w(gui::px(0)).px_(2);
    if (wide) {
      // With a zero basis, the room left after the 20 px gaps is split purely by share. In a
      // nested grid 600 px wide with shares 0.25 and 0.75, 580 px split into 145 and 435, which
      // leaves 141 and 431 of content after the padding, just as column_widths computes.
      column = std::move(column).flex_basis(gui::px(0)).flex_grow(share[i]).flex_shrink(1);
    } else if (i > 0 && !col.children.empty()) {
      // When stacked, a later column is spaced like the block it starts with; the first column
      // adds no margin of its own.
      column = std::move(column).mt(margins(col.children.front(), place).first);
    }
    // The fill reaches 4 px beyond the column on each side without taking part in the layout. It
    // is added before the content so that it paints beneath it.
    gui::Div bg = gui::div().absolute().inset(gui::px(-4)).rounded(5);
    // An empty column keeps its fill: without it an empty grid shows nothing until hovered.
    if (active || (!e.reading() && column_blank(col))) bg = std::move(bg).bg(Tokens::block_bg_area());
    else if (!e.reading()) bg = std::move(bg).group_hover(group, [](gui::StyleRefinement& s) { s.bg(Tokens::block_bg_area()); });
    column = std::move(column).child(gui::AnyElement(std::move(bg)));
    // The place is copied so depth and other settings carry over, while the width becomes the
    // column's own and nested blocks learn that they are no longer at top level.
    Place inner = place;
    inner.width = wide ? widths[i] : place.width;
    inner.top_level = false;
    inner.in_column = true;
    column = std::move(column).child(blocks(col.children, inner));
    const BlockId cid = col.id;
    // An invisible canvas covering the column writes its laid-out rectangle to the shared map
    // under the column's id. The callback runs after this method has returned, so it holds the map
    // by shared pointer.
    std::shared_ptr<view::BoundsMap> map = bounds;
    column = std::move(column).child(gui::AnyElement(
        gui::canvas([map, cid](gui::Bounds bb, gui::Window&, gui::App&) { (*map)[cid] = bb; },
                    [](gui::Bounds, gui::Window&, gui::App&) {})
            .absolute()
            .top(gui::px(0))
            .left(gui::px(0))
            .size_full()));
    if (dragging) {
      gui::Div badge = gui::div()
                           .px_(5)
                           .rounded(6)
                           .bg(colors::grid_drag_badge())
                           .font_family(".SystemUIFont")
                           .text_size(11)
                           .line_height(18)
                           .whitespace_nowrap()
                           .text_color(editor_theme::Theme::bg_body())
                           .child(gui::AnyElement(grid::percent(ratios, i)));
      // The badge hangs from a zero-sized box in the top right corner, so it takes no room in the
      // column. Its own top right corner is pinned there and it grows leftwards; deferring it
      // paints it over the neighbouring content.
      column = std::move(column).child(gui::AnyElement(
          gui::div().absolute().top(gui::px(-2)).right(gui::px(-2)).w(gui::px(0)).h(gui::px(0)).child(
              gui::AnyElement(gui::deferred(gui::AnyElement(gui::anchored()
                                                                .position_mode(gui::AnchoredPositionMode::Local)
                                                                .position(gui::Point{0, 0})
                                                                .anchor(gui::Corner::TopRight)
                                                                .child(gui::AnyElement(std::move(badge)))))
                                  .priority(4)))));
    }
    if (wide) {
      // This filler takes the height left below a column's blocks when a neighbour is taller. A
      // press there puts the caret at the column's end; stopping propagation keeps an outer
      // handler from treating the same press differently.
      column = std::move(column).child(gui::AnyElement(
          gui::div().flex_1().on_mouse_down(gui::MouseButton::Left, [weak, cid](const gui::MouseDownEvent&, gui::Window& w,
                                                                                gui::App& app) {
            w.stop_propagation();
            weak.update(app, [&](view::Editor& ed, view::Editor::Cx& cx2) {
              ed.edit().focus_column_end(cid);
              w.focus(ed.focus_handle());
              ed.changed(w, cx2);
            });
          })));
    }
    box = std::move(box).child(gui::AnyElement(std::move(column)));
    // Stacked columns have no gap between them, so neither resizing nor adding is offered below
    // the threshold.
    if (!wide) continue;

    // The gap after column i.
    const int64_t key = int64_t(gid * 16 + i);
    const bool last = i + 1 == n;
    // This asks about a drag in any grid, unlike dragging, which is about this one. While one
    // runs, no other gap highlights or offers its button.
    const bool no_drag = !grid::ui(e).col_drag;
    const bool dragged = dragging && grid::ui(e).col_drag->index == i;
    const bool hot = grid::ui(e).hot_gap && grid::ui(e).hot_gap->grid == gid && grid::ui(e).hot_gap->index == i;
    const bool add_hot = hot && grid::ui(e).hot_gap->zone == GapZone::Add && no_drag;
    // The dragged gap stays visible even when the pointer has left it, as happens when the
    // boundary stops at its limit.
    const bool strip_shown = (hot || dragged) && !e.interaction().selecting && !e.reading();
    const std::string hs_group = "gap-hs-" + std::to_string(key);

    gui::Div line = gui::div().w(gui::px(2)).flex_1().min_h(gui::px(26)).rounded(2);
    // After the last column there is no pair to resize, so the line gets no colour and the zone no
    // press handler; the gap there serves only the add button.
    if (!last) {
      // A drag or a hovered add button forces the accent colour. Otherwise the line is grey and
      // turns to the accent only under the pointer, and not while some boundary is being dragged.
      if (dragged || add_hot) line = std::move(line).bg(Tokens::primary_500());
      else {
        line = std::move(line).bg(editor_theme::Theme::line_border());
        if (no_drag) line = std::move(line).group_hover(hs_group, [](gui::StyleRefinement& s) { s.bg(Tokens::primary_500()); });
      }
    }
    gui::Div zone = gui::div()
                        .id({"gap-hot", key})
                        .group(hs_group)
                        .flex_1()
                        .min_h(gui::px(26))
                        .w_full()
                        .pt(4)
                        .pb(4)
                        .pl(5)
                        .pr(5)
                        .flex()
                        .flex_col()
                        .items_center()
                        .justify_center()
                        .child(gui::AnyElement(std::move(line)));
    if (!last)
      zone = std::move(zone)
                 .cursor(gui::CursorStyle::ResizeLeftRight)
                 .on_mouse_down(gui::MouseButton::Left, [weak, gid, i](const gui::MouseDownEvent& ev, gui::Window& w,
                                                                      gui::App& app) {
                   // Stopped before the reading check, so a refused press does not go on to place
                   // a caret or start a selection either.
                   w.stop_propagation();
                   weak.update(app, [&](view::Editor& ed, view::Editor::Cx& cx2) {
                     // Reading mode starts nothing: no checkpoint, so the redo list survives.
                     if (ed.reading()) {
                       reading::refuse_read_only(ed, cx2);
                       return;
                     }
                     // Only the starting point is recorded here; the ratios change later in
                     // col_drag_to, measured from this x.
                     grid::start_col_drag(ed, gid, i, ev.position.x);
                     cx2.notify();
                   });
                 });
    // With the add button hovered, the line grows from 8 px inside the grid to 6 px above and 14
    // px below it, previewing where the new column would go.
    gui::Div frame = gui::div()
                         .absolute()
                         .left(gui::px(0))
                         .right(gui::px(0))
                         .top(gui::px(add_hot ? -6.f : 8.f))
                         .bottom(gui::px(add_hot ? -14.f : 8.f))
                         .flex()
                         .flex_col()
                         .justify_center()
                         .child(gui::AnyElement(std::move(zone)));
    // The strip is hidden by opacity rather than left out, because its own hover listener sets
    // hot_gap and so makes it appear. Leaving it out while not hovered would mean it could never
    // be shown.
    gui::Div strip = gui::div()
                         .id({"gap-strip", key})
                         .absolute()
                         .top(gui::px(0))
                         .bottom(gui::px(0))
                         .left(gui::px(4))
                         .w(gui::px(12))
                         .cursor(gui::CursorStyle::Arrow)
                         .opacity(strip_shown ? 1.f : 0.f)
                         .on_hover(gap_hover(weak, HotGap{gid, i, GapZone::Strip}))
                         .child(gui::AnyElement(std::move(frame)));
    // A grid with ten columns offers no further one, and the button is also gone during a drag so
    // it cannot catch the pointer.
    if (n < 10 && no_drag) {
      gui::Div add = gui::div()
                         .id({"gap-add", key})
                         .absolute()
                         .top(gui::px(-15))
                         .left(gui::px(-2))
                         .w(gui::px(16))
                         .h(gui::px(16))
                         .flex()
                         .items_center()
                         .justify_center()
                         .cursor(gui::CursorStyle::PointingHand)
                         .on_hover(gap_hover(weak, HotGap{gid, i, GapZone::Add}))
                         .on_mouse_down(gui::MouseButton::Left, [weak, gid, i](const gui::MouseDownEvent&, gui::Window& w,
                                                                              gui::App& app) {
                           w.stop_propagation();
                           // The button after column i inserts at i + 1, so the button after the
                           // last column appends.
                           weak.update(app, [&](view::Editor& ed, view::Editor::Cx& cx2) { grid::add_column(ed, gid, i + 1, w, cx2); });
                         });
      if (add_hot) {
        gui::Svg icon = gui::svg().path("editor-icons/column-add.svg").absolute().text_color(Tokens::primary_500());
        // The icon grows around a fixed centre at (8, 4): at t = 0.5 it sits at left 2.5, top -2
        // and measures 11 by 12, at t = 1 at left -3, top -8 with 22 by 24. Offsets and sizes must
        // change together or it would drift while growing.
        add = std::move(add).child(gui::AnyElement(gui::animate(
            std::move(icon), gui::ElementId{"gap-add-pin", key},
            gui::Animation{std::chrono::milliseconds(150), gui::easing::linear}, [](gui::Svg s, float t) {
              return std::move(s)
                  .top(gui::px(4 - 12 * t))
                  .left(gui::px(8 - 11 * t))
                  .w(gui::px(22 * t))
                  .h(gui::px(24 * t))
                  .opacity(t);
            })));
      } else {
        // At rest the button is just a small dot, seen only while the strip around it is shown.
        add = std::move(add).child(
            gui::AnyElement(gui::div().w(gui::px(3)).h(gui::px(3)).rounded(9999).bg(colors::grid_add_dot())));
      }
      strip = std::move(strip).child(gui::AnyElement(ui::tip_above(std::move(add), settings::localize("新增分栏"))));
    }
    gui::Div gap = gui::div().id({"gap", key});
    // The last gap is laid over the space right of the grid and takes no width, so n columns share
    // the width with n - 1 gaps, as column_widths assumes. The others must not shrink, or that sum
    // would be off.
    gap = last ? std::move(gap).absolute().top(gui::px(0)).bottom(gui::px(0)).left(gui::pct(100))
               : std::move(gap).relative().w(gui::px(20)).flex_none();
    if (last) gap = std::move(gap).w(gui::px(20));
    box = std::move(box).child(gui::AnyElement(std::move(gap).child(gui::AnyElement(std::move(strip)))));
  }
  return gui::AnyElement(std::move(box));
}

}  // namespace editor::render
