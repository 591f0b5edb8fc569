// Folding blocks and keeping the caret out of what folds hide.

#include <algorithm>

#include "engine/core.h"
#include "engine/detail.h"

namespace editor::core {

using detail::heading_level;
using detail::table_of;
using detail::Tag;
using model::Block;

namespace {

// Switches the folded flag on blocks, works out which blocks a fold hides, and opens folds that
// hide the caret. A fold hides in two ways: a folded block hides what is nested in it, and a
// folded heading also hides the siblings after it, up to the next heading of the same or a smaller
// level number. Answers about hidden blocks are cached against the document version, so a change
// to a fold has to raise the version before the next question is asked.
Path prefix(const Path& p, std::size_t k) { return Path(p.begin(), p.begin() + static_cast<std::ptrdiff_t>(k)); }

}  // namespace

bool Core::can_fold(BlockId id) const {
  auto p = path(id);
  if (!p) return false;
  if (std::any_of(p->begin(), p->end(), [](const Seg& s) { return s.is_cell(); })) return false;
  for (std::size_t k = 1; k < p->size(); ++k) {
    const Block* a = block_at(doc_.blocks, prefix(*p, k));
    if (a && a->kind.tag() == Tag::Callout) return false;
  }
  const Block* b = block_at(doc_.blocks, *p);
  if (!b) return false;
  switch (b->kind.tag()) {
    case Tag::Heading:
      return true;
    case Tag::Paragraph:
      return !b->children.empty();
    case Tag::Bulleted:
    case Tag::Numbered:
    case Tag::Checkbox:
      // A folded item that has lost its children still qualifies, so that it can be opened again.
      return !b->children.empty() || b->folded;
    default:
      return false;
  }
}

void Core::toggle_fold(BlockId id) {
  // Taken before the version goes up, so that the reach noted below covers this change.
  const uint64_t since = version_;
  const std::optional<std::size_t> top = top_index(id);
  ++version_;
  changed_ = true;
  if (Block* b = block_mut(id)) b->folded = !b->folded;
  // Only the block's own flag changed.
  if (top) note_reach(since, TopSplice{*top, 1, 1});
  // The toggled block's end is the fallback for a selection whose ends the new fold has swallowed.
  Pos end{id, len_of(id)};
  if (sel_.block_sel) {
    std::vector<BlockId> visible = block_order(true);
    auto shown = [&](BlockId x) { return std::find(visible.begin(), visible.end(), x) != visible.end(); };
    if (!shown(sel_.block_sel->anchor) || !shown(sel_.block_sel->head)) {
      sel_.block_sel.reset();
      collapse(end);
    }
  }
  std::vector<Unit> stops = units();
  if (!stop_index(stops, sel_.anchor.block) || !stop_index(stops, sel_.head.block)) {
    collapse(end);
    fix_selection();
  }
}

namespace {

thread_local uint64_t t_walked = 0;

// Stops at the first folded block, so a full walk, table cells included, happens only when nothing
// is folded.
bool any_folded(const std::vector<Block>& list, std::size_t depth) {
  if (depth > detail::MAX_DEPTH) return false;
  for (const Block& b : list) {
    ++t_walked;
    if (b.folded || any_folded(b.children, depth + 1)) return true;
    if (const model::Table* t = table_of(b))
      for (const auto& row : t->rows)
        for (const auto& cell : row)
          if (any_folded(cell.blocks, depth + 1)) return true;
  }
  return false;
}

}  // namespace

uint64_t visibility_work() { return t_walked; }

bool Core::only_text_since(uint64_t since) const {
  return each_reach_since(since, [](const Reach& r) { return r.text_only.has_value(); });
}

bool Core::is_hidden(BlockId id) const {
  // Only a fold hides, and an edit of text alone neither folds nor moves a
  // block: what was known at such a version still holds.
  Visibility& v = visibility_;
  if (!v.any_folded_at || !only_text_since(*v.any_folded_at)) {
    v.any_folded = any_folded(doc_.blocks, 0);
    v.shown.clear();
  }
  // Moved up even when the old answer was kept, so the next call has only later edits to check.
  v.any_folded_at = version_;
  if (!v.any_folded) return false;
  for (auto it = v.shown.begin(); it != v.shown.end(); ++it) {
    if (it->first != id) continue;
    if (only_text_since(it->second)) {
      it->second = version_;
      return false;
    }
    // Something other than text changed since this entry, so the block is checked afresh below.
    v.shown.erase(it);
    break;
  }
  auto p = path(id);
  if (!p) return false;
  for (std::size_t k = 1; k <= p->size(); ++k) {
    Path upto = prefix(*p, k);
    const Block* b = block_at(doc_.blocks, upto);
    auto sib = siblings_at(doc_.blocks, upto);
    if (!b || !sib) return false;
    if (k < p->size() && b->folded) return true;
    // Going backwards, only a heading with a level below g covers the block; one that is no
    // heading starts at 255. With a folded H1, an open H2 and then a paragraph, H2 lowers g to 2
    // and H1 hides the paragraph. With a folded H2 before an open H1, H1 lowers g to 1 and the
    // search ends, so H2 hides nothing.
    uint8_t g = heading_level(*b).value_or(255);
    const std::vector<Block>& list = *sib->first;
    for (std::size_t j = sib->second; j-- > 0;) {
      ++t_walked;
      auto level = heading_level(list[j]);
      if (!level || *level >= g) continue;
      if (list[j].folded) return true;
      g = *level;
      if (g <= 1) break;
    }
  }
  // Both caret ends are asked after each step.
  if (v.shown.size() >= 2) v.shown.erase(v.shown.begin());
  v.shown.emplace_back(id, version_);
  return false;
}

// Gives the last sibling a folded heading covers, or the block itself when it is no folded
// heading. A folded H2 followed by a paragraph, an H3 and another H2 ends at the H3.
BlockId Core::fold_end(BlockId id) const {
  auto p = path(id);
  if (!p) return id;
  const Block* b = block_at(doc_.blocks, *p);
  auto level = b ? heading_level(*b) : std::nullopt;
  if (!level || !b->folded) return id;
  auto sib = siblings_at(doc_.blocks, *p);
  if (!sib) return id;
  const std::vector<Block>& list = *sib->first;
  BlockId last = id;
  for (std::size_t j = sib->second + 1; j < list.size(); ++j) {
    auto l = heading_level(list[j]);
    if (l && *l <= *level) break;
    last = list[j].id;
  }
  return last;
}

void Core::unfold_to(BlockId target) {
  ++version_;
  auto p = path(target);
  if (!p) return;
  bool any = false;
  std::vector<Block>* list = &doc_.blocks;
  for (std::size_t k = 0; k < p->size(); ++k) {
    const Seg& step = (*p)[k];
    // The step's index counts within the cell, so the list switches to the cell's blocks before it
    // is used.
    if (k > 0 && step.is_cell()) {
      Block* owner = block_at_mut(doc_.blocks, prefix(*p, k));
      model::Table* t = owner ? table_of(*owner) : nullptr;
      if (!t || step.row >= t->rows.size() || step.col >= t->rows[step.row].size()) return;
      list = &t->rows[step.row][step.col].blocks;
    }
    if (step.index >= list->size()) return;
    Block& found = (*list)[step.index];
    // Open the folded headings above that still hide the block, outermost
    // last: scanning again after each one finds any outer fold.
    for (;;) {
      // Deeper headings under a folded one are skipped. With a folded H1 and a folded H2 above a
      // paragraph, the first pass opens H1, the second H2, and the third finds none.
      std::optional<std::size_t> open;
      for (std::size_t j = 0; j < step.index; ++j) {
        const Block& s = (*list)[j];
        auto level = heading_level(s);
        if (!level) continue;
        if (open && *level > *heading_level((*list)[*open])) continue;
        open = s.folded ? std::optional<std::size_t>(j) : std::nullopt;
      }
      if (!open) break;
      auto found_level = heading_level(found);
      // A heading of equal or higher rank ends the fold instead of being hidden by it, so that
      // fold stays closed.
      if (found_level && *found_level <= *heading_level((*list)[*open])) break;
      (*list)[*open].folded = false;
      any = true;
    }
    // The target's own fold hides only what is below it and is left as it is.
    if (k + 1 == p->size()) break;
    if (found.folded) {
      found.folded = false;
      any = true;
    }
    if ((*p)[k + 1].is_child()) list = &found.children;
  }
  if (any) changed_ = true;
}

// Opening folds for the first end raises the version, so the check of the second end sees them
// open.
void Core::reveal_caret() {
  std::vector<std::optional<BlockId>> ends;
  if (sel_.block_sel) ends = {sel_.block_sel->anchor, sel_.block_sel->head};
  else ends = {sel_.anchor.block, sel_.head.block};
  for (const auto& e : ends)
    if (e && is_hidden(*e)) unfold_to(*e);
}

}  // namespace editor::core
