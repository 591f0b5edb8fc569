#pragma once
// The table-cell selection of the editing engine, and walks over the
// blocks of table cells.

#include <cstddef>
#include <cstdint>
#include <optional>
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

// One cell of one table.
struct CellAt {
  model::BlockId table = 0;
  std::size_t row = 0;
  std::size_t col = 0;

  friend bool operator==(const CellAt&, const CellAt&) = default;
};

// Text blocks (paragraphs, headings, list items, to-dos, code) of a block
// list at any depth, in document order; the cells of tables row-major.
std::vector<model::BlockId> text_blocks(const std::vector<model::Block>& blocks);
// Text blocks of the visible cells of the first row, left to right.
std::vector<model::BlockId> first_row_text(const model::Table& table);
// The first place for the caret in a block list: looks only at the first
// block and into containers and tables from there.
std::optional<model::BlockId> first_leaf(const std::vector<model::Block>& blocks);

}  // namespace editor::table_ops
