// Document mentions: opening by "@", keeping or closing while typing, results, keys, picks.
#include <gtest/gtest.h>

#include "editor/fixture.h"
#include "editor/overlay/slash_run.h"
#include "editor/text/links.h"
#include "editor/view/slash.h"

namespace mentions_test {

using editor::links::DocRef;

// Types into a real editor and reads the mention menu's state back, with the library handed in by
// each test instead of read from a store.
class Mentions : public ed_test::EditorTest {
 protected:
  void library(std::vector<DocRef> docs) {
    // The open document is named "me" here, so a list entry with that id is the document itself
    // and is left out of the results.
    update([&](auto& e, auto& cx) { editor::links::set_links(e, "me", std::move(docs), {}, false, cx); });
  }
  bool open_list() { return get().menus().mention().has_value(); }
  std::vector<std::string> result_ids() {
    std::vector<std::string> out;
    for (const DocRef& d : editor::links::mention_results(get())) out.push_back(d.id);
    return out;
  }
  // Sends the key to the list directly, without going through the window's key bindings.
  void key(editor::view::ListKey k) {
    act([&](auto& e, auto& win, auto& cx) { editor::menus::list_menu_key(e, k, win, cx); });
  }
};

TEST_F(Mentions, OpensOnlyInTextBlocks) {
  struct Case {
    const char* name;
    model::Block block;
    bool in_title;
    bool opens;
  };
  const std::vector<Case> cases{
      {"start of a paragraph", ed_test::para(""), false, true},
      {"a heading", ed_test::heading(2, "x"), false, true},
      {"a code block", ed_test::code(""), false, false},
      {"the title", ed_test::para(""), true, false},
  };
  for (const Case& c : cases) {
    open(ed_test::doc("", {c.block}));
    // A position without a block means the title.
    if (c.in_title) caret(std::nullopt, 0);
    else caret(top(0), 0);
    type("@");
    EXPECT_EQ(open_list(), c.opens) << c.name;
  }
  // Several characters in one input event: only the last one counts.
  open(ed_test::doc("", {ed_test::para("")}));
  caret(top(0), 0);
  type("mail＠");
  ASSERT_TRUE(open_list());
  // The full-width sign opens the list as well. It follows the four bytes of "mail" and takes
  // three itself, so the trigger is at 4 and the query starts at 7.
  EXPECT_EQ(get().menus().mention()->trigger, 4u);
  EXPECT_EQ(get().menus().mention()->query, 7u);
}

TEST_F(Mentions, TheListStaysWhileTheQueryIsShortOnOneLineAndMatches) {
  open(ed_test::doc("", {ed_test::para("")}));
  library({{"me", "Me", {}, 0, 0}, {"a", "Alpha notes", {}, 0, 0}});
  caret(top(0), 0);
  type("@");
  // Nothing matches forty x's, yet the list stays: a missing match closes it only together with a
  // space, and the length limit is not yet passed.
  type(std::string(40, 'x'));
  EXPECT_TRUE(open_list()) << "40 characters";
  type("x");
  EXPECT_FALSE(open_list()) << "the 41st";

  // The earlier text stays in the block behind the caret. It does no harm, because the query runs
  // from the trigger to the caret and not to the end of the line.
  caret(top(0), 0);
  type("@");
  type("al");
  ASSERT_TRUE(open_list());
  keys("shift-enter");
  EXPECT_FALSE(open_list()) << "a line break";

  caret(top(0), 0);
  type("@");
  type("alpha ");
  EXPECT_TRUE(open_list()) << "a space with matches";
  caret(top(0), 0);
  type("@");
  type("zz");
  EXPECT_TRUE(open_list()) << "no match yet";
  EXPECT_TRUE(result_ids().empty());
  // The space is what closes it: "zz" alone could still be the start of a longer word, while
  // "alpha " above still matches "Alpha notes".
  type(" ");
  EXPECT_FALSE(open_list()) << "a space and no match";

  caret(top(0), 0);
  type("@");
  keys("backspace");
  EXPECT_FALSE(open_list()) << "the trigger deleted";
}

TEST_F(Mentions, ResultsSortByOpenedWithoutQueryAndByModifiedWithOne) {
  open(ed_test::doc("", {ed_test::para("")}));
  std::vector<DocRef> docs{{"me", "Plan me", {}, 9, 9}};
  // The last two numbers are the times of modifying and of opening. "old" was opened last but
  // modified long ago, so the two sort orders give opposite results for the two plans.
  docs.push_back({"old", "Plan old", {}, 1, 50});
  docs.push_back({"new", "Plan new", {}, 30, 10});
  docs.push_back({"mid", "Other", {}, 20, 10});
  // With the fillers 33 documents could be listed, which shows the cut at 20.
  for (int i = 0; i < 30; ++i) docs.push_back({"x" + std::to_string(i), "Filler", {}, 0, 0});
  library(docs);
  caret(top(0), 0);
  type("@");
  const auto all = result_ids();
  ASSERT_EQ(all.size(), 20u);
  EXPECT_EQ(std::vector<std::string>(all.begin(), all.begin() + 3), (std::vector<std::string>{"old", "new", "mid"}));
  EXPECT_EQ(std::count(all.begin(), all.end(), "me"), 0);
  // The query ignores case. "Other" does not match, and "Plan me" does but is the open document.
  type("PLAN");
  EXPECT_EQ(result_ids(), (std::vector<std::string>{"new", "old"}));
}

TEST_F(Mentions, KeysWrapAndEnterPicksALink) {
  open(ed_test::doc("", {ed_test::para("")}));
  library({{"me", "Me", {}, 0, 0}, {"a", "A", {}, 2, 0}, {"b", "B", {}, 1, 0}});
  caret(top(0), 0);
  type("hi @");
  // Two results are left without "me", so Up from the first wraps to index 1 and Down from there
  // wraps back to 0.
  key(editor::view::ListKey::Up);
  EXPECT_EQ(get().menus().mention()->highlight, 1u);
  key(editor::view::ListKey::Down);
  EXPECT_EQ(get().menus().mention()->highlight, 0u);
  key(editor::view::ListKey::Down);
  key(editor::view::ListKey::Enter);
  EXPECT_FALSE(open_list());
  EXPECT_EQ(text_of(top(0)), "hi \xEF\xBF\xBC");
  const auto link = core().doc_link_at(top(0), 3);
  ASSERT_TRUE(link);
  EXPECT_EQ(link->doc_id, "b");
  // The typed "@" at byte 3 is replaced by the three-byte object character, so the caret lands
  // behind it at 6.
  EXPECT_EQ(core().selection().head, (editor::core::Pos{top(0), 6}));
  EXPECT_GE(changed_events(), 1u);
}

TEST_F(Mentions, APickWhereNoObjectFitsKeepsTheTypedText) {
  open(ed_test::doc("", {ed_test::para("")}));
  library({{"me", "Me", {}, 0, 0}, {"a", "A", {}, 0, 0}});
  caret(top(0), 0);
  type("@");
  type("A");
  ASSERT_TRUE(open_list());
  // The block turned into code under the open list.
  update([&](auto& e, auto&) { e.edit().block_mut(e.edit().document().blocks[0].id)->kind = model::BlockKind::Code{}; });
  // The pick is made directly because the block changed under an open list. The link cannot go
  // into code, so the trigger and query must not be deleted before the insertion is known to work.
  act([](auto& e, auto& win, auto& cx) { editor::links::pick_mention(e, DocRef{"a", "A", {}, 0, 0}, win, cx); });
  EXPECT_FALSE(open_list());
  EXPECT_EQ(text_of(top(0)), "@A");
}

TEST_F(Mentions, AQueryOffTheCharacterBoundariesIsEmpty) {
  open(ed_test::doc("", {ed_test::para("@日本")}));
  update([&](auto& e, auto&) {
    // The query starts at byte 1, where 日 begins, and the caret is put at 2. Cutting the text
    // there would split the character and give broken UTF-8, so the query has to read as empty.
    e.menus().open_mention(editor::view::TriggerMenu{e.engine().document().blocks[0].id, 0, 1, 0});
    e.edit().collapse(editor::core::Pos{e.edit().document().blocks[0].id, 2});  // inside 日
  });
  EXPECT_EQ(editor::links::mention_query(get()), "");
}

}  // namespace mentions_test
