// The engine's state as callers reach it: the title, icon and cover, the mark
// of a change, the history kept aside and put back, and a document received
// from another engine.
#include <gtest/gtest.h>

#include "build.h"
#include "engine/core.h"

using namespace editor::core;
using namespace build;

namespace state_test {

TEST(EngineTitle, SetTitleTakesAStepAndKeepsTheCaretInside) {
  struct Case {
    const char* what;
    std::string title;
    Pos caret;  // block none: in the title
    bool changes;
    Pos after;
  };
  const Case cases[] = {
      {"the same title", "Title", Pos{std::nullopt, 5}, false, Pos{std::nullopt, 5}},
      {"a longer title", "Title two", Pos{std::nullopt, 2}, true, Pos{std::nullopt, 2}},
      {"a shorter title past the caret", "Ti", Pos{std::nullopt, 5}, true, Pos{std::nullopt, 2}},
      {"an empty title", "", Pos{std::nullopt, 3}, true, Pos{std::nullopt, 0}},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.what);
    Core c(doc("Title", {para("body")}));
    c.collapse(k.caret);
    EXPECT_EQ(c.set_title(k.title), k.changes);
    EXPECT_EQ(c.document().title.text, k.title);
    EXPECT_EQ(c.selection().anchor, k.after);
    EXPECT_EQ(c.selection().head, k.after);
    EXPECT_EQ(c.undo_stack().size(), k.changes ? 1u : 0u);
    if (k.changes) {
      ASSERT_TRUE(c.undo());
      EXPECT_EQ(c.document().title.text, "Title");
    }
  }

  // A caret in the body stays where it is, whatever the title does.
  Core c(doc("Title", {para("body")}));
  const BlockId body = c.blocks()[0].id;
  c.set_anchor(Pos{std::nullopt, 4});
  c.set_head(Pos{body, 3});
  EXPECT_TRUE(c.set_title("T"));
  EXPECT_EQ(c.selection().anchor, (Pos{std::nullopt, 1}));
  EXPECT_EQ(c.selection().head, (Pos{body, 3}));
}

TEST(EngineHeader, IconStaysOutsideTheHistoryAndTheCoverIsAStepOfItsOwn) {
  FakeClock clock;
  Core c(doc("T", {para("")}), clock.clock());
  c.collapse(Pos{c.blocks()[0].id, 0});
  const uint64_t v = c.version();
  c.set_icon("🌟");
  EXPECT_EQ(c.document().icon, "🌟");
  EXPECT_GT(c.version(), v) << "the page has to see the new title line";
  EXPECT_TRUE(c.take_changed());
  EXPECT_FALSE(c.take_changed()) << "taking the mark clears it";
  EXPECT_TRUE(c.undo_stack().empty());

  model::Cover cover;
  cover.src = "cover.png";
  c.insert_text("a");
  c.set_cover(cover);
  // Typed at once, with no pause: still a step of its own after the cover.
  c.insert_text("b");
  ASSERT_EQ(c.undo_stack().size(), 3u);
  ASSERT_TRUE(c.undo());
  EXPECT_EQ(text(c, c.blocks()[0].id), "a");
  EXPECT_EQ(c.document().cover, cover);
  ASSERT_TRUE(c.undo());
  EXPECT_FALSE(c.document().cover);
  EXPECT_EQ(c.document().icon, "🌟");
}

TEST(EngineHistory, StacksPutBackAsTheyWereTaken) {
  Core c(doc("T", {para("")}));
  c.collapse(Pos{c.blocks()[0].id, 0});
  c.insert_text("a");
  c.stop_coalescing();
  c.insert_text("b");
  ASSERT_TRUE(c.undo());
  const auto undo = c.undo_stack();
  const auto redo = c.redo_stack();
  const model::Document kept = c.document();
  ASSERT_EQ(undo.size(), 1u);
  ASSERT_EQ(redo.size(), 1u);

  c.insert_text("x");  // drops the redo step
  EXPECT_TRUE(c.redo_stack().empty());
  c.restore(kept);
  c.restore_history(undo, redo);
  EXPECT_EQ(c.undo_stack(), undo);
  EXPECT_EQ(c.redo_stack(), redo);
  ASSERT_TRUE(c.redo());
  EXPECT_EQ(text(c, c.blocks()[0].id), "ab");

  c.clear_history();
  EXPECT_FALSE(c.undo());
  EXPECT_FALSE(c.redo());
}

TEST(EngineReceive, TakesTheDocumentAndKeepsItsOwnCaretClockAndVersions) {
  FakeClock mine, theirs;
  const model::Document both = doc("T", {para("hello"), para("world")});
  const BlockId hello = both.blocks[0].id, world = both.blocks[1].id;
  Core c(both, mine.clock());
  c.collapse(Pos{hello, 0});
  for (int i = 0; i < 5; ++i) {
    c.insert_text("!");
    mine.advance(1000);
  }
  c.collapse(Pos{world, 3});
  c.set_block_sel(BlockSel{hello, world});
  c.set_pending_marks(model::Marks{});

  // The other engine has the same document, fewer versions and a history of its own.
  Core source(both, theirs.clock());
  source.collapse(Pos{hello, 5});
  source.insert_text(" there");
  ASSERT_EQ(source.undo_stack().size(), 1u);
  ASSERT_LT(source.version(), c.version());
  const uint64_t before = c.version();

  c.receive(source);
  EXPECT_EQ(c.document(), source.document());
  EXPECT_EQ(c.undo_stack(), source.undo_stack());
  EXPECT_EQ(c.selection(), (Selection{Pos{world, 3}, Pos{world, 3}, std::nullopt, std::nullopt}));
  EXPECT_FALSE(c.pending_marks());
  EXPECT_GT(c.version(), before) << "a cache of the old document must see a change";
  EXPECT_FALSE(c.splices_since(before)) << "the other engine's edits do not say what changed here";

  // The next key is a step of its own, and later keys are timed by this engine's clock:
  // the other clock stands still, this one moves past the pause between steps.
  c.insert_text("?");
  EXPECT_EQ(c.undo_stack().size(), 2u);
  mine.advance(5000);
  c.insert_text("?");
  EXPECT_EQ(c.undo_stack().size(), 3u);
}

}  // namespace state_test
