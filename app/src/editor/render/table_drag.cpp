// Table drags: presses on the row and column bars select whole lines or start a move,
// moves pick a drop boundary from the bars recorded in the last frame, releases move the
// lines or store a dragged width, and a text drag across cells selects a cell range.
// Geometry is one frame old: every index read from the slot map is checked against the
// table as it is now.
#include <algorithm>
#include <cmath>

#include "editor/blocks/table_ui.h"
#include "editor/render/reading.h"
#include "editor/render/table.h"
#include "editor/view/block_drag.h"
#include "editor/view/editor.h"
#include "editor/view/feature.h"
#include "editor/render/rows.h"
#include "editor/view/render.h"

namespace editor::table {

using model::BlockId;
using view::Editor;
using Cx = view::EditorCx;

namespace {

using table::Move;
using table::Resize;
using table::Select;
using table_ops::CellSel;
using table_ops::CellSelMode;
using Spans = std::vector<std::pair<float, float>>;

CellSelMode mode_of(bool column) { return column ? CellSelMode::Cols : CellSelMode::Rows; }

// The first span holding v; past the ends the last or the first when `clamp`.
std::optional<size_t> span_index(const Spans& spans, float v, bool clamp) {
  // Spans are half-open, so a value on the edge two lines share belongs to the later one.
  for (size_t i = 0; i < spans.size(); ++i)
    if (spans[i].first <= v && v < spans[i].second) return i;
  if (!clamp || spans.empty()) return std::nullopt;
  // With spans 10–40 and 40–90, clamping turns 95 into index 1 and 5 into index 0. With `clamp`
  // and at least one span the result is never empty, which table_drag_move relies on when it
  // dereferences it.
  return v >= spans[0].first ? spans.size() - 1 : 0;
}

// A merged cell straddles boundary b (0 < b < count) of the axis.
bool straddled(const model::Table& t, bool column, size_t b) {
  // A position inside a merged cell reports the cell's origin. A cell two columns wide that starts
  // in column 1 makes origin(j, 2).col equal 1, so boundary 2 is straddled. Line b itself is read,
  // hence b must be below the count.
  if (column) {
    for (size_t j = 0; j < t.row_count(); ++j)
      if (t.origin(j, b).col != b) return true;
  } else {
    for (size_t j = 0; j < t.col_count(); ++j)
      if (t.origin(b, j).row != b) return true;
  }
  return false;
}

}  // namespace

std::vector<std::pair<float, float>> slot_at(const Editor& e, model::BlockId t, bool column, size_t from) {
  Spans out;
  const table::SlotMap& slots = *table::ui(e).slots;
  // Stopping at the first missing index keeps the result contiguous: entry k always describes line
  // `from` + k, so callers can use positions in the vector as row or column numbers.
  for (size_t i = from;; ++i) {
    auto it = slots.find({t, uint8_t(column ? 1 : 0), i});
    if (it == slots.end()) break;
    const gui::Bounds& b = it->second;
    out.emplace_back(column ? b.left() : b.top(), column ? b.right() : b.bottom());
  }
  return out;
}

void bar_down(Editor& e, model::BlockId t, bool column, size_t i, bool extend, gui::Point pointer, gui::Window& window, Cx& cx) {
  window.focus(e.focus_handle());
  e.menus().close_menu();
  e.menus().close_slash();
  e.menus().close_mention();
  // A press on a bar is a fresh start: the toolbar an Escape dismissed shows again.
  e.interaction_writer().toolbar_hidden = false;
  table::ui(e).toolbar_suppressed = false;
  table::ui(e).delete_hover = false;
  // A whole-line selection stores 0 on the other axis and lets the mode widen it: column 3 is row
  // 0, column 3 in Cols mode. table_drag_move writes the head in the same form.
  const size_t line_row = column ? 0 : i, line_col = column ? i : 0;
  const CellSelMode mode = mode_of(column);
  const bool same_mode = e.edit().selection().cell_sel && e.edit().selection().cell_sel->table == t && e.edit().selection().cell_sel->mode == mode;
  // Shift keeps the old anchor only if this table already has a selection along the same axis.
  // With the anchor on row 1, a Shift press on row 4 selects 1 to 4; otherwise the pressed line is
  // both anchor and head.
  if (extend) {
    size_t ar = line_row, ac = line_col;
    if (same_mode) {
      ar = e.edit().selection().cell_sel->anchor_row;
      ac = e.edit().selection().cell_sel->anchor_col;
    }
    e.edit().select_cells(CellSel{t, ar, ac, line_row, line_col, mode});
    table::ui(e).drag = table::TableDrag{Select{t, column}};
    cx.notify();
    return;
  }
  if (e.edit().selection().cell_sel && e.edit().selection().cell_sel->mode == mode) {
    auto range = e.edit().cell_range();
    if (range && range->first == t) {
      const size_t lo = column ? range->second.left : range->second.top;
      const size_t hi = column ? range->second.right : range->second.bottom;
      // A press inside the selected lines leaves the selection alone and only arms a move. With
      // rows 2 to 4 selected, pressing row 3 stores pressed 3 and span 2 to 4; end_table_drag
      // narrows the selection to row 3 if the pointer never really moved.
      if (lo <= i && i <= hi) {
        table::ui(e).drag = table::TableDrag{Move{std::nullopt, t, i, lo, hi, pointer, pointer, column, false}};
        cx.notify();
        return;
      }
    }
  }
  e.edit().select_cells(CellSel{t, line_row, line_col, line_row, line_col, mode});
  table::ui(e).drag = table::TableDrag{Select{t, column}};
  cx.notify();
}

void start_table_resize(Editor& e, model::BlockId t, size_t column, float x, float width, Cx& cx) {
  // Reading mode starts nothing here: no checkpoint, so the redo list survives.
  if (e.reading()) {
    reading::refuse_read_only(e, cx);
    return;
  }
  // The width goes in twice, as the fixed start that moves are measured from and as the current
  // value, so a release without a move passes on the starting width.
  table::ui(e).drag = table::TableDrag{Resize{t, column, x, width, width}};
  cx.notify();
}

void insert_table_line(Editor& e, model::BlockId t, bool column, size_t index, gui::Window& window, Cx& cx) {
  if (e.reading()) {
    reading::refuse_read_only(e, cx);
    return;
  }
  e.edit().clear_block_sel();
  e.edit().table_insert(t, column, index);
  table::ui(e).insert_hover.reset();
  window.focus(e.focus_handle());
  e.changed(window, cx);
}

void table_drag_move(Editor& e, bool held, gui::Point p, gui::Window& window, Cx& cx) {
  if (!table::ui(e).drag) return;
  // A move without the button held means the drag is over, so it finishes by the same path as a
  // release.
  if (!held) {
    end_table_drag(e, window, cx);
    return;
  }
  if (Resize* r = table::ui(e).drag->get<Resize>()) {
    // Measured from the press, not added up move by move, so the floor of 50 loses nothing when
    // the pointer comes back. Pressed at x 300 with width 120, a pointer at 340 gives 160 and one
    // at 200 gives 50.
    r->width = std::max(p.x + r->start_width - r->start_x, 50.f);
    cx.notify();
    return;
  }
  if (Select* s = table::ui(e).drag->get<Select>()) {
    const BlockId t = s->table;
    const bool column = s->column;
    Spans rows = slot_at(e, t, false, 0), cols = slot_at(e, t, true, 0);
    if (rows.empty() || cols.empty()) return;
    const size_t row = *span_index(rows, p.y, true), col = *span_index(cols, p.x, true);
    // The selection can disappear or go to another table while the button is down; then there is
    // no anchor here to extend from.
    if (!e.edit().selection().cell_sel || e.edit().selection().cell_sel->table != t) return;
    const model::Table* T = e.edit().table(t);
    if (!T || row >= T->row_count() || col >= T->col_count()) return;
    const size_t hr = column ? 0 : row, hc = column ? col : 0;
    // Moves within the same line stop here and cause no redraw.
    if (e.engine().selection().cell_sel->head_row == hr && e.engine().selection().cell_sel->head_col == hc) return;
    auto sel = *e.engine().selection().cell_sel;
    sel.head_row = hr;
    sel.head_col = hc;
    e.edit().set_cell_sel(sel);
    cx.notify();
    return;
  }
  Move* m = table::ui(e).drag->get<Move>();
  m->pointer = p;
  // Until the pointer is more than 2 px from the press on either axis, the release still counts as
  // a click. Once set, the flag stays set even if the pointer returns.
  if (!m->moved && (std::abs(p.x - m->press.x) > 2 || std::abs(p.y - m->press.y) > 2)) {
    m->moved = true;
    table::ui(e).toolbar_suppressed = true;
  }
  update_table_drop(e);
  cx.notify();
}

void table_drag_scroll(Editor& e, gui::Window& window, gui::Instant now) {
  const Move* mv = table::ui(e).drag ? table::ui(e).drag->get<Move>() : nullptr;
  const std::optional<gui::Bounds> v = e.geometry().list.viewport_bounds();
  float speed = 0;
  if (mv && mv->moved && v) {
    if (mv->pointer.y < v->top() + drag::SCROLL_BAND) speed = -drag::SCROLL_SPEED;
    else if (mv->pointer.y > v->bottom() - drag::SCROLL_BAND) speed = drag::SCROLL_SPEED;
  }
  // Forgetting the last time makes the next scroll begin with a zero step instead of jumping by
  // the whole pause.
  if (speed == 0) {
    table::ui(e).scrolled_at.reset();
    return;
  }
  // The first frame only records the time. Later ones scroll by speed times elapsed time, so the
  // pace does not depend on the frame rate, and the clamp limits the jump after a slow frame.
  float step = table::ui(e).scrolled_at ? std::chrono::duration<float>(now - *table::ui(e).scrolled_at).count() : 0.f;
  step = std::clamp(step, 0.f, drag::SCROLL_MAX_STEP);
  e.page_writer().list.scroll_by(speed * step);
  table::ui(e).scrolled_at = now;
  window.request_animation_frame();
}

// Works from the pointer stored in the drag, not from an event, so it can be run again when the
// bars have shifted under a resting pointer.
void update_table_drop(Editor& e) {
  if (!table::ui(e).drag) return;
  Move* mv = table::ui(e).drag->get<Move>();
  if (!mv || !mv->moved) return;
  const BlockId t = mv->table;
  // Yields a boundary and the offset of its mark from the grid's start. Boundary b lies before
  // line b, and n lies after the last line; no value means a release here moves nothing.
  auto drop = [&]() -> std::optional<std::pair<size_t, float>> {
    const model::Table* T = e.edit().table(t);
    if (!T) return std::nullopt;
    Spans C = slot_at(e, t, true, 0), R = slot_at(e, t, false, 0);
    if (C.empty() || R.empty()) return std::nullopt;
    const gui::Point p = mv->pointer;
    float right = C.back().second;
    if (auto v = e.geometry().list.viewport_bounds()) right = std::min(right, v->right());
    if (p.x < C[0].first - 20 || p.x > right || p.y < R[0].first - 20 || p.y > R.back().second + 20) return std::nullopt;
    const bool column = mv->column;
    const Spans& S = column ? C : R;
    const size_t n = S.size();
    // Slots from the last frame must still name lines of the table.
    if (R.size() > T->row_count() || C.size() > T->col_count()) return std::nullopt;
    const float c = column ? p.x : p.y;
    const float s = S[0].first, e = S.back().second;
    auto before = [&](size_t j) { return std::pair<size_t, float>{j, S[j].first - s + 9}; };
    auto after = [&](size_t j) { return std::pair<size_t, float>{j + 1, S[j].second - s + 10}; };
    // Dropping at any boundary from span_lo to span_hi + 1 would leave the lines where they are:
    // for rows 2 to 4 these are 2, 3, 4 and 5.
    auto onto_itself = [&](size_t b) { return mv->span_lo <= b && b <= mv->span_hi + 1; };

    std::optional<std::pair<size_t, float>> cand;
    // The grid's outer edges are tried first, without a cell lookup, so they also work from
    // slightly outside. For columns the end test is centred 20 px inside, covering e - 40 to e,
    // because a pointer beyond `right` was already turned away.
    if (std::abs(c - s) <= 20) cand = before(0);
    else if (std::abs((column ? e - 20 : e) - c) <= 20) cand = after(n - 1);
    if (cand && !onto_itself(cand->first)) return cand;

    gui::Point q = p;
    // A pointer over the strip left of or above the grid is pulled onto the first column or row;
    // the unclamped lookup below would find no cell there.
    if (C[0].first - 26 <= p.x && p.x < C[0].first) q.x = C[0].first;
    if (R[0].first - 26 <= p.y && p.y < R[0].first) q.y = R[0].first;
    auto r = span_index(R, q.y, false), k = span_index(C, q.x, false);
    if (!r || !k) return std::nullopt;
    // A merged cell counts as one piece, so its outer edges are the candidates. One that starts in
    // column 1 and spans two columns has first 1 and last 2, giving boundaries 1 and 3. Capping
    // `last` at n - 1 keeps it within the recorded bars.
    const model::CellPos o = T->origin(*r, *k);
    const model::TableCell& oc = T->rows[o.row][o.col];
    const size_t first = column ? o.col : o.row;
    const size_t span = std::max<size_t>(column ? oc.colspan : oc.rowspan, 1);
    const size_t last = std::min(first + span - 1, n - 1);
    if (std::abs(c - S[first].first) <= 20) cand = before(first);
    else if (std::abs(S[last].second - c) <= 20) cand = after(last);
    else return std::nullopt;
    const size_t b = cand->first;
    // The boundary may be clear in the hovered line yet cut a merged cell elsewhere, so the whole
    // boundary is checked. The outer boundaries 0 and n cannot cut a cell, and n is no line that
    // could be read.
    if (b > 0 && b < n && straddled(*T, column, b)) return std::nullopt;
    if (onto_itself(b)) return std::nullopt;
    return cand;
  }();
  mv->drop = drop;
}

void end_table_drag(Editor& e, gui::Window& window, Cx& cx) {
  if (!table::ui(e).drag) return;
  // The drag is taken out and cleared before any edit, so code reached from the edits below finds
  // none in progress, while `r` and `m` point into the local copy.
  table::TableDrag d = std::move(*table::ui(e).drag);
  table::ui(e).drag.reset();
  table::ui(e).scrolled_at.reset();
  if (const Resize* r = d.get<Resize>()) {
    if (e.edit().table_set_width(r->table, r->column, r->width)) {
      e.changed(window, cx);
      // A width change keeps the page where it is.
      e.page_writer().reveal_pending = false;
    }
  } else if (const Move* m = d.get<Move>()) {
    if (m->moved) {
      table::ui(e).toolbar_suppressed = false;
      const model::Table* T = e.edit().table(m->table);
      // The table may have changed under the drag (an undo): a boundary it no longer has moves nothing.
      const bool valid = T && e.edit().selection().cell_sel && e.edit().selection().cell_sel->table == m->table &&
                         m->drop && m->drop->first <= (m->column ? T->col_count() : T->row_count());
      // Only the boundary is passed on; the lines to move come from the current cell selection,
      // which is why `valid` requires it to be in this table.
      if (valid && e.edit().table_move_selected(m->drop->first)) e.changed(window, cx);
    } else if (const model::Table* T = e.edit().table(m->table);
               T && m->pressed < (m->column ? T->col_count() : T->row_count())) {
      // A press and release without a move acts as a click and selects just the pressed line.
      const size_t r = m->column ? 0 : m->pressed, c = m->column ? m->pressed : 0;
      e.edit().select_cells(CellSel{m->table, r, c, r, c, mode_of(m->column)});
    }
  }
  cx.notify();
}

bool cell_drag_to(Editor& e, gui::Point p, Cx& cx) {
  if (!e.edit().selection().anchor.block) return false;
  auto a = e.edit().cell_of(*e.edit().selection().anchor.block);
  if (!a) return false;
  const BlockId t = a->table;
  // Until a range exists in this table, a pointer outside the grid is not taken. Afterwards
  // positions are clamped, so dragging past the edge keeps the range on the outermost cells.
  const bool sel_here = e.edit().selection().cell_sel && e.edit().selection().cell_sel->table == t;
  Spans rows = slot_at(e, t, false, 0), cols = slot_at(e, t, true, 0);
  auto row = span_index(rows, p.y, sel_here);
  if (!row) return false;
  auto col = span_index(cols, p.x, sel_here);
  if (!col) return false;
  const model::Table* T = e.edit().table(t);
  if (!T || *row >= T->row_count() || *col >= T->col_count()) return false;
  const model::CellPos o = T->origin(*row, *col);
  // Back in the cell where the drag began, the range is dropped and the move refused, leaving it
  // to the caller as an ordinary text drag. Comparing origins makes every part of a merged cell
  // count as that cell.
  if (o.row == a->row && o.col == a->col) {
    if (sel_here) {
      e.edit().clear_cell_sel();
      cx.notify();
    }
    return false;
  }
  const CellSel want{t, a->row, a->col, o.row, o.col, CellSelMode::Rect};
  if (e.edit().selection().cell_sel == std::optional<CellSel>(want)) return true;
  // Collapses the text selection onto its anchor, so that only the cell range remains extended.
  e.edit().set_head(e.edit().selection().anchor);
  e.edit().clear_block_sel();
  e.edit().set_cell_sel(want);
  e.menus().close_menu();
  cx.notify();
  return true;
}

}  // namespace editor::table

namespace editor::table {

namespace {

class TableFeature final : public view::Feature {
 public:
  std::optional<model::BlockId> pinned_header_at(const view::Editor& e, gui::Point p) const override {
    // A pinned header is painted away from its place in the layout, so the hit test uses the
    // recorded bounds.
    for (const auto& [t, r] : *table::ui(e).pinned_headers)
      if (drag::inside(r, p)) return t;
    return std::nullopt;
  }
  std::vector<std::pair<float, float>> bars(const view::Editor& e, model::BlockId t, bool column) const override {
    return slot_at(e, t, column, 0);
  }
  bool drag_select(view::Editor& e, gui::Point p, view::EditorCx& cx) override { return cell_drag_to(e, p, cx); }
};

}  // namespace

view::Feature& feature() {
  // Built on the first call and shared by all editors; it holds no state, since each hook works on
  // the editor it is given.
  static TableFeature f;
  return f;
}

}  // namespace editor::table
