// The table block: a grid of cells with merged cells, header tint and rounded outer corners;
// bars above the columns and left of the rows that select lines and start moves, insert
// buttons on their boundaries, a resize handle on every column, the live previews of a
// width drag and a move, and a scroll viewport for tables wider than the page. Drawing
// records the bars' bounds for the next frame's pointer handling.
#include <algorithm>
#include <chrono>
#include <cmath>

#include "animation.h"
#include "base/localize.h"
#include "editor/blocks/table_ui.h"
#include "editor/render/reading.h"
#include "editor/render/table.h"
#include "editor/view/captions.h"
#include "editor/view/long_table.h"
#include "editor/render/rows.h"
#include "editor/view/render.h"
#include "themes/colors.h"
#include "themes/metrics.h"
#include "themes/editor_theme.h"
#include "themes/look.h"
#include "ui/tip.h"

namespace editor::render {

namespace {

using Tokens = text::Tokens;
using table::InsertHover;

// A canvas over the whole parent that stores its bounds at prepaint.
gui::AnyElement bounds_canvas(std::function<void(gui::Bounds)> store) {
  // The canvas is absolute and fills its parent, so it takes part in no layout and the parent must
  // be the positioned box that is to be measured. The bounds are stored at prepaint, which makes
  // them readable by anything that prepaints or paints later in the same frame.
  return gui::AnyElement(gui::canvas([store = std::move(store)](gui::Bounds b, gui::Window&,
                                                                gui::App&) { store(b); },
                                     [](gui::Bounds, gui::Window&, gui::App&) {})
                             .absolute()
                             .top(gui::px(0))
                             .left(gui::px(0))
                             .size_full());
}

// The bar's insert button k: a dot that grows into the add icon while hovered.
gui::AnyElement insert_button(const gui::WeakEntity<view::Editor>& weak, BlockId t, bool column, size_t k, size_t c,
                              float bar_width, bool at_end, bool hovered) {
  const int64_t num = column ? table::col_ins_id(t, k) : table::row_ins_id(t, k);
  gui::Div b = gui::div().id({column ? "tcol-ins" : "trow-ins", num}).absolute().cursor(gui::CursorStyle::PointingHand);
  // The button's size while hovered, which is also the size the icon grows to.
  const float w = column ? 22.f : 24.f, h = column ? 24.f : 22.f;
  if (column) {
    // Button k sits on a boundary: on the left edge of bar c when k equals c, otherwise on its
    // right edge. On the last of three columns, 100 wide, button 2 gets x0 = 0 and button 3 gets
    // x0 = 100, where the hovered button starts at 89 and is centred on the boundary.
    const float x0 = k == c ? 0.f : bar_width;
    if (hovered)
      b = std::move(b).left(gui::px(x0 - 11)).top(gui::px(-15.4f)).w(gui::px(22)).h(gui::px(24));
    else
      b = std::move(b).left(gui::px(k == 0 ? -5.5f : x0 - 8.5f)).top(gui::px(-14)).w(gui::px(15)).h(gui::px(16));
  } else if (hovered) {
    b = std::move(b).left(gui::px(-15.5f)).w(gui::px(24)).h(gui::px(22));
    // A row's height is not known while the elements are built, so the button after the last row
    // hangs from the bar's bottom edge instead of being given a top offset.
    b = at_end ? std::move(b).bottom(gui::px(-10.5f)) : std::move(b).top(gui::px(-11.5f));
  } else {
    b = std::move(b).left(gui::px(-15.5f)).w(gui::px(19)).h(gui::px(15));
    b = at_end ? std::move(b).bottom(gui::px(-7)) : std::move(b).top(gui::px(-8));
  }
  if (hovered) {
    gui::Svg icon = gui::svg()
                        .path(column ? "editor-icons/column-add.svg" : "editor-icons/row-add.svg")
                        .absolute()
                        .text_color(Tokens::primary_500());
    b = std::move(b).child(gui::AnyElement(gui::animate(
        std::move(icon), gui::ElementId{"table-pin", num}, gui::Animation{std::chrono::milliseconds(200), gui::easing::linear},
        [w, h](gui::Svg s, float p) {
          // The icon grows from its centre: halfway through, the column icon is 11 by 12 at offset
          // 5.5, 6 inside the 22 by 24 button.
          return std::move(s)
              .left(gui::px((1 - p) * w / 2))
              .top(gui::px((1 - p) * h / 2))
              .w(gui::px(p * w))
              .h(gui::px(p * h));
        })));
  } else {
    b = std::move(b).child(gui::AnyElement(gui::div()
                                               .absolute()
                                               .left(gui::px(column ? 6.f : 8.f))
                                               .top(gui::px(column ? 6.6f : 6.f))
                                               .w(gui::px(3))
                                               .h(gui::px(3))
                                               .rounded(9999)
                                               .bg(Tokens::block_placeholder())));
  }
  // The handlers copy this key, because they run long after this call has returned. It names a
  // boundary and not a line, so index may equal the number of columns or rows.
  const InsertHover key{t, column, k};
  b = std::move(b)
          .on_hover([weak, key](bool in, gui::Window&, gui::App& app) {
            weak.update(app, [&](view::Editor& e, view::Editor::Cx& cx) {
              if (in) {
                table::ui(e).insert_hover = key;
                cx.notify();
              } else if (table::ui(e).insert_hover == std::optional<InsertHover>(key)) {
                // Reached only while the hover still names this button. When a neighbour has
                // already claimed it, this leave must not clear the neighbour's hover.
                table::ui(e).insert_hover.reset();
                cx.notify();
              }
            });
          })
          .on_mouse_down(gui::MouseButton::Left, [weak, key](const gui::MouseDownEvent&, gui::Window& w, gui::App& app) {
            // The button is a child of the bar, whose own press selects the line; without this
            // stop an insertion would also start a selection.
            w.stop_propagation();
            weak.update(app, [&](view::Editor& e, view::Editor::Cx& cx) {
              table::insert_table_line(e, key.table, key.column, key.index, w, cx);
            });
          });
  return gui::AnyElement(ui::tip_label(std::move(b), ui::doc_tip(settings::localize(column ? "插入列" : "插入行")),
                                       ui::TipPlacement::Above));
}

// A row never measured, before any row of the table was: one line with the cell padding.
constexpr float ROW_GUESS = 41.f;

// The identity a row's measured height is kept under: its first cell's first block.
model::BlockId row_key(const model::Table& t, size_t r) {
  // Keying by block and not by row number lets a height follow its row when rows are inserted or
  // moved above it. Covered cells are passed over. A row without a usable block gives 0, which
  // callers take as "no key": its height is neither looked up nor stored.
  for (const model::TableCell& cell : t.rows[r])
    if (!cell.is_covered() && !cell.blocks.empty()) return cell.blocks.front().id;
  return 0;
}

// Widens rows [a, b) until no merged cell crosses either end.
std::pair<size_t, size_t> close_spans(const model::Table& t, size_t a, size_t b) {
  // Needs a to be an existing row. With a cell of rowspan 3 in row 2, the range [3, 4) first grows
  // up to row 2, then down to [2, 5), and the next pass changes nothing. The loop ends because a
  // only falls, b only rises, and both stay within the table.
  const size_t m = t.row_count();
  for (bool grew = true; grew;) {
    grew = false;
    for (size_t col = 0; col < t.rows[a].size(); ++col)
      if (t.rows[a][col].is_covered()) {
        // A cell covered by a neighbour in its own row has its origin in row a, so only cells
        // merged from above move the start.
        const size_t top = t.origin(a, col).row;
        if (top < a) {
          a = top;
          grew = true;
        }
      }
    // b may grow inside this loop, and the rows it gains are scanned in the same pass. Rows gained
    // at the top wait for the next pass, which grew has already asked for.
    for (size_t r = a; r < b; ++r)
      for (const model::TableCell& cell : t.rows[r])
        if (!cell.is_covered()) {
          // A rowspan of 0 counts as one row, and a span reaching past the table's end is cut at
          // the last row.
          const size_t end = std::min(m, r + std::max<uint32_t>(cell.rowspan, 1));
          if (end > b) {
            b = end;
            grew = true;
          }
        }
  }
  return {a, b};
}

// Rows laid out in one stretch, from grid row `g` on; or a stretch left out, held open by a
// spacer of the rows' known or guessed height in grid row `g`.
struct Run {
  // The rows are half open, a included and b not. Grid rows count from 1 and row 1 holds the
  // column bars, so g is at least 2. h is set for left-out stretches only; laid-out runs take
  // their height from their cells.
  size_t a = 0, b = 0;
  int g = 0;
  float h = 0;
};

// None also stands for a selection of cells that was not made as whole rows or whole columns.
enum class LineMode { None, Rows, Cols };

// What one table shows this frame: its drawn widths and where the selection, the pointer and
// the drags are.
struct TableState {
  BlockId id = 0;
  size_t n = 0, m = 0;  // columns, rows
  // The widths as drawn, with a running resize already applied, so everything placed from them
  // follows the drag.
  std::vector<float> widths;
  float total = 0;
  // Points into the editor's current drag, whichever table that belongs to, so compare its table
  // before using it. The same holds for move; moving has that check built in.
  const table::Resize* resize = nullptr;
  bool sel_here = false;
  // Meaningful only while sel_here is set, and inclusive at all four edges.
  model::CellRange rect{};
  LineMode line_mode = LineMode::None;
  // The table toolbar's delete control under the pointer previews the deletion.
  bool danger = false;
  bool hover_here = false, drag_here = false;
  const table::Move* move = nullptr;
  bool moving = false;
  bool selected = false, show_bars = false;
  // The header row stays in view while the table scrolls under it.
  bool pinned = false;

