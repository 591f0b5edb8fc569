// Reading mode's switch and restore: the copy kept on entry, the restore that leaves the
// history alone, and the first edit after leaving starting its own undo step.
#include <gtest/gtest.h>

#include "editor/blocks/table_ui.h"
#include "editor/render/grid_ui.h"
#include "render/fixture.h"

namespace reading_test {

using ed_test::Editor;

class Reading : public render_test::PageTest {};

TEST_F(Reading, SwitchKeepsTheFirstCopyAndRestoresEveryLaterChange) {
  open(ed_test::doc("T", {ed_test::para("abc")}));
  caret(top(0), 3);
  type("d");
  update([](Editor& e, Editor::Cx& cx) { e.set_read_only(true, cx); });
  const model::Document kept = *get().reading_copy();
  // A second switch on keeps the first copy, even after the document moved on.
  update([](Editor& e, Editor::Cx& cx) {
    e.edit().doc.blocks[0].text = model::RichText::plain("zzz");
    e.set_read_only(true, cx);
  });
  EXPECT_TRUE(*get().reading_copy() == kept);
  const size_t undo = core().undo_stack.size(), redo = core().redo_stack.size();
  bool rejected = false;
  update([&](Editor& e, Editor::Cx& cx) { rejected = e.reject_read_only_edit(cx); });
  EXPECT_TRUE(rejected);
  EXPECT_EQ(text_of(top(0)), "abcd");
  EXPECT_EQ(core().undo_stack.size(), undo);
  EXPECT_EQ(core().redo_stack.size(), redo);
  ASSERT_TRUE(get().toast().has_value());
  // Nothing left to restore: no second notice.
  update([](Editor& e, Editor::Cx&) { e.hide_toast(); });
  update([&](Editor& e, Editor::Cx& cx) { rejected = e.reject_read_only_edit(cx); });
  EXPECT_FALSE(rejected);
  EXPECT_FALSE(get().toast().has_value());
}

TEST_F(Reading, OutsideReadingModeNothingIsRestored) {
  open(ed_test::doc("T", {ed_test::para("abc")}));
  caret(top(0), 3);
  type("d");
  bool rejected = true;
  update([&](Editor& e, Editor::Cx& cx) { rejected = e.reject_read_only_edit(cx); });
  EXPECT_FALSE(rejected);
  EXPECT_EQ(text_of(top(0)), "abcd");
}

TEST_F(Reading, EnteringClearsSelectionsAndHoversAndLeavingStartsAFreshUndoStep) {
  open(ed_test::doc("T", {ed_test::para("abc"), ed_test::table(2, 2)}));
  update([&](Editor& e, Editor::Cx&) {
    e.edit().select_block(top(0));
    e.testing().hovered = top(0);
    editor::table::ui(e).insert_hover = editor::table::InsertHover{top(1), true, 0};
    editor::grid::ui(e).hot_gap = editor::grid::HotGap{top(1), 0, editor::grid::GapZone::Add};
  });
  update([](Editor& e, Editor::Cx& cx) { e.set_read_only(true, cx); });
  EXPECT_FALSE(core().block_sel.has_value());
  EXPECT_FALSE(get().hovered().has_value());
  EXPECT_FALSE(editor::table::ui(get()).insert_hover.has_value());
  EXPECT_FALSE(editor::grid::ui(get()).hot_gap.has_value());

  update([](Editor& e, Editor::Cx& cx) { e.set_read_only(false, cx); });
  EXPECT_FALSE(get().reading_copy().has_value());
  caret(top(0), 3);
  type("x");
  const size_t steps = core().undo_stack.size();
  update([](Editor& e, Editor::Cx& cx) { e.set_read_only(true, cx); });
  update([](Editor& e, Editor::Cx& cx) { e.set_read_only(false, cx); });
  type("y");
  EXPECT_EQ(core().undo_stack.size(), steps + 1);
}

}  // namespace reading_test
