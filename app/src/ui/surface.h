#pragma once
// Continuous-corner surfaces (each corner leaves the straight edge with zero curvature), the
// corner mask laid over images, the page block built on them, and the animated liquid fill
// of a capsule.
#include <array>
#include <optional>

#include "div.h"
#include "executor.h"
#include "path.h"

namespace ui {

// The filled continuous-corner shape of a rectangle; a radius at or below 0 gives the plain
// rectangle, and the radius never exceeds half the shorter side.
gui::Path continuous_path(gui::Bounds b, float radius);
// The four pieces between the square corners and the continuous corner curves, in the order
// top-right, bottom-right, bottom-left, top-left.
std::array<gui::Path, 4> corner_mask_paths(gui::Bounds b, float radius);
// The filled part of a horizontal capsule at a level (0 to 1), t seconds into the wave;
// none when nothing is drawn (level at or below 0, or bounds narrower than tall).
std::optional<gui::Path> wave_path(gui::Bounds b, float level, float t);

gui::Canvas continuous_surface(gui::Hsla colour, float radius);
gui::Canvas continuous_corner_mask(gui::Hsla colour, float radius);
gui::Div continuous_page(float radius);
// The wave's phase is measured from the first wave fill built in the process, on the app's clock.
gui::Canvas wave_fill(gui::App& app, gui::Hsla colour, float level);
// A left press on a floating surface stops there instead of reaching the page under it.
gui::MouseHandler<gui::MouseDownEvent> swallow_press();

}  // namespace ui
