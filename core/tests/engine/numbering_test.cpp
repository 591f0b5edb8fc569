/*
 * Checks how numbered items and auto-numbered headings get their labels. The pure functions are
 * tested first, on block lists built in place: a number and a nesting depth give a marker, a
 * position among siblings gives an item's number, and a whole block tree gives a map from heading
 * id to outline number. The tests that go through Core then read the numbering choices offered for
 * an item and apply them, watching the undo and redo stacks to see which calls count as edits.
 */
#include <gtest/gtest.h>

#include <limits>

#include "build.h"
#include "engine/core.h"
#include "engine/numbering.h"

using namespace editor::core;
using namespace build;

namespace {

constexpr uint32_t U32_MAX = std::numeric_limits<uint32_t>::max();

// Without seq the item takes its number from its place in the run; with seq it carries an explicit
// number that the items after it count on from.
Block item(const std::string& s, std::optional<uint32_t> seq = std::nullopt, std::vector<Block> kids = {}) {
  return of(K::Numbered{seq}, s, std::move(kids));
}

Block auto_heading(uint8_t level, const std::string& s = "h") { return of(K::Heading{level, true}, s); }

std::vector<uint32_t> numbers(const std::vector<Block>& list) {
  std::vector<uint32_t> out;
  // Only numbered blocks add to the result, so its indexes don't match those of the list once
  // other blocks stand in between.
  for (std::size_t i = 0; i < list.size(); ++i)
    if (list[i].kind.tag() == K::Tag::Numbered) out.push_back(ordered_number(list, i));
  return out;
}

struct MarkerCase {
  uint32_t n;
  std::size_t depth;
  const char* marker;
};

// The style repeats every three depths: decimal, letters, Roman. Depth 3 is decimal again and
// depth 5 is Roman. Letters have no zero digit, so 26 is z, 27 is aa and 52 is az (1 * 26 + 26).
// Zero has neither a letter nor a Roman form and leaves just the dot.
TEST(OrderedMarker, StylesByDepth) {
  const MarkerCase cases[] = {
      {1, 0, "1."},      {12, 3, "12."},    {0, 0, "0."},           {2, 1, "b."},
      {26, 1, "z."},     {27, 1, "aa."},    {28, 1, "ab."},         {52, 1, "az."},
      {53, 1, "ba."},    {0, 1, "."},       {3, 2, "iii."},         {9, 5, "ix."},
      {49, 2, "xlix."},  {4, 2, "iv."},     {1994, 2, "mcmxciv."},  {4000, 2, "mmmm."},
      {0, 2, "."},       {9999, 2, "mmmmmmmmmcmxcix."},
  };
  for (const MarkerCase& c : cases)
    EXPECT_EQ(ordered_marker(c.n, c.depth), c.marker) << c.n << " at depth " << c.depth;
}

TEST(OrderedMarker, HugeNumbersStayShort) {
  // A stored start number near 2^32 must not make a marker of millions of letters.
  EXPECT_EQ(ordered_marker(10000, 2), "10000.");
  EXPECT_EQ(ordered_marker(U32_MAX, 2), "4294967295.");
  // Letters need no such fallback: six of them reach 321272406 and seven go past 2^32, so seven
  // are enough here.
  EXPECT_EQ(ordered_marker(U32_MAX, 1), "mwlqkwu.");
  for (std::size_t depth = 0; depth < 3; ++depth) EXPECT_LE(ordered_marker(U32_MAX, depth).size(), 24u);
}

TEST(OrderedNumber, RunsRestartAndSaturate) {
  EXPECT_EQ(numbers({item("a"), item("b"), item("c")}), (std::vector<uint32_t>{1, 2, 3}));
  EXPECT_EQ(numbers({item("a"), item("b", 5), item("c")}), (std::vector<uint32_t>{1, 5, 6}));
  // The paragraph ends the run, so the last item starts again at 1 and not at 6.
  EXPECT_EQ(numbers({item("a"), item("b", 5), para("p"), item("c")}), (std::vector<uint32_t>{1, 5, 1}));
  EXPECT_EQ(numbers({para("p"), item("a"), item("b")}), (std::vector<uint32_t>{1, 2}));
  // An explicit 0 is kept as a start number and is not taken for a missing one.
  EXPECT_EQ(numbers({item("a", 0), item("b")}), (std::vector<uint32_t>{0, 1}));
  // Counting stops at the greatest uint32_t; wrapping would give the third item 0.
  EXPECT_EQ(numbers({item("a", U32_MAX - 1), item("b"), item("c")}),
            (std::vector<uint32_t>{U32_MAX - 1, U32_MAX, U32_MAX}));
}

TEST(OrderedNumber, OnlySiblingsCount) {
  // A numbered item that is the first child of a bullet starts at 1.
  std::vector<Block> list{item("a"), item("b"), bullet("x", {item("kid"), item("kid2")}), item("c")};
  EXPECT_EQ(numbers(list[2].children), (std::vector<uint32_t>{1, 2}));
  // The bullet breaks the outer run just as a paragraph does, so the last item is 1, and the
  // bullet's children add nothing to it.
  EXPECT_EQ(numbers(list), (std::vector<uint32_t>{1, 2, 1}));
}

TEST(OrderedNumberOptions, PreviousItemAcrossOtherBlocks) {
  auto d = doc("T", {item("a"), item("b"), item("c"), heading(2, "H"), item("d"), para("p")});
  // The ids are read before the document is moved into the Core, after which d must not be used.
  BlockId first = d.blocks[0].id, after = d.blocks[4].id, p = d.blocks[5].id;
  Core c(std::move(d));
  auto o = c.ordered_number_options(after);
  ASSERT_TRUE(o);
  EXPECT_EQ(o->number, 1u);
  EXPECT_TRUE(o->has_previous);
  // The nearest numbered item before the heading is the third, so continuing from it gives 3 + 1 =
  // 4, although the item now shows 1.
  EXPECT_EQ(o->continue_number, 4u);
  auto f = c.ordered_number_options(first);
  ASSERT_TRUE(f);
  EXPECT_EQ(f->number, 1u);
  EXPECT_FALSE(f->has_previous);
  // A block that isn't a numbered item and an id that isn't in the document both give an empty
  // result.
  EXPECT_FALSE(c.ordered_number_options(p));
  EXPECT_FALSE(c.ordered_number_options(987654321));
}

TEST(SetOrderedNumber, ContinueStartAndTypedNumber) {
  auto d = doc("T", {item("a"), item("b", 7), para("p"), item("c")});
  BlockId b = d.blocks[1].id, cc = d.blocks[3].id;
  Core c(std::move(d));
  auto seq = [&](BlockId id) { return c.block(id)->kind.get_if<K::Numbered>()->seq; };

  // Continuing right after a numbered item drops the explicit number.
  c.set_ordered_number(b, 2, true);
  EXPECT_EQ(seq(b), std::nullopt);
  EXPECT_EQ(c.undo_stack().size(), 1u);
  EXPECT_FALSE(c.last_checkpoint());

  // Continuing across a paragraph stores the continue number.
  auto o = c.ordered_number_options(cc);
  ASSERT_TRUE(o && o->has_previous);
  // The second item lost its 7 above and now counts as 2, hence 3 here. The number has to be
  // stored, because the paragraph would otherwise restart the run at 1.
  EXPECT_EQ(o->continue_number, 3u);
  c.set_ordered_number(cc, o->continue_number, true);
  EXPECT_EQ(seq(cc), 3u);
  EXPECT_EQ(c.undo_stack().size(), 2u);

  // A typed start number.
  c.set_ordered_number(b, 40, false);
  EXPECT_EQ(seq(b), 40u);
  EXPECT_EQ(c.undo_stack().size(), 3u);

  c.undo();
  EXPECT_EQ(seq(b), std::nullopt);
}

TEST(SetOrderedNumber, NothingToDoTakesNoCheckpoint) {
  auto d = doc("T", {item("a", 3), para("p")});
  BlockId a = d.blocks[0].id, p = d.blocks[1].id;
  Core c(std::move(d));
  // One edit and its undo leave a single redo step and an empty undo stack, so a checkpoint taken
  // by one of the calls below would show in the counts.
  c.set_ordered_number(a, 5, false);
  c.undo();
  ASSERT_EQ(c.redo_stack().size(), 1u);
  c.set_ordered_number(a, 0, false);  // 0 is no number
  c.set_ordered_number(a, 3, false);  // already 3
  c.set_ordered_number(p, 2, false);  // not a numbered item
  c.set_ordered_number(a, 3, true);   // first in its list: keeps 3
  EXPECT_TRUE(c.undo_stack().empty());
  EXPECT_EQ(c.redo_stack().size(), 1u);
}

// Levels are ranked among those used in the scope, so 2 and 4 alone give a first and a second
// place. A place with no heading yet counts as 1: in the first row the last level 3 comes right
// after a level 1 and becomes 2.1.1, and in the third row the leading level 3 becomes 1.1.
TEST(HeadingOrders, OutlineNumbersInOneScope) {
  struct Case {
    std::vector<uint8_t> levels;
    std::vector<std::string> expected;
  };
  const Case cases[] = {
      {{1, 2, 2, 3, 1, 3}, {"1.", "1.1", "1.2", "1.2.1", "2.", "2.1.1"}},
      {{2, 4}, {"1.", "1.1"}},
      {{3, 3, 2, 3}, {"1.1", "1.2", "2.", "2.1"}},
      {{1, 1, 1}, {"1.", "2.", "3."}},
  };
  for (const Case& cs : cases) {
    std::vector<Block> blocks;
    for (uint8_t l : cs.levels) blocks.push_back(auto_heading(l));
    auto orders = heading_orders(blocks);
    std::vector<std::string> got;
    for (const Block& b : blocks) got.push_back(orders.count(b.id) ? orders.at(b.id) : "<none>");
    EXPECT_EQ(got, cs.expected);
  }
}

TEST(HeadingOrders, HeadingsWithoutAutoNumberAreSkipped) {
  std::vector<Block> blocks{auto_heading(2), heading(3, "plain"), auto_heading(4)};
  auto orders = heading_orders(blocks);
  EXPECT_EQ(orders.size(), 2u);
  EXPECT_EQ(orders.at(blocks[0].id), "1.");
  // The plain level 3 heading doesn't take part in the ranking either; if it did, this would be
  // 1.1.1.
  EXPECT_EQ(orders.at(blocks[2].id), "1.1");
}

TEST(HeadingOrders, CalloutsColumnsAndCellsAreScopesOfTheirOwn) {
  std::vector<Block> blocks{
      auto_heading(1),
      callout({auto_heading(2), auto_heading(3)}),
      quote({auto_heading(2)}),
      grid({column(0.5f, {auto_heading(1)}), column(0.5f, {auto_heading(3)})}),
      table({{{auto_heading(2)}}}),
      of(K::Heading{1, true}, "with kids", {auto_heading(2)}),
  };
  auto orders = heading_orders(blocks);
  auto at = [&](const Block& b) { return orders.count(b.id) ? orders.at(b.id) : "<none>"; };
  EXPECT_EQ(at(blocks[0]), "1.");
  EXPECT_EQ(at(blocks[1].children[0]), "1.");  // callout: its own scope
  EXPECT_EQ(at(blocks[1].children[1]), "1.1");
  EXPECT_EQ(at(blocks[2].children[0]), "1.1");  // quote: continues the outer scope
  EXPECT_EQ(at(blocks[3].children[0].children[0]), "1.");
  // Each column counts alone, and a level 3 that is the only level in its scope ranks first.
  EXPECT_EQ(at(blocks[3].children[1].children[0]), "1.");
  const model::Table& t = *blocks[4].kind.get_if<model::Table>();
  EXPECT_EQ(at(t.rows[0][0].blocks[0]), "1.");
  EXPECT_EQ(at(blocks[5]), "2.");
  EXPECT_EQ(at(blocks[5].children[0]), "2.1");  // a heading's children: same scope
}

TEST(HeadingOrders, DeepNestingStopsAtTheLimit) {
  Block b = auto_heading(1);
  for (int i = 0; i < 5000; ++i) {
    Block q = quote({});
    // Moving the nest into each new quote avoids copying all the levels built so far.
    q.children.push_back(std::move(b));
    b = std::move(q);
  }
  std::vector<Block> blocks;
  blocks.push_back(std::move(b));
  // The single heading lies 5000 quotes deep, past the depth that is walked, so it gets no number
  // at all.
  EXPECT_TRUE(heading_orders(blocks).empty());
}

}  // namespace
