#include "sidebar/frame.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <unordered_map>
#include <unordered_set>

#include "prefs/prefs.h"
#include "sidebar/ops.h"

namespace sidebar {

using namespace sidebar_drag;

namespace {

float smoothstep(float r) { return r * r * (3 - 2 * r); }
float reveal(float height, size_t k) {
  return smoothstep(std::clamp((height - static_cast<float>(k) * PITCH) / 21.7f, 0.f, 1.f));
}

// The rows after index f while deeper than it.
template <class R, class Depth>
size_t block_end(const std::vector<R>& rows, size_t f, Depth depth) {
  size_t j = f + 1;
  while (j < rows.size() && depth(rows[j]) > depth(rows[f])) ++j;
  return j;
}

void retarget_hover(Fade& h, bool to, float stiffness, float damping) {
  h.target = to ? 1.f : 0.f;
  h.stiffness = stiffness;
  h.damping = damping;
  if (!settings::MOTION_HIGH && h.x != h.target) {
    h.x = h.target;
    h.v = 0;
  }
}

// Places a box spring: a new one at rest with a rising fade, an existing one snapped while
// nearly invisible, else retargeted.
template <class S, class Mark>
void place_mark(std::optional<Mark>& mark, const S& at) {
  if (!mark) {
    mark = Mark{S{at.x, {}, at.x}, Fade{0, 0, 1, 520, 46}};
    return;
  }
  if (mark->fade.x < 0.02f) {
    mark->spring.x = at.x;
    mark->spring.v = {};
  }
  mark->spring.target = at.x;
  mark->fade.target = 1;
}

// Nothing left to step and no hover shown: the frame may leave the row alone until its
// resting place moves or something wakes it.
bool at_rest(const Spring& s, const RowFx& fx) {
  if (s.x != s.target || s.v != decltype(s.v){}) return false;
  for (const Fade& f : fx.f)
    if (f.x != f.target || f.v != 0) return false;
  return fx[RowFx::Hover].x == 0;
}

template <class Mark>
bool step_mark(std::optional<Mark>& mark, float dt) {
  if (!mark) return false;
  const bool a = mark->spring.step(dt);
  const bool b = mark->fade.step(dt);
  if (!a && !b && mark->fade.target == 0) {
    mark.reset();
    return false;
  }
  return a || b;
}

// One frame of the tree's model. Each step reads what the steps before it settled.
class FramePass {
 public:
  FramePass(Host& host, Frame& f)
      : host(host),
        m(host.motion()),
        f(f),
        now(host.app().now()),
        cache(drag_rows_after_projection(host)),
        rows(cache.rows),
        index(cache.index),
        n(rows.size()),
        expanded(host.expanded()) {}

  void run() {
    start_clock();
    read_drag();
    find_visible_band();
    find_live_band();
    first = !m.rendered;
    m.rendered = true;
    open_after_reset();
    follow_opened_and_closed_folders();
    fold_dragged_folder();
    regrow_dropped_folder();
    fade_out_rows_that_left();
    fill_open_drawers();
    add_rows_near_view();
    step_rows();
    remember_rows();
    step_rename_and_leaving_rows();
    lay_out_drawers();
    place_drop_marks();
    place_selection_pill();
    follow_ghost();
    f.height = std::max(f.extra + static_cast<float>(n + (f.dragging ? 1 : 0)) * PITCH, 0.f);
    scroll_near_edges();
  }

 private:
  static const SidebarDrag::TreeCache& drag_rows_after_projection(Host& host) {
    project_folder_drop(host);
    return drag_rows(host);
  }

  void start_clock() {
    f.dt = m.last_frame ? std::min(std::chrono::duration<float>(now - *m.last_frame).count(), 0.032f) : 1.f / 120;
    f.dt = std::max(f.dt, 0.f);
    m.last_frame = now;
    dt = f.dt;
    f.rows = cache.rows;
    f.springs = &m.springs;
    // The previous frame drew exactly these rows.
    same_rows = m.rows_generation == cache.generation && m.rows.size() == cache.rows.size();
    if (!same_rows) compare_with_drawn_rows();
    f.width = row_width(host.sidebar_width(), host.window().viewport_size().w);
    W = f.width;
  }

