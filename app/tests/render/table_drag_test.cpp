// Table drags through the window: selecting rows from their bars, moving them with the
// drop boundaries offered and refused, the width drag with its floor, the move label, and
// a table that changes under a drag.
#include <gtest/gtest.h>

#include "base/localize.h"
#include "editor/blocks/table_ui.h"
#include "editor/render/reading.h"
#include "editor/render/table.h"
#include "render/fixture.h"
#include "support/labels.h"

namespace table_drag_test {

using ed_test::Block;
using ed_test::Editor;
using editor::table_ops::CellSelMode;
namespace tbl = editor::table;

class TableDrags : public render_test::PageTest {
 protected:
  model::BlockId t = 0;
  void open_table(size_t rows, size_t cols, std::function<void(model::Table&)> shape = {}) {
    Block tb = ed_test::table(rows, cols);
    if (shape) shape(*tb.kind.get_if<model::Table>());
    open(ed_test::doc("T", {ed_test::para("above"), std::move(tb), ed_test::para("below")}));
    t = top(1);
    caret(core().table(t)->rows[0][0].blocks[0].id, 0);
    draw();
  }
  gui::Bounds slot(bool column, size_t i) { return editor::table::ui(get()).slots->at({t, uint8_t(column), i}); }
  gui::ElementId row_bar(size_t r) { return {"trow", tbl::row_bar_id(t, r)}; }
  // Selects rows lo..hi from their bars, then presses row `pressed` to start a move.
  void grab_rows(size_t lo, size_t hi, size_t pressed) {
    w->mouse_down(row_bar(lo));
    w->mouse_up(row_bar(lo));
    w->mouse_down(row_bar(hi), gui::MouseButton::Left, gui::Modifiers{.shift = true});
    w->mouse_up(row_bar(hi));
    draw();
    ASSERT_TRUE(core().selection().cell_sel.has_value());
    ASSERT_EQ(core().selection().cell_sel->mode, CellSelMode::Rows);
    w->mouse_down(row_bar(pressed));
    draw();
    ASSERT_TRUE(editor::table::ui(get()).drag && editor::table::ui(get()).drag->get<tbl::Move>());
  }
  std::optional<std::pair<size_t, float>> drop_at(gui::Point p) {
    w->move_mouse_to(p);
    draw();
    const tbl::Move* m = editor::table::ui(get()).drag ? editor::table::ui(get()).drag->get<tbl::Move>() : nullptr;
    return m ? m->drop : std::nullopt;
  }
  // Moves the application's clock (the fixture's `t` names the table here), then draws.
  void app_clock(int ms) {
    ed_test::EditorTest::t.advance_clock(std::chrono::milliseconds(ms));
    draw();
  }
  std::vector<std::string> first_column() {
    std::vector<std::string> out;
    for (const auto& row : core().table(t)->rows)
      out.push_back(row[0].is_covered() ? "-" : row[0].blocks[0].text.text);
    return out;
  }
};

TEST_F(TableDrags, RowMoveOffersOnlyBoundariesOutsideTheSelection) {
  open_table(6, 2);
  grab_rows(2, 4, 3);
  const float x = slot(true, 1).center().x;
  // Near the boundaries inside or at the edges of rows 2..4: a move onto itself.
  for (size_t b : {3u, 4u, 5u}) EXPECT_FALSE(drop_at({x, slot(false, b).top() + 3})) << b;
  // Near boundary 0 the indicator sits at the first row's top.
  auto top = drop_at({x, slot(false, 0).top() + 2});
  ASSERT_TRUE(top);
  EXPECT_EQ(top->first, 0u);
  EXPECT_FLOAT_EQ(top->second, 9);
  // Released there, rows 2..4 move to the top as one step.
  w->mouse_up_at({x, slot(false, 0).top() + 2});
  draw();
  EXPECT_EQ(first_column(), (std::vector<std::string>{"c20", "c30", "c40", "c00", "c10", "c50"}));
  EXPECT_FALSE(editor::table::ui(get()).drag.has_value());
  EXPECT_EQ(changed_events(), 1u);
}

TEST_F(TableDrags, MergedCellRefusesTheBoundaryItSpans) {
  open_table(6, 2, [](model::Table& tb) { tb.merge({1, 0, 2, 0}); });
  grab_rows(4, 4, 4);
  const float x = slot(true, 1).center().x;
  EXPECT_FALSE(drop_at({x, slot(false, 2).top() + 3}));
  auto ok = drop_at({x, slot(false, 1).top() + 3});
  ASSERT_TRUE(ok);
  EXPECT_EQ(ok->first, 1u);
}

TEST_F(TableDrags, ClickInsideTheSelectionNarrowsItToThatRow) {
  open_table(6, 2);
  grab_rows(2, 4, 3);
  w->mouse_up(row_bar(3));
  draw();
  ASSERT_TRUE(core().selection().cell_sel.has_value());
  EXPECT_EQ(core().cell_range()->second, (model::CellRange{3, 0, 3, 1}));
}

// Escape hides the table toolbar; a press on a bar starts afresh and brings it back, with
// its delete button, whatever the Escape closed.
TEST_F(TableDrags, ABarPressAfterEscapeShowsTheToolbarAgain) {
  struct Case {
    const char* name;
    bool menu_open;  // Escape closes the turn-into menu and keeps the selection
    bool column;     // the bar pressed afterwards
  };
  for (const Case& c : {Case{"menu closed, row bar", true, false}, Case{"menu closed, column bar", true, true},
                        Case{"selection cleared, row bar", false, false}}) {
    open_table(3, 3);
    w->mouse_down(row_bar(1));
    w->mouse_up(row_bar(1));
    draw();
    ASSERT_TRUE(w->exists("table-toolbar")) << c.name;
    if (c.menu_open) {
      w->click("ttb-turn");
      draw();
      ASSERT_TRUE(get().menus().menu().has_value()) << c.name;
    }
    keys("escape");
    draw();
    ASSERT_FALSE(w->exists("table-toolbar")) << c.name;
    ASSERT_EQ(core().selection().cell_sel.has_value(), c.menu_open) << c.name;
    const gui::ElementId bar = c.column ? gui::ElementId{"tcol", tbl::col_bar_id(t, 2)} : row_bar(2);
    w->mouse_down(bar);
    w->mouse_up(bar);
    draw();
    EXPECT_TRUE(w->exists("table-toolbar")) << c.name;
    EXPECT_TRUE(w->exists("ttb-del")) << c.name;
  }
}

TEST_F(TableDrags, WidthDragHasAFloorOf50) {
  open_table(2, 2);
  const gui::ElementId handle{"tres", tbl::resize_id(t, 0)};
  const gui::Point at = w->bounds(handle)->center();
  w->mouse_down_at(at);
  draw();
  EXPECT_TRUE(w->exists("table-drag-overlay"));
  w->move_mouse_to({at.x - 90, at.y});
  draw();
  EXPECT_FLOAT_EQ(editor::table::ui(get()).drag->get<tbl::Resize>()->width, 50);
  w->mouse_up_at({at.x - 90, at.y});
  draw();
  EXPECT_FLOAT_EQ(core().table(t)->widths[0], 50);
  EXPECT_EQ(changed_events(), 1u);
}

TEST_F(TableDrags, UndoDuringAMoveLeavesNothingToMove) {
  open_table(3, 2);
  act([&](Editor& e, gui::Window& win, Editor::Cx& cx) { editor::table::insert_table_line(e, t, false, 3, win, cx); });
  act([&](Editor& e, gui::Window& win, Editor::Cx& cx) { editor::table::insert_table_line(e, t, false, 4, win, cx); });
  draw();
  ASSERT_EQ(core().table(t)->row_count(), 5u);
  grab_rows(3, 4, 4);
  ASSERT_TRUE(drop_at({slot(true, 1).center().x, slot(false, 0).top() + 2}));
  update([](Editor& e, Editor::Cx&) { e.edit().undo(); });
  const model::Document after_undo = core().document();
  w->mouse_up_at({slot(true, 1).center().x, slot(false, 0).top() + 2});
  draw();
  EXPECT_FALSE(editor::table::ui(get()).drag.has_value());
  EXPECT_TRUE(core().document() == after_undo);
}

// A started move with the pointer held within 20 px of the page's bottom scrolls it at 600 px/s,
// the first frame only taking the time; away from the edge it stops.
TEST_F(TableDrags, AMoveNearThePageEdgeScrollsThePage) {
  std::vector<Block> blocks{ed_test::para("above"), ed_test::table(4, 2)};
  for (int i = 0; i < 80; ++i) blocks.push_back(ed_test::para("below " + std::to_string(i)));
  open(ed_test::doc("T", std::move(blocks)));
  t = top(1);
  caret(core().table(t)->rows[0][0].blocks[0].id, 0);
  draw();
  grab_rows(1, 2, 1);
  const float x = slot(true, 1).center().x;
  auto offset = [&] { return get().geometry().list.metrics().offset; };
  drop_at({x, viewport().bottom() - 5});
  const float start = offset();
  ASSERT_TRUE(editor::table::ui(get()).scrolled_at.has_value());
  app_clock(30);
  EXPECT_NEAR(offset() - start, 18.f, 1.f);
  app_clock(100);
  EXPECT_NEAR(offset() - start, 78.f, 1.f);

  drop_at({x, viewport().top() + viewport().size.h / 2});
  EXPECT_FALSE(editor::table::ui(get()).scrolled_at.has_value());
  const float still = offset();
  app_clock(100);
  EXPECT_FLOAT_EQ(offset(), still);

  drop_at({x, viewport().bottom() - 5});
  w->mouse_up_at({x, viewport().bottom() - 5});
  draw();
  EXPECT_FALSE(editor::table::ui(get()).drag.has_value());
  EXPECT_FALSE(editor::table::ui(get()).scrolled_at.has_value()) << "the end of the drag clears it";
}

// A press below the last line of a cell, in a row made tall by its neighbour, still lands in
// that cell (at the end of its text); Shift from one cell to another makes a cell range.
TEST_F(TableDrags, PressesFindTheCellUnderThePointer) {
  open_table(3, 3, [](model::Table& T) {
    T.rows[1][0].blocks = {ed_test::para("a"), ed_test::para("b"), ed_test::para("c"), ed_test::para("d")};
    T.rows[1][1].blocks[0].text = model::RichText::plain("mid");
  });
  const model::BlockId mid = core().table(t)->rows[1][1].blocks[0].id;
  const gui::Point low{slot(true, 1).center().x, slot(false, 1).bottom() - 3};
  w->mouse_down_at(low);
  w->mouse_up_at(low);
  draw();
  EXPECT_EQ(core().selection().head, (editor::core::Pos{mid, 3}));
  EXPECT_FALSE(core().selection().cell_sel.has_value());

  caret(core().table(t)->rows[0][0].blocks[0].id, 0);
  draw();
  w->mouse_down_at(low, gui::MouseButton::Left, gui::Modifiers{.shift = true});
  w->mouse_up_at(low);
  draw();
  ASSERT_TRUE(core().selection().cell_sel.has_value());
  EXPECT_EQ(core().selection().cell_sel->anchor_row, 0u);
  EXPECT_EQ(core().selection().cell_sel->anchor_col, 0u);
  EXPECT_EQ(core().selection().cell_sel->head_row, 1u);
  EXPECT_EQ(core().selection().cell_sel->head_col, 1u);
}

TEST_F(TableDrags, ReadingModeRefusesAWidthDragAndKeepsTheRedoList) {
  open_table(2, 2);
  update([&](Editor& e, Editor::Cx&) {
    e.edit().table_set_width(t, 1, 180);
    e.edit().undo();
  });
  ASSERT_EQ(core().redo_stack().size(), 1u);
  update([](Editor& e, Editor::Cx& cx) { editor::reading::set_read_only(e, true, cx); });
  draw();
  const model::Document before = core().document();
  const gui::Point at = w->bounds({"tres", tbl::resize_id(t, 0)})->center();
  w->mouse_down_at(at);
  w->move_mouse_to({at.x + 80, at.y});
  w->mouse_up_at({at.x + 80, at.y});
  draw();
  EXPECT_TRUE(core().document() == before);
  EXPECT_EQ(core().redo_stack().size(), 1u);
  ASSERT_TRUE(get().toast().has_value());
  EXPECT_EQ(get().toast()->message, "当前为阅读模式，请切换为编辑模式后重试");
}

TEST_F(TableDrags, TextDragAcrossCellsSelectsARectangle) {
  open_table(2, 2);
  const model::BlockId c00 = core().table(t)->rows[0][0].blocks[0].id;
  bool taken = false;
  auto drag_to = [&](gui::Point p) { update([&](Editor& e, Editor::Cx& cx) { taken = editor::table::cell_drag_to(e, p, cx); }); };
  // Into the neighbour: the two cells as a rectangle.
  drag_to({slot(true, 1).center().x, slot(false, 0).center().y});
  EXPECT_TRUE(taken);
  ASSERT_TRUE(core().selection().cell_sel.has_value());
  EXPECT_EQ(core().selection().cell_sel->head_col, 1u);
  EXPECT_EQ(core().selection().cell_sel->mode, CellSelMode::Rect);
  // Below the table the selection keeps the last row.
  drag_to({slot(true, 1).center().x, slot(false, 1).bottom() + 200});
  EXPECT_TRUE(taken);
  EXPECT_EQ(core().selection().cell_sel->head_row, 1u);
  // Back into the first cell: the cell selection goes and text selection goes on there.
  drag_to({slot(true, 0).center().x, slot(false, 0).center().y});
  EXPECT_FALSE(taken);
  EXPECT_FALSE(core().selection().cell_sel.has_value());
  EXPECT_EQ(core().selection().head.block, std::optional<model::BlockId>(c00));
  // Slots of a table that has since lost a column change nothing.
  update([&](Editor& e, Editor::Cx&) {
    e.edit().select_cells({t, 0, 1, 0, 1, CellSelMode::Cols});
    e.edit().table_delete_selected();
    e.edit().collapse({e.edit().table(t)->rows[0][0].blocks[0].id, 0});
  });
  drag_to({slot(true, 1).center().x, slot(false, 0).center().y});
  EXPECT_FALSE(taken);
  EXPECT_FALSE(core().selection().cell_sel.has_value());
}

TEST_F(TableDrags, TheMoveLabelIsOneLineInsideItsPill) {
  struct Case {
    bool english, column;
    const char* label;
  };
  const Case cases[] = {{true, true, "3 columns"}, {false, true, "共 3 列"}, {true, false, "3 rows"}, {false, false, "共 3 行"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    settings::ENGLISH.store(c.english);
    open_table(4, 4);
    auto bar = [&](size_t i) { return c.column ? gui::ElementId{"tcol", tbl::col_bar_id(t, i)} : row_bar(i); };
    w->mouse_down(bar(0));
    w->mouse_up(bar(0));
    w->mouse_down(bar(2), gui::MouseButton::Left, gui::Modifiers{.shift = true});
    w->mouse_up(bar(2));
    draw();
    w->mouse_down(bar(1));
    draw();
    // Beside the table, where no cell text lies under the label.
    const gui::Point from = w->bounds(bar(1))->center();
    const gui::Point to{bounds_of(t)->right() + 40, from.y + 10};
    w->move_mouse_to(to);
    draw();
    ASSERT_TRUE(w->exists("table-move-label"));
    EXPECT_TRUE(test_labels::fits(*w, "table-move-label", c.label));
    w->mouse_up_at(to);
    draw();
  }
  settings::ENGLISH.store(false);
}

TEST(TableMoveLabel, CountAndWordInBothLanguages) {
  struct Case {
    bool english, column;
    size_t count;
    const char* want;
  };
  const Case cases[] = {{false, false, 3, "共 3 行"}, {true, false, 3, "3 rows"}, {false, true, 2, "共 2 列"},
                        {true, true, 1, "1 column"},    {true, false, 1, "1 row"},   {false, true, 1, "共 1 列"}};
  for (const Case& c : cases) {
    settings::ENGLISH.store(c.english);
    EXPECT_EQ(tbl::move_label(c.column, c.count), c.want);
  }
  settings::ENGLISH.store(false);
}

}  // namespace table_drag_test
