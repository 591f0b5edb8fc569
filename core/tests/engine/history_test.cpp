#include <gtest/gtest.h>

#include <algorithm>

#include "build.h"
#include "engine/core.h"
#include "engine/test_access.h"

using namespace editor::core;
using namespace build;

namespace {

// Types at the end of the caret block, as typing does.
void type(Core& c, const std::string& s) {
  c.checkpoint(EditKind::Typing);
  model::RichText* t = c.text_mut(c.selection().head.block);
  t->push(s, model::Marks{});
  c.set_head(Pos{c.selection().head.block, t->size()});
  c.set_anchor(Pos{c.selection().anchor.block, t->size()});
}

void put_caret(Core& c, BlockId b) { c.collapse(Pos{b, c.len_of(b)}); }

class History : public ::testing::Test {
 protected:
  History() : c(doc("T", {para(""), para("")}), clock.clock()) {
    p1 = c.document().blocks[0].id;
    p2 = c.document().blocks[1].id;
  }
  FakeClock clock;
  Core c;
  BlockId p1 = 0, p2 = 0;
};

TEST_F(History, TypingCoalescesUntilAPause) {
  type(c, "a");
  clock.advance(300);
  type(c, "b");
  clock.advance(300);
  type(c, "c");
  EXPECT_EQ(c.undo_stack().size(), 1u);
  EXPECT_TRUE(c.undo());
  EXPECT_EQ(text(c, p1), "");

  Core d(doc("T", {para("")}), clock.clock());
  type(d, "a");
  clock.advance(300);
  type(d, "b");
  clock.advance(700);
  type(d, "c");
  EXPECT_EQ(d.undo_stack().size(), 2u);
  EXPECT_TRUE(d.undo());
  EXPECT_EQ(text(d, d.document().blocks[0].id), "ab");
}

TEST_F(History, CoalescingNeedsSameKindAndBlock) {
  type(c, "a");
  put_caret(c, p2);
  clock.advance(10);
  type(c, "b");  // another block
  EXPECT_EQ(c.undo_stack().size(), 2u);
  c.checkpoint(EditKind::Deleting);  // another kind
  EXPECT_EQ(c.undo_stack().size(), 3u);
  c.checkpoint(EditKind::Structural);
  c.checkpoint(EditKind::Structural);  // never coalesces
  EXPECT_EQ(c.undo_stack().size(), 5u);
}

TEST_F(History, ObjectEditsCoalesceWithoutTimeLimit) {
  c.checkpoint(EditKind::ObjectEdit);
  clock.advance(5 * 60 * 1000);
  c.checkpoint(EditKind::ObjectEdit);
  EXPECT_EQ(c.undo_stack().size(), 1u);
  c.checkpoint(EditKind::Typing);
  c.checkpoint(EditKind::ObjectEdit);
  EXPECT_EQ(c.undo_stack().size(), 3u);
}

TEST_F(History, ClockGoingBackwardsCountsAsNoPause) {
  type(c, "a");
  clock.advance(-5000);
  type(c, "b");
  EXPECT_EQ(c.undo_stack().size(), 1u);
}

TEST_F(History, EveryCheckpointEmptiesRedo) {
  type(c, "a");
  clock.advance(800);
  type(c, "b");
  ASSERT_TRUE(c.undo());
  EXPECT_EQ(c.redo_stack().size(), 1u);
  EXPECT_FALSE(c.last_checkpoint());
  type(c, "x");
  EXPECT_TRUE(c.redo_stack().empty());
  EXPECT_TRUE(c.changed());
}

TEST_F(History, UndoRedoRoundTripWithCaret) {
  type(c, "hello");
  Pos caret = c.selection().head;
  clock.advance(1000);
  type(c, " world");
  ASSERT_TRUE(c.undo());
  EXPECT_EQ(text(c, p1), "hello");
  EXPECT_EQ(c.selection().head, caret);
  ASSERT_TRUE(c.redo());
  EXPECT_EQ(text(c, p1), "hello world");
  EXPECT_EQ(c.selection().head, (Pos{p1, 11}));
  EXPECT_FALSE(c.redo());
  uint64_t v = c.version();
  ASSERT_TRUE(c.undo());
  ASSERT_TRUE(c.undo());
  EXPECT_FALSE(c.undo());
  EXPECT_EQ(c.version(), v + 2);  // a refused undo changes nothing
}

TEST_F(History, UndoClearsSelectionsAndRepairsCaret) {
  c.checkpoint(EditKind::Structural);
  c.set_block_sel(BlockSel{p1, p2});
  c.set_cell_sel(editor::table_ops::CellSel{});
  TestAccess::blocks(c)[0].text = model::RichText::plain("abcdef");
  put_caret(c, p1);
  ASSERT_TRUE(c.undo());
  EXPECT_FALSE(c.selection().block_sel);
  EXPECT_FALSE(c.selection().cell_sel);
  // The snapshot's caret was at offset 0; nothing to clamp.
  EXPECT_EQ(c.selection().head.offset, 0u);
}

TEST_F(History, FoldsAndIconStayOutsideHistory) {
  auto d = doc("T", {heading(1, "h"), para("x")});
  BlockId h = d.blocks[0].id;
  Core e(std::move(d), clock.clock());
  e.checkpoint(EditKind::Structural);
  TestAccess::blocks(e)[1].text = model::RichText::plain("changed");
  e.toggle_fold(h);
  TestAccess::doc(e).icon = "🌟";
  ASSERT_TRUE(e.undo());
  EXPECT_EQ(e.document().blocks[1].text.text, "x");
  EXPECT_TRUE(e.document().blocks[0].folded);
  EXPECT_EQ(e.document().icon, "🌟");
}

// Fold states follow the blocks by identity wherever the restored tree no
// longer lines up with the live one.
TEST(HistoryFolds, FollowBlocksThatMovedOrWent) {
  struct Case {
    const char* name;
    // Changes the live document after the checkpoint, outside the history.
    void (*edit)(Core&, BlockId a, BlockId b, BlockId kid);
    bool a_folded, b_folded, kid_folded;  // after undo
  };
  const Case cases[] = {
      {"same places", [](Core& c, BlockId a, BlockId, BlockId) { c.toggle_fold(a); }, true, false, false},
      {"swapped at the top",
       [](Core& c, BlockId, BlockId b, BlockId) {
         std::swap(TestAccess::blocks(c)[0], TestAccess::blocks(c)[1]);
         c.toggle_fold(b);
       },
       false, true, false},
      {"shifted by a new block",
       [](Core& c, BlockId a, BlockId, BlockId kid) {
         TestAccess::blocks(c).insert(TestAccess::blocks(c).begin(), para("new"));
         TestAccess::blocks(c)[2].children.insert(TestAccess::blocks(c)[2].children.begin(), para("new kid"));
         c.toggle_fold(a);
         c.toggle_fold(kid);
       },
       true, false, true},
      {"gone from the live document",
       [](Core& c, BlockId, BlockId, BlockId) { TestAccess::blocks(c).erase(TestAccess::blocks(c).begin() + 1); }, false, true,
       false},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.name);
    FakeClock clock;
    Block kid = bullet("kid", {para("grandchild")});
    Block a = heading(1, "a");
    Block b = bullet("b", {std::move(kid)});
    b.folded = true;
    BlockId ia = a.id, ib = b.id, ikid = b.children[0].id;
    Core c(doc("T", {std::move(a), std::move(b), para("end")}), clock.clock());
    c.checkpoint(EditKind::Structural);
    // The live states start as the snapshot's, except b, which is open.
    c.toggle_fold(ib);
    k.edit(c, ia, ib, ikid);
    ASSERT_TRUE(c.undo());
    ASSERT_EQ(top_texts(c.document()), (std::vector<std::string>{"a", "b", "end"}));
    EXPECT_EQ(c.document().blocks[0].folded, k.a_folded);
    EXPECT_EQ(c.document().blocks[1].folded, k.b_folded);
    EXPECT_EQ(c.document().blocks[1].children[0].folded, k.kid_folded);
  }
}

