// Reading mode's switch and restore: the copy kept on entry, the restore that gives the history
// back as reading mode found it, the first edit after leaving starting its own undo step, and each kind of
// change refused with one notice.
#include <gtest/gtest.h>

#include <functional>

#include "engine/test_access.h"
#include "editor/blocks/table_ui.h"
#include "editor/render/grid_ui.h"
#include "editor/render/reading.h"
#include "render/fixture.h"

namespace reading_test {

using ed_test::Editor;

class Reading : public render_test::PageTest {};

TEST_F(Reading, SwitchKeepsTheFirstCopyAndRestoresEveryLaterChange) {
  open(ed_test::doc("T", {ed_test::para("abc")}));
  caret(top(0), 3);
  type("d");
  update([](Editor& e, Editor::Cx& cx) { editor::reading::set_read_only(e, true, cx); });
  const model::Document kept = *get().testing().reading_copy;
  // A second switch on keeps the first copy, even after the document moved on.
  update([](Editor& e, Editor::Cx& cx) {
    editor::core::TestAccess::blocks(e.edit())[0].text = model::RichText::plain("zzz");
    editor::reading::set_read_only(e, true, cx);
  });
  EXPECT_TRUE(*get().testing().reading_copy == kept);
  const size_t undo = core().undo_stack().size(), redo = core().redo_stack().size();
  bool rejected = false;
  update([&](Editor& e, Editor::Cx& cx) { rejected = editor::reading::reject_read_only_edit(e, cx); });
  EXPECT_TRUE(rejected);
  EXPECT_EQ(text_of(top(0)), "abcd");
  EXPECT_EQ(core().undo_stack().size(), undo);
  EXPECT_EQ(core().redo_stack().size(), redo);
  ASSERT_TRUE(get().toast().has_value());
  // Nothing left to restore: no second notice.
  update([](Editor& e, Editor::Cx&) { e.hide_toast(); });
  update([&](Editor& e, Editor::Cx& cx) { rejected = editor::reading::reject_read_only_edit(e, cx); });
  EXPECT_FALSE(rejected);
  EXPECT_FALSE(get().toast().has_value());
}

TEST_F(Reading, OutsideReadingModeNothingIsRestored) {
  open(ed_test::doc("T", {ed_test::para("abc")}));
  caret(top(0), 3);
  type("d");
  bool rejected = true;
  update([&](Editor& e, Editor::Cx& cx) { rejected = editor::reading::reject_read_only_edit(e, cx); });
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
  update([](Editor& e, Editor::Cx& cx) { editor::reading::set_read_only(e, true, cx); });
  EXPECT_FALSE(core().selection().block_sel.has_value());
  EXPECT_FALSE(get().interaction().hovered.has_value());
  EXPECT_FALSE(editor::table::ui(get()).insert_hover.has_value());
  EXPECT_FALSE(editor::grid::ui(get()).hot_gap.has_value());

  update([](Editor& e, Editor::Cx& cx) { editor::reading::set_read_only(e, false, cx); });
  EXPECT_FALSE(get().testing().reading_copy.has_value());
  caret(top(0), 3);
  type("x");
  const size_t steps = core().undo_stack().size();
  update([](Editor& e, Editor::Cx& cx) { editor::reading::set_read_only(e, true, cx); });
  update([](Editor& e, Editor::Cx& cx) { editor::reading::set_read_only(e, false, cx); });
  type("y");
  EXPECT_EQ(core().undo_stack().size(), steps + 1);
}

// Every kind of change that still reaches the document in reading mode is refused where the
// editor reports it: the document stays as it was, no change is reported (so nothing is saved or
// handed to other windows) and the notice shows once.
TEST_F(Reading, EveryKindOfChangeIsRefusedWithOneNotice) {
  using Window = gui::Window;
  auto action = [](const char* name) { return *editor::keymap::find(name); };
  struct Case {
    const char* what;
    std::function<void()> change;
  };
  const Case cases[] = {
      // Reading mode hands the page no input handler; text that still arrives is refused.
      {"typing",
       [&] {
         act([](Editor& e, Window& win, Editor::Cx& cx) { e.replace_text_in_range(std::nullopt, "x", win, cx); });
       }},
      {"paste",
       [&] {
         t.clipboard().set_text("pasted");
         act([&](Editor& e, Window& win, Editor::Cx& cx) { e.run(action("Paste"), win, cx); });
       }},
      {"drop",
       [&] {
         const gui::Bounds from = *bounds_of(top(0)), to = *bounds_of(top(1));
         act([&](Editor& e, Window& win, Editor::Cx& cx) {
           const gui::Point press{from.left() + 20, from.top() + 4};
           const gui::Point release{to.left() + 20, to.bottom() - 2};
           e.press_handle(top(0), press);
           e.block_drag_move(true, release, win, cx);
           e.end_block_drag(release, win, cx);
         });
       }},
      {"delete",
       [&] {
         update([&](Editor& e, Editor::Cx&) { e.edit().select_block(top(0)); });
         act([&](Editor& e, Window& win, Editor::Cx& cx) { e.run(action("Delete"), win, cx); });
       }},
      {"undo", [&] { act([&](Editor& e, Window& win, Editor::Cx& cx) { e.run(action("Undo"), win, cx); }); }},
      {"panel colour",
       [&] {
         act([&](Editor& e, Window& win, Editor::Cx& cx) { e.set_block_bg(top(1), "light-red", win, cx); });
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    open(ed_test::doc("T", {ed_test::para("abc"), ed_test::para("def")}));
    caret(top(0), 3);
    type("d");  // an undo step to take back
    update([](Editor& e, Editor::Cx& cx) { editor::reading::set_read_only(e, true, cx); });
    draw();
    const model::Document before = core().document();
    events.clear();
    c.change();
    EXPECT_TRUE(core().document() == before);
    EXPECT_EQ(changed_events(), 0u);
    size_t notices = 0;
    for (const ed_test::EditorEvent& ev : events) notices += ev.is<ed_test::EditorEvent::Toast>();
    EXPECT_EQ(notices, 1u);
    EXPECT_EQ(get().toast() ? get().toast()->message : "", "当前为阅读模式，请切换为编辑模式后重试");
    // The history is as reading mode found it: back in editing, one undo takes back the "d"
    // and one redo gives it again.
    update([](Editor& e, Editor::Cx& cx) { editor::reading::set_read_only(e, false, cx); });
    act([&](Editor& e, Window& win, Editor::Cx& cx) { e.run(action("Undo"), win, cx); });
    EXPECT_EQ(text_of(top(0)), "abc");
    act([&](Editor& e, Window& win, Editor::Cx& cx) { e.run(action("Redo"), win, cx); });
    EXPECT_EQ(text_of(top(0)), "abcd");
  }
}

}  // namespace reading_test
