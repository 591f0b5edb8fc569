// Column grids: stacking below 578 px, the ratio arithmetic of a boundary drag with its
// snaps and limits, a real drag through the window listeners, adding a column with its
// animation, and the percentage badges.
#include <gtest/gtest.h>

#include <chrono>
#include <cmath>

#include "editor/render/grid.h"
#include "editor/render/grid_ui.h"
#include "editor/render/reading.h"
#include "render/fixture.h"
#include "richtext/text_style.h"

namespace grid_test {

using ed_test::Block;
using ed_test::Editor;
using ed_test::K;
namespace grid = editor::grid;

// The text sits one level below the column, in its single paragraph. An empty string still makes
// that paragraph, so a column built this way has a child even when it shows no text.
Block column(float ratio, const std::string& text) {
  return ed_test::of(K::Column{ratio}, "", {ed_test::para(text)});
}
// One column per ratio, in the given order. The ratios go in exactly as passed, with no scaling to
// a sum of 1.
Block grid_of(std::vector<float> ratios) {
  std::vector<Block> cols;
  for (size_t i = 0; i < ratios.size(); ++i) cols.push_back(column(ratios[i], "col" + std::to_string(i)));
  return ed_test::of(K::Grid{}, "", std::move(cols));
}

// The size check comes first because the loop indexes both lists. A failed ASSERT returns from
// this helper only, so the calling test carries on. The tolerance absorbs float rounding and the
// six-digit constants in the tables.
void expect_ratios(const std::vector<float>& got, const std::vector<float>& want) {
  ASSERT_EQ(got.size(), want.size());
  for (size_t i = 0; i < want.size(); ++i) EXPECT_NEAR(got[i], want[i], 1e-5) << i;
}

TEST(GridDrag, SnapsAndLimits) {
  struct Case {
    std::vector<float> orig;
    size_t index;
    float dx;
    // nullopt expects no result from the drag, which differs from getting the starting ratios
    // back.
    std::optional<std::vector<float>> want;
  };
  // The grid is 1000 px wide, so dx / 1000 is the share that passes between the two columns at the
  // boundary: 30 px gives 0.53 and 0.47. The pair's sum stays the same. With a dx of 5000 the
  // right column stops at 0.041667 (1/24) and the left gets 0.3 + 0.4 - 0.041667 = 0.658333, while
  // the first column keeps its 0.3. A pair of 0.04 each sums to 0.08, less than two such minimums,
  // so it has no valid split.
  const Case cases[] = {
      {{0.5f, 0.5f}, 0, 4, {{0.5f, 0.5f}}},        // within 0.01 of the equal split
      {{0.5f, 0.5f}, 0, 30, {{0.53f, 0.47f}}},     // no snap
      {{0.5f, 0.5f}, 0, 95, {{0.6f, 0.4f}}},       // the left column lands on a tenth
      {{0.5f, 0.5f}, 0, 0, {{0.5f, 0.5f}}},        // back at the start: exactly the start
      {{0.04f, 0.04f}, 0, 300, std::nullopt},      // too narrow a pair never moves
      {{0.3f, 0.3f, 0.4f}, 1, 5000, {{0.3f, 0.658333f, 0.041667f}}},
      {{0.3f, 0.3f, 0.4f}, 0, -5000, {{0.041667f, 0.558333f, 0.4f}}},
      {{0.5f, 0.5f}, 1, 10, std::nullopt},         // no column right of the last boundary
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.index << " " << c.dx);
    auto got = grid::dragged(c.orig, c.index, c.dx, 1000);
    // Must stop here on a mismatch, since the next line reads the expected list whenever there is
    // a result.
    ASSERT_EQ(got.has_value(), c.want.has_value());
    if (got) expect_ratios(*got, *c.want);
  }
}