TEST_F(History, CountLimit) {
  std::vector<SnapshotPtr> seen;
  for (int i = 0; i < 501; ++i) {
    c.checkpoint(EditKind::Structural);
    if (i == 0) seen.push_back(c.undo_stack().front());
  }
  EXPECT_EQ(c.undo_stack().size(), 500u);
  EXPECT_NE(c.undo_stack().front(), seen.front());
}

TEST_F(History, SizeTrimmingKeepsTwenty) {
  auto big = std::make_shared<Snapshot>();
  big->bytes = MAX_UNDO_BYTES / 4;
  for (int i = 0; i < 30; ++i) c.push_undo(std::make_shared<Snapshot>(*big));
  EXPECT_EQ(c.undo_stack().size(), 20u);  // 20 × a quarter of the budget still exceeds it
  Core small(doc("T", {}));
  big->bytes = MAX_UNDO_BYTES / 100;
  for (int i = 0; i < 150; ++i) small.push_undo(std::make_shared<Snapshot>(*big));
  EXPECT_EQ(small.undo_stack().size(), 100u);
}

// Each step holds the document as it was, yet a step costs only the blocks
// its edit changed: the others are the very entries of the step before.
TEST(SharedSteps, StepsShareTheBlocksTheirEditLeftAlone) {
  FakeClock clock;
  Core c(doc("T", {para("one"), para("two"), para("three")}), clock.clock());
  const BlockId two = c.document().blocks[1].id;
  put_caret(c, two);
  type(c, "!");
  clock.advance(2000);
  c.enter();  // a block comes in after "two!"
  clock.advance(2000);
  type(c, "x");
  ASSERT_EQ(c.undo_stack().size(), 3u);
  const SnapshotPtr held_typed = c.undo_stack()[1], held_entered = c.undo_stack()[2];
  const Snapshot& typed = *held_typed;      // before Enter
  const Snapshot& entered = *held_entered;  // before "x"
  ASSERT_EQ(typed.blocks.size(), 3u);
  ASSERT_EQ(entered.blocks.size(), 4u);
  EXPECT_EQ(entered.blocks[0], typed.blocks[0]);
  EXPECT_EQ(entered.blocks[1], typed.blocks[1]);
  EXPECT_EQ(entered.blocks[3], typed.blocks[2]) << "found again after the inserted block";
  EXPECT_NE(c.undo_stack()[0]->blocks[1], typed.blocks[1]) << "the typed block is a new entry";
  EXPECT_EQ(entered.bytes, doc_bytes(entered.document()));

  // Undo and redo give back each document whole.
  const model::Document last = c.document();
  ASSERT_TRUE(c.undo());
  EXPECT_EQ(c.document(), entered.document());
  ASSERT_TRUE(c.undo());
  EXPECT_EQ(c.document(), typed.document());
  ASSERT_TRUE(c.redo());
  ASSERT_TRUE(c.redo());
  EXPECT_EQ(c.document(), last);
}

