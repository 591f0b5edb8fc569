// The reach edits record in the top-level block list: each recorded reach must hold (no
// block outside it changed), and edits that cannot tell theirs leave a gap.
#include <gtest/gtest.h>

#include <functional>

#include "build.h"
#include "engine/core.h"

namespace reach_test {

using namespace editor::core;
using namespace build;

model::Document sample() {
  return doc("T", {para("alpha"), para("beta", {para("kid")}), code("x = 1"), para("gamma"), bullet("item"),
                   para("delta")});
}

struct Case {
  const char* what;
  std::size_t block;   // top-level index of the caret block
  std::size_t offset;  // caret offset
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
      // From the block joined to to the block that went.
      {"backspace joining two blocks", 5, 0, [](Core& c) { c.backspace(); }, TopSplice{4, 2, 1}},
      {"delete joining two blocks", 0, 5, [](Core& c) { c.delete_forward(); }, TopSplice{0, 2, 1}},
      {"indent", 1, 0, [](Core& c) { c.indent(); }, std::nullopt},
      {"turn into a heading", 3, 0, [](Core& c) { c.turn_into({c.document().blocks[3].id}, K::Heading{1, false}); },
       std::nullopt},
      {"pasting lines", 0, 2, [](Core& c) { c.paste_text("one\ntwo"); }, TopSplice{0, 1, 2}},
      {"moving a block", 0, 0,
       [](Core& c) { c.move_block(c.document().blocks[0].id, c.document().blocks[5].id, true); }, TopSplice{0, 6, 6}},
      {"moving blocks", 0, 0,
       [](Core& c) {
         c.move_blocks({c.document().blocks[3].id, c.document().blocks[4].id}, c.document().blocks[1].id,
                       DropPlace::Before);
       },
       TopSplice{1, 4, 4}},
      // From one end of the selection to the other.
      {"typing over blocks", 0, 2,
       [](Core& c) {
         c.set_head(Pos{c.document().blocks[3].id, 2});
         c.insert_text("y");
       },
       TopSplice{0, 4, 1}},
      {"deleting a selection over blocks", 3, 2,
       [](Core& c) {
         c.set_head(Pos{c.document().blocks[5].id, 1});
         c.backspace();
       },
       TopSplice{3, 3, 1}},
      {"deleting selected blocks", 1, 0,
       [](Core& c) {
         c.set_block_sel(BlockSel{c.document().blocks[1].id, c.document().blocks[3].id});
         c.delete_selected_blocks();
       },
       TopSplice{1, 3, 0}},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.what);
    Core c(sample());
    c.collapse(Pos{c.document().blocks[k.block].id, k.offset});
    const uint64_t since = c.version();
    const std::vector<model::Block> before = c.document().blocks;
    k.edit(c);
    ASSERT_NE(c.version(), since) << "the edit changed nothing";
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
    const auto& after = c.document().blocks;
    ASSERT_EQ(after.size(), before.size() - s.removed + s.inserted);
    for (std::size_t i = 0; i < s.at; ++i) EXPECT_EQ(after[i], before[i]) << i;
    for (std::size_t i = s.at + s.removed; i < before.size(); ++i)
      EXPECT_EQ(after[i - s.removed + s.inserted], before[i]) << i;
  }
}

TEST(EditReach, OnlyAnUnbrokenRunOfToldEditsCounts) {
  Core c(sample());
  c.collapse(Pos{c.document().blocks[0].id, 1});
  const uint64_t v0 = c.version();
  c.insert_text("a");
  c.enter();
  const uint64_t v1 = c.version();
  c.insert_text("b");
  EXPECT_EQ(c.splices_since(v0), (std::vector<TopSplice>{{0, 1, 1}, {0, 1, 2}, {1, 1, 1}}));
  EXPECT_EQ(c.splices_since(v1), (std::vector<TopSplice>{{1, 1, 1}}));
  EXPECT_EQ(c.splices_since(c.version()), std::vector<TopSplice>{});
  EXPECT_FALSE(c.splices_since(c.version() + 1)) << "a version not reached yet";

  // Undo tells the run of blocks it put back, chained to the edits before.
  ASSERT_TRUE(c.undo());
  EXPECT_EQ(c.splices_since(v1), (std::vector<TopSplice>{{1, 1, 1}, {1, 1, 1}}));
  EXPECT_EQ(c.splices_since(v0)->size(), 4u);
  // One that changes the title tells nothing, so nothing before it can be told either.
  c.collapse(Pos{std::nullopt, 0});
  c.insert_text("t");
  ASSERT_TRUE(c.undo());
  EXPECT_FALSE(c.splices_since(v0));
  EXPECT_FALSE(c.splices_since(v1));
  const uint64_t v2 = c.version();
  c.collapse(Pos{c.document().blocks[0].id, 1});
  c.insert_text("c");
  EXPECT_EQ(c.splices_since(v2)->size(), 1u);

  // Any edit that only raises the version (as outside callers do) breaks the run.
  const uint64_t v3 = c.version();
  c.block_mut(c.document().blocks[3].id)->text = model::RichText::plain("changed");
  c.insert_text("d");
  EXPECT_FALSE(c.splices_since(v3));
}

