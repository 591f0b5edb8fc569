#pragma once
// A thin overlay scrollbar for a vertically scrolling area (the home page's, the sidebar's): a rounded thumb at the right edge,
// sized by the share of the content in view, 4 px wide and 6 px under the pointer or while
// dragged. It reads the area's scroll handle and sets its offset while the thumb is dragged.
#include <memory>
#include <optional>
#include <variant>

#include "fwd.h"
#include "list.h"

namespace ui::scrollbar {

inline constexpr float WIDTH = 12;       // the canvas along the area's right edge
inline constexpr float MIN_THUMB = 32;

struct Drag {
  float grab = 0;     // pointer y minus the thumb's top at the press
  float content = 0;  // content height frozen at the press
  float thumb = 0;    // thumb height frozen at the press
};

// Survives frames: one per scrollbar place.
struct ScrollbarState {
  std::optional<Drag> drag;
  bool hovered = false;
};
using Shared = std::shared_ptr<ScrollbarState>;

// Where the thumb goes for a viewport of `view`, a maximum offset `max`, the offset `off`
// (0 at the top, negative further down) and the canvas rectangle; none when it all fits.
struct Geometry {
  float thumb_y = 0;
  float thumb = 0;
  float content = 0;
  float view = 0;
};
std::optional<Geometry> geometry(float view, float max, float off, gui::Bounds area, const std::optional<Drag>& drag);
// The offset (≤ 0) a drag to pointer y gives, for the handle's current maximum offset.
float drag_offset(float pointer_y, gui::Bounds area, const Drag& drag, float max);

struct Scrollbar {
  // The area's scroll handle, or the state of a virtual list of measured rows.
  std::variant<gui::ScrollHandle, gui::ListState> handle;
  Shared state;

  // The 12 px canvas at the right edge of a positioned parent that holds the scroll area.
  gui::AnyElement render() const;
};

}  // namespace ui::scrollbar
