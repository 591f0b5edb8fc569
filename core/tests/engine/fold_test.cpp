/*
 * Checks what a fold hides, which blocks can fold, and how the caret, the selection, undo and the
 * change marks react. The tests on small documents note block ids before the document is moved
 * into a Core, and ask by id afterwards, since an id stays with its block. Folds open again
 * through toggle_fold, through unfold_to for a given block, or through reveal_caret for the caret
 * or block selection. The last two tests concern remembered visibility answers: one counts the
 * blocks visited, the other compares the answers with those of a newly made Core.
 */
#include <gtest/gtest.h>

#include "build.h"
#include "engine/core.h"
#include "engine/test_access.h"

using namespace editor::core;
using namespace build;

namespace {

// The level 2 section runs through the deeper level 3 heading and stops before the next level 2
// heading, so blocks 1 to 3 are hidden and fold_end gives block 3. A block that hides nothing is
// its own fold_end, and an unknown id counts as visible.
TEST(Fold, HeadingHidesItsSection) {
  auto d = doc("T", {heading(2, "h2"), para("a"), heading(3, "h3"), para("b"), heading(2, "next")});
  std::vector<BlockId> id;
  for (auto& b : d.blocks) id.push_back(b.id);
  Core c(std::move(d));
  ASSERT_TRUE(c.can_fold(id[0]));
  // Clears the change mark first, so that changed() below can only come from the toggle.
  c.take_changed();
  uint64_t v = c.version();
  c.toggle_fold(id[0]);
  EXPECT_TRUE(c.changed());
  EXPECT_GT(c.version(), v);
  // A fold counts as a change and raises the version, but takes no undo step.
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

// A level 1 heading ends a level 2 section at once, so this folded heading has an empty section
// and fold_end returns the heading itself.
TEST(Fold, HeadingFollowedByHigherRankHidesNothing) {
  auto d = doc("T", {heading(2, "h2", true), heading(1, "h1"), para("x")});
  BlockId h = d.blocks[0].id, x = d.blocks[2].id;
  Core c(std::move(d));
  EXPECT_EQ(c.fold_end(h), h);
  EXPECT_FALSE(c.is_hidden(x));
}

// Headings fold at the top level or in a quote, but not in a table cell or a callout. Other blocks
// need children, except that one already folded may still be toggled, or a childless folded item
// could never be opened.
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
  // The table, callout and quote take places 0 to 2, so the paragraph after them is block 3.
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
  // The caret stood in the paragraph that the fold hides, so it goes to the end of the heading,
  // offset 4 in "head".
  EXPECT_EQ(c.selection().head, (Pos{h, 4}));
  EXPECT_EQ(c.selection().anchor, c.selection().head);
  c.toggle_fold(h);
  c.set_block_sel(BlockSel{h, more});
  // Here the caret is in the heading, which stays visible, yet folding still moves it from offset
  // 0 to the end and leaves no block selection.
  c.collapse(Pos{h, 0});
  c.toggle_fold(h);
  EXPECT_FALSE(c.selection().block_sel);
  EXPECT_EQ(c.selection().head, (Pos{h, 4}));
}

TEST(Fold, UndoKeepsTheFold) {
  auto d = doc("T", {heading(1, "h"), para("x")});
  BlockId h = d.blocks[0].id;
  Core c(std::move(d));
  // The step is taken while the heading is open; undo brings the old text back but must not bring
  // back the old fold state.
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
  // Both the level 1 and the level 3 heading hide the target, so both open. The folded level 2
  // heading comes after the target and hides only "b", so it stays folded.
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
  // The version still goes up by one when no fold had to open; only the change mark stays clear.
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
  // Opening the item leaves the fold inside the quote alone; that one opens only once the caret is
  // put under it.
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
  // A Pos without a block is a place in the title, which no fold can hide, so nothing opens.
  c.collapse(Pos{});
  c.take_changed();
  c.reveal_caret();
  EXPECT_TRUE(c.block(h)->folded);
  EXPECT_FALSE(c.changed());
  // The selection ends in the hidden paragraph, which is enough for reveal_caret to open the
  // heading.
  c.set_block_sel(BlockSel{h, hidden});
  c.reveal_caret();
  EXPECT_FALSE(c.block(h)->folded);
  EXPECT_TRUE(c.changed());
}

// A document of `n` paragraphs, every 50th a heading of level 2; with `folded`
// the second heading is folded.
model::Document sections(std::size_t n, bool folded) {
  std::vector<model::Block> list;
  for (std::size_t i = 0; i < n; ++i)
    list.push_back(i % 50 == 0 ? heading(2, "section", folded && i == 50) : para("a paragraph"));
  return doc("T", std::move(list));
}

// Typing near the end of a long document asks after each key whether the
// caret is hidden: the keys after the first look at no more blocks in a
// document of 10,000 blocks than in one of 100.
TEST(Visibility, AKeyLooksAtAsManyBlocksInAnyLength) {
  for (const bool folded : {false, true}) {
    SCOPED_TRACE(folded ? "a folded heading" : "no fold");
    uint64_t walked[2] = {};
    const std::size_t sizes[2] = {100, 10'000};
    for (int k = 0; k < 2; ++k) {
      Core c(sections(sizes[k], folded));
      c.collapse(Pos{c.blocks()[sizes[k] - 2].id, 3});
      // This first check is kept out of the count. With 100 blocks and a fold at block 50 the
      // caret is in block 98, inside the folded section, so the heading opens here; with 10,000
      // blocks the caret is in block 9,998 and that fold stays closed.
      c.reveal_caret();
      const uint64_t before = visibility_work();
      for (int key = 0; key < 6; ++key) {
        if (key % 2 == 0) c.insert_text("x");
        else c.backspace();
        c.settle();
        c.reveal_caret();
      }
      walked[k] = visibility_work() - before;
    }
    EXPECT_EQ(walked[1], walked[0]);
    // Six keys may visit six blocks at most, one for each key on average.
    EXPECT_LE(walked[0], 6u);
  }
}

// What a visibility check remembers never outlives a change that can fold,
// move or turn a block: after each change the answer is as a fresh engine's.
TEST(Visibility, RememberedAnswersFollowEveryChange) {
  using Ids = std::vector<BlockId>;
  // The changes take the ids as an argument because lambdas without captures are what converts to
  // a plain function pointer. Some of them flip a remembered answer: moving d next to e, for
  // example, puts it in the folded section.
  struct Case {
    const char* what;
    void (*change)(Core& c, const Ids& id);
  };
  // Blocks: h1, a, b, h2, c, d, a folded h1, e.
  const Case cases[] = {
      {"folding the heading above", [](Core& c, const Ids& id) { c.toggle_fold(id[3]); }},
      {"folding the outer heading", [](Core& c, const Ids& id) { c.toggle_fold(id[0]); }},
      {"moving a block under the folded heading", [](Core& c, const Ids& id) { c.move_block(id[5], id[7], true); }},
      {"turning the folded heading into a paragraph",
       [](Core& c, const Ids& id) { c.turn_into({id[6]}, model::BlockKind::Paragraph{}); }},
      {"turning a paragraph into a heading that ends the fold",
       [](Core& c, const Ids& id) { c.turn_into({id[7]}, model::BlockKind::Heading{1, false}); }},
      {"a fold set behind the engine's back",
       [](Core& c, const Ids&) {
         // Writes the flag directly instead of calling toggle_fold, so the change has to be
         // counted separately on the next line. Blocks c and d, remembered as visible, are now
         // hidden.
         TestAccess::blocks(c)[3].folded = true;
         TestAccess::count_change(c);
       }},
      {"typing in a block above",
       [](Core& c, const Ids& id) {
         c.collapse(Pos{id[4], 0});
         c.insert_text("more ");
         c.backspace();
       }},
      {"deleting the heading above and undoing it",
       [](Core& c, const Ids& id) {
         // Only the heading "two" goes. Undo brings it back while "one" stays folded, because
         // folds are outside the history, so everything from a to d ends up hidden.
         c.set_block_sel(BlockSel{id[3], id[3]});
         c.delete_selected_blocks();
         c.toggle_fold(id[0]);
         c.undo();
       }},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.what);
    auto d = doc("T", {heading(1, "one"), para("a"), para("b"), heading(2, "two"), para("c"), para("d"),
                       heading(1, "end", true), para("e")});
    Ids id;
    for (auto& b : d.blocks) id.push_back(b.id);
    Core c(std::move(d));
    // At the start only e is hidden, being the one block under the folded last heading.
    for (BlockId b : id) EXPECT_EQ(c.is_hidden(b), b == id[7]);
    // The blocks asked last are the ones remembered.
    EXPECT_FALSE(c.is_hidden(id[4]));
    EXPECT_FALSE(c.is_hidden(id[5]));
    k.change(c, id);
    c.settle();
    // Built from the changed document, this engine has been asked nothing yet, so its answers
    // cannot be stale.
    const Core fresh(c.document());
    // The remembered ones first, before other questions push them out.
    for (std::size_t i : {5, 4, 0, 1, 2, 3, 6, 7})
      EXPECT_EQ(c.is_hidden(id[i]), fresh.is_hidden(id[i])) << "block " << i;
  }
}

}  // namespace