TEST(EditReach, EditsThatChangeTheTitleTellNothing) {
  Core c(sample());
  c.collapse(Pos{std::nullopt, 0});
  uint64_t v = c.version();
  c.insert_text("x");
  EXPECT_FALSE(c.splices_since(v));

  c.set_anchor(Pos{std::nullopt, 1});
  c.set_head(Pos{c.document().blocks[3].id, 2});
  v = c.version();
  c.insert_text("y");
  EXPECT_FALSE(c.splices_since(v));
}

// Edits that say they changed one block's text alone: the document is the one before with
// that text put in, and nothing else (the page keeps every caret stop on that word).
TEST(EditReach, TextEditsNameTheOneTextTheyChanged) {
  struct TextCase {
    const char* what;
    std::function<std::optional<model::BlockId>(Core&)> caret;  // the edited text, if told
    std::function<void(Core&)> edit;
    bool told;
  };
  auto at = [](std::size_t block, std::size_t offset) {
    return [=](Core& c) -> std::optional<model::BlockId> {
      c.collapse(Pos{c.document().blocks[block].id, offset});
      return c.document().blocks[block].id;
    };
  };
  auto in_cell = [](Core& c) -> std::optional<model::BlockId> {
    const model::BlockId id = c.table(c.document().blocks[6].id)->rows[1][0].blocks[0].id;
    c.collapse(Pos{id, 1});
    return id;
  };
  const TextCase cases[] = {
      {"typing mid-block", at(0, 2), [](Core& c) { c.insert_text("zz"); }, true},
      {"typing in a block with children", at(1, 4), [](Core& c) { c.insert_text("!"); }, true},
      {"typing in a table cell", in_cell, [](Core& c) { c.insert_text("q"); }, true},
      {"backspace in a table cell", in_cell, [](Core& c) { c.backspace(); }, true},
      {"backspace inside a block", at(3, 3), [](Core& c) { c.backspace(); }, true},
      {"delete inside a block", at(3, 0), [](Core& c) { c.delete_forward(); }, true},
      {"typing over a selection", at(3, 1), [](Core& c) { c.set_head(Pos{c.selection().head.block, 4}); c.insert_text("x"); }, true},
      {"deleting a selection", at(3, 4), [](Core& c) { c.set_head(Pos{c.selection().head.block, 1}); c.backspace(); }, true},
      {"enter mid-paragraph", at(3, 2), [](Core& c) { c.enter(); }, false},
      {"backspace joining two blocks", at(5, 0), [](Core& c) { c.backspace(); }, false},
      {"delete joining two blocks", at(0, 5), [](Core& c) { c.delete_forward(); }, false},
      {"typing in the title", [](Core& c) -> std::optional<model::BlockId> {
         c.collapse(Pos{std::nullopt, 0});
         return std::nullopt;
       }, [](Core& c) { c.insert_text("t"); }, false},
  };
  for (const TextCase& k : cases) {
    SCOPED_TRACE(k.what);
    model::Document d = sample();
    d.blocks.push_back(table({{{para("a1")}, {para("b1")}}, {{para("a2")}, {para("b2")}}}));
    Core c(std::move(d));
    const std::optional<model::BlockId> target = k.caret(c);
    const uint64_t since = c.version();
    const model::Document before = c.document();
    k.edit(c);
    ASSERT_NE(c.version(), since) << "the edit changed nothing";
    const auto told = c.text_edits_since(since);
    if (!k.told) {
      EXPECT_FALSE(told);
      continue;
    }
    ASSERT_TRUE(told);
    ASSERT_EQ(*told, std::vector<model::BlockId>{*target});
    model::Document expected = before;
    expected.for_each_block_mut([&](model::Block& b) {
      if (b.id == *target) b.text = c.block(*target)->text;
    });
    EXPECT_EQ(c.document(), expected);
    EXPECT_NE(c.document(), before);
  }

  // A run of them names each text; one edit that does more ends the run.
  Core c(sample());
  c.collapse(Pos{c.document().blocks[0].id, 1});
  const uint64_t v0 = c.version();
  c.insert_text("a");
  c.collapse(Pos{c.document().blocks[3].id, 1});
  c.insert_text("b");
  c.backspace();
  EXPECT_EQ(c.text_edits_since(v0),
            (std::vector<model::BlockId>{c.document().blocks[0].id, c.document().blocks[3].id, c.document().blocks[3].id}));
  EXPECT_EQ(c.text_edits_since(c.version()), std::vector<model::BlockId>{});
  const uint64_t v1 = c.version();
  c.enter();
  c.insert_text("c");
  EXPECT_FALSE(c.text_edits_since(v0));
  EXPECT_FALSE(c.text_edits_since(v1));
  EXPECT_TRUE(c.splices_since(v1)) << "the run still tells its top-level reach";
}

}  // namespace reach_test

