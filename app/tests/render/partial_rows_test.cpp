// Edits that tell their top-level reach redo only the rows of the blocks they touched: after
// every edit of a run the rows, their keys, the caret stops, the heading numbers and the
// outline's entries must be those a rebuild from nothing gives.
#include <gtest/gtest.h>

#include <functional>

#include "editor/render/arrived.h"
#include "editor/text/outline.h"
#include "math/numbers.h"
#include "render/fixture.h"

namespace partial_rows_test {

using ed_test::Editor;
using K = model::BlockKind;

struct Entry {
  std::string text;
  std::optional<model::BlockId> block;
  uint32_t depth;
  size_t row;
  bool operator==(const Entry&) const = default;
};

// What the page derived from the document in its last frame.
struct Derived {
  std::vector<editor::render::Item> items;
  std::vector<uint64_t> keys;
  std::unordered_map<model::BlockId, std::string> heading_numbers;
  std::vector<editor::core::Unit> units;
  std::unordered_map<model::BlockId, uint32_t> eq_numbers;
  std::vector<Entry> outline;
  size_t outline_count = 0;
  bool operator==(const Derived&) const = default;
};

std::vector<Entry> entries_of(const std::vector<editor::catalogue::CatEntry>& es) {
  std::vector<Entry> out;
  for (const auto& e : es) out.push_back(Entry{*e.text, e.block, e.depth, e.row});
  return out;
}

class PartialRows : public render_test::PageTest {
 protected:
  Derived derived() {
    const Editor& e = get();
    return Derived{e.geometry().items,      e.geometry().page.row_keys, e.geometry().heading_numbers,           *e.geometry().frame.units,
                   *e.geometry().frame.eq_numbers, entries_of(*editor::catalogue::ui(e).entries), e.geometry().page.outline_entries};
  }
  // The page derived again from nothing.
  Derived rebuilt() {
    update([](Editor& e, Editor::Cx& cx) {
      editor::render::PageState& page = e.testing().page;
      page.rows_base.reset();
      page.derived_version.reset();
      page.numbers_version.reset();
      page.outline_version.reset();
      editor::catalogue::ui(e).version.reset();
      e.page_writer().frame_key.reset();
      cx.notify();
    });
    return derived();
  }
  void edit(std::function<void(editor::core::Core&)> f) {
    act([&](Editor& e, gui::Window& win, Editor::Cx& cx) {
      f(e.edit());
      e.changed(win, cx);
    });
  }
};

model::BlockId heading_named(const editor::core::Core& c, const std::string& text) {
  for (const model::Block& b : c.document().blocks)
    if (b.text.text == text) return b.id;
  return 0;
}

model::Block with_kids(model::Block b, std::vector<model::Block> kids) {
  b.children = std::move(kids);
  return b;
}

TEST_F(PartialRows, EveryEditOfARunLeavesWhatARebuildGives) {
  open(ed_test::doc("T", {ed_test::heading(1, "Intro"), ed_test::para("alpha"), ed_test::para("beta"),
                          with_kids(ed_test::of(K::Bulleted{}, "list"), {ed_test::para("kid one"), ed_test::para("kid two")}),
                          ed_test::code("x = 1"), ed_test::heading(2, "Next"), ed_test::para("gamma"),
                          ed_test::para("delta"), ed_test::heading(2, "Last"), ed_test::para("omega")}),
       {900, 500});
  struct Step {
    const char* what;
    size_t block;  // caret: top-level block (or its first child with `child`)
    size_t offset;
    bool child;
    std::function<void()> act;
    bool partial;  // the rows were redone in part
  };
  const Step steps[] = {
      {"typing mid-paragraph", 1, 2, false, [&] { type("xy"); }, true},
      {"enter splits a paragraph", 1, 3, false, [&] { keys("enter"); }, true},
      {"enter at a paragraph's start", 2, 0, false, [&] { keys("enter"); }, true},
      {"backspace inside a block", 3, 2, false, [&] { keys("backspace"); }, true},
      {"typing in a child row", 5, 3, true, [&] { type("k"); }, true},
      {"enter in a code block", 6, 1, false, [&] { keys("enter"); }, true},
      // Joining tells the two blocks it reached.
      {"backspace joins two blocks", 2, 0, false, [&] { keys("backspace"); }, true},
      {"typing in a heading", 0, 2, false, [&] { type("H"); }, false},
      {"indent", 3, 0, false, [&] { keys("tab"); }, false},
      {"typing after an indent", 2, 1, false, [&] { type("q"); }, true},
      // Undo and redo tell the run of blocks they put back.
      {"undo", 2, 1, false, [&] { keys("cmd-z"); }, true},
      {"redo", 2, 1, false, [&] { keys("cmd-shift-z"); }, true},
      {"pasting lines", 1, 1, false, [&] { edit([](auto& c) { c.paste_text("one\ntwo\nthree"); }); }, true},
      {"turning into a heading", 1, 0, false,
       [&] { edit([](auto& c) { c.turn_into({c.document().blocks[1].id}, K::Heading{3, false}); }); }, false},
      {"moving a block", 1, 0, false,
       [&] { edit([](auto& c) { c.move_block(c.document().blocks[1].id, c.document().blocks[6].id, true); }); }, false},
      {"typing after the move", 99, 0, false, [&] { type("m"); }, true},
      {"folding a heading", 0, 0, false, [&] { edit([](auto& c) { c.toggle_fold(heading_named(c, "Last")); }); },
       false},
      {"typing while a heading is folded", 1, 0, false, [&] { type("f"); }, false},
      {"unfolding", 0, 0, false, [&] { edit([](auto& c) { c.toggle_fold(heading_named(c, "Last")); }); }, false},
      {"enter at the end of the last block", 99, 0, false, [&] { keys("enter"); }, true},
      {"typing in the new last block", 99, 0, false, [&] { type("end"); }, true},
  };
  for (const Step& s : steps) {
    SCOPED_TRACE(s.what);
    const size_t top_count = core().document().blocks.size();
    const size_t at = std::min(s.block, top_count - 1);
    const model::Block& b = core().document().blocks[at];
    const model::BlockId id = s.child ? b.children.at(0).id : b.id;
    caret(id, s.block == 99 ? core().text_of(id)->size() : s.offset);
    const uint64_t partial = get().geometry().page.partial_rebuilds;
    s.act();
    EXPECT_EQ(get().geometry().page.partial_rebuilds > partial, s.partial);
    const Derived now = derived();
    // Independent of the page: the engine's stops, the outline's own walk.
    EXPECT_EQ(now.units, editor::core::units(core().document()));
    EXPECT_EQ(now.outline, entries_of(editor::catalogue::entries(core().document())));
    EXPECT_EQ(now.eq_numbers, editor::render::equation_numbers(core().document()));
    const Derived full = rebuilt();
    EXPECT_TRUE(now == full);
    EXPECT_EQ(now.items, full.items);
    EXPECT_EQ(now.keys, full.keys);
    EXPECT_EQ(now.outline_count, full.outline_count);
  }
}

TEST_F(PartialRows, TypingWalksNoRowsAndSplicesOneRowInALongDocument) {
  open(ed_test::doc("T", paragraphs(300)), {900, 500});
  caret(top(150), 1);
  type("a");
  const uint64_t walks = page().row_walks, partial = page().partial_rebuilds;
  type("b");
  keys("backspace");
  EXPECT_EQ(page().row_walks, walks);
  EXPECT_EQ(page().partial_rebuilds, partial + 2);
  EXPECT_EQ(page().last_splice, (render_test::Splice{151, 152, 1}));

  // Enter adds one row after the caret's, the rows after it keep their keys.
  keys("enter");
  EXPECT_EQ(page().row_walks, walks);
  EXPECT_EQ(page().last_splice, (render_test::Splice{151, 152, 2}));
  EXPECT_EQ(get().geometry().items.size(), 303u);
  EXPECT_EQ(get().geometry().items[153].path, std::vector<uint32_t>{152});
}

// Text typed into a long table or beside it: no row walk, the caret stops stay shared, and
// every row but the table's keeps the key a rebuild gives; the table's row gets a new key
// for each edit in it, so it is measured again.
TEST_F(PartialRows, TypingInOrBesideALongTableRedoesOnlyItsRow) {
  std::vector<ed_test::Block> blocks = {ed_test::para("above"), ed_test::table(200, 2), ed_test::para("below")};
  open(ed_test::doc("T", std::move(blocks)), {900, 500});
  const model::BlockId cell = core().table(top(1))->rows[120][1].blocks.at(0).id;
  struct Step {
    const char* what;
    model::BlockId block;
    std::function<void()> act;
    bool table_changed;
  };
  const Step steps[] = {
      {"typing above the table", top(0), [&] { type("x"); }, false},
      {"typing in a cell", cell, [&] { type("y"); }, true},
      {"backspace in a cell", cell, [&] { keys("backspace"); }, true},
      {"typing again in a cell", cell, [&] { type("z"); }, true},
      {"typing below the table", top(2), [&] { type("w"); }, false},
  };
  for (const Step& s : steps) {
    SCOPED_TRACE(s.what);
    caret(s.block, 1);
    draw();
    const uint64_t walks = page().row_walks, partial = page().partial_rebuilds;
    const std::vector<uint64_t> keys_before = page().row_keys;
    const auto units_before = page().units;
    s.act();
    EXPECT_EQ(page().row_walks, walks);
    EXPECT_EQ(page().partial_rebuilds, partial + 1);
    EXPECT_EQ(page().units, units_before) << "the same shared caret stops";
    const Derived now = derived();
    EXPECT_EQ(now.units, editor::core::units(core().document()));
    // Row 2 is the table's (the header is row 0).
    EXPECT_EQ(page().row_keys[2] != keys_before[2], s.table_changed);
    if (s.table_changed) {
      EXPECT_EQ(page().last_splice, (render_test::Splice{2, 3, 1}));
    }
    const Derived full = rebuilt();
    EXPECT_EQ(now.items, full.items);
    EXPECT_EQ(now.units, full.units);
    EXPECT_EQ(now.heading_numbers, full.heading_numbers);
    EXPECT_EQ(now.eq_numbers, full.eq_numbers);
    ASSERT_EQ(now.keys.size(), full.keys.size());
    for (size_t r = 0; r < now.keys.size(); ++r)
      if (r != 2 || !s.table_changed) {
        EXPECT_EQ(now.keys[r], full.keys[r]) << "row " << r;
      }
  }
}

// A long document received whole (a large file that arrived after its start was shown) gets
// the rows up to the view on its first frame and the rest in slices over later turns. Text
// typed, a line split and a press made between the slices land where they were made, and once
// the slices are done every row, key, caret stop and outline entry is what a rebuild from
// nothing gives.
// The whole of a long document whose start is shown arrives, either as an engine made of it
// (by the workspace when another window holds it, or when it made it here) or made ready on
// the reading thread with its paths, history, heading numbers and outline.
class Arrival : public PartialRows, public ::testing::WithParamInterface<bool> {};

TEST_P(Arrival, ALongDocumentsRowsComeInSlicesAndInputBetweenThemLands) {
  const bool made_ahead = GetParam();
  constexpr size_t START = 300, WHOLE = 40000;
  auto blocks = [](size_t n) {
    std::vector<ed_test::Block> out;
    for (size_t i = 0; i < n; ++i)
      out.push_back(i % 50 == 0 ? ed_test::heading(2, "h" + std::to_string(i)) : ed_test::para("p" + std::to_string(i)));
    return out;
  };
  open(ed_test::doc("T", blocks(START)), {900, 500});
  caret(top(5), 1);
  model::Document whole = ed_test::doc("T", blocks(WHOLE));
  const model::Document& shown = core().document();
  std::copy(shown.blocks.begin(), shown.blocks.end(), whole.blocks.begin());
  if (made_ahead) {
    editor::render::Arrived made = editor::render::make_arrived(std::move(whole), true);
    ed.update(t.app(), [&](Editor& e, Editor::Cx& cx) { editor::render::receive_arrived(e, std::move(made), cx); });
    // Taken in without a walk of the whole: its paths, the history's first entries, the heading
    // numbers and the outline came with it, for the version the editor gave it.
    const uint64_t v = core().version();
    EXPECT_EQ(core().path_cache_stats().built_at, v);
    EXPECT_EQ(core().selection().head.block, top(5));
    EXPECT_EQ(page().numbers_version, v);
    EXPECT_EQ(editor::catalogue::ui(get()).version, v);
    bool prepared = false;
    ed.update(t.app(), [&](Editor& e, Editor::Cx&) { prepared = e.edit().prepare_history(0); });
    EXPECT_TRUE(prepared);
  } else {
    ed.update(t.app(), [&](Editor& e, Editor::Cx& cx) { e.receive_document(editor::core::Core(std::move(whole)), cx); });
  }
  w->draw();
  ASSERT_TRUE(page().tail.has_value());
  const size_t first = *page().tail;
  EXPECT_LT(first, WHOLE);
  EXPECT_EQ(get().geometry().items.size(), first + 2);

  // Text typed and a line split before the next slice.
  {
    gui::App::Batch b(t.app());
    w->window().input_handler()->replace_text_in_range(std::nullopt, "x", w->window(), t.app());
  }
  ed.update(t.app(), [&](Editor& e, Editor::Cx& cx) {
    e.edit().paste_text("y\nz");
    e.changed(w->window(), cx);
  });
  // The frame takes the edits in before the rows go on: the rows after them move by one.
  w->draw();
  EXPECT_EQ(page().tail, first + 1);
  for (int turn = 0; turn < 8 && page().tail == first + 1; ++turn) t.platform().run_one();
  w->draw();
  ASSERT_TRUE(page().tail.has_value());
  EXPECT_GT(*page().tail, first + 1);
  // A press on a paragraph drawn, then every slice.
  const model::BlockId pressed = top(8);
  const std::optional<gui::Bounds> at = bounds_of(pressed);
  ASSERT_TRUE(at.has_value());
  const gui::Point point{at->left() + 2, at->top() + at->size.h / 2};
  w->surface().deliver(gui::MouseDownEvent{gui::MouseButton::Left, point, {}, 1, false});
  w->surface().deliver(gui::MouseUpEvent{gui::MouseButton::Left, point, {}, 1});
  t.run_until_parked();

  EXPECT_FALSE(page().tail.has_value());
  EXPECT_GE(page().tail_slices, 2u);
  EXPECT_EQ(core().document().blocks.size(), WHOLE + 1);
  EXPECT_EQ(core().document().blocks[5].text.text, "pxy");
  EXPECT_EQ(core().document().blocks[6].text.text, "z5");
  EXPECT_EQ(core().selection().head.block, pressed);
  EXPECT_EQ(get().geometry().items.size(), WHOLE + 3);
  const Derived now = derived();
  EXPECT_EQ(now.units, editor::core::units(core().document()));
  EXPECT_EQ(now.outline, entries_of(editor::catalogue::entries(core().document())));
  const Derived full = rebuilt();
  EXPECT_EQ(now.items, full.items);
  EXPECT_EQ(now.keys, full.keys);
  EXPECT_EQ(now.heading_numbers, full.heading_numbers);

  // A heading taken away numbers those after it again.
  edit([&](editor::core::Core& c) { c.delete_block(heading_named(c, "h100")); });
  t.run_until_parked();
  const Derived after = derived();
  EXPECT_EQ(after.outline, entries_of(editor::catalogue::entries(core().document())));
  EXPECT_EQ(after.heading_numbers, rebuilt().heading_numbers);
}

INSTANTIATE_TEST_SUITE_P(PartialRows, Arrival, ::testing::Bool(),
                         [](const ::testing::TestParamInfo<bool>& p) { return p.param ? "MadeAhead" : "AnEngine"; });

}  // namespace partial_rows_test
