#pragma once
// The frame's list of paint primitives, in paint order. Each carries the content mask and
// opacity in force when it was painted.
#include <functional>
#include <memory>
#include <string>
#include <variant>
#include <vector>

#include "color.h"
#include "geometry.h"
#include "path.h"
#include "style.h"

class QGlyphRun;
class QPainter;

namespace gui {

// A clip: a rectangle with optional corner radii (rounded masks come from overflow_hidden).
struct ContentMask {
  Bounds bounds;
  Corners<float> radii{};
  bool operator==(const ContentMask&) const = default;
  bool rounded() const {
    return radii.top_left > 0 || radii.top_right > 0 || radii.bottom_right > 0 || radii.bottom_left > 0;
  }
};

// A rotation and scale about the centre of what it is applied to.
struct Transform {
  float rotate = 0;  // radians, clockwise on screen
  float scale_x = 1, scale_y = 1;
  static Transform rotation(float radians) { return {radians, 1, 1}; }
  static Transform scaling(float sx, float sy) { return {0, sx, sy}; }
  bool identity() const { return rotate == 0 && scale_x == 1 && scale_y == 1; }
  bool operator==(const Transform&) const = default;
};

struct Quad {
  Bounds bounds;
  Corners<float> radii{};
  std::optional<Background> background;
  Edges<float> border_widths{};
  Hsla border_color = transparent_black();
  BorderStyle border_style = BorderStyle::Solid;
};

// One shadow layer; offset and spread already applied to bounds and radii. `clip` is the
// box's own rounded rectangle, outside which the shadow shows.
struct Shadow {
  Bounds bounds;
  Corners<float> radii{};
  Hsla color;
  float blur = 0;
  Bounds clip_bounds;
  Corners<float> clip_radii{};
};

struct PathFill {
  std::optional<Background> fill;  // colour or gradient
  float stroke_width = 0;          // > 0: stroked instead
  Hsla stroke_color;
};

struct PathPrim {
  Path path;
  PathFill paint;
};

// A run of glyphs from one face at one size; positions are in window coordinates (baseline).
struct GlyphRunPrim {
  std::shared_ptr<const QGlyphRun> run;  // never null once painted
  Hsla color;
  bool synthetic_italic = false;
  std::string text;  // the source text, for tests
};

struct DecorationPrim {
  Point origin;  // left end, centre line
  float width = 0, thickness = 1;
  Hsla color;
  bool wavy = false;
};

// Decoded frames of a picture (render_image.h).
struct RenderImage;

struct ImagePrim {
  Bounds bounds;
  Corners<float> radii{};
  std::shared_ptr<const RenderImage> image;
  size_t frame = 0;
  std::optional<Bounds> source;  // in image pixels; none: the whole image
};

struct SvgPrim {
  Bounds bounds;
  std::string path;                    // asset path
  std::shared_ptr<const std::string> data;  // the SVG bytes
  Hsla color;
  Transform transform;
};

// Escape hatch: paint with a QPainter inside bounds (logical coordinates, window space).
struct PainterPrim {
  Bounds bounds;
  std::function<void(QPainter&)> paint;
};

using Primitive =
    std::variant<Quad, Shadow, PathPrim, GlyphRunPrim, DecorationPrim, ImagePrim, SvgPrim, PainterPrim>;

struct PaintItem {
  Primitive prim;
  std::optional<ContentMask> mask;  // none: the whole window
  float opacity = 1;
};

struct Scene {
  std::vector<PaintItem> items;
  void clear() { items.clear(); }
  size_t size() const { return items.size(); }
};

}  // namespace gui