  // The rows the last frame drew alike at the start and at the end of the list: only those
  // between took part in the change, and only they are looked at for it (a change of a few
  // rows in a long list costs the few).
  void compare_with_drawn_rows() {
    const size_t was = m.rows.size(), common = std::min(was, n);
    while (kept_front < common && drawn_alike(m.rows[kept_front], rows[kept_front])) ++kept_front;
    while (kept_back < common - kept_front && drawn_alike(m.rows[was - 1 - kept_back], rows[n - 1 - kept_back]))
      ++kept_back;
    if (kept_front == was && was == n) {
      // A listing read afresh with nothing in it drawn otherwise.
      same_rows = true;
      m.rows_generation = cache.generation;
    }
  }
  static bool drawn_alike(const Row& drawn, const tree::Row& r) {
    const store::Entry& a = drawn.entry;
    const store::Entry& b = *r.entry;
    return drawn.depth == r.depth && a.id == b.id && a.title == b.title && a.icon == b.icon &&
           a.meta.folder == b.meta.folder && a.meta.markdown == b.meta.markdown;
  }

  // The slot a dragged row would land in and the folder block that would receive it.
  void read_drag() {
    f.dragging = drag && drag->started;
    slot = f.dragging ? drag->slot : 0;
    drag_depth = f.dragging ? drag->depth : 0;
    f.shift = f.dragging ? slot : n;
    if (f.dragging && drag->hover && !expanded.contains(*drag->hover))
      f.dwell = std::min(std::chrono::duration<float>(now - drag->hover_since).count() / 0.45f, 1.f);
    if (f.dragging && drag->parent && folder_drop_target(host, *drag->parent)) {
      if (auto it = index.find(*drag->parent); it != index.end()) {
        f.receiving = it->second;
        f.block_end = block_end(rows, it->second, tree_depth);
      }
    }
    f.inset = f.receiving ? 8.f : 0.f;
    if (host.page() == Page::Folder || host.page() == Page::Document) f.selected = host.page_subject();
  }

  // The visible area in list coordinates.
  void find_visible_band() {
    if (!*m.origin) return;
    const gui::Bounds area = host.scroll().bounds();
    visible_bottom = area.top() + area.size.h - (*m.origin)->y;
    visible_top = area.top() - (*m.origin)->y;
  }

  // The rows within two pitches of the view: only these, and rows still moving, keep motion
  // state. A row without it rests at its target; it gets its state when it comes near the view.
  // Before the list has been placed, the window's height stands for the view.
  void find_live_band() {
    float top = visible_top, bottom = visible_bottom;
    if (!*m.origin) {
      top = 0;
      bottom = host.window().viewport_size().h;
    }
    const auto pitch_index = [](float y) { return static_cast<size_t>(std::clamp(std::floor(y / PITCH), 0.f, 1e9f)); };
    live_from = std::min(n, pitch_index(top - 2 * PITCH));
    live_to = std::min(n, pitch_index(bottom + 2 * PITCH) + 2);
    live_from = std::min(live_from, live_to);
  }

  // After a reset the list may open as one drawer.
  void open_after_reset() {
    if (!std::exchange(m.was_reset, false) || n == 0) return;
    if (high) {
      m.drawers.push_back(Drawer{.open = true});
    } else {
      for (const tree::Row& r : rows) instant.insert(r.entry->id);
    }
    drawers_changed = true;
  }

  void follow_opened_and_closed_folders() {
    if (!first && m.seen_expanded != expanded) {
      open_folders();
      close_folders();
    }
    if (m.seen_expanded != expanded) m.seen_expanded = expanded;
  }

  // Folders opened since the last frame.
  void open_folders() {
    for (const std::string& id : expanded) {
      if (m.seen_expanded.contains(id)) continue;
      auto it = index.find(id);
      if (it == index.end()) continue;
      const size_t fi = it->second;
      const size_t end = block_end(rows, fi, tree_depth);
      if (end == fi + 1) continue;
      if (high) {
        const float h = take_drawer_height(id, 0);
        m.drawers.push_back(Drawer{.folder = id, .height = h, .start = h, .open = true});
      } else {
        for (size_t j = fi + 1; j < end; ++j) instant.insert(rows[j].entry->id);
      }
      drawers_changed = true;
    }
  }

