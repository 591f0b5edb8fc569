#pragma once
// Input events as the layer delivers them (window coordinates).
#include <variant>

#include "geometry.h"

namespace gui {

struct Modifiers {
  bool control = false, alt = false, shift = false, command = false, function = false;
  bool operator==(const Modifiers&) const = default;
  bool any() const { return control || alt || shift || command || function; }
};

enum class MouseButton : uint8_t { Left, Right, Middle, Navigate, Any };

struct MouseDownEvent {
  MouseButton button = MouseButton::Left;
  Point position;
  Modifiers modifiers;
  int click_count = 1;
  bool first_mouse = false;
};
struct MouseUpEvent {
  MouseButton button = MouseButton::Left;
  Point position;
  Modifiers modifiers;
  int click_count = 1;
};
struct MouseMoveEvent {
  Point position;
  std::optional<MouseButton> pressed_button;
  Modifiers modifiers;
};
struct Pixels {
  Point delta;
};
struct Lines {
  float x = 0, y = 0;
};
struct ScrollWheelEvent {
  Point position;
  std::variant<Pixels, Lines> delta;
  Modifiers modifiers;
  // Lines count 20 px each.
  Point pixel_delta() const {
    if (auto* p = std::get_if<Pixels>(&delta)) return p->delta;
    const auto& l = std::get<Lines>(delta);
    return {l.x * 20, l.y * 20};
  }
};
struct MouseExitEvent {
  Point position;
  Modifiers modifiers;
};
struct ClickEvent {
  MouseDownEvent down;
  MouseUpEvent up;
};

using PlatformInput = std::variant<MouseDownEvent, MouseUpEvent, MouseMoveEvent, ScrollWheelEvent, MouseExitEvent>;

enum class DispatchPhase : uint8_t { Capture, Bubble };

}  // namespace gui
