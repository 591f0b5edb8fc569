// An undo step costs what its edit touched, not the document's size: the
// same edit in documents of 100 and of 10,000 blocks compares, copies and
// allocates the same, and a key in a 1 MB text copies a piece of it, not all
// of it. Work is counted (blocks compared and copied, bytes copied, nodes of
// the entries' lists, and allocations on this thread), never timed. Each edit
// is undone and redone after, giving back each document exactly.

#include <gtest/gtest.h>

#include <cstdlib>
#include <functional>
#include <new>

#include "build.h"
#include "engine/core.h"

// ThreadSanitizer's runtime defines the allocation functions itself and a
// second definition does not link: there allocations are not counted.
#if defined(__SANITIZE_THREAD__)
#define STEP_COST_COUNTS_ALLOCATIONS 0
#elif defined(__has_feature)
#if __has_feature(thread_sanitizer)
#define STEP_COST_COUNTS_ALLOCATIONS 0
#endif
#endif
#ifndef STEP_COST_COUNTS_ALLOCATIONS
#define STEP_COST_COUNTS_ALLOCATIONS 1
#endif

namespace step_cost_test {
thread_local bool counting = false;
thread_local std::size_t allocations = 0;
thread_local std::size_t allocated = 0;
}  // namespace step_cost_test

#if STEP_COST_COUNTS_ALLOCATIONS
void* operator new(std::size_t n) {
  if (step_cost_test::counting) {
    ++step_cost_test::allocations;
    step_cost_test::allocated += n;
  }
  if (void* p = std::malloc(n ? n : 1)) return p;
  throw std::bad_alloc();
}
// Every block comes from the malloc above, which g++ cannot see through.
#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wmismatched-new-delete"
#endif
void operator delete(void* p) noexcept { std::free(p); }
void operator delete(void* p, std::size_t) noexcept { std::free(p); }
#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC diagnostic pop
#endif
#endif

