// The reach edits record in the top-level block list: each recorded reach must hold (no
// block outside it changed), and edits that cannot tell theirs leave a gap.
#include <gtest/gtest.h>

#include <functional>

#include "build.h"
#include "editor/core.h"

namespace reach_test {

using namespace editor::core;
using namespace build;

// The cases pick blocks by index and carets by offset, so the order and texts here are part of
// their expected values: block 1 has a child, block 2 is code, block 4 is a list item, and offset
// 5 is the end of "alpha", "x = 1" and "delta".
model::Document sample() {
  return doc("T", {para("alpha"), para("beta", {para("kid")}), code("x = 1"), para("gamma"), bullet("item"),
                   para("delta")});
}

struct Case {
  const char* what;
  std::size_t block;   // top-level index of the caret block
  std::size_t offset;  // caret offset
  // Takes the core rather than ready ids, because each case runs on its own new sample and must
  // look its blocks up there.
  std::function<void(Core&)> edit;
  std::optional<TopSplice> expected;  // none: the edit tells no reach
};

TEST(EditReach, EditsTellTheTopLevelBlocksTheyTouched) {
  const Case cases[] = {
      {"typing mid-block", 0, 2, [](Core& c) { c.insert_text("zz"); }, TopSplice{0, 1, 1}},
      {"typing in a block with children", 1, 4, [](Core& c) { c.insert_text("!"); }, TopSplice{1, 1, 1}},
      {"backspace inside a block", 3, 3, [](Core& c) { c.backspace(); }, TopSplice{3, 1, 1}},
      {"delete inside a block", 3, 0, [](Core& c) { c.delete_forward(); }, TopSplice{3, 1, 1}},
      {"enter mid-paragraph", 3, 2, [](Core& c) { c.enter(); }, TopSplice{3, 1, 2}},
      {"enter at a paragraph's start", 3, 0, [](Core& c) { c.enter(); }, TopSplice{3, 1, 2}},
      {"enter at a paragraph's end", 5, 5, [](Core& c) { c.enter(); }, TopSplice{5, 1, 2}},
      {"enter in a code block", 2, 5, [](Core& c) { c.enter(); }, TopSplice{2, 1, 1}},
      {"enter in a list item", 4, 2, [](Core& c) { c.enter(); }, TopSplice{4, 1, 2}},
      {"enter in a block with children", 1, 2, [](Core& c) { c.enter(); }, std::nullopt},
      {"backspace joining two blocks", 5, 0, [](Core& c) { c.backspace(); }, std::nullopt},
      {"delete joining two blocks", 0, 5, [](Core& c) { c.delete_forward(); }, std::nullopt},
      {"indent", 1, 0, [](Core& c) { c.indent(); }, std::nullopt},
      {"turn into a heading", 3, 0, [](Core& c) { c.turn_into({c.doc.blocks[3].id}, K::Heading{1, false}); },
       std::nullopt},
      {"pasting lines", 0, 2, [](Core& c) { c.paste_text("one\ntwo"); }, std::nullopt},
      {"moving a block", 0, 0,
       [](Core& c) { c.move_block(c.doc.blocks[0].id, c.doc.blocks[5].id, true); }, std::nullopt},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.what);
    Core c(sample());
    c.anchor = c.head = Pos{c.doc.blocks[k.block].id, k.offset};
    const uint64_t since = c.version;
    // A copy, because the edit changes c.doc.blocks in place and the old list is needed for the
    // comparison below.
    const std::vector<model::Block> before = c.doc.blocks;
    k.edit(c);
    // With an unchanged version, splices_since would answer with an empty list instead of a reach
    // or none, so an edit that does nothing is stopped here first.
    ASSERT_NE(c.version, since) << "the edit changed nothing";
    auto got = c.splices_since(since);
    if (!k.expected) {
      EXPECT_FALSE(got);
      continue;
    }
    ASSERT_TRUE(got);
    ASSERT_EQ(got->size(), 1u);
    const TopSplice s = got->front();
    EXPECT_EQ(s, *k.expected);
    // What the reach claims: every other top-level block is as it was.
    const auto& after = c.doc.blocks;
    // The sizes must agree before the loops index into the new list. For a split told as {3, 1,
    // 2}, 6 - 1 + 2 gives 7 blocks, and old block 4 is compared with new block 5.
    ASSERT_EQ(after.size(), before.size() - s.removed + s.inserted);
    for (std::size_t i = 0; i < s.at; ++i) EXPECT_EQ(after[i], before[i]) << i;
    for (std::size_t i = s.at + s.removed; i < before.size(); ++i)
      EXPECT_EQ(after[i - s.removed + s.inserted], before[i]) << i;
  }
}

// Splices come oldest first, each in the indexes of the list as it stood for that edit. Typing in
// block 0 gives {0, 1, 1}, Enter splits that block into two, {0, 1, 2}, and leaves the caret in
// block 1, so the "b" gives {1, 1, 1}.
TEST(EditReach, OnlyAnUnbrokenRunOfToldEditsCounts) {
  Core c(sample());
  c.anchor = c.head = Pos{c.doc.blocks[0].id, 1};
  const uint64_t v0 = c.version;
  c.insert_text("a");
  c.enter();
  const uint64_t v1 = c.version;
  c.insert_text("b");
  EXPECT_EQ(c.splices_since(v0), (std::vector<TopSplice>{{0, 1, 1}, {0, 1, 2}, {1, 1, 1}}));
  EXPECT_EQ(c.splices_since(v1), (std::vector<TopSplice>{{1, 1, 1}}));
  // An empty list says that nothing changed since that version; none says that the changes cannot
  // be told.
  EXPECT_EQ(c.splices_since(c.version), std::vector<TopSplice>{});
  EXPECT_FALSE(c.splices_since(c.version + 1)) << "a version not reached yet";

  // Undo tells nothing, so nothing before it can be told either.
  ASSERT_TRUE(c.undo());
  EXPECT_FALSE(c.splices_since(v0));
  EXPECT_FALSE(c.splices_since(v1));
  // Taken after the undo, so the gap lies before it and the next edit can be told again.
  const uint64_t v2 = c.version;
  c.insert_text("c");
  EXPECT_EQ(c.splices_since(v2)->size(), 1u);

  // Any edit that only raises the version (as outside callers do) breaks the run.
  const uint64_t v3 = c.version;
  c.block_mut(c.doc.blocks[3].id)->text = model::RichText::plain("changed");
  c.insert_text("d");
  EXPECT_FALSE(c.splices_since(v3));
}

TEST(EditReach, TypingInTheTitleOrAcrossBlocksTellsNothing) {
  Core c(sample());
  c.anchor = c.head = Pos{std::nullopt, 0};
  uint64_t v = c.version;
  c.insert_text("x");
  EXPECT_FALSE(c.splices_since(v));

  c.anchor = Pos{c.doc.blocks[0].id, 2};
  c.head = Pos{c.doc.blocks[3].id, 2};
  // Read again after the title edit; from the older version, the gap that edit left would be
  // enough to make the check below pass.
  v = c.version;
  c.insert_text("y");
  EXPECT_FALSE(c.splices_since(v));
}

}  // namespace reach_test
