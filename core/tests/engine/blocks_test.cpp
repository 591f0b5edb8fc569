/*
 * Exercises edits on whole blocks: inserting, removing, deleting and moving them. Each test keeps
 * block ids from before the edit and checks the resulting order, where the caret lands and how
 * many undo steps were recorded. Two rules recur: an edit that changes nothing records no step,
 * and a document or table cell that loses its last block gets an empty paragraph. Ids survive
 * moving or copying a document into a Core, which is what makes the comparisons work.
 */
#include <gtest/gtest.h>

#include "build.h"
#include "engine/core.h"
#include "engine/test_access.h"

using namespace editor::core;
using namespace build;

namespace {

using Ids = std::vector<BlockId>;
using Tag = model::BlockKind::Tag;

// Lists the top level only, without children or cell contents, so a block moved inside another
// disappears from the result.
Ids top_ids(const Core& c) {
  Ids out;
  for (const auto& b : c.document().blocks) out.push_back(b.id);
  return out;
}

// An empty paragraph gives way to the inserted block only if it has no children; the second one
// holds a kid, so the divider goes after it instead. With the caret in the title, the block goes
// to the front.
TEST(InsertBlock, ReplacesEmptyParagraphOrGoesAfter) {
  auto d = doc("T", {para(""), para("", {para("kid")}), para("full")});
  Ids id = {d.blocks[0].id, d.blocks[1].id, d.blocks[2].id};
  Core c(std::move(d));
  c.collapse(Pos{id[0], 0});
  BlockId img = c.insert_block(image());
  EXPECT_EQ(top_ids(c), (Ids{img, id[1], id[2]}));
  EXPECT_EQ(c.undo_stack().size(), 1u);
  EXPECT_EQ(c.selection().head, (Pos{id[0], 0}));  // the caret is not moved
  // The head still names the paragraph that was replaced, so the caret is set anew before the next
  // insert.
  c.collapse(Pos{id[1], 0});
  BlockId div = c.insert_block(divider());
  EXPECT_EQ(top_ids(c), (Ids{img, id[1], div, id[2]}));
  c.collapse(Pos{});
  BlockId first = c.insert_block(divider());
  EXPECT_EQ(c.document().blocks.front().id, first);
}

// An empty list returns no id and records nothing. Otherwise the blocks keep their order after the
// caret block, the last one's id is returned, and the three together are a single undo step.
TEST(InsertBlocks, EmptyListAndOrder) {
  auto d = doc("T", {para("a"), para("z")});
  BlockId a = d.blocks[0].id, z = d.blocks[1].id;
  Core c(std::move(d));
  EXPECT_FALSE(c.insert_blocks({}));
  EXPECT_TRUE(c.undo_stack().empty());
  c.collapse(Pos{a, 1});
  std::vector<model::Block> bs;
  bs.push_back(para("1"));
  bs.push_back(para("2"));
  bs.push_back(para("3"));
  Ids ids{bs[0].id, bs[1].id, bs[2].id};
  EXPECT_EQ(c.insert_blocks(std::move(bs)), ids[2]);
  EXPECT_EQ(top_ids(c), (Ids{a, ids[0], ids[1], ids[2], z}));
  EXPECT_EQ(c.undo_stack().size(), 1u);
}

TEST(InsertBlocksAt, PlacesAndInside) {
  auto d = doc("T", {para("p", {para("old")}), para("q")});
  BlockId p = d.blocks[0].id, q = d.blocks[1].id, old = d.blocks[0].children[0].id;
  Core c(std::move(d));
  std::vector<model::Block> in;
  in.push_back(para("n1"));
  in.push_back(para("n2"));
  Ids n{in[0].id, in[1].id};
  // Inside puts the new blocks before the existing children, in their given order: n1, n2, old.
  c.insert_blocks_at(std::move(in), p, DropPlace::Inside);
  const auto& kids = c.block(p)->children;
  ASSERT_EQ(kids.size(), 3u);
  EXPECT_EQ((Ids{kids[0].id, kids[1].id, kids[2].id}), (Ids{n[0], n[1], old}));
  std::vector<model::Block> before;
  before.push_back(para("b1"));
  before.push_back(para("b2"));
  Ids b{before[0].id, before[1].id};
  c.insert_blocks_at(std::move(before), q, DropPlace::Before);
  EXPECT_EQ(top_ids(c), (Ids{p, b[0], b[1], q}));
  std::vector<model::Block> lost;
  lost.push_back(para("lost"));
  std::size_t steps = c.undo_stack().size();
  // With an unknown target the blocks are dropped and no undo step is added.
  c.insert_blocks_at(std::move(lost), 77777777, DropPlace::After);
  EXPECT_EQ(c.undo_stack().size(), steps);
}

// Only p itself goes; its children move up into its position, between "a" and "z". Removing p
// again then fails, as its id is no longer in the document.
TEST(RemoveLift, ChildrenTakeItsPlace) {
  auto d = doc("T", {para("a"), para("p", {para("k1"), para("k2")}), para("z")});
  BlockId p = d.blocks[1].id;
  Core c(std::move(d));
  c.remove_lift(p);
  EXPECT_EQ(top_texts(c.document()), (std::vector<std::string>{"a", "k1", "k2", "z"}));
  EXPECT_FALSE(c.remove_subtree(p));
}

TEST(DeleteAtomic, WhereTheCaretLands) {
  {
    // Text on both sides: the following block wins over the preceding one, and the caret goes to
    // its start.
    auto d = doc("T", {para("a"), image(), para("b")});
    BlockId img = d.blocks[1].id, b = d.blocks[2].id;
    Core c(std::move(d));
    EXPECT_EQ(c.delete_atomic(img), (Pos{b, 0}));
    EXPECT_EQ(c.selection().head, (Pos{b, 0}));
    EXPECT_EQ(c.document().blocks.size(), 2u);
  }
  {
    // With no text after the image, the caret goes to the end of the text before it, offset 3 in
    // "abc".
    auto d = doc("T", {para("abc"), image()});
    BlockId a = d.blocks[0].id, img = d.blocks[1].id;
    Core c(std::move(d));
    EXPECT_EQ(c.delete_atomic(img), (Pos{a, 3}));
  }
  {
    // The image was the only block of its cell and there is no other text, so the paragraph that
    // refills the cell takes the caret.
    auto t = table({{{image()}}});
    BlockId img = t.kind.get_if<model::Table>()->rows[0][0].blocks[0].id;
    Core c(doc("T", {std::move(t)}));
    Pos at = c.delete_atomic(img);
    // Read from the core after the deletion, because the local table was moved away and the
    // refilled paragraph has a new id.
    const auto& cell = c.document().blocks[0].kind.get_if<model::Table>()->rows[0][0].blocks;
    ASSERT_EQ(cell.size(), 1u);
    EXPECT_EQ(cell[0].kind.tag(), Tag::Paragraph);
    EXPECT_EQ(at, (Pos{cell[0].id, 0}));
  }
  {
    // A text stop in the next cell of the same table takes the caret; the
    // emptied cell still gets a paragraph.
    auto t = table({{{image()}, {para("x")}}});
    BlockId img = t.kind.get_if<model::Table>()->rows[0][0].blocks[0].id;
    BlockId x = t.kind.get_if<model::Table>()->rows[0][1].blocks[0].id;
    Core c(doc("T", {std::move(t)}));
    EXPECT_EQ(c.delete_atomic(img), (Pos{x, 0}));
    const auto& cell = c.document().blocks[0].kind.get_if<model::Table>()->rows[0][0].blocks;
    ASSERT_EQ(cell.size(), 1u);
    EXPECT_EQ(cell[0].kind.tag(), Tag::Paragraph);
  }
  {
    // The same refill applies at the top level, so the document never ends up without blocks here.
    Core c(doc("T", {image()}));
    Pos at = c.delete_atomic(c.document().blocks[0].id);
    ASSERT_EQ(c.document().blocks.size(), 1u);
    EXPECT_EQ(c.document().blocks[0].kind.tag(), Tag::Paragraph);
    EXPECT_EQ(at.block, c.document().blocks[0].id);
  }
}

// Each successful delete is one undo step, and the last one leaves a fresh paragraph holding the
// caret. An unknown id adds no step, so the count stays at 2.
TEST(DeleteBlock, EveryBlockLeavesOneParagraph) {
  auto d = doc("T", {para("a"), table({{{para("c")}}})});
  BlockId a = d.blocks[0].id, t = d.blocks[1].id;
  Core c(std::move(d));
  c.delete_block(t);
  EXPECT_EQ(c.selection().head, (Pos{a, 0}));
  c.delete_block(a);
  ASSERT_EQ(c.document().blocks.size(), 1u);
  EXPECT_EQ(c.selection().head, (Pos{c.document().blocks[0].id, 0}));
  EXPECT_EQ(c.undo_stack().size(), 2u);
  c.delete_block(55555555);
  EXPECT_EQ(c.undo_stack().size(), 2u);
}

// The second call finds the empty paragraph at the end and returns its id, so neither the document
// nor the undo history grows again.
TEST(TrailingLine, AppendsOnce) {
  Core c(doc("T", {para("a")}));
  BlockId l = c.trailing_line();
  EXPECT_EQ(c.trailing_line(), l);
  EXPECT_EQ(c.document().blocks.size(), 2u);
  EXPECT_EQ(c.undo_stack().size(), 1u);
}

// The search for a following paragraph stays in the list that holds the block: "outside" comes
// next in the document, but the cell gets its own new paragraph.
TEST(EnsureParagraphAfter, StaysInTheCell) {
  auto t = table({{{para("last")}}});
  BlockId last = t.kind.get_if<model::Table>()->rows[0][0].blocks[0].id;
  auto d = doc("T", {std::move(t), para("outside"), para("next")});
  BlockId outside = d.blocks[1].id, next = d.blocks[2].id;
  Core c(std::move(d));
  BlockId p = c.ensure_paragraph_after(last);
  EXPECT_NE(p, outside);
  EXPECT_EQ(c.document().blocks[0].kind.get_if<model::Table>()->rows[0][0].blocks.size(), 2u);
  EXPECT_EQ(c.ensure_paragraph_after(outside), next);
  // Although a paragraph was added to the cell, ensure_paragraph_after records no undo step.
  // insert_paragraph_after does, and it adds a block even when a paragraph already follows.
  EXPECT_TRUE(c.undo_stack().empty());
  BlockId q = c.insert_paragraph_after(outside);
  EXPECT_EQ(c.document().blocks[2].id, q);
  EXPECT_EQ(c.undo_stack().size(), 1u);
}

// A block cannot move next to its own descendant, since it would have to end up inside itself. The
// last argument picks the side: false is before the target, true is after.
TEST(MoveBlock, RefusesOwnChildAndMoves) {
  auto d = doc("T", {para("a", {para("kid")}), para("b")});
  BlockId a = d.blocks[0].id, kid = d.blocks[0].children[0].id, b = d.blocks[1].id;
  Core c(std::move(d));
  c.move_block(a, kid, true);
  EXPECT_TRUE(c.undo_stack().empty());
  c.move_block(a, b, false);  // already right before b
  EXPECT_TRUE(c.undo_stack().empty());
  c.move_block(a, b, true);
  EXPECT_EQ(top_ids(c), (Ids{b, a}));
  EXPECT_EQ(c.undo_stack().size(), 1u);
}

TEST(MoveBlocks, NoOpMovesLeaveHistoryAlone) {
  auto d = doc("T", {para("a"), para("b"), para("c")});
  Ids id = top_ids(Core(d));
  Core c(std::move(d));
  // The checkpoint, change and undo leave one redo entry. A refused move that was recorded as an
  // edit would disturb that entry, so it shows whether the history was really left alone.
  c.checkpoint(EditKind::Structural);
  TestAccess::blocks(c)[0].text = model::RichText::plain("a!");
  ASSERT_TRUE(c.undo());
  ASSERT_EQ(c.redo_stack().size(), 1u);
  EXPECT_FALSE(c.move_blocks({id[1]}, id[0], DropPlace::After));  // its own place
  EXPECT_FALSE(c.move_blocks({id[1]}, id[1], DropPlace::Before));  // onto itself
  EXPECT_FALSE(c.move_blocks({id[0]}, id[1], DropPlace::Before));
  EXPECT_TRUE(c.undo_stack().empty());
  EXPECT_EQ(c.redo_stack().size(), 1u);
  // Blocks moved together keep their order, and one undo brings both back.
  EXPECT_TRUE(c.move_blocks({id[0], id[1]}, id[2], DropPlace::After));
  EXPECT_EQ(top_ids(c), (Ids{id[2], id[0], id[1]}));
  ASSERT_TRUE(c.undo());
  EXPECT_EQ(top_ids(c), id);
}

// Code, grid, table and image (indexes 1 to 4) refuse Inside, even though grids and tables do
// contain blocks. The quote accepts, and the moved block becomes its first child.
TEST(MoveBlocks, InsideNeedsABlockThatHoldsChildren) {
  auto d = doc("T", {para("a"), code("x"), grid({column(0.5f, {para("l")}), column(0.5f, {para("r")})}),
                     table({{{para("c")}}}), image(), quote({para("q")})});
  Ids id = top_ids(Core(d));
  Core c(std::move(d));
  for (int i = 1; i <= 4; ++i) EXPECT_FALSE(c.move_blocks({id[0]}, id[i], DropPlace::Inside)) << i;
  EXPECT_TRUE(c.move_blocks({id[0]}, id[5], DropPlace::Inside));
  EXPECT_EQ(c.block(id[5])->children.front().id, id[0]);
  // This relies on the move above: id[0] is now a child of the quote, so the quote cannot be
  // placed next to it.
  EXPECT_FALSE(c.move_blocks({id[5]}, id[0], DropPlace::After));  // target inside the moved block
  EXPECT_FALSE(c.move_blocks({987654}, id[1], DropPlace::After));
}

// The selection runs from a to b, and moving b into the cell would leave one end inside the table
// and the other outside. It collapses to the head, which follows b with its offset of 1.
TEST(MoveBlocks, SelectionCollapsesAcrossTableContexts) {
  auto t = table({{{para("cell")}}});
  BlockId cell = t.kind.get_if<model::Table>()->rows[0][0].blocks[0].id;
  auto d = doc("T", {para("a"), para("b"), std::move(t)});
  BlockId a = d.blocks[0].id, b = d.blocks[1].id;
  Core c(std::move(d));
  c.set_anchor(Pos{a, 0});
  c.set_head(Pos{b, 1});
  EXPECT_TRUE(c.move_blocks({b}, cell, DropPlace::After));
  EXPECT_EQ(c.selection().anchor, c.selection().head);
  EXPECT_EQ(c.selection().head, (Pos{b, 1}));
}

}  // namespace
