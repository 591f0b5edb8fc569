/*
 * Walks, indexes, edits and repairs a tree of blocks whose nesting runs through child lists and
 * table cells. The recursive walkers share one visiting order, a block first, then its children,
 * then its cells row by row, and stop below MAX_DEPTH. Places in the tree are written as paths of
 * steps, which list_of turns back into the list holding the last step. Core answers lookups by
 * identity through path(), which trusts a cached path after checking it against the document and
 * otherwise falls back to told moves, a search or a rebuild. Cleaning runs from the inside out,
 * and normalize reports which top-level places it touched.
 */
#include "engine/core.h"

#include <algorithm>
#include <span>

#include "engine/detail.h"

namespace editor::core {

using detail::heading_level;
using detail::MAX_DEPTH;
using detail::table_of;
using detail::Tag;
using model::Block;

namespace {

// ---- Caret stops ----

void walk_units(std::span<const Block> list, std::optional<BlockId> table, std::vector<Unit>& out,
                std::size_t depth) {
  if (depth > MAX_DEPTH) return;
  // Level of the folded heading whose section is being skipped. After a folded level 2 heading,
  // paragraphs and level 3 headings are passed over until a heading of level 1 or 2 ends the
  // section. The state belongs to this one list, so a fold inside a cell or quote does not reach
  // out of it.
  std::optional<uint8_t> hiding;
  for (const Block& b : list) {
    auto level = heading_level(b);
    if (hiding) {
      if (level && *level <= *hiding) hiding.reset();
      else continue;
    }
    Tag t = b.kind.tag();
    if (b.kind.is_text()) {
      // A text block is a stop even when folded; the fold takes away its children and, for a
      // heading, the later siblings of its section.
      out.push_back(Unit{table, b.id, true});
      if (level && b.folded) hiding = *level;
      else if (!b.folded) walk_units(b.children, table, out, depth + 1);
    } else if (t == Tag::Quote || t == Tag::Callout || t == Tag::Grid || t == Tag::Column) {
      // These kinds give no stop of their own, so an empty one adds nothing to the list.
      walk_units(b.children, table, out, depth + 1);
    } else if (const model::Table* tb = table_of(b)) {
      // Stops in a cell carry the identity of the table around them; a table nested in a cell
      // replaces the outer one for its own cells.
      for (const auto& row : tb->rows)
        for (const auto& cell : row) walk_units(cell.blocks, b.id, out, depth + 1);
    } else {
      out.push_back(Unit{table, b.id, false});
    }
  }
}

// ---- Document order ----

void walk_order(std::span<const Block> list, bool visible_only, std::vector<BlockId>& out,
                std::size_t depth) {
  if (depth > MAX_DEPTH) return;
  std::optional<uint8_t> hiding;
  for (const Block& b : list) {
    auto level = heading_level(b);
    if (visible_only && hiding) {
      if (level && *level <= *hiding) hiding.reset();
      else continue;
    }
    // A column is left out of the order, but its children are still walked below.
    if (b.kind.tag() != Tag::Column) out.push_back(b.id);
    if (visible_only && level && b.folded) hiding = *level;
    if (!(visible_only && b.folded)) walk_order(b.children, visible_only, out, depth + 1);
    // Cells are visited even when the table itself is folded; a fold cuts off the children list
    // alone.
    if (const model::Table* tb = table_of(b))
      for (const auto& row : tb->rows)
        for (const auto& cell : row) walk_order(cell.blocks, visible_only, out, depth + 1);
  }
}

// ---- Paths ----


// The search visits, for each block: itself, its children, then its cells.
// A cell's list is searched exactly like any other list, with the first step
// into it written as a Cell step.
bool search(std::span<const Block> list, BlockId id, Path& path, bool first_is_cell, std::size_t row,
            std::size_t col, std::size_t depth) {
  // On failure the path is as it was on entry, since each step pushed is popped again; on success
  // it is left in place as the answer. With a repeated identity, the first block in walk order
  // wins.
  if (depth > MAX_DEPTH) return false;
  for (std::size_t i = 0; i < list.size(); ++i) {
    const Block& b = list[i];
    path.push_back(first_is_cell ? Seg::Cell(row, col, i) : Seg::Child(i));
    if (b.id == id) return true;
    if (search(b.children, id, path, false, 0, 0, depth + 1)) return true;
    if (const model::Table* tb = table_of(b))
      for (std::size_t r = 0; r < tb->rows.size(); ++r)
        for (std::size_t c = 0; c < tb->rows[r].size(); ++c)
          if (search(tb->rows[r][c].blocks, id, path, true, r, c, depth + 1)) return true;
    path.pop_back();
  }
  return false;
}

// Visits blocks in the same order as search, and try_emplace keeps the first path stored, so for a
// repeated identity the index and a direct search agree.
void index_list(const std::vector<Block>& list, Path& path, bool first_is_cell, std::size_t row,
                std::size_t col, PathIndex& out, std::size_t depth) {
  if (depth > MAX_DEPTH) return;
  for (std::size_t i = 0; i < list.size(); ++i) {
    const Block& b = list[i];
    path.push_back(first_is_cell ? Seg::Cell(row, col, i) : Seg::Child(i));
    // The path is copied here because the same vector is extended and cut back for the blocks that
    // follow.
    out.try_emplace(b.id, path);
    index_list(b.children, path, false, 0, 0, out, depth + 1);
    if (const model::Table* tb = table_of(b))
      for (std::size_t r = 0; r < tb->rows.size(); ++r)
        for (std::size_t c = 0; c < tb->rows[r].size(); ++c)
          index_list(tb->rows[r][c].blocks, path, true, r, c, out, depth + 1);
    path.pop_back();
  }
}

// The stored pointers lead into the walked lists, so they hold until one of those lists is changed
// or destroyed.
void index_blocks(const std::vector<Block>& list, std::unordered_map<BlockId, const Block*>& out,
                  std::size_t depth) {
  if (depth > MAX_DEPTH) return;
  for (const Block& b : list) {
    out.try_emplace(b.id, &b);
    index_blocks(b.children, out, depth + 1);
    if (const model::Table* tb = table_of(b))
      for (const auto& row : tb->rows)
        for (const auto& cell : row) index_blocks(cell.blocks, out, depth + 1);
  }
}

// Walks the path to the list that holds its last step. Generic over constness.
template <class List>
List* list_of(List& blocks, const Path& path) {
  // The first step must be a child step, because the top level is not a table cell.
  if (path.empty() || !path.front().is_child()) return nullptr;
  List* list = &blocks;
  // Stops before the last step, whose index is not checked against the list returned. Callers that
  // read a block there must compare it with the size first.
  for (std::size_t i = 0; i + 1 < path.size(); ++i) {
    const Seg& s = path[i];
    if (s.index >= list->size()) return nullptr;
    auto& b = (*list)[s.index];
    // The kind of the next step decides whether to go down through the children or a cell. For
    // Child(2), Cell(1, 0, 3) the walk takes block 2, then row 1, column 0, and returns that
    // cell's list; the 3 is left to the caller.
    const Seg& next = path[i + 1];
    if (next.is_child()) {
      list = &b.children;
    } else {
      auto* tb = table_of(b);
      if (!tb || next.row >= tb->rows.size() || next.col >= tb->rows[next.row].size()) return nullptr;
      list = &tb->rows[next.row][next.col].blocks;
    }
  }
  return list;
}

// ---- Clean-up ----

bool clean_inside_needed(const Block& b, std::size_t depth);

// Whether cleaning the list would change it or anything in it: an empty
// quote or callout goes, a grid of fewer than two columns dissolves.
bool clean_needed(std::span<const Block> list, std::size_t depth) {
  if (depth > MAX_DEPTH) return false;
  for (const Block& b : list) {
    // The inside is asked first, because a container that is not empty now may become so once its
    // own content is cleaned.
    if (clean_inside_needed(b, depth)) return true;
    if (detail::is_container(b.kind.tag()) && b.children.empty()) return true;
    if (b.kind.tag() == Tag::Grid && b.children.size() < 2) return true;
  }
  return false;
}

// Whether cleaning would change what the block holds: its children, its
// cells (an open cell never stays empty) or a grid's empty columns.
bool clean_inside_needed(const Block& b, std::size_t depth) {
  if (depth > MAX_DEPTH) return false;
  if (clean_needed(b.children, depth + 1)) return true;
  if (const model::Table* tb = table_of(b)) {
    // A cell with colspan 0 may stay empty.
    for (const auto& row : tb->rows)
      for (const auto& cell : row)
        if (clean_needed(cell.blocks, depth + 1) || (cell.colspan != 0 && cell.blocks.empty())) return true;
  } else if (b.kind.tag() == Tag::Grid) {
    for (const Block& c : b.children)
      if (c.kind.tag() == Tag::Column && c.children.empty()) return true;
  }
  return false;
}

void clean_list(std::vector<Block>& list, std::size_t depth);

// Cleans what the block holds. Only the parts that need it are changed, so
// that rows a table shares with the undo history are not copied for nothing.
void clean_inside(Block& b, std::size_t depth) {
  // Children come before the grid step below: a column whose last content is cleaned away is then
  // already empty when the columns are checked.
  if (clean_needed(b.children, depth + 1)) clean_list(b.children, depth + 1);
  if (model::Table* tb = table_of(b)) {
    for (std::size_t r = 0; r < tb->rows.size(); ++r) {
      bool needed = false;
      // Reads through a const view, so that merely looking at a row does not ask for a changeable,
      // and so copied, one.
      for (const auto& cell : std::as_const(tb->rows)[r])
        needed = needed || clean_needed(cell.blocks, depth + 1) || (cell.colspan != 0 && cell.blocks.empty());
      if (!needed) continue;
      for (auto& cell : tb->rows[r]) {
        clean_list(cell.blocks, depth + 1);
        if (cell.colspan != 0 && cell.blocks.empty()) cell.blocks.push_back(new_paragraph());
      }
    }
  } else if (b.kind.tag() == Tag::Grid) {
    auto empty_column = [](const Block& c) { return c.kind.tag() == Tag::Column && c.children.empty(); };
    if (std::any_of(b.children.begin(), b.children.end(), empty_column)) {
      // Dropping columns can leave a grid with fewer than two. The grid is not dissolved here;
      // clean_level does that in the list that holds it.
      std::erase_if(b.children, empty_column);
      // The remaining ratios are scaled to add up to 1. If 0.5, 0.25 and 0.25 lose the last
      // column, the sum is 0.75 and the two left become about 0.667 and 0.333.
      double sum = 0;
      for (const Block& c : b.children)
        if (const auto* col = c.kind.get_if<model::BlockKind::Column>()) sum += col->ratio;
      // With a sum of zero the ratios stay as they are, which avoids a division by zero.
      if (sum > 0)
        for (Block& c : b.children)
          if (auto* col = c.kind.get_if<model::BlockKind::Column>()) col->ratio = static_cast<float>(col->ratio / sum);
    }
  }
}

// Calls `placed(from, to)` for the places [from, to) of the cleaned list that
// hold what a dissolved grid gave, and `gone(at)` where a block went.
template <class Placed, class Gone>
void clean_level(std::vector<Block>& list, Placed&& placed, Gone&& gone) {
  // A list with nothing to remove or dissolve is left in place, so its blocks are not moved and
  // neither callback is called.
  const bool reshaped = std::any_of(list.begin(), list.end(), [](const Block& b) {
    return (detail::is_container(b.kind.tag()) && b.children.empty()) ||
           (b.kind.tag() == Tag::Grid && b.children.size() < 2);
  });
  if (!reshaped) return;
  // Places are counted in this new list. From a paragraph, an empty quote and a grid with one
  // column of two blocks, it calls gone(1), then placed(1, 3), and ends with three blocks.
  std::vector<Block> out;
  out.reserve(list.size());
  for (Block& b : list) {
    if (detail::is_container(b.kind.tag()) && b.children.empty()) {
      gone(out.size());
      continue;
    }
    if (b.kind.tag() != Tag::Grid || b.children.size() >= 2) {
      out.push_back(std::move(b));
      continue;
    }
    const std::size_t from = out.size();
    for (Block& c : b.children) {
      if (c.kind.tag() == Tag::Column) {
        // The column itself goes and its blocks take its place; a child of the grid that is not a
        // column is kept whole.
        for (Block& inner : c.children) out.push_back(std::move(inner));
      } else {
        out.push_back(std::move(c));
      }
    }
    placed(from, out.size());
  }
  list = std::move(out);
}

void clean_list(std::vector<Block>& list, std::size_t depth) {
  if (depth > MAX_DEPTH) return;
  // Insides are cleaned before the level itself, so one pass is enough: a quote holding nothing
  // but an empty quote is empty by the time clean_level looks at it.
  for (Block& b : list)
    if (clean_inside_needed(b, depth)) clean_inside(b, depth);
  clean_level(list, [](std::size_t, std::size_t) {}, [](std::size_t) {});
}

// Removes the blocks whose position is past the cut, together with everything in them, and cuts
// the text of the last block at the end offset. It goes down through children and leaves table
// cells alone.
void prune_list(std::vector<Block>& list, std::size_t cut, BlockId last, std::size_t end_offset,
                const std::unordered_map<BlockId, std::size_t>& position, std::size_t depth) {
  if (depth > MAX_DEPTH) return;
  std::erase_if(list, [&](const Block& b) {
    // A block that the position map does not know is kept, and its children are still checked.
    auto it = position.find(b.id);
    return it != position.end() && it->second > cut;
  });
  for (Block& b : list) {
    if (b.id == last) {
      std::size_t at = model::clamp_offset(b.text.text, end_offset);
      b.text.split_off(at);
    }
    prune_list(b.children, cut, last, end_offset, position, depth + 1);
  }
}

}  // namespace

std::vector<Unit> units(const model::Document& doc) {
  std::vector<Unit> out;
  out.reserve(doc.blocks.size() + 1);  // at least one stop per top-level block, mostly
  // Stop 0 is the title, written as a stop without a block. ordered() and fix_selection() rely on
  // this place.
  out.push_back(Unit{std::nullopt, std::nullopt, true});
  walk_units(doc.blocks, std::nullopt, out, 0);
  return out;
}

// Adds the stops of one block without a title stop. The walk sees a list of one, so a folded
// heading given here does not hide the blocks that follow it in the document.
void append_units(const model::Block& b, std::vector<Unit>& out) {
  walk_units(std::span<const Block>(&b, 1), std::nullopt, out, 0);
}

void append_order(const model::Block& b, bool visible_only, std::vector<BlockId>& out) {
  walk_order(std::span<const Block>(&b, 1), visible_only, out, 0);
}

std::optional<Path> find_path(const std::vector<Block>& blocks, BlockId id) {
  Path path;
  if (search(blocks, id, path, false, 0, 0, 0)) return path;
  return std::nullopt;
}

// Splits the index in two: top-level blocks go into a sorted array of identity and place, deeper
// ones into a map of full paths. A top-level path is a single step, so it is made on demand in
// find() and not stored.
void PathCache::build(const std::vector<Block>& blocks) {
  clear();
  top_.reserve(blocks.size());
  Path path;
  for (std::size_t i = 0; i < blocks.size(); ++i) {
    const Block& b = blocks[i];
    top_.push_back(Top{b.id, static_cast<uint32_t>(i)});
    path.push_back(Seg::Child(i));
    // Depth starts at 1 because the top-level block already stands at 0, which keeps the limit the
    // same as in search.
    index_list(b.children, path, false, 0, 0, nested_, 1);
    if (const model::Table* tb = table_of(b))
      for (std::size_t r = 0; r < tb->rows.size(); ++r)
        for (std::size_t c = 0; c < tb->rows[r].size(); ++c)
          index_list(tb->rows[r][c].blocks, path, true, r, c, nested_, 1);
    path.pop_back();
  }
  // Blocks read from a file come in the order their identities were drawn.
  auto by_id = [](const Top& a, const Top& b) { return a.id < b.id || (a.id == b.id && a.at < b.at); };
  // Equal identities are ordered by place, so the first entry of such a run is the earliest block.
  if (!std::is_sorted(top_.begin(), top_.end(), by_id)) std::sort(top_.begin(), top_.end(), by_id);
  if (!nested_.empty())
    for (const Top& t : top_)
      if (nested_.contains(t.id)) {
        // Set when an identity stands both at the top level and deeper; find() must then compare
        // the two places before it answers.
        twins_ = true;
        break;
      }
}

std::optional<Path> PathCache::find(BlockId id) const {
  const Top* hit = nullptr;
  // Tries the slot of the last hit first. The check of the slot before it makes sure that this is
  // the first entry of a run of equal identities.
  if (last_ < top_.size() && top_[last_].id == id && (last_ == 0 || top_[last_ - 1].id != id)) {
    hit = &top_[last_];
  } else if (!top_.empty() && id >= top_.front().id && id <= top_.back().id) {
    // Identities are drawn in the order blocks are made, so an identity's share of the
    // range the top level spans says nearly where it stands: search a few places there.
    auto below = [](const Top& t, BlockId v) { return t.id < v; };
    const std::size_t n = top_.size();
    const double share = top_.back().id > top_.front().id
                             ? static_cast<double>(id - top_.front().id) / static_cast<double>(top_.back().id - top_.front().id)
                             : 0.0;
    // With 1001 entries over identities 100 to 1100, identity 350 has a share of 0.25, so the
    // guess is 250 and the window runs from 218 up to, but not including, 282.
    const std::size_t guess = std::min(n - 1, static_cast<std::size_t>(share * static_cast<double>(n - 1)));
    constexpr std::size_t kNear = 32;
    const std::size_t lo = guess > kNear ? guess - kNear : 0;
    const std::size_t hi = std::min(n, guess + kNear);
    auto first = top_.begin() + static_cast<std::ptrdiff_t>(lo), last = top_.begin() + static_cast<std::ptrdiff_t>(hi);
    // The window is used when its edges prove that the answer lies inside; otherwise the whole
    // array is searched. The strict comparison at the low edge keeps the start of a run of equal
    // identities from being cut off.
    auto it = (lo == 0 || top_[lo].id < id) && (hi == n || top_[hi - 1].id >= id)
                  ? std::lower_bound(first, last, id, below)
                  : std::lower_bound(top_.begin(), top_.end(), id, below);
    hit = it != top_.end() && it->id == id ? &*it : nullptr;
    if (hit) last_ = static_cast<std::size_t>(hit - top_.data());
  }
  if (hit && !twins_) return Path{Seg::Child(hit->at)};
  // If both entries share the same top-level index, the nested one lies inside the top-level block
  // itself. The walk meets the outer block first, so the short path is the answer.
  auto n = nested_.find(id);
  // An identity met twice stands where the walk meets it first: inside an
  // earlier top-level block comes before the top-level one.
  if (n != nested_.end() && (!hit || n->second.front().index < hit->at)) return n->second;
  if (hit) return Path{Seg::Child(hit->at)};
  return std::nullopt;
}

void PathCache::clear() {
  top_ = {};
  nested_ = {};
  twins_ = false;
  // Beyond any slot, so the next find() starts without a remembered place.
  last_ = SIZE_MAX;
}

PathIndex path_index(const std::vector<Block>& blocks) {
  PathIndex out;
  Path path;
  index_list(blocks, path, false, 0, 0, out, 0);
  return out;
}

std::unordered_map<BlockId, const Block*> block_index(const std::vector<Block>& blocks) {
  std::unordered_map<BlockId, const Block*> out;
  index_blocks(blocks, out, 0);
  return out;
}

// A top-level path has no parent. For a block in a cell, dropping the last step leaves the path of
// the table.
std::optional<Path> parent_path(const Path& path) {
  if (path.size() <= 1) return std::nullopt;
  return Path(path.begin(), path.end() - 1);
}

const Block* block_at(const std::vector<Block>& blocks, const Path& path) {
  const std::vector<Block>* list = list_of(blocks, path);
  // list_of gives null for an empty path, so back() is not reached without a step.
  if (!list || path.back().index >= list->size()) return nullptr;
  return &(*list)[path.back().index];
}

Block* block_at_mut(std::vector<Block>& blocks, const Path& path) {
  std::vector<Block>* list = list_of(blocks, path);
  if (!list || path.back().index >= list->size()) return nullptr;
  return &(*list)[path.back().index];
}

std::optional<std::pair<const std::vector<Block>*, std::size_t>> siblings_at(const std::vector<Block>& blocks,
                                                                             const Path& path) {
  const std::vector<Block>* list = list_of(blocks, path);
  if (!list) return std::nullopt;
  return std::make_pair(list, path.back().index);
}

// The index may be the size of the list or more, since nothing here compares them. A caller that
// reads or erases must check it, as take_at does.
std::optional<std::pair<std::vector<Block>*, std::size_t>> container_mut(std::vector<Block>& blocks,
                                                                        const Path& path) {
  std::vector<Block>* list = list_of(blocks, path);
  if (!list) return std::nullopt;
  return std::make_pair(list, path.back().index);
}

// The index and the root paths move into the returned function, so its answers describe the tree
// as indexed, even if blocks move later. Identities missing from the index are skipped.
std::function<bool(BlockId)> inside_of(PathIndex index, const std::vector<BlockId>& ids) {
  std::vector<Path> roots;
  for (BlockId id : ids)
    if (auto it = index.find(id); it != index.end()) roots.push_back(it->second);
  return [index = std::move(index), roots = std::move(roots)](BlockId id) {
    auto it = index.find(id);
    if (it == index.end()) return false;
    for (const Path& r : roots)
      if (detail::starts_with(it->second, r)) return true;
    return false;
  };
}

void prune_after(std::vector<Block>& blocks, std::size_t cut, BlockId last, std::size_t end_offset,
                 const std::unordered_map<BlockId, std::size_t>& position) {
  prune_list(blocks, cut, last, end_offset, position, 0);
}

Block new_paragraph() { return Block(model::BlockKind{model::BlockKind::Paragraph{}}); }

namespace detail {

// Erasing moves the later siblings down by one, so paths through them that were found before this
// call no longer fit.
std::optional<Block> take_at(std::vector<Block>& blocks, const Path& path) {
  auto place = container_mut(blocks, path);
  if (!place || place->second >= place->first->size()) return std::nullopt;
  auto it = place->first->begin() + static_cast<std::ptrdiff_t>(place->second);
  Block b = std::move(*it);
  place->first->erase(it);
  return b;
}

}  // namespace detail

// ---- Core: construction and accessors ----

Core::Core(model::Document d, Clock c) : doc_(std::move(d)), clock_(std::move(c)) {
  // Without a title, the selection keeps its default place.
  if (!doc_.title.empty()) {
    // The first caret stop after the title, without listing a long document's every stop:
    // nothing before it can be folded away.
    std::vector<Unit> stops;
    for (const Block& b : doc_.blocks) {
      append_units(b, stops);
      if (!stops.empty()) break;
    }
    if (!stops.empty()) collapse(Pos{stops.front().block, 0});
  }
}

Instant Core::now() const { return clock_ ? clock_() : std::chrono::steady_clock::now(); }

void Core::collapse(Pos at) {
  sel_.anchor = at;
  sel_.head = at;
}

// An empty block matches the title stop, which is how a selection end in the title gets an index.
std::optional<std::size_t> Core::stop_index(const std::vector<Unit>& stops, std::optional<BlockId> block) {
  for (std::size_t i = 0; i < stops.size(); ++i)
    if (stops[i].block == block) return i;
  return std::nullopt;
}

std::vector<Unit> Core::units() const { return core::units(doc_); }

std::pair<Pos, Pos> Core::ordered() const {
  // Ends in the same block are compared by offset, which avoids listing the stops.
  if (sel_.anchor.block == sel_.head.block) {
    if (sel_.anchor.offset <= sel_.head.offset) return {sel_.anchor, sel_.head};
    return {sel_.head, sel_.anchor};
  }
  std::vector<Unit> stops = units();
  // An end without a stop is treated as if it stood at the title; if both indexes are equal, the
  // anchor comes first.
  std::size_t a = stop_index(stops, sel_.anchor.block).value_or(0);
  std::size_t h = stop_index(stops, sel_.head.block).value_or(0);
  if (a <= h) return {sel_.anchor, sel_.head};
  return {sel_.head, sel_.anchor};
}

std::vector<BlockId> Core::block_order(bool visible_only) const {
  std::vector<BlockId> out;
  walk_order(doc_.blocks, visible_only, out, 0);
  return out;
}

std::optional<Path> Core::path(BlockId id) const {
  std::optional<Path> cached = path_cache_.find(id);
  if (cached) {
    // The cache may be older than the document, so a path counts when the block found there still
    // has the wanted identity.
    const Block* b = block_at(doc_.blocks, *cached);
    if (b && b->id == id) {
      if (cache_hits_ != UINT32_MAX) ++cache_hits_;
      return cached;
    }
  }
  // After told edits a cached path moved with its top-level block, and a
  // block the cache does not know lies in a block those edits put in.
  if (path_moves_version_ != version_) {
    path_moves_ = moves_since(path_cache_version_);
    path_moves_version_ = version_;
  }
  if (path_moves_ && !path_cache_.empty()) {
    if (cached) {
      // Edits told at the top level shift whole blocks, so the first step is replaced and the rest
      // of the path stays. The identity is checked again before the path is returned.
      if (auto at = path_moves_->after(cached->front().index)) {
        Path p = *cached;
        p.front().index = *at;
        const Block* b = block_at(doc_.blocks, p);
        if (b && b->id == id) {
          if (cache_hits_ != UINT32_MAX) ++cache_hits_;
          return p;
        }
      }
    }
    for (const auto& [from, to] : path_moves_->touched())
      for (std::size_t k = from; k < to && k < doc_.blocks.size(); ++k) {
        Path p;
        // The block is searched as a list of one, so the first step comes back as 0 and must be
        // set to its real place k.
        if (search(std::span<const Block>(&doc_.blocks[k], 1), id, p, false, 0, 0, 0)) {
          p.front().index = k;
          return p;
        }
      }
  }
  // At rest, a cache older than the document is built again once; during an
  // edit (or for a block that is not there) misses search until they are many.
  const bool settled = editing_ == 0 && settled_version_ == version_;
  // With rebuild_after_ at 4, three misses are searched directly and the fourth builds the cache
  // again.
  if (!(settled && path_cache_version_ != version_) && cache_misses_ + 1 < rebuild_after_) {
    ++cache_misses_;
    return find_path(doc_.blocks, id);
  }
  // A cache that gave at least 64 hits has paid for itself and may be rebuilt at the next miss.
  // Otherwise the number of misses needed doubles, up to 65536, so that lookups mixed with edits
  // do not rebuild again and again.
  rebuild_after_ = cache_hits_ >= 64 ? 1 : std::min<uint32_t>(rebuild_after_ * 2, 65536);
  cache_misses_ = 0;
  path_cache_.build(doc_.blocks);
  // A cache built during an edit gets a version that does not match the document, so a later miss
  // at rest builds it afresh.
  path_cache_version_ = settled ? version_ : UINT64_MAX;
  // Forces the moves to be worked out again, since they are counted from the version of the cache.
  path_moves_version_ = UINT64_MAX;
  cache_hits_ = 0;
  return path_cache_.find(id);
}

// Builds the cache ahead of the first lookup and marks it with the current version, whatever the
// editing state. The rebuild threshold is left as it was.
void Core::prepare_paths() const {
  path_cache_.build(doc_.blocks);
  path_cache_version_ = version_;
  path_moves_version_ = UINT64_MAX;
  cache_misses_ = 0;
  cache_hits_ = 0;
}

const Block* Core::block(BlockId id) const {
  auto p = path(id);
  return p ? block_at(doc_.blocks, *p) : nullptr;
}

Block* Core::block_mut(BlockId id) {
  // Raised before the lookup, and even when no block is found. A miss in path() then treats the
  // document as unsettled and does not rebuild merely because the cache is older.
  ++version_;
  auto p = path(id);
  return p ? block_at_mut(doc_.blocks, *p) : nullptr;
}

const model::RichText* Core::text_of(std::optional<BlockId> target) const {
  if (!target) return &doc_.title;
  const Block* b = block(*target);
  return b && b->kind.is_text() ? &b->text : nullptr;
}

// Unlike block_mut, this leaves version_ as it is. The result is null for a block that is gone or
// holds no text.
model::RichText* Core::text_mut(std::optional<BlockId> target) {
  if (!target) return &doc_.title;
  auto p = path(*target);
  Block* b = p ? block_at_mut(doc_.blocks, *p) : nullptr;
  return b && b->kind.is_text() ? &b->text : nullptr;
}

const model::BlockKind* Core::kind_of(BlockId id) const {
  const Block* b = block(id);
  return b ? &b->kind : nullptr;
}

bool Core::is_code(BlockId id) const {
  const Block* b = block(id);
  return b && b->kind.tag() == Tag::Code;
}

std::size_t Core::len_of(std::optional<BlockId> target) const {
  const model::RichText* t = text_of(target);
  return t ? t->text.size() : 0;
}

const Block* Core::parent_of(BlockId id) const {
  auto p = path(id);
  if (!p) return nullptr;
  auto pp = parent_path(*p);
  return pp ? block_at(doc_.blocks, *pp) : nullptr;
}

// Gives the part of the target's text that the selection covers, or nothing when the target lies
// outside. From offset 3 in A to offset 2 in C, with B of length 7 between them, A gives 3 to its
// end, B gives 0 to 7 and C gives 0 to 2.
std::optional<std::pair<std::size_t, std::size_t>> Core::range_in(std::optional<BlockId> target,
                                                                  const std::vector<Unit>& stops) const {
  if (sel_.anchor.block == sel_.head.block) {
    if (target != sel_.anchor.block) return std::nullopt;
    return std::make_pair(std::min(sel_.anchor.offset, sel_.head.offset), std::max(sel_.anchor.offset, sel_.head.offset));
  }
  auto ia = stop_index(stops, sel_.anchor.block);
  auto ih = stop_index(stops, sel_.head.block);
  // A missing stop counts as 0 here just to choose an order; the check below then returns nothing.
  bool anchor_first = ia.value_or(0) <= ih.value_or(0);
  const Pos& start = anchor_first ? sel_.anchor : sel_.head;
  const Pos& end = anchor_first ? sel_.head : sel_.anchor;
  auto i = anchor_first ? ia : ih;
  auto j = anchor_first ? ih : ia;
  auto k = stop_index(stops, target);
  if (!i || !j || !k || *k < *i || *k > *j) return std::nullopt;
  std::size_t from = *k == *i ? start.offset : 0;
  std::size_t to = *k == *j ? end.offset : len_of(target);
  return std::make_pair(from, to);
}

namespace detail {

namespace {

// Kinds whose written form holds their children.
bool writes_children(Tag t) {
  return detail::is_nestable(t) || detail::is_container(t) || t == Tag::Column || t == Tag::Grid;
}

// A shape the written form does not keep: a column outside a grid, anything
// but a column inside one, or children under a block that does not write them.
bool unkept_shape(std::span<const Block> list, bool in_grid, std::size_t depth) {
  if (depth > MAX_DEPTH) return false;
  for (const Block& b : list) {
    const Tag t = b.kind.tag();
    // One comparison catches both cases: a column where none belongs, and another kind directly
    // inside a grid.
    if ((t == Tag::Column) != in_grid) return true;
    if (!b.children.empty() && !writes_children(t)) return true;
    if (unkept_shape(b.children, t == Tag::Grid, depth + 1)) return true;
    if (const model::Table* table = table_of(b))
      for (const auto& row : table->rows)
        for (const auto& cell : row)
          if (unkept_shape(cell.blocks, false, depth + 1)) return true;
  }
  return false;
}

}  // namespace

// Reports losses that are new. A document that was already too deep may still be edited as long as
// it gets no deeper, and a shape that was already not kept is not counted against the edit.
bool lost_in_saving(const std::vector<Block>& after, const std::vector<Block>& before) {
  std::size_t d = docxml::written_depth(after, docxml::kInlineRoom);
  if (d > MAX_DEPTH && d > docxml::written_depth(before, docxml::kInlineRoom)) return true;
  return unkept_shape(after, false, 0) && !unkept_shape(before, false, 0);
}

bool lost_in_saving(const std::vector<Block>& after, const Snapshot& before) {
  std::size_t d = docxml::written_depth(after, docxml::kInlineRoom);
  // The snapshot's document is asked for after the new blocks have failed a test, so a sound
  // result does not need it.
  if (d > MAX_DEPTH && d > docxml::written_depth(before.document().blocks, docxml::kInlineRoom)) return true;
  return unkept_shape(after, false, 0) && !unkept_shape(before.document().blocks, false, 0);
}

namespace {

bool splice_fits(const TopSplice& s, std::size_t before, std::size_t after) {
  // With 10 blocks before, 2 removed and 3 inserted at 4, the list after must have 11. The first
  // test also keeps the unsigned subtraction from going below zero.
  return s.at + s.removed <= before && s.at + s.inserted <= after && before - s.removed + s.inserted == after;
}

}  // namespace

// Compares the title, icon, cover and the blocks within the splice, and takes the rest as
// untouched on the caller's word. An empty result means that the splice does not fit the two sizes
// and nothing can be said.
std::optional<bool> unchanged_within(const Snapshot& before, const model::Document& after, const TopSplice& s) {
  if (!splice_fits(s, before.blocks.size(), after.blocks.size())) return std::nullopt;
  if (!(after.title == before.doc.title && after.icon == before.doc.icon && after.cover == before.doc.cover))
    return false;
  if (s.removed != s.inserted) return false;
  for (std::size_t i = s.at; i < s.at + s.inserted; ++i) {
    // An entry with long texts holds its block without them, which counts as changed.
    const Block* full = before.blocks[i]->full();
    if (full ? !(*full == after.blocks[i]) : !before.blocks[i]->holds(after.blocks[i])) return false;
  }
  return true;
}

// Answers false or nothing, not true: when the inserted blocks are unsound themselves, the caller
// has to compare the whole documents with lost_in_saving.
std::optional<bool> lost_within(const std::vector<Block>& after, const Snapshot& before, const TopSplice& s) {
  if (!splice_fits(s, before.blocks.size(), after.size())) return std::nullopt;
  // Depth and shape are each decided block by block: when the blocks put in
  // are sound, whatever is unsound now was so before.
  const std::span<const Block> in(after.data() + s.at, s.inserted);
  if (unkept_shape(in, false, 0)) return std::nullopt;
  if (docxml::written_depth(std::vector<Block>(in.begin(), in.end()), docxml::kInlineRoom) > MAX_DEPTH)
    return std::nullopt;
  return false;
}

}  // namespace detail

// ---- Repair and clean-up ----

void Core::fix_selection() {
  // The caret stops are listed only for an end outside every text.
  std::optional<std::vector<Unit>> listed;
  // An end in a text keeps its block and has its offset clamped, and an end on a stop without text
  // goes to offset 0. Any other end moves to the first stop after the title, or to a default
  // position if there is none.
  auto fix = [&](Pos& p) {
    if (const model::RichText* t = text_of(p.block)) {
      p.offset = model::clamp_offset(t->text, p.offset);
      return;
    }
    // The list is shared by both ends, so it is made at most once per call.
    if (!listed) listed = units();
    const std::vector<Unit>& stops = *listed;
    if (p.block && stop_index(stops, p.block)) {
      p.offset = 0;
      return;
    }
    p = stops.size() > 1 ? Pos{stops[1].block, 0} : Pos{};
  };
  fix(sel_.anchor);
  fix(sel_.head);
}

void Core::normalize() {
  // What changed is noted by its places in the cleaned list, so that an
  // edit that tells its reach can see whether the clean-up stayed inside it.
  std::vector<Block>& list = doc_.blocks;
  std::optional<std::pair<std::size_t, std::size_t>> span;
  auto touch = [&](std::size_t from, std::size_t to) {
    span = span ? std::pair(std::min(span->first, from), std::max(span->second, to)) : std::pair(from, to);
  };
  std::vector<std::size_t> inside;
  // Does the work of clean_list by hand for the top level, so that the index of each block cleaned
  // inside can be noted.
  for (std::size_t i = 0; i < list.size(); ++i)
    if (clean_inside_needed(list[i], 0)) {
      clean_inside(list[i], 0);
      inside.push_back(i);
    }
  std::vector<BlockId> ids;
  // Identities are taken before clean_level, which may move the blocks and make the noted indexes
  // stale.
  for (std::size_t i : inside) ids.push_back(list[i].id);
  bool reshaped = false;
  clean_level(
      list,
      [&](std::size_t from, std::size_t to) {
        reshaped = true;
        touch(from, to);
      },
      [&](std::size_t at) {
        reshaped = true;
        // A removed block leaves an empty range, which still pulls the span to the place where it
        // stood.
        touch(at, at);
      });
  if (!reshaped) {
    for (std::size_t i : inside) touch(i, i + 1);
  } else if (!ids.empty()) {
    // The list moved: the blocks cleaned inside are found again.
    for (std::size_t i = 0; i < list.size(); ++i)
      if (std::find(ids.begin(), ids.end(), list[i].id) != ids.end()) touch(i, i + 1);
  }
  // A document keeps at least one block, so an empty list gets a paragraph.
  if (list.empty()) {
    list.push_back(new_paragraph());
    touch(0, 1);
  }
  if (span) {
    ++cleaned_.count;
    // Spans from several calls are joined into one that covers them: 2 to 3 and 5 to 7 become 2 to
    // 7.
    cleaned_.span = cleaned_.span ? std::pair(std::min(cleaned_.span->first, span->first),
                                              std::max(cleaned_.span->second, span->second))
                                  : *span;
  }
}

}  // namespace editor::core
