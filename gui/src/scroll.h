#pragma once
// Scroll handles: a scroll container's offset, kept outside the element tree so the app can
// read and move it (copies share one state).
#include <cstddef>
#include <memory>
#include <optional>
#include <vector>

#include "geometry.h"

namespace gui {

class ScrollHandle {
 public:
  ScrollHandle() : s_(std::make_shared<State>()) {}
  // Offset ≤ 0: the content moves up and left.
  Point offset() const { return s_->offset; }
  void set_offset(Point p);
  Point max_offset() const { return s_->max; }
  Bounds bounds() const { return s_->bounds; }  // the viewport, last frame
  std::optional<Bounds> bounds_for_item(size_t ix) const;
  size_t top_item() const;
  void scroll_to_item(size_t ix);
  void scroll_to_top() { set_offset({s_->offset.x, 0}); }
  void scroll_to_bottom();
  bool operator==(const ScrollHandle& o) const { return s_ == o.s_; }
  // A scroll asked for that the next frame carries out.
  bool pending() const { return s_->to_bottom || s_->to_item.has_value(); }

  // Filled by the container each frame.
  void record_frame(Bounds viewport, Point max, std::vector<Bounds> children);
  // Applies a wheel delta; true when the offset moved.
  bool scroll_by(Point delta, bool x, bool y);

 private:
  struct State {
    Point offset, max;
    Bounds bounds;
    std::vector<Bounds> children;  // window coordinates, as painted last frame
    bool to_bottom = false;
    std::optional<size_t> to_item;
  };
  std::shared_ptr<State> s_;
  friend class DivCore;
  void resolve_pending();
};

}  // namespace gui
