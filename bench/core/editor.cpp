// Editing engine on a generated 10,000-block document: checkpoints, undo,
// redo, typing inside a coalesced burst, clean-up and caret repair.

#include <benchmark/benchmark.h>

#include <memory>
#include <string>

#include "engine/core.h"
#include "support/group.h"

namespace editor_bench {

namespace {

using editor::core::Core;
using editor::core::EditKind;
using editor::core::Pos;
using model::Block;
using model::BlockId;
using K = model::BlockKind;

// Cuts s in two at half its bytes and makes the second half bold, so each block built here carries
// two runs of text rather than one.
Block text_block(K kind, const std::string& s) {
  Block b(std::move(kind));
  model::Marks bold;
  bold.bold = true;
  // The cut is counted in bytes, so it must not fall inside a multi-byte character. make_doc's
  // line has 45 ASCII bytes and then 39 of Chinese, 84 in all; half is 42, still inside "dog".
  std::size_t half = s.size() / 2;
  b.text.push(s.substr(0, half), model::Marks{});
  b.text.push(s.substr(half), bold);
  return b;
}

// 10,000 blocks: headings, paragraphs, lists with children, quotes and a few
// small tables, counting every nested block.
model::Document make_doc(int target = 10'000) {
  model::Document d;
  d.title = model::RichText::plain("Benchmark document");
  int n = 0;
  const std::string line = "The quick brown fox jumps over the lazy dog, 敏捷的棕色狐狸跳过了懒狗。";
  // The loop counts i in top-level blocks and n in all blocks, nested ones included, and stops
  // once n reaches the target. Fifty steps add 69 blocks, so the default target is met exactly at
  // 7,246 top-level blocks.
  for (int i = 0; n < target; ++i) {
    switch (i % 10) {
      case 0:
        // Since i is a multiple of 10 here, the level cycles through 1, 2 and 3: i = 0 gives 1, 10
        // gives 2, 20 gives 3 and 30 gives 1 again.
        d.blocks.push_back(text_block(K::Heading{static_cast<uint8_t>(1 + i % 3), false}, "Section " + std::to_string(i)));
        n += 1;
        break;
      case 3: {
        Block item = text_block(K::Bulleted{}, line);
        item.children.push_back(text_block(K::Bulleted{}, line));
        item.children.push_back(text_block(K::Bulleted{}, line));
        d.blocks.push_back(std::move(item));
        n += 3;
        break;
      }
      case 6: {
        Block q(K::Quote{});
        q.children.push_back(text_block(K::Paragraph{}, line));
        d.blocks.push_back(std::move(q));
        n += 2;
        break;
      }
      case 9:
        // One step in fifty makes a table (i = 9, 59, 109); the other steps ending in 9 fall
        // through to a plain paragraph.
        if (i % 50 == 9) {
          model::Table t;
          t.widths = {100, 100};
          for (int r = 0; r < 2; ++r) {
            std::vector<model::TableCell> row;
            for (int c = 0; c < 2; ++c) {
              model::TableCell cell;
              cell.blocks.push_back(text_block(K::Paragraph{}, "cell"));
              row.push_back(std::move(cell));
            }
            t.rows.push_back(std::move(row));
          }
          d.blocks.push_back(Block(K{std::move(t)}));
          // The table block itself plus one paragraph in each of its four cells.
          n += 5;
          break;
        }
        [[fallthrough]];
      default:
        d.blocks.push_back(text_block(K::Paragraph{}, line));
        n += 1;
    }
  }
  return d;
}

// Built at the first call, which the benchmarks make before their timed loops, and const so that
// they all start from the same document.
const model::Document& shared_doc() {
  static const model::Document d = make_doc();
  return d;
}

// Halves the top-level list only and needs it not to be empty. Of make_doc's 7,246 blocks it picks
// index 3,623, a bulleted item with two children.
BlockId middle_block(const Core& c) { return c.document().blocks[c.document().blocks.size() / 2].id; }

void BM_Checkpoint(benchmark::State& state) {
  Core c(shared_doc());
  for (auto _ : state) {
    c.checkpoint(EditKind::Structural);
    state.PauseTiming();
    // Dropped outside the timing, so that each checkpoint starts from an empty history and the
    // stack does not grow with the iterations.
    c.clear_history();
    state.ResumeTiming();
  }
}

void BM_Undo(benchmark::State& state) {
  Core c(shared_doc());
  c.collapse(Pos{middle_block(c), 3});
  // No edit follows this checkpoint, so the loop times the undo machinery itself, without a text
  // change.
  c.checkpoint(EditKind::Structural);
  for (auto _ : state) {
    c.undo();
    state.PauseTiming();
    // Puts the undone step back, so that the next pass has one to undo.
    c.redo();
    state.ResumeTiming();
  }
}

void BM_Redo(benchmark::State& state) {
  Core c(shared_doc());
  c.collapse(Pos{middle_block(c), 3});
  c.checkpoint(EditKind::Structural);
  // Leaves one step to redo before the first timed pass.
  c.undo();
  for (auto _ : state) {
    c.redo();
    state.PauseTiming();
    c.undo();
    state.ResumeTiming();
  }
}

// Undo and redo of one edit in the middle of the document: a typed
// character, or Enter splitting the block (the blocks after it move).
enum class Edit { Type, Split };

Core edited(Edit e) {
  Core c(shared_doc());
  BlockId b = middle_block(c);
  c.collapse(Pos{b, 3});
  if (e == Edit::Type)
    c.insert_text("x");
  else
    c.enter();
  return c;
}

void BM_UndoEdit(benchmark::State& state) {
  // The benchmark's argument is the enum's value: 0 is Type and 1 is Split, so the order of Edit
  // must match the "split" argument given in add.
  Core c = edited(static_cast<Edit>(state.range(0)));
  for (auto _ : state) {
    c.undo();
    state.PauseTiming();
    c.redo();
    state.ResumeTiming();
  }
}

void BM_RedoEdit(benchmark::State& state) {
  Core c = edited(static_cast<Edit>(state.range(0)));
  c.undo();
  for (auto _ : state) {
    c.redo();
    state.PauseTiming();
    c.undo();
    state.ResumeTiming();
  }
}

// One typed character inside a burst: the checkpoint continues the previous
// one, then the text is inserted at the caret as typing does.
void BM_TypeInBurst(benchmark::State& state) {
  // A clock that stands still: nothing here moves it, so no pause between keystrokes can end the
  // burst. The lambda's copy of the pointer keeps the instant alive.
  auto now = std::make_shared<editor::core::Instant>();
  Core c(shared_doc(), [now] { return *now; });
  BlockId b = middle_block(c);
  c.collapse(Pos{b, 0});
  // Opens the burst before the loop, so that the timed checkpoints have one to continue.
  c.checkpoint(EditKind::Typing);
  for (auto _ : state) {
    c.checkpoint(EditKind::Typing);
    model::RichText* t = c.text_mut(c.selection().head.block);
    std::size_t o = c.selection().head.offset;
    model::RichText piece;
    // The new character takes the marks found at the caret, and replacing the empty range from o
    // to o inserts it without removing anything.
    piece.push("x", t->marks_at(o));
    t->replace(o, o, piece);
    c.collapse(Pos{b, o + 1});
    // Bounds the growth of the text, whose length would otherwise make later passes dearer. The
    // caret has to go back too, as its old offset lies past the end of the short text.
    if (t->size() > 4000) {
      state.PauseTiming();
      *t = model::RichText::plain("reset");
      c.collapse(Pos{b, 0});
      state.ResumeTiming();
    }
  }
  // Shows whether the burst held together: a figure that rises with the iterations means that
  // checkpoints were not joined.
  state.counters["undo_steps"] = static_cast<double>(c.undo_stack().size());
}

void BM_Normalize(benchmark::State& state) {
  Core c(shared_doc());
  // The document is kept between passes, so after the first one this times a clean-up of text that
  // has already been through it.
  for (auto _ : state) c.normalize();
}

void BM_FixSelection(benchmark::State& state) {
  Core c(shared_doc());
  c.set_anchor(Pos{middle_block(c), 5});
  // The selection runs from the middle to the end of the document, with both offsets inside the
  // 84-byte lines of make_doc.
  c.set_head(Pos{c.document().blocks.back().id, 7});
  for (auto _ : state) c.fix_selection();
}

}  // namespace

void add() {
  BENCHMARK(BM_Checkpoint)->Unit(benchmark::kMillisecond);
  BENCHMARK(BM_Undo)->Unit(benchmark::kMillisecond);
  BENCHMARK(BM_Redo)->Unit(benchmark::kMillisecond);
  BENCHMARK(BM_UndoEdit)->ArgName("split")->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);
  BENCHMARK(BM_RedoEdit)->ArgName("split")->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);
  BENCHMARK(BM_TypeInBurst)->Unit(benchmark::kMicrosecond);
  BENCHMARK(BM_Normalize)->Unit(benchmark::kMillisecond);
  BENCHMARK(BM_FixSelection)->Unit(benchmark::kMillisecond);
}

}  // namespace editor_bench

VELTO_BENCH_GROUP(editor, editor_bench::add, nullptr)
