#include "sidebar/frame.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <unordered_map>

#include "settings/settings.h"
#include "sidebar/ops.h"

namespace sidebar {

using namespace sidebar_drag;

namespace {

float smoothstep(float r) { return r * r * (3 - 2 * r); }
float reveal(float height, size_t k) {
  return smoothstep(std::clamp((height - static_cast<float>(k) * kPitch) / 21.7f, 0.f, 1.f));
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

}  // namespace

Frame update_frame(Host& host) {
  Frame f;
  SidebarDrag& m = host.motion();
  const bool high = settings::MOTION_HIGH;

  // 1. Clock.
  const gui::Instant now = host.app().now();
  f.dt = m.last_frame ? std::min(std::chrono::duration<float>(now - *m.last_frame).count(), 0.032f) : 1.f / 120;
  f.dt = std::max(f.dt, 0.f);
  m.last_frame = now;
  const float dt = f.dt;

  // 2. Projection, rows and width.
  project_folder_drop(host);
  const auto& cache = drag_rows(host);
  f.rows = cache.rows;
  f.springs = &m.springs;
  // The previous frame drew exactly these rows.
  const bool same_rows = m.rows_generation == cache.generation && m.rows.size() == cache.rows.size();
  const std::vector<tree::Row>& rows = cache.rows;
  const size_t n = rows.size();
  f.width = row_width(host.sidebar_width(), host.window().viewport_size().w);
  const float W = f.width;

  // 3. Drag facts.
  const std::optional<Drag>& drag = m.drag;
  f.dragging = drag && drag->started;
  const size_t slot = f.dragging ? drag->slot : 0;
  const size_t drag_depth = f.dragging ? drag->depth : 0;
  f.shift = f.dragging ? slot : n;
  if (f.dragging && drag->hover && !host.expanded().contains(*drag->hover))
    f.dwell = std::min(std::chrono::duration<float>(now - drag->hover_since).count() / 0.45f, 1.f);

  // 4. Receiving block.
  const std::unordered_map<std::string_view, size_t>& index = cache.index;
  if (f.dragging && drag->parent && folder_drop_target(host, *drag->parent)) {
    if (auto it = index.find(*drag->parent); it != index.end()) {
      f.receiving = it->second;
      f.block_end = block_end(rows, it->second, [](const tree::Row& r) { return r.depth; });
    }
  }
  f.inset = f.receiving ? 8.f : 0.f;
  auto in_block = [&](size_t i) { return f.receiving && i >= *f.receiving && i < f.block_end; };

  // 5. Selected id.
  if (host.page() == Page::Folder || host.page() == Page::Document) f.selected = host.page_subject();

  // 7. Lower edge of the visible area in list coordinates.
  float visible_bottom = std::numeric_limits<float>::infinity();
  float visible_top = -std::numeric_limits<float>::infinity();
  if (*m.origin) {
    const gui::Bounds area = host.scroll().bounds();
    visible_bottom = area.top() + area.size.h - (*m.origin)->y;
    visible_top = area.top() - (*m.origin)->y;
  }
  // A row whose whole way lies above or below the view, with a row's margin, shows nothing
  // of it: it may take its place at once (so a slot opening at the top of a long list does
  // not keep every row below it stepping).
  auto unseen_way = [&](float from, float to) {
    const float lo = std::min(from, to), hi = std::max(from, to);
    return hi + 2 * kPitch < visible_top || lo > visible_bottom + kPitch;
  };

  // 8. Targets.
  auto target = [&](size_t i) -> Place {
    const float x = static_cast<float>(rows[i].depth) * kIndent;
    const float y = static_cast<float>(i >= f.shift ? i + 1 : i) * kPitch;
    return {x, y, W - x - (in_block(i) ? f.inset : 0.f)};
  };
  auto visible = [&](const std::string& id) { return index.find(id) != index.end(); };
  auto drawer_of = [&](const std::string& folder) {
    return std::find_if(m.drawers.begin(), m.drawers.end(),
                        [&](const Drawer& d) { return !d.anchor && d.folder == folder; });
  };

  // 9. First frame: everything at rest.
  const bool first = !m.rendered;
  m.rendered = true;
  bool drawers_changed = false;
  std::set<std::string> instant;

  // 10. After a reset the list may open as one drawer.
  if (std::exchange(m.was_reset, false) && n > 0) {
    if (high) {
      m.drawers.push_back(Drawer{.open = true});
    } else {
      for (const tree::Row& r : rows) instant.insert(r.entry->id);
    }
    drawers_changed = true;
  }

  const std::set<std::string>& expanded = host.expanded();
  if (!first && m.seen_expanded != expanded) {
    // 11. Folders opened since the last frame.
    for (const std::string& id : expanded) {
      if (m.seen_expanded.contains(id)) continue;
      auto it = index.find(id);
      if (it == index.end()) continue;
      const size_t fi = it->second;
      const size_t end = block_end(rows, fi, [](const tree::Row& r) { return r.depth; });
      if (end == fi + 1) continue;
      if (high) {
        float h = 0;
        if (auto d = drawer_of(id); d != m.drawers.end()) {
          h = d->height;
          m.drawers.erase(d);
        }
        m.drawers.push_back(Drawer{.folder = id, .height = h, .start = h, .open = true});
      } else {
        for (size_t j = fi + 1; j < end; ++j) instant.insert(rows[j].entry->id);
      }
      drawers_changed = true;
    }
    // 12. Folders closed since the last frame.
    for (const std::string& id : m.seen_expanded) {
      if (expanded.contains(id) || !visible(id)) continue;
      auto prev = std::find_if(m.rows.begin(), m.rows.end(), [&](const Row& r) { return r.entry.id == id; });
      if (prev == m.rows.end()) continue;
      const size_t pf = static_cast<size_t>(prev - m.rows.begin());
      const size_t end = block_end(m.rows, pf, [](const Row& r) { return r.depth; });
      if (end == pf + 1) continue;
      std::vector<Row> block(m.rows.begin() + static_cast<long>(pf) + 1, m.rows.begin() + static_cast<long>(end));
      std::erase_if(m.drawers, [&](const Drawer& d) {
        return d.folder && std::any_of(block.begin(), block.end(), [&](const Row& r) { return r.entry.id == *d.folder; });
      });
      for (const Row& r : block) {
        m.springs.erase(r.entry.id);
        m.fx.erase(r.entry.id);
        m.awake.erase(r.entry.id);
      }
      if (high) {
        float h = static_cast<float>(block.size()) * kPitch;
        if (auto d = drawer_of(id); d != m.drawers.end()) {
          h = d->height;
          m.drawers.erase(d);
        }
        m.drawers.push_back(Drawer{.rows = std::move(block), .folder = id, .height = h, .start = h, .open = false});
      }
      drawers_changed = true;
    }
  }
  // 13.
  if (m.seen_expanded != expanded) m.seen_expanded = expanded;

  // 14. A folder that starts being dragged folds its rows into the gap it leaves.
  if (f.dragging && !same_rows) {
    auto prev = std::find_if(m.rows.begin(), m.rows.end(), [&](const Row& r) { return r.entry.id == drag->id; });
    if (prev != m.rows.end() && !visible(drag->id)) {
      const size_t pf = static_cast<size_t>(prev - m.rows.begin());
      const size_t end = block_end(m.rows, pf, [](const Row& r) { return r.depth; });
      if (end > pf + 1) {
        std::vector<Row> block(m.rows.begin() + static_cast<long>(pf) + 1, m.rows.begin() + static_cast<long>(end));
        float h = static_cast<float>(block.size()) * kPitch;
        if (auto d = drawer_of(drag->id); d != m.drawers.end()) {
          h = d->height;
          m.drawers.erase(d);
        }
        for (const Row& r : block) {
          m.springs.erase(r.entry.id);
          m.fx.erase(r.entry.id);
          m.awake.erase(r.entry.id);
        }
        m.drawers.push_back(Drawer{.anchor = pf, .rows = std::move(block), .height = h, .start = h, .open = false});
        drawers_changed = true;
      }
    }
  }

  // 15. A dropped open folder opens its rows again.
  if (auto regrow = std::exchange(m.regrow, std::nullopt)) {
    auto it = index.find(*regrow);
    if (it != index.end() && block_end(rows, it->second, [](const tree::Row& r) { return r.depth; }) > it->second + 1) {
      if (auto d = drawer_of(*regrow); d != m.drawers.end()) m.drawers.erase(d);
      m.drawers.push_back(Drawer{.folder = *regrow, .open = true});
      drawers_changed = true;
    }
  }

  // 16. Rows that left fade out where they stood.
  for (const Row& r : m.rows) {
    if (same_rows) break;
    if (visible(r.entry.id) || (drag && drag->started && r.entry.id == drag->id)) continue;
    auto s = m.springs.find(r.entry.id);
    if (s == m.springs.end()) continue;
    float opacity = 1;
    if (auto fx = m.fx.find(r.entry.id); fx != m.fx.end()) opacity = std::clamp(fx->second[RowFx::Opacity].x, 0.f, 1.f);
    m.leaving[r.entry.id] = Leaving{r, s->second, Fade{opacity, 0, 0, 900, 60}};
    m.springs.erase(s);
    m.fx.erase(r.entry.id);
    m.awake.erase(r.entry.id);
  }

  // 17. Open drawers take this frame's rows.
  std::set<std::string_view> in_open_drawer;
  for (Drawer& d : m.drawers) {
    if (!d.open) continue;
    d.rows.clear();
    size_t from = 0, to = 0;
    if (!d.folder) {
      to = n;
    } else if (auto it = index.find(*d.folder); it != index.end()) {
      from = it->second + 1;
      to = block_end(rows, it->second, [](const tree::Row& r) { return r.depth; });
    }
    for (size_t j = from; j < to; ++j) {
      d.rows.push_back(Row{*rows[j].entry, rows[j].depth});
      in_open_drawer.insert(rows[j].entry->id);
    }
  }

  // 18. New rows (the rows drawn last frame all have their springs).
  for (size_t i = 0; i < n && !same_rows; ++i) {
    const std::string& id = rows[i].entry->id;
    if (m.springs.contains(id)) continue;
    const Place t = target(i);
    Spring s = Spring::at({t.x, t.y, t.w});
    RowFx fx;
    if (auto l = m.leaving.find(id); l != m.leaving.end()) {
      s = l->second.spring;
      fx[RowFx::Opacity] = Fade{std::clamp(l->second.fade.x, 0.f, 1.f), 0, 1, 260, 30};
      m.leaving.erase(l);
    } else if (!first && !in_open_drawer.contains(id) && !instant.contains(id)) {
      s.x[1] = t.y - 6;
      fx[RowFx::Opacity] = Fade{0, 0, 1, 260, 30};
    }
    m.springs[id] = s;
    m.fx[id] = fx;
    m.awake.insert(id);
  }

  // 19. Step the rows that can move: every row when the rows or the width changed, else the
  // rows awake, the hovered one and those whose resting place moved with the slot or the
  // receiving block. A row left out is at rest at its target and not hovered.
  const SidebarDrag::Layout layout{cache.generation, W, f.shift, f.receiving.value_or(0),
                                   f.receiving ? f.block_end : 0, f.inset};
  std::vector<size_t> step_rows;
  // While drawers run, rows move by more than their springs say: step all of them, and keep
  // no account of who is awake until the drawers are done (the next full pass makes it).
  const bool drawing_drawers = !m.drawers.empty();
  const bool all_rows = drawing_drawers || !same_rows || !m.laid_out || m.laid_out->generation != layout.generation ||
                        m.laid_out->width != layout.width;
  if (all_rows) {
    step_rows.resize(n);
    for (size_t i = 0; i < n; ++i) step_rows[i] = i;
  } else {
    for (auto it = m.awake.begin(); it != m.awake.end();) {
      if (auto at = index.find(*it); at != index.end()) {
        step_rows.push_back(at->second);
        ++it;
      } else {
        it = m.awake.erase(it);  // left the list: it has no spring here any more
      }
    }
    if (m.hovered)
      if (auto at = index.find(*m.hovered); at != index.end()) step_rows.push_back(at->second);
    auto add_range = [&](size_t from, size_t to) {
      for (size_t i = std::min(from, n); i < std::min(to, n); ++i) step_rows.push_back(i);
    };
    const SidebarDrag::Layout& was = *m.laid_out;
    add_range(std::min(was.shift, layout.shift), std::max(was.shift, layout.shift));
    if (was.block_begin != layout.block_begin || was.block_end != layout.block_end || was.inset != layout.inset) {
      add_range(was.block_begin, was.block_end);
      add_range(layout.block_begin, layout.block_end);
    }
    std::sort(step_rows.begin(), step_rows.end());
    step_rows.erase(std::unique(step_rows.begin(), step_rows.end()), step_rows.end());
  }
  if (drawing_drawers)
    m.laid_out.reset();
  else
    m.laid_out = layout;
  const bool hovered_visible = m.hovered && visible(*m.hovered);
  for (const size_t i : step_rows) {
    const std::string& id = rows[i].entry->id;
    RowFx& fx = m.fx[id];
    Fade& hover = fx[RowFx::Hover];
    if (f.dragging || !m.hovered || !hovered_visible) {
      retarget_hover(hover, false, 300, 35);
    } else if (*m.hovered == id) {
      retarget_hover(hover, true, 1100, 66);
    } else {
      retarget_hover(hover, false, 2500, 100);
    }
    Spring& s = m.springs[id];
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

  // 20.
  if (!same_rows) {
    m.rows.clear();
    m.rows.reserve(n);
    for (const tree::Row& r : rows) m.rows.push_back(Row{*r.entry, r.depth});
    m.rows_generation = cache.generation;
  }

  // 21. Rename fade.
  if (auto renaming = host.renaming()) {
    if (m.rename_id != renaming) {
      m.rename_id = renaming;
      m.rename_fade = Fade{0, 0, 1, 900, 60};
    }
    f.moving = m.rename_fade.step(dt) || f.moving;
  } else {
    m.rename_id.reset();
  }

  // 22. Leaving rows.
  for (auto it = m.leaving.begin(); it != m.leaving.end();) {
    if (it->second.step(dt)) {
      f.moving = true;
      ++it;
    } else {
      it = m.leaving.erase(it);
    }
  }

  // 23.
  std::erase_if(m.drawers, [&](const Drawer& d) { return d.open && d.folder && !visible(*d.folder); });

  // 24. Drawers, outer ones first.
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
    for (size_t k = 0; k < d.rows.size(); ++k) {
      const float x = static_cast<float>(d.rows[k].depth) * kIndent;
      f.closing.push_back(ClosingRow{d.rows[k], {x, top + static_cast<float>(k) * kPitch, W - x}, top,
                                     top + std::max(d.height, 0.f), reveal(d.height, k)});
    }
  };
  for (Drawer& d : m.drawers) {
    const float full = static_cast<float>(d.rows.size()) * kPitch;
    f.moving = true;
    if (d.anchor) {
      const size_t a = *d.anchor;
      const float top = static_cast<float>(a + 1) * kPitch + (a < n ? offset[a] : 0.f);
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
      top = target(it->second).y + offset[it->second] + kPitch;
      first_row = it->second + 1;
    }
    d.step(dt, visible_bottom - top, full);
    if (d.open) {
      const size_t end = std::min(first_row + d.rows.size(), n);
      const float band_bottom = top + std::max(d.height, 0.f);
      for (size_t j = first_row; j < end; ++j) {
        auto& c = f.clip[j];
        c = c ? std::make_pair(std::max(c->first, top), std::min(c->second, band_bottom)) : std::make_pair(top, band_bottom);
        f.alpha[j] = std::min(f.alpha[j], reveal(d.height, j - first_row));
      }
      for (size_t j = first_row + d.rows.size(); j < n; ++j) offset[j] += d.height - full;
    } else {
      push_closing(d, top);
      for (size_t j = first_row; j < n; ++j) offset[j] += d.height;
    }
  }

  // 25.
  std::erase_if(m.drawers, [](const Drawer& d) { return d.done; });
  for (const Drawer& d : m.drawers) {
    const float full = static_cast<float>(d.rows.size()) * kPitch;
    f.extra += d.open ? d.height - full : d.height;
  }

  // 27. The box around the folder that will receive the drop.
  if (f.receiving) {
    const size_t fi = *f.receiving;
    const float y0 = f.display(fi).y;
    float bottom = y0 + 30;
    for (size_t j = fi; j < f.block_end; ++j) bottom = std::max(bottom, f.display(j).y + 30);
    if (slot > fi && slot <= f.block_end) bottom = std::max(bottom, static_cast<float>(slot) * kPitch + 30);
    const float dx = static_cast<float>(rows[fi].depth) * kIndent;
    place_mark(m.target_box, Spring4::at({dx - 3, y0 - 3, W - dx + 3, bottom - y0 + 6}));
  } else if (m.target_box) {
    m.target_box->fade.target = 0;
  }
  f.moving = step_mark(m.target_box, dt) || f.moving;

  // 28. The landing placeholder.
  if (f.dragging) {
    const float dx = static_cast<float>(drag_depth) * kIndent;
    place_mark(m.slot_mark, Spring::at({dx, static_cast<float>(slot) * kPitch, W - dx - f.inset}));
  } else if (m.slot_mark) {
    m.slot_mark->fade.target = 0;
  }
  f.moving = step_mark(m.slot_mark, dt) || f.moving;

  // 29. The selection pill.
  std::optional<size_t> sel;
  if (f.selected)
    if (auto it = index.find(*f.selected); it != index.end()) sel = it->second;
  if (sel) {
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
  } else {
    m.pill.reset();
    m.pill_id.reset();
    m.pill_moving = false;
  }

  // 30. The ghost follows the pointer.
  if (f.dragging) {
    Drag& d = *m.drag;
    f.moving = d.lift.step(dt) || f.moving;
    const gui::Point at = d.pointer - d.grab;
    const float w = W - static_cast<float>(drag_depth) * kIndent - f.inset;
    d.ghost = Spring::at({at.x, at.y, w});
    if (f.dwell) f.moving = true;
  }

  // 31.
  f.height = std::max(f.extra + static_cast<float>(n + (f.dragging ? 1 : 0)) * kPitch, 0.f);

  // 32. Scrolling near the edges during a drag.
  if (f.dragging) {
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
  return f;
}

Place Frame::display(size_t i) const {
  const float dy = offset.empty() ? 0.f : offset[i];
  if (springs)
    if (auto s = springs->find(rows[i].entry->id); s != springs->end()) return {s->second.x[0], s->second.x[1] + dy, s->second.x[2]};
  const float x = static_cast<float>(rows[i].depth) * kIndent;
  return {x, static_cast<float>(i >= shift ? i + 1 : i) * kPitch + dy, width - x};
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
  const auto pitch_index = [](float y) { return static_cast<size_t>(std::clamp(std::floor(y / kPitch), 0.f, 1e9f)); };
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
