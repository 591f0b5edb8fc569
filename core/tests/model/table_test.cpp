/*
 * Tests the table grid, where each slot holds either a visible cell with its spans or a covered
 * marker under another cell's span. repair turns arbitrary rows, widths and spans into a valid
 * grid, and the editing, moving and merging operations must leave one behind as well. grid builds
 * tables whose text records each cell's first position, so text shows where content went, shape
 * shows the spans, and expect_valid checks the invariants. The last tests cover copies that share
 * rows until one of them is changed.
 */
#include "model/table.h"

#include <gtest/gtest.h>

using model::Block;
using model::CellPos;
using model::CellRange;
using model::Table;
using model::TableCell;

namespace {

// The spans come in the order colspan, rowspan, the reverse of the order in PlacedCell.
TableCell text_cell(const std::string& s, uint32_t colspan = 1, uint32_t rowspan = 1) {
  TableCell c;
  c.blocks.push_back(Block::paragraph(s));
  c.colspan = colspan;
  c.rowspan = rowspan;
  return c;
}

// A rows x cols table whose cells hold "r,c".
Table grid(size_t rows, size_t cols) {
  Table t;
  // Widths and rows agree and every span is 1, so the result is valid without repair.
  t.widths.assign(cols, 100.0f);
  for (size_t r = 0; r < rows; ++r) {
    t.rows.emplace_back();
    for (size_t c = 0; c < cols; ++c)
      t.rows.back().push_back(text_cell(std::to_string(r) + "," + std::to_string(c)));
  }
  return t;
}

// Joins the cell's blocks with "|", which makes the order of merged content visible. Empty
// paragraphs at the front leave no mark. The slot must exist, since the indices are not checked.
std::string text(const Table& t, size_t r, size_t c) {
  std::string out;
  for (const Block& b : t.rows[r][c].blocks) {
    if (!out.empty()) out += "|";
    out += b.text.text;
  }
  return out;
}

// The grid as spans per slot: "cxr" for visible cells, "." for covered ones.
std::string shape(const Table& t) {
  // Nothing separates the cells of a row: a 2 by 2 table merged into one cell reads "2x2./../",
  // and two single cells read "1x11x1/".
  std::string out;
  for (const auto& row : t.rows) {
    for (const TableCell& c : row)
      out += c.is_covered() ? std::string(".")
                            : std::to_string(c.colspan) + "x" + std::to_string(c.rowspan);
    out += "/";
  }
  return out;
}

// Checks the invariants repair establishes.
void expect_valid(const Table& t) {
  // A failed ASSERT leaves only this helper, and the calling test goes on.
  ASSERT_FALSE(t.rows.empty());
  ASSERT_FALSE(t.widths.empty());
  // Counts the visible cells that claim each slot. All ones means that spans neither overlap nor
  // leave a gap: 0 would be a covered marker without an owner, 2 an overlap.
  std::vector<std::vector<int>> owner(t.rows.size(), std::vector<int>(t.widths.size(), 0));
  for (size_t r = 0; r < t.rows.size(); ++r) {
    ASSERT_EQ(t.rows[r].size(), t.widths.size());
    for (size_t c = 0; c < t.widths.size(); ++c) {
      const TableCell& cell = t.rows[r][c];
      if (cell.is_covered()) {
        EXPECT_TRUE(cell.blocks.empty());
        EXPECT_EQ(cell.rowspan, 0u);
        continue;
      }
      // These bounds must hold before the loops below, which use the spans to index owner.
      ASSERT_GE(cell.rowspan, 1u);
      ASSERT_LE(r + cell.rowspan, t.rows.size());
      ASSERT_LE(c + cell.colspan, t.widths.size());
      for (size_t rr = r; rr < r + cell.rowspan; ++rr)
        for (size_t cc = c; cc < c + cell.colspan; ++cc) ++owner[rr][cc];
    }
  }
  for (const auto& row : owner)
    for (int n : row) EXPECT_EQ(n, 1);
  EXPECT_LE(t.header_rows, t.rows.size());
}

}  // namespace

