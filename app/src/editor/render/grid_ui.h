#pragma once
// Column-grid interface state held by the editor: the ratio drag, the running column
// animations and the gap under the pointer.
#include <cstddef>
#include <cstdint>
#include <map>
#include <optional>
#include <utility>
#include <vector>

#include "clock.h"
#include "model/model.h"
#include "editor/view/editor_fwd.h"

namespace editor::grid {

// A column-ratio drag in progress; every move is computed from `orig`.
struct ColDrag {
  std::vector<float> orig;
  std::vector<float> live;
  model::BlockId grid = 0;
  size_t index = 0;  // the boundary lies between columns index and index + 1
  float start_x = 0;
  float width = 0;  // the grid's width in the last frame
};

// Grid -> (ratios at the start, start instant) of its column animation.
using Animations = std::map<model::BlockId, std::pair<std::vector<float>, gui::Instant>>;

enum class GapZone : uint8_t { Strip = 0, Add = 1 };

// The gap zone under the pointer: after column `index` of `grid`.
struct HotGap {
  model::BlockId grid = 0;
  size_t index = 0;
  GapZone zone = GapZone::Strip;
  bool operator==(const HotGap&) const = default;
};

struct GridUi {
  std::optional<ColDrag> col_drag;
  Animations animations;
  std::optional<HotGap> hot_gap;
};

// This editor's column-grid state.
GridUi& ui(view::Editor& e);
const GridUi& ui(const view::Editor& e);

// How long the columns slide after a column was added.
inline constexpr float ANIMATION_SECONDS = 0.25f;
// Below this width a grid stacks its columns.
inline constexpr float STACK_BELOW = 578;

}  // namespace editor::grid
