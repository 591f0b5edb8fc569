/*
 * Keeps a scroll container's offset in shared state. Requests for an item or the bottom are only
 * stored, each replacing the one before, and resolve_pending later turns them into an offset. It
 * measures against the viewport and child bounds stored by record_frame, so that call has to come
 * first.
 */
#include "scroll.h"

#include <algorithm>

namespace gui {

void ScrollHandle::set_offset(Point p) {
  // Stored unclamped; resolve_pending brings it into range.
  s_->offset = p;
  s_->to_bottom = false;
  s_->to_item.reset();
}

std::optional<Bounds> ScrollHandle::bounds_for_item(size_t ix) const {
  if (ix >= s_->children.size()) return std::nullopt;
  return s_->children[ix];
}

size_t ScrollHandle::top_item() const {
  // The first child whose bottom lies below the viewport's top.
  for (size_t i = 0; i < s_->children.size(); ++i)
    if (s_->children[i].bottom() > s_->bounds.top()) return i;
  return s_->children.empty() ? 0 : s_->children.size() - 1;
}

void ScrollHandle::scroll_to_item(size_t ix) {
  s_->to_item = ix;
  s_->to_bottom = false;
}

void ScrollHandle::scroll_to_bottom() {
  s_->to_bottom = true;
  s_->to_item.reset();
}

void ScrollHandle::record_frame(Bounds viewport, Point max, std::vector<Bounds> children) {
  s_->bounds = viewport;
  s_->max = max;
  s_->children = std::move(children);
}

void ScrollHandle::resolve_pending() {
  State& s = *s_;
  if (s.to_bottom) s.offset.y = -s.max.y;
  if (s.to_item && *s.to_item < s.children.size()) {
    // Children were recorded at the old offset: bring the item just into view.
    Bounds b = s.children[*s.to_item];
    // With the viewport at 0 to 100 and an item at 90 to 130, top is 90 and bottom 30, so the
    // content moves up 30. An item taller than the viewport stops once its top reaches the
    // viewport's top.
    float top = b.top() - s.bounds.top(), bottom = b.bottom() - s.bounds.bottom();
    if (top < 0) s.offset.y -= top;
    else if (bottom > 0) s.offset.y -= std::min(bottom, top);
  }
  s.to_bottom = false;
  s.to_item.reset();
  s.offset.x = std::clamp(s.offset.x, -s.max.x, 0.f);
  s.offset.y = std::clamp(s.offset.y, -s.max.y, 0.f);
}

bool ScrollHandle::scroll_by(Point d, bool x, bool y) {
  Point before = s_->offset;
  if (x) s_->offset.x = std::clamp(s_->offset.x + d.x, -s_->max.x, 0.f);
  if (y) s_->offset.y = std::clamp(s_->offset.y + d.y, -s_->max.y, 0.f);
  return !(before == s_->offset);
}

}  // namespace gui
