/*
 * Exercises selection of whole blocks: which ids a selection covers, how it moves, grows and
 * widens, and what deleting it or pressing Enter on it leaves behind. Each test builds a document,
 * notes the block ids, moves the document into a Core, and then compares the selection with those
 * ids. Text selection (anchor and head) and block selection live side by side in the same Core, so
 * several tests check both. Calls within a test build on the selection the previous call left, so
 * their order matters.
 */
#include <gtest/gtest.h>

#include "build.h"
#include "engine/core.h"

using namespace editor::core;
using namespace build;

namespace {

using Ids = std::vector<BlockId>;

// Reads the id of block i in row r, column c. The block must hold a Table and the indexes must
// exist, as nothing is checked. Call it before the table is moved into a document, since the id
// stays the same there.
BlockId cell_block(const model::Block& table, std::size_t r, std::size_t c, std::size_t i = 0) {
  return table.kind.get_if<model::Table>()->rows[r][c].blocks[i].id;
}

// The selection is given backwards, from the third block to the first, yet the ids come out in
// document order. The kid is not listed because it goes along with its parent.
TEST(BlockSelIds, SiblingsAreListedWithoutTheirChildren) {
  auto d = doc("T", {para("a"), para("b", {para("kid")}), para("c")});
  Ids ids{d.blocks[0].id, d.blocks[1].id, d.blocks[2].id};
  Core c(std::move(d));
  c.set_block_sel(BlockSel{ids[2], ids[0]});
  EXPECT_EQ(c.block_sel_ids(), ids);
  EXPECT_EQ(c.selected_blocks(), ids);
}

// A folded heading brings the blocks it hides: selecting up to the level 2 heading at index 1 also
// takes "hidden" and the level 3 heading, and stops before the level 1 heading at index 4. The
// hidden blocks are siblings, so they must be listed themselves.
TEST(BlockSelIds, FoldsGoWithTheirLastBlock) {
  auto item = bullet("item", {para("kid")});
  item.folded = true;
  auto d = doc("T", {para("a"), heading(2, "h", true), para("hidden"), heading(3, "h3"), heading(1, "next"),
                     std::move(item), para("z")});
  Ids all;
  for (auto& b : d.blocks) all.push_back(b.id);
  Core c(std::move(d));
  c.set_block_sel(BlockSel{all[0], all[1]});
  EXPECT_EQ(c.block_sel_ids(), (Ids{all[0], all[1], all[2], all[3]}));
  c.set_block_sel(BlockSel{all[5], all[5]});
  EXPECT_EQ(c.block_sel_ids(), (Ids{all[5]}));  // its child comes through the item
  // An end that names no block in the document makes the list empty instead of falling back to the
  // other end.
  c.set_block_sel(BlockSel{all[5], 99999999});
  EXPECT_TRUE(c.block_sel_ids().empty());
}

// An image at the end leaves no place for a caret after it, so moving down adds a paragraph, puts
// the caret there and drops the block selection. The added paragraph is one undo step.
TEST(BlockSelMove, DownPastTheEndAddsATrailingParagraph) {
  auto d = doc("T", {para("a"), image()});
  BlockId img = d.blocks[1].id;
  Core c(std::move(d));
  c.select_block(img);
  c.block_sel_move(VDir::Down, false);
  EXPECT_FALSE(c.selection().block_sel);
  ASSERT_EQ(c.document().blocks.size(), 3u);
  EXPECT_EQ(c.selection().head, (Pos{c.document().blocks[2].id, 0}));
  EXPECT_EQ(c.undo_stack().size(), 1u);
  // A second time reuses the empty paragraph.
  c.select_block(c.document().blocks[2].id);
  c.block_sel_move(VDir::Down, false);
  EXPECT_EQ(c.document().blocks.size(), 3u);
}

// The second cell holds a nested table and then "b", so moving down from "a" crosses into the next
// cell and steps over the nested table as one block.
TEST(BlockSelMove, InsideTablesStaysInScope) {
  auto inner = table({{{para("deep")}}});
  BlockId inner_id = inner.id;
  auto t = table({{{para("a")}, {std::move(inner), para("b")}}});
  BlockId a = cell_block(t, 0, 0), b = cell_block(t, 0, 1, 1);
  auto d = doc("T", {std::move(t)});
  Core c(std::move(d));
  c.select_block(a);
  c.block_sel_move(VDir::Down, false);
  EXPECT_EQ(c.selection().block_sel, (BlockSel{inner_id, inner_id}));  // the nested table, not its content
  c.block_sel_move(VDir::Down, false);
  EXPECT_EQ(c.selection().block_sel, (BlockSel{b, b}));
  c.block_sel_move(VDir::Down, false);  // last block of the last cell: nothing
  EXPECT_EQ(c.selection().block_sel, (BlockSel{b, b}));
  // Unlike at the end of the document, moving past the last cell adds no trailing paragraph.
  EXPECT_EQ(c.document().blocks.size(), 1u);
}

// Moving down without extending skips the whole subtree of p, while moving up from q enters it at
// its deepest last block. Extending down from p goes to its child instead, so the two modes do not
// visit the same blocks.
TEST(BlockSelMove, ChildrenSkippedOrSelected) {
  auto d = doc("T", {para("p", {para("kid", {para("grandkid")})}), para("q")});
  BlockId p = d.blocks[0].id, kid = d.blocks[0].children[0].id, grand = d.blocks[0].children[0].children[0].id,
          q = d.blocks[1].id;
  Core c(std::move(d));
  c.select_block(p);
  c.block_sel_move(VDir::Down, false);
  EXPECT_EQ(c.selection().block_sel, (BlockSel{q, q}));
  c.block_sel_move(VDir::Up, false);  // the last visible descendant before it
  EXPECT_EQ(c.selection().block_sel, (BlockSel{grand, grand}));
  c.select_block(p);
  c.block_sel_move(VDir::Down, true);
  EXPECT_EQ(c.selection().block_sel, (BlockSel{p, kid}));
  c.collapse(Pos{});
  c.extend_into_blocks(VDir::Up);  // caret in the title: nothing
  EXPECT_EQ(c.selection().block_sel, (BlockSel{p, kid}));
  // Collapsing the caret left the block selection in place, so it has to be cleared separately
  // before extending from q.
  c.clear_block_sel();
  c.collapse(Pos{q, 0});
  c.extend_into_blocks(VDir::Up);
  EXPECT_EQ(c.selection().block_sel, (BlockSel{q, grand}));
}

// The edge is that of the list holding the caret, so from y the selection stops at z inside the
// callout. The next call starts from z, the end just reached, and y is no longer an end. From the
// title, going to the start still selects the whole top level.
TEST(BlockSelToEdge, EnclosingListOrTopLevel) {
  auto d = doc("T", {para("a"), callout({para("x"), para("y"), para("z")}), para("b")});
  BlockId a = d.blocks[0].id, y = d.blocks[1].children[1].id, z = d.blocks[1].children[2].id,
          x = d.blocks[1].children[0].id, b = d.blocks[2].id;
  Core c(std::move(d));
  c.collapse(Pos{y, 0});
  c.block_sel_to_edge(true);
  EXPECT_EQ(c.selection().block_sel, (BlockSel{y, z}));
  c.block_sel_to_edge(false);
  EXPECT_EQ(c.selection().block_sel, (BlockSel{z, x}));
  c.clear_block_sel();
  c.collapse(Pos{});
  c.block_sel_to_edge(false);
  EXPECT_EQ(c.selection().block_sel, (BlockSel{a, b}));
}

// Columns are passed over in both directions: right from the grid selects the first block of its
// first column, and left from there returns to the grid. On a heading, left and right fold and
// unfold it while it stays selected.
TEST(BlockSelHorizontal, GridsFoldsAndParents) {
  auto g = grid({column(0.5f, {para("left")}), column(0.5f, {para("right")})});
  BlockId gid = g.id, left = g.children[0].children[0].id;
  auto d = doc("T", {std::move(g), heading(1, "h"), para("x")});
  BlockId h = d.blocks[1].id;
  Core c(std::move(d));
  c.select_block(gid);
  c.block_sel_horizontal(HDir::Right);
  EXPECT_EQ(c.selection().block_sel, (BlockSel{left, left}));
  c.block_sel_horizontal(HDir::Left);
  EXPECT_EQ(c.selection().block_sel, (BlockSel{gid, gid}));
  c.select_block(h);
  c.block_sel_horizontal(HDir::Left);
  EXPECT_TRUE(c.block(h)->folded);
  EXPECT_EQ(c.selection().block_sel, (BlockSel{h, h}));
  c.block_sel_horizontal(HDir::Right);
  EXPECT_FALSE(c.block(h)->folded);
}

// Each call widens by one level from what is already selected: the text of "hello" (0 to 5), both
// blocks of its cell, the table, the callout, then the top level. The calls must run in this order
// on one core.
TEST(SelectAll, WidensFromTextToCellTableCalloutDocument) {
  auto t = table({{{para("hello"), para("second")}, {para("other")}}});
  BlockId tid = t.id, hello = cell_block(t, 0, 0), second = cell_block(t, 0, 0, 1);
  auto co = callout({std::move(t)});
  BlockId cid = co.id;
  auto d = doc("T", {para("first"), std::move(co), para("last")});
  BlockId first = d.blocks[0].id, last = d.blocks[2].id;
  Core c(std::move(d));
  c.collapse(Pos{hello, 2});
  c.select_all();
  EXPECT_EQ(c.selection().anchor, (Pos{hello, 0}));
  EXPECT_EQ(c.selection().head, (Pos{hello, 5}));
  EXPECT_FALSE(c.selection().block_sel);
  c.select_all();
  EXPECT_EQ(c.selection().block_sel, (BlockSel{hello, second}));
  c.select_all();
  EXPECT_EQ(c.selection().block_sel, (BlockSel{tid, tid}));
  c.select_all();
  EXPECT_EQ(c.selection().block_sel, (BlockSel{cid, cid}));
  c.select_all();
  EXPECT_EQ(c.selection().block_sel, (BlockSel{first, last}));
  c.select_all();  // nothing wider
  EXPECT_EQ(c.selection().block_sel, (BlockSel{first, last}));
}

// An empty paragraph has no text to select first, so the first call goes straight to the blocks
// around it.
TEST(SelectAll, EmptyParagraphAndTitle) {
  auto d = doc("Title", {para(""), para("b")});
  BlockId e = d.blocks[0].id, b = d.blocks[1].id;
  Core c(std::move(d));
  c.collapse(Pos{e, 0});
  c.select_all();
  EXPECT_EQ(c.selection().block_sel, (BlockSel{e, b}));

  // A single empty paragraph under an empty title gives no block selection at all.
  Core lone(doc("", {para("")}));
  lone.collapse(Pos{lone.document().blocks[0].id, 0});
  lone.select_all();
  EXPECT_FALSE(lone.selection().block_sel);

  // The title is widened like a block's text: first its five characters, then the top-level blocks
  // without the title.
  Core t(doc("Title", {para("a"), para("b")}));
  t.collapse(Pos{std::nullopt, 2});
  t.select_all();
  EXPECT_EQ(t.selection().head, (Pos{std::nullopt, 5}));
  EXPECT_EQ(t.selection().anchor, (Pos{std::nullopt, 0}));
  t.select_all();
  EXPECT_EQ(t.selection().block_sel, (BlockSel{t.document().blocks[0].id, t.document().blocks[1].id}));
}

// Stops run from the innermost outwards. The cell is named by its table's id with row and column,
// and comes before the table itself.
TEST(StopChain, CellTableCalloutDocument) {
  auto t = table({{{para("x")}}});
  BlockId tid = t.id, x = cell_block(t, 0, 0);
  auto d = doc("T", {callout({std::move(t)})});
  BlockId cid = d.blocks[0].id;
  Core c(std::move(d));
  EXPECT_EQ(c.stop_chain(*c.path(x)), (std::vector<Stop>{Stop::Cell(tid, 0, 0), Stop::Block(tid), Stop::Block(cid),
                                                         Stop::Document()}));
}

TEST(DeleteSelectedBlocks, LandingPlaces) {
  {
    // The first text after the deleted blocks takes the caret, even inside a table cell. The
    // deletion is one undo step and leaves no last checkpoint.
    auto t = table({{{para("cell")}}});
    BlockId cell = cell_block(t, 0, 0);
    auto d = doc("T", {para("a"), para("b"), std::move(t)});
    BlockId a = d.blocks[0].id, b = d.blocks[1].id;
    Core c(std::move(d));
    c.set_block_sel(BlockSel{a, b});
    c.delete_selected_blocks();
    EXPECT_EQ(c.selection().head, (Pos{cell, 0}));
    EXPECT_EQ(c.selection().anchor, c.selection().head);
    EXPECT_FALSE(c.selection().block_sel);
    EXPECT_FALSE(c.last_checkpoint());
    EXPECT_EQ(c.undo_stack().size(), 1u);
  }
  {
    // With nothing after the deleted blocks, the caret goes to the end of the text before them,
    // offset 4 in "keep".
    auto d = doc("T", {para("keep"), para("x"), para("y")});
    BlockId keep = d.blocks[0].id, x = d.blocks[1].id, y = d.blocks[2].id;
    Core c(std::move(d));
    c.set_block_sel(BlockSel{x, y});
    c.delete_selected_blocks();
    EXPECT_EQ(c.selection().head, (Pos{keep, 4}));
  }
  {
    // A divider has no text for a caret, so it becomes block-selected, with the head on it at
    // offset 0.
    auto d = doc("T", {divider(), para("x")});
    BlockId div = d.blocks[0].id, x = d.blocks[1].id;
    Core c(std::move(d));
    c.set_block_sel(BlockSel{x, x});
    c.delete_selected_blocks();
    EXPECT_EQ(c.selection().block_sel, (BlockSel{div, div}));
    EXPECT_EQ(c.selection().head, (Pos{div, 0}));
  }
  {
    // Deleting the last block must not leave an empty document; one block remains and holds the
    // caret.
    auto d = doc("T", {para("x")});
    Core c(std::move(d));
    c.select_block(c.document().blocks[0].id);
    c.delete_selected_blocks();
    ASSERT_EQ(c.document().blocks.size(), 1u);
    EXPECT_EQ(c.selection().head, (Pos{c.document().blocks[0].id, 0}));
  }
}

// A selection ending in text becomes a caret at the end of its last block, with no undo step
// because nothing changed. A divider cannot hold the caret, so a new paragraph follows it and that
// is recorded.
TEST(EnterFromBlockSel, CaretOrNewParagraph) {
  auto d = doc("T", {para("one"), para("two"), divider()});
  BlockId one = d.blocks[0].id, two = d.blocks[1].id, div = d.blocks[2].id;
  Core c(std::move(d));
  c.set_block_sel(BlockSel{one, two});
  c.enter_from_block_sel();
  EXPECT_EQ(c.selection().head, (Pos{two, 3}));
  EXPECT_FALSE(c.selection().block_sel);
  EXPECT_TRUE(c.undo_stack().empty());
  c.select_block(div);
  c.enter_from_block_sel();
  ASSERT_EQ(c.document().blocks.size(), 4u);
  EXPECT_EQ(c.selection().head, (Pos{c.document().blocks[3].id, 0}));
  EXPECT_EQ(c.undo_stack().size(), 1u);
}

// The first image lies between the two ends of the text selection and counts as selected; the
// second lies beyond the head. A collapsed caret on an image also selects it. The units are reused
// because only the selection changed, not the blocks.
TEST(AtomicSelected, CoveredStops) {
  auto d = doc("T", {para("a"), image(), para("b"), image()});
  BlockId a = d.blocks[0].id, img = d.blocks[1].id, b = d.blocks[2].id, img2 = d.blocks[3].id;
  Core c(std::move(d));
  c.set_anchor(Pos{a, 0});
  c.set_head(Pos{b, 1});
  auto us = c.units();
  EXPECT_TRUE(c.atomic_selected(img, us));
  EXPECT_FALSE(c.atomic_selected(img2, us));
  c.collapse(Pos{img2, 0});
  EXPECT_TRUE(c.atomic_selected(img2, us));
}

}  // namespace
