/*
 * Runs the engine's table operations on small tables held in memory and checks what each leaves
 * behind: cells, selection, caret and number of undo steps. A typical test builds a block, notes
 * its ids while it can still reach them, moves it into a document owned by a Core, selects cells,
 * calls one operation and reads the table back through the engine. The ids survive that move, so
 * they are the link between the built block and the engine's copy. Row and column numbers do not
 * survive an insert, delete or move, so cells are looked up afresh after each operation.
 */
#include <gtest/gtest.h>

#include <limits>
#include <string>

#include "build.h"
#include "engine/core.h"
#include "engine/table_ops.h"

using namespace editor::core;
using namespace build;
using editor::table_ops::CellAt;
using editor::table_ops::CellSel;
using editor::table_ops::CellSelMode;
using model::CellPos;
using model::CellRange;

namespace {

using Ids = std::vector<BlockId>;
using Cells = std::vector<CellPos>;

// rows x cols cells holding one paragraph each, with the text "r,c".
Block grid_table(std::size_t rows, std::size_t cols) {
  // The text records where a cell started, so after a move or a delete the order of the texts
  // shows which rows and columns went where.
  std::vector<std::vector<std::vector<Block>>> cells(rows);
  for (std::size_t r = 0; r < rows; ++r)
    for (std::size_t c = 0; c < cols; ++c) {
      std::vector<Block> list;
      list.push_back(para(std::to_string(r) + "," + std::to_string(c)));
      cells[r].push_back(std::move(list));
    }
  return table(std::move(cells));
}

// The result of get_if is dereferenced unchecked, so the block passed must hold a table; any other
// kind would dereference null.
model::Table& tab(Block& b) { return *b.kind.get_if<model::Table>(); }
const model::Table& tab(const Block& b) { return *b.kind.get_if<model::Table>(); }

// Merges the range into its top-left cell (and repairs).
void merge(Block& b, CellRange r) {
  tab(b).merge(r);
  tab(b).repair();
}

std::string text_at(const Core& c, BlockId t, std::size_t r, std::size_t col) {
  const model::Table* tb = c.table(t);
  if (!tb || r >= tb->rows.size() || col >= tb->rows[r].size() || tb->rows[r][col].blocks.empty()) return "<none>";
  return tb->rows[r][col].blocks.front().text.text;
}

// Texts of column 0, top to bottom.
std::vector<std::string> first_column(const Core& c, BlockId t) {
  // The table pointer is not checked here, so t must name a table that is still in the document.
  std::vector<std::string> out;
  for (std::size_t r = 0; r < c.table(t)->rows.size(); ++r) out.push_back(text_at(c, t, r, 0));
  return out;
}

// Nothing is checked: the table, the slot and a first block in it must exist. Tests that change
// the number of rows assert the new count before they call this.
BlockId cell_block(const Core& c, BlockId t, std::size_t r, std::size_t col) {
  return c.table(t)->rows[r][col].blocks.front().id;
}

// The first row and column are the anchor, the second pair the head. The anchor may lie below or
// to the right of the head; several tests pass them reversed on purpose.
CellSel sel(BlockId t, std::size_t ar, std::size_t ac, std::size_t hr, std::size_t hc,
            CellSelMode mode = CellSelMode::Rect) {
  return CellSel{t, ar, ac, hr, hc, mode};
}

// ---- The selected range ----

TEST(CellSelection, RangeIsClampedModedAndExpanded) {
  // The merged cell takes up rows 0 to 1 and columns 0 to 1, leaving row 2 and column 2 as plain
  // cells around it.
  Block tb = grid_table(3, 3);
  merge(tb, {0, 0, 1, 1});
  BlockId t = tb.id;
  Core c(doc("T", {std::move(tb)}));
  struct Case {
    CellSel s;
    CellRange raw;
    CellRange expanded;
  };
  // Ranges are written top, left, bottom, right, with both ends included. The Rows case takes row
  // 1 whole, {1, 0, 1, 2}, then grows up to row 0 because the merged cell spans both rows. The
  // Cols case has its head row 5 clamped to 2 and does not grow, since column 2 lies outside the
  // merged cell.
  const Case cases[] = {
      {sel(t, 2, 2, 2, 2), {2, 2, 2, 2}, {2, 2, 2, 2}},
      {sel(t, 9, 9, 8, 7), {2, 2, 2, 2}, {2, 2, 2, 2}},  // an anchor left outside is clamped
      // Touching part of the merged cell selects all of it.
      {sel(t, 2, 2, 1, 1), {1, 1, 2, 2}, {0, 0, 2, 2}},
      {sel(t, 1, 2, 1, 0, CellSelMode::Rows), {1, 0, 1, 2}, {0, 0, 1, 2}},
      {sel(t, 0, 2, 5, 2, CellSelMode::Cols), {0, 2, 2, 2}, {0, 2, 2, 2}},
  };
  for (const Case& cs : cases) {
    c.select_cells(cs.s);
    // raw() clamps and applies the mode; growing over merged cells shows up in cell_range() alone,
    // so the two are checked apart.
    EXPECT_EQ(cs.s.raw(*c.table(t)), cs.raw);
    auto range = c.cell_range();
    ASSERT_TRUE(range);
    EXPECT_EQ(range->first, t);
    EXPECT_EQ(range->second, cs.expanded);
  }
  // Slot (0, 1) belongs to the merged cell, so the range grows to the whole table. The merged cell
  // is listed once, at its origin (0, 0), and its covered slots (0, 1), (1, 0) and (1, 1) are left
  // out: six cells from nine slots.
  c.select_cells(sel(t, 0, 1, 2, 2));
  EXPECT_EQ(c.selected_cells(), (Cells{{0, 0}, {0, 2}, {1, 2}, {2, 0}, {2, 1}, {2, 2}}));
  // Addresses are compared: the result points into the engine's own table and is not a copy.
  EXPECT_EQ(c.first_selected_cell(), &c.table(t)->rows[0][0]);
}

TEST(CellSelection, SelectingPlacesTheCaretAndDropsBlocks) {
  Block tb = grid_table(2, 2);
  BlockId t = tb.id;
  Core c(doc("T", {para("p"), std::move(tb)}));
  c.select_block(c.document().blocks[0].id);
  ASSERT_TRUE(c.selection().block_sel);
  // The anchor is the lower left cell, so the caret shows that it follows the anchor (1, 0) and
  // not the top-left corner (0, 0) of the range. Selecting is no edit and takes no undo step.
  c.select_cells(sel(t, 1, 0, 0, 1));
  EXPECT_FALSE(c.selection().block_sel);
  EXPECT_EQ(c.selection().head, (Pos{cell_block(c, t, 1, 0), 0}));
  EXPECT_TRUE(c.undo_stack().empty());
}

TEST(CellSelection, StaleTableMeansNoSelection) {
  auto d = doc("T", {para("p")});
  BlockId p = d.blocks[0].id;
  Core c(std::move(d));
  c.set_cell_sel(sel(p, 0, 0, 0, 0));  // names a paragraph
  // A selection can name a block that is no table. Queries then answer with nothing, and commands
  // leave the document alone.
  EXPECT_FALSE(c.cell_range());
  EXPECT_TRUE(c.selected_cells().empty());
  EXPECT_EQ(c.first_selected_cell(), nullptr);
  EXPECT_FALSE(c.merged_selected());
  EXPECT_TRUE(c.cell_blocks().empty());
  EXPECT_TRUE(c.cell_text_blocks().empty());
  EXPECT_TRUE(c.selected_cells_content().empty());
  c.table_merge();
  c.table_set_bg("red");
  c.table_clear_cells();
  c.table_delete_selected();
  EXPECT_FALSE(c.table_move_selected(0));
  // One look at the stack covers all five commands above, since a step taken by any of them would
  // still be there.
  EXPECT_TRUE(c.undo_stack().empty());
}

TEST(CellSelection, MergedSelected) {
  Block tb = grid_table(3, 3);
  merge(tb, {1, 1, 2, 2});
  BlockId t = tb.id;
  Core c(doc("T", {std::move(tb)}));
  // (2, 2) is a slot covered by the merged cell, and the answer is the cell's origin (1, 1).
  c.select_cells(sel(t, 2, 2, 2, 2));
  EXPECT_EQ(c.merged_selected(), (CellAt{t, 1, 1}));
  c.select_cells(sel(t, 0, 0, 0, 0));
  EXPECT_FALSE(c.merged_selected());  // one plain cell
  // Slot (1, 1) pulls in the whole merged cell, so the range becomes rows 0 to 2 and columns 1 to
  // 2. It then also holds the plain cells (0, 1) and (0, 2), which is why there is no single
  // merged cell to report.
  c.select_cells(sel(t, 0, 1, 1, 1));
  EXPECT_FALSE(c.merged_selected());  // more than one cell
}

// ---- Blocks of the selection ----

TEST(CellBlocks, DirectBlocksAndTextBlocksAtAnyDepth) {
  Block inner = grid_table(1, 2);
  Block tb = table({{{para("a", {bullet("a1")}), image()}, {quote({para("q")}), std::move(inner)}},
                    {{code("c")}, {divider()}}});
  BlockId t = tb.id;
  // This reference reaches into tb, so every id has to be read through it before tb is moved into
  // the document.
  const auto& cells = tab(tb).rows;
  BlockId a = cells[0][0].blocks[0].id, a1 = cells[0][0].blocks[0].children[0].id;
  BlockId img = cells[0][0].blocks[1].id, q = cells[0][1].blocks[0].id;
  BlockId qp = cells[0][1].blocks[0].children[0].id, nested = cells[0][1].blocks[1].id;
  BlockId n0 = tab(cells[0][1].blocks[1]).rows[0][0].blocks[0].id;
  BlockId n1 = tab(cells[0][1].blocks[1]).rows[0][1].blocks[0].id;
  Core c(doc("T", {std::move(tb)}));
  c.select_cells(sel(t, 0, 0, 0, 1));
  // Direct blocks stop at the cell's own list: the nested table counts as one block and the bullet
  // a1 is not listed. The text blocks go down to any depth, pass over the image and the quote
  // itself, and take the quote's paragraph and both nested cells. Row 1 is not selected, so its
  // code block appears in neither list.
  EXPECT_EQ(c.cell_blocks(), (Ids{a, img, q, nested}));
  EXPECT_EQ(c.cell_text_blocks(), (Ids{a, a1, qp, n0, n1}));
  EXPECT_EQ(editor::table_ops::first_row_text(*c.table(t)), (Ids{a, a1, qp, n0, n1}));
}

TEST(FirstLeaf, LooksAtTheFirstBlockOnly) {
  Block tb = grid_table(1, 1);
  BlockId in_table = tab(tb).rows[0][0].blocks[0].id;
  Block q = quote({para("x")});
  BlockId in_quote = q.children[0].id;
  Block empty_quote = quote({});
  BlockId eq = empty_quote.id;
  Block g = grid({column(0.5f, {image()}), column(0.5f, {para("y")})});
  BlockId in_grid = g.children[0].children[0].id;
  Block d = divider();
  BlockId div = d.id;
  struct Case {
    std::vector<Block> list;
    std::optional<BlockId> leaf;
  };
  // An empty list has no leaf, while an empty quote is its own leaf because there is nothing to go
  // down into. A leaf need not hold text: the grid gives its image and the last case its divider.
  // The paragraphs "after" and "z" must never be the answer.
  std::vector<Case> cases;
  cases.push_back({{}, std::nullopt});
  cases.push_back({{std::move(tb), para("after")}, in_table});
  cases.push_back({{std::move(q)}, in_quote});
  cases.push_back({{std::move(empty_quote)}, eq});
  cases.push_back({{std::move(g)}, in_grid});
  cases.push_back({{std::move(d), para("z")}, div});
  for (const Case& cs : cases) EXPECT_EQ(editor::table_ops::first_leaf(cs.list), cs.leaf);
}

// ---- Caret in a cell and Tab ----

TEST(CaretInCell, CoveredSlotsAndClamping) {
  Block tb = grid_table(3, 3);
  merge(tb, {1, 1, 2, 2});
  BlockId t = tb.id;
  Core c(doc("T", {std::move(tb), para("p")}));
  BlockId merged = cell_block(c, t, 1, 1);
  // Slot (2, 2) is covered, so the caret goes to the merged cell that starts at (1, 1). Row 50 is
  // clamped to the last row, 2. A block that is no table gives false and leaves the caret where
  // the call before put it.
  EXPECT_TRUE(c.caret_in_cell(t, 2, 2));
  EXPECT_EQ(c.selection().head, (Pos{merged, 0}));
  EXPECT_TRUE(c.caret_in_cell(t, 50, 0));
  EXPECT_EQ(c.selection().head, (Pos{cell_block(c, t, 2, 0), 0}));
  EXPECT_FALSE(c.caret_in_cell(c.document().blocks[1].id, 0, 0));  // not a table
  EXPECT_EQ(c.selection().head, (Pos{cell_block(c, t, 2, 0), 0}));
}

TEST(CellStep, TabAndShiftTab) {
  Block tb = grid_table(3, 2);
  tab(tb).rows[1][0].blocks.front().text = model::RichText::plain("long text");
  merge(tb, {0, 0, 0, 1});  // row 0: one cell over both columns
  BlockId t = tb.id;
  Core c(doc("T", {para("before"), std::move(tb), para("after")}));
  auto put = [&](std::size_t r, std::size_t col) { c.collapse(Pos{cell_block(c, t, r, col), 0}); };

  // Shift-Tab in the first cell is used up and changes nothing.
  put(0, 0);
  // True means the key was used, even though the caret has nowhere to go.
  EXPECT_TRUE(c.cell_step(false));
  EXPECT_EQ(c.selection().head, (Pos{cell_block(c, t, 0, 0), 0}));
  // Tab skips the slot covered by the merged cell and ends after the text.
  EXPECT_TRUE(c.cell_step(true));
  // Offset 9 is the length of "long text".
  EXPECT_EQ(c.selection().head, (Pos{cell_block(c, t, 1, 0), 9}));
  EXPECT_EQ(c.selection().anchor, c.selection().head);
  // Back into the merged cell: the end of its last block.
  EXPECT_TRUE(c.cell_step(false));
  // The merged cell holds the paragraphs "0,0" and "0,1" one after the other, so the caret belongs
  // at offset 3 of the second.
  EXPECT_EQ(c.selection().head, (Pos{c.table(t)->rows[0][0].blocks.back().id, 3}));
  EXPECT_TRUE(c.undo_stack().empty());

  // Tab in the last cell adds a fourth row and goes to its first cell.
  put(2, 1);
  EXPECT_TRUE(c.cell_step(true));
  // Asserted, not just expected, because the next lines index row 3 directly.
  ASSERT_EQ(c.table(t)->rows.size(), 4u);
  EXPECT_EQ(c.selection().head, (Pos{cell_block(c, t, 3, 0), 0}));
  EXPECT_EQ(text_at(c, t, 3, 1), "");
  EXPECT_EQ(c.undo_stack().size(), 1u);
  EXPECT_FALSE(c.last_checkpoint());

  // Outside a table the key is not used.
  c.collapse(Pos{c.document().blocks[0].id, 0});
  EXPECT_FALSE(c.cell_step(true));
  // A position without a block lies in the title, the other place outside any table.
  c.collapse(Pos{});
  EXPECT_FALSE(c.cell_step(true));
}

TEST(CellStep, LandsOnTheLastStopOfANestedCell) {
  Block inner = grid_table(1, 2);
  BlockId last_inner = tab(inner).rows[0][1].blocks[0].id;
  Block tb = table({{{para("a")}, {para("b"), std::move(inner)}}});
  BlockId t = tb.id;
  Core c(doc("T", {std::move(tb)}));
  c.collapse(Pos{cell_block(c, t, 0, 0), 0});
  EXPECT_TRUE(c.cell_step(true));
  // The cell ends with the nested table, so its last stop is the end of that table's last cell,
  // offset 3 in "0,1".
  EXPECT_EQ(c.selection().head, (Pos{last_inner, 3}));
  // From inside the nested table, Tab moves within that table.
  c.collapse(Pos{last_inner, 0});
  EXPECT_TRUE(c.cell_step(false));
  EXPECT_EQ(c.selection().head.block, c.table(c.cell_of(last_inner)->table)->rows[0][0].blocks[0].id);
}

// ---- Rows and columns ----

TEST(TableInsert, RowsColumnsAndCaret) {
  Block tb = grid_table(2, 2);
  BlockId t = tb.id;
  Core c(doc("T", {std::move(tb)}));
  c.select_cells(sel(t, 0, 0, 1, 1));
  // false inserts a row and true a column. The index is the place the new one takes: at 1 it lands
  // between the old rows 0 and 1, and the caret moves into it.
  c.table_insert(t, false, 1);
  EXPECT_EQ(first_column(c, t), (std::vector<std::string>{"0,0", "", "1,0"}));
  EXPECT_EQ(c.selection().head, (Pos{cell_block(c, t, 1, 0), 0}));
  // The insert drops the cell selection made before it.
  EXPECT_FALSE(c.selection().cell_sel);
  EXPECT_EQ(c.undo_stack().size(), 1u);
  c.table_insert(t, true, 99);  // past the end: the new last column
  ASSERT_EQ(c.table(t)->widths.size(), 3u);
  EXPECT_EQ(text_at(c, t, 0, 2), "");
  EXPECT_EQ(c.selection().head, (Pos{cell_block(c, t, 0, 2), 0}));
  EXPECT_EQ(c.undo_stack().size(), 2u);
  // The id falls back to 0 when the document has a single block. An id that names no table must
  // take no step.
  c.table_insert(c.document().blocks.size() > 1 ? c.document().blocks[1].id : 0, false, 0);  // no table
  EXPECT_EQ(c.undo_stack().size(), 2u);
}

TEST(TableDeleteSelected, SomeRowsOrColumns) {
  Block tb = grid_table(4, 3);
  BlockId t = tb.id;
  Core c(doc("T", {std::move(tb)}));
  c.select_cells(sel(t, 1, 0, 2, 0, CellSelMode::Rows));
  c.table_delete_selected();
  EXPECT_EQ(first_column(c, t), (std::vector<std::string>{"0,0", "3,0"}));
  // The caret goes to the row that now stands where the deleted ones began, index 1.
  EXPECT_EQ(c.selection().head, (Pos{cell_block(c, t, 1, 0), 0}));  // the former row 3
  EXPECT_FALSE(c.selection().cell_sel);
  EXPECT_EQ(c.undo_stack().size(), 1u);

  // Columns 1 and 2 of three go, whichever way round they were selected. Index 1 no longer exists
  // afterwards, so the caret falls back to column 0.
  c.select_cells(sel(t, 0, 2, 0, 1, CellSelMode::Cols));
  c.table_delete_selected();
  EXPECT_EQ(c.table(t)->widths.size(), 1u);
  EXPECT_EQ(c.selection().head, (Pos{cell_block(c, t, 0, 0), 0}));  // the deletion reached the end

  // The rectangle covers the whole table, now two rows by one column, which shows that the mode
  // decides and not the extent.
  c.select_cells(sel(t, 0, 0, 1, 0));  // a rectangle: nothing happens
  c.table_delete_selected();
  EXPECT_EQ(c.table(t)->rows.size(), 2u);
  EXPECT_EQ(c.undo_stack().size(), 2u);
}

TEST(TableDeleteSelected, AllRowsRemoveTheTable) {
  {
    Block tb = grid_table(2, 2);
    BlockId t = tb.id;
    auto d = doc("T", {para("before"), std::move(tb), para("after")});
    BlockId after = d.blocks[2].id;
    Core c(std::move(d));
    // Anchor below head, still both rows. A table with no rows left is removed as a block, the
    // caret goes to the start of the next block, and a single undo brings the table back under the
    // same id.
    c.select_cells(sel(t, 1, 0, 0, 0, CellSelMode::Rows));
    c.table_delete_selected();
    EXPECT_FALSE(c.block(t));
    EXPECT_EQ(c.selection().head, (Pos{after, 0}));
    EXPECT_EQ(c.undo_stack().size(), 1u);
    c.undo();
    EXPECT_TRUE(c.table(t));
  }
  {
    Block tb = grid_table(2, 2);
    BlockId t = tb.id;
    auto d = doc("T", {para("before"), std::move(tb)});
    BlockId before = d.blocks[0].id;
    Core c(std::move(d));
    c.select_cells(sel(t, 0, 0, 0, 1, CellSelMode::Cols));
    c.table_delete_selected();
    EXPECT_FALSE(c.block(t));
    // With nothing after the table the caret goes back to the block before it, at offset 0 and not
    // at the end of its text.
    EXPECT_EQ(c.selection().head, (Pos{before, 0}));  // the table was last: the last stop
  }
}

TEST(TableMoveSelected, RowsToGaps) {
  struct Case {
    std::size_t gap;
    bool moved;
    std::vector<std::string> rows;
    std::size_t first;  // first selected row after the move
  };
  // Rows 2 and 3 of five are moved. A gap is counted in the order before the move, gap g lying
  // above row g, with 5 at the end. Moving to gap 5 leaves 0, 1, 4 in front, so the first moved
  // row lands at 5 - 2 = 3; 99 is clamped to 5. Gaps 2, 3 and 4 touch the selection or lie inside
  // it, so nothing moves and no step is taken.
  const Case cases[] = {
      {0, true, {"2,0", "3,0", "0,0", "1,0", "4,0"}, 0},
      {5, true, {"0,0", "1,0", "4,0", "2,0", "3,0"}, 3},
      {1, true, {"0,0", "2,0", "3,0", "1,0", "4,0"}, 1},
      {99, true, {"0,0", "1,0", "4,0", "2,0", "3,0"}, 3},
      {2, false, {"0,0", "1,0", "2,0", "3,0", "4,0"}, 2},
      {3, false, {"0,0", "1,0", "2,0", "3,0", "4,0"}, 2},
      {4, false, {"0,0", "1,0", "2,0", "3,0", "4,0"}, 2},
  };
  for (const Case& cs : cases) {
    Block tb = grid_table(5, 2);
    BlockId t = tb.id;
    Core c(doc("T", {std::move(tb)}));
    c.select_cells(sel(t, 2, 0, 3, 0, CellSelMode::Rows));
    EXPECT_EQ(c.table_move_selected(cs.gap), cs.moved) << cs.gap;
    EXPECT_EQ(first_column(c, t), cs.rows) << cs.gap;
    EXPECT_EQ(c.undo_stack().size(), cs.moved ? 1u : 0u);
    if (cs.moved) {
      // The selection travels with its rows, so a second move would act on the same ones.
      EXPECT_EQ(c.selection().cell_sel, sel(t, cs.first, 0, cs.first + 1, 0, CellSelMode::Rows));
      EXPECT_EQ(c.selection().head, (Pos{cell_block(c, t, cs.first, 0), 0}));
    }
  }
}

TEST(TableMoveSelected, ColumnsAndRectangles) {
  Block tb = grid_table(2, 3);
  BlockId t = tb.id;
  Core c(doc("T", {std::move(tb)}));
  c.select_cells(sel(t, 0, 2, 0, 2, CellSelMode::Cols));
  EXPECT_TRUE(c.table_move_selected(0));
  // Row 1 is checked although the selection was made in row 0: the whole column has to move.
  EXPECT_EQ(text_at(c, t, 1, 0), "1,2");
  EXPECT_EQ(text_at(c, t, 1, 1), "1,0");
  EXPECT_EQ(c.selection().cell_sel, sel(t, 0, 0, 0, 0, CellSelMode::Cols));
  // This covers all of column 0 but in Rect mode, and a rectangle cannot be moved.
  c.select_cells(sel(t, 0, 0, 1, 0));
  EXPECT_FALSE(c.table_move_selected(3));
}

// ---- Merging and splitting ----

TEST(TableMerge, MergeThenUnmerge) {
  Block tb = grid_table(3, 3);
  BlockId t = tb.id;
  Core c(doc("T", {std::move(tb)}));
  // Selected from the bottom right up; the merged cell still starts at (0, 0).
  c.select_cells(sel(t, 1, 1, 0, 0));
  c.table_merge();
  // m refers into the engine's table, so it is read before table_unmerge changes that table;
  // afterwards the cell is fetched again.
  const model::TableCell& m = c.table(t)->rows[0][0];
  EXPECT_EQ(m.colspan, 2u);
  EXPECT_EQ(m.rowspan, 2u);
  EXPECT_EQ(m.blocks.size(), 4u);  // the contents of all four cells
  EXPECT_EQ(c.selection().cell_sel, sel(t, 0, 0, 0, 0));
  EXPECT_EQ(c.selected_cells(), (Cells{{0, 0}}));
  EXPECT_EQ(c.selection().head, (Pos{cell_block(c, t, 0, 0), 0}));
  EXPECT_EQ(c.undo_stack().size(), 1u);

  c.table_unmerge();
  EXPECT_EQ(c.table(t)->rows[0][0].colspan, 1u);
  // The selection spreads to the four cells the merged one covered, so merging again would need no
  // new selection.
  EXPECT_EQ(c.selection().cell_sel, sel(t, 0, 0, 1, 1));
  EXPECT_EQ(c.selected_cells(), (Cells{{0, 0}, {0, 1}, {1, 0}, {1, 1}}));
  EXPECT_EQ(c.undo_stack().size(), 2u);

  c.select_cells(sel(t, 2, 2, 2, 2));  // one cell: nothing to merge or split
  c.table_merge();
  c.table_unmerge();
  EXPECT_EQ(c.undo_stack().size(), 2u);
}

// ---- Cell looks and contents ----

TEST(TableCells, BackgroundAlignmentAndClearing) {
  Block tb = grid_table(2, 2);
  // The second paragraph makes cell (0, 0) longer than one block, so that clearing has to reduce
  // it to one empty paragraph.
  tab(tb).rows[0][0].blocks.push_back(para("more"));
  BlockId t = tb.id;
  Core c(doc("T", {std::move(tb)}));
  c.select_cells(sel(t, 0, 1, 0, 0));
  c.table_set_bg("red");
  c.table_set_valign("middle");
  EXPECT_EQ(c.table(t)->rows[0][0].bg, "red");
  EXPECT_EQ(c.table(t)->rows[0][1].valign, "middle");
  EXPECT_FALSE(c.table(t)->rows[1][0].bg);
  EXPECT_EQ(c.undo_stack().size(), 2u);
  c.table_set_bg("red");  // the same again: no step
  EXPECT_EQ(c.undo_stack().size(), 2u);
  // No value takes the background away again, from every cell of the selection.
  c.table_set_bg(std::nullopt);
  EXPECT_FALSE(c.table(t)->rows[0][1].bg);

  c.table_clear_cells();
  const auto& row = c.table(t)->rows[0];
  ASSERT_EQ(row[0].blocks.size(), 1u);
  EXPECT_EQ(text_at(c, t, 0, 0), "");
  EXPECT_EQ(text_at(c, t, 0, 1), "");
  EXPECT_EQ(row[1].valign, "middle");  // looks stay
  EXPECT_EQ(text_at(c, t, 1, 0), "1,0");
  EXPECT_TRUE(c.selection().cell_sel);
  // The anchor was (0, 1), right of the head, so the caret does not go to the range's first cell.
  EXPECT_EQ(c.selection().head, (Pos{cell_block(c, t, 0, 1), 0}));  // the anchor cell
  std::size_t steps = c.undo_stack().size();
  c.table_clear_cells();  // already clear
  EXPECT_EQ(c.undo_stack().size(), steps);
}

TEST(TableSetWidth, NarrowestRoundingAndNoChange) {
  struct Case {
    float width;
    float stored;
  };
  // Widths are rounded to a whole number and kept at 50 or more. Values that are not finite also
  // become 50, so they never reach the stored widths.
  const Case cases[] = {
      {30, 50},
      {120.5f, 121},
      {120.4f, 120},
      {-5, 50},
      {std::numeric_limits<float>::quiet_NaN(), 50},
      {std::numeric_limits<float>::infinity(), 50},
  };
  // A new engine for each case, so that each starts from a width of 100 and must take exactly one
  // step.
  for (const Case& cs : cases) {
    Block tb = grid_table(1, 2);
    BlockId t = tb.id;
    Core c(doc("T", {std::move(tb)}));
    EXPECT_TRUE(c.table_set_width(t, 1, cs.width)) << cs.width;
    EXPECT_EQ(c.table(t)->widths[1], cs.stored) << cs.width;
    EXPECT_EQ(c.table(t)->widths[0], 100.0f);
    EXPECT_EQ(c.undo_stack().size(), 1u);
  }
  Block tb = grid_table(1, 2);
  BlockId t = tb.id;
  Core c(doc("T", {std::move(tb), para("p")}));
  EXPECT_FALSE(c.table_set_width(t, 0, 100.2f));  // rounds to the current width
  EXPECT_FALSE(c.table_set_width(t, 2, 300));     // no such column
  EXPECT_FALSE(c.table_set_width(c.document().blocks[1].id, 0, 300));
  EXPECT_TRUE(c.undo_stack().empty());
}

TEST(TableDistribute, MeanOfAllWidths) {
  Block tb = grid_table(1, 3);
  tab(tb).widths = {100, 150, 201};
  BlockId t = tb.id;
  Core c(doc("T", {std::move(tb)}));
  c.table_distribute(t);
  // The mean is 451 / 3 = 150.33, stored as 150. A second call finds nothing to change and takes
  // no step.
  EXPECT_EQ(c.table(t)->widths, (std::vector<float>{150, 150, 150}));
  EXPECT_EQ(c.undo_stack().size(), 1u);
  c.table_distribute(t);  // already even
  EXPECT_EQ(c.undo_stack().size(), 1u);
  // These widths are above the minimum of 50, so table_set_width stores them as given.
  c.table_set_width(t, 0, 51);
  c.table_set_width(t, 1, 52);
  c.table_set_width(t, 2, 52);
  c.table_distribute(t);  // 51.67 rounds to 52; no minimum here
  EXPECT_EQ(c.table(t)->widths, (std::vector<float>{52, 52, 52}));

  Block odd = grid_table(1, 2);
  // One width that is not a number spoils the mean, so the table is left as it is. The check reads
  // the other width, because NaN never compares equal to itself.
  tab(odd).widths = {100, std::numeric_limits<float>::quiet_NaN()};
  BlockId o = odd.id;
  Core d(doc("T", {std::move(odd)}));
  d.table_distribute(o);
  EXPECT_EQ(d.table(o)->widths[0], 100.0f);
  EXPECT_TRUE(d.undo_stack().empty());
}

TEST(TableHeaders, Toggles) {
  Block tb = grid_table(3, 2);
  tab(tb).header_rows = 2;
  BlockId t = tb.id;
  Core c(doc("T", {std::move(tb)}));
  // Two header rows go to none and then to one: the toggle does not remember the earlier count.
  // Each of the four toggles is a step.
  c.table_toggle_header_row(t);
  EXPECT_EQ(c.table(t)->header_rows, 0u);
  c.table_toggle_header_row(t);
  EXPECT_EQ(c.table(t)->header_rows, 1u);
  c.table_toggle_header_col(t);
  EXPECT_TRUE(c.table(t)->header_col);
  c.table_toggle_header_col(t);
  EXPECT_FALSE(c.table(t)->header_col);
  EXPECT_EQ(c.undo_stack().size(), 4u);
}

// ---- Copying a cell range ----

TEST(SelectedCellsContent, ANewTableOfTheRange) {
  Block tb = grid_table(3, 3);
  tab(tb).header_rows = 1;
  tab(tb).header_col = true;
  tab(tb).widths = {80, 90, 110};
  tab(tb).rows[1][2].bg = "blue";
  merge(tb, {1, 1, 2, 1});
  BlockId t = tb.id;
  Core c(doc("T", {std::move(tb)}));
  c.select_cells(sel(t, 1, 1, 1, 2));  // widens to rows 1..2 over the merged cell
  // Copying must not touch the source, so the whole document is compared and not just the table.
  const model::Document before = c.document();
  std::vector<Block> out = c.selected_cells_content();
  EXPECT_EQ(c.document(), before);
  ASSERT_EQ(out.size(), 1u);
  const model::Table* copy = out[0].kind.get_if<model::Table>();
  ASSERT_TRUE(copy);
  // The widths are those of columns 1 and 2. The merged cell from (1, 1) becomes the copy's (0, 0)
  // and keeps its row span of 2.
  EXPECT_EQ(copy->widths, (std::vector<float>{90, 110}));
  ASSERT_EQ(copy->rows.size(), 2u);
  EXPECT_EQ(copy->rows[0][0].rowspan, 2u);
  EXPECT_EQ(copy->rows[0][1].bg, "blue");
  EXPECT_EQ(copy->rows[0][1].blocks[0].text.text, "1,2");
  EXPECT_EQ(copy->header_rows, 0u);  // the range starts in row 1
  EXPECT_FALSE(copy->header_col);
  // The copy and its blocks get new ids; otherwise putting it into the same document would give
  // two blocks one id.
  EXPECT_NE(out[0].id, t);
  EXPECT_NE(copy->rows[0][1].blocks[0].id, cell_block(c, t, 1, 2));

  c.select_cells(sel(t, 0, 0, 0, 0));
  out = c.selected_cells_content();
  // The pointer is fetched again because the assignment replaced the blocks it pointed into. This
  // range starts in row 0 and column 0, so both header settings carry over.
  copy = out[0].kind.get_if<model::Table>();
  EXPECT_EQ(copy->header_rows, 1u);
  EXPECT_TRUE(copy->header_col);
}

// ---- Tables around a block ----

TEST(TableQueries, CellOfScopeAndEnclosing) {
  Block inner = grid_table(1, 1);
  BlockId it = inner.id;
  BlockId deep = tab(inner).rows[0][0].blocks[0].id;
  // W has one row of two cells: the first holds a, the second holds b and the inner table, whose
  // one cell holds deep.
  Block w = table({{{para("a")}, {para("b"), std::move(inner)}}});
  BlockId wt = w.id;
  BlockId a = tab(w).rows[0][0].blocks[0].id;
  auto d = doc("T", {para("out"), std::move(w)});
  BlockId out = d.blocks[0].id;
  Core c(std::move(d));

  EXPECT_EQ(c.cell_of(deep), (CellAt{it, 0, 0}));
  // For a table, cell_of gives the cell around it and not one of its own, so W at the top level
  // has none.
  EXPECT_EQ(c.cell_of(it), (CellAt{wt, 0, 1}));
  EXPECT_EQ(c.cell_of(a), (CellAt{wt, 0, 0}));
  EXPECT_FALSE(c.cell_of(out));
  EXPECT_FALSE(c.cell_of(wt));
  EXPECT_EQ(c.table_scope_at(*c.path(deep)), it);
  EXPECT_FALSE(c.table_scope_at(*c.path(out)));

  // With true, the table given as bound does not count: deep gets the inner table and a gets
  // nothing. With false the answer for deep is W, whether the bound is W or 0. A block that does
  // not lie inside the bound gets no table either way.
  EXPECT_EQ(c.enclosing_table_in(deep, true, wt), it);
  EXPECT_EQ(c.enclosing_table_in(deep, false, wt), wt);
  EXPECT_EQ(c.enclosing_table_in(deep, false, 0), wt);
  EXPECT_FALSE(c.enclosing_table_in(a, true, wt));  // no table between a and W
  EXPECT_FALSE(c.enclosing_table_in(deep, true, out));
  EXPECT_FALSE(c.enclosing_table_in(out, false, wt));

  // Both calls give the same address for a table, and null for a paragraph.
  EXPECT_EQ(c.table(wt), c.table_mut(wt));
  EXPECT_FALSE(c.table(out));
  EXPECT_FALSE(c.table_mut(out));
}

}  // namespace
