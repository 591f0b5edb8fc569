// Caret movement from the keyboard: characters, words, rows, row edges, the document's
// ends, and what block selections do to the caret keys.
#include "fixture.h"

namespace ed_test {
namespace {

using editor::core::Pos;

// Going forward, the stops are after "hello" (5), after the comma (6) and after "world" (12), with
// the space skipped on the way. Going back, they are before "world" (7), before the comma (5) and
// at 0. The two directions therefore stop at different offsets around the space.
TEST_F(EditorTest, WordMovesStopAtWordEndsAndStarts) {
  open(doc("T", {para("hello, world")}));
  BlockId b = top(0);
  caret(b, 0);
  std::vector<size_t> forward;
  for (int i = 0; i < 3; ++i) {
    keys("alt-right");
    forward.push_back(core().selection().head.offset);
  }
  EXPECT_EQ(forward, (std::vector<size_t>{5, 6, 12}));
  std::vector<size_t> back;
  for (int i = 0; i < 3; ++i) {
    keys("alt-left");
    back.push_back(core().selection().head.offset);
  }
  EXPECT_EQ(back, (std::vector<size_t>{7, 5, 0}));
}

// The selection covers offsets 1 to 4 with its ends given in reverse order. A move to the left
// must land on the lower end and a move to the right on the higher one, whichever of them is the
// head. The word moves do the same: alt-right stops at 4 and does not run on to the end of the
// word at 6.
TEST_F(EditorTest, PlainMovesCollapseASelectionFirst) {
  open(doc("T", {para("abcdef")}));
  BlockId b = top(0);
  struct Case {
    const char* key;
    size_t at;
  };
  for (const Case& c : {Case{"left", 1}, Case{"right", 4}, Case{"alt-left", 1}, Case{"alt-right", 4}}) {
    select(b, 4, b, 1);
    keys(c.key);
    EXPECT_EQ(core().selection().anchor, (Pos{b, c.at})) << c.key;
    EXPECT_EQ(core().selection().head, (Pos{b, c.at})) << c.key;
  }
}

TEST_F(EditorTest, CharacterMovesCrossStopsAndObjects) {
  // Builds "a", one inline object and "b". The object character takes up three offsets, so the
  // caret goes from 1 to 4 in one step, and stopping at 2 or 3 would put it inside the character.
  model::RichText rt;
  rt.push("a", {});
  model::Marks obj;
  obj.set_object(model::Inline{model::InlineKind::Math{"x^2"}, "<equation>x^2</equation>"});
  rt.push(model::OBJECT_CHAR, obj);
  rt.push("b", {});
  model::Document d = doc("Ti", {para("x")});
  d.blocks[0].text = rt;
  d.blocks.push_back(para("next"));
  open(std::move(d));
  BlockId b = top(0), next = top(1);

  caret(b, 1);
  keys("right");
  EXPECT_EQ(core().selection().head.offset, 4u) << "an inline object is one step";
  // From the end of the block, right goes to the start of the next one. From the start of the
  // first block, left goes to the end of the title "Ti", offset 2, and at the start of the title
  // it stays put.
  caret(b, rt.size());
  keys("right");
  EXPECT_EQ(core().selection().head, (Pos{next, 0}));
  caret(b, 0);
  keys("left");
  EXPECT_EQ(core().selection().head, (Pos{std::nullopt, 2})) << "into the end of the title";
  caret(std::nullopt, 0);
  keys("left");
  EXPECT_EQ(core().selection().head, (Pos{std::nullopt, 0}));
}

// With text in the last block, Down has no row to go to and adds an empty paragraph to land in.
// From that empty paragraph the same key must not add another, or holding Down would grow the
// document. The remembered column is dropped on the way.
TEST_F(EditorTest, DownFromTheLastRowEndsInOneTrailingParagraph) {
  open(doc("T", {para("first"), para("last")}));
  caret(top(1), 2);
  keys("down");
  ASSERT_EQ(core().document().blocks.size(), 3u);
  EXPECT_EQ(text_of(top(2)), "");
  EXPECT_EQ(core().selection().head, (Pos{top(2), 0}));
  EXPECT_FALSE(get().testing().goal_x);
  keys("down");
  EXPECT_EQ(core().document().blocks.size(), 3u) << "a second Down adds nothing";
  EXPECT_EQ(core().selection().head, (Pos{top(2), 0}));
}

TEST_F(EditorTest, UpAndDownKeepTheColumnOverAShorterRow) {
  std::string long_text(400, 'm');
  // Puts a space after every seven letters, at 7, 15, 23 and so on, to give the paragraph places
  // to wrap.
  for (size_t i = 7; i < long_text.size(); i += 8) long_text[i] = ' ';
  open(doc("T", {para(long_text), para("ab"), para(long_text)}));
  const auto& layouts = *get().geometry().layouts;
  ASSERT_TRUE(layouts.count(top(0)));
  ASSERT_GE(layouts.at(top(0)).rows.size(), 2u) << "the paragraph wraps";
  const editor::text::TextLayout& lay = layouts.at(top(0));
  // Picks a caret place in the last row, 120 to the right of its left edge. From there Down leaves
  // the paragraph at once, and the column lies beyond the end of "ab".
  size_t start = lay.index_in_row(lay.rows.size() - 1, lay.bounds.left() + 120);
  caret(top(0), start);
  float x = lay.position_for(start).x;
  keys("down");
  EXPECT_EQ(core().selection().head.block, std::optional(top(1)));
  EXPECT_EQ(core().selection().head.offset, 2u) << "the short paragraph ends before the column";
  // Going back up must use the remembered column and not the x of offset 2 in "ab"; otherwise the
  // caret would come back further left than it started.
  keys("up");
  EXPECT_EQ(core().selection().head, (Pos{top(0), start}));
  ASSERT_TRUE(get().testing().goal_x);
  EXPECT_FLOAT_EQ(*get().testing().goal_x, x);
  keys("right");
  EXPECT_FALSE(get().testing().goal_x) << "a horizontal move forgets the column";
}

TEST_F(EditorTest, RowEdgesFollowSoftWraps) {
  std::string long_text(300, 'w');
  for (size_t i = 9; i < long_text.size(); i += 10) long_text[i] = ' ';
  open(doc("T", {para(long_text)}));
  const editor::text::TextLayout lay = get().geometry().layouts->at(top(0));  // a copy: the next frame replaces the map
  ASSERT_GE(lay.rows.size(), 2u);
  const auto& row0 = lay.rows[0];
  caret(top(0), 3);
  // At a soft wrap the end of one row meets the start of the next, so the caret stops short of
  // row0.end to remain on its row. The expected offset is what index_in_row gives for an x far
  // beyond the right edge.
  keys("cmd-right");
  EXPECT_LT(core().selection().head.offset, row0.end) << "before the row's last character at a soft wrap";
  EXPECT_EQ(core().selection().head.offset, lay.index_in_row(0, 1e6f));
  // Two past the end of row 0 lies inside row 1, so Home has to find the start of that row and not
  // the start of the paragraph.
  caret(top(0), row0.end + 2);
  keys("home");
  EXPECT_EQ(core().selection().head.offset, lay.rows[1].start);
  caret(top(0), lay.rows.back().start + 1);
  keys("end");
  EXPECT_EQ(core().selection().head.offset, long_text.size()) << "the end of a hard line";
}

TEST_F(EditorTest, ExtendingDownLeavesTheBlockInTwoSteps) {
  open(doc("T", {para("one"), para("two")}));
  caret(top(0), 1);
  // Hidden beforehand, so that finding it shown after the key proves that the move changed it.
  update([&](Editor& e, Editor::Cx&) { e.interaction_writer().toolbar_hidden = true; });
  // No row lies below in this block, so the first press extends the head to the end of "one",
  // offset 3. The second press finds it there already and switches to selecting whole blocks.
  keys("shift-down");
  EXPECT_EQ(core().selection().anchor, (Pos{top(0), 1}));
  EXPECT_EQ(core().selection().head, (Pos{top(0), 3}));
  EXPECT_FALSE(get().interaction().toolbar_hidden) << "an extending move lets the toolbar show";
  keys("shift-down");
  EXPECT_TRUE(core().selection().block_sel);
}

TEST_F(EditorTest, CaretKeysWithWholeBlocksSelected) {
  open(doc("T", {para("one"), para("two"), para("three")}));
  update([&](Editor& e, Editor::Cx&) {
    // Offset 1 in "two" has text on both sides, so a key that wrongly moved the caret would have
    // room to do so in either direction.
    e.edit().collapse({e.edit().document().blocks[1].id, 1});
    e.edit().select_block(e.edit().document().blocks[1].id);
  });
  auto sel = core().selection().block_sel;
  // Counts events of every kind, not just changes: none of the keys below may report anything.
  size_t before = events.size();
  for (const char* k : {"alt-left", "cmd-left", "alt-shift-right", "shift-end"}) {
    keys(k);
    EXPECT_EQ(core().selection().block_sel, sel) << k;
  }
  keys("shift-left");
  EXPECT_EQ(core().selection().block_sel, sel) << "shift-left only runs the change step";
  keys("down");
  ASSERT_TRUE(core().selection().block_sel);
  EXPECT_EQ(core().selection().block_sel->head, top(2)) << "Down moves the block selection";
  EXPECT_EQ(events.size(), before);
}

TEST_F(EditorTest, DocumentStartAndEnd) {
  open(doc("Title", {para("one"), para("two")}));
  caret(top(0), 2);
  // Sets up pending marks, a marked range and a block selection together, since a jump to the
  // start of the document has to clear all three.
  update([&](Editor& e, Editor::Cx&) {
    e.edit().set_pending_marks(model::Marks{});
    e.testing().marked = editor::view::Marked{e.engine().document().blocks[0].id, 0, 1};
    e.edit().select_block(e.edit().document().blocks[0].id);
  });
  keys("cmd-up");
  EXPECT_EQ(core().selection().anchor, (Pos{std::nullopt, 0}));
  EXPECT_EQ(core().selection().head, (Pos{std::nullopt, 0}));
  EXPECT_FALSE(core().selection().block_sel);
  EXPECT_FALSE(core().pending_marks());
  EXPECT_FALSE(get().interaction().marked);
  keys("cmd-down");
  EXPECT_EQ(core().selection().head, (Pos{top(1), 3}));
  EXPECT_EQ(core().selection().anchor, core().selection().head);
}

TEST_F(EditorTest, TypingAfterACaretMoveIsANewUndoStep) {
  open(doc("T", {para("abc")}));
  caret(top(0), 3);
  type("d");
  // Left and right bring the caret back to the same offset, 4, yet they still end the run of
  // typing. Undo then removes the "e" and leaves the "d"; without the break it could take both
  // letters.
  keys("left");
  keys("right");
  type("e");
  keys("cmd-z");
  EXPECT_EQ(text_of(top(0)), "abcd");
}

}  // namespace
}  // namespace ed_test