  // Columns past the last are ignored. With widths 100, 80 and 120, the sum from 1 to 3 is 200,
  // and so is the sum from 1 to 9.
  float width_sum(size_t from, size_t to) const {
    float s = 0;
    for (size_t i = from; i < std::min(to, n); ++i) s += widths[i];
    return s;
  }
};

TableState table_state(const R& r, const Block& block, const model::Table& t) {
  const view::Editor& e = r.editor;
  const core::Core& c = e.engine();
  const table::TableUi& ui = table::ui(e);
  TableState s;
  s.id = block.id;
  s.n = t.col_count();
  s.m = t.row_count();

  // Drawn widths; a negative or NaN width draws as nothing.
  s.widths.assign(t.widths.begin(), t.widths.end());
  // The test is written as "not greater than zero" because every comparison with NaN is false; a
  // plain "less than zero" would let NaN through into the total and all positions.
  for (float& w : s.widths)
    if (!(w > 0)) w = 0;
  s.resize = ui.drag ? ui.drag->get<table::Resize>() : nullptr;
  // The dragged width has to be in place before the total is summed, or the grid's own width would
  // lag behind its columns.
  if (s.resize && s.resize->table == s.id && s.resize->column < s.n) s.widths[s.resize->column] = s.resize->width;
  for (float w : s.widths) s.total += w;

  s.sel_here = c.selection().cell_sel && c.selection().cell_sel->table == s.id;
  // An empty table has no cell to expand the selection to, so it keeps the default rectangle and
  // no line mode.
  if (s.sel_here && s.n > 0 && s.m > 0) {
    s.rect = t.expand(c.selection().cell_sel->raw(t));
    if (c.selection().cell_sel->mode == table_ops::CellSelMode::Rows) s.line_mode = LineMode::Rows;
    if (c.selection().cell_sel->mode == table_ops::CellSelMode::Cols) s.line_mode = LineMode::Cols;
  }
  // The deletion preview applies to whole selected lines; with a mere cell selection the delete
  // control changes nothing here.
  s.danger = s.line_mode != LineMode::None && ui.delete_hover;
  s.hover_here = ui.insert_hover && ui.insert_hover->table == s.id;
  s.drag_here = ui.drag && ui.drag->table() == s.id;
  s.move = ui.drag ? ui.drag->get<table::Move>() : nullptr;
  s.moving = s.move && s.move->table == s.id && s.move->moved;
  bool caret_here = false;
  if (!c.selection().block_sel && c.selection().head.block) {
    auto cell = c.cell_of(*c.selection().head.block);
    caret_here = cell && cell->table == s.id;
  }
  // The table counts as selected when it is in the block selection, or when a non-empty text
  // selection takes it in as one unit. A bare caret, where anchor equals head, never selects it.
  s.selected = r.selected->count(s.id) != 0 || (!c.selection().block_sel && c.selection().anchor != c.selection().head && c.atomic_selected(s.id, *r.units));
  // The order decides: reading mode hides the bars whatever else holds, then a selected table, a
  // drag, an insert hover, a cell selection or a focused caret shows them. Plain hovering comes
  // last and gives way while the pointer is selecting.
  if (e.reading()) s.show_bars = false;
  else if (s.selected) s.show_bars = true;
  else if (s.drag_here || s.hover_here || s.sel_here || (r.focused && caret_here)) s.show_bars = true;
  else if (e.interaction().hovered == std::optional<BlockId>(s.id)) s.show_bars = !e.interaction().selecting;

  // Only row 0 is ever pinned, even with more header rows. A cell in it that spans two or more
  // rows turns pinning off, since sliding row 0 down would drag that cell over body rows it is
  // merged with.
  s.pinned = t.header_rows > 0 && s.m > 0;
  if (s.pinned)
    for (const model::TableCell& cell : t.rows[0])
      if (!cell.is_covered() && cell.rowspan >= 2) s.pinned = false;
  return s;
}

// The rows a frame lays out, and the stretches it leaves out.
struct RowPlan {
  // Runs and gaps are each in ascending order and together cover every row exactly once. Empty
  // keys are how the rest of the drawing recognises a short table.
  std::vector<Run> runs, gaps;
  std::vector<model::BlockId> keys;  // a long table's row keys; empty for a short one
  std::vector<float> row_h;          // a long table's row heights, measured or guessed
  // The band is kept as it was before merged cells widened it, so it lies within the laid-out rows
  // and may be smaller than the run holding it.
  size_t band_a = 0, band_b = 0;     // the rows around what the viewport showed
};

// A long table lays out the rows around what the viewport showed in the last frame, the pinned
// header and the rows of the caret and the selection; the rows between are spacers of their
// measured (else guessed) height, so a keystroke costs the same in a table of a hundred
// thousand rows as in one of ten.
RowPlan plan_rows(const model::Table& t, const TableState& s, const core::Core& c, const table::SharedRowCaches& caches) {
  const size_t m = s.m;
  RowPlan p;
  p.band_b = m;
  if (!view::long_table_rows(m)) {
    // A table that has shrunk to a short one drops its cached heights; should it grow long again,
    // it starts from guesses.
    caches->erase(s.id);
    if (m > 0) p.runs.push_back({0, m, 2, 0});
    return p;
  }
  table::RowCache& cache = (*caches)[s.id];
  // The row bars of this frame record the band anew at prepaint. A leftover from the last frame
  // would make the coverage check in viewport_watch compare against rows that may no longer be
  // laid out.
  cache.band.reset();
  // Other widths wrap the text differently, so all heights measured under the old ones are void.
  // The widths include a running resize, hence each step of such a drag starts the measuring
  // again.
  if (cache.widths != s.widths) {
    cache.widths = s.widths;
    cache.heights.clear();
    cache.measured_sum = 0;
  }
  // Rows not yet measured share this one height, so spacers and the choice of rows are approximate
  // until the rows have been drawn once.
  const float fallback = cache.estimate(ROW_GUESS);
  p.row_h.assign(m, fallback);
  p.keys.resize(m);
  for (size_t r = 0; r < m; ++r) {
    p.keys[r] = row_key(t, r);
    if (!p.keys[r]) continue;
    auto it = cache.heights.find(p.keys[r]);
    if (it != cache.heights.end()) p.row_h[r] = it->second;
  }
  // Until the viewport has been seen, the table is taken to start at its top, and two viewport
  // heights are laid out. After that the margin is one viewport on either side: with 1000 to 1800
  // seen and a viewport of 800, rows from 200 to 2600 are wanted.
  float want_top = 0, want_bottom = 2 * cache.viewport;
  if (cache.seen) {
    want_top = cache.seen->first - cache.viewport;
    want_bottom = cache.seen->second + cache.viewport;
  }
  // y is the top of the next row to look at. With rows of 41 and a wanted range of 200 to 2600,
  // rows 0 to 3 end at 164 and are skipped, row 4 starts the band, and row 63 ends it at 2624. The
  // search stops at the last row, so the band is not empty even when the wanted range lies past
  // the table's end.
  float y = 0;
  size_t& band_a = p.band_a;
  size_t& band_b = p.band_b;
  while (band_a + 1 < m && y + p.row_h[band_a] <= want_top) y += p.row_h[band_a++];
  band_b = band_a;
  while (band_b < m && (band_b == band_a || y < want_bottom)) y += p.row_h[band_b++];
  std::vector<std::pair<size_t, size_t>> want{{band_a, band_b}};
  if (s.pinned) want.emplace_back(0, 1);
  for (const auto& pos : {c.selection().head.block, c.selection().anchor.block})
    if (pos)
      if (auto cell = c.cell_of(*pos); cell && cell->table == s.id && cell->row < m) want.emplace_back(cell->row, cell->row + 1);
  if (s.sel_here) {
    // Only the first and last selected rows are forced in, not those between, so that selecting a
    // whole huge table does not lay all of it out.
    want.emplace_back(s.rect.top, std::min(s.rect.top + 1, m));
    want.emplace_back(s.rect.bottom, std::min(s.rect.bottom + 1, m));
  }
  // A merged cell must lie wholly within one run: cell_frame gives it as many consecutive grid
  // rows as it spans, and a spacer in the middle would break that.
  for (auto& w : want) w = close_spans(t, w.first, w.second);
  std::sort(want.begin(), want.end());
  // done is the first row not yet placed in a run or a gap, which lets overlapping wants be
  // trimmed against it once they are sorted.
  size_t done = 0;
  int g = 2;
  // A left-out stretch takes a single grid row however many table rows it stands for.
  auto gap = [&](size_t from, size_t to) {
    if (from >= to) return;
    float h = 0;
    for (size_t r = from; r < to; ++r) h += p.row_h[r];
    p.gaps.push_back({from, to, g++, h});
  };
  for (auto [a, b] : want) {
    a = std::max(a, done);
    if (a >= b) continue;
    if (!p.runs.empty() && p.runs.back().b == a) {
      p.runs.back().b = b;
    } else {
      gap(done, a);
      p.runs.push_back({a, b, g, 0});
    }
    // Counted from the run's start because a run may just have been extended. For 100 rows with
    // [0, 1) and [40, 60) wanted, the first run is in grid row 2, the gap in 3, the second run
    // starts at 4, and the closing gap lands in 24.
    g = p.runs.back().g + int(p.runs.back().b - p.runs.back().a);
    done = b;
  }
  gap(done, m);
  return p;
}

// The look every cell of a table shares this frame: the outer corners' radius, the padding,
// and how much narrower than the cell its contents are.
struct CellLook {
  float radius, pad_t, pad_r, pad_b, pad_l, inset;
};

CellLook cell_look() {
  const bool tv = themes::tovik();
  // The values are matched to the fields by position: radius, then top, right, bottom and left
  // padding, then the inset.
  return {metrics::table_radius.or_style(tv, editor_theme::style()->num("table.radius")), metrics::table_cell_pad_top(tv),
          metrics::table_cell_pad_side(tv), 9.f, metrics::table_cell_pad_side(tv), metrics::table_cell_inset(tv)};
}

// The frame of one cell: its place in the grid, padding, borders, corners and fill.
gui::Div cell_frame(const TableState& s, const CellLook& look, const model::TableCell& cell, size_t r, size_t col,
                    int g, bool header) {
  const float radius = look.radius;
  const float pad_t = look.pad_t, pad_r = look.pad_r, pad_b = look.pad_b, pad_l = look.pad_l;
  const size_t cs = cell.colspan, rs = std::max<uint32_t>(cell.rowspan, 1);
  gui::Div box = gui::div()
                     .relative()
                     .row_start(g)
                     .row_end(g + int(rs))
                     .col_start(int(col + 2))
                     .col_end(int(col + cs + 2))
                     .w(gui::px(s.width_sum(col, col + cs)))
                     .flex()
                     .flex_col()
                     .pt(pad_t)
                     .pr(pad_r)
                     .pb(pad_b)
                     .pl(pad_l)
                     .border_r(1)
                     .border_b(1)
                     .border_color(Tokens::table_line());
  if (cell.valign == "middle") box = std::move(box).justify_center();
  else if (cell.valign == "bottom") box = std::move(box).justify_end();
  // Each cell draws its right and bottom lines only; the first row and column add the missing
  // outer ones, so neighbours never draw a line twice.
  if (r == 0) box = std::move(box).border_t(1);
  if (col == 0) box = std::move(box).border_l(1);
  // The corners are tested against where the cell ends and not where it starts, so a merged cell
  // that reaches the last row or column gets the rounding too.
  if (radius > 0) {
    if (r == 0 && col == 0) box = std::move(box).rounded_tl(radius);
    if (r == 0 && col + cs >= s.n) box = std::move(box).rounded_tr(radius);
    if (col == 0 && r + rs >= s.m) box = std::move(box).rounded_bl(radius);
    if (r + rs >= s.m && col + cs >= s.n) box = std::move(box).rounded_br(radius);
  }
  const bool in_rect = s.sel_here && s.rect.contains(r, col);
  // The lookup can yield no colour, in which case the cell is filled as if it had none of its own.
  // The Own case below may dereference this because cell_fill returns it only when a colour is
  // present.
  std::optional<gui::Hsla> own = cell.bg ? editor_theme::block_bg(*cell.bg) : std::nullopt;
  switch (table::cell_fill(in_rect && s.danger, own.has_value(), header)) {
    case table::CellFill::Danger: box = std::move(box).bg(Tokens::danger_cell()); break;
    case table::CellFill::Own: box = std::move(box).bg(*own); break;
    case table::CellFill::Header: box = std::move(box).bg(Tokens::table_header()); break;
    case table::CellFill::None: break;
  }
  if (s.moving && in_rect) box = std::move(box).opacity(0.8f);
  return box;
}

// The bars above the columns and left of the rows: a press selects the line, and a shown bar
// carries the buttons that insert a line beside it.
struct Bars {
  // Bars borrows the table's state and the editor's table state, so it must not outlive the
  // drawing call. Its handlers therefore copy the id, the weak handle and the slots and never
  // capture the struct itself.
  const TableState& s;
  gui::WeakEntity<view::Editor> weak;
  const table::TableUi& ui;
  table::SharedSlots slots;

