#pragma once
// Clicks in the gap between two blocks that offer no text (images, tables, dividers...):
// the search that finds such a gap from the last frame's block rectangles.
#include <optional>
#include <utility>
#include <vector>

#include "editor/view/block_drag.h"

namespace editor::gap {

using model::BlockId;

// Reach of a gap above the block below or below the block above, and the click tolerance.
inline constexpr float REACH = 16, CLICK_TOLERANCE = 10;

// Every kind but the nesting kinds and column: code, quote, callout, divider, image, table,
// column layout, sub-page list, countdown, file and raw element.
bool gap_kind(const model::Block& b);

class Walk {
 public:
  Walk(const drag::BoundsMap& bounds, gui::Point point) : bounds_(bounds), p_(point), spans_(bounds, none_, point) {}

  // The gap under the point in a list of siblings: an anchor and Before or After.
  // `drawn`, when given, lists the places in `list` the last frame drew, in order (any other
  // block has no rectangle): the search then looks at those alone.
  std::optional<std::pair<BlockId, drag::Place>> find(const std::vector<model::Block>& list, bool top_level,
                                                      const std::vector<size_t>* drawn = nullptr) const;
  std::optional<gui::Bounds> span(const model::Block& b) const { return spans_.span(b); }

 private:
  bool counts_as_prev(const model::Block& b) const;

  const drag::BoundsMap& bounds_;
  gui::Point p_;
  std::unordered_set<BlockId> none_;
  drag::Walk spans_;
};

}  // namespace editor::gap