  // Folders closed since the last frame.
  void close_folders() {
    for (const std::string& id : m.seen_expanded) {
      if (expanded.contains(id) || !visible(id)) continue;
      auto prev = std::find_if(m.rows.begin(), m.rows.end(), [&](const Row& r) { return r.entry.id == id; });
      if (prev == m.rows.end()) continue;
      const size_t pf = static_cast<size_t>(prev - m.rows.begin());
      const size_t end = block_end(m.rows, pf, drawn_depth);
      if (end == pf + 1) continue;
      std::vector<Row> block(m.rows.begin() + static_cast<long>(pf) + 1, m.rows.begin() + static_cast<long>(end));
      std::erase_if(m.drawers, [&](const Drawer& d) {
        return d.folder && std::any_of(block.begin(), block.end(), [&](const Row& r) { return r.entry.id == *d.folder; });
      });
      forget(block);
      if (high) {
        const float h = take_drawer_height(id, static_cast<float>(block.size()) * PITCH);
        m.drawers.push_back(Drawer{.rows = std::move(block), .folder = id, .height = h, .start = h, .open = false});
      }
      drawers_changed = true;
    }
  }

  // A folder that starts being dragged folds its rows into the gap it leaves.
  void fold_dragged_folder() {
    if (!f.dragging || same_rows) return;
    auto prev = std::find_if(m.rows.begin(), m.rows.end(), [&](const Row& r) { return r.entry.id == drag->id; });
    if (prev == m.rows.end() || visible(drag->id)) return;
    const size_t pf = static_cast<size_t>(prev - m.rows.begin());
    const size_t end = block_end(m.rows, pf, drawn_depth);
    if (end <= pf + 1) return;
    std::vector<Row> block(m.rows.begin() + static_cast<long>(pf) + 1, m.rows.begin() + static_cast<long>(end));
    const float h = take_drawer_height(drag->id, static_cast<float>(block.size()) * PITCH);
    forget(block);
    m.drawers.push_back(Drawer{.anchor = pf, .rows = std::move(block), .height = h, .start = h, .open = false});
    drawers_changed = true;
  }

  // A dropped open folder opens its rows again.
  void regrow_dropped_folder() {
    auto regrow = std::exchange(m.regrow, std::nullopt);
    if (!regrow) return;
    auto it = index.find(*regrow);
    if (it == index.end() || block_end(rows, it->second, tree_depth) <= it->second + 1) return;
    if (auto d = drawer_of(*regrow); d != m.drawers.end()) m.drawers.erase(d);
    m.drawers.push_back(Drawer{.folder = *regrow, .open = true});
    drawers_changed = true;
  }

  // Rows that left fade out where they stood; one that leaves out of sight goes at once (the
  // thousand rows of a deleted folder would each fade, stepped every frame, for nobody to see).
  void fade_out_rows_that_left() {
    if (same_rows) return;
    for (size_t i = kept_front; i + kept_back < m.rows.size(); ++i) {
      const Row& r = m.rows[i];
      // Only a row with motion state can be seen leaving.
      auto s = m.springs.find(r.entry.id);
      if (s == m.springs.end()) continue;
      if (visible(r.entry.id) || (drag && drag->started && r.entry.id == drag->id)) continue;
      float opacity = 1;
      if (auto fx = m.fx.find(r.entry.id); fx != m.fx.end()) opacity = std::clamp(fx->second[RowFx::Opacity].x, 0.f, 1.f);
      if (!unseen_way(s->second.x[1], s->second.target[1]))
        m.leaving[r.entry.id] = Leaving{r, s->second, Fade{opacity, 0, 0, 900, 60}};
      m.springs.erase(s);
      m.fx.erase(r.entry.id);
      m.awake.erase(r.entry.id);
    }
  }

