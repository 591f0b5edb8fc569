// Block drag and drop: arming on the grip, the target search over the last frame's block
// rectangles, the drop as one engine move, auto-scroll and the flash of dropped blocks.
#include "editor/view/block_drag.h"

#include <algorithm>

#include <cmath>

#include "editor/view/editor.h"

namespace editor::drag {

using K = model::BlockKind;
using T = K::Tag;

namespace {

// True when b is a folded heading. The level is written for an open heading too, so callers may
// use it only after a true result.
bool folds_hide(const model::Block& b, uint8_t& level) {
  if (auto* h = b.kind.get_if<K::Heading>()) {
    level = h->level;
    return b.folded;
  }
  return false;
}

// Narrower than nesting_kind: paragraphs and headings may have child rows too, but only these
// kinds accept a drop nested by moving the pointer to the right.
bool list_item(const model::Block& b) {
  T t = b.kind.tag();
  return t == T::Bulleted || t == T::Numbered || t == T::Checkbox;
}

bool opens_rows(const model::Block& b) { return nesting_kind(b) && !b.folded && !b.children.empty(); }

}  // namespace

// One pass that remembers the level of the folded heading it is under. For a folded level 2
// heading, a paragraph, a level 3 heading and a level 2 heading, the result is 0 and 3.
std::vector<size_t> visible_indices(const std::vector<model::Block>& list) {
  std::vector<size_t> out;
  std::optional<uint8_t> hiding;  // level of the folded heading whose section this is
  for (size_t i = 0; i < list.size(); ++i) {
    const model::Block& b = list[i];
    const auto* h = b.kind.get_if<K::Heading>();
    // A heading of the same or a smaller level ends the hidden section. It then goes through the
    // checks below like any other block, as it may be folded itself.
    if (hiding && !(h && h->level <= *hiding)) continue;
    hiding.reset();
    out.push_back(i);
    uint8_t level = 0;
    if (folds_hide(b, level)) hiding = level;
  }
  return out;
}

// Compares positions in the tag enum, so the nesting kinds must stay in front, with Checkbox the
// last of them. A new tag placed before Checkbox would count as nesting.
bool nesting_kind(const model::Block& b) { return b.kind.tag() <= T::Checkbox; }

bool inside(const gui::Bounds& b, gui::Point p) {
  return p.x >= b.left() && p.x <= b.right() && p.y >= b.top() && p.y <= b.bottom();
}

// Empty when the last frame recorded no rectangle for the block; callers have to handle that.
std::optional<gui::Bounds> Walk::own(BlockId id) const {
  auto it = bounds_.find(id);
  if (it == bounds_.end()) return std::nullopt;
  return it->second;
}

// The block's own rectangle joined with those of its visible descendants. Only open nesting blocks
// are descended into; a quote, callout or grid counts by its own rectangle.
std::optional<gui::Bounds> Walk::span(const model::Block& b) const {
  std::optional<gui::Bounds> s = own(b.id);
  if (opens_rows(b)) {
    for (size_t i : visible_indices(b.children))
      if (auto c = span(b.children[i])) s = s ? s->union_with(*c) : *c;
  }
  return s;
}

// Blocks with no rectangle are left out, so the item before another is its nearest measured
// neighbour, not always its direct sibling. Items point into the list, which must not change while
// they are used.
std::vector<Walk::Item> Walk::items(const std::vector<model::Block>& list) const {
  std::vector<Item> out;
  for (size_t i : visible_indices(list))
    if (auto s = span(list[i])) out.push_back({&list[i], *s});
  return out;
}

// Answers for the gap above item i. It anchors to the previous item when it can: Inside if that is
// an unfolded list item and the pointer is over 36 px right of its left edge, otherwise After.
// With the edge at 100, x = 137 nests and x = 136 does not.
std::optional<Candidate> Walk::before(const std::vector<Item>& items, size_t i, uint32_t depth, float right) const {
  const model::Block& b = *items[i].block;
  auto at = [&](BlockId a, Place p) { return Candidate{depth, right, a, p}; };
  if (i == 0 || opens_rows(*items[i - 1].block)) {
    if (dragged(b.id)) return std::nullopt;
    return at(b.id, Place::Before);
  }
  const model::Block& p = *items[i - 1].block;
  // A dragged block cannot anchor its own drop, so the gap is named from the other side, unless
  // that block is dragged too.
  if (dragged(p.id)) {
    if (dragged(b.id)) return std::nullopt;
    return at(b.id, Place::Before);
  }
  auto po = own(p.id);
  if (!po) return std::nullopt;
  if (list_item(p) && !p.folded && p_.x - po->left() > NEST_OFFSET) return at(p.id, Place::Inside);
  return at(p.id, Place::After);
}

// Takes the first item whose span reaches down to the pointer, or the last one when the pointer is
// below them all. Containers and child rows are searched by recursion; otherwise the halves of the
// item's own row decide between the gap above it and a place after or inside it.
std::optional<Candidate> Walk::level(const std::vector<model::Block>& list, uint32_t depth, float right) const {
  const std::vector<Item> its = items(list);
  if (its.empty()) return std::nullopt;
  size_t i = its.size() - 1;
  for (size_t k = 0; k < its.size(); ++k)
    if (its[k].span.bottom() >= p_.y) {
      i = k;
      break;
    }
  const model::Block& b = *its[i].block;
  const gui::Bounds s = its[i].span;
  const bool b_dragged = dragged(b.id);
  // Nothing can be dropped on a dragged block or among its children. The gap above it is still
  // open and goes on to before().
  if (b_dragged && p_.y >= s.top()) return std::nullopt;
  auto o = own(b.id);
  if (!o) return std::nullopt;
  auto at = [&](BlockId a, Place p) { return Candidate{depth, right, a, p}; };

  if (p_.y >= o->top()) {
    const T t = b.kind.tag();
    // Inside a grid the nearest column takes the drop, by horizontal distance, which is 0 within a
    // column; the first wins a tie. With columns at 0 to 100 and 120 to 220, x = 108 is 8 from the
    // first and 12 from the second.
    if (t == T::Grid && p_.y <= o->bottom()) {
      const model::Block* best = nullptr;
      float best_d = 0;
      std::optional<gui::Bounds> best_o;
      for (const model::Block& col : b.children) {
        auto co = own(col.id);
        if (!co) continue;
        float d = p_.x < co->left() ? co->left() - p_.x : p_.x > co->right() ? p_.x - co->right() : 0;
        if (!best || d < best_d) {
          best = &col;
          best_d = d;
          best_o = co;
        }
      }
      if (!best) return std::nullopt;
      // Depth 1 makes find_drop end the line at the column's right edge instead of the anchor's.
      return level(best->children, 1, best_o->right());
    }
    // The children are searched only while the pointer is between the first one's top and the last
    // one's bottom. On the padding around them the container itself is the anchor, by halves.
    if ((t == T::Quote || t == T::Callout) && p_.y <= o->bottom()) {
      std::vector<Item> kids = items(b.children);
      if (!kids.empty() && p_.y >= kids.front().span.top() && p_.y <= kids.back().span.bottom())
        return level(b.children, 1, t == T::Quote ? o->right() : o->right() - CALLOUT_INSET);
      if (p_.y < o->top() + o->size.h * 0.5f) return before(its, i, depth, right);
      return at(b.id, Place::After);
    }
  }
  if (opens_rows(b) && p_.y > o->bottom()) {
    auto r = level(b.children, depth, right);
    if (!r) return std::nullopt;
    std::vector<Item> kids = items(b.children);
    // Moving left leaves the nesting: after the last child, a pointer over 5 px left of that
    // child's edge answers After the parent instead. With the edge at 136, x = 130 leaves and x =
    // 131 stays. Each enclosing call repeats the test with its own last child, so one drag can
    // leave several levels.
    if (!kids.empty() && r->place == Place::After && r->anchor == kids.back().block->id) {
      if (auto lo = own(r->anchor); lo && p_.x < lo->left() - OUTDENT_OFFSET) return at(b.id, Place::After);
    }
    return r;
  }
  if (p_.y < o->top() + o->size.h * 0.5f) return before(its, i, depth, right);
  if (b_dragged) return std::nullopt;
  // The lower half of a block with open child rows means inside it, with the line between its row
  // and the first child.
  if (opens_rows(b)) return at(b.id, Place::Inside);
  if (list_item(b) && !b.folded && p_.x - o->left() > NEST_OFFSET) return at(b.id, Place::Inside);
  return at(b.id, Place::After);
}

}  // namespace editor::drag

