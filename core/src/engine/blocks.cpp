// Inserting, deleting and moving whole blocks.

#include <algorithm>

#include "engine/core.h"
#include "engine/detail.h"

namespace editor::core {

using detail::starts_with;
using detail::Tag;
using model::Block;

namespace {

// Stops share a context when they belong to the same table, or both to none. Callers use it to
// keep the caret from crossing a table's border.
bool same_context(const Unit& a, const Unit& b) { return a.table == b.table; }

bool can_hold_children(Tag t) {
  return detail::is_nestable(t) || t == Tag::Quote || t == Tag::Callout || t == Tag::Column;
}

// Puts blocks, in order, before or after the target or as its first children;
// `top` is the engine's top-level list.
void place_blocks(Core& core, std::vector<Block>& top, std::vector<Block>& blocks, BlockId target, DropPlace place) {
  switch (place) {
    case DropPlace::Before:
      // Each block goes directly in front of the target and so behind those already placed: A and
      // B before T give A T, then A B T.
      for (Block& b : blocks) core.insert_before(target, std::move(b));
      break;
    case DropPlace::After: {
      // Each block is chained to the one before it; putting them all directly after the target
      // would reverse their order. The id is read before the block is moved from.
      BlockId prev = target;
      for (Block& b : blocks) {
        BlockId id = b.id;
        core.insert_after(prev, std::move(b));
        prev = id;
      }
      break;
    }
    case DropPlace::Inside:
      if (auto p = core.path(target)) {
        Block* t = block_at_mut(top, *p);
        t->children.insert(t->children.begin(), std::make_move_iterator(blocks.begin()),
                           std::make_move_iterator(blocks.end()));
      }
      break;
  }
}

}  // namespace

// Without a target the block becomes the first of the document. When the target no longer exists,
// the block is dropped and the document stays as it is.
void Core::insert_after(std::optional<BlockId> target, Block b) {
  if (!target) {
    doc_.blocks.insert(doc_.blocks.begin(), std::move(b));
    return;
  }
  auto p = path(*target);
  if (!p) return;
  auto place = container_mut(doc_.blocks, *p);
  if (!place || place->second >= place->first->size()) return;
  place->first->insert(place->first->begin() + static_cast<std::ptrdiff_t>(place->second) + 1, std::move(b));
}

void Core::insert_before(BlockId target, Block b) {
  auto p = path(target);
  if (!p) return;
  auto place = container_mut(doc_.blocks, *p);
  if (!place || place->second >= place->first->size()) return;
  place->first->insert(place->first->begin() + static_cast<std::ptrdiff_t>(place->second), std::move(b));
}

// The id is returned whether or not the block found a place; insert_blocks reports that in its own
// result.
BlockId Core::insert_block(Block b) {
  BlockId id = b.id;
  std::vector<Block> one;
  one.push_back(std::move(b));
  insert_blocks(std::move(one));
  return id;
}

// Returns the id of the last block, or none when nothing was placed: an empty list, a vanished
// caret block, or an edit that edit_if_changed did not keep.
std::optional<BlockId> Core::insert_blocks(std::vector<Block> blocks) {
  if (blocks.empty()) return std::nullopt;
  std::optional<BlockId> h = sel_.head.block;
  std::optional<Path> hp;
  if (h) {
    hp = path(*h);
    // A caret on a vanished block has nowhere to place the blocks.
    if (!hp) return std::nullopt;
  }
  // Read now, because the blocks are moved out during the edit.
  const BlockId last = blocks.back().id;
  bool placed = detail::edit_if_changed(*this, EditKind::Structural, [&] {
    BlockId prev = blocks.front().id;
    Block* hb = hp ? block_at_mut(doc_.blocks, *hp) : nullptr;
    // An empty paragraph under the caret is replaced rather than left above the new blocks. Its id
    // disappears with it, which is why prev starts at the first new block.
    if (hb && is_empty_paragraph(*hb)) *hb = std::move(blocks.front());
    else insert_after(h, std::move(blocks.front()));
    for (std::size_t i = 1; i < blocks.size(); ++i) {
      BlockId id = blocks[i].id;
      insert_after(prev, std::move(blocks[i]));
      prev = id;
    }
  });
  if (!placed) return std::nullopt;
  return last;
}

void Core::insert_blocks_at(std::vector<Block> blocks, BlockId target, DropPlace place) {
  // Both tests come before the edit, so a stale target costs no snapshot.
  if (blocks.empty() || !path(target)) return;
  detail::edit_if_changed(*this, EditKind::Structural, [&] {
    place_blocks(*this, doc_.blocks, blocks, target, place);
    normalize();
  });
}

std::optional<Block> Core::remove_subtree(BlockId id) {
  auto p = path(id);
  if (!p) return std::nullopt;
  return detail::take_at(doc_.blocks, *p);
}

// Removes a block but keeps its children, which take its place in the list: A, B with b1 and b2, C
// becomes A, b1, b2, C.
void Core::remove_lift(BlockId id) {
  auto p = path(id);
  if (!p) return;
  auto place = container_mut(doc_.blocks, *p);
  if (!place || place->second >= place->first->size()) return;
  auto& list = *place->first;
  auto at = list.begin() + static_cast<std::ptrdiff_t>(place->second);
  // The children are taken out before the erase destroys their owner. The iterator that erase
  // returns marks the gap they go into.
  std::vector<Block> children = std::move(at->children);
  at = list.erase(at);
  list.insert(at, std::make_move_iterator(children.begin()), std::make_move_iterator(children.end()));
}

// Prefers the start of the text after the block, then the end of the text before it. With neither
// in the same context, the block is replaced by an empty paragraph, so that the caret has
// somewhere to stand. No checkpoint is taken here.
Pos Core::delete_atomic(BlockId id) {
  auto p = path(id);
  if (!p) return sel_.head;
  std::vector<Unit> stops = units();
  std::size_t i = stop_index(stops, id).value_or(0);
  std::optional<Unit> next, prev;
  if (i + 1 < stops.size() && stops[i + 1].is_text && same_context(stops[i + 1], stops[i])) next = stops[i + 1];
  if (i >= 1 && stops[i - 1].is_text && same_context(stops[i - 1], stops[i]) && stops[i - 1].block)
    prev = stops[i - 1];
  Pos target;
  if (next || prev) {
    remove_subtree(id);
    target = next ? Pos{next->block, 0} : Pos{prev->block, len_of(prev->block)};
  } else {
    // Nothing has been removed on this branch, so the path found at the start still leads to the
    // block.
    Block* b = block_at_mut(doc_.blocks, *p);
    Block para = new_paragraph();
    target = Pos{para.id, 0};
    *b = std::move(para);
  }
  normalize();
  collapse(target);
  return target;
}

void Core::delete_block(BlockId id) {
  if (!path(id)) return;
  checkpoint(EditKind::Structural);
  // The position is taken before the removal, since the stop that moves up into it receives the
  // caret.
  std::size_t i = stop_index(units(), id).value_or(0);
  remove_subtree(id);
  normalize();
  std::vector<Unit> stops = units();
  std::size_t n = stops.size();
  // The index is held between 1 and n - 1. Deleting the last of 5 stops, at i = 4, leaves n = 4
  // and puts the caret on stop 3. With one stop or none left, the caret gets a position without a
  // block.
  if (n <= 1) collapse(Pos{});
  else collapse(Pos{stops[std::max<std::size_t>(1, std::min(i, n - 1))].block, 0});
}

// An empty paragraph at the end is reused without an undo step; otherwise one is appended under
// its own checkpoint.
BlockId Core::trailing_line() {
  if (!doc_.blocks.empty() && is_empty_paragraph(doc_.blocks.back())) return doc_.blocks.back().id;
  checkpoint(EditKind::Structural);
  Block para = new_paragraph();
  BlockId id = para.id;
  doc_.blocks.push_back(std::move(para));
  return id;
}

// Reuses the next text stop when it is in the same context. Unlike insert_paragraph_after, it
// inserts without taking a checkpoint.
BlockId Core::ensure_paragraph_after(BlockId id) {
  std::vector<Unit> stops = units();
  if (auto i = stop_index(stops, id); i && *i + 1 < stops.size()) {
    const Unit& n = stops[*i + 1];
    if (n.is_text && same_context(n, stops[*i]) && n.block) return *n.block;
  }
  Block para = new_paragraph();
  BlockId pid = para.id;
  insert_after(id, std::move(para));
  return pid;
}

BlockId Core::insert_paragraph_after(BlockId id) {
  Block para = new_paragraph();
  BlockId pid = para.id;
  // Tested before the checkpoint, so that a vanished block leaves no undo step. The id returned
  // then belongs to a paragraph that is not in the document.
  if (!path(id)) return pid;
  checkpoint(EditKind::Structural);
  insert_after(id, std::move(para));
  return pid;
}

void Core::move_block(BlockId id, BlockId target, bool after) {
  if (id == target) return;
  auto bp = path(id);
  auto tp = path(target);
  // A target inside the moved block would be taken out together with it, so such a move is
  // refused.
  if (!bp || !tp || starts_with(*tp, *bp)) return;
  // Already in place: nothing would change.
  if (bp->size() == tp->size() && std::equal(bp->begin(), bp->end() - 1, tp->begin())) {
    // In the same list, index 3 moved after index 2, or index 1 moved before index 2, is already
    // where it should be.
    const Seg& b = bp->back();
    const Seg& t = tp->back();
    if (b.kind == t.kind && b.row == t.row && b.col == t.col &&
        (after ? b.index == t.index + 1 : b.index + 1 == t.index))
      return;
  }
  // The edit stays in the top-level blocks from the moved one to the target.
  const auto span = detail::top_span(*this, id, target);
  detail::edit_if_changed(*this, EditKind::Structural, [&] {
    // The insertion finds the target by its id after the removal, so it does not matter that the
    // removal may have shifted its index.
    std::optional<Block> b = remove_subtree(id);
    if (b) {
      if (after) insert_after(target, std::move(*b));
      else insert_before(target, std::move(*b));
    }
    normalize();
    fix_selection();
  }, detail::reach_over(*this, span));
}

// All checks run before the first change, so a refused move leaves the document untouched. One
// missing block, or one that contains the target, refuses the whole move.
bool Core::move_blocks(const std::vector<BlockId>& ids, BlockId target, DropPlace place) {
  const auto tp = path(target);
  if (!tp) return false;
  // The edit stays in the top-level blocks from the first of the moved ones
  // and the target to the last of them.
  auto span = detail::top_span(*this, target, target);
  for (BlockId id : ids) {
    const auto p = path(id);
    if (!p) return false;
    // Never into itself.
    if (starts_with(*tp, *p)) return false;
    const auto one = detail::top_span(*this, id, id);
    if (span && one) span = std::pair(std::min(span->first, one->first), std::max(span->second, one->second));
  }
  if (place == DropPlace::Inside) {
    const Block* t = block(target);
    if (!t || !can_hold_children(t->kind.tag())) return false;
  }

  const auto reach = detail::reach_over(*this, span);
  // The version is taken before the edit, so that the reach told after the clean-up covers both.
  const uint64_t since = version_;
  const bool moved = detail::edit_if_changed(*this, EditKind::Structural, [&] {
    std::vector<Block> moving;
    // All blocks are taken out first and then placed together, in the order of ids. An id whose
    // parent was taken earlier is no longer found and travels inside that parent.
    for (BlockId id : ids)
      if (auto b = remove_subtree(id)) moving.push_back(std::move(*b));
    place_blocks(*this, doc_.blocks, moving, target, place);
  }, reach);
  if (!moved) return false;
  // The clean-up is part of the step.
  const Cleaned outer = begin_tell();
  normalize();
  retell_reach(since, outer, reach());
  fix_selection();

  std::vector<Unit> stops = units();
  auto a = stop_index(stops, sel_.anchor.block);
  auto h = stop_index(stops, sel_.head.block);
  // When one end is no longer a stop, or the ends now lie in different tables, the selection
  // collapses to the head.
  if (a.has_value() != h.has_value() || (a && h && !same_context(stops[*a], stops[*h]))) sel_.anchor = sel_.head;
  return true;
}

}  // namespace editor::core