  // Open drawers take this frame's rows.
  void fill_open_drawers() {
    for (Drawer& d : m.drawers) {
      if (!d.open) continue;
      size_t from = 0, to = 0;
      if (!d.folder) {
        to = n;
      } else if (auto it = index.find(*d.folder); it != index.end()) {
        from = it->second + 1;
        to = block_end(rows, it->second, tree_depth);
      }
      d.open_rows = to - from;
      // Only new rows ask which drawer reveals them.
      if (same_rows) continue;
      for (size_t j = from; j < to; ++j) in_open_drawer.insert(rows[j].entry->id);
    }
  }

  // Rows near the view without motion state get it: a row new to the list may fade in, one
  // that was listed already (out of sight, or only now near the view) starts at rest.
  void add_rows_near_view() {
    if (!same_rows) {
      // A leaving row that is listed again out of sight simply rests where it now belongs.
      for (auto it = m.leaving.begin(); it != m.leaving.end();) {
        auto at = index.find(it->first);
        if (at != index.end() && (at->second < live_from || at->second >= live_to))
          it = m.leaving.erase(it);
        else
          ++it;
      }
    }
    for (size_t i = live_from; i < live_to; ++i) {
      const std::string& id = rows[i].entry->id;
      if (m.springs.contains(id)) continue;
      const Place t = target(i);
      Spring s = Spring::at({t.x, t.y, t.w});
      RowFx fx;
      if (auto l = m.leaving.find(id); l != m.leaving.end()) {
        s = l->second.spring;
        fx[RowFx::Opacity] = Fade{std::clamp(l->second.fade.x, 0.f, 1.f), 0, 1, 260, 30};
        m.leaving.erase(l);
      } else if (!first && !same_rows && !was_listed(i) && !in_open_drawer.contains(id) && !instant.contains(id) &&
                 !unseen_way(t.y - 6, t.y)) {
        // A row that comes in out of sight takes its place at once: a thousand rows put back
        // by an undo would all fade in, each stepped every frame, for nobody to see.
        s.x[1] = t.y - 6;
        fx[RowFx::Opacity] = Fade{0, 0, 1, 260, 30};
      }
      m.springs[id] = s;
      m.fx[id] = fx;
      m.awake.insert(id);
    }
  }

  // Every row when the rows or the width changed, else the rows awake, the hovered one and
  // those whose resting place moved with the slot or the receiving block. A row left out is at
  // rest at its target and not hovered.
  std::vector<size_t> rows_to_step(const SidebarDrag::Layout& layout, bool drawing_drawers) {
    std::vector<size_t> out;
    const bool all_rows = drawing_drawers || !same_rows || !m.laid_out || m.laid_out->generation != layout.generation ||
                          m.laid_out->width != layout.width;
    if (all_rows) {
      // Every row with motion state; the others rest at their targets wherever those are now.
      for (size_t i = live_from; i < live_to; ++i) out.push_back(i);
      for (const auto& kv : m.springs)
        if (auto at = index.find(kv.first); at != index.end() && (at->second < live_from || at->second >= live_to))
          out.push_back(at->second);
      std::sort(out.begin(), out.end());
      return out;
    }
    for (auto it = m.awake.begin(); it != m.awake.end();) {
      if (auto at = index.find(*it); at != index.end()) {
        out.push_back(at->second);
        ++it;
      } else {
        it = m.awake.erase(it);  // left the list: it has no spring here any more
      }
    }
    if (m.hovered)
      if (auto at = index.find(*m.hovered); at != index.end()) out.push_back(at->second);
    auto add_range = [&](size_t from, size_t to) {
      for (size_t i = std::min(from, n); i < std::min(to, n); ++i) out.push_back(i);
    };
    const SidebarDrag::Layout& was = *m.laid_out;
    add_range(std::min(was.shift, layout.shift), std::max(was.shift, layout.shift));
    if (was.block_begin != layout.block_begin || was.block_end != layout.block_end || was.inset != layout.inset) {
      add_range(was.block_begin, was.block_end);
      add_range(layout.block_begin, layout.block_end);
    }
    std::sort(out.begin(), out.end());
    out.erase(std::unique(out.begin(), out.end()), out.end());
    return out;
  }

