// Text edits of the editing engine on a generated 10,000-block document:
// typed characters through insert_text (inside a burst and after a pause),
// the inline shortcut check every keystroke gets, Backspace, Enter and a
// paste of plain text.

#include <benchmark/benchmark.h>

#include <memory>
#include <string>

#include "engine/core.h"
#include "support/group.h"

namespace editor_typing_bench {

namespace {

using editor::core::Core;
using editor::core::Pos;
using model::Block;
using model::BlockId;
using K = model::BlockKind;

model::Document make_doc() {
  model::Document d;
  d.title = model::RichText::plain("Typing benchmark");
  const std::string line = "The quick brown fox jumps over the lazy dog, 敏捷的棕色狐狸跳过了懒狗。";
  // Here i counts nested blocks too: each ten numbers give nine top-level blocks and one child, so
  // 10,000 blocks stand in a list of 9,000.
  for (int i = 0; i < 10'000; ++i) {
    if (i % 10 == 0) {
      d.blocks.emplace_back(K::Heading{2, false}, model::RichText::plain("Section " + std::to_string(i)));
    } else if (i % 10 == 5) {
      Block item(K::Bulleted{}, model::RichText::plain(line));
      item.children.emplace_back(K::Paragraph{}, model::RichText::plain(line));
      d.blocks.push_back(std::move(item));
      // The child uses up a number of its own, so i = 5 covers the item and its child, and the
      // next block made is for 7.
      ++i;
    } else {
      model::RichText t;
      model::Marks bold;
      bold.bold = true;
      // The first 20 bytes are "The quick brown fox ", all ASCII, so the cut cannot split a
      // Chinese character.
      t.push(line.substr(0, 20), model::Marks{});
      t.push(line.substr(20), bold);
      d.blocks.emplace_back(K::Paragraph{}, std::move(t));
    }
  }
  return d;
}

const model::Document& shared_doc() {
  static const model::Document d = make_doc();
  return d;
}

// A core with a clock the benchmark moves by hand. The clock is declared before the core because
// members are initialised in that order and the core's lambda copies the pointer; both then share
// one instant.
struct Clocked {
  std::shared_ptr<editor::core::Instant> now = std::make_shared<editor::core::Instant>();
  Core core{shared_doc(), [n = now] { return *n; }};

  Clocked() {
    // Half of make_doc's 9,000 top-level blocks is index 4,500, a heading; one further is a
    // paragraph with a plain and a bold run, and offset 10 lies in the plain one.
    BlockId b = core.document().blocks[core.document().blocks.size() / 2 + 1].id;
    core.collapse(Pos{b, 10});
  }
  // Keeps the caret block's text short so that every iteration costs the same.
  void trim() {
    model::RichText* t = core.text_mut(core.selection().head.block);
    if (t->size() < 2000) return;
    *t = model::RichText::plain("reset text");
    // The old offset may lie past the end of the ten-byte text, so the caret is put in its middle.
    core.collapse(Pos{core.selection().head.block, 5});
  }
};

void BM_InsertTextInBurst(benchmark::State& state) {
  Clocked c;
  for (auto _ : state) {
    // The clock never moves in this benchmark, so all the characters are typed at the same
    // instant.
    c.core.insert_text("x");
    state.PauseTiming();
    c.trim();
    state.ResumeTiming();
  }
  state.counters["undo_steps"] = static_cast<double>(c.core.undo_stack().size());
}

// A keystroke after a pause opens a new undo step: a copy of the document.
void BM_InsertTextAfterPause(benchmark::State& state) {
  Clocked c;
  for (auto _ : state) {
    *c.now += std::chrono::seconds(1);
    c.core.insert_text("x");
    state.PauseTiming();
    // Without this the undo steps would pile up, one for each pass, and memory use would grow with
    // the iterations.
    c.core.clear_history();
    c.trim();
    state.ResumeTiming();
  }
}

// What the editor view does for every typed character.
void BM_TypeWithInlineShortcutCheck(benchmark::State& state) {
  Clocked c;
  for (auto _ : state) {
    // Asterisks are Markdown's emphasis marks, so the check meets text in which they gather until
    // trim resets it.
    c.core.insert_text("*");
    c.core.markdown_inline_shortcut();
    state.PauseTiming();
    c.trim();
    state.ResumeTiming();
  }
}

void BM_BackspaceInBurst(benchmark::State& state) {
  Clocked c;
  for (auto _ : state) {
    c.core.backspace();
    state.PauseTiming();
    // At offset 0 there is no character left before the caret in this block, so it is refilled.
    // The first refill comes after ten deletions, the later ones after a thousand.
    if (c.core.selection().head.offset == 0) {
      *c.core.text_mut(c.core.selection().head.block) = model::RichText::plain(std::string(1000, 'a'));
      c.core.collapse(Pos{c.core.selection().head.block, 1000});
    }
    state.ResumeTiming();
  }
}

void BM_Enter(benchmark::State& state) {
  Clocked c;
  for (auto _ : state) {
    c.core.enter();
    state.PauseTiming();
    // The undo must come before the history is cleared, or there would be nothing to take back;
    // the document would then gain a block on each pass.
    c.core.undo();
    c.core.clear_history();
    state.ResumeTiming();
  }
}

void BM_PasteHundredLines(benchmark::State& state) {
  Clocked c;
  std::string text;
  // A hundred lines, each ended by a newline: 1,490 bytes in all, made once outside the timing.
  for (int i = 0; i < 100; ++i) text += "pasted line " + std::to_string(i) + "\n";
  for (auto _ : state) {
    c.core.paste_text(text);
    state.PauseTiming();
    // Takes the pasted lines out again, so that each paste meets a document of the same size.
    c.core.undo();
    c.core.clear_history();
    state.ResumeTiming();
  }
}

}  // namespace

void add() {
  BENCHMARK(BM_InsertTextInBurst)->Unit(benchmark::kMicrosecond);
  BENCHMARK(BM_InsertTextAfterPause)->Unit(benchmark::kMillisecond);
  BENCHMARK(BM_TypeWithInlineShortcutCheck)->Unit(benchmark::kMicrosecond);
  BENCHMARK(BM_BackspaceInBurst)->Unit(benchmark::kMicrosecond);
  BENCHMARK(BM_Enter)->Unit(benchmark::kMillisecond);
  BENCHMARK(BM_PasteHundredLines)->Unit(benchmark::kMillisecond);
}

}  // namespace editor_typing_bench

VELTO_BENCH_GROUP(editor_typing, editor_typing_bench::add, nullptr)