  gui::Div fill(gui::Div bar, bool line_selected) const {
    // Selection of the table as a block outranks selection of the line, so all its bars look alike
    // then, and no deletion tint shows on them.
    if (s.selected) bar = std::move(bar).bg(Tokens::table_bar_selected());
    else if (line_selected) bar = std::move(bar).bg(s.danger ? Tokens::danger_bar() : Tokens::primary());
    else bar = std::move(bar).bg(Tokens::handle_active());
    if (!line_selected) bar = std::move(bar).hover([](gui::StyleRefinement& st) { st.bg(Tokens::table_bar_hover()); });
    return bar;
  }

  gui::Div press(gui::Div bar, bool column, size_t index) const {
    return std::move(bar).on_mouse_down(
        gui::MouseButton::Left,
        [weak = weak, id = s.id, column, index](const gui::MouseDownEvent& ev, gui::Window& w, gui::App& app) {
          w.stop_propagation();
          weak.update(app, [&](view::Editor& ed, view::Editor::Cx& cx) {
            table::bar_down(ed, id, column, index, ev.modifiers.shift, ev.position, w, cx);
          });
        });
  }

  gui::Div column(size_t col) const {
    const BlockId id = s.id;
    const size_t n = s.n;
    // The middle part of a slot's key is 1 for column bars and 0 for row bars. The bounds are
    // recorded even when the bar is not shown.
    gui::Div bar = gui::div()
                       .id({"tcol", table::col_bar_id(id, col)})
                       .relative()
                       .row_start(1)
                       .col_start(int(col + 2))
                       .h(gui::px(10))
                       .child(bounds_canvas([slots = slots, id, col](gui::Bounds b) { (*slots)[{id, 1, col}] = b; }));
    // The empty bar keeps its 10 px height, so the cells do not jump when the bars appear.
    if (!s.show_bars) return bar;
    if (col == 0) bar = std::move(bar).rounded_tl(4);
    if (col + 1 == n) bar = std::move(bar).rounded_tr(4);
    const bool line_sel = s.line_mode == LineMode::Cols && s.rect.left <= col && col <= s.rect.right;
    bar = press(fill(std::move(bar), line_sel), true, col);
    // Each bar carries the button on its left boundary, and the last one also the button on the
    // right. With three columns, bar 2 holds buttons 2 and 3, so every boundary has exactly one.
    for (size_t k : {col, n}) {
      if (k == n && col + 1 != n) continue;
      const bool hov = s.hover_here && ui.insert_hover->column && ui.insert_hover->index == k;
      bar = std::move(bar).child(insert_button(weak, id, true, k, col, s.widths[col], k == n, hov));
    }
    return bar;
  }