  void step_rows() {
    const SidebarDrag::Layout layout{cache.generation, W, f.shift, f.receiving.value_or(0),
                                     f.receiving ? f.block_end : 0, f.inset};
    // While drawers run, rows move by more than their springs say: step all of them, and keep
    // no account of who is awake until the drawers are done (the next full pass makes it).
    const bool drawing_drawers = !m.drawers.empty();
    const std::vector<size_t> step = rows_to_step(layout, drawing_drawers);
    if (drawing_drawers)
      m.laid_out.reset();
    else
      m.laid_out = layout;
    const bool hovered_visible = m.hovered && visible(*m.hovered);
    for (const size_t i : step) {
      const std::string& id = rows[i].entry->id;
      auto spring = m.springs.find(id);
      if (spring == m.springs.end()) continue;  // out of sight and at rest
      RowFx& fx = m.fx[id];
      Fade& hover = fx[RowFx::Hover];
      if (f.dragging || !m.hovered || !hovered_visible) {
        retarget_hover(hover, false, 300, 35);
      } else if (*m.hovered == id) {
        retarget_hover(hover, true, 1100, 66);
      } else {
        retarget_hover(hover, false, 2500, 100);
      }
      Spring& s = spring->second;
      const Place t = target(i);
      s.target = {t.x, t.y, t.w};
      if (drawers_changed && fx[RowFx::Lift].x < 0.005f) {
        s.x[1] = t.y;
        s.v[1] = 0;
      }
      if (m.drawers.empty() && fx[RowFx::Lift].x < 0.005f && unseen_way(s.x[1], t.y)) {
        s.x = s.target;
        s.v = {};
      }
      f.moving = s.step(dt) || f.moving;
      f.moving = fx.step(dt) || f.moving;
      if (drawing_drawers) continue;
      if (at_rest(s, fx))
        m.awake.erase(id);
      else
        m.awake.insert(id);
    }
    if (!drawing_drawers) drop_rows_far_from_view();
  }

  // Motion state of rows at rest away from the view goes, so that scrolling a long list does
  // not leave it behind for every row passed.
  void drop_rows_far_from_view() {
    if (m.springs.size() <= live_to - live_from + 64) return;
    for (auto it = m.springs.begin(); it != m.springs.end();) {
      const std::string& id = it->first;
      auto at = index.find(id);
      auto fx = m.fx.find(id);
      const bool near = at != index.end() && at->second >= live_from && at->second < live_to;
      const bool keep = near || (drag && drag->id == id) || m.hovered == id || m.awake.contains(id) ||
                        (fx != m.fx.end() && !at_rest(it->second, fx->second));
      if (keep) {
        ++it;
        continue;
      }
      if (fx != m.fx.end()) m.fx.erase(fx);
      it = m.springs.erase(it);
    }
  }

  // The rows this frame drew, for the next one to compare with: what a row shows of its entry
  // (a row that leaves or closes is drawn from it). Only the rows between those drawn alike
  // are written: last frame's take this frame's in their place.
  void remember_rows() {
    if (same_rows) return;
    const size_t from = kept_front, was_end = m.rows.size() - kept_back, now_end = n - kept_back;
    const size_t was_count = was_end - from, now_count = now_end - from;
    if (now_count < was_count) {
      m.rows.erase(m.rows.begin() + static_cast<long>(from + now_count), m.rows.begin() + static_cast<long>(was_end));
    } else if (now_count > was_count) {
      m.rows.insert(m.rows.begin() + static_cast<long>(was_end), now_count - was_count, Row{});
    }
    for (size_t i = from; i < now_end; ++i) {
      const store::Entry& e = *rows[i].entry;
      store::Entry& kept = m.rows[i].entry;
      kept.id = e.id;
      kept.title = e.title;
      kept.icon = e.icon;
      kept.meta.folder = e.meta.folder;
      kept.meta.markdown = e.meta.markdown;
      m.rows[i].depth = rows[i].depth;
    }
    m.rows_generation = cache.generation;
  }

