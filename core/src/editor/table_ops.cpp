// The table-cell selection: the range and the cells it covers.

#include "editor/table_ops.h"

#include <algorithm>

#include "editor/core.h"
#include "editor/detail.h"

namespace editor::table_ops {

// The corners may come in either order and may lie outside the grid. With anchor row 5 and head
// row 1 in a table of 3 rows, top is min(1, 2) = 1 and bottom is min(5, 2) = 2. An empty grid
// gives indexes of 0 although no cell exists there, so cell_range tests for that before it calls
// this.
model::CellRange CellSel::raw(const model::Table& t) const {
  std::size_t rmax = t.rows.empty() ? 0 : t.rows.size() - 1;
  std::size_t cmax = t.widths.empty() ? 0 : t.widths.size() - 1;
  model::CellRange r;
  r.top = std::min(std::min(anchor_row, head_row), rmax);
  r.bottom = std::min(std::max(anchor_row, head_row), rmax);
  r.left = std::min(std::min(anchor_col, head_col), cmax);
  r.right = std::min(std::max(anchor_col, head_col), cmax);
  if (mode == CellSelMode::Rows) {
    r.left = 0;
    r.right = cmax;
  } else if (mode == CellSelMode::Cols) {
    r.top = 0;
    r.bottom = rmax;
  }
  return r;
}

}  // namespace editor::table_ops

namespace editor::core {

std::optional<std::pair<BlockId, model::CellRange>> Core::cell_range() const {
  if (!cell_sel) return std::nullopt;
  const model::Block* b = block(cell_sel->table);
  const model::Table* t = b ? detail::table_of(*b) : nullptr;
  if (!t || t->rows.empty() || t->widths.empty()) return std::nullopt;
  // The mode and the clamping are applied first, then the range is widened, so that the widening
  // works on positions inside the grid.
  return std::make_pair(cell_sel->table, t->expand(cell_sel->raw(*t)));
}

std::vector<model::CellPos> Core::selected_cells() const {
  auto range = cell_range();
  if (!range) return {};
  // cell_range has just found this table, so both lookups are dereferenced without a test.
  return detail::table_of(*block(range->first))->cells_in(range->second);
}

std::vector<BlockId> Core::cell_blocks() const {
  auto range = cell_range();
  if (!range) return {};
  const model::Table* t = detail::table_of(*block(range->first));
  std::vector<BlockId> out;
  // The right edge was clamped by the number of widths, not by the length of this row, so each
  // position is checked before it is read.
  for (const model::CellPos& c : t->cells_in(range->second))
    if (c.row < t->rows.size() && c.col < t->rows[c.row].size())
      for (const model::Block& b : t->rows[c.row][c.col].blocks) out.push_back(b.id);
  return out;
}

}  // namespace editor::core