// A step in a table keeps the rows its edit left alone in common with the
// steps before it, and still counts every cell of the table.
TEST(SharedSteps, TableStepsShareTheRowsTheirEditLeftAlone) {
  FakeClock clock;
  Core c(doc("T", {table({{{para("a")}, {para("b")}}, {{para("c")}, {para("d")}}, {{para("e")}, {para("f")}}})}),
         clock.clock());
  const Core& seen = c;  // reading through a changing access would copy the row
  auto cell_block = [&](size_t r, size_t col) {
    return seen.document().blocks[0].kind.get_if<model::Table>()->rows[r][col].blocks[0].id;
  };
  put_caret(c, cell_block(1, 0));
  type(c, "x");
  clock.advance(2000);
  put_caret(c, cell_block(2, 1));
  type(c, "y");
  ASSERT_EQ(c.undo_stack().size(), 2u);
  for (const SnapshotPtr& s : c.undo_stack()) EXPECT_EQ(s->bytes, doc_bytes(s->document()));

  const auto& live = *seen.document().blocks[0].kind.get_if<model::Table>();
  const auto& before_y = *c.undo_stack()[1]->blocks[0]->full()->kind.get_if<model::Table>();
  EXPECT_TRUE(live.rows.same_row(0, before_y.rows, 0));
  EXPECT_TRUE(live.rows.same_row(1, before_y.rows, 1));
  EXPECT_FALSE(live.rows.same_row(2, before_y.rows, 2));
  EXPECT_EQ(live.rows[2][1].blocks[0].text.text, "fy");
  EXPECT_EQ(before_y.rows[2][1].blocks[0].text.text, "f") << "the step keeps its own copy of the changed row";

  const model::Document last = c.document();
  ASSERT_TRUE(c.undo());
  EXPECT_EQ(c.document().blocks[0].kind.get_if<model::Table>()->rows[2][1].blocks[0].text.text, "f");
  EXPECT_EQ(c.document().blocks[0].kind.get_if<model::Table>()->rows[1][0].blocks[0].text.text, "cx");
  ASSERT_TRUE(c.undo());
  EXPECT_EQ(c.document().blocks[0].kind.get_if<model::Table>()->rows[1][0].blocks[0].text.text, "c");
  ASSERT_TRUE(c.redo());
  ASSERT_TRUE(c.redo());
  EXPECT_EQ(c.document(), last);
}