  // In a long table a row bar measures its row, and the first and last of the band around the
  // viewport record where it lies.
  gui::Div row(size_t r, int g, const RowPlan& plan, const table::SharedRowCaches& caches) const {
    const BlockId id = s.id;
    const size_t m = s.m;
    const model::BlockId key = plan.keys.empty() ? 0 : plan.keys[r];
    // Bit 1 marks the band's first row and bit 2 its last; a band of one row has both. Short
    // tables have no keys and record neither.
    const int edge = (plan.keys.empty() ? 0 : (r == plan.band_a ? 1 : 0) | (r + 1 == plan.band_b ? 2 : 0));
    gui::Div bar = gui::div()
                       .id({"trow", table::row_bar_id(id, r)})
                       .relative()
                       .col_start(1)
                       .row_start(g)
                       .child(bounds_canvas([slots = slots, id, r, caches, key, edge](gui::Bounds b) {
                         (*slots)[{id, 0, r}] = b;
                         if (!key && !edge) return;
                         // The entry is looked up again at prepaint and not held by reference, and
                         // a missing one is simply passed over.
                         auto it = caches->find(id);
                         if (it == caches->end()) return;
                         // The bar stretches to its grid row, so its height is the row's height as
                         // laid out, merged cells and all.
                         if (key) it->second.measured(key, b.size.h);
                         // Each edge row fills in its own half and keeps the other if it is
                         // already there, so the result does not depend on which of the two is
                         // prepainted first.
                         if (edge & 1) it->second.band = std::pair{b.top(), it->second.band ? it->second.band->second : b.bottom()};
                         if (edge & 2) it->second.band = std::pair{it->second.band ? it->second.band->first : b.top(), b.bottom()};
                       }));
    if (!s.show_bars) return bar;
    if (r == 0) bar = std::move(bar).rounded_tl(4);
    if (r + 1 == m) bar = std::move(bar).rounded_bl(4);
    const bool line_sel = s.line_mode == LineMode::Rows && s.rect.top <= r && r <= s.rect.bottom;
    bar = press(fill(std::move(bar), line_sel), false, r);
    for (size_t k : {r, m}) {
      if (k == m && r + 1 != m) continue;
      const bool hov = s.hover_here && !ui.insert_hover->column && ui.insert_hover->index == k;
      bar = std::move(bar).child(insert_button(weak, id, false, k, r, 0, k == m, hov));
      if (hov) {
        // The line for a new row hangs on the row's bar, because the row's position is unknown
        // while building. The line for a new column can be placed from the widths alone and is
        // drawn in with_marks.
        gui::Div line = gui::div()
                            .id({"trow-line", table::row_line_id(id, k)})
                            .absolute()
                            .left(gui::px(11))
                            .w(gui::px(s.total - 1))
                            .h(gui::px(2))
                            .bg(Tokens::primary_500());
        line = k == m ? std::move(line).bottom(gui::px(-1)) : std::move(line).top(gui::px(-1));
        bar = std::move(bar).child(gui::AnyElement(std::move(line)));
      }
    }
    return bar;
  }
};

// The spacer of rows left out. While lines of this table are dragged its rows get guessed
// bounds, so that a drop target is found among rows not laid out.
gui::Div gap_spacer(const TableState& s, const Run& gap, const RowPlan& plan, const table::SharedSlots& slots) {
  gui::Div spacer = gui::div().row_start(gap.g).col_start(1).col_end(int(s.n + 2)).h(gui::px(gap.h));
  if (!s.drag_here) return spacer;
  // The heights are copied because the canvas runs after the plan is gone. This is done during a
  // drag only, as it writes one slot for each row left out.
  std::vector<float> hs(plan.row_h.begin() + std::ptrdiff_t(gap.a), plan.row_h.begin() + std::ptrdiff_t(gap.b));
  return std::move(spacer).child(bounds_canvas([slots, id = s.id, from = gap.a, hs = std::move(hs)](gui::Bounds b) {
    // Rows are stacked from the spacer's top as 10 px wide bars, under the same keys that laid-out
    // row bars use, so a lookup of slots needs no special case for them.
    float y = b.top();
    for (size_t i = 0; i < hs.size(); ++i) {
      (*slots)[{id, 0, from + i}] = gui::Bounds(b.left(), y, 10.f, hs[i]);
      y += hs[i];
    }
  }));
}

// The marks over the grid: where a column would be inserted, the whole table selected as a
// block, and where moved lines would land.
gui::Div with_marks(gui::Div grid, const TableState& s, const table::TableUi& ui) {
  if (s.hover_here && ui.insert_hover->column) {
    // The index is capped in case the hover is older than a removal of columns. With widths 100,
    // 80 and 120, boundary 2 lies at 190 including the 10 px bar column, and the 2 px line starts
    // at 189.
    const float sum = s.width_sum(0, std::min(ui.insert_hover->index, s.n));
    grid = std::move(grid).child(gui::AnyElement(gui::div()
                                                     .absolute()
                                                     .left(gui::px(sum + 10 - 1))
                                                     .top(gui::px(11))
                                                     .bottom(gui::px(0))
                                                     .w(gui::px(2))
                                                     .bg(Tokens::primary_500())));
  }
  // The tint starts 10 px in from the top and left, which leaves the bars in their own selected
  // colour.
  if (s.selected)
    grid = std::move(grid).child(gui::AnyElement(
        gui::div().absolute().left(gui::px(10)).top(gui::px(10)).right(gui::px(0)).bottom(gui::px(0)).bg(Tokens::block_hover())));
  return grid;
}

gui::Div with_drop_line(gui::Div grid, const TableState& s) {
  if (!s.moving || !s.move->drop) return grid;
  // The offset is used as it is, so it must be measured from the grid's left or top edge, bars
  // included.
  const float off = s.move->drop->second;
  gui::Div ind = gui::div().absolute().bg(Tokens::primary_500());
  ind = s.move->column ? std::move(ind).left(gui::px(off)).top(gui::px(0)).bottom(gui::px(0)).w(gui::px(2))
                       : std::move(ind).left(gui::px(0)).right(gui::px(0)).top(gui::px(off)).h(gui::px(2));
  return std::move(grid).child(gui::AnyElement(std::move(ind)));
}

// The handle right of each column that resizes it; drawn in reading mode too (its press is
// refused there).
gui::AnyElement resize_handle(const TableState& s, size_t col, bool selecting, const gui::WeakEntity<view::Editor>& weak) {
  const BlockId id = s.id;
  const int64_t num = table::resize_id(id, col);
  // The group name is unique to the handle, so hovering it lights up its own line and not those of
  // other columns.
  const std::string group = "tres-" + std::to_string(num);
  const bool dragged = s.resize && s.resize->table == id && s.resize->column == col;
  gui::Div line = gui::div().ml(5).w(gui::px(2)).h_full();
  if (dragged) line = std::move(line).bg(Tokens::primary_500());
  else if (!selecting) line = std::move(line).group_hover(group, [](gui::StyleRefinement& st) { st.bg(Tokens::primary_500()); });
  // x is the column's right edge in the grid. For a first column of 100 it is 110: the grab area
  // runs from 103 to 113 and the visible line from 108 to 110.
  const float x = s.width_sum(0, col + 1) + 10;
  // The drag starts from the width on screen, copied here because the state is gone by the time of
  // the press.
  const float drawn = s.widths[col];
  return gui::AnyElement(gui::div()
                             .id({"tres", num})
                             .group(group)
                             .absolute()
                             .left(gui::px(x - 7))
                             .top(gui::px(10))
                             .bottom(gui::px(0))
                             .w(gui::px(10))
                             .cursor(gui::CursorStyle::ResizeLeftRight)
                             .on_mouse_down(gui::MouseButton::Left,
                                            [weak, id, col, drawn](const gui::MouseDownEvent& ev, gui::Window& w, gui::App& app) {
                                              w.stop_propagation();
                                              weak.update(app, [&](view::Editor& ed, view::Editor::Cx& cx) {
                                                table::start_table_resize(ed, id, col, ev.position.x, drawn, cx);
                                              });
                                            })
                             .child(gui::AnyElement(std::move(line))));
}

// What of a long table the viewport shows, for the next frame's choice of rows; when the rows
// laid out this frame do not cover it (a jump, a fast scroll), one more frame.
gui::AnyElement viewport_watch(const TableState& s, const RowPlan& plan, const table::SharedRowCaches& caches) {
  return gui::AnyElement(
      gui::canvas(
          [caches, id = s.id, at_top = plan.band_a == 0, at_bottom = plan.band_b == s.m](gui::Bounds G, gui::Window& w,
                                                                                       gui::App&) {
            auto it = caches->find(id);
            if (it == caches->end()) return;
            table::RowCache& cache = it->second;
            // Without a content mask the whole window counts as the visible area.
            const gui::Bounds M = w.content_mask() ? w.content_mask()->bounds
                                                   : gui::Bounds(0, 0, w.viewport_size().w, w.viewport_size().h);
            // Both ends are relative to the grid's top and clamped to its height. A table scrolled
            // out of view gets an empty range at its nearer end, which keeps the next frame's rows
            // close to where it will come back in.
            const float top = std::clamp(M.top() - G.top(), 0.f, G.size.h);
            const float bottom = std::clamp(M.bottom() - G.top(), 0.f, G.size.h);
            cache.seen = std::pair{top, std::max(top, bottom)};
            // The floor of 100 px keeps the margins in plan_rows from vanishing under a tiny or
            // empty mask.
            cache.viewport = std::max(M.size.h, 100.f);
            if (bottom <= top || !cache.band) return;
            // An edge counts as covered when the band starts or ends at the table's own edge,
            // since nothing lies beyond it, or when it reaches the visible edge within half a
            // pixel of rounding.
            const bool covered = (at_top || cache.band->first <= G.top() + top + 0.5f) &&
                                 (at_bottom || cache.band->second >= G.top() + bottom - 0.5f);
            if (covered) {
              cache.chasing = 0;
            } else if (cache.chasing < 8) {
              // At most eight frames are requested in a row. Guessed heights can make one frame
              // miss again, and the limit keeps such a chase from redrawing endlessly; the count
              // starts over once the rows cover the view.
              ++cache.chasing;
              w.refresh();
            }
          },
          [](gui::Bounds, gui::Window&, gui::App&) {})
          .absolute()
          .top(gui::px(0))
          .left(gui::px(0))
          .size_full());
}

// The grid in its horizontal scroller. The scroller reaches into the page margins and the
// wrapper pulls it back; shadows mark cells beyond either side.
gui::AnyElement scroller(gui::Div grid, BlockId id, const table::Bleed& bl) {
  // The cell area's bounds, for the shadows.
  auto content = std::make_shared<std::optional<gui::Bounds>>();
  // This canvas writes the bounds at prepaint and the shadow canvas reads them at paint, so the
  // shadows match this frame's scroll position. Both closures share ownership of the value.
  grid = std::move(grid).child(gui::AnyElement(
      gui::canvas([content](gui::Bounds b, gui::Window&, gui::App&) { *content = b; },
                  [](gui::Bounds, gui::Window&, gui::App&) {})
          .absolute()
          .top(gui::px(10))
          .left(gui::px(10))
          .right(gui::px(0))
          .bottom(gui::px(0))));
  // The paddings cancel the wrapper's negative margins. Across, minus left, plus left minus 10,
  // plus the 10 px row bars comes to 0, so cells line up with the page's text. Down, minus 26 plus
  // 16 plus the 10 px column bars does the same. The 16 px above leave room for insert buttons,
  // which reach 15.4 px over the bars and would otherwise be clipped.
  gui::Div viewport = gui::div()
                          .id({"table", int64_t(id)})
                          .w_full()
                          .pl(bl.left - 10)
                          .pt(16)
                          .pr(bl.room - bl.right)
                          .pb(12)
                          .overflow_x_scroll()
                          .child(gui::AnyElement(std::move(grid)));
  const gui::Hsla line_color = Tokens::table_line();
  // A zero basis and zero minimum width let the wrapper be narrower than the grid inside it.
  // Otherwise it would grow to the grid's width and there would be nothing to scroll.
  gui::Div wrapper =
      gui::div()
          .relative()
          .flex_grow(1)
          .flex_shrink(1)
          .flex_basis(gui::pct(0))
          .min_w(gui::px(0))
          .ml(-bl.left)
          .mt(-26)
          .mr(-bl.room)
          .mb(-12)
          .child(gui::AnyElement(std::move(viewport)))
          .child(gui::AnyElement(gui::canvas([](gui::Bounds, gui::Window&, gui::App&) {},
                                             [content, line_color](gui::Bounds B, gui::Window& w, gui::App&) {
                                               if (!*content) return;
                                               const gui::Bounds C = **content;
                                               // The shadows cover only the height that both the
                                               // wrapper and the cells share, which leaves out the
                                               // bars and the paddings.
                                               const float top = std::max(B.top(), C.top());
                                               const float bottom = std::min(B.bottom(), C.bottom());
                                               if (top >= bottom) return;
                                               const float h = bottom - top;
                                               const gui::Hsla dark = colors::table_scroll_shade();
                                               const gui::Hsla clear = gui::transparent_black();
                                               // Each side is tested by itself, with half a pixel
                                               // for rounding. If the wrapper spans 100 to 900 and
                                               // the cells 126 to 1000, only the right side is
                                               // shaded.
                                               if (C.left() < B.left() - 0.5f) {
                                                 w.fill(gui::Bounds(B.left() + 1, top, 10.f, h),
                                                        gui::linear_gradient(90, gui::stop(dark, 0), gui::stop(clear, 1)));
                                                 w.fill(gui::Bounds(B.left(), top, 1.f, h), line_color);
                                               }
                                               if (C.right() > B.right() + 0.5f) {
                                                 w.fill(gui::Bounds(B.right() - 11, top, 10.f, h),
                                                        gui::linear_gradient(270, gui::stop(dark, 0), gui::stop(clear, 1)));
                                                 w.fill(gui::Bounds(B.right() - 1, top, 1.f, h), line_color);
                                               }
                                             })
                                     .absolute()
                                     .top(gui::px(0))
                                     .left(gui::px(0))
                                     .size_full()));
  return gui::AnyElement(gui::div().flex().flex_row().child(gui::AnyElement(std::move(wrapper))));
}

}  // namespace

// The state and the row plan are settled first, then the grid's children are added in painting
// order: body cells, row bars, spacers, header cells, column bars, marks, resize handles and the
// drop line. Moving one changes what it covers and, for the pinned header and the viewport watch,
// what has been recorded before it runs.
gui::AnyElement Rows::table(const Block& block, const model::Table& t, const Place& place) {
  view::Editor& e = editor;
  const table::TableUi& ui = table::ui(e);
  const TableState s = table_state(*this, block, t);
  const BlockId id = s.id;
  const size_t n = s.n, m = s.m;
  const gui::WeakEntity<view::Editor> weak = cx.weak();
  const table::SharedRowCaches caches = table::row_caches(ui.slots);
  const RowPlan plan = plan_rows(t, s, e.engine(), caches);

  std::vector<gui::TrackSize> tracks{gui::track_px(10)};
  for (float w : s.widths) tracks.push_back(gui::track_px(w));
  gui::Div grid = gui::div().relative().grid().grid_cols(std::move(tracks)).w(gui::px(s.total + 10));
  table::SharedSticky sticky = std::make_shared<table::StickyState>();
  // This must come before the sticky children: the first of them reads the grid's bounds at
  // prepaint, in the same frame.
  if (s.pinned) grid = std::move(grid).child(bounds_canvas([sticky](gui::Bounds b) { sticky->bounds = b; }));

  // The cells; the pinned header row's go after the body so that they paint over it.
  const CellLook look = cell_look();
  std::vector<gui::AnyElement> header_cells;
  // The first header cell leads: it alone is given the record of pinned headers, and its prepaint
  // computes the offset that the other sticky elements read from the shared state. It has to stay
  // ahead of them in the child order.
  bool leader_made = false;
  for (const Run& run : plan.runs)
  for (size_t r = run.a; r < run.b; ++r) {
    const auto& row = t.rows[r];
    for (size_t col = 0; col < row.size(); ++col) {
      const model::TableCell& cell = row[col];
      // A colspan of 0 marks a cell covered by a merge; the cell covering it is drawn across its
      // place.
      if (cell.colspan == 0) continue;
      // A cell can be a header through its row or, in column 0, through the header column. Only
      // the former is ever pinned.
      const bool header = r < t.header_rows || (col == 0 && t.header_col);
      gui::Div box = cell_frame(s, look, cell, r, col, run.g + int(r - run.a), header);
      Place inner;
      inner.width = s.width_sum(col, col + cell.colspan) - look.inset;
      inner.in_table = true;
      // The page's walk for caption fields leaves out the cells of a long table.
      if (view::long_table_rows(m))
        for (const Block& b : cell.blocks) e.ensure_captions(caption::captions_in(b), window, cx);
      box = std::move(box).child(blocks(cell.blocks, inner));
      // Under the deletion preview the cell already has the danger fill, which the selection tint
      // would discolour.
      if (s.sel_here && s.rect.contains(r, col) && !s.danger)
        box = std::move(box).child(
            gui::AnyElement(gui::div().absolute().inset(gui::px(0)).bg(Tokens::selection())));
      if (s.pinned && r == 0) {
        std::optional<table::SharedPinned> rec;
        if (!leader_made) rec = ui.pinned_headers;
        leader_made = true;
        header_cells.push_back(gui::AnyElement(table::Sticky(gui::AnyElement(std::move(box)), sticky, id, rec)));
      } else {
        grid = std::move(grid).child(gui::AnyElement(std::move(box)));
      }
    }
  }

  const Bars bars{s, weak, ui, ui.slots};
  std::vector<gui::AnyElement> col_bars;
  for (size_t col = 0; col < n; ++col) {
    gui::Div bar = bars.column(col);
    // Column bars carry no record and so follow the offset set by the first header cell. Without
    // this wrapper they would scroll away from the header they belong to.
    if (s.pinned) col_bars.push_back(gui::AnyElement(table::Sticky(gui::AnyElement(std::move(bar)), sticky, id, std::nullopt)));
    else col_bars.push_back(gui::AnyElement(std::move(bar)));
  }
  for (const Run& run : plan.runs)
    for (size_t r = run.a; r < run.b; ++r)
      grid = std::move(grid).child(gui::AnyElement(bars.row(r, run.g + int(r - run.a), plan, caches)));
  for (const Run& gap : plan.gaps) grid = std::move(grid).child(gui::AnyElement(gap_spacer(s, gap, plan, ui.slots)));

  // Pinned rows and the column bars paint over the body.
  for (auto& h : header_cells) grid = std::move(grid).child(std::move(h));
  for (auto& b : col_bars) grid = std::move(grid).child(std::move(b));

  grid = with_marks(std::move(grid), s, ui);
  for (size_t col = 0; col < n; ++col) grid = std::move(grid).child(resize_handle(s, col, e.interaction().selecting, weak));
  grid = with_drop_line(std::move(grid), s);
  // It has to come after the row bars, because their prepaint records the band that this one
  // compares with the visible range.
  if (!plan.keys.empty()) grid = std::move(grid).child(viewport_watch(s, plan, caches));
  return scroller(std::move(grid), id, table::bleed(e.geometry().page_layout, place.top_level));
}

}  // namespace editor::render

