#pragma once
// Moving blocks by the grip of their hover handle: the drag in progress, its drop target,
// and the search that finds the target from the block rectangles of the last frame.
#include <cstdint>
#include <optional>
#include <unordered_map>
#include <unordered_set>
#include <utility>
#include <vector>

#include "clock.h"
#include "geometry.h"
#include "model/model.h"
#include "editor/view/editor_fwd.h"

namespace editor::core {
class Core;
}

namespace editor::drag {

using model::BlockId;
using BoundsMap = std::unordered_map<BlockId, gui::Bounds>;

// The values the engine's move takes.
enum class Place : uint8_t { Before = 0, After = 1, Inside = 2 };

struct DropTarget {
  BlockId anchor = 0;
  Place place = Place::After;
  gui::Bounds line;                     // window coordinates, 2 px high
  uint32_t levels = 0;                  // nesting levels the line offers
  std::optional<gui::Bounds> container;  // a callout, a column layout or a column
  bool inside = false;

  bool operator==(const DropTarget&) const = default;
};

struct BlockDrag {
  std::optional<std::pair<BlockId, BlockId>> restore;  // block selection (anchor, head)
  std::vector<BlockId> ids;                             // document order
  std::optional<DropTarget> target;
  std::optional<gui::Instant> scroll_tick;
  gui::Point start;
  gui::Point pointer;
  gui::Size size;
  bool moving = false;
  std::optional<bool> was_active;
};

// This editor's block drag; none while no handle is held.
std::optional<BlockDrag>& ui(view::Editor& e);
const std::optional<BlockDrag>& ui(const view::Editor& e);

// Drag threshold, drop threshold, nesting and outdent offsets, limits (pixels, seconds).
inline constexpr float DRAG_THRESHOLD = 2, DROP_THRESHOLD = 10, NEST_OFFSET = 36, OUTDENT_OFFSET = 5;
inline constexpr float CALLOUT_INSET = 16, MIN_LINE = 50, LINE_HEIGHT = 2;
inline constexpr size_t MAX_CHAIN = 15;
inline constexpr float SCROLL_BAND = 20, SCROLL_SPEED = 600, SCROLL_MAX_STEP = 0.05f;
inline constexpr double FLASH_SECONDS = 2;

// Indices of the blocks of a list that no folded heading hides, in order.
std::vector<size_t> visible_indices(const std::vector<model::Block>& list);
// Paragraph, heading, bulleted, numbered and to-do items: their children are rows of their own.
bool nesting_kind(const model::Block& b);
// Inclusive of every edge.
bool inside(const gui::Bounds& b, gui::Point p);

// The ghost's scale for dragged blocks of w × h: it fits 365 px, keeping its short side at
// 78 px or more where it can; blocks 78 px or smaller on a side are not scaled.
float ghost_scale(float w, float h);
// Opacity of the drop flash `seconds` after the drop: in over 0.4 s, out over the last 0.4 s of 2 s.
float flash_opacity(double seconds);

// One result of the search: where it was found (depth, right end of the line at depth 1) and
// what it answers.
struct Candidate {
  uint32_t depth = 0;
  float right = 0;
  BlockId anchor = 0;
  Place place = Place::After;
};

// The target search over the bounds of one frame.
class Walk {
 public:
  Walk(const BoundsMap& bounds, const std::unordered_set<BlockId>& ids, gui::Point point)
      : bounds_(bounds), ids_(ids), p_(point) {}

  std::optional<gui::Bounds> own(BlockId id) const;
  std::optional<gui::Bounds> span(const model::Block& b) const;
  std::optional<Candidate> level(const std::vector<model::Block>& list, uint32_t depth, float right) const;

 private:
  struct Item {
    const model::Block* block;
    gui::Bounds span;
  };
  std::vector<Item> items(const std::vector<model::Block>& list) const;
  std::optional<Candidate> before(const std::vector<Item>& items, size_t i, uint32_t depth, float right) const;
  bool dragged(BlockId id) const { return ids_.count(id) > 0; }

  const BoundsMap& bounds_;
  const std::unordered_set<BlockId>& ids_;
  gui::Point p_;
};

}  // namespace editor::drag
