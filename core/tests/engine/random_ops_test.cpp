// Long seeded runs of mixed engine operations: identities stay unique, the
// caret stays valid, and undoing everything gives back the starting document.

#include <gtest/gtest.h>

#include <map>
#include <random>
#include <unordered_set>

#include "build.h"
#include "docxml/docxml.h"
#include "engine/core.h"

using namespace editor::core;
using namespace build;

namespace {

using K = model::BlockKind;

// Fold state and the icon are left out of the comparisons, since folding changes the document
// without making an undo step. The document is taken by value, so the caller's copy keeps its
// folds.
model::Document without_folds(model::Document d) {
  unfold_all(d.blocks);
  d.icon.reset();
  return d;
}

// Holds text, atomic and container blocks, with children in a bullet, a quote, a callout, table
// cells and columns, so that a random id often lands inside a nested list.
model::Document start_doc() {
  auto item = bullet("item", {para("kid one"), para("kid two")});
  return doc("Title", {heading(1, "Intro"), para("alpha"), std::move(item), image(), heading(2, "Sub"),
                       quote({para("quoted"), para("more")}), callout({para("note")}),
                       table({{{para("c00")}, {para("c01"), image()}}, {{para("c10")}, {para("c11")}}}),
                       grid({column(0.5f, {para("left")}), column(0.5f, {para("right")})}), todo("task"),
                       code("int x;"), divider(), para("end")});
}

class RandomOps : public ::testing::TestWithParam<unsigned> {};

// Each round notes the document and the newest undo step, runs one random operation and then
// checks the result against both. After the last round the history is walked back to the start and
// forward again.
TEST_P(RandomOps, InvariantsHold) {
  // The seed is the test parameter and every choice is drawn from this generator, so a failing
  // seed can be run again with the same toolchain and gives the same operations.
  std::mt19937 rng(GetParam());
  FakeClock clock;
  const model::Document original = start_doc();
  Core c(original, clock.clock());
  // Gives 0 to n - 1. n must be at least 1, because n - 1 would wrap around for 0 and the result
  // would be no usable index.
  auto pick = [&](std::size_t n) { return std::uniform_int_distribution<std::size_t>(0, n - 1)(rng); };
  auto any_id = [&]() -> BlockId {
    std::vector<const model::Block*> bs;
    all_blocks(c.document().blocks, bs);
    // The empty test comes first so that pick is not called with 0 below. About one call in twenty
    // gives the id of no block, which the operations have to put up with.
    if (bs.empty() || pick(20) == 0) return 999999999;  // sometimes a vanished one
    return bs[pick(bs.size())]->id;
  };
  // One to three ids, which may repeat, may name a block together with one of its own children, or
  // may be the vanished one.
  auto some_ids = [&] {
    std::vector<BlockId> ids;
    std::size_t n = 1 + pick(3);
    for (std::size_t i = 0; i < n; ++i) ids.push_back(any_id());
    return ids;
  };
  const K kinds[] = {K::Paragraph{}, K::Heading{2, false}, K::Bulleted{}, K::Numbered{}, K::Checkbox{},
                     K::Code{},      K::Quote{},          K::Callout{},  K::Divider{}};

  bool trimmed = false;  // the oldest steps were dropped at some point
  for (int step = 0; step < 400; ++step) {
    // Time comes from the fake clock and so depends on the seed, not on how fast the test runs.
    clock.advance(static_cast<int>(pick(1000)));
    model::Document before = without_folds(c.document());
    // Used only to see whether the top of the stack is still the same step; it is never
    // dereferenced, as the operation may drop that step.
    const Snapshot* top = c.undo_stack().empty() ? nullptr : c.undo_stack().back().get();
    // The bound has to match the number of cases below; a case added at the end without raising it
    // would not be run.
    std::size_t op = pick(30);
    switch (op) {
      case 0: c.select_block(any_id()); break;
      case 1: c.block_sel_move(pick(2) ? VDir::Up : VDir::Down, pick(2)); break;
      case 2: c.extend_into_blocks(pick(2) ? VDir::Up : VDir::Down); break;
      case 3: c.block_sel_to_edge(pick(2)); break;
      case 4: c.block_sel_horizontal(pick(2) ? HDir::Left : HDir::Right); break;
      case 5: c.select_all(); break;
      case 6: c.delete_selected_blocks(); break;
      case 7: c.enter_from_block_sel(); break;
      case 8: c.toggle_fold(any_id()); break;
      case 9: c.unfold_to(any_id()); break;
      case 10: c.reveal_caret(); break;
      case 11: c.insert_block(pick(2) ? image() : para("new")); break;
      case 12: {
        std::vector<model::Block> bs;
        bs.push_back(para("dropped"));
        c.insert_blocks_at(std::move(bs), any_id(), static_cast<DropPlace>(pick(3)));
        break;
      }
      case 13: {
        BlockId id = any_id();
        const model::Block* b = c.block(id);
        // Text blocks and tables are left to the other operations. The test takes the checkpoint
        // itself here, so that the removal has a step to be undone by.
        if (b && !b->kind.is_text() && b->kind.tag() != K::Tag::Table) {
          c.checkpoint(EditKind::Structural);
          c.delete_atomic(id);
        }
        break;
      }
      case 14: c.delete_block(any_id()); break;
      case 15: c.trailing_line(); break;
      case 16: c.insert_paragraph_after(any_id()); break;
      case 17: c.move_block(any_id(), any_id(), pick(2)); break;
      case 18: c.move_blocks(some_ids(), any_id(), static_cast<DropPlace>(pick(3))); break;
      case 19: c.indent(); break;
      case 20: c.outdent(); break;
      case 21: c.turn_into(some_ids(), kinds[pick(std::size(kinds))]); break;
      case 22: c.toggle_turn_into(some_ids(), kinds[pick(std::size(kinds))]); break;
      case 23: c.unwrap_container(some_ids()); break;
      case 24: c.set_block_bg(some_ids(), pick(2) ? std::optional<std::string>("red") : std::nullopt); break;
      case 25: c.set_align(some_ids(), static_cast<model::Align>(pick(3))); break;
      case 26: c.toggle_todo(any_id()); break;
      case 27: c.undo(); break;
      case 28: c.redo(); break;
      case 29: {
        // Put the caret somewhere, as clicks do.
        auto us = c.units();
        // The offset, 0 to 7, is picked without looking at the length of the unit's text, which is
        // why fix_selection follows.
        const Unit& u = us[pick(us.size())];
        c.clear_block_sel();
        c.collapse(Pos{u.block, pick(8)});
        c.fix_selection();
        break;
      }
    }

    // Undo and redo are left out because they move steps between the stacks, so the new top says
    // nothing about the document before the call.
    if (op != 27 && op != 28) {
      // Every change of the document is an undo step holding the state before it.
      if ((c.undo_stack().empty() ? nullptr : c.undo_stack().back().get()) == top) ASSERT_EQ(without_folds(c.document()), before) << "op " << op << " step " << step;
      else ASSERT_EQ(without_folds(c.undo_stack().back()->document()), before) << "op " << op << " step " << step;
    }
    std::vector<const model::Block*> bs;
    all_blocks(c.document().blocks, bs);
    std::unordered_set<BlockId> seen;
    // insert reports false for an id already in the set, so one pass over all the blocks, nested
    // ones included, finds a duplicate.
    for (const auto* b : bs) ASSERT_TRUE(seen.insert(b->id).second) << "duplicate identity at step " << step;
    // Deleting every block must still leave one, so that there is a place for the caret.
    ASSERT_FALSE(c.document().blocks.empty());
    ASSERT_LE(c.undo_stack().size(), MAX_UNDO);
    // Reaching the limit once already counts as trimmed, even if nothing has been dropped yet. The
    // flag stays set because later undos can shrink the stack again and hide that steps were lost.
    trimmed = trimmed || c.undo_stack().size() == MAX_UNDO;
    ASSERT_FALSE(c.selection().block_sel && c.selection().cell_sel);
    Pos a = c.selection().anchor, h = c.selection().head;
    c.fix_selection();
    c.set_anchor(a);
    c.set_head(h);
  }

  model::Document end = without_folds(c.document());
  // The count is taken before the walk, since each undo takes a step off this stack.
  std::size_t steps = c.undo_stack().size();
  for (std::size_t i = 0; i < steps; ++i) ASSERT_TRUE(c.undo());
  if (!trimmed) {
    // With trimmed steps the oldest one left holds some later state, so only an untrimmed history
    // can be compared with the start.
    EXPECT_EQ(without_folds(c.document()), without_folds(original));
  }
  // Exactly as many redos as undos: the redo stack may still hold older steps from undos made just
  // before the loop ended, and going on until redo fails would run past the end state.
  for (std::size_t i = 0; i < steps; ++i) ASSERT_TRUE(c.redo());
  EXPECT_EQ(without_folds(c.document()), end);
}

// Everything a snapshot's document holds, written out apart from it: its
// markup and, per block in visiting order, the identity and fold state.
std::string fingerprint(const model::Document& d) {
  // A string shares nothing with the document. A copy of the document could share parts with it,
  // and an edit that leaked into those parts would change both and go unnoticed.
  std::string out = docxml::serialize(d);
  d.for_each_block([&](const model::Block& b) {
    // The markup is followed by one line per block with its id and a plus for folded or a minus
    // for open, so a change of either shows up as well.
    out += '\n' + std::to_string(b.id) + (b.folded ? "+" : "-");
  });
  return out;
}

// Copies share their rare parts (marks' links, colours and objects, block
// backgrounds, the fields of the large kinds) with the document they came
// from. Stored undo and redo steps must never see a later edit of the live
// document through them, whether the edit goes through the engine or
// changes the blocks directly.
TEST_P(RandomOps, SnapshotsNeverChange) {
  std::mt19937 rng(GetParam());
  FakeClock clock;
  // A run with a link and a colour, in a block with a background, puts shared parts into the
  // document before the first edit.
  auto linked = para("plain ");
  {
    model::Marks m;
    m.set_link("https://example.com");
    m.set_color("red");
    linked.text.push("linked", m);
    linked.set_bg("yellow");
  }
  Core c(doc("Title", {heading(1, "Intro"), std::move(linked), para("alpha beta"), code("int x;"), image(),
                       callout({para("note")}), table({{{para("c00")}, {para("c01")}}, {{para("c10")}, {para("c11")}}}),
                       todo("task")}),
         clock.clock());
  auto pick = [&](std::size_t n) { return std::uniform_int_distribution<std::size_t>(0, n - 1)(rng); };
  // The pointer goes into the live document and is good only until the next edit, so callers take
  // the id from it at once.
  auto any_block = [&]() -> const model::Block* {
    std::vector<const model::Block*> bs;
    all_blocks(c.document().blocks, bs);
    return bs[pick(bs.size())];
  };
  auto caret_somewhere = [&] {
    auto us = c.units();
    const Unit& u = us[pick(us.size())];
    c.clear_block_sel();
    c.set_anchor(Pos{u.block, pick(6)});
    // Half the time the head equals the anchor and there is only a caret. Otherwise both ends lie
    // in the same block, the anchor at 0 to 5 and the head at 0 to 11, so a selection can run
    // either way and past the end of a short text.
    c.set_head(pick(2) ? c.selection().anchor : Pos{u.block, pick(12)});
    c.fix_selection();
  };
  const char* colors[] = {"red", "blue", "green"};

  // What each stored step held when first seen; the weak reference keeps the
  // address from being reused while the entry exists.
  std::map<const Snapshot*, std::pair<std::weak_ptr<Snapshot>, std::string>> seen;
  auto check = [&](int step) {
    // Steps on both stacks are checked, since an undone step must stay as unchanged as one that
    // can still be undone.
    std::vector<SnapshotPtr> live(c.undo_stack().begin(), c.undo_stack().end());
    live.insert(live.end(), c.redo_stack().begin(), c.redo_stack().end());
    for (const SnapshotPtr& s : live) {
      // try_emplace adds an entry only for a step not seen before; for a known one it leaves the
      // stored text alone and fresh is false.
      auto [it, fresh] = seen.try_emplace(s.get(), s, std::string());
      if (fresh)
        it->second.second = fingerprint(s->document());
      else
        ASSERT_EQ(fingerprint(s->document()), it->second.second) << "a stored step changed at step " << step;
    }
    // Steps that have left both stacks are forgotten here, which keeps the map small and makes
    // sure that a new step at a reused address is not compared with an old text.
    std::erase_if(seen, [](const auto& kv) { return kv.second.first.expired(); });
  };

  for (int step = 0; step < 300; ++step) {
    clock.advance(static_cast<int>(pick(1500)));
    caret_somewhere();
    switch (pick(14)) {
      case 0: c.insert_text(pick(2) ? "x" : "中文"); break;
      case 1: c.backspace(); break;
      case 2: c.enter(); break;
      // The step number makes each link different, so new link data is written in every such
      // round.
      case 3: c.apply_marks([&](model::Marks& m) { m.set_link("https://example.org/" + std::to_string(step)); }); break;
      case 4: c.apply_marks([&](model::Marks& m) { m.set_color(colors[pick(3)]); m.bold = !m.bold; }); break;
      case 5: c.insert_equation("x^" + std::to_string(step)); break;
      case 6: c.set_block_bg({any_block()->id}, colors[pick(3)]); break;
      case 7: c.turn_into({any_block()->id}, pick(2) ? K(K::Code{}) : K(K::Callout{})); break;
      case 8: c.delete_block(any_block()->id); break;
      case 9: c.undo(); break;
      case 10: c.redo(); break;
      case 11: c.insert_block(pick(2) ? image() : para("new")); break;
      case 12: {
        // A change made on the blocks directly after a checkpoint.
        c.checkpoint(EditKind::Structural);
        // The checkpoint has stored the document by now, so whatever is written through this
        // pointer must reach the live blocks and not the step just made.
        model::Block* b = c.block_mut(any_block()->id);
        if (!b) break;
        b->set_bg(pick(2) ? std::optional<std::string>(colors[pick(3)]) : std::nullopt);
        if (auto* code = b->kind.get_if<K::Code>()) code->lang = "Python";
        if (auto* im = b->kind.get_if<K::Image>()) im->src = "b" + std::to_string(step) + ".png";
        if (auto* co = b->kind.get_if<K::Callout>()) co->emoji = "🔥";
        // The first cell is looked up only after the rows, the row and the cell's blocks are known
        // not to be empty, as earlier edits may have changed them.
        if (auto* t = b->kind.get_if<model::Table>(); t && !t->rows.empty() && !t->rows[0].empty() &&
                                                       !t->rows[0][0].blocks.empty())
          t->rows[0][0].blocks[0].text = model::RichText::plain("edited");
        // Covers the whole text, so runs with and without a link both change their marks, and an
        // existing link is made longer each time.
        b->text.update_marks(0, b->text.size(), [&](model::Marks& m) {
          if (m.link()) m.set_link(std::string(*m.link()) + "#x");
          m.set_color(colors[pick(3)]);
        });
        break;
      }
      case 13: {
        // An object changed in place inside a stored run.
        auto at = c.insert_equation("a");
        // The insert gives the place of the new equation, and the second call then changes that
        // same object. Nothing is changed when the insert gives no place.
        if (at) c.set_equation_source(at->first, at->second, "b" + std::to_string(step));
        break;
      }
    }
    // A failed ASSERT inside the lambda only leaves the lambda, so this wrapper is needed to end
    // the test as well.
    ASSERT_NO_FATAL_FAILURE(check(step));
  }
  // Walking the whole history back and forth changes no stored step either.
  while (c.undo()) ASSERT_NO_FATAL_FAILURE(check(-1));
  while (c.redo()) ASSERT_NO_FATAL_FAILURE(check(-2));
}

// Long texts (held by the history in pieces) in a paragraph, a code block, a
// table cell and a nested item, under typing, deleting, Enter, joins, pastes,
// selections, changes made behind the engine's back, undo and redo: every
// step holds the document as it was, stored steps never change, and the whole
// history walks back to the start and forth to the end.
class RandomLongTexts : public ::testing::TestWithParam<unsigned> {};

TEST_P(RandomLongTexts, StepsStayExact) {
  std::mt19937 rng(GetParam());
  FakeClock clock;
  auto pick = [&](std::size_t n) { return std::uniform_int_distribution<std::size_t>(0, n - 1)(rng); };
  // Adds whole words until there are at least n bytes. The Chinese word with its space is 7 bytes
  // in UTF-8, so the text is at most 6 bytes too long and no character is cut.
  auto long_text = [&](std::size_t n) {
    std::string s;
    while (s.size() < n) s += pick(3) == 0 ? "中文 " : "word ";
    return s;
  };
  const model::Document original =
      doc("Title", {para(long_text(40'000)), code(long_text(20'000)), para("short"),
                    table({{{para(long_text(30'000))}, {para("b")}}, {{para("c")}, {para("d")}}}),
                    bullet("item", {para(long_text(17'000))}), para("end")});
  Core c(original, clock.clock());
  // Every offset from the start to the very end of a text can come up, hence len + 1. A range is
  // made only half the times it is asked for, and its two ends may lie in different blocks and in
  // either order.
  auto caret_in_text = [&](bool range) {
    auto us = c.units();
    const Unit& u = us[pick(us.size())];
    const std::size_t len = c.len_of(u.block);
    c.clear_block_sel();
    c.set_anchor(Pos{u.block, pick(len + 1)});
    if (range && pick(2)) {
      const Unit& v = us[pick(us.size())];
      c.set_head(Pos{v.block, pick(c.len_of(v.block) + 1)});
    } else {
      c.set_head(c.selection().anchor);
    }
    c.fix_selection();
  };
  // Here the value is a copy of the step's document and not a text; the weak reference again keeps
  // an address from standing for two steps.
  std::map<const Snapshot*, std::pair<std::weak_ptr<Snapshot>, model::Document>> seen;
  auto check_stored = [&](int step) {
    std::vector<SnapshotPtr> live(c.undo_stack().begin(), c.undo_stack().end());
    live.insert(live.end(), c.redo_stack().begin(), c.redo_stack().end());
    for (const SnapshotPtr& s : live) {
      // The empty document only fills the entry; the real one is fetched just below and only for a
      // new step.
      auto [it, fresh] = seen.try_emplace(s.get(), s, model::Document());
      if (fresh) it->second.second = s->document();
      else ASSERT_EQ(s->document(), it->second.second) << "a stored step changed at step " << step;
    }
    std::erase_if(seen, [](const auto& kv) { return kv.second.first.expired(); });
  };

  for (int step = 0; step < 120; ++step) {
    clock.advance(static_cast<int>(pick(1200)));
    const model::Document before = without_folds(c.document());
    const Snapshot* top = c.undo_stack().empty() ? nullptr : c.undo_stack().back().get();
    const std::size_t op = pick(16);
    switch (op) {
      case 0: case 1: case 2:
        // One time in three the caret stays where the last operation left it, so that typing can
        // go on at the same place and join the step before. The same holds for backspace below.
        if (pick(3)) caret_in_text(false);
        c.insert_text(pick(2) ? "x" : "中");
        break;
      case 3: case 4:
        if (pick(3)) caret_in_text(false);
        c.backspace();
        break;
      case 5:
        caret_in_text(false);
        c.delete_forward();
        break;
      case 6:
        caret_in_text(false);
        c.enter();
        break;
      case 7:
        // The selection may be empty, so deleting and typing over are also tried with only a
        // caret.
        caret_in_text(true);
        if (pick(2)) c.delete_selection();
        else c.insert_text("typed over");
        break;
      case 8:
        caret_in_text(true);
        // The longer paste has three lines, the last one long, so one paste both splits a block
        // and brings in a large text.
        c.paste_text(pick(2) ? "one line" : "first\nsecond\n" + long_text(18'000));
        break;
      case 9: {
        // A change made on the blocks directly after a checkpoint.
        std::vector<const model::Block*> bs;
        all_blocks(c.document().blocks, bs);
        const BlockId id = bs[pick(bs.size())]->id;
        c.checkpoint(EditKind::Structural);
        // Writes over a single place in the text and leaves its length alone, which is the
        // smallest change a stored long text could wrongly pick up.
        if (model::Block* b = c.block_mut(id); b && !b->text.text.empty())
          b->text.text[pick(b->text.text.size())] = 'Q';
        break;
      }
      case 10: c.undo(); break;
      case 11: c.redo(); break;
      case 12: {
        std::vector<const model::Block*> bs;
        all_blocks(c.document().blocks, bs);
        // The picks may be the same block, or one may lie inside the other. The checks after the
        // switch accept either no change at all or a new step.
        c.move_block(bs[pick(bs.size())]->id, bs[pick(bs.size())]->id, pick(2));
        break;
      }
      case 13: {
        std::vector<const model::Block*> bs;
        all_blocks(c.document().blocks, bs);
        c.move_blocks({bs[pick(bs.size())]->id, bs[pick(bs.size())]->id}, bs[pick(bs.size())]->id,
                      static_cast<DropPlace>(pick(3)));
        break;
      }
      case 14: {
        // This top is the list of outer blocks; it hides the step pointer of the same name only up
        // to the end of this case. The two ids may be equal or in reverse order.
        const auto& top = c.document().blocks;
        c.set_block_sel(BlockSel{top[pick(top.size())].id, top[pick(top.size())].id});
        c.delete_selected_blocks();
        break;
      }
      case 15:
        for (const model::Block& b : c.document().blocks)
          if (b.kind.get_if<model::Table>()) {
            // Only the first outer table is used, and the loop ends right after the call because
            // the call edits the list being walked. Without a table nothing happens.
            c.table_insert(b.id, pick(2), pick(3));
            break;
          }
        break;
    }
    if (op < 10 || op > 11) {
      // A new step holds the document before the edit; typing and deleting
      // may join the step before instead.
      if ((c.undo_stack().empty() ? nullptr : c.undo_stack().back().get()) != top) {
        ASSERT_EQ(without_folds(c.undo_stack().back()->document()), before) << "op " << op << " step " << step;
      } else if (op > 5 && op != 7) {
        // Operations 0 to 5 and 7 type or delete and may have joined an older step, so an
        // unchanged top proves nothing for them. For the others it means that the document must be
        // as before.
        ASSERT_EQ(without_folds(c.document()), before) << "op " << op << " step " << step;
      }
    }
    {
      std::vector<const model::Block*> bs;
      all_blocks(c.document().blocks, bs);
      std::unordered_set<BlockId> ids;
      for (const auto* b : bs) ASSERT_TRUE(ids.insert(b->id).second) << "duplicate identity at step " << step;
    }
    ASSERT_NO_FATAL_FAILURE(check_stored(step));
  }
  const model::Document end = without_folds(c.document());
  const std::size_t steps = c.undo_stack().size();
  for (std::size_t i = 0; i < steps; ++i) ASSERT_TRUE(c.undo());
  // No trimmed flag is kept here, so this comparison relies on the 120 rounds not filling the
  // history up to its limit; keep that in mind when raising their number.
  EXPECT_EQ(without_folds(c.document()), without_folds(original));
  for (std::size_t i = 0; i < steps; ++i) ASSERT_TRUE(c.redo());
  EXPECT_EQ(without_folds(c.document()), end);
}

// The end of a Range is left out, so these are seeds 1 to 24, each used for both RandomOps tests.
INSTANTIATE_TEST_SUITE_P(Seeds, RandomOps, ::testing::Range(1u, 25u));
// Seeds 1 to 12; each run keeps and compares many copies of long documents.
INSTANTIATE_TEST_SUITE_P(Seeds, RandomLongTexts, ::testing::Range(1u, 13u));

}  // namespace
