#pragma once
// The miniature of a document's first page: every block of its record drawn at 0.28 of the
// editor's sizes, rebuilt each frame from the cached record.
#include <cstdint>
#include <unordered_map>

#include "gui.h"
#include "model/model.h"

namespace home {

class Host;

inline constexpr float MINI = 0.28f;

namespace bs {

// Editor sizes of a block kind: font size, line height, spacing before and after.
struct Typography {
  float size = 0, line = 0, before = 0, after = 0;
};
Typography typography(const model::BlockKind& kind);
// Spacing above and below a block among its siblings, in editor pixels.
std::pair<float, float> spacing(const model::BlockKind& kind, bool in_cell);
// The gap between two siblings on the miniature.
float sibling_gap(const model::BlockKind& upper, const model::BlockKind& lower, bool in_cell);

}  // namespace bs

struct MiniStyle {
  size_t depth = 0;
  gui::Hsla colour;
  bool italic = false;
  bool compact = false;  // inside a table cell
  size_t list_level = 0;
  const std::unordered_map<uint64_t, uint32_t>* numbers = nullptr;
  Host* host = nullptr;  // finds image files; none: images show their broken tile
};

// One miniature block and what it holds.
gui::AnyElement thumb_block_in(const model::Block& block, const MiniStyle& style);

// Remaining seconds of a countdown at `now_ms`.
int64_t countdown_left(const model::Countdown& c, int64_t now_ms);
// The tile colour of a countdown (#3A85F7 when its colour does not read).
gui::Hsla countdown_colour(std::string_view text);

}  // namespace home
