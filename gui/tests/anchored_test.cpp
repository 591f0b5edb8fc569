// Anchored placement (both fit modes) and the anchored element itself.
#include <gtest/gtest.h>

#include "anchored.h"
#include "support/test_util.h"

using namespace gui_test;

namespace {

// Checks where a child lands when one of its corners is pinned to a point near the window's edges.
// The first two tests call anchored_bounds directly with tables of sizes and points, so the
// arithmetic is tested without a window. The other two draw the anchored element in a 400 by 300
// window: one reads back the child's bounds, the other clicks around a menu to see which listeners
// answer.
TEST(Anchored, FitTable) {
  struct Case {
    const char* name;
    Size child;
    Point at;
    Corner corner;
    AnchoredFit fit;
    Point expected;
  };
  const Size window{400, 300};
  // At x 350 a 100 px child would end at 450, so SwitchAnchor pins its right corner there instead
  // and it starts at 250. SnapToWindow keeps the corner and shifts the child: 400 - 8 - 100 = 292.
  // The 200 px high child at y 150 overflows by 50 whether it hangs down or up, and such a tie
  // keeps the given corner.
  const Case cases[] = {
      {"fits: no change", {100, 50}, {10, 10}, Corner::TopLeft, AnchoredFit::SwitchAnchor, {10, 10}},
      {"right edge: switch to the right corner", {100, 50}, {350, 10}, Corner::TopLeft, AnchoredFit::SwitchAnchor, {250, 10}},
      {"bottom edge: switch to the bottom corner", {100, 50}, {10, 280}, Corner::TopLeft, AnchoredFit::SwitchAnchor, {10, 230}},
      {"top edge: bottom corner switches to top", {100, 50}, {10, 40}, Corner::BottomLeft, AnchoredFit::SwitchAnchor, {10, 40}},
      {"left edge: right corner switches to left", {100, 50}, {60, 100}, Corner::TopRight, AnchoredFit::SwitchAnchor, {60, 100}},
      {"switching would overflow as much: keep", {100, 200}, {10, 150}, Corner::TopLeft, AnchoredFit::SwitchAnchor, {10, 150}},
      {"snap: pulled inside the right margin", {100, 50}, {350, 10}, Corner::TopLeft, AnchoredFit::SnapToWindow, {292, 10}},
      {"snap: pulled inside the bottom margin", {100, 50}, {10, 280}, Corner::TopLeft, AnchoredFit::SnapToWindow, {10, 242}},
      {"snap: pushed to the top-left margin", {100, 50}, {50, 20}, Corner::BottomRight, AnchoredFit::SnapToWindow, {8, 8}},
      {"snap: too wide, the left margin wins", {500, 50}, {0, 0}, Corner::TopLeft, AnchoredFit::SnapToWindow, {8, 8}},
      {"snap never flips", {100, 50}, {390, 290}, Corner::TopLeft, AnchoredFit::SnapToWindow, {292, 242}},
  };
  for (const auto& c : cases) {
    Bounds b = anchored_bounds(c.child, c.at, c.corner, c.fit, 8, window);
    // The expected size is the child's own, so even the 500 px wide child is moved but not shrunk.
    EXPECT_EQ(b, (Bounds{c.expected, c.child})) << c.name;
  }
}

TEST(Anchored, AFlipLineSendsAChildThatDoesNotFitToItsOtherSide) {
  struct Case {
    const char* name;
    Size child;
    Point at;
    Corner corner;
    // Where the opposite corner goes when the child has no room on its first side.
    float flip_y;
    Point expected;
  };
  // A panel under a line of text from y 240 to 260, in a 300 px high window.
  const Size window{400, 300};
  // A 100 px panel at 260 would end at 360, so its bottom goes to 240 and its top to 140. The 290
  // px one would start at -50 above the line, so it stays below and snaps, with the top margin
  // winning. In the last case 255 + 40 = 295 is inside the window but past 292, where the margin
  // begins.
  const Case cases[] = {
      {"fits below: stays", {100, 30}, {10, 260}, Corner::TopLeft, 240, {10, 260}},
      {"no room below: above the line", {100, 100}, {10, 260}, Corner::TopLeft, 240, {10, 140}},
      {"fits nowhere: stays and snaps", {100, 290}, {10, 260}, Corner::TopLeft, 240, {10, 8}},
      {"no room above: below the line", {100, 100}, {10, 40}, Corner::BottomLeft, 60, {10, 60}},
      {"the margin counts as no room", {100, 40}, {10, 255}, Corner::TopLeft, 240, {10, 200}},
  };
  for (const auto& c : cases) {
    Bounds b = anchored_bounds(c.child, c.at, c.corner, AnchoredFit::SnapToWindow, 8, window, c.flip_y);
    EXPECT_EQ(b, (Bounds{c.expected, c.child})) << c.name;
  }
}

TEST(Anchored, ElementPlacesItsChildLocallyOrInTheWindow) {
  struct Case {
    AnchoredPositionMode mode;
    Point position;
    Bounds expected;
  };
  // Local adds the position to the parent's padding, 100 + 5 and 60 + 5, while Window ignores the
  // padding. The last case gives 390 - 80 = 310, which shows that the element switches corners by
  // default; snapping to an 8 px margin would give 312.
  const Case cases[] = {
      {AnchoredPositionMode::Local, {5, 5}, {105, 65, 80, 40}},
      {AnchoredPositionMode::Window, {5, 5}, {5, 5, 80, 40}},
      {AnchoredPositionMode::Window, {390, 10}, {310, 10, 80, 40}},  // switched to the right corner
  };
  for (const auto& c : cases) {
    TestApp t;
    auto w = open_fn(t, {400, 300}, [&](Window&, App&) {
      return AnyElement(div().pl(100).pt(60).child(
          anchored().position(c.position).position_mode(c.mode).child(div().id("panel").w(px(80)).h(px(40)))));
    });
    EXPECT_EQ(w.bounds("panel"), c.expected);
  }
}

TEST(Anchored, AnOccludingMenuTakesItsPressesFromTheControlUnderIt) {
  // A menu opened over a button: its rows, the padding around them and the gap between them
  // all lie over the button. A press there is the menu's alone; one beside the menu is the
  // button's.
  struct Case {
    const char* name;
    Point at;
    int rows, under;
  };
  // The menu covers x 20 to 140 and y 15 to 75. Its rows lie at y 21 to 41 and 49 to 69, so 45
  // falls in the gap and 18 in the top padding.
  const Case cases[] = {
      {"on a row", {40, 30}, 1, 0},
      {"on the gap between rows", {40, 45}, 0, 0},
      {"on the menu's padding", {40, 18}, 0, 0},
      {"beside the menu", {200, 30}, 0, 1},
  };
  for (const auto& c : cases) {
    TestApp t;
    int rows = 0, under = 0, under_down = 0;
    auto w = open_fn(t, {400, 300}, [&](Window&, App&) {
      auto row = [&](const char* id) {
        return div().id(id).h(px(20)).on_click([&](const ClickEvent&, Window&, App&) { ++rows; });
      };
      return AnyElement(
          div()
              .size_full()
              .child(div()
                         .id("under")
                         .w(px(300))
                         .h(px(200))
                         .on_mouse_down(MouseButton::Left, [&](const MouseDownEvent&, Window&, App&) { ++under_down; })
                         .on_click([&](const ClickEvent&, Window&, App&) { ++under; }))
              .child(anchored()
                         .position({20, 15})
                         .occlude()
                         .child(div().w(px(120)).py(6).flex_col().gap(8).child(row("first")).child(row("second")))));
    });
    w.click_at(c.at);
    EXPECT_EQ(rows, c.rows) << c.name;
    EXPECT_EQ(under, c.under) << c.name;
    // Checked apart from the click, since a press could reach the button without a click
    // following.
    EXPECT_EQ(under_down, c.under) << c.name;
  }
}

}  // namespace
