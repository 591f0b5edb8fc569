// Tables on the page: which insert buttons show, where a table reaches into the margins,
// the pinned header row, the fill of a cell, and the slots the pointer reads next frame.
#include <gtest/gtest.h>

#include "editor/blocks/table_ui.h"
#include "editor/render/reading.h"
#include "editor/render/table.h"
#include "render/fixture.h"

namespace table_test {

using ed_test::Block;
using ed_test::Editor;
using editor::table::CellFill;
namespace tbl = editor::table;

class Tables : public render_test::PageTest {
 protected:
  // A page of paragraphs around one table of `rows` × `cols`; returns the table's id.
  model::BlockId open_table(size_t rows, size_t cols, size_t before = 1, size_t after = 1,
                            std::function<void(model::Table&)> shape = {}) {
    std::vector<Block> blocks = paragraphs(before);
    Block t = ed_test::table(rows, cols);
    if (shape) shape(*t.kind.get_if<model::Table>());
    blocks.push_back(std::move(t));
    for (Block& p : paragraphs(after)) blocks.push_back(std::move(p));
    open(ed_test::doc("T", std::move(blocks)));
    draw();
    return top(before);
  }
  model::BlockId cell_block(model::BlockId t, size_t r, size_t c) {
    return core().table(t)->rows[r][c].blocks.at(0).id;
  }
  std::optional<gui::Bounds> slot(model::BlockId t, bool column, size_t i) {
    auto it = editor::table::ui(get()).slots->find({t, uint8_t(column), i});
    if (it == editor::table::ui(get()).slots->end()) return std::nullopt;
    return it->second;
  }
};

TEST_F(Tables, BarsRecordSlotsAndShowInsertButtonsOnEveryBoundary) {
  const model::BlockId t = open_table(2, 3);
  // Before the caret is in the table its bars draw no insert buttons, but record their slots.
  EXPECT_FALSE(w->exists({"tcol-ins", tbl::col_ins_id(t, 0)}));
  for (size_t c = 0; c < 3; ++c) ASSERT_TRUE(slot(t, true, c)) << c;
  for (size_t r = 0; r < 2; ++r) ASSERT_TRUE(slot(t, false, r)) << r;
  EXPECT_FALSE(slot(t, true, 3));
  // Column slots are 10 px high and lie side by side, 100 px each.
  EXPECT_FLOAT_EQ(slot(t, true, 0)->size.h, 10);
  EXPECT_FLOAT_EQ(slot(t, true, 1)->left() - slot(t, true, 0)->left(), 100);

  caret(cell_block(t, 0, 0), 0);
  draw();
  // k = 0, 1, 2 sit on bars 0..2; k = 3 on the right end of bar 2.
  for (size_t k = 0; k < 3; ++k)
    EXPECT_TRUE(w->within({"tcol", tbl::col_bar_id(t, k)}).exists({"tcol-ins", tbl::col_ins_id(t, k)})) << k;
  EXPECT_TRUE(w->within({"tcol", tbl::col_bar_id(t, 2)}).exists({"tcol-ins", tbl::col_ins_id(t, 3)}));
  EXPECT_FALSE(w->exists({"tcol-ins", tbl::col_ins_id(t, 4)}));
  EXPECT_TRUE(w->within({"trow", tbl::row_bar_id(t, 1)}).exists({"trow-ins", tbl::row_ins_id(t, 2)}));
  // The collapsed first button sits 5.5 px left of its bar, the others 8.5 px left of theirs.
  const gui::Bounds bar0 = *w->bounds({"tcol", tbl::col_bar_id(t, 0)});
  const gui::Bounds bar1 = *w->bounds({"tcol", tbl::col_bar_id(t, 1)});
  EXPECT_FLOAT_EQ(w->bounds({"tcol-ins", tbl::col_ins_id(t, 0)})->left() - bar0.left(), -5.5f);
  EXPECT_FLOAT_EQ(w->bounds({"tcol-ins", tbl::col_ins_id(t, 1)})->left() - bar1.left(), -8.5f);

  // Hovering a button grows it and pressing it inserts a column there.
  w->move_mouse_to({"tcol-ins", tbl::col_ins_id(t, 1)});
  draw();
  ASSERT_TRUE(editor::table::ui(get()).insert_hover.has_value());
  EXPECT_FLOAT_EQ(w->bounds({"tcol-ins", tbl::col_ins_id(t, 1)})->size.w, 22);
  w->mouse_down({"tcol-ins", tbl::col_ins_id(t, 1)});
  w->mouse_up({"tcol-ins", tbl::col_ins_id(t, 1)});
  draw();
  EXPECT_EQ(core().table(t)->col_count(), 4u);
  EXPECT_FALSE(editor::table::ui(get()).insert_hover.has_value());
  EXPECT_EQ(changed_events(), 1u);
}

TEST_F(Tables, ReadingModeDrawsNoBarsButKeepsResizeHandles) {
  const model::BlockId t = open_table(2, 2);
  caret(cell_block(t, 0, 0), 0);
  update([](Editor& e, Editor::Cx& cx) { editor::reading::set_read_only(e, true, cx); });
  draw();
  EXPECT_FALSE(w->exists({"tcol-ins", tbl::col_ins_id(t, 0)}));
  EXPECT_TRUE(w->exists({"tres", tbl::resize_id(t, 0)}));
}

TEST(TableBleed, ReachIntoTheMargins) {
  using editor::render::OutlineMode;
  struct Case {
    editor::render::PageLayout layout;
    bool top_level;
    tbl::Bleed want;
  };
  const Case cases[] = {
      // Inside a list item or a column: 26 px left, nothing right.
      {{OutlineMode::None, 0, 200, 200, 500}, false, {26, 0, 12}},
      {{OutlineMode::None, 0, 200, 150, 500}, true, {134, 84, 84}},
      // A docked outline takes its width (at most 265 px) from the left reach.
      {{OutlineMode::Docked, 236.5f, 302.5f, 66, 500}, true, {26, 0, 12}},
      {{OutlineMode::None, 0, 80, 66, 500}, true, {26, 0, 12}},
  };
  for (const Case& c : cases) {
    const tbl::Bleed b = tbl::bleed(c.layout, c.top_level);
    EXPECT_FLOAT_EQ(b.left, c.want.left);
    EXPECT_FLOAT_EQ(b.right, c.want.right);
    EXPECT_FLOAT_EQ(b.room, c.want.room);
  }
}

TEST(TableCellFill, DangerThenOwnColourThenHeader) {
  struct Case {
    bool danger, own, header;
    CellFill want;
  };
  const Case cases[] = {
      {true, true, true, CellFill::Danger}, {false, true, true, CellFill::Own},
      {false, false, true, CellFill::Header}, {false, false, false, CellFill::None},
      {true, false, false, CellFill::Danger},
  };
  for (const Case& c : cases) EXPECT_EQ(tbl::cell_fill(c.danger, c.own, c.header), c.want);
}

TEST(TablePin, HeaderStaysBelowTheVisibleTopUntilTheTableEnds) {
  struct Case {
    gui::Bounds grid;
    float header_top, want;
  };
  const Case cases[] = {
      {{0, 0, 400, 1000}, -100, 126},    // 100 px above the visible top: drawn 26 px below it
      {{0, 0, 400, 1000}, 50, 0},        // still in view: stays
      {{0, -950, 400, 1000}, -950, 970}, // the table's bottom pushes it back up (header 30 px high)
  };
  for (const Case& c : cases)
    EXPECT_FLOAT_EQ(tbl::pin_offset(c.grid, gui::Bounds(0, c.header_top, 400, 30), 0), c.want) << c.header_top;
}

TEST_F(Tables, ScrolledHeaderIsPinnedUnlessRowZeroSpansRows) {
  for (bool spanning : {false, true}) {
    SCOPED_TRACE(spanning);
    const model::BlockId t = open_table(40, 2, 3, 3, [spanning](model::Table& tb) {
      tb.header_rows = 1;
      if (spanning) tb.merge({0, 0, 1, 0});
    });
    update([](Editor& e, Editor::Cx&) { e.page_writer().list.scroll_to({4, 200}); });
    draw();
    draw();
    const auto& pinned = *editor::table::ui(get()).pinned_headers;
    EXPECT_EQ(pinned.count(t), spanning ? 0u : 1u);
    if (!spanning) {
      // The pinned header starts 26 px below the visible top, right of the row bars.
      EXPECT_NEAR(pinned.at(t).top(), viewport().top() + 26, 0.01);
      EXPECT_NEAR(slot(t, true, 0)->top(), viewport().top() + 16, 0.01);
    }
  }
}

TEST_F(Tables, ALongTableLaysOutOnlyTheRowsInViewAndTheCaretsRow) {
  constexpr size_t kRows = 3000;
  const model::BlockId t = open_table(kRows, 3);
  // The rows laid out this frame (those whose bars recorded a slot).
  auto laid_out = [&] {
    std::vector<size_t> rows;
    for (size_t r = 0; r < kRows; ++r)
      if (slot(t, false, r)) rows.push_back(r);
    return rows;
  };
  // The rows in the viewport follow each other without a gap, from its top (or the table's
  // first row) to its bottom (or the table's last row).
  auto fills_viewport = [&](const char* when) {
    SCOPED_TRACE(when);
    const gui::Bounds v = viewport();
    std::vector<std::pair<size_t, gui::Bounds>> seen;
    for (size_t r : laid_out()) {
      const gui::Bounds b = *slot(t, false, r);
      if (b.bottom() > v.top() && b.top() < v.bottom()) seen.emplace_back(r, b);
    }
    ASSERT_FALSE(seen.empty());
    for (size_t i = 1; i < seen.size(); ++i) {
      EXPECT_EQ(seen[i].first, seen[i - 1].first + 1);
      EXPECT_NEAR(seen[i].second.top(), seen[i - 1].second.bottom(), 1.0f);
    }
    if (seen.front().first > 0) {
      EXPECT_LE(seen.front().second.top(), v.top());
    }
    if (seen.back().first + 1 < kRows) {
      EXPECT_GE(seen.back().second.bottom(), v.bottom());
    }
  };
  EXPECT_LT(laid_out().size(), 100u);
  EXPECT_TRUE(slot(t, false, 0));
  fills_viewport("at the top");

  // The caret in a cell far down: the page scrolls there and lays out the rows around it.
  const model::BlockId cell = cell_block(t, 2500, 1);
  caret(cell, 0);
  act([](Editor& e, gui::Window& win, Editor::Cx& cx) { e.changed(win, cx); });
  draw();
  ASSERT_TRUE(slot(t, false, 2500));
  EXPECT_LT(laid_out().size(), 150u);
  ASSERT_TRUE(bounds_of(cell));
  EXPECT_GE(bounds_of(cell)->top(), viewport().top());
  EXPECT_LE(bounds_of(cell)->bottom(), viewport().bottom());
  fills_viewport("at the caret");

  // Every letter typed there arrives, and the cell stays in view.
  type("xyz");
  EXPECT_EQ(block(cell)->text.text, "xyzc25001");
  EXPECT_GE(bounds_of(cell)->top(), viewport().top());
  EXPECT_LE(bounds_of(cell)->bottom(), viewport().bottom());
  fills_viewport("after typing");

  // The end of the document: the table's last rows show above the last paragraph.
  keys("cmd-down");
  draw();
  EXPECT_TRUE(slot(t, false, kRows - 1));
  fills_viewport("at the end");
}

}  // namespace table_test
