/*
 * Checks the operations on a grid's columns: adding one, reading and writing their width ratios,
 * and putting the caret at a column's end. Each test builds a grid, keeps the ids it needs and
 * then looks at the ratios, the children, the caret and the undo stack. Calls that are refused or
 * change nothing must leave the undo stack as it was, so its size is checked as often as the
 * result.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <numeric>

#include "build.h"
#include "engine/core.h"

using namespace editor::core;
using namespace build;

namespace {

using Ratios = std::vector<float>;

// Every column gets a paragraph, so add_column finds no empty column to fill.
Block grid_of(const Ratios& ratios) {
  std::vector<Block> cols;
  for (float r : ratios) cols.push_back(column(r, {para("x")}));
  return grid(std::move(cols));
}

// The new column gets 1/(n+1) of the width, and the wide columns give it up in proportion. For
// 0.95 and 0.05 the new share is 1/3, the wide column shrinks by the factor 1 - (1/3)/0.95, about
// 0.649, to 0.617, and the narrow one is untouched. With narrow columns only, nobody gives
// anything up and the sum is no longer 1: 0.04 + 0.04 + 1/3 is about 0.413.
TEST(AddColumn, SharesComeFromTheWideColumns) {
  struct Case {
    Ratios before;
    Ratios after;  // the new column last
  };
  const Case cases[] = {
      {{0.5f, 0.5f}, {1 / 3.f, 1 / 3.f, 1 / 3.f}},
      // (2/3) x 0.05 is not above 1/24: the narrow column keeps its share.
      {{0.95f, 0.05f}, {0.95f * (1 - (1 / 3.f) / 0.95f), 0.05f, 1 / 3.f}},
      {{0.25f, 0.25f, 0.25f, 0.25f}, {0.2f, 0.2f, 0.2f, 0.2f, 0.2f}},
      // Only narrow columns: none is scaled (factor 1).
      {{0.04f, 0.04f}, {0.04f, 0.04f, 1 / 3.f}},
  };
  for (const Case& cs : cases) {
    auto d = doc("T", {grid_of(cs.before)});
    BlockId g = d.blocks[0].id;
    Core c(std::move(d));
    // An index past the end puts the column last. The second value returned is the id of the
    // paragraph in the new column, where the caret goes.
    auto [added, para_id] = c.add_column(g, 99);
    ASSERT_TRUE(added);
    Ratios got = c.column_ratios(g);
    ASSERT_EQ(got.size(), cs.after.size());
    for (std::size_t i = 0; i < got.size(); ++i) EXPECT_NEAR(got[i], cs.after[i], 1e-6) << i;
    EXPECT_EQ(c.selection().head, (Pos{para_id, 0}));
    EXPECT_EQ(c.selection().anchor, c.selection().head);
    EXPECT_EQ(c.block(g)->children.back().children.front().id, para_id);
    EXPECT_EQ(c.undo_stack().size(), 1u);
  }
  auto d = doc("T", {grid_of({0.95f, 0.05f})});
  BlockId g = d.blocks[0].id;
  Core c(std::move(d));
  c.add_column(g, 2);
  Ratios r = c.column_ratios(g);
  EXPECT_NEAR(r[0], 0.617f, 1e-3);
  EXPECT_NEAR(std::accumulate(r.begin(), r.end(), 0.0f), 1.0f, 1e-6);
}

TEST(AddColumn, TenColumnsAreTheMost) {
  auto d = doc("T", {grid_of(Ratios(9, 1 / 9.f))});
  BlockId g = d.blocks[0].id;
  Core c(std::move(d));
  EXPECT_TRUE(c.add_column(g, 0).first);
  EXPECT_EQ(c.block(g)->children.size(), 10u);
  Pos caret = c.selection().head;
  // The eleventh column is refused: the id is 0, no step is taken and the caret stays where the
  // tenth column put it.
  auto [added, id] = c.add_column(g, 0);
  EXPECT_FALSE(added);
  EXPECT_EQ(id, 0u);
  EXPECT_EQ(c.block(g)->children.size(), 10u);
  EXPECT_EQ(c.undo_stack().size(), 1u);
  EXPECT_EQ(c.selection().head, caret);
}

TEST(AddColumn, PlaceEmptyColumnsAndWrongTargets) {
  auto d = doc("T", {grid({column(0.5f, {para("a")}), column(0.5f, {})}), para("p")});
  BlockId g = d.blocks[0].id, p = d.blocks[1].id;
  BlockId first_col = d.blocks[0].children[0].id;
  Core c(std::move(d));
  // One call both inserts the new column in front and fills the old childless column, which ends
  // up at index 2.
  auto [added, pid] = c.add_column(g, 0);
  ASSERT_TRUE(added);
  const auto& cols = c.block(g)->children;
  EXPECT_EQ(cols[0].children.front().id, pid);  // index 0: first
  EXPECT_EQ(cols[1].id, first_col);
  // The column without children got an empty paragraph.
  ASSERT_EQ(cols[2].children.size(), 1u);
  EXPECT_EQ(cols[2].children[0].kind.tag(), K::Tag::Paragraph);
  EXPECT_TRUE(cols[2].children[0].text.empty());

  std::size_t steps = c.undo_stack().size();
  EXPECT_FALSE(c.add_column(p, 0).first);  // not a grid
  EXPECT_FALSE(c.add_column(123456789, 0).first);
  EXPECT_EQ(c.undo_stack().size(), steps);
  // The refused call must not have put a column under the paragraph either.
  EXPECT_TRUE(c.block(p)->children.empty());
}

TEST(ColumnRatios, OtherChildrenReadAsZero) {
  auto d = doc("T", {grid({column(0.7f, {para("a")}), para("stray"), column(0.3f, {para("b")})}), para("p")});
  BlockId g = d.blocks[0].id, p = d.blocks[1].id;
  Core c(std::move(d));
  // The result has one entry for each child of the grid, so a position in it is also a position
  // among the children; leaving the stray paragraph out would shift the last ratio.
  EXPECT_EQ(c.column_ratios(g), (Ratios{0.7f, 0.0f, 0.3f}));
  EXPECT_TRUE(c.column_ratios(p).empty());
  EXPECT_TRUE(c.column_ratios(424242).empty());
  // Writing leaves the stray child alone.
  c.set_column_ratios(g, {0.6f, 0.9f, 0.4f});
  EXPECT_EQ(c.column_ratios(g), (Ratios{0.6f, 0.0f, 0.4f}));
  EXPECT_EQ(c.block(g)->children[1].kind.tag(), K::Tag::Paragraph);
}

TEST(SetColumnRatios, StoresAsGivenAndOnlyWhatChanges) {
  auto d = doc("T", {grid_of({0.2f, 0.3f, 0.5f})});
  BlockId g = d.blocks[0].id;
  Core c(std::move(d));
  // Equal values take no undo step.
  c.set_column_ratios(g, {0.2f, 0.3f, 0.5f});
  EXPECT_TRUE(c.undo_stack().empty());

  c.set_column_ratios(g, {0.4f});  // shorter: only the first changes
  EXPECT_EQ(c.column_ratios(g), (Ratios{0.4f, 0.3f, 0.5f}));
  EXPECT_EQ(c.undo_stack().size(), 1u);

  // The first three values are stored although they add up to only 0.3.
  c.set_column_ratios(g, {0.1f, 0.1f, 0.1f, 0.7f});  // extra value ignored; no normalisation
  EXPECT_EQ(c.column_ratios(g), (Ratios{0.1f, 0.1f, 0.1f}));
  EXPECT_EQ(c.undo_stack().size(), 2u);

  // Values that are no share of a width are not stored.
  const float nan = std::numeric_limits<float>::quiet_NaN();
  const float inf = std::numeric_limits<float>::infinity();
  // NaN differs from every number, itself included, so a comparison with the current ratio is not
  // enough to keep it out.
  c.set_column_ratios(g, {nan, inf, -0.5f});
  EXPECT_EQ(c.column_ratios(g), (Ratios{0.1f, 0.1f, 0.1f}));
  EXPECT_EQ(c.undo_stack().size(), 2u);

  // A longer list with the current values changes nothing: redo survives.
  c.undo();
  ASSERT_EQ(c.redo_stack().size(), 1u);
  c.set_column_ratios(g, {0.4f, 0.3f, 0.5f, 0.9f});
  EXPECT_EQ(c.redo_stack().size(), 1u);
}

TEST(FocusColumnEnd, ReusesATrailingEmptyParagraph) {
  auto d = doc("T", {grid({column(0.5f, {para("a"), para("")}), column(0.5f, {para("b")})})});
  BlockId g = d.blocks[0].id;
  BlockId c0 = d.blocks[0].children[0].id, c1 = d.blocks[0].children[1].id;
  BlockId empty = d.blocks[0].children[0].children[1].id;
  Core c(std::move(d));
  // This column already ends in an empty paragraph, so only the caret moves and no undo step is
  // taken.
  c.focus_column_end(c0);
  EXPECT_EQ(c.selection().head, (Pos{empty, 0}));
  EXPECT_EQ(c.block(c0)->children.size(), 2u);
  EXPECT_TRUE(c.undo_stack().empty());

  // This one ends in "b", so an empty paragraph is appended as one undo step. Asking again finds
  // that paragraph and adds nothing.
  c.focus_column_end(c1);
  const auto& kids = c.block(c1)->children;
  ASSERT_EQ(kids.size(), 2u);
  EXPECT_TRUE(kids[1].text.empty());
  EXPECT_EQ(c.selection().head, (Pos{kids[1].id, 0}));
  EXPECT_EQ(c.undo_stack().size(), 1u);
  c.focus_column_end(c1);  // now ends in an empty paragraph
  EXPECT_EQ(c.block(c1)->children.size(), 2u);
  EXPECT_EQ(c.undo_stack().size(), 1u);

  c.focus_column_end(g);  // not a column
  c.focus_column_end(777777);
  EXPECT_EQ(c.undo_stack().size(), 1u);
}

}  // namespace