// A repeated identity (as a hand-made document may hold) never takes the
// entry of the other block.
TEST(SharedSteps, ARepeatedIdentityKeepsEachBlocksOwnText) {
  model::Block a = para("first");
  model::Block b = a;
  b.text = model::RichText::plain("second");
  Core c(doc("T", {a, b}));
  c.checkpoint(EditKind::Structural);
  std::swap(TestAccess::blocks(c)[0], TestAccess::blocks(c)[1]);
  c.checkpoint(EditKind::Structural);
  ASSERT_TRUE(c.undo());
  EXPECT_EQ(c.document().blocks[0].text.text, "second");
  EXPECT_EQ(c.document().blocks[1].text.text, "first");
  ASSERT_TRUE(c.undo());
  EXPECT_EQ(c.document().blocks[0].text.text, "first");
}

// Undo and redo replace only the top-level blocks between what the two
// documents share: each gives back the whole document (with the folds as
// they are now), tells that run as its reach (nothing when the title
// changed), and leaves entries that hold the document it put in place.
TEST(SharedSteps, UndoAndRedoReplaceTheChangedRunOnly) {
  struct Case {
    const char* name;
    void (*edit)(Core&, const std::vector<BlockId>& ids);
    TopSplice undo_reach;  // in the places before the undo
    bool title_changed;
    bool heading_folded = false;  // the edit folded the heading
  };
  const Case cases[] = {
      {"typed in the middle",
       [](Core& c, const std::vector<BlockId>& ids) {
         c.collapse(Pos{ids[2], 1});
         c.insert_text("x");
       },
       {2, 1, 1}, false, false},
      {"split by Enter",
       [](Core& c, const std::vector<BlockId>& ids) {
         c.collapse(Pos{ids[2], 1});
         c.enter();
       },
       {2, 2, 1}, false, false},
      {"folded heading typed in",
       [](Core& c, const std::vector<BlockId>& ids) {
         c.collapse(Pos{ids[3], 1});
         c.insert_text("x");
         c.toggle_fold(ids[3]);
       },
       {3, 1, 1}, false, true},
      {"block moved down",
       [](Core& c, const std::vector<BlockId>& ids) {
         c.checkpoint(EditKind::Structural);
         c.move_block(ids[1], ids[3], true);
       },
       {1, 3, 3}, false, false},
      {"block deleted",
       [](Core& c, const std::vector<BlockId>& ids) {
         c.checkpoint(EditKind::Structural);
         c.delete_block(ids[4]);
       },
       {4, 0, 1}, false, false},
      {"title typed",
       [](Core& c, const std::vector<BlockId>&) {
         c.collapse(Pos{std::nullopt, 1});
         c.insert_text("x");
       },
       {}, true, false},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.name);
    FakeClock clock;
    Block folded = bullet("b", {para("kid")});
    folded.folded = true;
    Core c(doc("Title", {para("a"), std::move(folded), para("cc"), heading(2, "d"), para("e")}), clock.clock());
    std::vector<BlockId> ids;
    for (const Block& b : c.document().blocks) ids.push_back(b.id);
    // Fold states are not part of the history: undo and redo keep the live ones.
    model::Document before = c.document();
    before.blocks[1].folded = false;
    c.toggle_fold(ids[1]);
    k.edit(c, ids);
    before.blocks[3].folded = k.heading_folded;
    const model::Document after = c.document();
    ASSERT_NE(after, before);

    const uint64_t v = c.version();
    ASSERT_TRUE(c.undo());
    EXPECT_EQ(c.document(), before);
    auto told = c.splices_since(v);
    if (k.title_changed) {
      EXPECT_FALSE(told);
    } else {
      ASSERT_TRUE(told);
      EXPECT_EQ(*told, std::vector<TopSplice>{k.undo_reach});
    }
    EXPECT_TRUE(c.snapshot()->holds(c.document())) << "after undo";

    ASSERT_TRUE(c.redo());
    EXPECT_EQ(c.document(), after);
    EXPECT_TRUE(c.snapshot()->holds(c.document())) << "after redo";
  }
}

