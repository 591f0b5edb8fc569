#pragma once
// The grid of a table block: cells that may span rows and columns.
//
// All indices are zero-based. A visible cell has colspan >= 1 and
// rowspan >= 1 and covers the rectangle that starts at its slot; the slots
// under it hold covered markers (colspan 0, rowspan 0, no content).
//
// Invariants after repair() (and every operation here that ends with it):
//   1. at least one row and one column; every row has widths.size() cells;
//   2. every covered marker lies under exactly one visible cell; visible
//      rectangles do not overlap and stay inside the grid;
//   3. header_rows <= number of rows.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "model/rich_text.h"

namespace model {

struct Block;

// Bounds that keep hostile input (a huge width list, absurd spans) from making
// the repair build a grid of absurd size. Repair caps spans at MAX_TABLE_SPAN
// and never pads the grid beyond MAX_TABLE_CELLS slots (or the number of
// cells the table already holds, when that is larger); columns beyond the
// bound are dropped.
inline constexpr uint32_t MAX_TABLE_SPAN = 1000;
inline constexpr size_t MAX_TABLE_CELLS = 100'000;

struct TableCell {
  std::vector<Block> blocks;
  std::optional<ColorName> bg;
  std::optional<std::string> valign;
  uint32_t colspan = 1;  // 0 marks a covered slot
  uint32_t rowspan = 1;  // 0 in a covered slot

  // One empty paragraph with a fresh identity, spans 1 x 1.
  static TableCell empty();
  // The marker of a slot under another cell's span.
  static TableCell covered();
  bool is_covered() const { return colspan == 0; }

  friend bool operator==(const TableCell& a, const TableCell& b);
};

struct CellPos {
  size_t row = 0;
  size_t col = 0;
  friend bool operator==(const CellPos&, const CellPos&) = default;
};

// Rows top..bottom and columns left..right, both ends included.
struct CellRange {
  size_t top = 0;
  size_t left = 0;
  size_t bottom = 0;
  size_t right = 0;

  bool contains(size_t row, size_t col) const {
    return top <= row && row <= bottom && left <= col && col <= right;
  }
  friend bool operator==(const CellRange&, const CellRange&) = default;
};

// A visible cell taken out of the grid with its position and spans.
struct PlacedCell {
  size_t row = 0;
  size_t col = 0;
  uint32_t rowspan = 1;
  uint32_t colspan = 1;
  TableCell cell;
};

struct Table {
  std::vector<float> widths;                 // one per column; new ones 100.0
  std::vector<std::vector<TableCell>> rows;  // the grid, row by row
  size_t header_rows = 0;
  bool header_col = false;

  size_t row_count() const { return rows.size(); }
  size_t col_count() const { return widths.size(); }

  // Restores the invariants in place. Spans are only ever trimmed; an earlier
  // cell (row-major) wins and content under another cell's span is dropped.
  void repair();
  // Positions of all visible cells, row by row, left to right.
  std::vector<CellPos> cells() const;
  std::vector<CellPos> cells_in(const CellRange& range) const;
  // Position of the visible cell covering the slot (inside the grid).
  CellPos origin(size_t row, size_t col) const;
  // Smallest range containing `range` that no visible cell crosses.
  CellRange expand(CellRange range) const;
  // Takes all visible cells out (row-major); the table is left without rows.
  std::vector<PlacedCell> take_cells();
  // Rebuilds the grid from placed cells (later entries win), then repairs.
  void put_cells(size_t row_count, std::vector<PlacedCell> cells);

  void insert_row(size_t at);
  void insert_col(size_t at);
  void delete_rows(size_t start, size_t end);  // end excluded
  void delete_cols(size_t start, size_t end);  // end excluded
  void move_rows(size_t start, size_t end, size_t to);
  void move_cols(size_t start, size_t end, size_t to);
  // Merges the cells of the expanded range into its top-left cell.
  void merge(const CellRange& range);
  // Splits the cell at (row, col), normally a merged cell's origin.
  void unmerge(size_t row, size_t col);

  friend bool operator==(const Table& a, const Table& b);
};

// New order of 0..n-1 after moving [start, end) in front of the first kept
// index >= to; entry i is the old index now at position i.
std::vector<size_t> reordered(size_t n, size_t start, size_t end, size_t to);

}  // namespace model

#include "model/model.h"