// Ratios that make no sensible percentage still need a text: NaN reads as 0%, 1e12 stops at the
// largest 32-bit signed integer, and index 9, past the four entries, gives 0%.
TEST(GridBadge, RoundedPercentOfTheDrawnRatio) {
  const std::vector<float> r{0.534f, 0.4649f, std::nanf(""), 1e12f};
  EXPECT_EQ(grid::percent(r, 0), "53%");
  EXPECT_EQ(grid::percent(r, 1), "46%");
  EXPECT_EQ(grid::percent(r, 2), "0%");
  EXPECT_EQ(grid::percent(r, 3), "2147483647%");
  EXPECT_EQ(grid::percent(r, 9), "0%");
}

// A bad ratio becomes 0 but keeps its place in the list, so index i still belongs to column i.
TEST(GridShares, NegativeAndNanRatiosDrawAsNothing) {
  expect_ratios(grid::shares({0.5f, -1.f, std::nanf(""), 0.5f}), {0.5f, 0.f, 0.f, 0.5f});
  expect_ratios(grid::shares({}), {});
}

class Grids : public render_test::PageTest {
 protected:
  // The theme's page width is set before the document opens. The window gets 300 px more than the
  // page, which leaves room for both side margins, so the page reaches the width asked for. The
  // grid is the second of three blocks, hence top(1).
  model::BlockId open_grid(std::vector<float> ratios, float page_width = 720) {
    theme_.emplace(page_width);
    open(ed_test::doc("T", {ed_test::para("above"), grid_of(std::move(ratios)), ed_test::para("below")}),
         {page_width + 300, 700});
    draw();
    draw();
    return top(1);
  }
  // The ratios stored in the document. What is drawn can differ during a drag or while a new
  // column slides open.
  std::vector<float> ratios(model::BlockId g) { return core().column_ratios(g); }
  // Kept in the fixture so the width holds until the test ends. Calling open_grid again destroys
  // the old value before it builds the new one.
  std::optional<render_test::PageWidthTheme> theme_;
};

TEST_F(Grids, StacksBelow578Pixels) {
  for (float width : {577.9f, 578.f}) {
    const model::BlockId g = open_grid({0.5f, 0.5f}, width);
    // Without this check a page of another width could pass or fail the stacking tests for the
    // wrong reason.
    ASSERT_FLOAT_EQ(get().geometry().page_layout.width, width);
    const bool row = width >= 578;
    EXPECT_EQ(w->exists({"gap", int64_t(g * 16)}), row) << width;
    const gui::Bounds c0 = *bounds_of(core().block(g)->children[0].id);
    const gui::Bounds c1 = *bounds_of(core().block(g)->children[1].id);
    if (row) EXPECT_FLOAT_EQ(c0.top(), c1.top()) << width;
    else EXPECT_GT(c1.top(), c0.bottom()) << width;
  }
}

TEST_F(Grids, BoundaryDragThroughTheWindowStoresRatiosOnce) {
  const model::BlockId g = open_grid({0.5f, 0.5f});
  // Moving the pointer by a tenth of this width should shift a tenth of the ratio, from 0.5 and
  // 0.5 to 0.6 and 0.4.
  const float width = bounds_of(g)->size.w;
  const gui::Bounds zone = *w->bounds({"gap-hot", int64_t(g * 16)});
  const gui::Point press = zone.center();
  w->mouse_down_at(press);
  draw();
  ASSERT_TRUE(editor::grid::ui(get()).col_drag.has_value());
  EXPECT_TRUE(w->exists("col-drag-overlay"));
  // Far outside the grid the pointer still drives the drag; the badges show the live split.
  w->move_mouse_to({press.x + 0.1f * width, press.y + 300});
  draw();
  // While the button is down the new split lives in the drag state. The release stores it in the
  // document, and that counts as a single change.
  expect_ratios(editor::grid::ui(get()).col_drag->live, {0.6f, 0.4f});
  EXPECT_TRUE(w->exists({"gap", int64_t(g * 16)}));
  w->mouse_up_at({press.x + 0.1f * width, press.y + 300});
  draw();
  EXPECT_FALSE(editor::grid::ui(get()).col_drag.has_value());
  expect_ratios(ratios(g), {0.6f, 0.4f});
  EXPECT_EQ(changed_events(), 1u);
  // A click on the zone without movement changes nothing.
  w->mouse_down_at(press);
  w->mouse_up_at(press);
  draw();
  EXPECT_EQ(changed_events(), 1u);
}