  void step_rename_and_leaving_rows() {
    if (auto renaming = host.renaming()) {
      if (m.rename_id != renaming) {
        m.rename_id = renaming;
        m.rename_fade = Fade{0, 0, 1, 900, 60};
      }
      f.moving = m.rename_fade.step(dt) || f.moving;
    } else {
      m.rename_id.reset();
    }
    for (auto it = m.leaving.begin(); it != m.leaving.end();) {
      if (it->second.step(dt)) {
        f.moving = true;
        ++it;
      } else {
        it = m.leaving.erase(it);
      }
    }
  }

  // Drawers, outer ones first: each moves the rows below it by its height.
  void lay_out_drawers() {
    std::erase_if(m.drawers, [&](const Drawer& d) { return d.open && d.folder && !visible(*d.folder); });
    std::vector<float>& offset = f.offset;
    if (!m.drawers.empty()) {
      offset.assign(n, 0.f);
      f.alpha.assign(n, 1.f);
      f.clip.assign(n, std::nullopt);
    }
    auto key = [&](const Drawer& d) -> size_t {
      if (d.anchor || !d.folder) return 0;
      auto it = index.find(*d.folder);
      return it == index.end() ? 0 : rows[it->second].depth + 1;
    };
    std::stable_sort(m.drawers.begin(), m.drawers.end(), [&](const Drawer& a, const Drawer& b) { return key(a) < key(b); });
    auto push_closing = [&](const Drawer& d, float top) {
      // Only the rows near the view: a folder of thousands closes in a frame's worth of copies.
      size_t k = 0, end = d.rows.size();
      if (visible_top > top + 2 * PITCH) k = std::min(end, static_cast<size_t>((visible_top - top) / PITCH) - 2);
      if (visible_bottom < std::numeric_limits<float>::infinity())
        end = std::min(end, static_cast<size_t>(std::max(visible_bottom + 2 * PITCH - top, 0.f) / PITCH) + 1);
      for (; k < end; ++k) {
        const float x = static_cast<float>(d.rows[k].depth) * INDENT;
        f.closing.push_back(ClosingRow{d.rows[k], {x, top + static_cast<float>(k) * PITCH, W - x}, top,
                                       top + std::max(d.height, 0.f), reveal(d.height, k)});
      }
    };
    for (Drawer& d : m.drawers) {
      const float full = static_cast<float>(d.size()) * PITCH;
      f.moving = true;
      if (d.anchor) {
        const size_t a = *d.anchor;
        const float top = static_cast<float>(a + 1) * PITCH + (a < n ? offset[a] : 0.f);
        d.step(dt, visible_bottom - top, full);
        push_closing(d, top);
        for (size_t j = a; j < n; ++j) offset[j] += d.height;
        continue;
      }
      float top = 0;
      size_t first_row = 0;
      if (d.folder) {
        auto it = index.find(*d.folder);
        if (it == index.end()) {
          d.done = true;
          continue;
        }
        top = target(it->second).y + offset[it->second] + PITCH;
        first_row = it->second + 1;
      }
      d.step(dt, visible_bottom - top, full);
      if (d.open) {
        const size_t end = std::min(first_row + d.size(), n);
        const float band_bottom = top + std::max(d.height, 0.f);
        for (size_t j = first_row; j < end; ++j) {
          auto& c = f.clip[j];
          c = c ? std::make_pair(std::max(c->first, top), std::min(c->second, band_bottom)) : std::make_pair(top, band_bottom);
          f.alpha[j] = std::min(f.alpha[j], reveal(d.height, j - first_row));
        }
        for (size_t j = first_row + d.size(); j < n; ++j) offset[j] += d.height - full;
      } else {
        push_closing(d, top);
        for (size_t j = first_row; j < n; ++j) offset[j] += d.height;
      }
    }
    std::erase_if(m.drawers, [](const Drawer& d) { return d.done; });
    for (const Drawer& d : m.drawers) {
      const float full = static_cast<float>(d.size()) * PITCH;
      f.extra += d.open ? d.height - full : d.height;
    }
  }

