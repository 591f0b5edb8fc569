// Editing commands: Enter and Shift-Tab in code, soft breaks, deleting keys, Tab in
// tables, turning blocks, to-do, alignment, moving blocks, reminders, tables.
#include "model/time.h"
#include "fixture.h"
#include "engine/test_access.h"

namespace ed_test {
namespace {

using editor::core::Pos;

// The copied indent is the white space between the start of the line and the caret, not the whole
// indent of the line. With the caret at 2 in "    foo", two spaces are copied and the two after
// the caret move down too, which gives four on the new line. Tabs are copied as tabs, and in "a\n
// b" the indent comes from the caret's own line.
TEST_F(EditorTest, EnterInCodeKeepsTheIndentBeforeTheCaret) {
  struct Case {
    std::string text;
    size_t caret;
    std::string want;
  };
  for (const Case& c : {Case{"    foo", 7, "    foo\n    "}, Case{"    foo", 2, "  \n    foo"},
                        Case{"\t\tx", 3, "\t\tx\n\t\t"}, Case{"a\n  b", 5, "a\n  b\n  "}}) {
    SCOPED_TRACE(c.text);
    open(doc("T", {code(c.text)}));
    caret(top(0), c.caret);
    keys("enter");
    EXPECT_EQ(text_of(top(0)), c.want);
    EXPECT_EQ(core().document().blocks.size(), 1u);
  }
}

TEST_F(EditorTest, EnterInCodeIsAnUndoStepOfItsOwn) {
  open(doc("T", {code("x")}));
  caret(top(0), 1);
  type("y");
  keys("enter");
  EXPECT_EQ(text_of(top(0)), "xy\n");
  keys("cmd-z");
  EXPECT_EQ(text_of(top(0)), "xy") << "back to just before the break, not before the typing";
}

// Spaces are taken from the start of the caret's line, four at most, and the caret moves back with
// the text. In the first case the line starts at 2, so 8 becomes 4. In the second the caret stands
// inside the removed spaces and stops at 0 instead of going below it. Tabs are left alone.
TEST_F(EditorTest, ShiftTabInCodeRemovesUpToFourSpaces) {
  struct Case {
    std::string text;
    size_t caret;
    std::string after;
    size_t caret_after;
  };
  for (const Case& c : {Case{"x\n      y", 8, "x\n  y", 4}, Case{"      y", 2, "  y", 0}, Case{"\t\ty", 3, "\t\ty", 3},
                        Case{"  y", 3, "y", 1}}) {
    SCOPED_TRACE(c.text);
    open(doc("T", {code(c.text)}));
    caret(top(0), c.caret);
    keys("shift-tab");
    EXPECT_EQ(text_of(top(0)), c.after);
    EXPECT_EQ(core().selection().head.offset, c.caret_after);
  }
}

TEST_F(EditorTest, SoftBreakIsItsOwnStepAndNeverInTheTitle) {
  open(doc("Title", {para("ab")}));
  // Shift-Enter in the title must do nothing, so the title text is checked before moving on to the
  // paragraph.
  caret(std::nullopt, 2);
  keys("shift-enter");
  EXPECT_EQ(text_of(std::nullopt), "Title");
  caret(top(0), 1);
  // The letter, the break and the next letter form three undo steps. The first undo takes the "y"
  // and the second takes the break alone, leaving the "x" in place.
  type("x");
  keys("shift-enter");
  type("y");
  EXPECT_EQ(text_of(top(0)), "ax\nyb");
  keys("cmd-z");
  EXPECT_EQ(text_of(top(0)), "ax\nb");
  keys("cmd-z");
  EXPECT_EQ(text_of(top(0)), "axb") << "one undo removes exactly the break";
}

TEST_F(EditorTest, DeletingKeys) {
  open(doc("T", {para("hello world"), para("next")}));
  // Deletes "hello wo", the eight characters before the caret.
  caret(top(0), 8);
  keys("cmd-backspace");
  EXPECT_EQ(text_of(top(0)), "rld") << "to the start of the block's text";
  caret(top(0), 3);
  keys("alt-delete");
  EXPECT_EQ(text_of(top(0)), "rldnext") << "at the end it joins the next block";
  // From offset 0 the joined "rldnext" counts as one word, so a single press empties the block.
  caret(top(0), 0);
  keys("alt-delete");
  EXPECT_EQ(text_of(top(0)), "");
  // Sets the text directly in the engine and not through a command, so the caret has to be placed
  // again before the next key.
  update([&](Editor& e, Editor::Cx&) { editor::core::TestAccess::blocks(e.edit())[0].text = model::RichText::plain("one two"); });
  caret(top(0), 7);
  keys("alt-backspace");
  EXPECT_EQ(text_of(top(0)), "one ");
}

TEST_F(EditorTest, BackspaceWithCellsSelectedEmptiesThemAndKeepsTheTable) {
  open(doc("T", {table(2, 2), para("x")}));
  BlockId tid = top(0);
  update([&](Editor& e, Editor::Cx&) {
    editor::table_ops::CellSel sel;
    sel.table = tid;
    // Only the head column is set. The selection then covers both cells of the first row, which is
    // why "c10" in the second row must survive.
    sel.head_col = 1;
    e.edit().select_cells(sel);
  });
  keys("backspace");
  const model::Table* tb = core().table(tid);
  ASSERT_TRUE(tb);
  EXPECT_EQ(tb->rows[0][0].blocks[0].text.text, "");
  EXPECT_EQ(tb->rows[0][1].blocks[0].text.text, "");
  EXPECT_EQ(tb->rows[1][0].blocks[0].text.text, "c10");
  EXPECT_TRUE(get().interaction().toolbar_hidden);
}

TEST_F(EditorTest, TabMovesThroughCellsAndIndentsElsewhere) {
  open(doc("T", {table(1, 2), para("a"), para("b")}));
  const model::Table* tb = core().table(top(0));
  BlockId last_cell = tb->rows[0][1].blocks[0].id;
  caret(last_cell, 0);
  keys("tab");
  // The table is looked up afresh after the key, since adding a row may move the rows that earlier
  // pointers refer to.
  EXPECT_EQ(core().table(top(0))->rows.size(), 2u) << "Tab in the last cell adds a row";
  caret(top(2), 0);
  // Tab outside a table makes "b" a child of the paragraph above it, so the top level shrinks from
  // three blocks to two.
  keys("tab");
  ASSERT_EQ(core().document().blocks.size(), 2u);
  EXPECT_EQ(core().document().blocks[1].children.size(), 1u);
}

// The shortcut turns headings back into paragraphs when all the selected blocks already have that
// level, as with 2 and 2. With 2 and 3 the selection is mixed, so both become level 2 instead.
TEST_F(EditorTest, TurnIntoHeadingToggles) {
  struct Case {
    std::vector<uint8_t> levels;
    model::BlockKind::Tag tag;
    // Compared for headings alone; the 0 in the paragraph case is never looked at.
    uint8_t level;
  };
  for (const Case& c : {Case{{2, 2}, model::BlockKind::Tag::Paragraph, 0}, Case{{2, 3}, model::BlockKind::Tag::Heading, 2}}) {
    std::vector<Block> blocks;
    for (uint8_t l : c.levels) blocks.push_back(heading(l, "h"));
    open(doc("T", std::move(blocks)));
    update([&](Editor& e, Editor::Cx&) {
      e.edit().set_block_sel(editor::core::BlockSel{e.engine().document().blocks[0].id, e.engine().document().blocks[1].id});
    });
    keys("cmd-alt-2");
    for (const auto& b : core().document().blocks) {
      EXPECT_EQ(b.kind.tag(), c.tag);
      if (auto* h = b.kind.get_if<model::BlockKind::Heading>()) {
        EXPECT_EQ(h->level, c.level);
      }
    }
  }
}

TEST_F(EditorTest, TurnIntoCodeTakesTheLastLanguage) {
  open(doc("T", {code("a"), para("b")}));
  caret(top(1), 0);
  keys("cmd-alt-c");
  EXPECT_EQ(core().document().blocks[1].kind.get_if<model::BlockKind::Code>()->lang, "Plain Text");
  // Undo turns the block back into a paragraph, so that the same command can run on it again.
  keys("cmd-z");
  // The language is set on the first block and then turns up in the second, so it is remembered by
  // the editor and not read from the block being turned.
  act([&](Editor& e, gui::Window& win, Editor::Cx& cx) { e.set_lang(e.engine().document().blocks[0].id, "Python", win, cx); });
  caret(top(1), 0);
  keys("cmd-alt-c");
  EXPECT_EQ(core().document().blocks[1].kind.get_if<model::BlockKind::Code>()->lang, "Python");
}

// Each to-do flips from its own state, so one goes from open to done and the other from done to
// open in the same step. The paragraph between them is selected too but keeps its kind.
TEST_F(EditorTest, TodoToggleFlipsOnlyTodoItems) {
  open(doc("T", {of(K::Checkbox{false}, "a"), para("b"), of(K::Checkbox{true}, "c")}));
  select(top(0), 0, top(2), 1);
  keys("cmd-enter");
  EXPECT_TRUE(core().document().blocks[0].kind.get_if<K::Checkbox>()->done);
  EXPECT_FALSE(core().document().blocks[2].kind.get_if<K::Checkbox>()->done);
  EXPECT_EQ(core().document().blocks[1].kind.tag(), K::Tag::Paragraph);
}

TEST_F(EditorTest, AlignmentIsWithheldInMarkdownDocuments) {
  for (bool md : {false, true}) {
    open(doc("T", {para("a")}));
    update([&](Editor& e, Editor::Cx&) { e.settings().markdown = md; });
    caret(top(0), 0);
    keys("cmd-shift-e");
    EXPECT_EQ(core().document().blocks[0].align, md ? model::Align::None : model::Align::Center) << md;
    // In a Markdown document the key must not even report a change. The expected 0 in the second
    // round relies on open() starting the count afresh, as the first round has already raised one
    // event.
    EXPECT_EQ(changed_events(), md ? 0u : 1u);
  }
}

TEST_F(EditorTest, MovingSelectedBlocksJumpsTheirNeighbour) {
  open(doc("T", {para("a"), para("b"), para("c"), para("d")}));
  BlockId a = top(0), d = top(3);
  update([&](Editor& e, Editor::Cx&) { e.edit().set_block_sel(editor::core::BlockSel{a, e.engine().document().blocks[2].id}); });
  // The three selected blocks stay together and "d" passes over them to the top, giving d, a, b,
  // c. The opposite key brings it back to the end.
  keys("ctrl-shift-down");
  EXPECT_EQ(top(0), d);
  EXPECT_EQ(top(1), a);
  keys("ctrl-shift-up");
  EXPECT_EQ(top(3), d);
}

// One day is added and the minutes go down to 0 or 30: 14:47 on the 10th gives 14:30 on the 11th.
// 23:50 gives 23:30 and does not roll over into a further day.
TEST_F(EditorTest, ReminderIsTomorrowRoundedDownToTheHalfHour) {
  constexpr int64_t offset = 8 * 3600;
  struct Case {
    uint32_t hour, minute, want_hour, want_minute;
  };
  for (const Case& c : {Case{14, 47, 14, 30}, Case{23, 50, 23, 30}, Case{0, 0, 0, 0}}) {
    // The offset has to be fixed before local_to_unix is called, or the times would depend on the
    // machine's time zone.
    timeutil::set_fixed_offset(offset);
    int64_t now_s = timeutil::local_to_unix(2024, 3, 10, c.hour, c.minute);
    // The extra 123 milliseconds make sure that fractions of a second are dropped as well. The
    // reminder times are in milliseconds, hence the factor of 1000 below.
    timeutil::set_clock([now_s] { return std::chrono::system_clock::time_point(std::chrono::seconds(now_s) + std::chrono::milliseconds(123)); });
    open(doc("T", {para("x")}));
    caret(top(0), 1);
    keys("cmd-alt-w");
    auto r = core().reminder_at(top(0), 1);
    ASSERT_TRUE(r);
    EXPECT_EQ(r->expire_time, timeutil::local_to_unix(2024, 3, 11, c.want_hour, c.want_minute) * 1000);
    EXPECT_EQ(r->notify_time, r->expire_time);
    EXPECT_TRUE(r->should_notify);
    EXPECT_FALSE(r->is_whole_day);
    ASSERT_TRUE(get().menus().menu());
    EXPECT_TRUE(get().menus().menu()->is(editor::view::Menu::Kind::Reminder));
  }
  // Nowhere to put it: nothing happens.
  open(doc("T", {code("x")}));
  caret(top(0), 0);
  keys("cmd-alt-w");
  EXPECT_EQ(text_of(top(0)), "x");
  EXPECT_FALSE(get().menus().menu());
}

// The table takes the place of the empty paragraph, the caret goes into its first cell and a
// paragraph follows the table, so there is a place to continue below it.
TEST_F(EditorTest, InsertTableAndDividerFromTheKeys) {
  open(doc("T", {para("")}));
  caret(top(0), 0);
  keys("cmd-alt-a");
  const model::Table* tb = core().table(top(0));
  ASSERT_TRUE(tb) << "the empty paragraph is replaced";
  EXPECT_EQ(tb->rows.size(), 3u);
  EXPECT_EQ(tb->col_count(), 3u);
  EXPECT_EQ(tb->widths, std::vector<float>(3, 100.f));
  EXPECT_EQ(core().selection().head, (Pos{tb->rows[0][0].blocks[0].id, 0}));
  ASSERT_EQ(core().document().blocks.size(), 2u);
  EXPECT_EQ(core().document().blocks[1].kind.tag(), K::Tag::Paragraph);

  caret(top(1), 0);
  keys("cmd-alt-s");
  EXPECT_EQ(core().document().blocks[1].kind.tag(), K::Tag::Divider);
  // The divider replaces that paragraph in turn, and since the caret cannot type into a divider it
  // goes on to the block after it.
  EXPECT_EQ(core().selection().head.block, std::optional(top(2)));
}

}  // namespace
}  // namespace ed_test
