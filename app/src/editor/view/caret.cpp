// Caret movement from the keyboard over the engine's caret stops, and the caret
// actions of the key table.
#include <algorithm>
#include <cmath>

#include "editor/view/editor.h"
#include "editor/view/slash.h"

namespace editor::view {

namespace {

// What a page move keeps of the screen it leaves.
constexpr float PAGE_OVERLAP = 40;

// Finds the caret stop of a block by a linear search. An empty block id stands for the title, so
// it matches the title's stop like any other. Callers give up the move when nothing matches.
std::optional<size_t> stop_index(const std::vector<core::Unit>& stops, std::optional<BlockId> block) {
  for (size_t i = 0; i < stops.size(); ++i)
    if (stops[i].block == block) return i;
  return std::nullopt;
}

}  // namespace

// The caret moves below end here, so a cell selection, pending marks and the running typing step
// never outlive a move. With extend only the head moves and the anchor stays where it was. goal_x_
// is not touched, so vertical moves have to set it after this call and other moves have to reset
// it themselves.
void Editor::place_caret(core::Pos at, bool extend) {
  core_.clear_cell_sel();
  core_.clear_pending_marks();
  core_.stop_coalescing();
  marked_.reset();
  if (extend) {
    core_.set_head(at);
    toolbar_hidden_ = false;
  } else {
    core_.collapse(at);
  }
}

// Without extend, a selected range only collapses to its edge in the direction of the key: with
// offsets 3 to 7 selected, Right gives 7 and Left gives 3, with no further step.
void Editor::move_h(bool forward, bool by_word, bool extend) {
  if (!extend && !(core_.selection().anchor == core_.selection().head)) {
    auto [start, end] = core_.ordered();
    place_caret(forward ? end : start, false);
    return;
  }
  std::vector<core::Unit> stops = core_.units();
  auto k = stop_index(stops, core_.selection().head.block);
  if (!k) return;
  const core::Unit& stop = stops[*k];
  if (stop.is_text) {
    std::string_view t = core_.text_of(stop.block)->text;
    // The stored offset is clamped because it may lie beyond the text, and the stepping functions
    // index into t.
    size_t p = std::min(core_.selection().head.offset, t.size());
    if (forward && p < t.size()) {
      place_caret({stop.block, by_word ? core::next_word(t, p) : core::next_grapheme(t, p)}, extend);
      return;
    }
    if (!forward && p > 0) {
      place_caret({stop.block, by_word ? core::prev_word(t, p) : core::prev_grapheme(t, p)}, extend);
      return;
    }
  }
  // Reached at the text's edge or on a stop without text. Forward goes to the next stop's start
  // and backward to the previous one's end; at either end of the document the caret stays.
  if (forward) {
    if (*k + 1 < stops.size()) place_caret({stops[*k + 1].block, 0}, extend);
  } else if (*k > 0) {
    place_caret({stops[*k - 1].block, core_.len_of(stops[*k - 1].block)}, extend);
  }
}

// Tries three things in turn: another row of the same block, then growing the selection when
// extending, then the neighbouring stop.
void Editor::move_v(bool down, bool extend) {
  std::vector<core::Unit> stops = core_.units();
  auto k = stop_index(stops, core_.selection().head.block);
  if (!k) return;
  const core::Unit& stop = stops[*k];
  const text::TextLayout* lay = layout_of(*layouts_, stop.block);
  // The column aimed for is the one kept from an earlier vertical move, else the caret's own x.
  // Keeping it lets the caret pass through a short row and return to its old column in the next
  // long one.
  float x = goal_x_ ? *goal_x_ : (lay ? lay->position_for(core_.selection().head.offset).x : 0.f);

  if (stop.is_text && lay && !lay->rows.empty()) {
    size_t r = *lay->row_for(core_.selection().head.offset);
    if (down ? r + 1 < lay->rows.size() : r > 0) {
      size_t offset = std::min(lay->index_in_row(down ? r + 1 : r - 1, x), core_.len_of(stop.block));
      place_caret({stop.block, offset}, extend);
      goal_x_ = x;
      return;
    }
  }

  // Extending past a block's first or last row goes in two steps. With the head at offset 5 of a
  // 12-byte last row, the first Shift-Down selects up to 12 and the second hands over to
  // extend_into_blocks. The title has no block id, so it skips this and moves on by stops.
  if (extend && stop.block) {
    size_t len = core_.len_of(stop.block);
    if (!down && stop.is_text && core_.selection().head.offset != 0) {
      place_caret({stop.block, 0}, true);
    } else if (down && stop.is_text && core_.selection().head.offset < len) {
      place_caret({stop.block, len}, true);
    } else {
      core_.extend_into_blocks(down ? core::VDir::Down : core::VDir::Up);
    }
    return;
  }

  // Lands on the near side of the new stop: its first row going down, its last row going up, at
  // column x. A stop without text or without a layout gets offset 0, even when entered from below.
  auto enter = [&](size_t j) {
    const core::Unit& to = stops[j];
    size_t offset = 0;
    const text::TextLayout* l = layout_of(*layouts_, to.block);
    if (to.is_text && l && !l->rows.empty())
      offset = std::min(l->index_in_row(down ? 0 : l->rows.size() - 1, x), core_.len_of(to.block));
    place_caret({to.block, offset}, extend);
    goal_x_ = x;
  };
  if (!down) {
    if (*k == 0) {
      place_caret({std::nullopt, 0}, extend);
      goal_x_ = x;
    } else {
      enter(*k - 1);
    }
  } else if (*k + 1 < stops.size()) {
    enter(*k + 1);
  } else if (!stop.block) {
    // The title is the only stop, so Down goes to its end.
    place_caret({std::nullopt, core_.len_of(std::nullopt)}, extend);
    goal_x_ = x;
  } else {
    // Down from the last block puts the caret on the line trailing_line() supplies. extend is
    // already false here, since the extending case with a block has returned above.
    BlockId trailing = core_.trailing_line();
    place_caret({trailing, 0}, false);
    goal_x_.reset();
  }
}

// Works on the drawn row holding the head, not the whole paragraph. Without a layout it falls back
// to the block's own start or end.
void Editor::line_edge(bool to_end, bool extend) {
  size_t offset = to_end ? core_.len_of(core_.selection().head.block) : 0;
  const text::TextLayout* lay = layout_of(*layouts_, core_.selection().head.block);
  if (lay && !lay->rows.empty()) {
    size_t r = *lay->row_for(core_.selection().head.offset);
    const text::Row& row = lay->rows[r];
    // When the next row continues the same line, the end is looked up with a very large x inside
    // row r, which keeps the result in that row. Only the last row of a line uses row.end
    // directly.
    if (!to_end) offset = row.start;
    else if (r + 1 < lay->rows.size() && lay->rows[r + 1].line == row.line) offset = lay->index_in_row(r, 1e6f);
    else offset = row.end;
  }
  place_caret({core_.selection().head.block, offset}, extend);
}

// ---- caret actions ----

// An arrow: a character left or right, a row up or down. An open list menu takes the plain
// arrows first; with Shift it only closes.
void Editor::arrow(bool vertical, bool forward, bool extend, gui::Window& w, Cx& cx) {
  const ListKey key = vertical ? (forward ? ListKey::Down : ListKey::Up) : (forward ? ListKey::Right : ListKey::Left);
  if (extend) menu_key(ListKey::Other, w, cx);
  else if (menu_key(key, w, cx)) return;
  if (vertical) {
    const core::VDir dir = forward ? core::VDir::Down : core::VDir::Up;
    if (core_.selection().block_sel) core_.block_sel_move(dir, extend);
    else move_v(forward, extend);
  } else if (core_.selection().block_sel) {
    if (!extend) core_.block_sel_horizontal(forward ? core::HDir::Right : core::HDir::Left);
  } else {
    // A sideways move drops the kept column, so the next Up or Down measures from the new place.
    goal_x_.reset();
    move_h(forward, false, extend);
  }
  changed(w, cx);
}

void Editor::text_move(bool by_word, bool forward, bool line, bool extend, gui::Window& w, Cx& cx) {
  // Whole blocks selected: the key is taken and nothing happens.
  if (core_.selection().block_sel) return;
  menu_key(ListKey::Other, w, cx);
  goal_x_.reset();
  // line takes precedence: by_word has no effect when it is set.
  if (line) line_edge(forward, extend);
  else move_h(forward, by_word, extend);
  changed(w, cx);
}

// With extend the result is a selection of whole blocks up to the edge, not a text range.
// Otherwise any block selection is dropped and the caret goes to the edge.
void Editor::doc_edge(bool to_end, bool extend, gui::Window& w, Cx& cx) {
  if (extend) {
    menu_key(ListKey::Other, w, cx);
    core_.block_sel_to_edge(to_end);
    changed(w, cx);
    return;
  }
  // Only the move to the end needs the focus. The check comes before menu_key, so a key passed on
  // leaves the menus as they were.
  if (to_end && !focused(w)) {
    w.propagate();
    return;
  }
  menu_key(ListKey::Other, w, cx);
  core_.clear_block_sel();
  goal_x_.reset();
  if (to_end) {
    std::vector<core::Unit> stops = core_.units();
    std::optional<BlockId> last = stops.empty() ? std::nullopt : stops.back().block;
    place_caret({last, core_.len_of(last)}, false);
  } else {
    place_caret({std::nullopt, 0}, false);
  }
  changed(w, cx);
}

// First half of a page move: it scrolls and records the request, and apply_page_move places the
// caret once the list has its new offset.
void Editor::page_move(bool down, bool extend, gui::Window& w, Cx& cx) {
  menu_key(ListKey::Other, w, cx);
  const std::optional<gui::Bounds> vp = list_.viewport_bounds();
  if (!vp) return;
  core_.clear_block_sel();
  // The caret keeps its place on the screen; from off the screen it takes the top line.
  gui::Point at{goal_x_.value_or(vp->left()), vp->top() + PAGE_OVERLAP};
  if (const text::TextLayout* lay = layout_of(*layouts_, core_.selection().head.block)) {
    const gui::Point p = lay->position_for(core_.selection().head.offset);
    at.x = goal_x_.value_or(p.x);
    const float middle = p.y + lay->line_height / 2;
    if (middle >= vp->top() && middle < vp->bottom()) at.y = middle;
  }
  // The point is stored relative to the viewport, so it names the same spot on the screen after
  // scrolling. The old scroll offset goes along to tell later whether the list moved at all.
  page_move_ = PageMove{down, extend, {at.x - vp->left(), at.y - vp->top()}, list_.metrics().offset};
  // A viewport 600 high scrolls by 560. Below 80 the half height is larger, so one of 60 scrolls
  // by 30 and the step never reaches zero or turns negative.
  const float step = std::max(vp->size.h - PAGE_OVERLAP, vp->size.h / 2);
  list_.scroll_by(down ? step : -step);
  w.request_animation_frame();
  cx.notify();
}

// Takes the request out before anything can return early, so one page move is applied at most
// once.
void Editor::apply_page_move(gui::Window& window, Cx& cx) {
  if (!page_move_) return;
  const PageMove m = *page_move_;
  page_move_.reset();
  const std::optional<gui::Bounds> vp = list_.viewport_bounds();
  if (!vp) return;
  std::optional<core::Pos> to;
  if (std::abs(list_.metrics().offset - m.offset) < 1) {
    // The page was already at that end: the caret goes to the document's end or start.
    if (m.down) {
      std::vector<core::Unit> stops = core_.units();
      std::optional<BlockId> last = stops.empty() ? std::nullopt : stops.back().block;
      to = core::Pos{last, core_.len_of(last)};
    } else {
      to = core::Pos{std::nullopt, 0};
    }
  } else {
    to = pos_at({vp->left() + m.at.x, vp->top() + m.at.y});
  }
  if (!to) return;
  place_caret(*to, m.extend);
  // Set after place_caret, from the recorded point and not from where the caret landed, so
  // repeated page moves keep their column across short rows.
  goal_x_ = vp->left() + m.at.x;
  changed(window, cx);
}

// The result of feature_key is ignored: features hear of the key but cannot stop the document from
// being selected.
void Editor::select_all(gui::Window& w, Cx& cx) {
  feature_key(FeatureKey::SelectAll, w, cx);
  menus_.slash_.reset();
  core_.select_all();
  toolbar_hidden_ = false;
  changed(w, cx);
}

// Writes nothing itself: it closes the running typing step and leaves the saving to whoever
// receives the event.
void Editor::save(Cx& cx) {
  core_.stop_coalescing();
  cx.emit(EditorEvent{EditorEvent::Save{}});
}

}  // namespace editor::view
