// Indent and outdent, quote and callout containers, turning blocks into
// other kinds, and per-block settings.

#include <algorithm>

#include "engine/core.h"
#include "engine/detail.h"

namespace editor::core {

using detail::depth_of;
using detail::edit_if_changed;
using detail::is_container;
using detail::is_nestable;
using detail::Tag;
using model::Block;

namespace {

// Moves blocks within the tree by path: it nests and lifts them, wraps them in containers, changes
// their kind and sets background, alignment and checkbox state. Two paths lie in the same list
// when they differ at most in their last index. Inserting or removing a block makes the paths of
// later siblings stale, so the structural loops look each block up again by id. wrap_blocks,
// turn_one, outdent_one and lift_out_of_container take no checkpoint of their own; the public
// commands run them inside one edit. Turning and lifting then normalize the tree before repairing
// the selection.
bool same_list(const Path& a, const Path& b) {
  if (a.size() != b.size()) return false;
  if (!std::equal(a.begin(), a.end() - 1, b.begin())) return false;
  const Seg& x = a.back();
  const Seg& y = b.back();
  return x.kind == y.kind && x.row == y.row && x.col == y.col;
}

// A new empty container of the kind (fields copied), fresh identity.
Block new_container(const model::BlockKind& kind) { return Block(kind); }

}  // namespace

bool Core::can_indent(BlockId id) const {
  auto p = path(id);
  if (!p) return false;
  auto sib = siblings_at(doc_.blocks, *p);
  // The first block of a list has no sibling above it to move under.
  if (!sib || sib->second == 0 || sib->second >= sib->first->size()) return false;
  const std::vector<Block>& list = *sib->first;
  if (!is_nestable(list[sib->second - 1].kind.tag())) return false;
  if (list[sib->second].kind.tag() == Tag::Column) return false;
  // The depth is that of the present place, so it must be strictly below the limit for one more
  // level to fit.
  return depth_of(*p) < MAX_INDENT_DEPTH;
}

void Core::indent() {
  std::vector<BlockId> ids = selected_blocks();
  if (ids.empty()) return;
  if (std::none_of(ids.begin(), ids.end(), [&](BlockId id) { return can_indent(id); })) return;
  edit_if_changed(*this, EditKind::Structural, [&] {
    for (BlockId id : ids) {
      // Checked again because earlier moves change the siblings. With A, B, C and the last two
      // selected, B goes under A, then C finds A above it and becomes A's second child, level with
      // B.
      if (!can_indent(id)) continue;
      auto place = container_mut(doc_.blocks, *path(id));
      auto& list = *place->first;
      std::size_t i = place->second;
      Block b = std::move(list[i]);
      list.erase(list.begin() + static_cast<std::ptrdiff_t>(i));
      // Index i - 1 still names the same block, because the erase only shifted blocks after it.
      list[i - 1].children.push_back(std::move(b));
    }
  });
}

bool Core::can_outdent(BlockId id) const {
  auto p = path(id);
  if (!p || p->size() < 2 || !p->back().is_child()) return false;
  const Block* parent = block_at(doc_.blocks, Path(p->begin(), p->end() - 1));
  // Blocks inside a parent that is not text are left alone here; lift_out_of_container takes
  // blocks out of containers.
  return parent && parent->kind.is_text();
}

void Core::outdent_one(BlockId id) {
  if (!can_outdent(id)) return;
  Path p = *path(id);
  Path pp(p.begin(), p.end() - 1);
  Block* parent = block_at_mut(doc_.blocks, pp);
  std::size_t i = p.back().index;
  auto& kids = parent->children;
  Block b = std::move(kids[i]);
  std::vector<Block> following(std::make_move_iterator(kids.begin() + static_cast<std::ptrdiff_t>(i) + 1),
                               std::make_move_iterator(kids.end()));
  kids.erase(kids.begin() + static_cast<std::ptrdiff_t>(i), kids.end());

  std::vector<Block> out;
  // The siblings below must keep their place in reading order. From P[A, B, C], outdenting B gives
  // P[A], B[C]; if B cannot hold children, it gives P[A], B, C.
  if (is_nestable(b.kind.tag())) {
    b.children.insert(b.children.end(), std::make_move_iterator(following.begin()),
                      std::make_move_iterator(following.end()));
    out.push_back(std::move(b));
  } else {
    out.push_back(std::move(b));
    out.insert(out.end(), std::make_move_iterator(following.begin()), std::make_move_iterator(following.end()));
  }
  // Only the parent's children changed, so its path still holds, and the blocks go in right after
  // it.
  auto place = container_mut(doc_.blocks, pp);
  auto& list = *place->first;
  list.insert(list.begin() + static_cast<std::ptrdiff_t>(place->second) + 1, std::make_move_iterator(out.begin()),
              std::make_move_iterator(out.end()));
}

void Core::outdent() {
  std::vector<BlockId> ids = selected_blocks();
  if (ids.empty()) return;
  if (std::none_of(ids.begin(), ids.end(), [&](BlockId id) { return can_outdent(id); })) return;
  // The blocks after an outdented list item become its children, which can
  // take them deeper.
  edit_if_changed(*this, EditKind::Structural, [&] {
    // Runs from last to first. If A cannot hold children, outdenting it first would carry its
    // sibling B out as well, and B's own turn would then move it a second level.
    for (auto it = ids.rbegin(); it != ids.rend(); ++it) outdent_one(*it);
  });
}

void Core::wrap_blocks(const std::vector<BlockId>& ids, const model::BlockKind& container) {
  Tag k = container.tag();
  std::vector<std::vector<BlockId>> runs;
  std::optional<Path> prev;
  for (BlockId id : ids) {
    auto p = path(id);
    if (!p) continue;
    const Block* b = block_at(doc_.blocks, *p);
    const Block* parent = p->size() > 1 ? block_at(doc_.blocks, Path(p->begin(), p->end() - 1)) : nullptr;
    // A block directly inside a container of this kind is already wrapped.
    if (parent && parent->kind.tag() == k) continue;
    if (k == Tag::Quote && (b->kind.tag() == Tag::Quote || b->kind.tag() == Tag::Table)) continue;
    // A column stays in its grid: the written form keeps columns nowhere else.
    if (b->kind.tag() == Tag::Column) continue;
    // Neighbours in one list share a box: indices 2, 3 and 5 give two runs, {2, 3} and {5}. prev
    // moves on only for accepted blocks, so a skipped block also splits a run.
    if (prev && same_list(*prev, *p) && p->back().index == prev->back().index + 1) runs.back().push_back(id);
    else runs.push_back({id});
    prev = p;
  }
  if (runs.empty()) return;
  // Wrapping never nests deeper than the written document can be read
  // again; past that it changes nothing, whoever calls it.
  std::vector<Block> kept = doc_.blocks;
  for (const auto& run : runs) {
    // Looked up afresh because earlier boxes shift the list: wrapping three blocks moves
    // everything after them up by two.
    auto p = path(run.front());
    if (!p) continue;
    auto place = container_mut(doc_.blocks, *p);
    if (!place) continue;
    auto& list = *place->first;
    std::size_t at = place->second;
    // Take the run's blocks as long as they still follow one another.
    std::size_t n = 0;
    while (n < run.size() && at + n < list.size() && list[at + n].id == run[n]) ++n;
    if (n == 0) continue;
    Block box = new_container(container);
    // The blocks are moved into the box before their emptied slots are erased, and the box then
    // takes the position of the first.
    box.children.assign(std::make_move_iterator(list.begin() + static_cast<std::ptrdiff_t>(at)),
                        std::make_move_iterator(list.begin() + static_cast<std::ptrdiff_t>(at + n)));
    list.erase(list.begin() + static_cast<std::ptrdiff_t>(at), list.begin() + static_cast<std::ptrdiff_t>(at + n));
    list.insert(list.begin() + static_cast<std::ptrdiff_t>(at), std::move(box));
  }
  // The copy restores the whole tree, so one run that nests too deep cancels all of them.
  if (detail::lost_in_saving(doc_.blocks, kept)) doc_.blocks = std::move(kept);
}

void Core::turn_one(std::optional<BlockId> id, const model::BlockKind& kind) {
  if (!id) return;
  auto p = path(*id);
  if (!p) return;
  Tag k = kind.tag();
  if (is_container(k)) {
    const Block* parent = p->size() > 1 ? block_at(doc_.blocks, Path(p->begin(), p->end() - 1)) : nullptr;
    if (parent && parent->kind.tag() == k) return;
    if (block_at(doc_.blocks, *p)->kind.tag() == Tag::Column) return;
    auto place = container_mut(doc_.blocks, *p);
    Block& slot = (*place->first)[place->second];
    // The box replaces the block in its own slot, so the list keeps its length and the slot
    // reference stays valid. The block keeps its id inside; the box gets a new one.
    Block box = new_container(kind);
    box.children.push_back(std::move(slot));
    slot = std::move(box);
    return;
  }
  Block* b = block_at_mut(doc_.blocks, *p);
  if (!b->kind.is_text()) return;
  bool was_heading = b->kind.tag() == Tag::Heading;
  bool to_heading = k == Tag::Heading;
  // Code keeps only the plain text, so marks are dropped.
  if (k == Tag::Code) b->text = model::RichText::plain(b->text.plain_text());
  // Folding is reset only when a block becomes or stops being a heading; a change of level keeps
  // it.
  if (was_heading != to_heading) b->folded = false;
  b->kind = kind;
  if (is_nestable(k) || b->children.empty()) return;
  // Nothing stays nested under a block that cannot hold children.
  std::vector<Block> kids = std::move(b->children);
  b->children.clear();
  auto place = container_mut(doc_.blocks, *p);
  auto& list = *place->first;
  list.insert(list.begin() + static_cast<std::ptrdiff_t>(place->second) + 1, std::make_move_iterator(kids.begin()),
              std::make_move_iterator(kids.end()));
}

void Core::turn_into(const std::vector<BlockId>& ids, const model::BlockKind& kind) {
  if (ids.empty()) return;
  edit_if_changed(*this, EditKind::Structural, [&] {
    // Containers take all ids in one call so that neighbours share a box; going through turn_one
    // would box each block alone.
    if (is_container(kind.tag())) {
      wrap_blocks(ids, kind);
    } else {
      for (BlockId id : ids) turn_one(id, kind);
    }
    normalize();
    fix_selection();
  });
  last_checkpoint_.reset();
}

void Core::toggle_turn_into(const std::vector<BlockId>& ids, const model::BlockKind& kind) {
  // all_of holds for an empty list, so without this return the tests below would count no blocks
  // as all having the kind.
  if (ids.empty()) {
    turn_into(ids, kind);
    return;
  }
  Tag k = kind.tag();
  auto every = [&](auto test) {
    return std::all_of(ids.begin(), ids.end(), [&](BlockId id) {
      const Block* b = block(id);
      return b && test(*b);
    });
  };
  // A quote wraps blocks rather than being their kind, so the question goes to each block's
  // parent.
  if (k == Tag::Quote && every([&](const Block& b) {
        const Block* parent = parent_of(b.id);
        return parent && parent->kind.tag() == Tag::Quote;
      })) {
    edit_if_changed(*this, EditKind::Structural, [&] {
      for (BlockId id : ids) lift_out_of_container(id);
      normalize();
      fix_selection();
    });
    return;
  }
  model::BlockKind paragraph{model::BlockKind::Paragraph{}};
  if (const auto* h = kind.get_if<model::BlockKind::Heading>()) {
    // The level has to match too: blocks all at level 2 turn back into paragraphs, but a mix of
    // levels 2 and 3 becomes the requested level.
    if (every([&](const Block& b) {
          const auto* bh = b.kind.get_if<model::BlockKind::Heading>();
          return bh && bh->level == h->level;
        })) {
      turn_into(ids, paragraph);
      return;
    }
  } else if (every([&](const Block& b) { return b.kind.tag() == k; })) {
    turn_into(ids, paragraph);
    return;
  }
  turn_into(ids, kind);
}

void Core::lift_out_of_container(BlockId id) {
  auto p = path(id);
  if (!p || p->size() < 2 || !p->back().is_child()) return;
  Path pp(p->begin(), p->end() - 1);
  const Block* c = block_at(doc_.blocks, pp);
  if (!c || !is_container(c->kind.tag())) return;
  auto place = container_mut(doc_.blocks, pp);
  auto& list = *place->first;
  std::size_t at = place->second;
  std::size_t i = p->back().index;
  // The container leaves the list entirely, and up to three pieces return to its place: lifting b
  // from [a, b, c] gives [a], b, [c].
  Block box = std::move(list[at]);
  list.erase(list.begin() + static_cast<std::ptrdiff_t>(at));

  std::vector<Block> out;
  std::vector<Block> after(std::make_move_iterator(box.children.begin() + static_cast<std::ptrdiff_t>(i) + 1),
                           std::make_move_iterator(box.children.end()));
  Block b = std::move(box.children[i]);
  box.children.erase(box.children.begin() + static_cast<std::ptrdiff_t>(i), box.children.end());
  // The kind is copied now because box may be moved away before the lower part is built.
  model::BlockKind kind = box.kind;
  // The upper part keeps the container's identity and the lower part gets a new one. An empty part
  // is dropped, so lifting an only child leaves no container.
  if (!box.children.empty()) out.push_back(std::move(box));
  out.push_back(std::move(b));
  if (!after.empty()) {
    Block lower = new_container(kind);
    lower.children = std::move(after);
    out.push_back(std::move(lower));
  }
  list.insert(list.begin() + static_cast<std::ptrdiff_t>(at), std::make_move_iterator(out.begin()),
              std::make_move_iterator(out.end()));
}

void Core::unwrap_container(const std::vector<BlockId>& ids) {
  edit_if_changed(*this, EditKind::Structural, [&] {
    // Each lift finds the block in the tree the previous one left: lifting a and b from [a, b, c]
    // gives a, [b, c] and then a, b, [c].
    for (BlockId id : ids) lift_out_of_container(id);
    normalize();
    fix_selection();
  });
}

void Core::set_block_bg(const std::vector<BlockId>& ids, const std::optional<model::ColorName>& bg) {
  auto takes_bg = [](Tag t) { return is_nestable(t) || t == Tag::Quote; };
  std::vector<Path> targets;
  for (BlockId id : ids)
    if (auto p = path(id)) {
      const Block* b = block_at(doc_.blocks, *p);
      // Blocks that already have this background are skipped, so a call that changes nothing makes
      // no undo step.
      if (takes_bg(b->kind.tag()) && b->bg() != bg) targets.push_back(*p);
    }
  if (targets.empty()) return;
  checkpoint(EditKind::Structural);
  // Paths collected earlier still hold, because setting a background moves no block.
  for (const Path& p : targets) block_at_mut(doc_.blocks, p)->set_bg(bg);
}

void Core::set_align(const std::vector<BlockId>& ids, model::Align align) {
  std::vector<Path> targets;
  for (BlockId id : ids)
    if (auto p = path(id); p && block_at(doc_.blocks, *p)->align != align) targets.push_back(*p);
  if (targets.empty()) return;
  checkpoint(EditKind::Structural);
  for (const Path& p : targets) block_at_mut(doc_.blocks, p)->align = align;
}

void Core::toggle_todo(BlockId id) {
  auto p = path(id);
  if (!p) return;
  Block* b = block_at_mut(doc_.blocks, *p);
  auto* box = b->kind.get_if<model::BlockKind::Checkbox>();
  if (!box) return;
  checkpoint(EditKind::Structural);
  box->done = !box->done;
}

}  // namespace editor::core