TEST_F(Grids, DragEndsOnAnyReleaseOrAMoveWithoutTheButton) {
  const model::BlockId g = open_grid({0.5f, 0.5f});
  // Declared before the cases because their lambdas capture it by reference. They read the value
  // the loop sets just before each press.
  gui::Point press;
  struct Case {
    const char* name;
    std::function<void(gui::testing::TestWindow&)> end;
  };
  const Case cases[] = {
      {"right release", [&](gui::testing::TestWindow& win) { win.mouse_up_at({press.x + 40, press.y}, gui::MouseButton::Right); }},
      {"release outside", [&](gui::testing::TestWindow& win) { win.mouse_up_at({-50, -50}); }},
  };
  for (const Case& c : cases) {
    // The boundary moved with the last drag.
    press = w->bounds({"gap-hot", int64_t(g * 16)})->center();
    w->mouse_down_at(press);
    draw();
    w->move_mouse_to({press.x + 40, press.y});
    draw();
    // Proves the drag was running, so the check after the release can't pass merely because no
    // drag began.
    ASSERT_TRUE(editor::grid::ui(get()).col_drag.has_value()) << c.name;
    c.end(*w);
    draw();
    EXPECT_FALSE(editor::grid::ui(get()).col_drag.has_value()) << c.name;
  }
  // A release lost outside the window: the next move without the button ends the drag.
  update([&](Editor& e, Editor::Cx&) { editor::grid::start_col_drag(e, g, 0, press.x); });
  draw();
  ASSERT_TRUE(editor::grid::ui(get()).col_drag.has_value());
  w->move_mouse_to({press.x + 5, press.y});
  draw();
  EXPECT_FALSE(editor::grid::ui(get()).col_drag.has_value());
}

TEST_F(Grids, AddedColumnSlidesOpenOverAQuarterSecond) {
  const model::BlockId g = open_grid({0.5f, 0.5f});
  const gui::Instant start = t.now();
  act([&](Editor& e, gui::Window& win, Editor::Cx& cx) { editor::grid::add_column(e, g, 1, win, cx); });
  ASSERT_EQ(core().block(g)->children.size(), 3u);
  // The document holds the final ratios as soon as the column is added; only the drawing moves
  // towards them.
  const std::vector<float> target = ratios(g);
  const model::Block& gb = *core().block(g);
  expect_ratios(editor::grid::grid_ratios(get(), gb, start), {0.5f, 0.f, 0.5f});
  const auto half = start + std::chrono::milliseconds(125);
  // At 125 of 250 ms each column is halfway between its start and its target. With a target of
  // 0.3333 for each, that would be 0.4167, 0.1667 and 0.4167.
  expect_ratios(editor::grid::grid_ratios(get(), gb, half), {0.5f + (target[0] - 0.5f) / 2, target[1] / 2, 0.5f + (target[2] - 0.5f) / 2});
  // From 0.25 s on the stored ratios are drawn and no more frames are asked for.
  act([&](Editor& e, gui::Window& win, Editor::Cx&) { editor::grid::tick_grid_animations(e, win, half); });
  EXPECT_EQ(editor::grid::ui(get()).animations.count(g), 1u);
  // The end is inclusive: a tick at exactly 250 ms already removes the entry.
  act([&](Editor& e, gui::Window& win, Editor::Cx&) { editor::grid::tick_grid_animations(e, win, start + std::chrono::milliseconds(250)); });
  EXPECT_TRUE(editor::grid::ui(get()).animations.empty());
  expect_ratios(editor::grid::grid_ratios(get(), *core().block(g), start + std::chrono::milliseconds(250)), target);
}

