/*
 * Draws a vertical list of equal-height rows, building only the first row, to measure it, and
 * those in view. prepaint_content settles the scroll offset, then lays out the visible rows.
 * paint_content must come after it, since it uses the rows and the wheel registration left there.
 * The scroll handle's shared state carries the pending request and row height between frames.
 */
#include "uniform_list.h"

#include <algorithm>
#include <cmath>

namespace gui {

void UniformListScrollHandle::scroll_to_item(size_t ix, ScrollStrategy strategy) { s_->pending = {ix, strategy}; }

// A pending request answers first, with its index not yet limited to the count. Otherwise an
// offset of -50 with rows of 20 gives floor(2.5) = 2.
size_t UniformListScrollHandle::logical_scroll_top_index() const {
  if (s_->pending) return s_->pending->first;
  if (s_->item_height <= 0) return 0;
  return size_t(std::floor(-s_->handle.offset().y / s_->item_height));
}

UniformList::UniformList(ElementId id, size_t count, UniformRenderRange render) : count_(count), render_(std::move(render)) {
  id_ = std::move(id);
  style_edits().push_back([](Style& s) { s.layout.overflow = {Overflow::Hidden, Overflow::Hidden}; });
}

UniformList uniform_list(ElementId id, size_t count, UniformRenderRange render_range) {
  return UniformList(std::move(id), count, std::move(render_range));
}

void UniformList::prepaint_content(Bounds b, Window& w, App& app) {
  rows_.clear();
  auto& st = *handle_.s_;
  Bounds vp = b.inset(style_.layout.border_widths);
  const float width = vp.size.w, vh = vp.size.h;
  // Stays 0 for an empty list or a missing first row; then no rows are placed and the offset
  // clamps to 0.
  float ih = 0;
  if (count_ > 0) {
    auto first = render_({0, 1}, w, app);
    if (!first.empty() && first[0]) {
      LayoutId id = first[0].request_layout(w, app);
      w.layout_engine().compute_layout(id, {AvailableSpace::definite(width), AvailableSpace::max_content()});
      ih = std::max(0.f, w.layout_engine().layout_bounds(id).size.h);
    }
  }
  st.item_height = ih;
  float content = ih * float(count_);
  Point max{0, std::max(0.f, content - vh)};
  ScrollHandle& sh = st.handle;
  Point off = sh.offset();
  if (st.pending && ih > 0) {
    auto [ix, strategy] = *st.pending;
    ix = std::min(ix, count_ ? count_ - 1 : 0);
    float top = float(ix) * ih, bottom = top + ih, cur = -off.y;
    switch (strategy) {
      case ScrollStrategy::Top: cur = top; break;
      // Row 10 at height 20 in a view of 100 gives 200 + 10 - 50 = 160, leaving 40 above and below
      // the row.
      case ScrollStrategy::Center: cur = top + ih / 2 - vh / 2; break;
      case ScrollStrategy::Nearest:
        if (top < cur) cur = top;
        else if (bottom > cur + vh) cur = bottom - vh;
        break;
    }
    off.y = -cur;
  }
  // Cleared even when the height is 0, so a request lasts for one prepaint only.
  st.pending.reset();
  // Offsets run from -max.y to 0, which also corrects Top or Center targets near either end.
  off.y = std::clamp(off.y, -max.y, 0.f);
  off.x = 0;
  sh.set_offset(off);
  if (ih > 0 && count_ > 0) {
    // Partly visible rows count: offset -50, height 20 and view 100 give first 2 and last
    // ceil(7.5) = 8, exclusive.
    size_t first = size_t(std::floor(-off.y / ih));
    size_t last = std::min(count_, size_t(std::ceil((-off.y + vh) / ih)));
    first = std::min(first, last);
    rows_ = render_({first, last}, w, app);
    for (size_t k = 0; k < rows_.size(); ++k) {
      // An empty element stands in for a null one, so later rows keep their places.
      if (!rows_[k]) rows_[k] = AnyElement(div());
      LayoutId id = rows_[k].request_layout(w, app);
      w.layout_engine().compute_layout(id, {AvailableSpace::definite(width), AvailableSpace::definite(ih)});
      Point at{vp.left(), vp.top() + off.y + float(first + k) * ih};
      w.with_element_offset(at - w.element_offset(), [&] { rows_[k].prepaint(w, app); });
    }
  }
  sh.record_frame(vp, max, {});
  if (hitbox_) {
    ScrollHandle handle = sh;
    HitboxId hb = hitbox_->id;
    pending_wheel_ = [handle, hb](Window& win) mutable {
      win.on_element_mouse_event<ScrollWheelEvent>(hb, DispatchPhase::Bubble, false,
                                                   [handle](const ScrollWheelEvent& e, Window& ww, App&) mutable {
                                                     if (handle.scroll_by(e.pixel_delta(), false, true)) {
                                                       // The event is stopped only when scroll_by returns
                                                       // true; otherwise it goes on to other handlers.
                                                       ww.stop_propagation();
                                                       ww.refresh();
                                                     }
                                                   });
    };
  }
}

void UniformList::paint_content(Bounds, Window& w, App& app) {
  if (pending_wheel_) pending_wheel_(w);
  pending_wheel_ = nullptr;
  for (auto& r : rows_) r.paint(w, app);
}

}  // namespace gui
