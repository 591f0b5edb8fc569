#pragma once
// Folders and paper sheets drawn with vector paths: a rotatable rounded rectangle, the stable
// hash that seeds a sheet's pattern, the sheet with its heading bar and text lines, the folder's
// back plate with its tab and the translucent glass front.
#include <cstdint>
#include <optional>
#include <string_view>
#include <vector>

#include "gui.h"

namespace home_folder {

// The stable per-text hash that seeds sheet patterns.
uint64_t seed(std::string_view text);

// A rounded rectangle of `size` centred at `centre` (relative to `origin`), rotated by `angle`
// radians about its centre: 28 points, 7 per corner. None when the path does not build.
std::optional<gui::Path> rounded(gui::Point origin, gui::Point centre, gui::Size size, float radius, float angle);

// One filled shape of a drawing.
struct Shape {
  gui::Path path;
  gui::Background fill;
};

// One paper sheet.
struct Paper {
  uint64_t seed = 0;
  gui::Point centre;  // relative to the canvas origin
  gui::Size size;
  float angle = 0;  // radians, about the centre

  // The sheet's shadow: bounds, corner radius and the shadow.
  struct Shadow {
    gui::Bounds bounds;
    gui::BoxShadow shadow;
  };
  Shadow shadow(gui::Point origin) const;
  // What is filled after the shadow, in order: rim, sheet, then for kind 0 the heading bar,
  // then the text lines (kind 0: heading bar and lines; 1: lines only, lower; 2: blank).
  std::vector<Shape> shapes(int kind, gui::Point origin) const;
  void paint(int kind, gui::Window& window, gui::Point origin) const;
};

struct Plate {
  float w = 0, h = 0, top = 0;
};
gui::Path back_plate_path(const Plate& plate, gui::Point origin);
void back_plate(const Plate& plate, gui::Window& window, gui::Point origin);

struct Front {
  float w = 0, h = 0;
  float lift = 0;
  float hover = 0;
  float tab_top = 0;
  float body_top = 0;
  float inset = 0;  // X0: negative while open, widening the top edge beyond the sides
};
// The open top contour and the closed body outline of the glass front.
gui::Path glass_top(const Front& front, gui::Point origin);
gui::Path glass_body(const Front& front, gui::Point origin);
void glass(const Front& front, gui::Window& window, gui::Point origin);

}  // namespace home_folder
