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

// Where the child goes: the pure rule, exposed for tests and custom elements.
Bounds anchored_bounds(Size child, Point position, Corner anchor, AnchoredFit fit, float snap_margin, Size window);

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
  AnyElement child_;
  LayoutId child_layout_ = 0;
};

inline Anchored anchored() { return Anchored(); }

}  // namespace gui