TEST(TableRepair, EmptyTableGetsOneCell) {
  Table t;
  // More header rows than rows: the count is cut to the single row that repair creates.
  t.header_rows = 3;
  t.repair();
  EXPECT_EQ(t.widths, std::vector<float>{100.0f});
  ASSERT_EQ(t.rows.size(), 1u);
  ASSERT_EQ(t.rows[0].size(), 1u);
  EXPECT_EQ(t.rows[0][0].blocks.size(), 1u);
  EXPECT_EQ(t.header_rows, 1u);
}

TEST(TableRepair, PadsShortRowsAndWidths) {
  Table t = grid(2, 3);
  t.rows[1].pop_back();
  // The longer of the widths and the rows decides the column count. One width against a row of
  // three cells gives two more widths of 100, and four widths against one cell give three more
  // cells.
  t.widths = {50};
  t.repair();
  expect_valid(t);
  EXPECT_EQ(t.widths, (std::vector<float>{50, 100, 100}));
  EXPECT_EQ(text(t, 1, 2), "");

  Table wide = grid(2, 1);
  wide.widths = {1, 2, 3, 4};
  wide.repair();
  expect_valid(wide);
  EXPECT_EQ(wide.rows[0].size(), 4u);
}

TEST(TableRepair, SpansAreTrimmedAndEarlierCellsWin) {
  Table t = grid(2, 2);
  // The span is cut from 3 to the 2 columns that exist and then covers (0,1), whose content goes.
  t.rows[0][0].colspan = 3;  // wider than the table
  t.repair();
  EXPECT_EQ(shape(t), "2x1./1x11x1/");

  Table o = grid(3, 3);
  o.rows[0][1].rowspan = 2;  // covers (1,1)
  o.rows[1][0].colspan = 3;  // would cover (1,1) too: cut before it
  o.repair();
  expect_valid(o);
  EXPECT_EQ(o.rows[1][0].colspan, 1u);
  EXPECT_EQ(text(o, 1, 2), "1,2");
  EXPECT_TRUE(o.rows[1][1].is_covered());  // content under the span is dropped

  Table h = grid(3, 2);
  h.rows[1][1].rowspan = 2;
  // Cells claim slots in reading order, not in the order the spans were set, so (0,0) wins over
  // the span of (1,1).
  h.rows[0][0].rowspan = 3;
  h.rows[0][0].colspan = 2;  // covers everything: later cells vanish
  h.repair();
  EXPECT_EQ(shape(h), "2x3./../../");
}

TEST(TableRepair, OrphanCoveredMarkerBecomesEmptyCell) {
  Table t = grid(2, 2);
  // No cell comes before (0,0), so nothing can cover it and the marker has to become a real cell.
  t.rows[0][0] = TableCell::covered();
  t.rows[1][1] = TableCell::covered();
  t.repair();
  expect_valid(t);
  EXPECT_FALSE(t.rows[0][0].is_covered());
  EXPECT_EQ(t.rows[0][0].blocks.size(), 1u);
  EXPECT_FALSE(t.rows[1][1].is_covered());
}