namespace step_cost_test {

using namespace editor::core;
using namespace build;

struct Work {
  HistoryWork history;
  std::size_t allocations = 0;
  std::size_t allocated = 0;
};

Work measure(const std::function<void()>& f) {
  const HistoryWork h0 = history_work();
  allocations = allocated = 0;
  counting = true;
  f();
  counting = false;
  const HistoryWork h1 = history_work();
  Work w;
  w.history = HistoryWork{h1.blocks_compared - h0.blocks_compared, h1.blocks_copied - h0.blocks_copied,
                          h1.text_bytes_copied - h0.text_bytes_copied, h1.nodes_made - h0.nodes_made};
  w.allocations = allocations;
  w.allocated = allocated;
  return w;
}

// `n` paragraphs alike, every 50th a heading, with a table and a quote in
// the middle.
model::Document blocks(std::size_t n) {
  std::vector<model::Block> list;
  for (std::size_t i = 0; i < n; ++i) {
    if (i == n / 2) list.push_back(table({{{para("cell")}, {para("cell")}}, {{para("cell")}, {para("cell")}}}));
    else if (i == n / 2 + 2) list.push_back(quote({para("quoted"), para("quoted")}));
    else if (i % 50 == 0) list.push_back(heading(2, "A heading"));
    else list.push_back(para("A paragraph of a long document"));
  }
  return doc("Title", std::move(list));
}

// The last step and a save's copy hold the documents as they are, and undo and redo go
// between them.
void expect_step_between(Core& c, const model::Document& before, const model::Document& after) {
  EXPECT_EQ(c.undo_stack().back()->document(), before);
  EXPECT_EQ(c.copy_now()->document(), after);
  ASSERT_TRUE(c.undo());
  EXPECT_EQ(c.document(), before);
  ASSERT_TRUE(c.redo());
  EXPECT_EQ(c.document(), after);
}

model::BlockId top(const Core& c, std::size_t i) { return c.document().blocks[i].id; }
model::BlockId cell(const Core& c) { return c.table(top(c, c.document().blocks.size() / 2))->rows[1][0].blocks[0].id; }

struct Case {
  const char* what;
  // Puts the caret (or a selection) in place; the document has blocks [0, n).
  std::function<void(Core&, std::size_t n)> place;
  std::function<void(Core&)> edit;
  bool own_work_flat;  // the edit itself walks no whole list (its allocations are compared too)
};

const Case kCases[] = {
    {"typing", [](Core& c, std::size_t n) { c.collapse(Pos{top(c, n / 2 - 3), 4}); },
     [](Core& c) { c.insert_text("x"); }, true},
    {"Backspace", [](Core& c, std::size_t n) { c.collapse(Pos{top(c, n / 2 - 3), 4}); },
     [](Core& c) { c.backspace(); }, true},
    {"Enter", [](Core& c, std::size_t n) { c.collapse(Pos{top(c, n / 2 - 3), 4}); }, [](Core& c) { c.enter(); },
     true},
    {"delete across blocks",
     [](Core& c, std::size_t n) {
       c.set_anchor(Pos{top(c, n / 2 - 5), 3});
       c.set_head(Pos{top(c, n / 2 - 3), 5});
     },
     [](Core& c) { c.backspace(); }, false},
    {"Backspace joining blocks", [](Core& c, std::size_t n) { c.collapse(Pos{top(c, n / 2 - 3), 0}); },
     [](Core& c) { c.backspace(); }, false},
    {"paste", [](Core& c, std::size_t n) { c.collapse(Pos{top(c, n / 2 - 3), 4}); },
     [](Core& c) { c.paste_text("one\ntwo\nthree"); }, false},
    {"typing in a table cell", [](Core& c, std::size_t) { c.collapse(Pos{cell(c), 2}); },
     [](Core& c) { c.insert_text("x"); }, true},
    {"adding a table row", [](Core&, std::size_t) {},
     [](Core& c) { c.table_insert(top(c, c.document().blocks.size() / 2), false, 1); }, false},
    {"moving a block", [](Core&, std::size_t) {},
     [](Core& c) {
       const std::size_t n = c.document().blocks.size();
       c.move_block(top(c, n / 2 - 4), top(c, n / 2 - 1), true);
     },
     false},
    {"deleting selected blocks",
     [](Core& c, std::size_t n) { c.set_block_sel(BlockSel{top(c, n / 2 + 2), top(c, n / 2 + 3)}); },
     [](Core& c) { c.delete_selected_blocks(); }, false},
};

// A copy of the document that shares no table row with the engine's, so
// that holding it does not make the engine copy a row it edits.
model::Document apart(const Core& c) {
  model::Document d = c.document();
  for (model::Block& b : d.blocks)
    if (auto* t = b.kind.get_if<model::Table>())
      for (auto& row : t->rows) (void)row;  // reached for change: copied
  return d;
}

// The case's edit, then a letter typed after a pause elsewhere (the step
// after an edit meets what that edit left), measured together; then both
// undone and redone. After each action the engine is told that no edit is
// under way, as the editor does.
Work run(const Case& k, std::size_t n) {
  FakeClock clock;
  Core c(blocks(n), clock.clock());
  // The first step of an engine copies the document once; Enter and its
  // undo give the top-level list room to grow.
  c.collapse(Pos{top(c, 1), 2});
  c.enter();
  c.settle();
  c.undo();
  c.settle();
  clock.advance(1000);
  k.place(c, n);
  const model::Document before = apart(c);
  model::Document edited;
  const Work w = measure([&] {
    k.edit(c);
    c.settle();
    counting = false;
    edited = apart(c);
    counting = true;
    clock.advance(1000);
    c.collapse(Pos{top(c, 3), 1});
    c.insert_text("z");
    c.settle();
  });
  EXPECT_EQ(c.undo_stack().back()->document(), edited);
  const model::Document last = c.document();
  EXPECT_NE(edited, before) << "the edit changed nothing";
  EXPECT_TRUE(c.undo());
  EXPECT_EQ(c.document(), edited);
  EXPECT_TRUE(c.undo());
  EXPECT_EQ(c.document(), before);
  EXPECT_TRUE(c.redo());
  EXPECT_EQ(c.document(), edited);
  EXPECT_TRUE(c.redo());
  EXPECT_EQ(c.document(), last);
  return w;
}

TEST(StepCost, SameForAHundredAndTenThousandBlocks) {
  for (const Case& k : kCases) {
    SCOPED_TRACE(k.what);
    const Work small = run(k, 100);
    const Work large = run(k, 10'000);
    EXPECT_EQ(large.history.blocks_compared, small.history.blocks_compared);
    EXPECT_EQ(large.history.blocks_copied, small.history.blocks_copied);
    EXPECT_EQ(large.history.text_bytes_copied, small.history.text_bytes_copied);
    EXPECT_LE(small.history.blocks_copied, 8u);
    // A level more of the lists' tree for each list changed.
    EXPECT_LE(large.history.nodes_made, small.history.nodes_made + 6);
#if STEP_COST_COUNTS_ALLOCATIONS
    if (k.own_work_flat) {
      EXPECT_LE(large.allocations, small.allocations + 12);
      EXPECT_LE(large.allocated, small.allocated + 4096);
    }
#endif
  }
}

// A key in a 1 MB text, each its own step: a piece of the text is copied,
// wherever the text is.
TEST(StepCost, AKeyInAMegabyteTextCopiesAPieceOfIt) {
  std::string mb;
  while (mb.size() < (1u << 20)) mb += "wordxxxxx ";
  struct Where {
    const char* what;
    model::Document (*make)(const std::string&);
    model::BlockId (*text)(const Core&);
  };
  const Where places[] = {
      {"paragraph", [](const std::string& s) { return doc("T", {para("a"), para(s), para("b")}); },
       [](const Core& c) { return top(c, 1); }},
      {"code block", [](const std::string& s) { return doc("T", {para("a"), code(s), para("b")}); },
       [](const Core& c) { return top(c, 1); }},
      {"table cell",
       [](const std::string& s) { return doc("T", {para("a"), table({{{para(s)}, {para("w")}}, {{para("w")}, {para("w")}}})}); },
       [](const Core& c) { return c.table(top(c, 1))->rows[0][0].blocks[0].id; }},
  };
  for (const Where& w : places) {
    SCOPED_TRACE(w.what);
    FakeClock clock;
    Core c(w.make(mb), clock.clock());
    const model::BlockId t = w.text(c);
    c.collapse(Pos{t, mb.size() / 2});
    c.insert_text("!");  // the first step copies the document once
    for (int key = 0; key < 4; ++key) {
      clock.advance(1000);
      const model::Document before = apart(c);
      const Work k = measure([&] {
        if (key % 2 == 0) c.backspace();
        else c.insert_text("x");
      });
      EXPECT_EQ(c.undo_stack().back()->document(), before) << "key " << key;
      EXPECT_EQ(k.history.blocks_compared, 0u) << "key " << key;
      EXPECT_LT(k.history.text_bytes_copied, 16u * 1024) << "key " << key;
#if STEP_COST_COUNTS_ALLOCATIONS
      EXPECT_LT(k.allocated, 64u * 1024) << "key " << key;
#endif
    }
  }
}

// The entries of a large document made ahead, in parts, before any edit: the
// first key then copies no more in 10,000 blocks than in 100, and what a
// change between the parts did is neither lost nor undone by a later step.
TEST(StepCost, EntriesMadeAheadSpareTheFirstKey) {
  struct Between {
    const char* what;
    // Runs after the first part; gives the document undo should give back.
    void (*act)(Core& c);
  };
  const Between cases[] = {
      {"nothing", [](Core&) {}},
      {"a block changed without telling how",
       [](Core& c) { c.block_mut(top(c, 1))->text = model::RichText::plain("changed between the parts"); }},
      {"a heading folded", [](Core& c) { c.toggle_fold(top(c, 0)); }},
  };
  for (const Between& k : cases) {
    SCOPED_TRACE(k.what);
    uint64_t copied[2] = {}, compared[2] = {};
    const std::size_t sizes[2] = {100, 10'000};
    for (int s = 0; s < 2; ++s) {
      FakeClock clock;
      Core c(blocks(sizes[s]), clock.clock());
      std::size_t parts = 1;
      EXPECT_FALSE(c.prepare_history(4096));
      k.act(c);
      while (!c.prepare_history(4096)) ++parts;
      EXPECT_GT(parts, sizes[s] / 50);
      clock.advance(1000);
      const model::Document before = apart(c);
      c.collapse(Pos{top(c, sizes[s] - 3), 4});
      const Work w = measure([&] {
        c.insert_text("x");
        c.settle();
      });
      copied[s] = w.history.blocks_copied;
      compared[s] = w.history.blocks_compared;
      const model::Document after = c.document();
      expect_step_between(c, before, after);
    }
    EXPECT_EQ(copied[1], copied[0]);
    EXPECT_EQ(compared[1], compared[0]);
    EXPECT_LE(copied[0], 2u);
  }
}

// An edit that comes before the parts are all made takes those made and
// copies the rest; the parts stop once the history has entries.
TEST(StepCost, AnEditBeforeThePartsEndTakesThoseMade) {
  FakeClock clock;
  Core c(blocks(1000), clock.clock());
  // Ten parts of about thirty blocks.
  for (int part = 0; part < 10; ++part) EXPECT_FALSE(c.prepare_history(16 * 1024));
  const model::Document before = apart(c);
  c.collapse(Pos{top(c, 500), 4});
  const Work w = measure([&] { c.insert_text("x"); });
  EXPECT_GT(w.history.blocks_copied, 0u);
  EXPECT_LT(w.history.blocks_copied, 800u);
  EXPECT_TRUE(c.prepare_history(16 * 1024));
  const model::Document after = c.document();
  expect_step_between(c, before, after);
}

// An engine that takes over another's document takes none of the entries the
// other made ahead: they were made at a version of the other's counting.
TEST(StepCost, EntriesMadeAheadStayWithTheirEngine) {
  FakeClock clock;
  Core source(blocks(1000), clock.clock());
  source.set_icon("📘");
  EXPECT_FALSE(source.prepare_history(16 * 1024));
  source.block_mut(top(source, 1))->text = model::RichText::plain("changed after the part");
  Core taker(blocks(10), clock.clock());
  taker.receive(source);
  while (!taker.prepare_history(16 * 1024)) {
  }
  clock.advance(1000);
  const model::Document before = apart(taker);
  taker.collapse(Pos{top(taker, 500), 4});
  taker.insert_text("x");
  EXPECT_EQ(taker.undo_stack().back()->document(), before);
  EXPECT_EQ(taker.copy_now()->document(), taker.document());
}

// An engine that receives another's document keeps the entries that engine made at its
// present version: its first key copies and compares what it changes, as the other's would,
// not every block. Entries made at an older version are not kept (the test above).
TEST(StepCost, AReceivedDocumentKeepsTheEntriesMadeForIt) {
  FakeClock clock;
  Core source(blocks(10'000), clock.clock());
  while (!source.prepare_history(1 << 20)) {
  }
  Core taker(blocks(10), clock.clock());
  taker.receive(source);
  clock.advance(1000);
  const model::Document before = apart(taker);
  taker.collapse(Pos{top(taker, 5000), 4});
  const Work w = measure([&] {
    taker.insert_text("x");
    taker.settle();
  });
  EXPECT_LE(w.history.blocks_copied, 2u);
  EXPECT_LE(w.history.blocks_compared, 2u);
  expect_step_between(taker, before, taker.document());
}

}  // namespace step_cost_test
