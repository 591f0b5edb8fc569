/*
 * Keeps a height per row and draws only the rows near the viewport. Copies of a ListState share
 * one State, so the owner, the wheel handler and the element work on the same scroll position.
 * Scroll calls between frames only move the logical top; prepaint then measures rows, brings that
 * top into range, places rows around it and records their bounds, and paint draws the placed rows
 * that were rendered.
 */
#include "list.h"

#include <algorithm>

namespace gui {

ListState::ListState(size_t count, ListAlignment alignment, float overdraw_px) : s_(std::make_shared<State>()) {
  s_->alignment = alignment;
  s_->overdraw = std::max(0.f, overdraw_px);
  reset(count);
}

void ListState::reset(size_t count) {
  s_->before = size_t(-1);
  s_->heights.assign(count, -1.f);
  s_->measured_sum = 0;
  s_->measured_count = 0;
  s_->top = {};
  s_->item_bounds.clear();
  s_->follow_end = s_->alignment == ListAlignment::Bottom;
}

void ListState::splice(size_t from, size_t to, size_t new_count) {
  State& s = *s_;
  size_t n = s.heights.size();
  // Clamping gives from <= to <= n, so an inverted range becomes a plain insertion at `from`.
  from = std::min(from, n);
  to = std::clamp(to, from, n);
  for (size_t i = from; i < to; ++i)
    if (s.heights[i] >= 0) {
      s.measured_sum -= s.heights[i];
      --s.measured_count;
    }
  // The running count covers only rows before `before`, so a change at or after it leaves the
  // count right.
  if (s.before > from) s.before = size_t(-1);
  s.heights.erase(s.heights.begin() + ptrdiff_t(from), s.heights.begin() + ptrdiff_t(to));
  s.heights.insert(s.heights.begin() + ptrdiff_t(from), new_count, -1.f);
  // Repeated adding and subtracting can leave a rounding residue; with nothing measured the sum is
  // exactly zero.
  if (s.measured_count == 0) s.measured_sum = 0;
  // The same row stays on top when earlier rows change: with top 10, replacing [2, 5) by one row
  // gives 10 - 3 + 1 = 8.
  if (s.top.item_ix >= to) {
    s.top.item_ix = s.top.item_ix - (to - from) + new_count;
  } else if (s.top.item_ix >= from) {
    s.top = {from, 0};
  }
  if (s.top.item_ix >= s.heights.size()) s.top = {s.heights.empty() ? 0 : s.heights.size() - 1, 0};
  s.item_bounds.clear();
}

void ListState::scroll_to(ListOffset top) {
  s_->top = top;
  s_->follow_end = false;
}

void ListState::scroll_by(float px) {
  if (px == 0) return;
  // The offset may now be negative or exceed the row's height; prepaint turns it into a proper row
  // and offset.
  s_->top.offset_in_item += px;
  // Moving up leaves the end; the next frame sticks to it again if it gets there.
  if (px < 0) s_->follow_end = false;
}

// `ix` must be in range and `h` not negative, since a negative height means unmeasured. The total
// and the count above the top are corrected together with the stored height.
void ListState::set_height(size_t ix, float h) {
  State& s = *s_;
  float& old = s.heights[ix];
  // A row above the counted top changes the count in place, not from the first row again.
  if (ix < s.before && s.before <= s.heights.size() && old != h) {
    if (old < 0) {
      --s.before_unmeasured;
      s.before_sum += h;
    } else {
      s.before_sum += h - old;
    }
  }
  if (old < 0) {
    ++s.measured_count;
    s.measured_sum += h;
  } else {
    s.measured_sum += h - old;
  }
  old = h;
}

float ListState::estimated_row_height() const {
  return s_->measured_count ? float(s_->measured_sum / double(s_->measured_count)) : 0.f;
}

float ListState::height_or_estimate(size_t ix) const {
  float h = s_->heights[ix];
  return h >= 0 ? h : estimated_row_height();
}

std::optional<float> ListState::measured_height(size_t ix) const {
  if (ix >= s_->heights.size() || s_->heights[ix] < 0) return std::nullopt;
  return s_->heights[ix];
}

ScrollMetrics ListState::metrics() const {
  const State& s = *s_;
  ScrollMetrics m;
  size_t n = s.heights.size();
  // With 10 rows, 4 of them measured at 80 in total, the mean is 20 and the content height 80 + 6
  // * 20 = 200.
  float mean = estimated_row_height();
  // Measured rows plus the mean for every other row.
  m.content_height = float(s.measured_sum + double(n - s.measured_count) * mean);
  // The rows above the top: measured heights, and the mean for each unmeasured one, counted
  // on from where the last call counted to.
  const size_t top = std::min(s.top.item_ix, n);
  // npos lands here too, and the count starts again from row 0. Unmeasured rows are counted, not
  // summed, because the mean changes as rows get measured.
  if (s.before > n) {
    s.before = 0;
    s.before_sum = 0;
    s.before_unmeasured = 0;
  }
  for (; s.before < top; ++s.before) {
    if (s.heights[s.before] >= 0) s.before_sum += s.heights[s.before];
    else ++s.before_unmeasured;
  }
  for (; s.before > top; --s.before) {
    if (s.heights[s.before - 1] >= 0) s.before_sum -= s.heights[s.before - 1];
    else --s.before_unmeasured;
  }
  m.offset = float(s.before_sum + double(s.before_unmeasured) * mean) + s.top.offset_in_item;
  m.viewport_height = s.viewport ? s.viewport->size.h : 0;
  return m;
}

void ListState::scroll_to_offset(float px) {
  State& s = *s_;
  ScrollMetrics m = metrics();
  px = std::clamp(px, 0.f, std::max(0.f, m.content_height - m.viewport_height));
  double acc = 0;
  size_t n = s.heights.size();
  const float mean = estimated_row_height();
  size_t i = 0;
  // With rows of 20 and px 50 the walk stops at row 2 with acc 40, leaving an offset of 10. The
  // last row is never stepped over, so it takes any remainder.
  for (; i + 1 < n; ++i) {
    float h = s.heights[i] >= 0 ? s.heights[i] : mean;
    if (acc + h > px) break;
    acc += h;
  }
  s.top = {i, float(px - acc)};
  s.follow_end = false;
}

std::optional<Bounds> ListState::bounds_for_item(size_t ix) const {
  auto it = s_->item_bounds.find(ix);
  if (it == s_->item_bounds.end()) return std::nullopt;
  return it->second;
}

// ---- the element ----

ListElement::ListElement(ListState state, ListRenderItem render) : state_(std::move(state)), render_(std::move(render)) {
  style_edits().push_back([](Style& s) { s.layout.overflow = {Overflow::Hidden, Overflow::Hidden}; });
  // The handler holds its own handle to the shared state, so it does not depend on this element's
  // address when the element is moved.
  ListState st = state_;
  on_scroll_wheel([st](const ScrollWheelEvent& e, Window& w, App&) mutable {
    float dy = -e.pixel_delta().y;
    if (dy == 0) return;
    ListOffset top = st.logical_scroll_top();
    bool at_start = top.item_ix == 0 && top.offset_in_item <= 0;
    // A wheel that cannot move the list passes on to the containers around it.
    if ((dy < 0 && at_start) || (dy > 0 && st.s_->at_end)) return;
    st.scroll_by(dy);
    w.stop_propagation();
    w.refresh();
  });
}

ListElement list(ListState state, ListRenderItem render_item) { return ListElement(std::move(state), std::move(render_item)); }

// Renders a row at most once per frame: rows_ is the frame's cache, and a map keeps the returned
// reference valid while other rows are added.
ListElement::Row& ListElement::measure(size_t ix, float width, Window& w, App& app) {
  auto it = rows_.find(ix);
  if (it != rows_.end()) return it->second;
  Row r;
  r.element = render_(ix, w, app);
  if (!r.element) r.element = AnyElement(div());
  r.layout = r.element.request_layout(w, app);
  w.layout_engine().compute_layout(r.layout, {AvailableSpace::definite(width), AvailableSpace::max_content()});
  r.height = std::max(0.f, w.layout_engine().layout_bounds(r.layout).size.h);
  state_.set_height(ix, r.height);
  return rows_.emplace(ix, std::move(r)).first->second;
}

// Gives no height for a row already rendered this frame, never measured or refused by the owner;
// the caller then measures it. Granted rows go into the sorted kept_, so the owner is not asked
// about them again this frame.
std::optional<float> ListElement::kept_height(size_t ix, Window& w, App& app) {
  if (!may_keep_ || rows_.count(ix)) return std::nullopt;
  if (std::binary_search(kept_.begin(), kept_.end(), ix)) return state_.s_->heights[ix];
  const std::optional<float> h = state_.measured_height(ix);
  if (!h || !may_keep_(ix, w, app)) return std::nullopt;
  kept_.insert(std::upper_bound(kept_.begin(), kept_.end(), ix), ix);
  return h;
}

void ListElement::prepaint_content(Bounds b, Window& w, App& app) {
  ListState::State& s = *state_.s_;
  rows_.clear();
  placed_.clear();
  kept_.clear();
  s.item_bounds.clear();
  Bounds vp = b.inset(style_.layout.border_widths);
  s.viewport = vp;
  size_t n = s.heights.size();
  if (n == 0) {
    s.top = {};
    // An empty list counts as at its end, so a downward wheel passes on to the containers around
    // it.
    s.at_end = true;
    return;
  }
  const float vh = vp.size.h, width = vp.size.w;
  auto h = [&](size_t i) { return measure(i, width, w, app).height; };
  ListOffset top = s.top;
  if (top.item_ix >= n) top = {n - 1, 0};
  // The offset is the last row's whole height, which leaves the viewport empty and makes the
  // pull-back below do the aligning. With a viewport of 100 and a last row of 30, the offset goes
  // from 30 to -70 and normalise walks up from there.
  if (s.follow_end) top = {n - 1, h(n - 1)};

  // Moves the top until the offset lies within its row: row 5 at -10 becomes row 4 at 20 if row 4
  // is 30 high. At the first row a negative offset becomes 0, so a list shorter than the viewport
  // starts at its top.
  auto normalise = [&] {
    while (top.offset_in_item < 0 && top.item_ix > 0) {
      --top.item_ix;
      top.offset_in_item += h(top.item_ix);
    }
    if (top.offset_in_item < 0) top.offset_in_item = 0;
    while (top.item_ix + 1 < n && top.offset_in_item >= h(top.item_ix)) {
      top.offset_in_item -= h(top.item_ix);
      ++top.item_ix;
    }
  };
  normalise();
  // Past the end: pull the top back so the last row ends at the viewport's bottom.
  float y = -top.offset_in_item;
  for (size_t i = top.item_ix; i < n && y < vh; ++i) y += h(i);
  if (y < vh) {
    top.offset_in_item -= vh - y;
    normalise();
  }

  // Rows wholly below the viewport's bottom or above its top are out of view: those the owner
  // lets keep their last drawing are not drawn again.
  y = -top.offset_in_item;
  // The top row is placed even in a viewport of no height, so placed_.back() below has an element.
  for (size_t i = top.item_ix; i < n && (y < vh + s.overdraw || i == top.item_ix); ++i) {
    placed_.emplace_back(i, y);
    const std::optional<float> kept = y >= vh && i != top.item_ix ? kept_height(i, w, app) : std::nullopt;
    y += kept ? *kept : h(i);
  }
  // Saved here because the upward walk reuses y.
  float bottom = y;
  y = -top.offset_in_item;
  for (size_t j = top.item_ix; j > 0 && y > -s.overdraw;) {
    --j;
    // Before the subtraction y is row j's bottom edge, so y <= 0 means the row is wholly above the
    // viewport.
    const std::optional<float> kept = y <= 0 ? kept_height(j, w, app) : std::nullopt;
    y -= kept ? *kept : h(j);
    placed_.emplace_back(j, y);
  }
  // The upward walk appended rows in falling order; at_end needs the last row at the back.
  std::sort(placed_.begin(), placed_.end());
  s.top = top;
  // The small tolerance absorbs float rounding in the summed heights.
  s.at_end = placed_.back().first == n - 1 && bottom <= vh + 0.01f;
  if (s.alignment == ListAlignment::Bottom) s.follow_end = s.at_end;

  for (auto [ix, ry] : placed_) {
    Point at{vp.left(), vp.top() + ry};
    auto it = rows_.find(ix);
    if (it == rows_.end()) {
      // A kept row has no element this frame, so its bounds use the stored height and it gets no
      // prepaint.
      const Bounds row{at, Size{width, s.heights[ix]}};
      s.item_bounds[ix] = row;
      if (placed_cb_) placed_cb_(ix, row, true, w, app);
      continue;
    }
    Row& r = it->second;
    s.item_bounds[ix] = Bounds{at, Size{width, r.height}};
    w.with_element_offset(at - w.element_offset(), [&] { r.element.prepaint(w, app); });
    if (placed_cb_) placed_cb_(ix, s.item_bounds[ix], false, w, app);
  }
}

void ListElement::paint_content(Bounds, Window& w, App& app) {
  for (auto [ix, ry] : placed_)
    if (auto it = rows_.find(ix); it != rows_.end()) it->second.element.paint(w, app);
}

}  // namespace gui