namespace editor::view {

using drag::Place;

// Turns the search result into a target to draw and drop on, or nothing where the drop is not
// allowed. It reads the rectangles of the last frame, so the answer has to be found again after a
// scroll.
std::optional<drag::DropTarget> Editor::find_drop(const std::vector<BlockId>& ids, gui::Point point) const {
  const std::optional<gui::Bounds> viewport = list_.viewport_bounds();
  if (!viewport || !drag::inside(*viewport, point)) return std::nullopt;
  const std::unordered_set<BlockId> set(ids.begin(), ids.end());
  const drag::Walk walk(*block_bounds_, set, point);
  auto cand = walk.level(core_.document().blocks, 0, 0);
  if (!cand) return std::nullopt;

  // The receiving container and the chain of blocks down to it.
  const model::Block* container = nullptr;
  // Inside makes the anchor itself the container; otherwise it is the anchor's parent, which is
  // null at the top level of the document.
  if (cand->place == Place::Inside) container = core_.block(cand->anchor);
  else container = core_.parent_of(cand->anchor);
  std::vector<const model::Block*> chain;
  if (container) {
    auto path = core_.path(container->id);
    if (!path) return std::nullopt;
    // Growing prefixes of the path give each ancestor from the top down to the container itself: a
    // path of three steps adds three blocks.
    for (size_t k = 1; k <= path->size(); ++k) {
      core::Path prefix(path->begin(), path->begin() + long(k));
      if (const model::Block* c = core::block_at(core_.document().blocks, prefix)) chain.push_back(c);
    }
    if (chain.size() > drag::MAX_CHAIN) return std::nullopt;
  }
  // An ancestor at any height counts, so a list item within a quote refuses a table just as the
  // quote does.
  bool quote = false, callout = false;
  for (const model::Block* c : chain) {
    quote |= c->kind.tag() == model::BlockKind::Tag::Quote;
    callout |= c->kind.tag() == model::BlockKind::Tag::Callout;
  }
  // One block that may not go there refuses the whole drop. A grid is accepted at the top level
  // only.
  for (BlockId id : ids) {
    const model::Block* b = core_.block(id);
    if (!b) return std::nullopt;
    const auto t = b->kind.tag();
    if (t == model::BlockKind::Tag::Grid && container) return std::nullopt;
    if (quote && (t == model::BlockKind::Tag::Quote || t == model::BlockKind::Tag::Callout ||
                  t == model::BlockKind::Tag::Table))
      return std::nullopt;
    if (callout && (t == model::BlockKind::Tag::Callout || t == model::BlockKind::Tag::Table)) return std::nullopt;
  }

  const model::Block* anchor = core_.block(cand->anchor);
  auto o = walk.own(cand->anchor);
  if (!anchor || !o) return std::nullopt;
  auto s = walk.span(*anchor);
  if (!s) return std::nullopt;
  // The line is at least 50 px long: an anchor from 580 to 600 gets a line from 580 to 630.
  const float right = std::max(cand->depth == 0 ? o->right() : cand->right, o->left() + drag::MIN_LINE);
  // After goes below the anchor's visible children, by its span, while Inside stays directly under
  // its own row.
  float top = cand->place == Place::Before ? o->top() : cand->place == Place::After ? s->bottom() : o->bottom();

  drag::DropTarget t;
  t.anchor = cand->anchor;
  t.place = cand->place;
  t.inside = cand->place == Place::Inside;
  t.line = gui::Bounds{gui::Point{o->left(), top}, gui::Size{right - o->left(), drag::LINE_HEIGHT}};
  if (cand->place == Place::Inside) {
    t.levels = 1;
  } else if (cand->place == Place::After) {
    // Each enclosing list item whose last visible child this is can be left by one level.
    const model::Block* cur = anchor;
    // If C is last in B, and B is last in the top-level A, dropping after C counts 2 levels.
    while (const model::Block* parent = core_.parent_of(cur->id)) {
      if (!(drag::nesting_kind(*parent) && !parent->folded && !parent->children.empty())) break;
      auto vis = drag::visible_indices(parent->children);
      if (vis.empty() || parent->children[vis.back()].id != cur->id) break;
      ++t.levels;
      cur = parent;
    }
  }
  if (container) {
    const auto ct = container->kind.tag();
    if (ct == model::BlockKind::Tag::Callout || ct == model::BlockKind::Tag::Grid ||
        ct == model::BlockKind::Tag::Column)
      t.container = walk.span(*container);
  }
  return t;
}

// Arms the drag without starting it: block_drag_move sets it moving once the pointer has gone far
// enough. Grids and columns cannot be picked up this way.
void Editor::press_handle(BlockId id, gui::Point point) {
  const model::Block* pressed = core_.block(id);
  if (!pressed) return;
  const auto tag = pressed->kind.tag();
  if (tag == model::BlockKind::Tag::Grid || tag == model::BlockKind::Tag::Column) return;
  drag::BlockDrag d;
  std::vector<BlockId> sel = core_.block_sel_ids();
  // A grip within a selection of two or more blocks drags them all. The selection's ends are kept
  // so that it can be put back when the movement starts.
  if (sel.size() >= 2 && std::find(sel.begin(), sel.end(), id) != sel.end()) {
    d.ids = sel;
    d.restore = std::make_pair(core_.selection().block_sel->anchor, core_.selection().block_sel->head);
  } else {
    // Selects the block for a moment to let the core say which ids that covers, then restores the
    // earlier selection, so the press alone changes nothing.
    auto kept = core_.selection().block_sel;
    core_.select_block(id);
    d.ids = core_.block_sel_ids();
    core_.set_block_sel(kept);
  }
  std::optional<gui::Bounds> all;
  const std::unordered_set<BlockId> none;
  const drag::Walk walk(*block_bounds_, none, point);
  for (BlockId b : d.ids)
    if (const model::Block* blk = core_.block(b))
      if (auto s = walk.span(*blk)) all = all ? all->union_with(*s) : *s;
  if (all) d.size = all->size;
  d.start = d.pointer = point;
  drag::ui(*this) = std::move(d);
}

void Editor::block_drag_move(bool held, gui::Point point, gui::Window& window, Cx& cx) {
  // A move without the button held ends the drag as a release at the last known pointer, so it can
  // still drop the blocks.
  if (!held) {
    end_block_drag(std::nullopt, window, cx);
    return;
  }
  if (!drag::ui(*this)) return;
  drag::BlockDrag& d = *drag::ui(*this);
  d.pointer = point;
  if (!d.moving) {
    // Exactly 2 px is still a press: an offset of (1, 1) is about 1.4 px and waits, (2, 1) is
    // about 2.2 px and starts the drag.
    if (std::hypot(point.x - d.start.x, point.y - d.start.y) <= drag::DRAG_THRESHOLD) return;
    d.moving = true;
    if (d.restore) core_.set_block_sel(core::BlockSel{d.restore->first, d.restore->second});
    menus_.overlay_.reset();
    menus_.slash_.reset();
    toolbar_hidden_ = true;
  }
  d.target = find_drop(d.ids, point);
  cx.notify();
}

void Editor::end_block_drag(std::optional<gui::Point> release, gui::Window& window, Cx& cx) {
  if (!drag::ui(*this)) return;
  // The state is moved out and the slot emptied first, so code reached through changed() finds no
  // drag in progress.
  drag::BlockDrag d = std::move(*drag::ui(*this));
  drag::ui(*this).reset();
  if (!d.moving) return;
  toolbar_hidden_ = false;
  const gui::Point end = release.value_or(d.pointer);
  // Measured straight from the start, not along the way: blocks brought back to within 10 px stay
  // where they were, even with a target.
  if (std::hypot(end.x - d.start.x, end.y - d.start.y) <= drag::DROP_THRESHOLD || !d.target) {
    cx.notify();
    return;
  }
  // The cast needs Place and core::DropPlace to keep the same numbering. When the core refuses the
  // move, the selection stays and nothing flashes.
  if (!core_.move_blocks(d.ids, d.target->anchor, core::DropPlace(uint8_t(d.target->place)))) {
    cx.notify();
    return;
  }
  core_.clear_block_sel();
  drop_flash_ = std::make_pair(d.ids, cx.app().now());
  // The view stays where the blocks were dropped, not where the caret is.
  changed(window, cx, false);
  cx.notify();
}

void Editor::block_drag_frame(gui::Window& window, Cx& cx) {
  if (drag::ui(*this)) {
    drag::BlockDrag& d = *drag::ui(*this);
    // The first frame records whether the window is active; losing that state later cancels the
    // drag without a drop. A drag first seen in an inactive window is not cancelled here.
    if (!d.was_active) {
      d.was_active = window.is_active();
    } else if (*d.was_active && !window.is_active()) {
      drag::ui(*this).reset();
      toolbar_hidden_ = false;
      cx.notify();
    }
  }
  if (drag::ui(*this) && drag::ui(*this)->moving) {
    drag::BlockDrag& d = *drag::ui(*this);
    // Scrolling moves blocks under a pointer that is standing still, so the target is searched
    // again each frame.
    d.target = find_drop(d.ids, d.pointer);
    const std::optional<gui::Bounds> v = list_.viewport_bounds();
    float speed = 0;
    if (v && d.pointer.y < v->top() + drag::SCROLL_BAND) speed = -drag::SCROLL_SPEED;
    else if (v && d.pointer.y > v->bottom() - drag::SCROLL_BAND) speed = drag::SCROLL_SPEED;
    if (speed == 0) {
      // Forgetting the tick keeps the time spent outside the band from counting as scroll time on
      // the next entry.
      d.scroll_tick.reset();
    } else {
      const gui::Instant now = cx.app().now();
      // The first frame in the band only sets the clock and scrolls by 0. Later ones scroll by
      // elapsed time: 600 px/s over 0.01 s is 6 px, and the 0.05 s cap limits a late frame to 30
      // px.
      float step = d.scroll_tick ? std::chrono::duration<float>(now - *d.scroll_tick).count() : 0.f;
      step = std::clamp(step, 0.f, drag::SCROLL_MAX_STEP);
      list_.scroll_by(speed * step);
      d.scroll_tick = now;
      // A still pointer sends no moves, so the scroll has to ask for its own next frame.
      window.request_animation_frame();
    }
  }
  if (drop_flash_) {
    if (std::chrono::duration<double>(cx.app().now() - drop_flash_->second).count() >= drag::FLASH_SECONDS) {
      drop_flash_.reset();
      cx.notify();
    } else {
      window.request_animation_frame();
    }
  }
}

}  // namespace editor::view

namespace editor::drag {

// The type names the slot, so both overloads must use the same one to reach the same drag.
std::optional<BlockDrag>& ui(view::Editor& e) { return e.slot<std::optional<BlockDrag>>(); }
const std::optional<BlockDrag>& ui(const view::Editor& e) { return e.slot<std::optional<BlockDrag>>(); }

}  // namespace editor::drag
