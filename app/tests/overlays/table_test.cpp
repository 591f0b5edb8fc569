// The table toolbar over selected cells, with the geometry of the row and column strips given
// as the table renderer records it; the equation editor's wait for its formula; the numbering
// menu's value editor.
#include <gtest/gtest.h>

#include "editor/blocks/table_ui.h"
#include "editor/view/numbering.h"
#include "engine/table_ops.h"
#include "overlays/fixture.h"
#include "ui/text_field.h"

namespace table_toolbar_test {

using namespace ov_test;
using editor::table_ops::CellSel;
using editor::table_ops::CellSelMode;
using ed_test::para;

class TableToolbar : public OverlayTest {
 protected:
  BlockId T = 0;
  void SetUp() override {
    OverlayTest::SetUp();
    open(ed_test::doc("T", {para("x"), ed_test::table(3, 3)}), {1200, 800});
    T = top(1);
  }
  // One frame with the cells selected and the strips of three 100 px columns from x = 400 and
  // three 40 px rows from y = 310 recorded.
  void show(size_t r0, size_t c0, size_t r1, size_t c1, CellSelMode mode) {
    last = {r0, c0, r1, c1, mode};
    ed.update(t.app(), [&](Editor& e, Editor::Cx& cx) {
      CellSel s;
      s.table = T;
      s.anchor_row = r0;
      s.anchor_col = c0;
      s.head_row = r1;
      s.head_col = c1;
      s.mode = mode;
      e.edit().set_cell_sel(s);
      e.testing().toolbar_hidden = false;
      for (size_t c = 0; c < 3; ++c)
        (*editor::table::ui(e).slots)[{T, 1, c}] = gui::Bounds{gui::Point{400.f + 100.f * float(c), 300}, gui::Size{100, 10}};
      for (size_t r = 0; r < 3; ++r)
        (*editor::table::ui(e).slots)[{T, 0, r}] = gui::Bounds{gui::Point{390, 310.f + 40.f * float(r)}, gui::Size{10, 40}};
      cx.notify();
    });
    w->draw();
  }
  struct Sel {
    size_t r0, c0, r1, c1;
    CellSelMode mode;
  } last{};
  // Only the strips of the frame that `show` drew exist: the pointer moves there (the frame it
  // draws has no strips), the toolbar is shown again and the press lands on it.
  void press(const gui::ElementId& id) {
    auto b = el(id);
    ASSERT_TRUE(b) << id.to_string();
    const gui::Point c = b->center();
    w->move_mouse_to(c);
    show(last.r0, last.c0, last.r1, last.c1, last.mode);
    w->mouse_down_at(c);
    w->mouse_up_at(c);
  }
  const model::Table& table() { return *block(T)->kind.get_if<model::BlockKind::Table>(); }
};

TEST_F(TableToolbar, SitsOverTheSelectedRowsWithItsHalfWidth) {
  struct Case {
    const char* name;
    size_t r0, c0, r1, c1;
    CellSelMode mode;
    float left, top;
  };
  const Case cases[] = {
      // Cells: centred on columns 0..1 (x 400..600) with half width 212; the first row clears the strips.
      {"cells in the first row", 0, 0, 0, 1, CellSelMode::Rect, 500 - 212, 310 - 64},
      // Whole rows: half width 232.5; a later row: 57 px above that row's top.
      {"a whole later row", 1, 0, 1, 2, CellSelMode::Rows, 550 - 232.5f, 350 - 57},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    show(c.r0, c.c0, c.r1, c.c1, c.mode);
    auto bar = el("table-toolbar");
    ASSERT_TRUE(bar);
    EXPECT_FLOAT_EQ(bar->left(), c.left);
    EXPECT_FLOAT_EQ(bar->top(), c.top);
  }
}

TEST_F(TableToolbar, MergeSplitAndDeleteFollowTheSelection) {
  // One plain cell: the merge button is inert.
  show(0, 0, 0, 0, CellSelMode::Rect);
  ASSERT_TRUE(shown("ttb-merge"));
  EXPECT_FALSE(shown("ttb-del"));
  press("ttb-merge");
  EXPECT_EQ(table().rows[0][0].colspan, 1u);

  // Two cells merge; the merged cell then splits.
  show(0, 0, 0, 1, CellSelMode::Rect);
  press("ttb-merge");
  EXPECT_EQ(table().rows[0][0].colspan, 2u);
  show(0, 0, 0, 1, CellSelMode::Rect);
  press("ttb-merge");
  EXPECT_EQ(table().rows[0][0].colspan, 1u);

  // Whole rows: the bin previews while hovered and deletes on a press.
  show(2, 0, 2, 2, CellSelMode::Rows);
  ASSERT_TRUE(shown("ttb-del"));
  w->move_mouse_to("ttb-del");
  EXPECT_TRUE(editor::table::ui(get()).delete_hover);
  show(2, 0, 2, 2, CellSelMode::Rows);
  press("ttb-del");
  EXPECT_EQ(table().row_count(), 2u);
  EXPECT_FALSE(editor::table::ui(get()).delete_hover);

  show(0, 1, 2, 1, CellSelMode::Cols);
  EXPECT_TRUE(shown("ttb-del"));
}

TEST_F(TableToolbar, AnyTableDragHidesItWhileItLasts) {
  using editor::table::TableDrag;
  editor::table::Move move;
  move.table = T;
  move.moved = true;
  editor::table::Resize resize;
  resize.table = T;
  editor::table::Select select;
  select.table = T;
  const TableDrag drags[] = {TableDrag{move}, TableDrag{resize}, TableDrag{select}};
  for (const TableDrag& d : drags) {
    show(2, 0, 2, 2, CellSelMode::Rows);
    ASSERT_TRUE(shown("table-toolbar"));
    ed.update(t.app(), [&](Editor& e, Editor::Cx&) { editor::table::ui(e).drag = d; });
    show(2, 0, 2, 2, CellSelMode::Rows);
    EXPECT_FALSE(shown("table-toolbar")) << d.v.index();
    ed.update(t.app(), [&](Editor& e, Editor::Cx&) { editor::table::ui(e).drag.reset(); });
  }
}

TEST_F(TableToolbar, CellBackgroundOpensAndClosesAndColoursTheCells) {
  show(0, 0, 0, 1, CellSelMode::Rect);
  press("ttb-bg");
  EXPECT_TRUE(get().menus().menu() && get().menus().menu()->is(Menu::Kind::CellBg));
  show(0, 0, 0, 1, CellSelMode::Rect);
  ASSERT_TRUE(shown("cell-bg-panel"));
  press({"cbg", 6});  // "light-blue"
  EXPECT_EQ(table().rows[0][0].bg, "light-blue");
  EXPECT_EQ(table().rows[0][1].bg, "light-blue");
  EXPECT_FALSE(get().menus().menu().has_value()) << "a cell colour closes the panel";
}

class Popovers : public OverlayTest {};

TEST_F(Popovers, AnEquationEditorWithoutItsFormulaAsksForOneFrameOnly) {
  open(ed_test::doc("T", {para("no formula here")}));
  const uint64_t before = w->frame_count();
  update([&](Editor& e, Editor::Cx& cx) {
    Menu m;
    m.kind = Menu::Kind::Equation;
    m.block = top(0);
    m.a = 3;
    e.menus().open_menu(m);
    cx.notify();
  });
  EXPECT_FALSE(shown("equation-editor"));
  const uint64_t settled = w->frame_count();
  EXPECT_LE(settled, before + 2) << "one frame for the change, at most one asked for by the miss";
  t.run_until_parked();
  EXPECT_EQ(w->frame_count(), settled) << "the page is idle while the formula stays missing";
}

TEST_F(Popovers, NumberEditorPrefillsTheMarkerAndAcceptsOnlyItsStyle) {
  using K = ed_test::K;
  ed_test::Block outer = ed_test::of(K::Numbered{}, "outer");
  for (const char* s : {"a", "b", "c"}) outer.children.push_back(ed_test::of(K::Numbered{}, s));
  open(ed_test::doc("T", {std::move(outer)}));
  const BlockId third = core().document().blocks[0].children[2].id;
  update([&](Editor& e, Editor::Cx& cx) {
    Menu m;
    m.kind = Menu::Kind::Numbering;
    m.block = third;
    m.b = 1;  // letters
    m.at = gui::Point{200, 200};
    e.menus().open_menu(m);
    cx.notify();
  });
  draw();
  w->click({"ordered-number-action", 2});
  draw();
  EXPECT_EQ(editor::numbering::number_field(get()).read(t.app()).text, "c");
  auto set_field = [&](const char* text) {
    update([&](Editor& e, Editor::Cx& cx) {
      editor::numbering::number_field(e).update(t.app(), [&](input::TextField& f, input::TextField::Cx&) { f.text = text; });
      cx.notify();
    });
    draw();
  };
  set_field("4");
  w->click("ordered-number-confirm");
  EXPECT_TRUE(get().menus().menu().has_value()) << "a digit is no letter number";
  set_field("d");
  w->click("ordered-number-confirm");
  EXPECT_FALSE(get().menus().menu().has_value());
  auto facts = core().ordered_number_options(third);
  ASSERT_TRUE(facts);
  EXPECT_EQ(facts->number, 4u);
}

}  // namespace table_toolbar_test
