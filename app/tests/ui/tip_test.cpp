// Tooltip texts, placement rules, and a tooltip shown over a real element.
#include <gtest/gtest.h>

#include <chrono>

#include "ui/tip.h"
#include "ui_test_util.h"

namespace {

using ui::TipPlacement;

TEST(TipTexts, FullWidthForTipAsciiForDocTip) {
  // The texts depend on the global interface language; this sets Chinese and puts the former value
  // back when the test ends.
  ui_test::Language zh(false);
  EXPECT_EQ(ui::tip_text("加粗", "Ctrl+B"), "加粗（Ctrl+B）");
  EXPECT_EQ(ui::tip_text("加粗"), "加粗");
  EXPECT_EQ(ui::doc_tip("加粗", "Ctrl+B"), "加粗 (Ctrl+B)");
  // Without a shortcut there are no brackets, and the Markdown form goes on a line of its own.
  EXPECT_EQ(ui::doc_tip("加粗", std::nullopt, "**文字**"), "加粗\nMarkdown: **文字**");
  // A trailing line break counts as a second, empty line, which makes the bubble taller.
  EXPECT_EQ(ui::tip_lines("abc\n"), (std::vector<std::string>{"abc", ""}));
  EXPECT_EQ(ui::tip_lines(""), (std::vector<std::string>{""}));
}

TEST(TipPlacement, FlipsShiftsAndKeepsTheArrowInside) {
  const gui::Size window{800, 600}, bubble{100, 30};
  struct Case {
    const char* name;
    gui::Bounds anchor;
    gui::Size bubble;
    TipPlacement placement;
    gui::Point top_left;
    // For a bubble below the element this is the bubble's top edge, for one above it the bottom
    // edge: 62 + 30 = 92.
    float arrow_base_y;  // vertical placements: y of the arrow's base corners
  };
  // The gap to the element is 8 px. Below: 100 + 20 + 8 = 128, and centred on x 120 the left edge
  // is 120 - 50 = 70. Above: 100 - 8 - 30 = 62. Near the top, 20 - 8 - 30 is negative, so the
  // bubble goes below, at 48.
  const Case cases[] = {
      {"below", {{100, 100}, {40, 20}}, bubble, TipPlacement::Below, {70, 128}, 128},
      {"above", {{100, 100}, {40, 20}}, bubble, TipPlacement::Above, {70, 62}, 92},
      {"above near the top goes below", {{100, 20}, {40, 20}}, bubble, TipPlacement::Above, {70, 48}, 48},
      {"below near the bottom goes above, past the top", {{100, 10}, {40, 580}}, bubble, TipPlacement::Below, {70, -28},
       2},
      {"kept inside the right edge", {{780, 100}, {20, 20}}, bubble, TipPlacement::Below, {700, 128}, 128},
      {"left edge", {{0, 100}, {10, 20}}, bubble, TipPlacement::Below, {0, 128}, 128},
      {"wider than the window", {{100, 100}, {40, 20}}, {900, 30}, TipPlacement::Below, {0, 128}, 128},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ui::TipPlace p = ui::place_tip(c.anchor, c.bubble, c.placement, window);
    EXPECT_FLOAT_EQ(p.top_left.x, c.top_left.x);
    EXPECT_FLOAT_EQ(p.top_left.y, c.top_left.y);
    EXPECT_FLOAT_EQ(p.arrow[0].y, c.arrow_base_y);
    // The arrow sits at least 10 px from the bubble's ends.
    float centre = (p.arrow[0].x + p.arrow[3].x) / 2;
    // This matters in the "left edge" row: the element's centre is at x 5, yet the arrow must stay
    // 10 px inside the bubble.
    EXPECT_GE(centre, p.top_left.x + 10);
    EXPECT_LE(centre, p.top_left.x + c.bubble.w - 10);
  }
  // Beside: right of the element, or left when it does not fit and the left stays inside.
  auto right = ui::place_tip({{100, 100}, {40, 20}}, bubble, TipPlacement::Beside, window);
  // x is 140 + 8, and y centres the 30 px bubble on the element's middle: 110 - 15 = 95.
  EXPECT_EQ(right.top_left, (gui::Point{148, 95}));
  // Corner 1 is the arrow's point, 4.4 px outside the bubble on the side of the element.
  EXPECT_FLOAT_EQ(right.arrow[1].x, 148 - 4.4f);
  auto left = ui::place_tip({{760, 100}, {40, 20}}, bubble, TipPlacement::Beside, window);
  // On the right the bubble would end at 808 + 100, past 800, so it goes left: 760 - 8 - 100 =
  // 652.
  EXPECT_EQ(left.top_left, (gui::Point{652, 95}));
  EXPECT_FLOAT_EQ(left.arrow[1].x, 752 + 4.4f);
  // Neither side fits: the left would start at 50 - 8 - 100 = -58. The right side wins at 770 + 8
  // = 778, although the bubble then runs past the window.
  auto crossing = ui::place_tip({{50, 100}, {720, 20}}, bubble, TipPlacement::Beside, window);
  EXPECT_FLOAT_EQ(crossing.top_left.x, 778);
}

struct TipWindow : ::testing::Test {
  gui::testing::TestApp t;
  ui_test::Language zh{false};

