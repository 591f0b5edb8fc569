#include <gtest/gtest.h>

#include "build.h"
#include "engine/core.h"
#include "engine/test_access.h"

using namespace editor::core;
using namespace build;

namespace {

TEST(Fold, HeadingHidesItsSection) {
  auto d = doc("T", {heading(2, "h2"), para("a"), heading(3, "h3"), para("b"), heading(2, "next")});
  std::vector<BlockId> id;
  for (auto& b : d.blocks) id.push_back(b.id);
  Core c(std::move(d));
  ASSERT_TRUE(c.can_fold(id[0]));
  c.take_changed();
  uint64_t v = c.version();
  c.toggle_fold(id[0]);
  EXPECT_TRUE(c.changed());
  EXPECT_GT(c.version(), v);
  EXPECT_TRUE(c.undo_stack().empty());
  EXPECT_TRUE(c.is_hidden(id[1]));
  EXPECT_TRUE(c.is_hidden(id[2]));
  EXPECT_TRUE(c.is_hidden(id[3]));
  EXPECT_FALSE(c.is_hidden(id[4]));
  EXPECT_FALSE(c.is_hidden(id[0]));
  EXPECT_EQ(c.fold_end(id[0]), id[3]);
  EXPECT_EQ(c.fold_end(id[1]), id[1]);
  EXPECT_FALSE(c.is_hidden(424242));
}

TEST(Fold, HeadingFollowedByHigherRankHidesNothing) {
  auto d = doc("T", {heading(2, "h2", true), heading(1, "h1"), para("x")});
  BlockId h = d.blocks[0].id, x = d.blocks[2].id;
  Core c(std::move(d));
  EXPECT_EQ(c.fold_end(h), h);
  EXPECT_FALSE(c.is_hidden(x));
}

TEST(Fold, WhereBlocksMayFold) {
  auto t = table({{{heading(1, "in cell")}}});
  BlockId in_cell = t.kind.get_if<model::Table>()->rows[0][0].blocks[0].id;
  auto co = callout({heading(1, "in callout")});
  BlockId in_callout = co.children[0].id;
  auto q = quote({heading(1, "in quote"), para("quoted")});
  BlockId in_quote = q.children[0].id, quoted = q.children[1].id;
  auto folded_item = bullet("folded");
  folded_item.folded = true;
  auto d = doc("T", {std::move(t), std::move(co), std::move(q), para("after"), bullet("leaf"),
                     std::move(folded_item), para("parent", {para("kid")}), image()});
  BlockId after = d.blocks[3].id, leaf = d.blocks[4].id, folded = d.blocks[5].id, parent = d.blocks[6].id,
          img = d.blocks[7].id;
  Core c(std::move(d));
  EXPECT_FALSE(c.can_fold(in_cell));
  EXPECT_FALSE(c.can_fold(in_callout));
  EXPECT_TRUE(c.can_fold(in_quote));
  EXPECT_FALSE(c.can_fold(leaf));
  EXPECT_TRUE(c.can_fold(folded));
  EXPECT_TRUE(c.can_fold(parent));
  EXPECT_FALSE(c.can_fold(img));
  EXPECT_FALSE(c.can_fold(after));
  EXPECT_FALSE(c.can_fold(31337));
  c.toggle_fold(in_quote);
  EXPECT_TRUE(c.is_hidden(quoted));
  EXPECT_FALSE(c.is_hidden(after));  // the fold stays inside the quote
}

TEST(Fold, CaretAndSelectionLeaveHiddenBlocks) {
  auto d = doc("T", {heading(1, "head"), para("body"), para("more")});
  BlockId h = d.blocks[0].id, body = d.blocks[1].id, more = d.blocks[2].id;
  Core c(std::move(d));
  c.collapse(Pos{body, 2});
  c.toggle_fold(h);
  EXPECT_EQ(c.selection().head, (Pos{h, 4}));
  EXPECT_EQ(c.selection().anchor, c.selection().head);
  c.toggle_fold(h);
  c.set_block_sel(BlockSel{h, more});
  c.collapse(Pos{h, 0});
  c.toggle_fold(h);
  EXPECT_FALSE(c.selection().block_sel);
  EXPECT_EQ(c.selection().head, (Pos{h, 4}));
}

TEST(Fold, UndoKeepsTheFold) {
  auto d = doc("T", {heading(1, "h"), para("x")});
  BlockId h = d.blocks[0].id;
  Core c(std::move(d));
  c.checkpoint(EditKind::Structural);
  TestAccess::blocks(c)[1].text = model::RichText::plain("edited");
  c.toggle_fold(h);
  ASSERT_TRUE(c.undo());
  EXPECT_TRUE(c.block(h)->folded);
}

TEST(UnfoldTo, OpensExactlyTheFoldsThatHide) {
  auto d = doc("T", {heading(1, "h1", true), para("a"), heading(3, "h3", true), para("target"), heading(2, "other", true),
                     para("b")});
  std::vector<BlockId> id;
  for (auto& b : d.blocks) id.push_back(b.id);
  Core c(std::move(d));
  c.take_changed();
  c.unfold_to(id[3]);
  EXPECT_FALSE(c.block(id[0])->folded);
  EXPECT_FALSE(c.block(id[2])->folded);
  EXPECT_TRUE(c.block(id[4])->folded);
  EXPECT_TRUE(c.changed());
  EXPECT_FALSE(c.is_hidden(id[3]));

  c.take_changed();
  uint64_t v = c.version();
  c.unfold_to(id[3]);  // nothing hides it any more
  EXPECT_FALSE(c.changed());
  EXPECT_EQ(c.version(), v + 1);
}

TEST(UnfoldTo, FoldedItemAndInsideQuote) {
  auto item = bullet("item", {para("kid")});
  item.folded = true;
  BlockId kid = item.children[0].id, item_id = item.id;
  auto q = quote({heading(1, "qh", true), para("qx")});
  BlockId qh = q.children[0].id, qx = q.children[1].id;
  auto d = doc("T", {std::move(item), std::move(q)});
  Core c(std::move(d));
  EXPECT_TRUE(c.is_hidden(kid));
  c.unfold_to(kid);
  EXPECT_FALSE(c.block(item_id)->folded);
  EXPECT_TRUE(c.is_hidden(qx));
  c.collapse(Pos{qx, 0});
  c.reveal_caret();
  EXPECT_FALSE(c.block(qh)->folded);
}

TEST(RevealCaret, TitleAndBlockSelection) {
  auto d = doc("T", {heading(1, "h", true), para("hidden")});
  BlockId h = d.blocks[0].id, hidden = d.blocks[1].id;
  Core c(std::move(d));
  c.collapse(Pos{});
  c.take_changed();
  c.reveal_caret();
  EXPECT_TRUE(c.block(h)->folded);
  EXPECT_FALSE(c.changed());
  c.set_block_sel(BlockSel{h, hidden});
  c.reveal_caret();
  EXPECT_FALSE(c.block(h)->folded);
  EXPECT_TRUE(c.changed());
}

}  // namespace