// A long text lives in the history in pieces: a step copies the pieces its
// edit touched, wherever the text is, and every step still holds its whole
// document.
TEST(LongTexts, AStepCopiesThePiecesItsEditTouched) {
  const std::string long_text = [] {
    std::string s;
    while (s.size() < 64 * 1024) s += "wordxxxxx ";
    return s;
  }();
  struct Case {
    const char* where;
    Block (*make)(const std::string&);
  };
  const Case cases[] = {
      {"paragraph", [](const std::string& s) { return para(s); }},
      {"code block", [](const std::string& s) { return code(s); }},
      {"table cell", [](const std::string& s) { return table({{{para("a")}, {para(s)}}, {{para("b")}, {para("c")}}}); }},
      {"nested item", [](const std::string& s) { return bullet("item", {para("kid"), bullet(s)}); }},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.where);
    FakeClock clock;
    Core c(doc("T", {para("before"), k.make(long_text), para("after")}), clock.clock());
    std::vector<const model::Block*> all;
    all_blocks(c.document().blocks, all);
    BlockId target = 0;
    for (const model::Block* b : all)
      if (b->text.text.size() == long_text.size()) target = b->id;
    ASSERT_NE(target, 0u);
    const model::Document original = c.document();

    // The pieces of the target's text in an entry.
    auto pieces = [&](const Snapshot& s) {
      for (const BlockEntry& e : s.blocks)
        for (const LongText& l : e->long_texts())
          if (l.block == target) return l.pieces;
      return std::vector<std::shared_ptr<const std::string>>{};
    };
    // Letters and deletions in turn, each its own step, at the middle, the
    // start and the end of the text.
    const std::size_t places[] = {long_text.size() / 2, 0, long_text.size()};
    for (std::size_t place : places) {
      c.collapse(Pos{target, place});
      for (int key = 0; key < 6; ++key) {
        clock.advance(1000);
        const model::Document before = c.document();
        const bool first = c.undo_stack().empty();  // copies the document once
        const HistoryWork w0 = history_work();
        if (key % 3 == 0) c.insert_text("中");
        else if (key % 3 == 1 || c.selection().head.offset == c.len_of(target)) c.backspace();
        else c.delete_forward();
        const HistoryWork w1 = history_work();
        ASSERT_EQ(c.undo_stack().back()->document(), before) << "place " << place << " key " << key;
        if (first) continue;
        EXPECT_LT(w1.text_bytes_copied - w0.text_bytes_copied, 16u * 1024) << "place " << place << " key " << key;
        EXPECT_EQ(w1.blocks_compared, w0.blocks_compared) << "place " << place << " key " << key;
        const auto now = pieces(*c.undo_stack().back());
        const auto was = pieces(*c.undo_stack()[c.undo_stack().size() - 2]);
        ASSERT_FALSE(now.empty());
        std::size_t shared = 0;
        for (const auto& p : now) shared += std::count(was.begin(), was.end(), p);
        EXPECT_GE(shared + 2, now.size()) << "place " << place << " key " << key;
      }
    }
    const model::Document last = c.document();
    while (c.undo()) {}
    EXPECT_EQ(c.document(), original);
    while (c.redo()) {}
    EXPECT_EQ(c.document(), last);
  }
}

