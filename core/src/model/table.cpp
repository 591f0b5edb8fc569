/*
 * Keeps a grid in which a merged cell sits in its top-left slot and the other slots it spans hold
 * covered placeholders. Inserting and deleting rows or columns lifts the visible cells out with
 * take_cells, adjusts their positions and spans, and lays them back with put_cells; moves reorder
 * the slots themselves. Both ways end in repair, which clips spans, resolves overlaps and squares
 * the rows to the number of widths. merge and unmerge set spans and placeholders directly without
 * calling repair, so they have to leave a consistent grid themselves.
 */
#include "model/table.h"

#include <algorithm>

namespace model {

TableCell::TableCell() = default;
TableCell::TableCell(const TableCell&) = default;
TableCell::TableCell(TableCell&&) noexcept = default;
TableCell& TableCell::operator=(const TableCell&) = default;
TableCell& TableCell::operator=(TableCell&&) noexcept = default;
TableCell::~TableCell() = default;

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

TableRows::TableRows(std::vector<TableRow> rows) {
  rows_.reserve(rows.size());
  for (TableRow& r : rows) rows_.emplace_back(std::move(r));
}

TableRows::iterator TableRows::erase(const_iterator first, const_iterator last) {
  const size_t i = first.index();
  rows_.erase(rows_.begin() + static_cast<std::ptrdiff_t>(i),
              rows_.begin() + static_cast<std::ptrdiff_t>(last.index()));
  return {this, i};
}

void TableRows::resize(size_t n, const TableRow& row) {
  if (n <= rows_.size()) {
    rows_.resize(n);
    return;
  }
  rows_.reserve(n);
  while (rows_.size() < n) rows_.emplace_back(row);
}

// Moves rows out by index, so order must stay in range and name each old index at most once; an
// index left out loses its row. reordered supplies a full permutation.
void TableRows::permute(const std::vector<size_t>& order) {
  std::vector<Cow<TableRow>> next;
  next.reserve(order.size());
  for (size_t i : order) next.push_back(std::move(rows_[i]));
  rows_ = std::move(next);
}

bool operator==(const TableRows& a, const TableRows& b) {
  if (a.rows_.size() != b.rows_.size()) return false;
  for (size_t i = 0; i < a.rows_.size(); ++i)
    if (!a.rows_[i].same(b.rows_[i]) && *a.rows_[i] != *b.rows_[i]) return false;
  return true;
}

bool operator==(const Table& a, const Table& b) {
  return a.widths == b.widths && a.header_col == b.header_col && a.rows == b.rows &&
         a.header_rows == b.header_rows;
}

// Walks the slots in reading order. The first cell to claim a slot keeps it, and later cells are
// cut down to what is left.
void Table::repair() {
  size_t cols = std::max<size_t>(widths.size(), 1);
  size_t held = 0;
  for (const auto& row : rows) {
    cols = std::max(cols, row.size());
    held += row.size();
  }
  // Besides giving an empty table a row, this keeps the division by rows.size() below from
  // dividing by zero.
  if (rows.empty()) rows.emplace_back();
  // Padding never makes the grid larger than the bound or than what the
  // table already holds; columns past it are dropped.
  const size_t allowed = std::max(MAX_TABLE_CELLS, held);
  cols = std::max<size_t>(1, std::min(cols, allowed / rows.size()));
  widths.resize(std::min(widths.size(), cols));
  widths.resize(cols, 100.0f);
  for (auto& row : rows) {
    if (row.size() > cols) row.resize(cols);
    while (row.size() < cols) row.push_back(TableCell::empty());
  }

  const size_t nrows = rows.size();
  std::vector<char> covered(nrows * cols, 0);
  auto cov = [&](size_t r, size_t c) -> char& { return covered[r * cols + c]; };
  for (size_t r = 0; r < nrows; ++r) {
    for (size_t c = 0; c < cols; ++c) {
      TableCell& cell = rows[r][c];
      if (cov(r, c)) {
        if (!cell.is_covered() || !cell.blocks.empty() || cell.rowspan != 0 || cell.bg ||
            cell.valign)
          cell = TableCell::covered();
        continue;
      }
      // A placeholder that no cell has claimed would be a hole in the grid, so it becomes a
      // visible empty cell.
      if (cell.is_covered()) cell = TableCell::empty();
      // The width stops at the right edge, at the span limit and at the first slot already
      // claimed. With 3 columns, a cell at column 1 with colspan 5 gets 2, or 1 if column 2 is
      // taken by a cell from above.
      size_t w = std::min<size_t>({cell.colspan, cols - c, MAX_TABLE_SPAN});
      for (size_t k = 1; k < w; ++k)
        if (cov(r, c + k)) {
          w = k;
          break;
        }
      size_t h =
          std::min<size_t>({cell.rowspan == 0 ? 1 : cell.rowspan, nrows - r, MAX_TABLE_SPAN});
      for (size_t rr = r + 1; rr < r + h; ++rr) {
        bool hit = false;
        for (size_t k = 0; k < w && !hit; ++k) hit = cov(rr, c + k);
        if (hit) {
          h = rr - r;
          break;
        }
      }
      cell.colspan = static_cast<uint32_t>(w);
      cell.rowspan = static_cast<uint32_t>(h);
      for (size_t rr = r; rr < r + h; ++rr)
        for (size_t k = 0; k < w; ++k) cov(rr, c + k) = 1;
    }
  }
  header_rows = std::min(header_rows, rows.size());
}

std::vector<CellPos> Table::cells() const {
  std::vector<CellPos> out;
  for (size_t r = 0; r < rows.size(); ++r)
    for (size_t c = 0; c < rows[r].size(); ++c)
      if (!rows[r][c].is_covered()) out.push_back({r, c});
  return out;
}

std::vector<CellPos> Table::cells_in(const CellRange& range) const {
  std::vector<CellPos> out;
  for (const CellPos& p : cells())
    if (range.contains(p.row, p.col)) out.push_back(p);
  return out;
}

// Searches up and to the left for the visible cell whose spans reach the position. With a 2 by 2
// cell at (1, 1), position (2, 2) resolves to (1, 1). If no cell reaches it, the position itself
// comes back, which may lie outside the grid.
CellPos Table::origin(size_t row, size_t col) const {
  if (row >= rows.size()) return {row, col};
  for (size_t r = row + 1; r-- > 0;) {
    const auto& line = rows[r];
    if (line.empty()) continue;
    for (size_t c = std::min(col, line.size() - 1) + 1; c-- > 0;) {
      const TableCell& cell = line[c];
      if (!cell.is_covered() && c + cell.colspan > col && r + cell.rowspan > row) return {r, c};
    }
  }
  return {row, col};
}

// Grows the range until no cell crosses its edge. Each widening can bring in cells that stick out
// elsewhere, so the scan repeats until a full pass changes nothing. Starting with (0, 0) to (0,
// 1), a cell at (0, 1) spanning two rows and two columns extends the range to (1, 2).
CellRange Table::expand(CellRange range) const {
  if (range.bottom < range.top || range.right < range.left) return range;
  if (rows.empty() || widths.empty()) return range;
  // Positions outside the grid have no cell to widen to.
  range.bottom = std::min(range.bottom, rows.size() - 1);
  range.right = std::min(range.right, widths.size() - 1);
  if (range.bottom < range.top || range.right < range.left) return range;
  for (bool changed = true; changed;) {
    changed = false;
    for (size_t r = range.top; r <= range.bottom; ++r)
      for (size_t c = range.left; c <= range.right; ++c) {
        CellPos o = origin(r, c);
        if (o.row >= rows.size() || o.col >= rows[o.row].size()) continue;
        const TableCell& cell = rows[o.row][o.col];
        size_t bottom = o.row + std::max<uint32_t>(cell.rowspan, 1) - 1;
        size_t right = o.col + std::max<uint32_t>(cell.colspan, 1) - 1;
        CellRange next{std::min(range.top, o.row), std::min(range.left, o.col),
                       std::max(range.bottom, bottom), std::max(range.right, right)};
        if (!(next == range)) {
          range = next;
          changed = true;
        }
      }
  }
  return range;
}

// Empties the rows but leaves widths alone, so callers read the row count first and follow with
// put_cells. The spans are copied out because callers adjust those copies, and put_cells writes
// them back into the cells.
std::vector<PlacedCell> Table::take_cells() {
  std::vector<PlacedCell> out;
  for (size_t r = 0; r < rows.size(); ++r)
    for (size_t c = 0; c < rows[r].size(); ++c) {
      TableCell& cell = rows[r][c];
      if (cell.is_covered()) continue;
      uint32_t rs = cell.rowspan, cs = cell.colspan;
      out.push_back(PlacedCell{r, c, rs, cs, std::move(cell)});
    }
  rows.clear();
  return out;
}

// Expects widths to have the new column count already. Each cell marks its rectangle as covered
// and then takes the top-left slot; unclaimed slots become empty cells. Cells placed outside the
// grid are dropped with their content, while spans reaching past it are left for repair to clip.
void Table::put_cells(size_t row_count, std::vector<PlacedCell> list) {
  const size_t cols = widths.size();
  // Never build rows beyond the bound unless cells need them.
  if (cols > 0) {
    size_t needed = 0;
    for (const PlacedCell& e : list)
      if (e.row < row_count) needed = std::max(needed, e.row + 1);
    // needed + 1 leaves room for one blank row after the last cell, even when the cells already
    // use up the bound.
    row_count = std::min(row_count, std::max(MAX_TABLE_CELLS / cols, needed + 1));
  }
  std::vector<std::vector<std::optional<TableCell>>> grid(row_count);
  for (auto& row : grid) row.resize(cols);
  for (PlacedCell& e : list) {
    if (e.row >= row_count || e.col >= cols || e.rowspan < 1 || e.colspan < 1) continue;
    size_t r_end = e.row + std::min<size_t>(e.rowspan, row_count - e.row);
    size_t c_end = e.col + std::min<size_t>(e.colspan, cols - e.col);
    for (size_t r = e.row; r < r_end; ++r)
      for (size_t c = e.col; c < c_end; ++c) grid[r][c] = TableCell::covered();
    e.cell.rowspan = e.rowspan;
    e.cell.colspan = e.colspan;
    grid[e.row][e.col] = std::move(e.cell);
  }
  rows.clear();
  rows.reserve(row_count);
  for (auto& line : grid) {
    std::vector<TableCell> row;
    row.reserve(cols);
    for (auto& slot : line) row.push_back(slot ? std::move(*slot) : TableCell::empty());
    rows.push_back(std::move(row));
  }
  repair();
}

// A cell starting at or below the new row moves down, and one that the row cuts through grows. For
// a cell on rows 1 to 3, at = 2 gives a rowspan of 4, at = 1 moves it to row 2, and at = 4 leaves
// it alone.
void Table::insert_row(size_t at) {
  size_t n = rows.size();
  std::vector<PlacedCell> list = take_cells();
  for (PlacedCell& e : list) {
    if (e.row >= at)
      ++e.row;
    else if (at < e.row + e.rowspan)
      ++e.rowspan;
  }
  put_cells(n + 1, std::move(list));
}

void Table::insert_col(size_t at) {
  at = std::min(at, widths.size());
  size_t n = rows.size();
  std::vector<PlacedCell> list = take_cells();
  for (PlacedCell& e : list) {
    if (e.col >= at)
      ++e.col;
    else if (at < e.col + e.colspan)
      ++e.colspan;
  }
  // This has to happen before put_cells, which takes the column count from widths. The clamp at
  // the top keeps the iterator in range.
  widths.insert(widths.begin() + static_cast<std::ptrdiff_t>(at), 100.0f);
  put_cells(n, std::move(list));
}

namespace {
// Maps both ends of a cell along an axis from which [start, end) is removed.
// Returns false when nothing of the cell is left.
bool shrink(size_t& pos, uint32_t& span, size_t start, size_t end) {
  // Positions inside the removed range collapse onto start. Removing [2, 4), a cell at 1 with span
  // 4 keeps span 2, a cell at 3 with span 3 moves to 2 with span 2, and a cell at 2 with span 2
  // has both ends at 2 and is gone.
  auto m = [&](size_t x) { return x <= start ? x : x < end ? start : x - (end - start); };
  size_t a = m(pos), b = m(pos + span);
  if (b <= a) return false;
  pos = a;
  span = static_cast<uint32_t>(b - a);
  return true;
}
}  // namespace

// A merged cell that loses its top row survives with its content as long as one of its rows
// remains. When no row is left, repair, reached through put_cells, creates a single row of empty
// cells.
void Table::delete_rows(size_t start, size_t end) {
  size_t n = rows.size();
  end = std::min(end, n);
  if (!(start < end)) return;
  std::vector<PlacedCell> kept;
  for (PlacedCell& e : take_cells())
    if (shrink(e.row, e.rowspan, start, end)) kept.push_back(std::move(e));
  put_cells(n - (end - start), std::move(kept));
}

void Table::delete_cols(size_t start, size_t end) {
  size_t n = rows.size();
  end = std::min(end, widths.size());
  if (!(start < end)) return;
  std::vector<PlacedCell> kept;
  for (PlacedCell& e : take_cells())
    if (shrink(e.col, e.colspan, start, end)) kept.push_back(std::move(e));
  // Goes after take_cells and before put_cells, so the shifted columns are laid out against the
  // shortened widths.
  widths.erase(widths.begin() + static_cast<std::ptrdiff_t>(start),
               widths.begin() + static_cast<std::ptrdiff_t>(end));
  put_cells(n, std::move(kept));
}

// The target is an index in the old order: the block lands before the first kept index that is not
// below it. For n = 5, moving [1, 3) to 4 gives 0, 3, 1, 2, 4. A target inside the block changes
// nothing, and one past the end appends the block.
std::vector<size_t> reordered(size_t n, size_t start, size_t end, size_t to) {
  end = std::min(end, n);
  start = std::min(start, end);
  std::vector<size_t> out;
  out.reserve(n);
  bool placed = false;
  for (size_t i = 0; i < n; ++i) {
    if (i >= start && i < end) continue;
    if (!placed && i >= to) {
      for (size_t k = start; k < end; ++k) out.push_back(k);
      placed = true;
    }
    out.push_back(i);
  }
  if (!placed)
    for (size_t k = start; k < end; ++k) out.push_back(k);
  return out;
}

namespace {
// How many positions from i on hold old indices that still follow each
// other, at most `span`: the part of a moved cell that stays together.
uint32_t kept_span(const std::vector<size_t>& order, size_t i, uint32_t span) {
  // In the order 0, 3, 1, 2, 4, a cell from old rows 1 and 2 sits at i = 2 and keeps a span of 2.
  // One from old rows 2 and 3 sits at i = 3 and keeps 1, because 4 follows there instead of 3.
  uint32_t h = 1;
  while (h < span && i + h < order.size() && order[i + h] == order[i] + h) ++h;
  return h;
}
}  // namespace

void Table::move_rows(size_t start, size_t end, size_t to) {
  std::vector<size_t> order = reordered(rows.size(), start, end, to);
  rows.permute(order);
  // A merged cell broken apart by the move keeps only its rows that stayed
  // together, so the repair does not drop the rows moved in under it.
  for (size_t r = 0; r < rows.size(); ++r)
    for (TableCell& cell : rows[r])
      if (!cell.is_covered())
        cell.rowspan = kept_span(order, r, std::max<uint32_t>(cell.rowspan, 1));
  // Placeholders that the move separated from their cell turn into empty cells here.
  repair();
}

void Table::move_cols(size_t start, size_t end, size_t to) {
  std::vector<size_t> order = reordered(widths.size(), start, end, to);
  std::vector<float> w;
  w.reserve(order.size());
  for (size_t i : order) w.push_back(widths[i]);
  widths = std::move(w);
  for (auto& row : rows) {
    std::vector<TableCell> next;
    next.reserve(row.size());
    // A short row is filled up, and slots beyond widths stay at the end, so row[c] below exists
    // for each position in order.
    for (size_t i : order) next.push_back(i < row.size() ? std::move(row[i]) : TableCell::empty());
    for (size_t i = order.size(); i < row.size(); ++i) next.push_back(std::move(row[i]));
    row = std::move(next);
    for (size_t c = 0; c < order.size(); ++c)
      if (!row[c].is_covered()) row[c].colspan = kept_span(order, c, row[c].colspan);
  }
  repair();
}

namespace {
bool has_content(const Block& b) {
  return !b.text.empty() || !b.children.empty() || !b.kind.is_text();
}
}  // namespace

// Gathers the blocks in reading order into the top-left cell, which keeps its other properties. A
// cell with only blank blocks adds nothing, but one with some content hands over its blank blocks
// too. Nothing happens when the widened range holds at most one cell.
void Table::merge(const CellRange& range) {
  CellRange e = expand(range);
  if (e.bottom < e.top || e.right < e.left) return;
  std::vector<CellPos> list = cells_in(e);
  if (list.size() <= 1 || !(list.front() == CellPos{e.top, e.left})) return;
  std::vector<Block> collected;
  for (const CellPos& p : list) {
    TableCell cell = std::move(rows[p.row][p.col]);
    rows[p.row][p.col] = TableCell::covered();
    if (std::any_of(cell.blocks.begin(), cell.blocks.end(), has_content))
      for (Block& b : cell.blocks) collected.push_back(std::move(b));
    if (p.row == e.top && p.col == e.left) {
      cell.blocks.clear();
      rows[p.row][p.col] = std::move(cell);
    }
  }
  // If none of the cells had content, the merged cell still gets one fresh block, as
  // TableCell::empty does.
  if (collected.empty()) collected.emplace_back();
  TableCell& tl = rows[e.top][e.left];
  tl.blocks = std::move(collected);
  tl.colspan = static_cast<uint32_t>(e.right - e.left + 1);
  tl.rowspan = static_cast<uint32_t>(e.bottom - e.top + 1);
}

// The content stays in the top-left cell, and the slots it had covered become empty cells. Both
// ends of the area are computed before the spans are reset to 1.
void Table::unmerge(size_t row, size_t col) {
  if (row >= rows.size() || col >= rows[row].size()) return;
  TableCell& cell = rows[row][col];
  // A covered slot is not a cell of its own: giving it spans would make it
  // visible without content, overlapping the cell above it.
  if (cell.is_covered()) return;
  size_t r_end = std::min(rows.size(), row + cell.rowspan);
  size_t c_end = col + cell.colspan;
  cell.colspan = 1;
  cell.rowspan = 1;
  for (size_t r = row; r < r_end; ++r)
    for (size_t c = col; c < std::min(c_end, rows[r].size()); ++c)
      if (rows[r][c].is_covered()) rows[r][c] = TableCell::empty();
}

}  // namespace model
