/*
 * Drags rows of the library tree, from the press to the saved result, and handles plain clicks on
 * them. arm_folder_drag() records the press, move_folder_drag() starts the drag after a small
 * distance and has project_folder_drop() choose slot, depth and parent, and end_folder_drag()
 * applies the drop to the listing at once. The move then waits in a queue that is written to the
 * store one entry at a time; finish_tree_write() confirms it or restores the stored order. The
 * state is shared through host.motion(), and each edit of the listing here raises listing_revision
 * so that the cached tree is rebuilt.
 */
#include <algorithm>
#include <cmath>
#include <unordered_map>

#include "base/localize.h"
#include "sidebar/ops.h"

namespace sidebar {

using sidebar_drag::INDENT;
using sidebar_drag::PITCH;
using sidebar_drag::PendingMove;
using sidebar_drag::RowFx;
using sidebar_drag::Spring;

// The floor of 240 wins in a narrow window and keeps the clamp bounds in order: a viewport of 700
// leaves 160, so the limit becomes 240, while 1000 gives 460.
float column_width(float stored, float viewport_width) {
  const float max = std::max(std::min(viewport_width - 540, 800.f), 240.f);
  return std::clamp(stored, 240.f, max);
}

// The column width less 28: stored 500 in a viewport of 1000 gives 460 - 28 = 432.
float row_width(float stored, float viewport_width) {
  return std::min(std::clamp(viewport_width - 540, 240.f, 800.f), std::max(stored, 240.f)) - 28;
}

namespace {

bool inside_edges(const gui::Bounds& b, gui::Point p) {
  return p.x >= b.left() && p.x <= b.right() && p.y >= b.top() && p.y <= b.bottom();
}

bool pointer_in_tree(Host& host, gui::Point p) { return inside_edges(host.scroll().bounds(), p); }

// Halves go away from zero on both sides, 0.5 to 1 and -0.5 to -1, so dragging left and right
// behaves alike.
long round_half_away(float v) { return std::lround(v); }

}  // namespace

const tree::Tree& library_tree(Host& host) { return library_tree(host.motion(), host.listing()); }

// Rebuilds only when the revision or the listing's version has changed. The returned reference,
// and the entries reached through it, hold only until the next rebuild.
const tree::Tree& library_tree(sidebar_drag::SidebarDrag& m, const tree::Listing& listing) {
  auto& c = *m.tree_cache;
  if (c.tree && c.revision == m.listing_revision && c.version == listing.version()) return *c.tree;
  c.tree = std::make_unique<tree::Tree>(listing.rows());
  c.revision = m.listing_revision;
  c.version = listing.version();
  // The cached rows point to entries of the old tree, so they must not outlive it.
  c.rows_valid = false;
  m.parents.clear();
  const std::string* last = nullptr;
  for (const store::Entry& e : listing) {
    // Skips runs of siblings with the same parent; this only saves insertions, as the set would
    // ignore the repeats.
    if (!e.meta.parent || (last && *last == *e.meta.parent)) continue;
    last = &*e.meta.parent;
    m.parents.insert(*last);
  }
  return *c.tree;
}

const sidebar_drag::SidebarDrag::TreeCache& drag_rows(Host& host) {
  // Has to come before the validity test below, because it may mark the rows as stale.
  const tree::Tree& t = library_tree(host);
  auto& m = host.motion();
  auto& c = *m.tree_cache;
  const auto& drag = m.drag;
  static const std::set<std::string> none;
  // The carried rows disappear only once the drag has started, so a mere press leaves the list
  // alone.
  const std::set<std::string>& hidden = drag && drag->started ? drag->subtree : none;
  const std::set<std::string>& expanded = host.expanded();
  if (c.rows_valid && c.expanded == expanded && c.hidden == hidden) return c;
  c.rows = t.rows(expanded);
  if (!hidden.empty()) std::erase_if(c.rows, [&](const tree::Row& r) { return hidden.contains(r.entry->id); });
  c.index.assign(c.rows);
  c.expanded = expanded;
  c.hidden = hidden;
  c.rows_valid = true;
  ++c.generation;
  return c;
}

void arm_folder_drag(Host& host, const std::string& id, gui::Point p) {
  auto& m = host.motion();
  const tree::Tree& t = library_tree(host);
  const std::vector<tree::Row> rows = drag_rows(host).rows;
  size_t index = rows.size();
  for (size_t i = 0; i < rows.size(); ++i)
    if (rows[i].entry->id == id) index = i;
  // Without a visible row, a known origin and a spring there is no drawn position to lift the row
  // from, so nothing is armed.
  if (index == rows.size() || !*m.origin || m.springs.empty()) return;
  auto spring = m.springs.find(id);
  if (spring == m.springs.end()) return;
  // Taken from the spring, so the ghost starts where the row is at this moment, even halfway
  // through an animation.
  const gui::Point corner = **m.origin + gui::Point{spring->second.x[0], spring->second.x[1]};
  sidebar_drag::Drag d;
  d.id = id;
  d.parent = rows[index].entry->meta.parent;
  const auto sub = t.subtree(id);
  d.subtree = std::set<std::string>(sub.begin(), sub.end());
  d.press = d.pointer = p;
  d.grab = p - corner;
  // The index stays right after the carried rows are hidden, since they start at it: in A, B, B1,
  // C with B pressed it is 1, and in A, C slot 1 is the gap B left.
  d.slot = d.from = index;
  d.depth = d.base_depth = d.from_depth = rows[index].depth;
  d.ghost = Spring::at({corner.x, corner.y, spring->second.x[2]});
  m.drag = std::move(d);
  host.notify();
}

void move_folder_drag(Host& host, gui::Point p) {
  auto& m = host.motion();
  if (!m.drag) return;
  auto& d = *m.drag;
  d.pointer = p;
  // A press that moves by (2, 3) is about 3.6 px and remains a click; (3, 3) is about 4.2 px and
  // starts the drag.
  if (!d.started && std::hypot(p.x - d.press.x, p.y - d.press.y) >= 4) {
    d.started = true;
    d.lift.target = 1;
    m.chevron_press = false;
    m.alt_press = false;
    host.close_popups();
    host.focus_window();
  }
  project_folder_drop(host);
  host.notify();
}

void project_folder_drop(Host& host) {
  auto& m = host.motion();
  if (!*m.origin || !m.drag || !m.drag->started) return;
  auto& d = *m.drag;
  const gui::Point o = **m.origin;
  const float px = d.pointer.x, py = d.pointer.y;
  const std::vector<tree::Row>& rows = drag_rows(host).rows;

  // Sideways travel sets the wished depth: from base depth 1, moving 1.6 indents to the right
  // rounds to 2 and asks for 3. Going far left gives a negative number, which is cut to 0 before
  // the unsigned cast could wrap it.
  const long want_l = round_half_away((px - d.press.x) / INDENT) + static_cast<long>(d.base_depth);
  const size_t want = static_cast<size_t>(std::max(0L, want_l));

  // Dwelling on a folder's middle band makes it the parent, and opens it after 0.45 s.
  for (size_t i = 0; i < rows.size(); ++i) {
    const store::Entry& e = *rows[i].entry;
    if (!e.meta.folder) continue;
    auto spring = m.springs.find(e.id);
    // A row without a spring gets its resting place; rows at or below the gap sit one pitch lower.
    const float y = spring != m.springs.end() ? spring->second.x[1]
                                              : static_cast<float>(i + (i >= d.slot ? 1 : 0)) * PITCH;
    const float ly = py - o.y;
    if (!(ly > y + 5 && ly < y + 26 && px - o.x >= static_cast<float>(rows[i].depth) * INDENT)) continue;
    const gui::Instant now = host.app().now();
    // Runs once on entering a folder. Resetting the base depth and press.x means that sideways
    // travel after leaving it is measured from here, starting at the depth of its children.
    if (d.hover != e.id) {
      d.hover = e.id;
      d.hover_since = now;
      d.base_depth = rows[i].depth + 1;
      d.press.x = px;
      if (auto fx = m.fx.find(e.id); fx != m.fx.end()) {
        fx->second[RowFx::Bounce].v += 3.2f;
        m.wake(e.id);
      }
    }
    d.slot = i + 1;
    d.depth = rows[i].depth + 1;
    d.parent = e.id;
    const float dwell = std::chrono::duration<float>(now - d.hover_since).count();
    if (dwell >= 0.45f && !host.expanded().contains(e.id)) {
      host.expanded().insert(e.id);
      if (auto fx = m.fx.find(e.id); fx != m.fx.end()) {
        fx->second[RowFx::Bounce].v += 4;
        m.wake(e.id);
      }
    }
    return;
  }
  // Coming back to the folder starts the dwell time afresh.
  d.hover.reset();

  const float c = py - d.grab.y - o.y + 15;
  const size_t s = d.slot;
  size_t slot = s;
  // The slot is kept while the carried row's reference line is within that slot's own pitch, so
  // small movements do not make the gap jump. Otherwise it is counted anew from the rows whose
  // line lies above.
  if (!(static_cast<float>(s) * PITCH <= c && c <= static_cast<float>(s) * PITCH + PITCH)) {
    slot = 0;
    for (size_t i = 0; i < rows.size(); ++i)
      if (c > static_cast<float>(i + (i >= s ? 1 : 0)) * PITCH + 15) ++slot;
  }
  // A kept slot can lie past the end when the list has become shorter.
  slot = std::min(slot, rows.size());

  size_t max = 0, min = 0;
  if (slot > 0) {
    const tree::Row& above = rows[slot - 1];
    max = above.depth + (above.entry->meta.folder ? 1 : 0);
  }
  // Going shallower than the row below would cut that row off from its parent. With a folder of
  // depth 1 above and a row of depth 1 below, the range is 1 to 2, so a wish for 0 becomes 1.
  min = slot < rows.size() ? std::min(rows[slot].depth, max) : 0;
  const size_t depth = want < min ? min : std::min(want, max);

  std::optional<std::string> parent;
  if (depth > 0) {
    // The nearest folder one level up, searching upwards from the gap, is the one that encloses
    // it.
    for (size_t k = slot; k-- > 0;) {
      if (rows[k].depth == depth - 1 && rows[k].entry->meta.folder) {
        parent = rows[k].entry->id;
        break;
      }
    }
  }
  d.slot = slot;
  d.depth = depth;
  d.parent = std::move(parent);
}

// Outside the tree the drop would be cancelled, so no folder shows as its target.
bool folder_drop_target(Host& host, const std::string& id) {
  const auto& d = host.motion().drag;
  return d && d->started && d->parent == id && pointer_in_tree(host, d->pointer);
}

void end_folder_drag(Host& host, bool cancel) {
  auto& m = host.motion();
  if (!m.drag) return;
  if (!m.drag->started) {
    m.drag.reset();
    host.notify();
    return;
  }
  // The slot counts the rows without the carried ones, so read the row it stands before while
  // the drag still hides them.
  std::optional<std::string> before;
  {
    const std::vector<tree::Row>& rows = drag_rows(host).rows;
    const sidebar_drag::Drag& live = *m.drag;
    // A following row with another parent is no sibling; `before` then stays empty and the move
    // goes to the end of its parent's children.
    if (live.slot < rows.size() && rows[live.slot].entry->meta.parent == live.parent)
      before = rows[live.slot].entry->id;
  }
  sidebar_drag::Drag d = std::move(*m.drag);
  const bool cancelled = cancel || !pointer_in_tree(host, d.pointer);

  const size_t slot = cancelled ? d.from : d.slot;
  const size_t depth = cancelled ? d.from_depth : d.depth;
  // The spring may overshoot, so the value is held to 0 to 1.
  const float lift = std::clamp(d.lift.x, 0.f, 1.f);
  Spring& spring = m.springs[d.id];
  const gui::Point o = m.origin->value_or(gui::Point{});
  const float w = d.ghost.x[2] + 6 * lift;
  // Turns the ghost's position into one relative to the tree's origin, adding the lift's share (3
  // px left, 1 px up, 6 px wider at full lift), and lets the row spring from there to its slot.
  spring.x = {d.ghost.x[0] - o.x - 3 * lift, d.ghost.x[1] - o.y - 1 * lift, w};
  spring.v = {};
  spring.target = {static_cast<float>(depth) * INDENT, static_cast<float>(slot) * PITCH, w};
  RowFx& fx = m.fx[d.id];
  m.wake(d.id);
  fx[RowFx::Opacity] = {1, 0, 1, 260, 30};
  fx[RowFx::Lift].x = lift;
  fx[RowFx::Lift].v = 0;
  fx[RowFx::Lift].target = 0;
  if (!cancelled) {
    fx[RowFx::Flash].x = 1;
    fx[RowFx::Flash].v = 0;
    fx[RowFx::Flash].target = 0;
    if (d.parent)
      if (auto r = m.fx.find(*d.parent); r != m.fx.end()) {
        r->second[RowFx::Bounce].v += 4.5f;
        m.wake(*d.parent);
      }
  }

  // From here on drag_rows() no longer hides the carried rows. The row effects above were set from
  // the local copy, d.
  m.drag.reset();
  m.slot_mark.reset();
  const store::Entry* dropped = listed(host, d.id);
  if (dropped && dropped->meta.folder && host.expanded().contains(d.id)) m.regrow = d.id;
  if (cancelled) {
    host.notify();
    return;
  }

  if (d.parent) host.expanded().insert(*d.parent);
  // The listing as it was before the edit, kept for the history record.
  std::vector<store::Entry> copy = host.listing().rows();
  PendingMove move{d.id, d.parent, before, 0};
  apply_tree_move(host.listing().edit(), move);
  ++m.listing_revision;
  move.record = host.remember_tree_move(std::move(copy), settings::localized("拖拽移动"));
  // Queued only after the record number is filled in, because finish_tree_write() confirms or
  // forgets the record by it.
  m.pending.push_back(move);
  save_next_tree_move(host);
  host.sync_sub_pages();
  host.notify();
}

void finish_sidebar_click(Host& host) {
  auto& m = host.motion();
  if (!m.drag || m.drag->started) return;
  // Copied, since the reset destroys the drag that owns it.
  const std::string id = m.drag->id;
  m.drag.reset();
  sidebar_click(host, id);
}

void sidebar_click(Host& host, const std::string& id) {
  auto& m = host.motion();
  // Both flags are cleared on reading, so a press cannot affect a later click, whichever way this
  // one ends.
  const bool chevron = std::exchange(m.chevron_press, false);
  const bool alt = std::exchange(m.alt_press, false);
  const bool arrow = chevron && m.parents.contains(id);
  const store::Entry* e = listed(host, id);
  if (!e || !e->meta.folder) {
    host.try_open(id);
    return;
  }
  // A folder toggles on its arrow, or when its page is already showing; any other click on it
  // opens the page.
  if (arrow || (host.page() == Page::Folder && host.page_subject() == id)) {
    std::vector<std::string> ids{id};
    if (alt) {
      const tree::Tree& t = library_tree(host);
      ids.clear();
      for (const std::string& s : t.subtree(id)) {
        const store::Entry* se = listed(host, s);
        if (se && se->meta.folder) ids.push_back(s);
      }
    }
    auto& expanded = host.expanded();
    // Read before the loop changes it. With Alt, all folders gathered from the subtree follow the
    // clicked one, whatever their own state was.
    const bool was_open = expanded.contains(id);
    for (const std::string& s : ids) {
      if (was_open)
        expanded.erase(s);
      else
        expanded.insert(s);
    }
  } else if (!host.open_folder(id)) {
    return;
  }
  if (auto fx = m.fx.find(id); fx != m.fx.end()) {
    fx->second[RowFx::Bounce].v += 3.5f;
    m.wake(id);
  }
  host.notify();
}

void apply_tree_move(std::vector<store::Entry>& listing, const PendingMove& move) {
  std::vector<std::string> siblings;
  {
    tree::Tree t(listing);
    auto kids = move.parent ? t.children(std::string_view(*move.parent)) : t.children();
    for (const store::Entry* e : kids)
      if (e->id != move.id) siblings.push_back(e->id);
  }
  auto at = siblings.end();
  // When `before` is no longer among the siblings, find() returns the end and the entry goes last.
  if (move.before) at = std::find(siblings.begin(), siblings.end(), *move.before);
  siblings.insert(at, move.id);

  std::unordered_map<std::string_view, size_t> place;
  // Numbers all siblings anew from 1: moving x before b in a, b, c gives a 1, x 2, b 3, c 4. The
  // keys are views into `siblings`, which must not change from here on.
  for (size_t i = 0; i < siblings.size(); ++i) place.emplace(siblings[i], i + 1);
  for (store::Entry& e : listing) {
    if (e.id == move.id) e.meta.parent = move.parent;
    auto p = place.find(e.id);
    if (p == place.end()) continue;
    if (move.parent) {
      e.meta.order = p->second;
      e.meta.root_order.reset();
    } else {
      e.meta.root_order = p->second;
    }
  }
}

// One write at a time keeps the moves in the order they were made, which matters because a later
// one may name a neighbour placed by an earlier one. The entry stays at the front until
// finish_tree_write() removes it.
void save_next_tree_move(Host& host) {
  auto& m = host.motion();
  if (m.saving || m.pending.empty()) return;
  m.saving = true;
  host.spawn_tree_write(m.pending.front());
}

// Touches only the store and the result, not the host. After a failure it also brings the store's
// current list, from which the listing can be restored.
WriteResult write_tree_move(store::Store& writer, const PendingMove& move) {
  WriteResult r;
  auto recorder = writer.track_file_changes();
  store::Status s = writer.move_in_tree(move.id, move.parent, move.before);
  if (!s.ok()) {
    r.error = s.error().message;
    r.fresh = writer.list();
  }
  r.changes = store::file_history::FileChanges::take(std::move(recorder));
  return r;
}

void finish_tree_write(Host& host, WriteResult result) {
  auto& m = host.motion();
  if (m.pending.empty()) {
    m.saving = false;
    return;
  }
  const PendingMove done = m.pending.front();
  m.pending.pop_front();
  // Cleared before save_next_tree_move() below, which would otherwise return without starting the
  // next write.
  m.saving = false;
  if (!result.error) {
    host.confirm_tree_history(done.record, std::move(result.changes));
  } else {
    host.forget_file_change(done.record);
    if (result.fresh) {
      std::unordered_map<std::string_view, const store::Entry*> fresh;
      for (const store::Entry& e : *result.fresh) fresh.emplace(e.id, &e);
      // Takes back only the placement fields; entries the store does not list keep theirs.
      for (store::Entry& e : host.listing().edit()) {
        auto f = fresh.find(e.id);
        if (f == fresh.end()) continue;
        e.meta.parent = f->second->meta.parent;
        e.meta.order = f->second->meta.order;
        e.meta.root_order = f->second->meta.root_order;
      }
    }
    // The moves still waiting are put on top again, since the stored order does not contain them
    // yet.
    for (const PendingMove& p : m.pending) apply_tree_move(host.listing().edit(), p);
    ++m.listing_revision;
    host.sync_sub_pages();
    host.show_toast(ui::ToastKind::Error, settings::diagnostic(*result.error));
  }
  save_next_tree_move(host);
  host.notify();
}

}  // namespace sidebar