  // The box around the folder that will receive the drop, and the landing placeholder.
  void place_drop_marks() {
    if (f.receiving) {
      const size_t fi = *f.receiving;
      const float y0 = f.display(fi).y;
      float bottom = y0 + 30;
      for (size_t j = fi; j < f.block_end; ++j) bottom = std::max(bottom, f.display(j).y + 30);
      if (slot > fi && slot <= f.block_end) bottom = std::max(bottom, static_cast<float>(slot) * PITCH + 30);
      const float dx = static_cast<float>(rows[fi].depth) * INDENT;
      place_mark(m.target_box, Spring4::at({dx - 3, y0 - 3, W - dx + 3, bottom - y0 + 6}));
    } else if (m.target_box) {
      m.target_box->fade.target = 0;
    }
    f.moving = step_mark(m.target_box, dt) || f.moving;

    if (f.dragging) {
      const float dx = static_cast<float>(drag_depth) * INDENT;
      place_mark(m.slot_mark, Spring::at({dx, static_cast<float>(slot) * PITCH, W - dx - f.inset}));
    } else if (m.slot_mark) {
      m.slot_mark->fade.target = 0;
    }
    f.moving = step_mark(m.slot_mark, dt) || f.moving;
  }

  void place_selection_pill() {
    std::optional<size_t> sel;
    if (f.selected)
      if (auto it = index.find(*f.selected); it != index.end()) sel = it->second;
    if (!sel) {
      m.pill.reset();
      m.pill_id.reset();
      m.pill_moving = false;
      return;
    }
    const Place p = f.display(*sel);
    if (!m.pill) {
      m.pill = Spring::at({p.x, p.y, p.w});
      m.pill_moving = false;
    } else if (m.pill_id != f.selected && high) {
      m.pill_moving = true;
    }
    m.pill->target = {p.x, p.y, p.w};
    if (m.pill_moving) {
      m.pill_moving = m.pill->step(dt);
      f.moving = f.moving || m.pill_moving;
    } else {
      m.pill->x = m.pill->target;
      m.pill->v = {};
    }
    m.pill_id = f.selected;
  }

  // The ghost follows the pointer.
  void follow_ghost() {
    if (!f.dragging) return;
    Drag& d = *m.drag;
    f.moving = d.lift.step(dt) || f.moving;
    const gui::Point at = d.pointer - d.grab;
    const float w = W - static_cast<float>(drag_depth) * INDENT - f.inset;
    d.ghost = Spring::at({at.x, at.y, w});
    if (f.dwell) f.moving = true;
  }

  void scroll_near_edges() {
    if (!f.dragging) return;
    const gui::Bounds area = host.scroll().bounds();
    const gui::Point p = m.drag->pointer;
    int dir = 0;
    if (p.y < area.top() + 24)
      dir = -1;
    else if (p.y > area.bottom() - 24)
      dir = 1;
    if (dir != 0 && p.x >= area.left() && p.x <= area.right()) {
      gui::ScrollHandle& scroll = host.scroll();
      const gui::Point o = scroll.offset();
      const float max = scroll.max_offset().y;
      scroll.set_offset({o.x, std::clamp(o.y - static_cast<float>(dir) * 420 * dt, -max, 0.f)});
      f.moving = true;
    }
  }

  // Helpers over this frame's rows.
  static size_t tree_depth(const tree::Row& r) { return r.depth; }
  static size_t drawn_depth(const Row& r) { return r.depth; }
  bool in_block(size_t i) const { return f.receiving && i >= *f.receiving && i < f.block_end; }
  bool visible(const std::string& id) const { return index.find(id) != index.end(); }
  Place target(size_t i) const {
    const float x = static_cast<float>(rows[i].depth) * INDENT;
    const float y = static_cast<float>(i >= f.shift ? i + 1 : i) * PITCH;
    return {x, y, W - x - (in_block(i) ? f.inset : 0.f)};
  }
  std::vector<Drawer>::iterator drawer_of(const std::string& folder) {
    return std::find_if(m.drawers.begin(), m.drawers.end(),
                        [&](const Drawer& d) { return !d.anchor && d.folder == folder; });
  }
  // A folder's running drawer hands its height over to the one that replaces it.
  float take_drawer_height(const std::string& folder, float otherwise) {
    auto d = drawer_of(folder);
    if (d == m.drawers.end()) return otherwise;
    const float h = d->height;
    m.drawers.erase(d);
    return h;
  }
  void forget(const std::vector<Row>& block) {
    for (const Row& r : block) {
      m.springs.erase(r.entry.id);
      m.fx.erase(r.entry.id);
      m.awake.erase(r.entry.id);
    }
  }
  // A row whose whole way lies above or below the view, with a row's margin, shows nothing
  // of it: it may take its place at once (so a slot opening at the top of a long list does
  // not keep every row below it stepping).
  bool unseen_way(float from, float to) const {
    const float lo = std::min(from, to), hi = std::max(from, to);
    return hi + 2 * PITCH < visible_top || lo > visible_bottom + PITCH;
  }