  gui::testing::TestWindow open_with(std::string text, TipPlacement placement, gui::Point at) {
    // Captures by value, because the host window keeps this function and calls it for each render,
    // after open_with has returned.
    return ui_test::open(t, {400, 300}, [=](gui::Window&) -> gui::AnyElement {
      return gui::div().size_full().child(ui::tip_label(gui::div()
                                                            .id("bold")
                                                            .absolute()
                                                            .left(gui::px(at.x))
                                                            .top(gui::px(at.y))
                                                            .size(gui::px(32)),
                                                        text, placement));
    });
  }
  // The filled arrow paths of the last frame.
  std::vector<gui::Path> arrows(gui::testing::TestWindow& w) {
    std::vector<gui::Path> out;
    // A scene mixes several kinds of primitives; the tests below count on the arrow being the sole
    // path in it.
    for (const auto& item : w.window().scene().items)
      if (auto* p = std::get_if<gui::PathPrim>(&item.prim)) out.push_back(p->path);
    return out;
  }
};

TEST_F(TipWindow, TwoLinesBelowTheElementWithTheArrowUnderItsCentre) {
  auto w = open_with("abc\n", TipPlacement::Below, {100, 100});
  w.move_mouse_to("bold");
  // Lets the delay before a tooltip appears pass on the fake clock.
  t.advance_clock(std::chrono::milliseconds(500));
  auto bubble = w.bounds("tip-bubble");
  ASSERT_TRUE(bubble);
  // One line gives a 30 px bubble, as the next test shows; the empty second line adds 18.
  EXPECT_FLOAT_EQ(bubble->size.h, 48);
  EXPECT_FLOAT_EQ(bubble->top(), 100 + 32 + 8);
  EXPECT_NEAR(bubble->left() + bubble->size.w / 2, 116, 1);
  auto paths = arrows(w);
  ASSERT_EQ(paths.size(), 1u);
  gui::Bounds ab = paths[0].bounds();
  EXPECT_NEAR(ab.left() + ab.size.w / 2, 116, 0.01);
  // The arrow's base lies on the bubble's top edge, 100 + 32 + 8 = 140, so the two shapes meet
  // without a gap.
  EXPECT_NEAR(ab.bottom(), 140, 0.01);
}

TEST_F(TipWindow, AboveNearTheTopGoesBelow) {
  auto w = open_with("加粗 (Ctrl+B)", TipPlacement::Above, {100, 4});
  w.move_mouse_to("bold");
  t.advance_clock(std::chrono::milliseconds(500));
  auto bubble = w.bounds("tip-bubble");
  ASSERT_TRUE(bubble);
  // Above would need a top of 4 - 8 - 30, which is negative, so the bubble flips below the
  // element.
  EXPECT_FLOAT_EQ(bubble->top(), 4 + 32 + 8);
  EXPECT_FLOAT_EQ(bubble->size.h, 30);
}

TEST_F(TipWindow, WithoutAnAnchorTheBubbleSitsBesideThePointer) {
  // The tooltip is made the window's root directly, without an element to hover, so nothing
  // supplies an anchor.
  auto tip = t.app().insert_entity(ui::Tooltip{"abc", {0, 0}, std::nullopt, TipPlacement::Below});
  auto w = t.open_window<ui::Tooltip>({300, 200}, [tip](gui::Window&, gui::App&) { return tip; });
  auto bubble = w.bounds("tip-bubble");
  ASSERT_TRUE(bubble);
  // The framework puts the view at pointer + (1, 1): the bubble lands at pointer + (9, 11).
  EXPECT_EQ(bubble->origin, (gui::Point{8, 10}));
  // With no element to point at, no arrow is drawn.
  EXPECT_TRUE(arrows(w).empty());
}

}  // namespace