namespace reach_test {

// What a run of splices does to the places 0..n-1, done by hand: each place
// now holds the old place it came from, or none for a block a splice put in.
std::vector<std::optional<std::size_t>> replay(std::size_t n, const std::vector<TopSplice>& splices) {
  std::vector<std::optional<std::size_t>> at;
  for (std::size_t i = 0; i < n; ++i) at.push_back(i);
  for (const TopSplice& s : splices) {
    at.erase(at.begin() + static_cast<std::ptrdiff_t>(s.at), at.begin() + static_cast<std::ptrdiff_t>(s.at + s.removed));
    at.insert(at.begin() + static_cast<std::ptrdiff_t>(s.at), s.inserted, std::nullopt);
  }
  return at;
}

TEST(EditReach, SpliceMapAgreesWithReplayingTheSplices) {
  std::vector<std::vector<TopSplice>> runs = {
      {},
      {{3, 1, 1}},
      {{3, 1, 2}, {4, 1, 1}},                  // Enter, then typing in the new block
      {{3, 1, 2}, {8, 1, 1}, {0, 1, 1}},       // apart, the later one first in the list
      {{5, 2, 0}, {5, 0, 3}},                  // removed, then put in at the same place
      {{2, 1, 2}, {2, 2, 1}, {1, 3, 3}},       // each one over the one before
      {{9, 1, 1}, {0, 0, 1}, {10, 0, 0}},      // at both ends, and an empty one
  };
  // And some more, made up from a fixed seed.
  uint32_t seed = 7;
  auto next = [&](uint32_t m) {
    seed = seed * 1103515245u + 12345u;
    return (seed >> 8) % m;
  };
  for (int r = 0; r < 40; ++r) {
    std::vector<TopSplice> run;
    std::size_t n = 10;
    for (int k = 0, steps = 1 + int(next(6)); k < steps; ++k) {
      TopSplice s;
      s.at = next(uint32_t(n + 1));
      s.removed = next(uint32_t(std::min<std::size_t>(3, n - s.at) + 1));
      s.inserted = next(4);
      n = n - s.removed + s.inserted;
      run.push_back(s);
    }
    runs.push_back(run);
  }
  for (const auto& run : runs) {
    SCOPED_TRACE(::testing::PrintToString(run.size()) + " splices, first at " +
                 (run.empty() ? std::string("-") : std::to_string(run.front().at)));
    const auto want = replay(10, run);
    const SpliceMap m(run, want.size());
    // Old place -> new place.
    for (std::size_t old = 0; old < 10; ++old) {
      std::optional<std::size_t> now;
      for (std::size_t i = 0; i < want.size(); ++i)
        if (want[i] == old) now = i;
      EXPECT_EQ(m.after(old), now) << "old place " << old;
    }
    // New place -> old place, through the kept runs; the rest is touched.
    std::vector<std::optional<std::size_t>> got(want.size());
    for (const auto& k : m.kept())
      for (std::size_t i = k.from; i < k.to; ++i) got[i] = k.old + (i - k.from);
    EXPECT_EQ(got, want);
    std::vector<bool> touched(want.size(), false);
    std::size_t last_end = 0;
    for (const auto& [from, to] : m.touched()) {
      EXPECT_LT(from, to);
      EXPECT_LE(last_end, from) << "sorted and apart";
      last_end = to;
      for (std::size_t i = from; i < to && i < touched.size(); ++i) touched[i] = true;
    }
    for (std::size_t i = 0; i < want.size(); ++i) EXPECT_EQ(touched[i], !want[i].has_value()) << "place " << i;
  }
}

// The first block (any level) whose text starts with `prefix`.
std::optional<model::BlockId> find_text(const Core& c, std::string_view prefix) {
  std::vector<const model::Block*> all;
  all_blocks(c.document().blocks, all);
  for (const model::Block* b : all)
    if (b->kind.is_text() && std::string_view(b->text.text).starts_with(prefix)) return b->id;
  return std::nullopt;
}

model::Document without_folds(model::Document d) {
  unfold_all(d.blocks);
  return d;
}

struct Step {
  const char* what;
  const char* caret;   // prefix of the caret block's text; null keeps the caret
  std::size_t offset;
  std::function<void(Core&)> edit;
  bool told;  // the edit tells its reach: no whole-document path index is built
};

// The engine's shortcuts (moved paths, undo entries sharing untouched blocks,
// comparing only the touched blocks) answer exactly as the whole-document work
// does, after each edit of a run that mixes told edits with every kind of gap.
TEST(EditReach, ShortcutsAnswerAsTheWholeDocumentWorkAfterEveryEdit) {
  FakeClock clock;
  Core c(doc("T", {heading(1, "Top"), para("alpha"), para("beta", {para("kid")}), heading(2, "Sub"),
                   para("gamma"), bullet("item", {bullet("inner")}), code("x = 1"), callout({para("note")}),
                   table({{{para("c1")}, {para("c2")}}}), para("delta"), para("omega")}),
         clock.clock());
  auto id = [&](const char* prefix) { return *find_text(c, prefix); };
  const Step steps[] = {
      {"typing", "alpha", 2, [](Core& k) { k.insert_text("x"); }, true},
      {"enter mid-paragraph", "alx", 3, [](Core& k) { k.enter(); }, true},
      {"typing in the new block", nullptr, 0, [](Core& k) { k.insert_text("y"); }, true},
      {"backspace inside", "gamma", 3, [](Core& k) { k.backspace(); }, true},
      {"enter at a start", "delta", 0, [](Core& k) { k.enter(); }, true},
      {"enter at an end", "omega", 5, [](Core& k) { k.enter(); }, true},
      {"backspace joining", nullptr, 0, [](Core& k) { k.backspace(); }, true},
      {"typing in a block with children", "beta", 1, [](Core& k) { k.insert_text("b"); }, true},
      {"enter in code", "x = 1", 2, [](Core& k) { k.enter(); }, true},
      {"typing again", "omega", 1, [](Core& k) { k.insert_text("1"); }, true},
      {"enter again", nullptr, 0, [](Core& k) { k.enter(); }, true},
      {"typing after it", nullptr, 0, [](Core& k) { k.insert_text("2"); }, true},
      {"typing far before", "Top", 0, [](Core& k) { k.insert_text("3"); }, true},
      {"backspace joining two paragraphs", "delta", 0, [](Core& k) { k.backspace(); }, true},
      {"indent", "x", 0, [](Core& k) { k.indent(); }, false},
      {"paste of lines", "2mega", 1, [](Core& k) { k.paste_text("one\ntwo"); }, true},
      {"undo", nullptr, 0, [](Core& k) { k.undo(); }, false},
      {"redo", nullptr, 0, [](Core& k) { k.redo(); }, false},
      {"undo again", nullptr, 0, [](Core& k) { k.undo(); }, false},
      {"typing after undo", "2mega", 2, [](Core& k) { k.insert_text("z"); }, true},
      {"turn into", "bbeta", 0, [&](Core& k) { k.turn_into({id("bbeta")}, K::Heading{3, false}); }, false},
      {"move", nullptr, 0, [](Core& k) { k.move_block(k.document().blocks[0].id, k.document().blocks.back().id, true); }, true},
      {"fold", nullptr, 0, [&](Core& k) { k.toggle_fold(id("Sub")); }, false},
      {"enter in a heading", "3Top", 2, [](Core& k) { k.enter(); }, true},
      {"typing above the fold", "alx", 1, [](Core& k) { k.insert_text("q"); }, true},
      {"unfold", nullptr, 0, [&](Core& k) { k.toggle_fold(id("Sub")); }, false},
      {"enter in a list item", "item", 2, [](Core& k) { k.enter(); }, false},
      {"typing in a cell", "c1", 1, [](Core& k) { k.insert_text("c"); }, true},
      {"delete inside", "2m", 0, [](Core& k) { k.delete_forward(); }, true},
      {"undo to the start", nullptr, 0, [](Core& k) { while (k.undo()) {} }, false},
  };
  std::vector<model::Document> undo_docs, redo_docs;
  std::vector<model::BlockId> known;
  int told_checked = 0;
  c.settle();  // opened and drawn: the paths are known
  ASSERT_TRUE(c.path(c.document().blocks.back().id));
  for (const Step& s : steps) {
    SCOPED_TRACE(s.what);
    clock.advance(1000);  // every edit its own undo step
    if (s.caret) {
      auto at = find_text(c, s.caret);
      ASSERT_TRUE(at) << s.caret;
      c.collapse(Pos{*at, s.offset});
    }
    const model::Document before = c.document();
    const std::size_t entries = c.undo_stack().size();
    const uint64_t index_at = c.path_cache_stats().built_at;
    s.edit(c);
    c.settle();  // as the view does after each action
    ASSERT_NE(c.document(), before) << "the step changed nothing";

    // The expected history: each entry holds the document as it was before its edit.
    if (std::string_view(s.what).starts_with("undo")) {
      const std::size_t n = undo_docs.size(), k = n - c.undo_stack().size();
      ASSERT_GT(k, 0u);
      for (std::size_t j = 0; j < k; ++j) redo_docs.push_back(j == 0 ? before : undo_docs[n - j]);
      EXPECT_EQ(without_folds(c.document()), without_folds(undo_docs[n - k]));
      undo_docs.resize(n - k);
    } else if (std::string_view(s.what) == "redo") {
      ASSERT_FALSE(redo_docs.empty());
      EXPECT_EQ(without_folds(c.document()), without_folds(redo_docs.back()));
      undo_docs.push_back(before);
      redo_docs.pop_back();
    } else if (c.undo_stack().size() > entries) {
      ASSERT_EQ(c.undo_stack().size(), entries + 1);
      undo_docs.push_back(before);
      redo_docs.clear();
    }
    ASSERT_EQ(c.redo_stack().size(), redo_docs.size());
    for (std::size_t i = 0; i < redo_docs.size(); ++i)
      EXPECT_EQ(without_folds(c.redo_stack()[i]->document()), without_folds(redo_docs[i])) << "redo entry " << i;
    ASSERT_EQ(c.undo_stack().size(), undo_docs.size());
    for (std::size_t i = 0; i < undo_docs.size(); ++i) {
      EXPECT_EQ(c.undo_stack()[i]->document(), undo_docs[i]) << "undo entry " << i;
      EXPECT_EQ(c.undo_stack()[i]->bytes, doc_bytes(undo_docs[i])) << "undo entry " << i;
    }

    // Paths: every block's as a search finds it, and for told edits without
    // indexing the whole document again.
    std::vector<const model::Block*> all;
    all_blocks(c.document().blocks, all);
    const Core fresh(c.document());
    for (const model::Block* b : all) {
      EXPECT_EQ(c.path(b->id), find_path(c.document().blocks, b->id)) << b->text.text;
      EXPECT_EQ(c.is_hidden(b->id), fresh.is_hidden(b->id)) << b->text.text;
      EXPECT_EQ(c.can_fold(b->id), fresh.can_fold(b->id)) << b->text.text;
    }
    // (After an edit that could not tell, the first path that moved indexes the document again.)
    if (s.told && c.splices_since(index_at)) {
      EXPECT_EQ(c.path_cache_stats().built_at, index_at) << "the whole document was indexed again";
      ++told_checked;
    }
    for (model::BlockId gone : known)
      if (!find_path(c.document().blocks, gone)) {
        EXPECT_FALSE(c.path(gone));
      }
    known.clear();
    for (const model::Block* b : all) known.push_back(b->id);

    // An entry made now holds the document as it is.
    const SnapshotPtr now = c.snapshot();
    EXPECT_EQ(now->document(), c.document());
    EXPECT_TRUE(now->holds(c.document()));
    EXPECT_EQ(now->bytes, doc_bytes(c.document()));
  }
  EXPECT_GE(told_checked, 14);
}

}  // namespace reach_test