TEST(TableRepair, HostileSizesStayBounded) {
  // A huge width list with one short row must not build a huge grid.
  Table t;
  t.widths.assign(5'000'000, 100.0f);
  // Each span fits in 32 bits, but two of them added in 32 bits would wrap around.
  t.rows = {{text_cell("a", 4'000'000'000u, 4'000'000'000u)}};
  t.repair();
  expect_valid(t);
  EXPECT_LE(t.rows.size() * t.widths.size(), model::MAX_TABLE_CELLS);
  EXPECT_LE(t.rows[0][0].colspan, model::MAX_TABLE_SPAN);
  EXPECT_EQ(text(t, 0, 0), "a");

  // Many rows and one long row: columns are cut, rows kept.
  Table tall;
  tall.rows.resize(50'000);
  for (auto& row : tall.rows) row.push_back(TableCell::covered());
  // Padding every row to the longest would need 50,000 x 10,000 slots, which is 500 million.
  tall.rows[0].resize(10'000, TableCell::covered());
  tall.repair();
  EXPECT_EQ(tall.rows.size(), 50'000u);
  // The input itself holds 49,999 + 10,000 cells, just under the 60,000 allowed on top of the
  // limit.
  EXPECT_LE(tall.rows.size() * tall.widths.size(), 60'000u + model::MAX_TABLE_CELLS);

  // Inserting a row far past the end appends exactly one.
  Table small = grid(2, 2);
  small.insert_row(1'000'000'000);
  EXPECT_EQ(small.rows.size(), 3u);
}

TEST(TableQueries, CellsOriginExpand) {
  Table t = grid(3, 3);
  // The cell at (0,1) now also owns (0,2), (1,1) and (1,2), and the expectations below follow from
  // that.
  t.rows[0][1].colspan = 2;
  t.rows[0][1].rowspan = 2;
  t.repair();
  EXPECT_EQ(t.cells(), (std::vector<CellPos>{{0, 0}, {0, 1}, {1, 0}, {2, 0}, {2, 1}, {2, 2}}));
  // Ranges are first row, first column, last row, last column, both ends included. Slot (1,1) is
  // covered and its owner (0,1) lies outside the range, so neither is listed.
  EXPECT_EQ(t.cells_in(CellRange{1, 0, 2, 1}), (std::vector<CellPos>{{1, 0}, {2, 0}, {2, 1}}));
  EXPECT_EQ(t.origin(1, 2), (CellPos{0, 1}));
  EXPECT_EQ(t.origin(2, 2), (CellPos{2, 2}));
  // Slot (1,1) belongs to the cell at (0,1), so the range grows up to row 0 and right to column 2.
  EXPECT_EQ(t.expand(CellRange{1, 0, 1, 1}), (CellRange{0, 0, 1, 2}));
  EXPECT_EQ(t.expand(CellRange{2, 2, 2, 2}), (CellRange{2, 2, 2, 2}));
  EXPECT_EQ(t.expand(CellRange{2, 1, 1, 1}), (CellRange{2, 1, 1, 1}));  // empty range
  EXPECT_TRUE((CellRange{1, 1, 2, 2}).contains(2, 1));
  EXPECT_FALSE((CellRange{1, 1, 2, 2}).contains(0, 1));
}

TEST(TableCells, TakeAndPutRoundTrip) {
  Table t = grid(2, 3);
  t.rows[0][0].colspan = 2;
  t.repair();
  Table before = t;
  // Taking the cells empties the rows but leaves the widths, so put_cells needs only the row
  // count. Of the six slots one is covered, which leaves five cells. The blocks keep their ids on
  // the way, or the final comparison would fail.
  auto cells = t.take_cells();
  EXPECT_TRUE(t.rows.empty());
  ASSERT_EQ(cells.size(), 5u);
  EXPECT_EQ(cells[0].colspan, 2u);
  t.put_cells(2, std::move(cells));
  EXPECT_EQ(t, before);

  // Entries out of the grid or with zero spans are dropped; later ones win.
  Table u = grid(1, 2);
  std::vector<model::PlacedCell> list;
  // The numbers are row, column, rowspan and colspan, so this cell is two columns wide.
  list.push_back({0, 0, 1, 2, text_cell("wide")});
  list.push_back({0, 1, 1, 1, text_cell("later")});
  list.push_back({5, 0, 1, 1, text_cell("gone")});
  // Its zero rowspan has it dropped; otherwise it would compete with "wide" for (0,0).
  list.push_back({0, 0, 0, 1, text_cell("zero")});
  u.take_cells();
  u.put_cells(1, std::move(list));
  expect_valid(u);
  EXPECT_EQ(text(u, 0, 0), "wide");
  EXPECT_EQ(u.rows[0][0].colspan, 2u);  // the earlier cell keeps its span
  EXPECT_TRUE(u.rows[0][1].is_covered());
}

TEST(TableEdit, InsertRowAndColumn) {
  Table t = grid(2, 3);
  t.rows[0][0].colspan = 2;
  t.repair();

  Table inside = t;
  // Column 1 lies strictly inside the span over columns 0 and 1, so that cell grows to 3. Row 1
  // has no span there and gets an empty cell, which pushes "1,1" to column 2.
  inside.insert_col(1);  // inside the merged cell: widened
  expect_valid(inside);
  EXPECT_EQ(inside.widths.size(), 4u);
  EXPECT_EQ(inside.rows[0][0].colspan, 3u);
  EXPECT_EQ(text(inside, 1, 1), "");
  EXPECT_EQ(text(inside, 1, 2), "1,1");

  Table edge = t;
  edge.insert_col(0);  // at its left edge: moved right
  EXPECT_EQ(edge.rows[0][1].colspan, 2u);
  EXPECT_EQ(text(edge, 0, 1), "0,0");

  Table past = t;
  // An index past the end is cut to the column count, so the new column goes last with the default
  // width.
  past.insert_col(99);
  EXPECT_EQ(past.widths.size(), 4u);
  EXPECT_EQ(past.widths.back(), 100.0f);

  Table rows = grid(3, 1);
  rows.rows[0][0].rowspan = 2;
  rows.repair();
  // The same rule for rows: the span of 2 grows to 3, and "2,0" moves from row 2 to row 3.
  rows.insert_row(1);
  expect_valid(rows);
  EXPECT_EQ(rows.rows[0][0].rowspan, 3u);
  EXPECT_EQ(text(rows, 3, 0), "2,0");
}

TEST(TableEdit, DeleteRowsAndColumns) {
  Table t = grid(4, 2);
  t.rows[0][0].rowspan = 3;
  t.repair();

  Table middle = t;
  // The end is exclusive, so only row 1 goes. It lies inside the span, which shrinks from 3 to 2.
  middle.delete_rows(1, 2);
  expect_valid(middle);
  EXPECT_EQ(middle.rows.size(), 3u);
  EXPECT_EQ(middle.rows[0][0].rowspan, 2u);
  EXPECT_EQ(text(middle, 2, 0), "3,0");

  Table all = t;
  // The whole span is deleted with its rows, so the old row 3 is all that remains.
  all.delete_rows(0, 3);
  expect_valid(all);
  EXPECT_EQ(all.rows.size(), 1u);
  EXPECT_EQ(text(all, 0, 0), "3,0");

  Table nothing = t;
  // An empty range and one that starts past the last row both leave the table unchanged.
  nothing.delete_rows(2, 2);
  nothing.delete_rows(7, 9);
  EXPECT_EQ(nothing, t);

  Table every = t;
  every.header_rows = 1;
  // A table cannot end up without rows: deleting them all leaves one row, and the header count
  // still fits it.
  every.delete_rows(0, 100);
  expect_valid(every);
  EXPECT_EQ(every.rows.size(), 1u);
  EXPECT_EQ(every.header_rows, 1u);

  Table cols = grid(2, 3);
  cols.widths = {1, 2, 3};
  cols.delete_cols(0, 2);
  expect_valid(cols);
  EXPECT_EQ(cols.widths, std::vector<float>{3});
  EXPECT_EQ(text(cols, 1, 0), "1,2");
}

TEST(TableEdit, Reordered) {
  using V = std::vector<size_t>;
  // The arguments are the count, the start and exclusive end of the moved items, and the target
  // gap, counted in the old order. Items 1 and 2 go before old item 4, so 3 moves ahead of them.
  EXPECT_EQ(model::reordered(5, 1, 3, 4), (V{0, 3, 1, 2, 4}));
  EXPECT_EQ(model::reordered(5, 1, 3, 5), (V{0, 3, 4, 1, 2}));
  EXPECT_EQ(model::reordered(5, 1, 3, 0), (V{1, 2, 0, 3, 4}));
  // A gap inside the moved items changes nothing.
  EXPECT_EQ(model::reordered(5, 1, 3, 2), (V{0, 1, 2, 3, 4}));
  EXPECT_EQ(model::reordered(3, 2, 9, 0), (V{2, 0, 1}));  // end past n is clipped
}

TEST(TableEdit, MoveRowsAndColumns) {
  Table t = grid(3, 3);
  t.widths = {1, 2, 3};
  t.move_rows(2, 3, 0);
  EXPECT_EQ(text(t, 0, 0), "2,0");
  // Widths move with their columns: the first goes to the end, and {1, 2, 3} becomes {2, 3, 1}.
  t.move_cols(0, 1, 3);
  EXPECT_EQ(t.widths, (std::vector<float>{2, 3, 1}));
  EXPECT_EQ(text(t, 0, 2), "2,0");

  // A move that breaks a merged cell apart leaves a valid grid.
  Table m = grid(3, 1);
  m.rows[0][0].rowspan = 2;
  m.repair();
  // The old rows end up in the order 0, 2, 1, so "2,0" lands right below the merged cell. The span
  // has to be cut to 1, or it would swallow that row. The slot it used to cover becomes an empty
  // cell in the last row.
  m.move_rows(1, 2, 3);
  expect_valid(m);
  EXPECT_EQ(m.rows[0][0].rowspan, 1u);
  EXPECT_EQ(text(m, 1, 0), "2,0");  // the row moved in under it survives
  EXPECT_EQ(text(m, 2, 0), "");

  Table whole = grid(3, 1);
  whole.rows[0][0].rowspan = 2;
  whole.repair();
  whole.move_rows(0, 2, 3);  // the merged rows move together
  EXPECT_EQ(shape(whole), "1x1/1x2/./");
  EXPECT_EQ(text(whole, 1, 0), "0,0");

  Table c = grid(1, 3);
  c.rows[0][0].colspan = 2;
  c.repair();
  // The columns end up in the order 0, 2, 1. This separates the two halves of the merged cell, so
  // its span drops to 1 and "0,2" stays visible.
  c.move_cols(2, 3, 1);
  expect_valid(c);
  EXPECT_EQ(c.rows[0][0].colspan, 1u);
  EXPECT_EQ(text(c, 0, 1), "0,2");
}

TEST(TableMerge, MergeCollectsContent) {
  Table single = grid(2, 2);
  Table before = single;
  // A range of one single cell is no merge, so even the block ids stay the same.
  single.merge(CellRange{0, 0, 0, 0});
  EXPECT_EQ(single, before);

  Table four = grid(2, 2);
  for (auto& row : four.rows)
    for (auto& c : row) c.blocks = {Block::paragraph("")};
  four.rows[1][1].blocks = {Block::paragraph("only")};
  four.rows[0][0].bg = "red";
  four.merge(CellRange{0, 0, 1, 1});
  expect_valid(four);
  EXPECT_EQ(shape(four), "2x2./../");
  EXPECT_EQ(text(four, 0, 0), "only");
  // The merged cell keeps the background of its top left cell.
  EXPECT_EQ(four.rows[0][0].bg, "red");

  Table empties = grid(1, 3);
  for (auto& c : empties.rows[0]) c.blocks = {Block::paragraph("")};
  model::BlockId old = empties.rows[0][0].blocks[0].id;
  // With nothing but empty paragraphs to collect, the merged cell gets one new paragraph instead
  // of three old ones.
  empties.merge(CellRange{0, 0, 0, 2});
  ASSERT_EQ(empties.rows[0][0].blocks.size(), 1u);
  EXPECT_NE(empties.rows[0][0].blocks[0].id, old);  // a new paragraph

  // The range grows to whole cells: merging a slot of a merged cell with its
  // neighbour takes the whole merged cell.
  Table grow = grid(3, 3);
  grow.rows[0][1].rowspan = 2;
  grow.repair();
  // Slot (1,1) is under the cell at (0,1), so the range grows to rows 0 and 1. The merged cell
  // starts at (0,0), and the content is joined in reading order, each cell once.
  grow.merge(CellRange{1, 0, 1, 1});
  expect_valid(grow);
  EXPECT_EQ(grow.rows[0][0].colspan, 2u);
  EXPECT_EQ(grow.rows[0][0].rowspan, 2u);
  EXPECT_EQ(text(grow, 0, 0), "0,0|0,1|1,0");
}

TEST(TableMerge, UnmergeRestoresSingleCells) {
  Table t = grid(3, 3);
  t.merge(CellRange{0, 0, 1, 1});
  // Unmerging does not hand the content back: all of it stays in the top left cell and the freed
  // slots get empty cells.
  t.unmerge(0, 0);
  expect_valid(t);
  EXPECT_EQ(shape(t), "1x11x11x1/1x11x11x1/1x11x11x1/");
  EXPECT_EQ(text(t, 0, 0), "0,0|0,1|1,0|1,1");
  EXPECT_EQ(text(t, 1, 1), "");

  // A covered slot is left alone rather than becoming an overlapping cell.
  Table m = grid(2, 2);
  m.merge(CellRange{0, 0, 1, 1});
  Table before = m;
  m.unmerge(1, 1);
  EXPECT_EQ(m, before);
}

namespace table_test {

// Copies share their rows; every way of changing one copy leaves the other as it was.
TEST(TableRowsSharing, ChangingACopyLeavesTheOriginal) {
  struct Case {
    const char* name;
    // A plain function pointer is enough because the lambdas below capture nothing.
    void (*change)(Table&);
  };
  const Case cases[] = {
      {"cell text", [](Table& t) { t.rows[1][0].blocks[0].text = model::RichText::plain("x"); }},
      {"row through a loop", [](Table& t) { for (auto& row : t.rows) row[1].bg = "red"; }},
      {"insert row", [](Table& t) { t.insert_row(1); }},
      {"delete rows", [](Table& t) { t.delete_rows(0, 2); }},
      {"move rows", [](Table& t) { t.move_rows(2, 3, 0); }},
      {"merge", [](Table& t) { t.merge({0, 0, 1, 1}); }},
      {"erase and resize", [](Table& t) {
         // Erasing leaves two rows, and resize then fills up to five with copies of the first of
         // them.
         t.rows.erase(t.rows.begin());
         t.rows.resize(5, t.rows.front());
       }},
  };
  const Table original = grid(3, 2);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Table kept = original;
    Table changed = original;
    // Makes sure the rows really are shared before the change, as the test would prove nothing
    // otherwise.
    EXPECT_TRUE(kept.rows.same_row(1, original.rows, 1));
    c.change(changed);
    EXPECT_FALSE(changed == kept);
    EXPECT_EQ(kept, original);
    ASSERT_EQ(kept.rows.size(), 3u);
    // The original shares rows with both copies, so a change leaking through would alter it as
    // well and the comparison above could still pass. The expected text is therefore built from
    // the indices.
    for (size_t r = 0; r < 3; ++r)
      for (size_t col = 0; col < 2; ++col)
        EXPECT_EQ(text(kept, r, col), std::to_string(r) + "," + std::to_string(col));
  }
}

TEST(TableRowsSharing, OnlyTheChangedRowIsCopied) {
  const Table original = grid(4, 2);
  Table t = original;
  // Mutable access to one row separates that row alone; the other three stay shared with the
  // original.
  t.rows[2][1].blocks[0].text = model::RichText::plain("typed");
  for (size_t r = 0; r < 4; ++r) EXPECT_EQ(t.rows.same_row(r, original.rows, r), r != 2) << r;
  // The const reference selects read-only iteration. A loop over t.rows itself would use the
  // mutable access that changes go through.
  const Table& seen = t;
  for (const auto& row : seen.rows) (void)row;  // reading shares on
  EXPECT_TRUE(t.rows.same_row(0, original.rows, 0));
}

}  // namespace table_test
