// Gap clicks: a click between two blocks that offer no text inserts an empty paragraph there.
#include "editor/view/gap.h"
#include "editor/view/block_drag.h"

#include <cmath>
#include <utility>

#include "editor/view/editor.h"

namespace editor::gap {

using T = model::BlockKind::Tag;

bool gap_kind(const model::Block& b) { return !drag::nesting_kind(b) && b.kind.tag() != T::Column; }

// Follows the last children down: a nesting block counts when the chain ends in a block of gap
// kind, and does not when it ends in a nesting block without children.
bool Walk::counts_as_prev(const model::Block& b) const {
  const model::Block* cur = &b;
  for (;;) {
    if (gap_kind(*cur)) return true;
    if (!drag::nesting_kind(*cur) || cur->children.empty()) return false;
    cur = &cur->children.back();
  }
}

// Works in two stages: a point within a block's span is either searched for in that block's
// children or refused, and only a point outside all spans is judged by its neighbours in this
// list.
std::optional<std::pair<BlockId, drag::Place>> Walk::find(const std::vector<model::Block>& list, bool top_level,
                                                          const std::vector<size_t>* drawn) const {
  struct Item {
    const model::Block* block;
    gui::Bounds span;
  };
  std::vector<Item> items;
  // Blocks without a span are skipped, so neighbours below means neighbours among the blocks that
  // have one.
  for (size_t i : drawn ? *drawn : drag::visible_indices(list))
    if (auto s = span(list[i])) items.push_back({&list[i], *s});
  if (items.empty()) return std::nullopt;

  for (const Item& it : items) {
    if (!(p_.y >= it.span.top() && p_.y <= it.span.bottom())) continue;
    const model::Block& b = *it.block;
    auto own = bounds_.find(b.id);
    if (own == bounds_.end()) return std::nullopt;
    const gui::Bounds o = own->second;
    const T t = b.kind.tag();
    if (t == T::Quote || t == T::Callout) {
      if (!drag::inside(o, p_)) return std::nullopt;
      return find(b.children, false);
    }
    if (t == T::Grid) {
      for (const model::Block& col : b.children) {
        auto co = bounds_.find(col.id);
        if (co != bounds_.end() && drag::inside(co->second, p_)) return find(col.children, false);
      }
      return std::nullopt;
    }
    // The span can reach below the block's own rectangle; only that lower part is searched as the
    // children's list.
    if (drag::nesting_kind(b) && !b.folded && !b.children.empty() && p_.y > o.bottom()) return find(b.children, false);
    return std::nullopt;
  }

  // In a gap of this list.
  std::optional<size_t> next;
  for (size_t i = 0; i < items.size(); ++i)
    if (items[i].span.top() > p_.y) {
      next = i;
      break;
    }
  std::optional<size_t> prev;
  // With three items and next at 2, prev is 1; with next at 0 there is no block above.
  if (!next) prev = items.size() - 1;
  else if (*next > 0) prev = *next - 1;

  // Needs both prev and next to be set. The new block goes after prev itself, even when a nested
  // last child made it count.
  auto between = [&]() -> std::optional<std::pair<BlockId, drag::Place>> {
    if (counts_as_prev(*items[*prev].block) && gap_kind(*items[*next].block))
      return std::make_pair(items[*prev].block->id, drag::Place::After);
    return std::nullopt;
  };
  // The lower neighbour is tried first, and once it is within REACH the distance to the upper one
  // no longer matters.
  if (next && items[*next].span.top() - p_.y < REACH) {
    if (!prev) {
      if (top_level || !gap_kind(*items[*next].block)) return std::nullopt;
      return std::make_pair(items[*next].block->id, drag::Place::Before);
    }
    return between();
  }
  if (!prev || !(p_.y - items[*prev].span.bottom() < REACH)) return std::nullopt;
  if (!next) {
    // Below the last block its own kind decides; a fitting last child is not enough here.
    if (gap_kind(*items[*prev].block)) return std::make_pair(items[*prev].block->id, drag::Place::After);
    return std::nullopt;
  }
  return between();
}

}  // namespace editor::gap

namespace editor::view {

std::optional<std::pair<BlockId, drag::Place>> Editor::gap_at(gui::Point point) const {
  // Only the blocks drawn have rectangles: not every block of a long document is looked at.
  const std::vector<size_t> drawn = drawn_tops();
  return gap::Walk(*block_bounds_, point).find(core_.document().blocks, true, &drawn);
}

void Editor::gap_release(gui::Window& window, Cx& cx, gui::Point release) {
  // Taken out before any check, so an early return leaves no press behind for the next release.
  std::optional<gui::Point> press = std::exchange(gap_press_, std::nullopt);
  if (!press) return;
  if (std::abs(release.x - press->x) > gap::CLICK_TOLERANCE || std::abs(release.y - press->y) > gap::CLICK_TOLERANCE)
    return;
  if (read_only_) return;
  auto gap = gap_at(release);
  if (!gap) return;
  model::Block p = model::Block::paragraph("");
  const BlockId id = p.id;
  std::vector<model::Block> one;
  one.push_back(std::move(p));
  // The cast requires drag::Place and core::DropPlace to number their values alike.
  core_.insert_blocks_at(std::move(one), gap->first, core::DropPlace(uint8_t(gap->second)));
  // The id was saved before the move; if the core does not know it now, the caret and selections
  // stay as they were.
  if (!core_.block(id)) return;
  core_.collapse(core::Pos{id, 0});
  core_.clear_block_sel();
  core_.clear_cell_sel();
  core_.clear_pending_marks();
  core_.stop_coalescing();
  marked_.reset();
  restart_blink(window, cx);
  changed(window, cx);
}

}  // namespace editor::view