// Ten columns are the limit. At that count add_column leaves the children alone and starts no
// animation, and the page draws no add button.
TEST_F(Grids, ColumnLimitAndReadingModeRefuseWithoutAStep) {
  const model::BlockId g = open_grid(std::vector<float>(10, 0.1f));
  act([&](Editor& e, gui::Window& win, Editor::Cx& cx) { editor::grid::add_column(e, g, 1, win, cx); });
  EXPECT_EQ(core().block(g)->children.size(), 10u);
  EXPECT_TRUE(editor::grid::ui(get()).animations.empty());
  EXPECT_FALSE(w->exists({"gap-add", int64_t(g * 16)}));

  // Reading mode: a press on a resize zone starts nothing and keeps the redo list.
  const model::BlockId g2 = open_grid({0.5f, 0.5f});
  // Setting the ratios and undoing it puts the grid back to equal halves and leaves one redo step,
  // whose survival is checked after the press.
  update([&](Editor& e, Editor::Cx&) {
    e.edit().set_column_ratios(g2, {0.3f, 0.7f});
    e.edit().undo();
  });
  const size_t redo = core().redo_stack().size();
  ASSERT_EQ(redo, 1u);
  update([](Editor& e, Editor::Cx& cx) { editor::reading::set_read_only(e, true, cx); });
  draw();
  w->mouse_down_at(w->bounds({"gap-hot", int64_t(g2 * 16)})->center());
  draw();
  EXPECT_FALSE(editor::grid::ui(get()).col_drag.has_value());
  // The refusal is not silent: the toast tells the reader that reading mode is on and to switch to
  // editing mode.
  ASSERT_TRUE(get().toast().has_value());
  EXPECT_EQ(get().toast()->message, "当前为阅读模式，请切换为编辑模式后重试");
  EXPECT_EQ(core().redo_stack().size(), redo);
}

TEST_F(Grids, TypingHidesThePointerUntilTheNextMove) {
  open_grid({0.5f, 0.5f});
  caret(top(0), 0);
  type("x");
  draw();
  EXPECT_EQ(w->cursor(), gui::CursorStyle::Hidden);
  w->move_mouse_to({10, 10});
  draw();
  EXPECT_FALSE(get().interaction().typing);
  // Any visible style will do, as the shape depends on what lies under the pointer.
  EXPECT_NE(w->cursor(), gui::CursorStyle::Hidden);
}

TEST_F(Grids, AnEmptyColumnShowsItsAreaWithoutThePointer) {
  open(ed_test::doc("T", {ed_test::para("above"),
                          ed_test::of(K::Grid{}, "", {column(0.5f, ""), column(0.5f, "text")}), ed_test::para("below")}),
       {1020, 700});
  caret(top(0), 0);
  // The caret is in the paragraph above and the pointer near the bottom left corner of the window,
  // so the grid is neither active nor hovered.
  w->move_mouse_to({5, 690});
  draw();
  draw();
  const model::Block& g = *core().block(top(1));
  // The column fills: boxes of the area colour 4 px around a column.
  auto filled = [&](size_t i) {
    const gui::Bounds col = *bounds_of(g.children[i].id);
    // Searches the scene of the last frame, so a draw must come before each call. The bounds must
    // equal the column's grown by 4 px on every side.
    for (const auto& item : w->window().scene().items)
      if (const auto* q = std::get_if<gui::Quad>(&item.prim); q && q->background &&
                                                             std::get<gui::Hsla>(*q->background) == editor::text::Tokens::block_bg_area() &&
                                                             q->bounds == col.dilate(4))
        return true;
    return false;
  };
  EXPECT_TRUE(filled(0)) << "the empty column";
  EXPECT_FALSE(filled(1)) << "a column with text fills only while the grid is active or hovered";
  update([](Editor& e, Editor::Cx& cx) {
    editor::reading::set_read_only(e, true, cx);
  });
  draw();
  EXPECT_FALSE(filled(0)) << "reading mode shows no fills";
}

}  // namespace grid_test
