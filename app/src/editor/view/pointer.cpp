// The pointer on the page: the caret position under a point, presses with their click count
// and Shift, chips, formulas and links under the pointer, text selection by dragging, the
// release, hover tracking of block handles, and a press below the last block.
#include <algorithm>

#include "dialogs.h"
#include "editor/view/block_drag.h"
#include "editor/view/editor.h"
#include "editor/view/gap.h"
#include "editor/view/slash.h"
#include "engine/segment.h"
#include "engine/table_ops.h"

namespace editor::view {

namespace {

// The caret reset of a press that places the caret.
void caret_reset(Editor& e) {
  e.edit().clear_cell_sel();
  e.edit().clear_pending_marks();
  e.edit().stop_coalescing();
  e.interaction_writer().marked.reset();
}

// The recorded bars of a table, from the feature that records them.
std::vector<std::pair<float, float>> table_bars(const Editor& e, BlockId table, bool column) {
  for (const Feature* f : e.features())
    if (auto spans = f->bars(e, table, column); !spans.empty()) return spans;
  return {};
}

// The pointer selection dragged to a point; true when a feature took the move.
bool drag_select(Editor& e, gui::Point point, Editor::Cx& cx) {
  for (Feature* f : e.features())
    if (f->drag_select(e, point, cx)) return true;
  return false;
}

}  // namespace

std::vector<size_t> Editor::drawn_tops() const {
  // Only a block the last frame laid out or placed can be hit: the top-level blocks that hold
  // one, and not the whole document. That frame drew no block a folded heading hid.
  std::vector<size_t> tops;
  const std::vector<model::Block>& blocks = core_.blocks();
  if (page_.derived_version == core_.version()) {
    // The rows are the document's as it is: the rows the list drew name their blocks' places.
    size_t ix = std::min(list_.logical_scroll_top().item_ix, items_.size());
    while (ix > 0 && list_.bounds_for_item(ix - 1)) --ix;
    for (; ix < items_.size() && list_.bounds_for_item(ix); ++ix) {
      const render::Item& row = items_[ix];
      if (row.kind != render::Item::Kind::Block || row.path.empty() || row.path.front() >= blocks.size()) continue;
      if (tops.empty() || tops.back() != row.path.front()) tops.push_back(row.path.front());
    }
    if (!tops.empty() || layouts_->empty()) return tops;
  }
  tops.reserve(layouts_->size() + block_bounds_->size());
  auto note = [&](BlockId id) {
    if (id == 0) return;  // the title's layout
    if (std::optional<size_t> at = core_.top_index(id)) tops.push_back(*at);
  };
  for (const auto& [id, layout] : *layouts_) note(id);
  for (const auto& [id, bounds] : *block_bounds_) note(id);
  std::sort(tops.begin(), tops.end());
  tops.erase(std::unique(tops.begin(), tops.end()), tops.end());
  return tops;
}

std::vector<core::Unit> Editor::drawn_units() const {
  const std::vector<size_t> tops = drawn_tops();
  std::vector<core::Unit> out;
  out.reserve(tops.size() + 1);
  out.push_back(core::Unit{std::nullopt, std::nullopt, true});
  for (size_t i : tops) core::append_units(core_.blocks()[i], out);
  return out;
}

std::optional<core::Pos> Editor::pos_at(gui::Point point) const {
  // A pinned header row covers the rows scrolled under it: over it only its own text counts.
  std::optional<BlockId> pinned;
  for (const Feature* f : features_)
    if ((pinned = f->pinned_header_at(*this, point))) break;
  std::vector<BlockId> candidates;
  const model::Table* pinned_table = pinned ? core_.table(*pinned) : nullptr;
  if (pinned_table) candidates = table_ops::first_row_text(*pinned_table);
  for (const core::Unit& u : drawn_units()) {
    if (!u.is_text) {
      if (!u.block) continue;
      auto it = block_bounds_->find(*u.block);
      if (it != block_bounds_->end() && drag::inside(it->second, point)) return core::Pos{u.block, 0};
      continue;
    }
    if (!pinned_table) candidates.push_back(u.block.value_or(0));
  }
  auto hit = text::hit_test(*layouts_, candidates, point);
  if (!hit) return std::nullopt;

  // In a table the cell under the point decides, from the recorded row and column spans, so a
  // point in a cell's padding or below its last line still lands in that cell.
  if (hit->first != 0)
    if (auto at = core_.cell_of(hit->first)) {
      const model::Table* T = core_.table(at->table);
      const bool over_pin = pinned && *pinned == at->table;
      const auto rows = table_bars(*this, at->table, false), cols = table_bars(*this, at->table, true);
      float y = point.y;
      if (over_pin && !rows.empty()) y = (rows[0].first + rows[0].second) / 2;
      auto index_of = [](const std::vector<std::pair<float, float>>& spans, float v) -> std::optional<size_t> {
        for (size_t i = 0; i < spans.size(); ++i)
          if (spans[i].first <= v && v < spans[i].second) return i;
        return std::nullopt;
      };
      std::optional<size_t> row = over_pin ? std::optional<size_t>(0) : index_of(rows, y);
      if (over_pin && rows.empty()) row.reset();
      const std::optional<size_t> col = index_of(cols, point.x);
      // Spans recorded a frame ago must still name cells of the table as it is now.
      if (T && row && col && *row < T->row_count() && *col < T->col_count()) {
        const model::CellPos o = T->origin(*row, *col);
        const std::vector<BlockId> in_cell = table_ops::text_blocks(T->rows[o.row][o.col].blocks);
        if (auto inner = text::hit_test(*layouts_, in_cell, point)) {
          hit = inner;
          for (auto it = in_cell.rbegin(); it != in_cell.rend(); ++it) {
            auto lay = layouts_->find(*it);
            if (lay == layouts_->end()) continue;
            if (point.y > lay->second.bounds.bottom()) hit = std::make_pair(*it, core_.len_of(*it));
            break;
          }
        }
      }
    }
  std::optional<BlockId> block;
  if (hit->first != 0) block = hit->first;
  // The layouts show a composition in place; the caret goes into the document's text.
  size_t offset = marked_ && marked_->block == block ? marked_->unshown(hit->second) : hit->second;
  return core::Pos{block, std::min(offset, core_.len_of(block))};
}

void Editor::on_mouse_down(const gui::MouseDownEvent& ev, gui::Window& window, Cx& cx) {
  if (ev.button != gui::MouseButton::Left) return;
  const gui::Point p = ev.position;
  const bool shift = ev.modifiers.shift;
  window.focus(focus_);

  // Features see the press before the menus close (an open reminder panel keeps its time).
  bool taken = false;
  for (Feature* f : features_) taken = f->press(*this, ev, window, cx) || taken;
  menus_.overlay_.reset();
  toolbar_hidden_ = false;
  menus_.slash_.reset();
  // A press ends a composition: it disappears (the window resets the input method).
  std::optional<Marked> composing = std::exchange(marked_, std::nullopt);
  if (composing) cx.notify();
  pressed_link_.reset();
  gap_press_.reset();
  if (taken) return;
  if (!shift && ev.click_count == 1 && !read_only_ && gap_at(p)) {
    gap_press_ = p;
    core_.clear_block_sel();
    cx.notify();
    return;
  }
  // The last frame showed the composition: the press is placed in the text without it.
  marked_ = std::move(composing);
  std::optional<core::Pos> at = pos_at(p);
  marked_.reset();
  if (!at) return;
  const BlockId hit_block = at->block.value_or(0);
  if (!shift && !read_only_) {
    auto lay = layouts_->find(hit_block);
    if (lay != layouts_->end() && at->block)
      for (const text::Placed& eq : lay->second.eqs)
        if (drag::inside(eq.rect, p)) {
          window.prevent_default();
          for (Feature* f : features_)
            if (f->open_formula(*this, *at->block, eq.key, window, cx)) break;
          return;
        }
  }
  if (ev.click_count == 1 && !shift) {
    if (const model::RichText* t = core_.text_of(at->block))
      for (const Feature* f : features_)
        if ((pressed_link_ = f->link_at(*t, at->offset))) break;
  }
  core_.clear_block_sel();
  goal_x_.reset();

  if (shift) {
    core_.set_head(*at);
    caret_reset(*this);
    toolbar_hidden_ = false;
    // From a cell to another cell of its table: a cell range.
    drag_select(*this, p, cx);
  } else if (ev.click_count == 2) {
    const model::RichText* t = core_.text_of(at->block);
    if (t && !t->text.empty()) {
      auto [a, b] = core::word_at(t->text, at->offset);
      core_.set_anchor(core::Pos{at->block, a});
      core_.set_head(core::Pos{at->block, b});
    } else {
      core_.collapse(*at);
    }
    caret_reset(*this);
  } else if (ev.click_count >= 3) {
    core_.set_anchor(core::Pos{at->block, 0});
    core_.set_head(core::Pos{at->block, core_.len_of(at->block)});
    caret_reset(*this);
  } else {
    core_.collapse(*at);
    caret_reset(*this);
  }
  selecting_ = ev.click_count == 1;
  restart_blink(window, cx);
  cx.notify();
}

void Editor::drag_to(Cx& cx, gui::Point point) {
  // Over another cell of the anchor's table the move makes or keeps a cell range.
  if (drag_select(*this, point, cx)) return;
  std::optional<core::Pos> at = pos_at(point);
  if (at && !(*at == core_.selection().head)) {
    core_.set_head(*at);
    cx.notify();
  }
}

void Editor::end_drag(std::optional<gui::Point> point, Cx& cx) {
  if (!selecting_) return;
  if (point) {
    drag_to(cx, *point);
    if (pressed_link_ && core_.selection().anchor == core_.selection().head)
      for (Feature* f : features_)
        if (f->open_address(*this, *pressed_link_, cx)) break;
  }
  pressed_link_.reset();
  selecting_ = false;
  cx.notify();
}

void Editor::on_hover_move(const gui::MouseMoveEvent& ev, gui::Window& window, Cx& cx) {
  const bool held = ev.pressed_button == gui::MouseButton::Left;
  if (drag::ui(*this)) {
    block_drag_move(held, ev.position, window, cx);
    return;
  }
  if (selecting_) {
    if (held) drag_to(cx, ev.position);
    else end_drag(std::nullopt, cx);
  }
  if (handles_hidden_) {
    handles_hidden_ = false;
    cx.notify();
  }
  if ((menus_.overlay_ && menus_.overlay_->is(Menu::Kind::Callout)) || read_only_ || ev.pressed_button) return;
  for (Feature* f : features_) f->hover(*this, ev.position, cx);
  if (menus_.overlay_ && (menus_.overlay_->is(Menu::Kind::Insert) || menus_.overlay_->is(Menu::Kind::Block))) return;
  // The innermost drawn block whose rectangle, widened by the handle's gutter, holds the point.
  std::optional<BlockId> best;
  float best_area = 0;
  // Whether the point lies above or below some drawn block, its handle included: between
  // blocks the handle stays, in the margins beside them it goes.
  bool in_column = false;
  std::vector<BlockId> drawn;
  for (size_t i : drawn_tops()) core::append_order(core_.blocks()[i], true, drawn);
  for (BlockId id : drawn) {
    auto it = block_bounds_->find(id);
    if (it == block_bounds_->end()) continue;
    const gui::Bounds& own = it->second;
    if (ev.position.x >= own.left() - HANDLE_REACH && ev.position.x <= own.right()) in_column = true;
    gui::Bounds b = own;
    b.origin.x -= HANDLE_GUTTER;
    b.size.w += HANDLE_GUTTER;
    if (!drag::inside(b, ev.position)) continue;
    const float area = own.size.w * own.size.h;
    if (!best || area < best_area) {
      best = id;
      best_area = area;
    }
  }
  if (best && best != hovered_) {
    hovered_ = best;
    cx.notify();
  } else if (!best && !in_column) {
    leave_blocks(*this, cx);
  }
}

void leave_blocks(Editor& e, EditorCx& cx) {
  std::optional<BlockId>& hovered = e.interaction_writer().hovered;
  const std::optional<Menu>& menu = e.menus().menu();
  if (!hovered || (menu && (menu->is(Menu::Kind::Insert) || menu->is(Menu::Kind::Block)))) return;
  hovered.reset();
  cx.notify();
}

void Editor::on_click_below(const gui::MouseDownEvent&, gui::Window& window, Cx& cx) {
  window.focus(focus_);
  if (read_only_) return;
  menus_.overlay_.reset();
  menus_.slash_.reset();
  core_.clear_block_sel();
  const BlockId line = core_.trailing_line();
  core_.collapse(core::Pos{line, 0});
  caret_reset(*this);
  window.stop_propagation();
  changed(window, cx);
}

}  // namespace editor::view
