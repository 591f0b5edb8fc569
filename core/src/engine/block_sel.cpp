// Block selection, moving it with the arrow keys, and select-all.

#include <algorithm>
#include <set>
#include <unordered_set>

#include "engine/core.h"
#include "engine/detail.h"

namespace editor::core {

using detail::heading_level;
using detail::starts_with;
using detail::table_of;
using detail::Tag;
using model::Block;

namespace {

// Orders paths step by step so that they can be keys of a std::set. All four fields of a step take
// part: two paths that differ just in a cell's row or column must not count as equal, or the set
// would drop one of them.
struct PathLess {
  bool operator()(const Path& a, const Path& b) const {
    return std::lexicographical_compare(a.begin(), a.end(), b.begin(), b.end(), [](const Seg& x, const Seg& y) {
      return std::tie(x.kind, x.row, x.col, x.index) < std::tie(y.kind, y.row, y.col, y.index);
    });
  }
};

// The innermost table whose cell holds the block at the path.
std::optional<BlockId> table_scope(const std::vector<Block>& blocks, const Path& path) {
  // Searching from the end finds the innermost cell step. The path cut off before that step leads
  // to the table itself: for child 2, cell (0, 1), child 3, the match is at i = 1 and the block at
  // child 2 is the table.
  for (std::size_t i = path.size(); i-- > 0;) {
    if (path[i].is_cell()) {
      const Block* t = block_at(blocks, Path(path.begin(), path.begin() + static_cast<std::ptrdiff_t>(i)));
      return t ? std::optional<BlockId>(t->id) : std::nullopt;
    }
  }
  return std::nullopt;
}

std::optional<std::size_t> index_in(const std::vector<BlockId>& list, BlockId id) {
  auto it = std::find(list.begin(), list.end(), id);
  if (it == list.end()) return std::nullopt;
  return static_cast<std::size_t>(it - list.begin());
}

}  // namespace

// Drops every id that has another listed block above it, so that a caller handling whole subtrees
// meets each one once. The order of ids is kept and ids missing from the index are left out. With
// listed paths [0], [0, 1] and [2], the block at [0, 1] goes because [0] is in the set.
std::vector<BlockId> Core::topmost_in(const PathIndex& index, const std::vector<BlockId>& ids) {
  std::set<Path, PathLess> listed;
  for (BlockId id : ids)
    if (auto it = index.find(id); it != index.end()) listed.insert(it->second);
  std::vector<BlockId> out;
  for (BlockId id : ids) {
    auto it = index.find(id);
    if (it == index.end()) continue;
    const Path& p = it->second;
    bool nested = false;
    // The loop ends one short of the full length, since a block's own path is in the set as well
    // and would make it count as nested in itself.
    for (std::size_t k = 1; k < p.size() && !nested; ++k)
      nested = listed.count(Path(p.begin(), p.begin() + static_cast<std::ptrdiff_t>(k))) > 0;
    if (!nested) out.push_back(id);
  }
  return out;
}

// An absent or unknown id leaves the selection as it was. A block selection and a cell selection
// exclude each other, so setting one clears the other.
void Core::select_block(std::optional<BlockId> id) {
  if (!id || !block(*id)) return;
  sel_.block_sel = BlockSel{*id, *id};
  sel_.cell_sel.reset();
}

// The two ends are looked up among the visible blocks, but the range is cut from the full order,
// so that blocks hidden between them are included. The result is empty when there is no block
// selection or when either end is hidden or gone.
std::vector<BlockId> Core::block_sel_ids() const {
  if (!sel_.block_sel) return {};
  std::vector<BlockId> visible = block_order(true);
  auto pa = index_in(visible, sel_.block_sel->anchor);
  auto ph = index_in(visible, sel_.block_sel->head);
  if (!pa || !ph) return {};
  std::size_t first = std::min(*pa, *ph), last = std::max(*pa, *ph);
  BlockId f = visible[first], l = visible[last];
  std::optional<BlockId> next_visible;
  // The hidden tail of the range ends where this block begins. Without a next visible block the
  // tail runs on to the end of the parent.
  if (last + 1 < visible.size()) next_visible = visible[last + 1];
  std::vector<BlockId> all = block_order(false);
  auto af = index_in(all, f);
  auto al = index_in(all, l);
  if (!af || !al || *al < *af) return {};
  PathIndex index = path_index(doc_.blocks);
  std::vector<BlockId> range(all.begin() + static_cast<std::ptrdiff_t>(*af),
                             all.begin() + static_cast<std::ptrdiff_t>(*al) + 1);
  // Blocks hidden after the last one (a folded heading's section, a folded
  // item's children) go with it, within its own list.
  Path parent;
  // For a top-level block the parent path stays empty, and an empty path is a prefix of every
  // path, so the walk below is then bounded by the next visible block alone.
  if (auto it = index.find(l); it != index.end() && it->second.size() > 1)
    parent.assign(it->second.begin(), it->second.end() - 1);
  for (std::size_t j = *al + 1; j < all.size(); ++j) {
    if (next_visible && all[j] == *next_visible) break;
    auto it = index.find(all[j]);
    if (it == index.end() || !starts_with(it->second, parent)) break;
    range.push_back(all[j]);
  }
  // The range lists parents together with their descendants, so it is reduced to the outermost
  // blocks.
  return topmost_in(index, range);
}

void Core::block_sel_move(VDir dir, bool extend) {
  if (!sel_.block_sel) return;
  PathIndex index = path_index(doc_.blocks);
  // The outer optional is empty for an unknown block, the inner one for a block outside tables.
  // Comparing the whole value keeps the movement among blocks of the same table, or among those in
  // no table.
  auto scope_of = [&](BlockId id) -> std::optional<std::optional<BlockId>> {
    auto it = index.find(id);
    if (it == index.end()) return std::nullopt;
    return table_scope(doc_.blocks, it->second);
  };
  BlockId h = sel_.block_sel->head;
  auto head_scope = scope_of(h);
  if (!head_scope) return;
  std::vector<BlockId> candidates;
  for (BlockId id : block_order(true))
    if (scope_of(id) == head_scope) candidates.push_back(id);
  auto hpos = index_in(candidates, h);
  if (!hpos) return;

  BlockId r = h;
  if (!extend) {
    // A plain move starts from the edge of the covered blocks that faces the direction of travel,
    // not from the head, so that pressing Down on a range of three leaves from the last of them.
    std::vector<BlockId> ids = block_sel_ids();
    if (!ids.empty()) r = dir == VDir::Down ? ids.back() : ids.front();
  }
  // The edge block may lie outside the candidates, as when it is hidden; the head's own position
  // then serves as the start.
  std::size_t p = index_in(candidates, r).value_or(*hpos);
  std::optional<BlockId> target;
  if (dir == VDir::Down) {
    if (extend) {
      if (p + 1 < candidates.size()) target = candidates[p + 1];
    } else {
      const Path* rp = nullptr;
      if (auto it = index.find(r); it != index.end()) rp = &it->second;
      // Children are covered by their selected parent, so a plain move down passes over them. From
      // [1], the candidates [1, 0] and [1, 1] start with its path and are skipped, and [2] becomes
      // the target.
      for (std::size_t j = p + 1; j < candidates.size() && !target; ++j) {
        auto it = index.find(candidates[j]);
        if (!rp || it == index.end() || !starts_with(it->second, *rp)) target = candidates[j];
      }
    }
    if (!target) {
      // Moving down past the last block outside tables turns the block selection back into a caret
      // on the trailing line. Inside a table, or when extending, the selection stays where it is.
      if (!extend && !*head_scope) {
        sel_.block_sel.reset();
        BlockId line = trailing_line();
        collapse(Pos{line, 0});
      }
      return;
    }
  } else {
    if (p == 0) return;
    target = candidates[p - 1];
  }
  sel_.block_sel = extend ? BlockSel{sel_.block_sel->anchor, *target} : BlockSel{*target, *target};
  sel_.cell_sel.reset();
}

// Starts a block selection on the caret's block and extends it by one step. When there is no
// neighbour to extend to, the single block remains selected. A caret without a block, as in the
// title, changes nothing.
void Core::extend_into_blocks(VDir dir) {
  if (!sel_.head.block || !block(*sel_.head.block)) return;
  sel_.block_sel = BlockSel{*sel_.head.block, *sel_.head.block};
  sel_.cell_sel.reset();
  block_sel_move(dir, true);
}

void Core::block_sel_to_edge(bool to_end) {
  std::optional<BlockId> h = sel_.block_sel ? std::optional<BlockId>(sel_.block_sel->head) : sel_.head.block;
  if (!h) {
    // Without a block under the head there is no side to extend from, so both directions select
    // the whole top level.
    if (!doc_.blocks.empty()) {
      sel_.block_sel = BlockSel{doc_.blocks.front().id, doc_.blocks.back().id};
      sel_.cell_sel.reset();
    }
    return;
  }
  auto p = path(*h);
  if (!p) return;
  // The innermost enclosing list that scopes a selection: a cell's list or
  // the children of a quote, callout or column; else the top level.
  std::size_t k = 0;
  const std::vector<Block>* list = &doc_.blocks;
  // Step i of the path lies in a list owned by the block at the first i steps. The walk ends at 1
  // because step 0 is in the top-level list, which is the default.
  for (std::size_t i = p->size(); i-- > 1;) {
    Path upto(p->begin(), p->begin() + static_cast<std::ptrdiff_t>(i));
    const Block* owner = block_at(doc_.blocks, upto);
    if (!owner) return;
    if ((*p)[i].is_cell()) {
      const model::Table* t = table_of(*owner);
      if (!t) return;
      list = &t->rows[(*p)[i].row][(*p)[i].col].blocks;
      k = i;
      break;
    }
    Tag t = owner->kind.tag();
    if (t == Tag::Quote || t == Tag::Callout || t == Tag::Column) {
      list = &owner->children;
      k = i;
      break;
    }
  }
  // The anchor is the head's ancestor within the chosen list, so both ends are siblings. For a
  // head at [3, 0, 2] where [3] is a quote and [3, 0] a list item, k becomes 1, the anchor is [3,
  // 0] and the new head is the quote's first or last child.
  const Block* anchor_block = block_at(doc_.blocks, Path(p->begin(), p->begin() + static_cast<std::ptrdiff_t>(k) + 1));
  if (!anchor_block || list->empty()) return;
  sel_.block_sel = BlockSel{anchor_block->id, to_end ? list->back().id : list->front().id};
  sel_.cell_sel.reset();
}

// Works in two stages. Right unfolds a folded block and, once it is open, enters its first child;
// Left folds an open text block and otherwise goes to the parent. A stage that folds or unfolds
// leaves the selection in place.
void Core::block_sel_horizontal(HDir dir) {
  if (!sel_.block_sel) return;
  BlockId b = sel_.block_sel->head;
  const Block* blk = block(b);
  if (!blk) return;
  std::optional<BlockId> next;
  if (dir == HDir::Right) {
    if (blk->folded) {
      toggle_fold(b);
      return;
    }
    if (blk->children.empty()) return;
    // Columns are passed over as selection targets. When the block holds nothing but columns, the
    // first block of its first column is taken.
    for (const Block& c : blk->children)
      if (c.kind.tag() != Tag::Column) {
        next = c.id;
        break;
      }
    if (!next) {
      const Block& col = blk->children.front();
      if (col.children.empty()) return;
      next = col.children.front().id;
    }
  } else {
    if (can_fold(b) && !blk->folded && blk->kind.is_text()) {
      toggle_fold(b);
      return;
    }
    const Block* parent = parent_of(b);
    // The counterpart of skipping columns on the way in: leaving a column selects the block that
    // holds it.
    if (parent && parent->kind.tag() == Tag::Column) parent = parent_of(parent->id);
    if (!parent) return;
    next = parent->id;
  }
  sel_.block_sel = BlockSel{*next, *next};
  sel_.cell_sel.reset();
}

// A block selection comes before a cell selection, and that before the text range. For a text
// range the stops from start to end are gathered and then reduced to the outermost blocks; a stop
// without a block, such as the title, adds nothing.
std::vector<BlockId> Core::selected_blocks() const {
  if (sel_.block_sel) return block_sel_ids();
  if (sel_.cell_sel) return cell_blocks();
  auto [s, e] = ordered();
  std::vector<Unit> stops = units();
  std::size_t i = stop_index(stops, s.block).value_or(0);
  std::size_t j = stop_index(stops, e.block).value_or(0);
  std::vector<BlockId> ids;
  for (std::size_t k = i; k <= j && k < stops.size(); ++k)
    if (stops[k].block) ids.push_back(*stops[k].block);
  if (ids.empty()) return ids;
  return topmost_in(path_index(doc_.blocks), ids);
}

// True when the block lies between the two ends of the selection in the given stop list, ends
// included and in either direction. A block or an end that is not in that list gives false.
bool Core::atomic_selected(BlockId id, const std::vector<Unit>& stops) const {
  if (sel_.anchor.block == id && sel_.head.block == id) return true;
  if (sel_.anchor.block == sel_.head.block) return false;
  auto a = stop_index(stops, sel_.anchor.block);
  auto h = stop_index(stops, sel_.head.block);
  auto x = stop_index(stops, id);
  if (!a || !h || !x) return false;
  return std::min(*a, *h) <= *x && *x <= std::max(*a, *h);
}

// Lists what a growing selection can take in around the path, innermost first. For a block in a
// callout in a table cell this gives the callout, the cell, the table and last the document.
// select_all relies on this order and on the document being in every chain.
std::vector<Stop> Core::stop_chain(const Path& p) const {
  std::vector<Stop> out;
  for (std::size_t k = p.size(); k >= 1; --k) {
    Path upto(p.begin(), p.begin() + static_cast<std::ptrdiff_t>(k));
    if (const Block* b = block_at(doc_.blocks, upto)) {
      Tag t = b->kind.tag();
      if (t == Tag::Callout || t == Tag::Table) out.push_back(Stop::Block(b->id));
    }
    // The step into a cell yields its stop here, after the block inside the cell and before the
    // table, which the next round reaches.
    if (p[k - 1].is_cell()) {
      const Block* table = block_at(doc_.blocks, Path(p.begin(), p.begin() + static_cast<std::ptrdiff_t>(k) - 1));
      if (table) out.push_back(Stop::Cell(table->id, p[k - 1].row, p[k - 1].col));
    }
  }
  out.push_back(Stop::Document());
  return out;
}

// Each call widens the selection by one stage: the whole text of the block, then the enclosing
// callout, cell or table, then the document. A call that finds nothing wider leaves the selection
// alone.
void Core::select_all() {
  std::vector<BlockId> current;
  if (!sel_.block_sel) {
    auto [s, e] = ordered();
    if (s.block == e.block) {
      const model::RichText* t = text_of(s.block);
      // Empty text, or text already selected in full, has no first stage and falls through to the
      // wider ones.
      if (t && !t->empty() && (s.offset != 0 || e.offset != t->size())) {
        sel_.anchor = Pos{s.block, 0};
        sel_.head = Pos{s.block, t->size()};
        return;
      }
    }
    if (!s.block) current = {};
    else if (s.block == e.block) current = {*s.block};
    else current = selected_blocks();
  } else {
    current = block_sel_ids();
  }

  std::vector<Stop> candidates;
  std::vector<std::vector<Stop>> chains;
  for (BlockId id : current)
    if (auto p = path(id)) chains.push_back(stop_chain(*p));
  if (chains.empty()) {
    candidates.push_back(Stop::Document());
  } else {
    // Keeps the stops that occur in all the chains, so that a candidate encloses every selected
    // block. The first chain supplies the order, innermost first.
    for (const Stop& s : chains.front()) {
      bool everywhere = std::all_of(chains.begin() + 1, chains.end(), [&](const std::vector<Stop>& c) {
        return std::find(c.begin(), c.end(), s) != c.end();
      });
      if (everywhere) candidates.push_back(s);
    }
  }

  // block_sel_ids returns nothing when an end is hidden, so the new ends are picked from the
  // visible blocks.
  std::vector<BlockId> visible_order = block_order(true);
  std::unordered_set<BlockId> visible(visible_order.begin(), visible_order.end());
  for (const Stop& s : candidates) {
    std::vector<BlockId> list;
    if (s.kind == Stop::Kind::Cell) {
      const Block* t = block(s.id);
      const model::Table* tb = t ? table_of(*t) : nullptr;
      if (tb && s.row < tb->rows.size() && s.col < tb->rows[s.row].size())
        for (const Block& b : tb->rows[s.row][s.col].blocks) list.push_back(b.id);
    } else if (s.kind == Stop::Kind::Block) {
      if (block(s.id)) list.push_back(s.id);
    } else {
      for (const Block& b : doc_.blocks) list.push_back(b.id);
    }
    // A stop that equals the present selection would make no progress, so the next wider one is
    // tried.
    if (list.empty() || list == current) continue;
    std::vector<BlockId> shown;
    for (BlockId id : list)
      if (visible.count(id)) shown.push_back(id);
    if (shown.empty()) continue;
    sel_.block_sel = BlockSel{shown.front(), shown.back()};
    sel_.cell_sel.reset();
    return;
  }
}

void Core::delete_selected_blocks() {
  std::vector<BlockId> ids = block_sel_ids();
  if (ids.empty()) return;
  // The edit stays in the top-level blocks from the first selected to the last.
  const uint64_t since = version_;
  const auto reach = detail::reach_over(*this, detail::top_span(*this, ids.front(), ids.back()));
  checkpoint(EditKind::Structural);
  last_checkpoint_.reset();
  const Cleaned outer = begin_tell();

  // The landing stop is chosen before the removal, because afterwards the stop list no longer
  // shows what stood in front of the selection.
  std::vector<Unit> stops = units();
  auto inside = inside_of(path_index(doc_.blocks), ids);
  std::optional<Unit> landing;
  for (std::size_t i = 0; i < stops.size(); ++i) {
    if (!stops[i].block || !inside(*stops[i].block)) continue;
    // Goes back from the first selected stop to the nearest one outside the selection. The loop
    // ends at 1, so stop 0 is not a candidate.
    for (std::size_t j = i; j-- > 1;)
      if (stops[j].block && !inside(*stops[j].block)) {
        landing = stops[j];
        break;
      }
    break;
  }

  // remove_subtree looks up each path anew, so an earlier removal cannot leave a later one with a
  // stale path.
  for (auto it = ids.rbegin(); it != ids.rend(); ++it) remove_subtree(*it);
  normalize();
  tell_reach(since, outer, reach());
  sel_.block_sel.reset();

  if (landing) {
    BlockId b = *landing->block;
    if (landing->is_text) {
      collapse(Pos{b, len_of(b)});
    } else {
      collapse(Pos{b, 0});
      if (block(b)) {
        sel_.block_sel = BlockSel{b, b};
        sel_.cell_sel.reset();
      }
    }
  } else {
    const Block& first = doc_.blocks.front();
    std::optional<BlockId> target;
    PathIndex after = path_index(doc_.blocks);
    // Nothing stood before the selection, so the caret goes to the first stop within the first
    // top-level block, however deep, and to that block itself when it has no stop.
    for (const Unit& u : units()) {
      if (!u.block) continue;
      auto it = after.find(*u.block);
      if (it != after.end() && it->second.front().index == 0) {
        target = u.block;
        break;
      }
    }
    collapse(Pos{target.value_or(first.id), 0});
  }
  fix_selection();
}

void Core::enter_from_block_sel() {
  std::vector<BlockId> ids = block_sel_ids();
  if (ids.empty()) return;
  sel_.block_sel.reset();
  std::vector<Unit> stops = units();
  auto inside = inside_of(path_index(doc_.blocks), ids);
  // Searching backwards puts the caret at the end of the last text in the selection.
  for (std::size_t i = stops.size(); i-- > 1;) {
    const Unit& u = stops[i];
    if (u.is_text && u.block && inside(*u.block)) {
      collapse(Pos{u.block, len_of(u.block)});
      return;
    }
  }
  // The document changes on this branch alone, so the checkpoint is taken here and not when the
  // caret just moves into existing text.
  checkpoint(EditKind::Structural);
  Block p = new_paragraph();
  BlockId id = p.id;
  insert_after(ids.back(), std::move(p));
  collapse(Pos{id, 0});
}

}  // namespace editor::core
