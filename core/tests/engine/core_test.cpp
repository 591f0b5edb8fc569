/*
 * Checks how a Core finds its way through a document tree: which places can hold the caret, how an
 * id becomes a path, and how a bad selection or tree is put right. Many tests read ids from the
 * blocks before moving the document into the core, since the moved-from local can no longer be
 * relied on for them. Some then change the block list directly through TestAccess, to see how
 * cached paths, normalize and the tree walks cope with it.
 */
#include <gtest/gtest.h>

#include "build.h"
#include "engine/core.h"
#include "engine/test_access.h"

using namespace editor::core;
using namespace build;

namespace {

// Reduces the stops to their block ids. The title's stop has no block, so expected lists begin
// with nullopt.
std::vector<std::optional<BlockId>> stop_blocks(const std::vector<Unit>& us) {
  std::vector<std::optional<BlockId>> out;
  for (const Unit& u : us) out.push_back(u.block);
  return out;
}

TEST(CoreNew, CaretStart) {
  {
    // With an empty title the caret starts there; Pos{} means no block and offset 0.
    Core c(doc("", {para("x")}));
    EXPECT_EQ(c.selection().head, Pos{});
  }
  {
    // A filled title sends the caret on to the first block. Building the core counts as no change,
    // so the version is still 0.
    model::Document d = doc("T", {para("x")});
    BlockId p = d.blocks[0].id;
    Core c(std::move(d));
    EXPECT_EQ(c.selection().head, (Pos{p, 0}));
    EXPECT_EQ(c.selection().anchor, c.selection().head);
    EXPECT_EQ(c.version(), 0u);
    EXPECT_FALSE(c.changed());
  }
  {
    // The title is filled, but no block follows it, so the caret stays in the title.
    Core c(doc("T", {}));
    EXPECT_EQ(c.selection().head, Pos{});
  }
  // Whatever the document starts with, the caret takes the first stop after the title.
  const std::vector<std::vector<model::Block>> starts = {
      {quote({}), para("after an empty quote")},
      {quote({para("quoted")}), para("x")},
      {table({{{para("cell")}}}), para("x")},
      {heading(1, "folded", true), para("hidden")},
      {image(), para("x")},
      {callout({}), divider()},
  };
  for (const auto& blocks : starts) {
    // The document is copied into the core here, so its own stops can serve as the reference. Stop
    // 0 is the title and stop 1 the first place after it.
    const model::Document d = doc("T", blocks);
    Core c(d);
    EXPECT_EQ(c.selection().head, (Pos{units(d).at(1).block, 0}));
  }
}

TEST(Units, FoldedHeadingHidesItsSection) {
  // The fold hides everything up to the next heading of the same level. "a", the deeper "h3" and
  // "b" go, and "next" at index 4 ends the section.
  auto d = doc("T", {heading(2, "h2", true), para("a"), heading(3, "h3"), para("b"), heading(2, "next"), para("c")});
  std::vector<BlockId> ids;
  for (auto& b : d.blocks) ids.push_back(b.id);
  Core c(std::move(d));
  EXPECT_EQ(stop_blocks(c.units()),
            (std::vector<std::optional<BlockId>>{std::nullopt, ids[0], ids[4], ids[5]}));
  // The visible order agrees.
  EXPECT_EQ(c.block_order(true), (std::vector<BlockId>{ids[0], ids[4], ids[5]}));
  EXPECT_EQ(c.block_order(false).size(), 6u);
}

TEST(Units, FoldedItemHidesChildrenOnlyAndQuoteNever) {
  auto item = bullet("item", {para("child")});
  // A folded item hides its children but not the blocks after it, unlike a heading. The same flag
  // on the quote below has no effect on its stops.
  item.folded = true;
  auto q = quote({para("inside")});
  q.folded = true;
  BlockId item_id = item.id, child = item.children[0].id, qi = q.children[0].id;
  auto d = doc("T", {std::move(item), para("after"), std::move(q)});
  BlockId after = d.blocks[1].id;
  Core c(std::move(d));
  EXPECT_EQ(stop_blocks(c.units()), (std::vector<std::optional<BlockId>>{std::nullopt, item_id, after, qi}));
  (void)child;
}

TEST(Units, TablesGiveTheirCellsStopsWithContext) {
  auto inner = table({{{para("deep")}}});
  // The ids are read now because both tables are moved into their containers below.
  BlockId inner_id = inner.id, deep = inner.kind.get_if<model::Table>()->rows[0][0].blocks[0].id;
  auto t = table({{{para("a")}, {image()}}, {{std::move(inner)}, {para("d")}}});
  BlockId tid = t.id;
  auto d = doc("T", {std::move(t)});
  Core c(std::move(d));
  auto us = c.units();
  // The five stops are the title, "a", the image, "deep" and "d". Neither table is a stop itself.
  ASSERT_EQ(us.size(), 5u);
  EXPECT_EQ(us[1].table, tid);
  EXPECT_FALSE(us[2].is_text);  // the image
  EXPECT_EQ(us[3].block, deep);
  // A stop names the innermost table around it, so "deep" belongs to the nested one and "d" to the
  // outer one.
  EXPECT_EQ(us[3].table, inner_id);
  EXPECT_EQ(us[4].table, tid);
}

TEST(Paths, CellBlocksAndAccessors) {
  auto t = table({{{para("a")}, {para("b"), para("c")}}});
  BlockId tid = t.id;
  BlockId c_id = t.kind.get_if<model::Table>()->rows[0][1].blocks[1].id;
  auto d = doc("T", {para("x"), std::move(t)});
  Core c(std::move(d));
  auto p = c.path(c_id);
  ASSERT_TRUE(p);
  // One step leads from the table straight to a block in a cell: top-level block 1, then row 0,
  // column 1, block 1 of that cell.
  EXPECT_EQ(*p, (Path{Seg::Child(1), Seg::Cell(0, 1, 1)}));
  EXPECT_EQ(c.parent_of(c_id)->id, tid);
  EXPECT_EQ(text(c, c_id), "c");
  EXPECT_EQ(c.text_of(tid), nullptr);
  EXPECT_EQ(c.len_of(tid), 0u);
  // Paths that do not fit the tree give null rather than a nearby block: a cell step where there
  // is no table, and row 5 of a table with one row.
  EXPECT_EQ(block_at(c.document().blocks, Path{Seg::Cell(0, 0, 0)}), nullptr);
  EXPECT_EQ(block_at(c.document().blocks, Path{Seg::Child(1), Seg::Cell(5, 0, 0)}), nullptr);
  auto sib = siblings_at(c.document().blocks, *p);
  ASSERT_TRUE(sib);
  // The siblings of a cell block are the blocks of its own cell, here "b" and "c", not those of
  // the whole row.
  EXPECT_EQ(sib->first->size(), 2u);
  EXPECT_EQ(sib->second, 1u);
  EXPECT_FALSE(siblings_at(c.document().blocks, Path{}));
  auto idx = path_index(c.document().blocks);
  EXPECT_EQ(idx.at(c_id), *p);
  EXPECT_EQ(block_index(c.document().blocks).at(c_id)->text.text, "c");
  // The given ids count as inside themselves. An id that is not in the index is inside nothing.
  auto in = inside_of(idx, {tid});
  EXPECT_TRUE(in(c_id));
  EXPECT_TRUE(in(tid));
  EXPECT_FALSE(in(c.document().blocks[0].id));
  EXPECT_FALSE(in(999999999));
}

TEST(Paths, CacheThresholdsAndStaleEntries) {
  auto d = doc("T", {para("a"), para("b")});
  BlockId a = d.blocks[0].id, b = d.blocks[1].id;
  Core c(std::move(d));
  // The first lookup rebuilds at once and the threshold stays 1.
  EXPECT_TRUE(c.path(a));
  EXPECT_EQ(c.path_cache_stats().rebuild_after, 1u);
  EXPECT_EQ(c.path_cache_stats().cache_hits, 0u);
  EXPECT_TRUE(c.path(b));
  EXPECT_EQ(c.path_cache_stats().cache_hits, 1u);
  // An index that did not pay off is rebuilt after 1, 2, 4, ... searched misses.
  BlockId missing = 987654321;
  EXPECT_FALSE(c.path(missing));  // rebuild; threshold 2
  EXPECT_EQ(c.path_cache_stats().rebuild_after, 2u);
  EXPECT_FALSE(c.path(missing));  // searched
  EXPECT_EQ(c.path_cache_stats().cache_misses, 1u);
  EXPECT_FALSE(c.path(missing));  // rebuild; threshold 4
  EXPECT_EQ(c.path_cache_stats().cache_misses, 0u);
  EXPECT_EQ(c.path_cache_stats().rebuild_after, 4u);
  // With a threshold of 2 one search came before the rebuild, so with 4 three can pass. The misses
  // reach 3 without setting off another rebuild.
  for (int i = 0; i < 3; ++i) EXPECT_FALSE(c.path(missing));
  EXPECT_EQ(c.path_cache_stats().cache_misses, 3u);
  // A cached path that now reaches another block is not trusted.
  std::swap(TestAccess::blocks(c)[0], TestAccess::blocks(c)[1]);
  EXPECT_EQ(*c.path(a), Path{Seg::Child(1)});
  EXPECT_EQ(*c.path(b), Path{Seg::Child(0)});
}

// The small cache answers every identity as the whole index does, also where
// one identity stands twice (the first place the walk meets wins) and where
// the top-level blocks are not in the order of their identities.
TEST(Paths, CacheAnswersAsTheIndex) {
  // Gives a block a chosen id, which makes doubled and unordered ids possible.
  auto dup = [](model::Block b, BlockId id) {
    b.id = id;
    return b;
  };
  // In the last document the id of "y" is 2 above that of "x", and its twin stands at index 2.
  // Working out the place from the ids alone would hit the twin, while the first match is at index
  // 1.
  const std::vector<std::vector<model::Block>> docs = {
      {para("a"), quote({para("q1"), bullet("b", {para("deep")})}), table({{{para("c1")}, {para("c2"), para("c3")}}}),
       para("z")},
      // Identities out of order at the top, as after blocks inserted in the middle.
      {dup(para("late"), 900001), dup(para("early"), 900000), quote({dup(para("in"), 899999)})},
      // One identity twice at the top, and nested before / after a top-level twin.
      {dup(para("first"), 910000), dup(para("second"), 910000), quote({dup(para("nested first"), 910001)}),
       dup(para("top after"), 910001), dup(para("top before"), 910002), quote({dup(para("nested after"), 910002)}),
       dup(quote({dup(para("inside itself"), 910003)}), 910003)},
      // A twin whose later place stands at its identity's distance from the first.
      {dup(para("x"), 920000), dup(para("y"), 920002), dup(para("y again"), 920002)},
  };
  for (const auto& blocks : docs) {
    const PathIndex index = path_index(blocks);
    PathCache cache;
    cache.build(blocks);
    // The index holds one path for each id, so with a doubled id the cache must choose the same
    // place as the index did.
    for (const auto& [id, path] : index) EXPECT_EQ(cache.find(id), path) << id;
    EXPECT_FALSE(cache.find(987654321));
    cache.clear();
    EXPECT_TRUE(cache.empty());
    // This id was found before the clear, so an answer now would come from leftover entries.
    EXPECT_FALSE(cache.find(index.begin()->first));
  }
  // Through the engine: a block nested in a table cell and a top-level one.
  auto d = doc("T", {para("a"), table({{{para("cell")}}})});
  const BlockId top = d.blocks[0].id;
  const BlockId cell = d.blocks[1].kind.get_if<model::Table>()->rows[0][0].blocks[0].id;
  Core c(std::move(d));
  EXPECT_EQ(*c.path(top), Path{Seg::Child(0)});
  EXPECT_EQ(*c.path(cell), (Path{Seg::Child(1), Seg::Cell(0, 0, 0)}));
}

TEST(Accessors, BlockMutAlwaysCountsAsChange) {
  Core c(doc("T", {para("a")}));
  // The version goes up even though block_mut finds nothing and returns null. The text_mut call
  // for the title afterwards leaves it alone, so the two cannot be swapped without changing the
  // count.
  uint64_t v = c.version();
  EXPECT_EQ(c.block_mut(424242), nullptr);
  EXPECT_EQ(c.version(), v + 1);
  c.text_mut(std::nullopt);
  EXPECT_EQ(c.version(), v + 1);
}

TEST(FixSelection, Repairs) {
  // The text is three bytes long: "a" is byte 0 and the accented letter takes bytes 1 and 2.
  auto d = doc("T", {para("a\xC3\xA9"), image(), para("z")});
  BlockId p = d.blocks[0].id, img = d.blocks[1].id;
  Core c(std::move(d));
  c.set_anchor(Pos{p, 2});  // inside the two-byte letter
  // An image has no text, so offset 0 is the only one it can hold, and 7 falls back to that.
  c.set_head(Pos{img, 7});
  c.fix_selection();
  EXPECT_EQ(c.selection().anchor, (Pos{p, 1}));
  EXPECT_EQ(c.selection().head, (Pos{img, 0}));
  // Offsets beyond the end are cut to the text length: 99 becomes 3 here, and 10 in the title "T"
  // becomes 1 below.
  c.set_anchor(Pos{p, 99});
  // With its block gone the head loses its offset as well and ends at the start of "p".
  c.set_head(Pos{123456789, 3});  // vanished
  c.fix_selection();
  EXPECT_EQ(c.selection().anchor, (Pos{p, 3}));
  EXPECT_EQ(c.selection().head, (Pos{p, 0}));
  c.set_head(Pos{std::nullopt, 10});
  c.fix_selection();
  EXPECT_EQ(c.selection().head, (Pos{std::nullopt, 1}));
}

TEST(RangeIn, PartsOfASelection) {
  auto d = doc("T", {para("abc"), para("defg"), para("hi"), para("out")});
  BlockId a = d.blocks[0].id, b = d.blocks[1].id, h = d.blocks[2].id, o = d.blocks[3].id;
  Core c(std::move(d));
  // The range runs from offset 2 of "abc" to offset 1 of "hi". That leaves the last letter of the
  // first block, all four of "defg" and the first of "hi"; the title and "out" have no part.
  c.set_anchor(Pos{h, 1});  // selection made backwards
  c.set_head(Pos{a, 2});
  auto us = c.units();
  EXPECT_EQ(c.range_in(a, us), (std::pair<std::size_t, std::size_t>{2, 3}));
  EXPECT_EQ(c.range_in(b, us), (std::pair<std::size_t, std::size_t>{0, 4}));
  EXPECT_EQ(c.range_in(h, us), (std::pair<std::size_t, std::size_t>{0, 1}));
  EXPECT_FALSE(c.range_in(o, us));
  EXPECT_FALSE(c.range_in(std::nullopt, us));
  EXPECT_EQ(c.ordered().first, (Pos{a, 2}));
  // The collected stops can be used again, because only the selection has changed and not the
  // blocks.
  c.set_anchor(Pos{b, 3});
  c.set_head(Pos{b, 1});
  EXPECT_EQ(c.range_in(b, us), (std::pair<std::size_t, std::size_t>{1, 3}));
  EXPECT_FALSE(c.range_in(a, us));
}

TEST(Normalize, GridsContainersAndEmptyDocument) {
  // The empty third column goes, and the other two are scaled to fill the width: 0.25 out of 0.5
  // gives 0.5 each.
  auto g = grid({column(0.25f, {para("a")}), column(0.25f, {para("b")}), column(0.5f, {})});
  // Once its empty column is gone, this grid has a single column left, so it dissolves and "x" and
  // "y" move up in its place.
  auto one = grid({column(1.0f, {para("x"), para("y")}), column(1.0f, {})});
  auto t = table({{{}, {para("c")}}});
  auto d = doc("T", {std::move(g), callout({}), std::move(one), std::move(t)});
  Core c(std::move(d));
  c.normalize();
  // The empty callout has vanished, while the grid that dissolved left two blocks.
  ASSERT_EQ(c.document().blocks.size(), 4u);  // grid, x, y, table
  const auto& g2 = c.document().blocks[0];
  ASSERT_EQ(g2.children.size(), 2u);
  EXPECT_FLOAT_EQ(g2.children[0].kind.get_if<model::BlockKind::Column>()->ratio, 0.5f);
  EXPECT_FLOAT_EQ(g2.children[1].kind.get_if<model::BlockKind::Column>()->ratio, 0.5f);
  EXPECT_EQ(c.document().blocks[1].text.text, "x");
  EXPECT_EQ(c.document().blocks[2].text.text, "y");
  const auto* tb = c.document().blocks[3].kind.get_if<model::Table>();
  // An empty cell is given a paragraph, so that it has a place for the caret.
  ASSERT_EQ(tb->rows[0][0].blocks.size(), 1u);
  EXPECT_EQ(tb->rows[0][0].blocks[0].kind.tag(), model::BlockKind::Tag::Paragraph);

  // A document without blocks gets one empty paragraph in the same way.
  TestAccess::blocks(c).clear();
  c.normalize();
  ASSERT_EQ(c.document().blocks.size(), 1u);
  EXPECT_EQ(c.document().blocks[0].kind.tag(), model::BlockKind::Tag::Paragraph);
}

TEST(PruneAfter, CutsBlocksAndLastText) {
  auto d = doc("T", {para("one", {para("kid"), para("late")}), para("two"), para("keep")});
  std::vector<model::Block> blocks = d.blocks;
  // The numbers are places in an order and may have gaps. Blocks with a place after the end are
  // cut, so 4 and 5 go when the end is 2.
  std::unordered_map<BlockId, std::size_t> pos{{blocks[0].id, 1},
                                               {blocks[0].children[0].id, 2},
                                               {blocks[0].children[1].id, 4},
                                               {blocks[1].id, 5}};
  // The end is place 2, offset 2 of "kid", which leaves "ki". Its parent at place 1 keeps its
  // whole text.
  prune_after(blocks, 2, blocks[0].children[0].id, 2, pos);
  ASSERT_EQ(blocks.size(), 2u);  // "two" cut, "keep" is not in the map
  ASSERT_EQ(blocks[0].children.size(), 1u);
  EXPECT_EQ(blocks[0].children[0].text.text, "ki");
  EXPECT_EQ(blocks[1].text.text, "keep");
}

TEST(Walks, DeepNestingIsBounded) {
  // A chain far deeper than any file can hold must not overflow the stack.
  model::Block leaf = para("leaf");
  for (int i = 0; i < 200000; ++i) {
    model::Block up = para("");
    up.children.push_back(std::move(leaf));
    leaf = std::move(up);
  }
  Core c(doc("T", {}));
  TestAccess::blocks(c).push_back(std::move(leaf));
  // These calls need only return with something. How far down each walk goes is not pinned here.
  EXPECT_FALSE(c.units().empty());
  EXPECT_FALSE(c.block_order(false).empty());
  c.normalize();
  // The id does not exist, so no early match can cut the search short.
  EXPECT_FALSE(c.path(1234567890));
  EXPECT_GT(doc_bytes(c.document()), 0u);
  // Tear the chain down without deep recursion.
  std::vector<model::Block> pending;
  pending.push_back(std::move(TestAccess::blocks(c)[0]));
  TestAccess::blocks(c).clear();
  while (!pending.empty()) {
    model::Block b = std::move(pending.back());
    pending.pop_back();
    // Each block gives its children to the pending list before it is destroyed, so no destructor
    // has a long chain below it. Dropping the root directly would recurse through every level
    // still nested.
    for (auto& k : b.children) pending.push_back(std::move(k));
    b.children.clear();
  }
}

}  // namespace
