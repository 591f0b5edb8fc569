#pragma once
// Anchored elements: the child is laid out at its own size and one of its corners is placed
// on a point, kept inside the window by flipping or snapping.
#include <optional>

#include "element.h"
#include "window.h"

namespace gui {

enum class Corner : uint8_t { TopLeft, TopRight, BottomLeft, BottomRight };
enum class AnchoredPositionMode : uint8_t { Window, Local };
enum class AnchoredFit : uint8_t { SwitchAnchor, SnapToWindow };

// Where the child goes: the pure rule, exposed for tests and custom elements. With `flip_y`,
// a child that does not fit between its position and the window edge it hangs towards (less
// the margin) goes to the other side of the line y = flip_y, hanging the other way, when it
// fits there; a popup below a line of text moves above it instead of over it.
Bounds anchored_bounds(Size child, Point position, Corner anchor, AnchoredFit fit, float snap_margin, Size window,
                       std::optional<float> flip_y = std::nullopt);

class Anchored final : public Element {
 public:
  Anchored&& position(Point p) {
    position_ = p;
    return std::move(*this);
  }
  Anchored&& position_mode(AnchoredPositionMode m) {
    mode_ = m;
    return std::move(*this);
  }
  Anchored&& anchor(Corner c) {
    anchor_ = c;
    return std::move(*this);
  }
  Anchored&& fit(AnchoredFit f) {
    fit_ = f;
    return std::move(*this);
  }
  Anchored&& snap_margin(float m) {
    margin_ = m;
    return std::move(*this);
  }
  // The line the child flips around when it does not fit (same coordinates as the position).
  Anchored&& flip_y(float y) {
    flip_y_ = y;
    return std::move(*this);
  }
  // The child's box takes the mouse from everything under it, as a menu must: a press on it
  // reaches the child alone, even where the child leaves gaps between its rows.
  Anchored&& occlude() {
    occlude_ = true;
    return std::move(*this);
  }
  Anchored&& child(AnyElement e) {
    child_ = std::move(e);
    return std::move(*this);
  }
  LayoutId request_layout(Window& w, App& app) override;
  void prepaint(Bounds bounds, Window& w, App& app) override;
  void paint(Bounds bounds, Window& w, App& app) override;

 private:
  std::optional<Point> position_;
  AnchoredPositionMode mode_ = AnchoredPositionMode::Window;
  Corner anchor_ = Corner::TopLeft;
  AnchoredFit fit_ = AnchoredFit::SwitchAnchor;
  float margin_ = 0;
  std::optional<float> flip_y_;
  bool occlude_ = false;
  AnyElement child_;
  LayoutId child_layout_ = 0;
};

inline Anchored anchored() { return Anchored(); }

}  // namespace gui