namespace editor::table {

float pin_offset(gui::Bounds grid, gui::Bounds header, float mask_top) {
  // The header may slide down until its bottom meets the grid's bottom, and no further. With the
  // header at 100 to 141, a grid ending at 500 and a mask top of 150, the limit is 359 and the
  // offset 76. A mask top of 600 would want 526 and gets 359; one of 50 gives 0.
  const float limit = std::max(grid.bottom() - header.bottom(), 0.f);
  // The 26 px leave room above the header for the 10 px column bars and the 16 px their insert
  // buttons need.
  const float wanted = mask_top + 26 - header.top();
  if (wanted > limit) return limit;
  if (wanted < 0) return 0;
  return wanted;
}

void Sticky::prepaint(gui::Bounds E, gui::Window& w, gui::App& app) {
  // Only the leading header cell has pinned_ set. Its own bounds are the unshifted ones, since the
  // shift is applied to the child alone, so the offset does not feed back into itself.
  if (pinned_) {
    const gui::Bounds G = state_->bounds;
    const float mask_top = w.content_mask() ? w.content_mask()->bounds.top() : 0.f;
    const float offset = G.empty() ? 0.f : pin_offset(G, E, mask_top);
    state_->offset = offset;
    band_.reset();
    if (offset > 0) {
      (**pinned_)[table_] = gui::Bounds(G.left() + 10, E.top() + offset, G.size.w - 10, E.size.h);
      // The band hides body rows behind the bars above the pinned header, without rising more than
      // 10.5 px over the header's natural place. For a header at 100 and an offset of 76 it runs
      // from 149.5 to 176; for an offset of 5 it starts at 89.5 and not at 78.5.
      const float top = std::max(E.top() - 10.5f, E.top() + offset - 26.5f);
      band_ = gui::Bounds(G.left() - 16, top, G.right() - (G.left() - 16), E.top() + offset - top);
    }
  }
  const float off = state_->offset;
  // Shifting the child during prepaint moves its hit areas along with its picture, so presses land
  // where the header is seen.
  if (off != 0) w.with_element_offset(gui::Point{0, off}, [&] { child_.prepaint(w, app); });
  else child_.prepaint(w, app);
}

void Sticky::paint(gui::Bounds, gui::Window& w, gui::App& app) {
  // Only the leader has a band, and it is painted ahead of the other header cells and the column
  // bars. The fill therefore covers the body but none of the pinned parts.
  if (band_) w.fill(*band_, editor_theme::Theme::bg_body());
  child_.paint(w, app);
}

SharedRowCaches row_caches(const SharedSlots& slots) {
  // One set of caches goes with each slot map. The weak pointer keeps the map from being held
  // alive here, and entries of vanished maps are dropped at the next call. The list has no lock,
  // so calls must stay on one thread.
  static std::vector<std::pair<std::weak_ptr<SlotMap>, SharedRowCaches>> all;
  std::erase_if(all, [](const auto& e) { return e.first.expired(); });
  for (const auto& [owner, caches] : all)
    if (owner.lock() == slots) return caches;
  all.emplace_back(slots, std::make_shared<SharedRowCaches::element_type>());
  return all.back().second;
}

Bleed bleed(const render::PageLayout& L, bool top_level) {
  Bleed b;
  // A nested table skips this and keeps the defaults of Bleed for both sides, as it must not reach
  // into the page's margins.
  if (top_level) {
    // With a left margin of 200 and no docked outline, left becomes 134. A docked outline 300 wide
    // takes away its capped 265, which gives -131, and the floor of 26 applies: the 10 px row bars
    // and 16 px for their insert buttons.
    float left = L.left - 66;
    if (L.outline == render::OutlineMode::Docked) left -= std::min(L.outline_width, 265.f);
    b.left = std::max(left, 26.f);
    b.right = std::max(L.right - 66, 0.f);
  }
  // The room on the right is at least 12 px. For a right margin of 50, right is 0 and room is 12;
  // for one of 200, both are 134.
  b.room = std::max(b.right, 12.f);
  return b;
}

std::string move_label(bool column, size_t count) {
  return settings::counted(count, column ? "共 {} 列" : "共 {} 行");
}

gui::AnyElement move_snapshot(bool column, size_t count) {
  using Tokens = text::Tokens;
  // One line: "3 columns" is wider than the 50 px column pill, which grows to hold it.
  gui::Div pill = gui::div()
                      .id("table-move-label")
                      .flex()
                      .flex_row()
                      .items_center()
                      .justify_center()
                      .px_(10)
                      .text_size(12)
                      .whitespace_nowrap()
                      .text_color(Tokens::text())
                      .opacity(0.8f)
                      .bg(Tokens::primary_fill_1())
                      .border_color(Tokens::primary())
                      .border_r(1)
                      .border_b(1)
                      .rounded_br(2)
                      .child(gui::AnyElement(move_label(column, count)));
  gui::Div tab = gui::div().bg(Tokens::primary());
  if (column) {
    // The column's tab is out of the flow and as wide as its parent, so it follows a pill that
    // grows with a longer label.
    tab = std::move(tab).absolute().top(gui::px(-10)).left(gui::px(0)).w_full().min_w(gui::px(50)).h(gui::px(10)).rounded_t(2);
    // The pill has a border on every side except the one that touches the tab: the top for a
    // column, the left for a row.
    pill = std::move(pill).min_w(gui::px(50)).h(gui::px(80)).line_height(70).border_l(1).rounded_bl(2);
    return gui::AnyElement(gui::div().absolute().flex().flex_col().child(gui::AnyElement(std::move(tab))).child(
        gui::AnyElement(std::move(pill))));
  }
  tab = std::move(tab).w(gui::px(10)).h(gui::px(40)).rounded_l(2);
  pill = std::move(pill).min_w(gui::px(100)).h(gui::px(40)).line_height(40).border_t(1).rounded_tr(2);
  return gui::AnyElement(gui::div().absolute().flex().flex_row().child(gui::AnyElement(std::move(tab))).child(
      gui::AnyElement(std::move(pill))));
}

CellFill cell_fill(bool danger_here, bool has_own, bool header) {
  // The order is the priority: a header cell with its own colour shows that colour, and the
  // deletion preview overrides both.
  if (danger_here) return CellFill::Danger;
  if (has_own) return CellFill::Own;
  if (header) return CellFill::Header;
  return CellFill::None;
}

}  // namespace editor::table
