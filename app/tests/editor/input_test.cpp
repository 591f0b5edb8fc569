// The bridge to the input method: committed text, line breaks, the slash and mention
// triggers, composition, UTF-16 ranges and the candidate window's geometry.
#include "fixture.h"
#include "support/qt_typing.h"

namespace ed_test {
namespace {

using editor::core::Pos;
using editor::view::Marked;

TEST_F(EditorTest, SlashOpensOnlyAtAStartOrAfterWhiteSpace) {
  struct Case {
    const char* what;
    std::function<Block()> make;
    std::optional<size_t> caret;  // none: the title
    std::string typed;
    bool opens;
  };
  std::vector<Case> cases = {
      {"paragraph start", [] { return para("abc"); }, 0, "/", true},
      {"after a space", [] { return para("ab "); }, 3, "/", true},
      {"after a tab", [] { return para("ab\t"); }, 3, "/", true},
      {"after U+3000", [] { return para("ab\u3000"); }, 5, "/", true},
      {"after a letter", [] { return para("ab"); }, 2, "/", false},
      {"ideographic comma", [] { return para(""); }, 0, "、", true},
      {"heading", [] { return heading(2, ""); }, 0, "/", true},
      {"code block", [] { return code(""); }, 0, "/", false},
      {"title", [] { return para(""); }, std::nullopt, "/", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    open(doc("", {c.make()}));
    if (c.caret) caret(top(0), *c.caret);
    else caret(std::nullopt, 0);
    type(c.typed);
    EXPECT_EQ(bool(get().slash()), c.opens);
    if (c.opens) {
      EXPECT_EQ(get().slash()->trigger, *c.caret);
      EXPECT_EQ(get().slash()->query, *c.caret + c.typed.size());
    }
    EXPECT_FALSE(get().mention());
  }
}

TEST_F(EditorTest, TextOfEveryPlaneArrivesFromKeysAndInputMethods) {
  using Typist = void (*)(gui::testing::TestApp&, gui::testing::TestWindow&, std::string_view);
  const std::pair<const char*, Typist> ways[] = {{"keys", qt_typing::type_keys}, {"input method", qt_typing::commit}};
  for (auto [way, typist] : ways)
    for (std::string_view typed : qt_typing::every_plane()) {
      SCOPED_TRACE(std::string(way) + ": " + std::string(typed));
      open(doc("T", {para("ab")}));
      BlockId b = top(0);
      caret(b, 1);
      typist(t, *w, typed);
      EXPECT_EQ(text_of(b), "a" + std::string(typed) + "b");
      EXPECT_EQ(core().head, (Pos{b, 1 + typed.size()}));
    }
}

TEST_F(EditorTest, CommittedLineBreaks) {
  open(doc("T", {para("xy")}));
  BlockId b = top(0);
  caret(b, 1);
  type("a\r\nb");
  EXPECT_EQ(text_of(b), "xa\nby") << "CR LF is one line feed";
  type("\rc");
  EXPECT_EQ(text_of(b), "xa\nb\ncy");
  size_t before = changed_events();
  type("\n");
  type("\r");
  EXPECT_EQ(text_of(b), "xa\nb\ncy") << "a lone line break inserts nothing";
  EXPECT_EQ(changed_events(), before);
}

TEST_F(EditorTest, CompositionThenCommitIsOneUndoStep) {
  open(doc("T", {para("ab")}));
  BlockId b = top(0);
  caret(b, 2);
  w->simulate_compose("n");
  w->simulate_compose("ni", gui::Range16{2, 2});
  t.run_until_parked();
  EXPECT_EQ(text_of(b), "abni");
  ASSERT_TRUE(get().marked());
  EXPECT_EQ(*get().marked(), (Marked{b, 2, 4}));
  w->simulate_commit("你");
  t.run_until_parked();
  EXPECT_EQ(text_of(b), "ab你");
  EXPECT_FALSE(get().marked());
  EXPECT_EQ(core().head, (Pos{b, 5}));
  keys("cmd-z");
  EXPECT_EQ(text_of(b), "ab");
}

TEST_F(EditorTest, CompositionClosesTheSlashMenuAndCancelDeletesTheMarkedText) {
  open(doc("T", {para("")}));
  BlockId b = top(0);
  caret(b, 0);
  type("/");
  ASSERT_TRUE(get().slash());
  w->simulate_compose("bi");
  t.run_until_parked();
  EXPECT_FALSE(get().slash());
  EXPECT_EQ(text_of(b), "/bi");
  w->simulate_commit("");
  t.run_until_parked();
  EXPECT_EQ(text_of(b), "/");
  EXPECT_FALSE(get().slash()) << "the committed text does not reopen it";
}

TEST_F(EditorTest, CompositionAcrossTwoBlocksDeletesTheSelectionFirst) {
  open(doc("T", {para("abc"), para("def")}));
  select(top(0), 1, top(1), 2);
  w->simulate_compose("x");
  t.run_until_parked();
  EXPECT_EQ(text_of(top(0)), "axf");
  EXPECT_EQ(core().doc.blocks.size(), 1u);
}

TEST_F(EditorTest, CompositionOnAnImageComposesIntoANewParagraph) {
  open(doc("T", {image_block(), para("after")}));
  caret(top(0), 0);
  gui::Range16 adjusted;
  act([&](Editor& e, gui::Window& win, Editor::Cx& cx) {
    EXPECT_FALSE(e.selected_text_range(win, cx));
    EXPECT_FALSE(e.text_for_range({0, 1}, adjusted, win, cx));
  });
  w->simulate_compose("ka");
  t.run_until_parked();
  ASSERT_EQ(core().doc.blocks.size(), 3u);
  EXPECT_EQ(text_of(top(1)), "ka");
  EXPECT_EQ(*get().marked(), (Marked{top(1), 0, 2}));
}

TEST_F(EditorTest, BlockSelectionDropsTypedText) {
  open(doc("T", {para("abc")}));
  update([&](Editor& e, Editor::Cx&) { e.edit().select_block(e.edit().doc.blocks[0].id); });
  act([&](Editor& e, gui::Window& win, Editor::Cx& cx) {
    e.replace_text_in_range(std::nullopt, "x", win, cx);
    e.replace_and_mark_text_in_range(std::nullopt, "y", std::nullopt, win, cx);
  });
  EXPECT_EQ(text_of(top(0)), "abc");
  EXPECT_TRUE(get().typing()) << "the pointer still hides";
}

TEST_F(EditorTest, Utf16RangesOverEmojiAndObjects) {
  // "a😀b": the emoji is two UTF-16 units and four bytes.
  open(doc("T", {para("a😀b")}));
  BlockId b = top(0);
  select(b, 6, b, 1);
  act([&](Editor& e, gui::Window& win, Editor::Cx& cx) {
    auto sel = e.selected_text_range(win, cx);
    ASSERT_TRUE(sel);
    EXPECT_EQ(sel->range, (gui::Range16{1, 4}));
    EXPECT_TRUE(sel->reversed);
    gui::Range16 adjusted;
    auto text = e.text_for_range({0, 2}, adjusted, win, cx);
    EXPECT_EQ(text, std::optional<std::string>("a😀")) << "half an emoji covers all of it";
    EXPECT_EQ(adjusted, (gui::Range16{0, 3}));
  });
  // With the anchor in another block only the head counts.
  select(std::nullopt, 0, b, 5);
  act([&](Editor& e, gui::Window& win, Editor::Cx& cx) {
    auto sel = e.selected_text_range(win, cx);
    ASSERT_TRUE(sel);
    EXPECT_EQ(sel->range, (gui::Range16{3, 3}));
    EXPECT_FALSE(sel->reversed);
  });
}

TEST_F(EditorTest, CompositionSelectionInsideTheMarkedText) {
  open(doc("T", {para("😀")}));
  BlockId b = top(0);
  caret(b, 4);
  w->simulate_compose("abc", gui::Range16{1, 2});
  t.run_until_parked();
  EXPECT_EQ(core().anchor, (Pos{b, 5}));
  EXPECT_EQ(core().head, (Pos{b, 6}));
  act([&](Editor& e, gui::Window& win, Editor::Cx& cx) {
    EXPECT_EQ(e.marked_text_range(win, cx), std::optional(gui::Range16{2, 5}));
  });
}

TEST_F(EditorTest, TypingFormatsAndHidesThePointerAndToolbar) {
  open(doc("T", {para("ab")}));
  BlockId b = top(0);
  update([&](Editor& e, Editor::Cx&) {
    model::Marks bold;
    bold.bold = true;
    e.edit().doc.blocks[0].text.update_marks(0, 2, [&](model::Marks& m) { m = bold; });
    e.edit().anchor = e.edit().head = {b, 1};
    e.testing().goal_x = 12.f;
  });
  type("x");
  EXPECT_TRUE(core().doc.blocks[0].text.marks_at(2).bold);
  EXPECT_TRUE(get().typing());
  EXPECT_TRUE(get().toolbar_hidden());
  EXPECT_FALSE(get().goal_x());
  caret(b, 3);
  type("-");
  type("-");
  type("-");
  EXPECT_EQ(core().doc.blocks.size(), 1u) << "dashes inside text are no divider";
}

TEST_F(EditorTest, MarkdownShortcutsRunOnCommittedText) {
  open(doc("T", {para("")}));
  caret(top(0), 0);
  type("#");
  type(" ");
  ASSERT_EQ(core().doc.blocks[0].kind.tag(), model::BlockKind::Tag::Heading);
  open(doc("T", {para("")}));
  caret(top(0), 0);
  for (const char* s : {"-", "-", "-"}) type(s);
  EXPECT_EQ(core().doc.blocks[0].kind.tag(), model::BlockKind::Tag::Divider);
}

TEST_F(EditorTest, CandidateWindowAndPointIndexFromTheLayout) {
  std::string long_text(300, 'k');
  for (size_t i = 9; i < long_text.size(); i += 10) long_text[i] = ' ';
  open(doc("T", {para(long_text)}));
  BlockId b = top(0);
  caret(b, 0);
  const editor::text::TextLayout lay = get().layouts()->at(b);  // a copy: the next frame replaces the map
  ASSERT_GE(lay.rows.size(), 2u);
  size_t end = lay.rows[1].start + 3;
  act([&](Editor& e, gui::Window& win, Editor::Cx& cx) {
    auto r = e.bounds_for_range({2, end}, {}, win, cx);
    ASSERT_TRUE(r);
    gui::Point p1 = lay.position_for(2), p2 = lay.position_for(end);
    EXPECT_EQ(r->origin, p1);
    EXPECT_FLOAT_EQ(r->size.h, p2.y + lay.line_height - p1.y) << "down to the bottom of the end's row";
    EXPECT_FLOAT_EQ(r->size.w, std::max(p1.x, p2.x) - p1.x);
    gui::Point in_row1{p2.x, p2.y + 1};
    EXPECT_EQ(e.character_index_for_point(in_row1, win, cx), std::optional<size_t>(end));
    EXPECT_EQ(e.character_index_for_point({p1.x, lay.bounds.top() - 50}, win, cx),
              std::optional<size_t>(lay.index_in_row(0, p1.x)))
        << "above the layout: the first row";
  });
}

}  // namespace
}  // namespace ed_test