// Keys of one step far apart in one long text: the next step still holds the
// text as the step left it, every edit of the step in place.
TEST(LongTexts, AStepOfEditsFarApartIsHeldWhole) {
  std::string long_text;
  for (int i = 0; long_text.size() < 100 * 1024; ++i) long_text += std::to_string(i) + " ";
  struct Key {
    std::size_t at;      // caret offset before the key
    std::string typed;   // empty: Backspace
  };
  const std::string committed(6000, 'd');  // a long input-method commit
  const std::vector<Key> bursts[] = {
      // Places at multiples of 16 KB, where pieces of a power of two begin.
      {{49'152, "abc"}, {10'000, "de"}, {81'920, "f"}, {16'384, "gh"}},
      {{49'152, ""}, {49'151, ""}, {16'384, ""}, {81'920, ""}, {5'000, ""}},
      {{81'920, "x"}, {81'921, "yy"}, {1'000, "z"}, {98'304, "w"}},
      {{49'152, "abc"}, {10'000, committed}},
  };
  for (const auto& burst : bursts) {
    FakeClock clock;
    Core c(doc("T", {para(long_text)}), clock.clock());
    const BlockId p = c.document().blocks[0].id;
    c.collapse(Pos{p, long_text.size()});
    c.insert_text("!");  // the first step, which copies the text once
    clock.advance(1000);
    for (const Key& k : burst) {
      c.collapse(Pos{p, k.at});
      if (!k.typed.empty()) c.insert_text(k.typed);
      else c.backspace();
    }
    ASSERT_EQ(c.undo_stack().size(), 2u) << "the keys joined one step";
    const model::Document after_burst = c.document();
    clock.advance(1000);
    c.collapse(Pos{p, 5});
    c.insert_text("?");
    ASSERT_EQ(c.undo_stack().back()->document(), after_burst);
    ASSERT_TRUE(c.undo());
    ASSERT_TRUE(c.undo());
    ASSERT_TRUE(c.redo());
    EXPECT_EQ(c.document(), after_burst);
  }
}

// Edits that do more than type, and a change the engine was not told about,
// give steps that hold the long texts exactly.
TEST(LongTexts, StructuralEditsAndUntoldChangesKeepExactSteps) {
  const std::string a(40 * 1024, 'a'), b(30 * 1024, 'b');
  FakeClock clock;
  Core c(doc("T", {para(a), para(b), para("end")}), clock.clock());
  const BlockId pa = c.document().blocks[0].id, pb = c.document().blocks[1].id;
  std::vector<model::Document> states{c.document()};
  auto step = [&](auto&& edit) {
    clock.advance(1000);
    edit();
    states.push_back(c.document());
    ASSERT_EQ(c.undo_stack().back()->document(), states[states.size() - 2]);
  };
  step([&] {
    c.collapse(Pos{pa, 20'000});
    c.enter();
  });
  step([&] {
    c.collapse(Pos{pb, 0});
    c.backspace();  // joins b to the tail of a
  });
  step([&] {
    c.set_anchor(Pos{pa, 100});
    c.set_head(Pos{c.document().blocks[1].id, 5000});
    c.insert_text("over a selection");
  });
  step([&] {
    c.checkpoint(EditKind::Structural);
    c.block_mut(pa)->text.text[7] = 'Z';  // in place, told to nobody
  });
  step([&] {
    c.collapse(Pos{pa, 10});
    c.insert_text("x");
  });
  step([&] {
    c.collapse(Pos{pa, 3});
    c.paste_text("one\ntwo\nthree");
  });
  for (std::size_t i = states.size() - 1; i-- > 0;) {
    ASSERT_TRUE(c.undo());
    ASSERT_EQ(c.document(), states[i]) << i;
  }
  for (std::size_t i = 1; i < states.size(); ++i) {
    ASSERT_TRUE(c.redo());
    ASSERT_EQ(c.document(), states[i]) << i;
  }
}

// An entry gives back exactly the block it was made of, whether it keeps the
// block whole or, for a line of unmarked text, its kind, flags and text alone;
// and it holds no block that differs in anything, the identity included.
TEST(PlainEntries, HoldTheirBlockExactly) {
  model::Marks bold;
  bold.bold = true;
  auto with = [](Block b, auto&& change) {
    change(b);
    return b;
  };
  Block centred = para("centred");
  centred.align = model::Align::Center;
  Block marked = para("plain ");
  marked.text.push("bold", bold);
  Block all_bold = para("");
  all_bold.text.push("all bold", bold);
  Block coloured = para("on blue");
  coloured.set_bg("blue");
  struct Case {
    const char* name;
    Block block;
    bool plain;
  };
  const Case cases[] = {
      {"paragraph", para("a line"), true},
      {"empty paragraph", para(""), true},
      {"folded heading", heading(3, "h", true), true},
      {"numbered with its number", of(K::Numbered{7}, "seven"), true},
      {"done to-do", todo("done", true), true},
      {"empty quote", quote({}), true},
      {"divider", divider(), true},
      {"centred", centred, true},
      {"marked text", marked, false},
      {"marked whole", all_bold, false},
      {"background", coloured, false},
      {"children", bullet("b", {para("kid")}), false},
      {"code", code("int x;"), false},
      {"long text", para(std::string(20000, 'w')), false},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.name);
    const BlockEntry e = entry_of(k.block);
    EXPECT_EQ(e->full() == nullptr, k.plain);
    EXPECT_EQ(e->id(), k.block.id);
    EXPECT_EQ(e->whole(), k.block);
    EXPECT_TRUE(e->holds(k.block));
    const Block differs[] = {
        with(k.block, [](Block& b) { b.id += 1000000; }),
        with(k.block, [](Block& b) { b.folded = !b.folded; }),
        with(k.block, [](Block& b) { b.align = model::Align::Right; }),
        with(k.block, [&](Block& b) { b.text.push("x", model::Marks{}); }),
        with(k.block, [&](Block& b) { b.text.push("x", bold); }),
        with(k.block, [&](Block& b) {
          if (!b.text.runs.empty()) b.text.runs[0].marks = b.text.runs[0].marks == bold ? model::Marks{} : bold;
        }),
        with(k.block, [](Block& b) { b.set_bg("red"); }),
        with(k.block, [](Block& b) { b.children.push_back(para("new kid")); }),
        with(k.block, [](Block& b) { b.kind = K::Heading{9, true}; }),
    };
    for (const Block& d : differs) {
      if (!(d == k.block)) {
        EXPECT_FALSE(e->holds(d));
      }
    }
  }
}

// The entries made ahead for a large document, held plain, give back the
// document as it was opened, identities included, after edits of every kind
// and their undo; redo gives back the edits.
TEST(PlainEntries, UndoAfterEntriesMadeAheadRestoresTheDocument) {
  FakeClock clock;
  std::vector<Block> blocks;
  for (int i = 0; i < 6000; ++i)
    blocks.push_back(i % 50 == 0 ? heading(2, "Heading " + std::to_string(i)) : para("Paragraph " + std::to_string(i)));
  blocks[3] = todo("a to-do");
  blocks[4] = of(K::Numbered{3}, "third");
  Core c(doc("T", std::move(blocks)), clock.clock());
  ASSERT_TRUE(c.prepare_history(UINT64_MAX));
  const model::Document opened = c.document();
  const BlockId p1 = opened.blocks[1].id, h = opened.blocks[50].id, done = opened.blocks[3].id;

  put_caret(c, p1);
  type(c, " typed");
  clock.advance(2000);
  c.checkpoint(EditKind::Structural);
  c.block_mut(h)->kind = K::Heading{4, true};
  clock.advance(2000);
  c.checkpoint(EditKind::Structural);
  c.block_mut(done)->kind = K::Checkbox{true};
  clock.advance(2000);
  c.checkpoint(EditKind::Structural);
  TestAccess::blocks(c).erase(TestAccess::blocks(c).begin() + 10, TestAccess::blocks(c).begin() + 20);
  TestAccess::blocks(c).insert(TestAccess::blocks(c).begin() + 5, para("inserted"));
  const model::Document edited = c.document();

  while (c.undo()) {
  }
  EXPECT_EQ(c.document().blocks, opened.blocks);
  EXPECT_EQ(c.document().title, opened.title);
  while (c.redo()) {
  }
  EXPECT_EQ(c.document().blocks, edited.blocks);
}

TEST(DocBytes, Estimate) {
  model::Block raw = of(model::BlockKind::Raw{"x", "<x/>"});
  auto d = doc("Tt", {para("abc"), std::move(raw), table({{{para("")}}})});
  // title 2; "abc": 232+3+200; raw: 232+4; table: 232; its cell paragraph: 232
  EXPECT_EQ(doc_bytes(d), 2u + 435 + 236 + 232 + 232);
}

TEST_F(History, RestoreKeepsHistory) {
  type(c, "a");
  c.set_block_sel(BlockSel{p1, p1});
  c.restore(doc("R", {para("restored")}));
  EXPECT_FALSE(c.changed());
  EXPECT_FALSE(c.selection().block_sel);
  EXPECT_EQ(c.undo_stack().size(), 1u);
  EXPECT_EQ(c.selection().head, (Pos{c.document().blocks[0].id, 0}));  // the caret's block is gone
}

TEST(ReceiveTitle, RetitlesEverySnapshotAndSnapsCaret) {
  Core c(doc("longer title", {para("x")}));
  c.collapse(Pos{std::nullopt, 5});
  c.checkpoint(EditKind::Structural);
  c.checkpoint(EditKind::Structural);
  ASSERT_TRUE(c.undo());
  Core other = c;  // shares the snapshots
  c.receive_file_title("abc");
  EXPECT_EQ(c.document().title.text, "abc");
  EXPECT_EQ(c.selection().head, (Pos{std::nullopt, 3}));
  for (const auto& s : c.undo_stack()) {
    EXPECT_EQ(s->doc.title.text, "abc");
    EXPECT_EQ(s->head.offset, 3u);
    EXPECT_EQ(s->bytes, doc_bytes(s->document()));
  }
  EXPECT_EQ(c.redo_stack().front()->doc.title.text, "abc");
  // The other holder keeps its own copies.
  EXPECT_EQ(other.undo_stack().front()->doc.title.text, "longer title");
  EXPECT_FALSE(c.last_checkpoint());
  uint64_t v = c.version();
  c.receive_file_title("abc");
  EXPECT_EQ(c.version(), v);
}

TEST(ReceiveTitle, CaretSnapsToGraphemeBoundary) {
  Core c(doc("x", {}));
  c.collapse(Pos{std::nullopt, 4});
  c.receive_file_title("a\xF0\x9F\x87\xA8\xF0\x9F\x87\xB3z");  // a, flag, z
  EXPECT_EQ(c.selection().head.offset, 1u);
}

}  // namespace
