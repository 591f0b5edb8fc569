#pragma once
// The table-cell selection of the editing engine.

#include <cstddef>
#include <cstdint>
#include <vector>

#include "model/table.h"

namespace editor::table_ops {

enum class CellSelMode : uint8_t {
  Rect = 0,  // the rectangle spanned by anchor and head
  Rows = 1,  // whole rows from the anchor row to the head row
  Cols = 2,  // whole columns
};

struct CellSel {
  model::BlockId table = 0;
  std::size_t anchor_row = 0;
  std::size_t anchor_col = 0;
  std::size_t head_row = 0;
  std::size_t head_col = 0;
  CellSelMode mode = CellSelMode::Rect;

  // The selected range clamped to the grid, before widening over merged cells.
  model::CellRange raw(const model::Table& table) const;

  friend bool operator==(const CellSel&, const CellSel&) = default;
};

}  // namespace editor::table_ops
