// The bridge to the input method: committed text, line breaks, the slash and mention
// triggers, composition, UTF-16 ranges and the candidate window's geometry.
#include "base/utf16.h"
#include "engine/test_access.h"
#include "fixture.h"
#include "editor/view/slash.h"
#include "support/qt_typing.h"

namespace ed_test {
namespace {

using editor::core::Pos;
using editor::view::Marked;

// The menu opens for a slash or an ideographic comma at the start of a block's text or after white
// space, and stays shut in code blocks and in the title.
TEST_F(EditorTest, SlashOpensOnlyAtAStartOrAfterWhiteSpace) {
  struct Case {
    const char* what;
    std::function<Block()> make;
    // A byte offset: U+3000 takes three bytes, so the caret after "ab" and that space is at 5.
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
    // A fresh editor for each case, so a menu left open by one cannot make the next pass.
    open(doc("", {c.make()}));
    if (c.caret) caret(top(0), *c.caret);
    else caret(std::nullopt, 0);
    type(c.typed);
    EXPECT_EQ(bool(get().menus().slash()), c.opens);
    if (c.opens) {
      // The trigger is where the typed character begins and the query starts right behind it. The
      // ideographic comma is three bytes long, so typed at 0 it gives trigger 0 and query 3.
      EXPECT_EQ(get().menus().slash()->trigger, *c.caret);
      EXPECT_EQ(get().menus().slash()->query, *c.caret + c.typed.size());
    }
    EXPECT_FALSE(get().menus().mention());
  }
}

// Both ways of entry have to give the same text and caret, for characters inside and outside the
// basic plane.
TEST_F(EditorTest, TextOfEveryPlaneArrivesFromKeysAndInputMethods) {
  using Typist = void (*)(gui::testing::TestApp&, gui::testing::TestWindow&, std::string_view);
  const std::pair<const char*, Typist> ways[] = {{"keys", qt_typing::type_keys}, {"input method", qt_typing::commit}};
  for (auto [way, typist] : ways)
    for (std::string_view typed : qt_typing::every_plane()) {
      SCOPED_TRACE(std::string(way) + ": " + std::string(typed));
      open(doc("T", {para("ab")}));
      BlockId b = top(0);
      // Between the two letters, so that a character cut short or written twice would show against
      // the b behind it.
      caret(b, 1);
      typist(t, *w, typed);
      EXPECT_EQ(text_of(b), "a" + std::string(typed) + "b");
      // The caret moves by the bytes of the character, not by one: a character of four bytes takes
      // it from 1 to 5.
      EXPECT_EQ(core().selection().head, (Pos{b, 1 + typed.size()}));
    }
}

TEST_F(EditorTest, CommittedLineBreaks) {
  open(doc("T", {para("xy")}));
  BlockId b = top(0);
  caret(b, 1);
  type("a\r\nb");
  EXPECT_EQ(text_of(b), "xa\nby") << "CR LF is one line feed";
  // The caret is still behind the b typed before, so the carriage return and the c go in ahead of
  // the y.
  type("\rc");
  EXPECT_EQ(text_of(b), "xa\nb\ncy");
  // Taken before the lone breaks, so the check below also proves that they report no change, not
  // only that the text looks the same.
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
  // The second call replaces the composition rather than adding to it; the range puts the input
  // method's caret behind both letters.
  w->simulate_compose("ni", gui::Range16{2, 2});
  t.run_until_parked();
  EXPECT_EQ(text_of(b), "ab") << "the composition is shown, not written";
  ASSERT_TRUE(get().interaction().marked);
  EXPECT_EQ(get().interaction().marked->text, "ni");
  // The composition starts at the caret's byte offset in the block, and that does not move while
  // the composition grows.
  EXPECT_EQ(get().interaction().marked->start, 2u);
  w->simulate_commit("你");
  t.run_until_parked();
  EXPECT_EQ(text_of(b), "ab你");
  EXPECT_FALSE(get().interaction().marked);
  // Two bytes for "ab" and three for the ideograph.
  EXPECT_EQ(core().selection().head, (Pos{b, 5}));
  keys("cmd-z");
  EXPECT_EQ(text_of(b), "ab");
}

// Steps of an input method's composition in "documents" with the caret after "docu", each
// sequence as a person makes it: what the document holds, what is shown, the change events
// (which lead to saves), the input method resets asked for, and what one undo then leaves.
TEST_F(EditorTest, CompositionSequences) {
  // Cancel is a composition with empty text, Keys goes through the key table, and Wait only moves
  // the typing clock.
  enum class Do { Compose, Commit, Cancel, ClickSecond, Keys, Wait };
  struct Step {
    Do what;
    std::string arg = {};
  };
  struct Case {
    const char* name;
    std::vector<Step> steps;
    std::string text;                  // the first paragraph afterwards
    std::optional<std::string> shown;  // what its element shows; none: no composition
    // Composing alone counts nothing, each commit counts one and so does an undo that changes the
    // text: typing x and then undoing it while composing gives 2.
    size_t changes;                    // document change events
    // Expected only where the editor itself ends the composition, through a click, an undo or a
    // caret move. A commit or a cancel comes from the input method, which then needs no reset.
    uint64_t resets;                   // input method resets
    std::string after_undo;            // the first paragraph after one undo
  };
  const std::vector<Case> cases = {
      {"composing", {{Do::Compose, "n"}, {Do::Compose, "ni"}, {Do::Compose, "ni h"}, {Do::Compose, "ni hao"}},
       "documents", "docuni haoments", 0, 0, "documents"},
      {"committed after a pause",
       {{Do::Compose, "ni"}, {Do::Compose, "ni hao"}, {Do::Wait}, {Do::Commit, "你好"}},
       "docu你好ments", std::nullopt, 1, 0, "documents"},
      {"committed right after typing",
       {{Do::Commit, "x"}, {Do::Compose, "ni"}, {Do::Commit, "你"}},
       "docux你ments", std::nullopt, 2, 0, "docuxments"},
      {"cancelled", {{Do::Compose, "ni"}, {Do::Compose, "ni hao"}, {Do::Cancel}}, "documents", std::nullopt, 0, 0,
       "documents"},
      {"cancelled after typing", {{Do::Commit, "x"}, {Do::Wait}, {Do::Compose, "ni"}, {Do::Cancel}}, "docuxments",
       std::nullopt, 1, 0, "documents"},
      {"a click into another paragraph", {{Do::Compose, "ni hao"}, {Do::ClickSecond}}, "documents", std::nullopt, 0, 1,
       "documents"},
      {"undo while composing", {{Do::Commit, "x"}, {Do::Wait}, {Do::Compose, "ni"}, {Do::Keys, "cmd-z"}},
       "documents", std::nullopt, 2, 1, "documents"},
      {"a caret move while composing", {{Do::Compose, "ni"}, {Do::Keys, "left"}}, "documents", std::nullopt, 0, 1,
       "documents"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    open(doc("T", {para("documents"), para("second")}));
    const BlockId b = top(0);
    // Between "docu" and "ments"; every composition and commit in the cases goes in here.
    caret(b, 4);
    // The surface's counter is compared as a difference, so only resets caused by the steps count.
    const uint64_t resets = w->surface().ime_resets_;
    for (const Step& s : c.steps) {
      switch (s.what) {
        case Do::Compose: w->simulate_compose(s.arg); break;
        case Do::Commit: w->simulate_commit(s.arg); break;
        case Do::Cancel: w->simulate_compose(""); break;
        case Do::Keys: keys(s.arg); break;
        // A full second on the typing clock sets what comes next apart from the typing before it.
        case Do::Wait: advance_typing_clock(1000); break;
        case Do::ClickSecond: {
          // Copied, since the click below leads to new layouts, and a reference into the map might
          // not outlive them.
          const editor::text::TextLayout second = get().geometry().layouts->at(top(1));
          gui::Point p = second.position_for(3);
          // Two units below the top of the row, so the point is inside it and not on its edge.
          w->click_at({p.x, p.y + 2});
          EXPECT_EQ(core().selection().head, (Pos{top(1), 3})) << "the click places the caret";
          break;
        }
      }
      t.run_until_parked();
    }
    // The document's text never holds the composition, so while one is open this is still
    // "documents" and only the shown text differs.
    EXPECT_EQ(text_of(b), c.text);
    EXPECT_EQ(text_of(top(1)), "second");
    EXPECT_EQ(get().interaction().marked.has_value(), c.shown.has_value());
    if (c.shown) {
      EXPECT_EQ(get().shown_text(b, core().document().blocks[0].text).text, *c.shown);
      const editor::text::TextLayout& lay = get().geometry().layouts->at(b);
      ASSERT_FALSE(lay.rows.empty());
      // The last row has to end at the length of the document's text and the composition together:
      // "docuni haoments" ends at 15 where the document has 9 bytes.
      EXPECT_EQ(lay.rows.back().end, c.shown->size()) << "the element lays out the text as shown";
    }
    EXPECT_EQ(changed_events(), c.changes);
    EXPECT_EQ(w->surface().ime_resets_ - resets, c.resets);
    // The pinyin never comes back, and one undo takes away what was committed last.
    update([](Editor& e, Editor::Cx&) { e.edit().collapse({e.edit().document().blocks[0].id, 0}); });
    keys("cmd-z");
    EXPECT_EQ(text_of(top(0)), c.after_undo);
    // No case commits more than twice, so a second undo reaches the original text in all of them;
    // where nothing is left to undo it must change nothing.
    keys("cmd-z");
    EXPECT_EQ(text_of(top(0)), "documents");
  }
}

// The slash query is read from the document, so letters still being composed do not filter the
// menu and only the committed word does.
TEST_F(EditorTest, CompositionAfterASlashKeepsTheMenuAndFiltersByTheCommittedText) {
  open(doc("T", {para("")}));
  BlockId b = top(0);
  caret(b, 0);
  type("/");
  ASSERT_TRUE(get().menus().slash());
  w->simulate_compose("biao");
  EXPECT_TRUE(get().menus().slash()) << "the menu stays while the word is chosen";
  // The composed letters are shown but not written, so the text behind the slash is still empty.
  EXPECT_EQ(editor::menus::slash_query(get()), "");
  w->simulate_commit("表格");
  EXPECT_EQ(text_of(b), "/表格");
  ASSERT_TRUE(get().menus().slash());
  EXPECT_EQ(editor::menus::slash_query(get()), "表格");
  const auto results = editor::menus::slash_results(get());
  ASSERT_FALSE(results.empty());
  // The results are indices into the item table, best match first, so the label has to be looked
  // up.
  EXPECT_EQ(editor::menus::SLASH_ITEMS[results.front()].label, std::string_view("表格"));
  // A cancelled composition leaves the menu and the text as they were.
  w->simulate_compose("x");
  // An empty composition cancels the one before.
  w->simulate_compose("");
  EXPECT_TRUE(get().menus().slash());
  EXPECT_EQ(text_of(b), "/表格");
}

TEST_F(EditorTest, CompositionAcrossTwoBlocksDeletesTheSelectionFirst) {
  open(doc("T", {para("abc"), para("def")}));
  // From behind the a to behind the e. Deleting that joins what is left, "a" and "f", into one
  // block.
  select(top(0), 1, top(1), 2);
  w->simulate_compose("x");
  t.run_until_parked();
  EXPECT_EQ(text_of(top(0)), "af");
  EXPECT_EQ(core().document().blocks.size(), 1u);
  // The composition appears at offset 1, where the deleted selection began.
  EXPECT_EQ(get().shown_text(top(0), core().document().blocks[0].text).text, "axf");
}

// An image has no text to compose into, so the editor adds an empty paragraph right behind it and
// composes there.
TEST_F(EditorTest, CompositionOnAnImageComposesIntoANewParagraph) {
  open(doc("T", {image_block(), para("after")}));
  caret(top(0), 0);
  gui::Range16 adjusted;
  // With the caret on the image there is no text for the input method to ask about, so both
  // questions are answered with none.
  act([&](Editor& e, gui::Window& win, Editor::Cx& cx) {
    EXPECT_FALSE(e.selected_text_range(win, cx));
    EXPECT_FALSE(e.text_for_range({0, 1}, adjusted, win, cx));
  });
  w->simulate_compose("ka");
  t.run_until_parked();
  // The new paragraph sits between the image and "after", so there are three blocks and it has
  // index 1.
  ASSERT_EQ(core().document().blocks.size(), 3u);
  EXPECT_EQ(text_of(top(1)), "");
  ASSERT_TRUE(get().interaction().marked);
  EXPECT_EQ(get().interaction().marked->block, std::optional<BlockId>(top(1)));
  EXPECT_EQ(get().interaction().marked->text, "ka");
}

// With a whole block selected, neither committed nor composed text may replace it.
TEST_F(EditorTest, BlockSelectionDropsTypedText) {
  open(doc("T", {para("abc")}));
  update([&](Editor& e, Editor::Cx&) { e.edit().select_block(e.edit().document().blocks[0].id); });
  // Calls the input method's two entry points directly, one for a commit and one for a
  // composition, so that both are known to drop their text.
  act([&](Editor& e, gui::Window& win, Editor::Cx& cx) {
    e.replace_text_in_range(std::nullopt, "x", win, cx);
    e.replace_and_mark_text_in_range(std::nullopt, "y", std::nullopt, win, cx);
  });
  EXPECT_EQ(text_of(top(0)), "abc");
  EXPECT_TRUE(get().interaction().typing) << "the pointer still hides";
}

TEST_F(EditorTest, Utf16RangesOverEmojiAndObjects) {
  // "a😀b": the emoji is two UTF-16 units and four bytes.
  open(doc("T", {para("a😀b")}));
  BlockId b = top(0);
  // Byte offsets with the anchor behind the head: 6 is the end of the text and 1 is just behind
  // the a, so the selection runs backwards.
  select(b, 6, b, 1);
  act([&](Editor& e, gui::Window& win, Editor::Cx& cx) {
    auto sel = e.selected_text_range(win, cx);
    ASSERT_TRUE(sel);
    // Byte 1 is unit 1, and the end is unit 4: one for the a, two for the emoji, one for the b.
    EXPECT_EQ(sel->range, (gui::Range16{1, 4}));
    EXPECT_TRUE(sel->reversed);
    gui::Range16 adjusted;
    // Unit 2 lies in the middle of the emoji, so the end moves on to unit 3, and the adjusted
    // range tells the caller what was really returned.
    auto text = e.text_for_range({0, 2}, adjusted, win, cx);
    EXPECT_EQ(text, std::optional<std::string>("a😀")) << "half an emoji covers all of it";
    EXPECT_EQ(adjusted, (gui::Range16{0, 3}));
  });
  // With the anchor in another block only the head counts.
  select(std::nullopt, 0, b, 5);
  act([&](Editor& e, gui::Window& win, Editor::Cx& cx) {
    auto sel = e.selected_text_range(win, cx);
    ASSERT_TRUE(sel);
    // Byte 5 is behind the emoji, which is unit 3. The range is empty because the other end cannot
    // be given as an offset in this block.
    EXPECT_EQ(sel->range, (gui::Range16{3, 3}));
    EXPECT_FALSE(sel->reversed);
  });
}

// Offsets counted on from a range's start (not from the block's start each time) are the
// offsets counted from the block's start: over letters, ideographs, emoji (two units, some
// ranges ending inside one), reversed and empty ranges.
TEST_F(EditorTest, Utf16RangesCountedOnFromTheirStart) {
  const std::string text = "ab中文😀c😀😀d";  // units: a b 中 文 😀(2) c 😀(2) 😀(2) d = 12
  open(doc("T", {para(text)}));
  const BlockId b = top(0);
  // Offsets in UTF-16 units. Unit 5 is inside the first emoji, and 40 is past the 12 units, so
  // both a split character and an end beyond the text are covered, each also with the ends
  // swapped.
  const std::pair<size_t, size_t> ranges[] = {{0, 0},  {0, 2}, {1, 5}, {4, 5}, {5, 4}, {3, 9},
                                              {9, 3},  {6, 12}, {12, 12}, {5, 5}, {2, 40}, {40, 2}};
  for (const auto& [from, to] : ranges) {
    SCOPED_TRACE(::testing::Message() << from << ".." << to);
    // The expected values are counted from the start of the text for each end, which is the plain
    // way the editor's answer has to agree with.
    size_t s = editor::view::byte_of_utf16(text, from), e = editor::view::byte_of_utf16(text, to);
    // A range given backwards is answered as the same range forwards.
    if (e < s) std::swap(s, e);
    const gui::Range16 want{editor::view::utf16_of_byte(text, s), editor::view::utf16_of_byte(text, e)};
    act([&](Editor& ed, gui::Window& win, Editor::Cx& cx) {
      gui::Range16 adjusted;
      EXPECT_EQ(ed.text_for_range({from, to}, adjusted, win, cx), std::optional<std::string>(text.substr(s, e - s)));
      EXPECT_EQ(adjusted, want);
    });
  }
  // A selection's ends, either way round, counted once from the block's start.
  const std::pair<size_t, size_t> selections[] = {{0, 0}, {2, 8}, {8, 2}, {13, 17}, {17, 22}, {22, 5}};
  // Byte offsets, each on a character boundary: 8 is before the first emoji, 17 between the two
  // neighbours and 22 at the end. So 2 to 8 is units 2 to 4, and 22 to 5 is units 3 to 12,
  // reversed.
  for (const auto& [anchor, head] : selections) {
    SCOPED_TRACE(::testing::Message() << anchor << "->" << head);
    select(b, anchor, b, head);
    const size_t lo = std::min(anchor, head), hi = std::max(anchor, head);
    act([&](Editor& ed, gui::Window& win, Editor::Cx& cx) {
      auto sel = ed.selected_text_range(win, cx);
      ASSERT_TRUE(sel);
      EXPECT_EQ(sel->range,
                (gui::Range16{editor::view::utf16_of_byte(text, lo), editor::view::utf16_of_byte(text, hi)}));
      // The range itself is in ascending order, so the direction is carried by this flag alone; an
      // empty selection is not reversed.
      EXPECT_EQ(sel->reversed, head < anchor);
    });
  }
}

TEST_F(EditorTest, CompositionSelectionInsideTheMarkedText) {
  open(doc("T", {para("😀")}));
  BlockId b = top(0);
  caret(b, 4);
  // The range selects the b within the composed text and is counted from the start of that text,
  // not of the block.
  w->simulate_compose("abc", gui::Range16{1, 2});
  t.run_until_parked();
  EXPECT_EQ(core().selection().anchor, (Pos{b, 4})) << "the document's caret stays where the commit goes";
  ASSERT_TRUE(get().interaction().marked);
  EXPECT_EQ(get().interaction().marked->sel_start, 1u);
  EXPECT_EQ(get().interaction().marked->sel_end, 2u);
  act([&](Editor& e, gui::Window& win, Editor::Cx& cx) {
    // Counted in units of the block: the emoji ahead of it takes two and the three letters follow,
    // so 2 to 5, although the caret's byte offset is 4.
    EXPECT_EQ(e.marked_text_range(win, cx), std::optional(gui::Range16{2, 5}));
  });
}

TEST_F(EditorTest, TypingFormatsAndHidesThePointerAndToolbar) {
  open(doc("T", {para("ab")}));
  BlockId b = top(0);
  update([&](Editor& e, Editor::Cx&) {
    model::Marks bold;
    bold.bold = true;
    // Set straight on the stored text, so the formatting is there without going through an edit
    // command first.
    editor::core::TestAccess::blocks(e.edit())[0].text.update_marks(0, 2, [&](model::Marks& m) { m = bold; });
    e.edit().collapse({b, 1});
    // A remembered column for moving up and down; it is set by hand so that the check below can
    // see typing clear it.
    e.testing().goal_x = 12.f;
  });
  type("x");
  // The x typed at 1 gives "axb", and offset 2 is right behind it, so this checks that the typed
  // letter took on the bold around it.
  EXPECT_TRUE(core().document().blocks[0].text.marks_at(2).bold);
  EXPECT_TRUE(get().interaction().typing);
  EXPECT_TRUE(get().interaction().toolbar_hidden);
  EXPECT_FALSE(get().testing().goal_x);
  // At the end of "axb", where three dashes have text before them and must stay plain characters.
  caret(b, 3);
  type("-");
  type("-");
  type("-");
  EXPECT_EQ(core().document().blocks.size(), 1u) << "dashes inside text are no divider";
}

TEST_F(EditorTest, MarkdownShortcutsRunOnCommittedText) {
  open(doc("T", {para("")}));
  caret(top(0), 0);
  // The two characters are committed one at a time, as typed, because the shortcut is looked for
  // when text is committed and it is the space that completes it.
  type("#");
  type(" ");
  ASSERT_EQ(core().document().blocks[0].kind.tag(), model::BlockKind::Tag::Heading);
  open(doc("T", {para("")}));
  caret(top(0), 0);
  // Three separate commits in an empty paragraph; the block turns into a divider once the third
  // has arrived.
  for (const char* s : {"-", "-", "-"}) type(s);
  EXPECT_EQ(core().document().blocks[0].kind.tag(), model::BlockKind::Tag::Divider);
}

// Input methods put their candidates under the caret rectangle the window answers; one of
// width 0 they throw away.
TEST_F(EditorTest, TheCandidateWindowGoesToTheCaret) {
  struct Case {
    const char* what;
    // A function and not an id, because the blocks get their ids only when the case opens its own
    // document.
    std::function<std::optional<BlockId>()> stop;  // after opening; none: the title
    size_t offset;
    std::string composing;  // "" for none
  };
  const std::vector<Case> cases = {
      {"paragraph", [this] { return std::optional(top(0)); }, 2, ""},
      {"paragraph, composing", [this] { return std::optional(top(0)); }, 2, "ni hao"},
      {"title", [] { return std::optional<BlockId>(); }, 1, ""},
      {"title, composing", [] { return std::optional<BlockId>(); }, 1, "zhong"},
      {"table cell, composing", [this] { return std::optional(core().table(top(1))->rows[1][0].blocks[0].id); }, 1,
       "biao"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    open(doc("Title", {para("abcdef"), table(2, 2)}));
    const std::optional<BlockId> stop = c.stop();
    caret(stop, c.offset);
    const uint64_t updates = w->surface().ime_cursor_updates_;
    // The counter is checked only for cases that compose, as a plain caret gives the input method
    // nothing new after it was read.
    if (!c.composing.empty()) {
      w->simulate_compose(c.composing);
      EXPECT_GT(w->surface().ime_cursor_updates_, updates) << "the input method hears that the caret moved";
    }
    // The lookup takes the optional id as it is, so the title, which has no block id, is found the
    // same way as a paragraph or a table cell.
    const editor::text::TextLayout* lay = editor::text::layout_of(*get().geometry().layouts, stop);
    ASSERT_TRUE(lay);
    // Asked through the window's Qt query, the way an input method asks, so the whole path from
    // the editor to the answer is covered.
    const QRectF r = gui::answer_input_method_query(w->window(), Qt::ImCursorRectangle).toRectF();
    // The layout is of the text as shown, so the composition's bytes count too: offset 2 with "ni
    // hao" composed puts the caret at 8.
    const gui::Point at = lay->position_for(c.offset + c.composing.size());
    EXPECT_FLOAT_EQ(float(r.x()), at.x) << "at the end of the composition";
    EXPECT_FLOAT_EQ(float(r.y()), at.y);
    EXPECT_FLOAT_EQ(float(r.width()), editor::text::CARET_WIDTH);
    EXPECT_FLOAT_EQ(float(r.height()), lay->line_height);
  }
}

TEST_F(EditorTest, CandidateWindowAndPointIndexFromTheLayout) {
  std::string long_text(300, 'k');
  // A space at every tenth place gives the layout somewhere to break, so the long text wraps into
  // several rows.
  for (size_t i = 9; i < long_text.size(); i += 10) long_text[i] = ' ';
  open(doc("T", {para(long_text)}));
  BlockId b = top(0);
  caret(b, 0);
  const editor::text::TextLayout lay = get().geometry().layouts->at(b);  // a copy: the next frame replaces the map
  // The rest reads the second row, so the test stops here if the text did not wrap.
  ASSERT_GE(lay.rows.size(), 2u);
  // Three characters into the second row, so that the range asked for below crosses a row break.
  size_t end = lay.rows[1].start + 3;
  act([&](Editor& e, gui::Window& win, Editor::Cx& cx) {
    // The text is plain ASCII, so UTF-16 units and bytes are the same numbers and the range needs
    // no conversion.
    auto r = e.bounds_for_range({2, end}, {}, win, cx);
    ASSERT_TRUE(r);
    gui::Point p1 = lay.position_for(2), p2 = lay.position_for(end);
    EXPECT_EQ(r->origin, p1);
    EXPECT_FLOAT_EQ(r->size.h, p2.y + lay.line_height - p1.y) << "down to the bottom of the end's row";
    // Measured from the start's x to whichever end is further right, so it cannot become negative
    // when the range ends left of where it began.
    EXPECT_FLOAT_EQ(r->size.w, std::max(p1.x, p2.x) - p1.x);
    // One unit below the top of the row, to be clearly in the second row and not on the line
    // between the two.
    gui::Point in_row1{p2.x, p2.y + 1};
    EXPECT_EQ(e.character_index_for_point(in_row1, win, cx), std::optional<size_t>(end));
    // A point above the text is not refused: it is answered with the index at the same x in row 0.
    EXPECT_EQ(e.character_index_for_point({p1.x, lay.bounds.top() - 50}, win, cx),
              std::optional<size_t>(lay.index_in_row(0, p1.x)))
        << "above the layout: the first row";
  });
}

}  // namespace
}  // namespace ed_test