  Host& host;
  SidebarDrag& m;
  Frame& f;
  const bool high = settings::MOTION_HIGH;
  const gui::Instant now;
  const SidebarDrag::TreeCache& cache;
  const std::vector<tree::Row>& rows;
  const RowIndex& index;
  const size_t n;
  const std::set<std::string>& expanded;
  const std::optional<Drag>& drag = m.drag;
  size_t live_from = 0, live_to = 0;  // the rows near the view
  // Whether this frame's row i was drawn last frame: a row drawn alike was; for the others, the
  // ids of the rows drawn otherwise last frame, made when first asked.
  std::optional<std::unordered_set<std::string_view>> listed_before;
  bool was_listed(size_t i) {
    if (i < kept_front || i >= n - kept_back) return true;
    if (!listed_before) {
      listed_before.emplace();
      listed_before->reserve(m.rows.size() - kept_front - kept_back);
      for (size_t j = kept_front; j + kept_back < m.rows.size(); ++j) listed_before->insert(m.rows[j].entry.id);
    }
    return listed_before->contains(rows[i].entry->id);
  }
  size_t kept_front = 0, kept_back = 0;  // rows drawn alike last frame at the start and the end
  float dt = 0;
  float W = 0;
  bool same_rows = false;
  size_t slot = 0;
  size_t drag_depth = 0;
  float visible_bottom = std::numeric_limits<float>::infinity();
  float visible_top = -std::numeric_limits<float>::infinity();
  bool first = false;
  bool drawers_changed = false;
  std::unordered_set<std::string> instant;               // rows that take their place without a fade
  std::unordered_set<std::string_view> in_open_drawer;   // rows an opening drawer reveals
};

}  // namespace

Frame update_frame(Host& host) {
  Frame f;
  FramePass(host, f).run();
  return f;
}

Place Frame::display(size_t i) const {
  const float dy = offset.empty() ? 0.f : offset[i];
  if (springs)
    if (auto s = springs->find(rows[i].entry->id); s != springs->end()) return {s->second.x[0], s->second.x[1] + dy, s->second.x[2]};
  const float x = static_cast<float>(rows[i].depth) * INDENT;
  return {x, static_cast<float>(i >= shift ? i + 1 : i) * PITCH + dy, width - x};
}

std::vector<size_t> Frame::rows_near(const SidebarDrag& m, float top, float bottom) const {
  const size_t n = rows.size();
  std::vector<size_t> out;
  if (!offset.empty()) {
    // Drawers move rows by more than their resting place says: look at every row.
    out.resize(n);
    for (size_t i = 0; i < n; ++i) out[i] = i;
    return out;
  }
  // Row i rests at i (or i + 1 past the slot) pitches; a pitch of margin on either side.
  const auto pitch_index = [](float y) { return static_cast<size_t>(std::clamp(std::floor(y / PITCH), 0.f, 1e9f)); };
  const size_t first = pitch_index(top);
  const size_t from = first >= 2 ? first - 2 : 0;
  const size_t to = std::min(n, pitch_index(bottom) + 2);
  for (size_t i = from; i < to; ++i) out.push_back(i);
  const auto& index = m.tree_cache->index;
  for (const std::string& id : m.awake)
    if (auto it = index.find(id); it != index.end() && (it->second < from || it->second >= to)) out.push_back(it->second);
  std::sort(out.begin(), out.end());
  return out;
}

}  // namespace sidebar
