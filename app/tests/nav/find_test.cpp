// Find and replace: matching one text, hit order from the caret, stepping, replacing.
#include <gtest/gtest.h>

#include "editor/fixture.h"
#include "editor/render/reading.h"
#include "editor/text/find.h"
#include "richtext/rich_text_element.h"
#include "ui/text_field.h"

namespace find_test {

using editor::find::Hit;
using Ranges = std::vector<std::pair<size_t, size_t>>;

// Puts one linked object between two plain texts. The object stands in the text as a single
// placeholder character carrying the object mark, so offsets after it count that character too.
model::RichText with_object(std::string before, std::string after) {
  model::RichText t = model::RichText::plain(before);
  model::Marks m;
  m.set_object(model::Inline{model::InlineKind{model::InlineDocLink{"d", "D"}}, "<doc/>"});
  // These three bytes are the UTF-8 form of U+FFFC. With "ab" in front, the text behind the object
  // starts at byte 2 + 3 = 5, which is why the case beside a link expects 5 to 7.
  t.push("\xEF\xBF\xBC", m);
  t.push(after, model::Marks{});
  return t;
}

// Ranges are half-open byte offsets into the original text, not character counts and not offsets
// into a folded copy. A query that contains the placeholder finds nothing, even where the bytes
// are equal.
TEST(FindIn, MatchesAreFoldedNonOverlappingAndNeverTouchAnObject) {
  struct Case {
    const char* name;
    model::RichText text;
    std::string query;
    Ranges want;
  };
  // The search goes on from the end of a match, so "aaaa" gives 0 to 2 and 2 to 4 but not 1 to 3.
  // In the multi-byte case each character takes three bytes, so the second match starts after four
  // characters, at 12.
  const std::vector<Case> cases{
      {"two in four", model::RichText::plain("aaaa"), "aa", {{0, 2}, {2, 4}}},
      {"capitals find small letters", model::RichText::plain("abc ABC"), "ABC", {{0, 3}, {4, 7}}},
      {"small letters find capitals", model::RichText::plain("ÄBC"), "äb", {{0, 3}}},
      {"multi-byte offsets", model::RichText::plain("日本語の日本"), "日本", {{0, 6}, {12, 18}}},
      {"empty query", model::RichText::plain("abc"), "", {}},
      {"longer than the text", model::RichText::plain("ab"), "abc", {}},
      {"not across a link", with_object("ab", "cd"), "bc", {}},
      {"beside a link", with_object("ab", "ab"), "ab", {{0, 2}, {5, 7}}},
      {"the object character matches nothing", with_object("a", "b"), "a\xEF\xBF\xBC" "b", {}},
      {"the object character alone", with_object("a", "b"), "\xEF\xBF\xBC", {}},
  };
  for (const Case& c : cases) EXPECT_EQ(editor::find::find_in(c.text, c.query), c.want) << c.name;
}

// Calls the find functions straight on the editor instead of clicking the bar, so these tests
// check hits, selection and text without looking at what is drawn.
class FindBar : public ed_test::EditorTest {
 protected:
  void query(std::string q) {
    update([&](editor::view::Editor& e, editor::view::Editor::Cx&) {
      editor::find::fields(e).find.update(t.app(), [&](input::TextField& f, input::TextField::Cx& fcx) { f.set_text(q, fcx); });
    });
  }
  void replacement(std::string r) {
    update([&](editor::view::Editor& e, editor::view::Editor::Cx&) {
      editor::find::fields(e).replace.update(t.app(),
                             [&](input::TextField& f, input::TextField::Cx& fcx) { f.set_text(r, fcx); });
    });
  }
  // The query goes into its field first, so that open_find already has a text to search for. It
  // may also be called while the bar is open, which searches again from the present caret.
  void open_with(std::string q, bool replace = false) {
    query(std::move(q));
    act([&](auto& e, auto& win, auto& cx) { editor::find::open_find(e, replace, win, cx); });
  }
  // Needs an open bar: the optional is dereferenced unchecked, and it is empty once close_find has
  // run.
  const editor::find::Find& bar() { return *editor::find::ui(get()); }
  // "current / total", as the counter shows it.
  std::string counter() {
    const auto& f = bar();
    // The current hit is a zero-based index and is absent when nothing matches, so index 3 of five
    // hits reads "4 / 5".
    if (!f.current) return "0 / 0";
    return std::to_string(*f.current + 1) + " / " + std::to_string(f.hits.size());
  }
};

TEST_F(FindBar, CurrentHitFollowsTheCaretAndSteppingWraps) {
  open(ed_test::doc("cat", {ed_test::para("a cat"), ed_test::para("cat cat"), ed_test::code("cat")}));
  // Offset 2 lies inside the first "cat" of this block, which starts at 0 and so is already behind
  // the caret. The hit at 4 becomes current; the title, the first paragraph and that skipped hit
  // come before it, making it the fourth.
  caret(top(1), 2);
  open_with("CAT");
  ASSERT_EQ(bar().hits.size(), 5u);  // the title and code are searched too
  // A hit in the title has block 0 and comes before those in the body.
  EXPECT_EQ(bar().hits[0], (Hit{0, 0, 3}));
  EXPECT_EQ(counter(), "4 / 5");  // the first hit at or after the caret
  act([](auto& e, auto& w, auto& cx) { editor::find::step(e, true, w, cx); });
  EXPECT_EQ(counter(), "5 / 5");
  act([](auto& e, auto& w, auto& cx) { editor::find::step(e, true, w, cx); });
  EXPECT_EQ(counter(), "1 / 5");
  act([](auto& e, auto& w, auto& cx) { editor::find::step(e, false, w, cx); });
  EXPECT_EQ(counter(), "5 / 5");

  // All hits before the caret: the first of the document.
  caret(top(2), 3);
  // The one match lies in the first block, before the caret, so the choice wraps to the start
  // instead of leaving no current hit.
  open_with("a cat");
  EXPECT_EQ(counter(), "1 / 1");
  open_with("dog");
  EXPECT_EQ(counter(), "0 / 0");
  // Stepping with no hits must leave the current one absent, as there is no index to wrap to.
  act([](auto& e, auto& w, auto& cx) { editor::find::step(e, true, w, cx); });
  EXPECT_EQ(counter(), "0 / 0");
}

TEST_F(FindBar, AFoldedSectionIsNotSearched) {
  model::Block h = ed_test::heading(1, "head");
  open(ed_test::doc("", {h, ed_test::para("needle"), ed_test::para("needle")}));
  // Both paragraphs belong to the heading's section, so folding it hides every "needle" in the
  // document.
  update([&](auto& e, auto&) { e.edit().toggle_fold(top(0)); });
  open_with("needle");
  EXPECT_TRUE(bar().hits.empty());
}

TEST_F(FindBar, ReplaceAllIsOneUndoStepAndKeepsMarksButNotInTheTitle) {
  model::Block b = ed_test::para("");
  model::Marks bold;
  bold.bold = true;
  // The runs join to "xfoo foo", with one bold hit and one plain one, so a replacement that took
  // its marks from the wrong place would show.
  b.text.push("x", model::Marks{});
  b.text.push("foo", bold);
  b.text.push(" foo", model::Marks{});
  open(ed_test::doc("foo", {b}));
  caret(top(0), 0);
  open_with("foo", true);
  // The replacement is longer than the query, so the first one in a block moves the next hit there
  // by three bytes.
  replacement("barbar");
  act([](auto& e, auto& w, auto& cx) { editor::find::replace_all(e, w, cx); });
  EXPECT_EQ(text_of(std::nullopt), "barbar");
  EXPECT_TRUE(core().document().title.runs.empty() || !core().document().title.runs[0].marks.bold);
  EXPECT_EQ(text_of(top(0)), "xbarbar barbar");
  // In "xbarbar barbar" the replacements cover 1 to 7 and 8 to 14, so offset 2 tests the bold one
  // and offset 10 the plain one.
  EXPECT_TRUE(core().document().blocks[0].text.marks_at(2).bold);
  EXPECT_FALSE(core().document().blocks[0].text.marks_at(10).bold);
  // Three replacements, one in the title and two in the block, are reported as a single change.
  EXPECT_EQ(changed_events(), 1u);
  EXPECT_EQ(counter(), "0 / 0");
  update([](auto& e, auto&) { e.edit().undo(); });
  EXPECT_EQ(text_of(std::nullopt), "foo");
  EXPECT_EQ(text_of(top(0)), "xfoo foo");
}

TEST_F(FindBar, ReplaceOneMovesOnAndClosingSelectsTheCurrentHit) {
  open(ed_test::doc("", {ed_test::para("ab ab ab")}));
  caret(top(0), 0);
  open_with("ab", true);
  replacement("xyz");
  act([](auto& e, auto& w, auto& cx) { editor::find::replace_one(e, w, cx); });
  EXPECT_EQ(text_of(top(0)), "xyz ab ab");
  EXPECT_EQ(counter(), "1 / 2");
  // Replacing two bytes with three moves the remaining hits to 4 to 6 and 7 to 9. The list is
  // rebuilt, and the next hit becomes current at index 0.
  EXPECT_EQ(bar().hits[0], (Hit{top(0), 4, 6}));
  act([](auto& e, auto& w, auto& cx) { editor::find::step(e, true, w, cx); });
  act([](auto& e, auto& w, auto& cx) { editor::find::close_find(e, w, cx); });
  EXPECT_FALSE(editor::find::ui(get()));
  // The step made the hit at 7 to 9 current. Closing selects it from start to end and gives the
  // focus back to the page.
  EXPECT_EQ(core().selection().anchor, (editor::core::Pos{top(0), 7}));
  EXPECT_EQ(core().selection().head, (editor::core::Pos{top(0), 9}));
  EXPECT_TRUE(get().focused(w->window()));
}

TEST_F(FindBar, AReadOnlyDocumentIsNotReplacedAndHitsReachTheText) {
  open(ed_test::doc("", {ed_test::para("ab ab")}));
  update([](auto& e, auto& cx) { editor::reading::set_read_only(e, true, cx); });
  caret(top(0), 0);
  open_with("ab", true);
  replacement("z");
  // Called directly, past the bar's hidden tab, so replace_all itself has to refuse a read-only
  // document.
  act([](auto& e, auto& w, auto& cx) { editor::find::replace_all(e, w, cx); });
  EXPECT_EQ(text_of(top(0)), "ab ab");
  const auto hits = editor::find::find_hits(get(), top(0));
  ASSERT_EQ(hits.size(), 2u);
  EXPECT_TRUE(hits[0].current);
  EXPECT_FALSE(hits[1].current);
}

}  // namespace find_test
