#include "model/table.h"

namespace model {

TableCell TableCell::empty() {
  TableCell c;
  c.blocks.emplace_back();
  return c;
}

TableCell TableCell::covered() {
  TableCell c;
  c.colspan = 0;
  c.rowspan = 0;
  return c;
}

bool operator==(const TableCell& a, const TableCell& b) {
  return a.blocks == b.blocks && a.bg == b.bg && a.valign == b.valign && a.colspan == b.colspan &&
         a.rowspan == b.rowspan;
}

bool operator==(const Table& a, const Table& b) {
  return a.widths == b.widths && a.header_col == b.header_col && a.rows == b.rows &&
         a.header_rows == b.header_rows;
}

void Table::repair() {}
std::vector<CellPos> Table::cells() const { return {}; }
std::vector<CellPos> Table::cells_in(const CellRange&) const { return {}; }
CellPos Table::origin(size_t row, size_t col) const { return {row, col}; }
CellRange Table::expand(CellRange range) const { return range; }
std::vector<PlacedCell> Table::take_cells() { return {}; }
void Table::put_cells(size_t, std::vector<PlacedCell>) {}
void Table::insert_row(size_t) {}
void Table::insert_col(size_t) {}
void Table::delete_rows(size_t, size_t) {}
void Table::delete_cols(size_t, size_t) {}
void Table::move_rows(size_t, size_t, size_t) {}
void Table::move_cols(size_t, size_t, size_t) {}
void Table::merge(const CellRange&) {}
void Table::unmerge(size_t, size_t) {}
std::vector<size_t> reordered(size_t n, size_t, size_t, size_t) {
  std::vector<size_t> v(n);
  for (size_t i = 0; i < n; ++i) v[i] = i;
  return v;
}

}  // namespace model
