// The overlay scrollbar's thumb: its size and place, and where a drag takes the offset.
#include <gtest/gtest.h>

#include "ui/scrollbar.h"

namespace scrollbar_test {

using ui::scrollbar::Drag;
using ui::scrollbar::geometry;

// Offsets are zero or negative: 0 is the top and -(content - 600) the end. The thumb's height is
// 600 * 600 / content, so content 10000 gives 36; 30000 would give 12 and is raised to the least
// height, 32. With only half a pixel to scroll there is no thumb at all.
TEST(Scrollbar, TheThumbIsSizedByTheShareInViewAndTouchesBothEnds) {
  const gui::Bounds area{{100, 50}, {12, 600}};
  struct Case {
    float content;
    std::optional<float> thumb;
  } cases[] = {{600.5f, std::nullopt}, {601.5f, 598.5f}, {10000, 36}, {30000, 32}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.content);
    auto g = geometry(600, c.content - 600, 0, area, std::nullopt);
    ASSERT_EQ(g.has_value(), c.thumb.has_value());
    if (!g) continue;
    EXPECT_NEAR(g->thumb, *c.thumb, 0.01f);
    EXPECT_FLOAT_EQ(g->thumb_y, 50) << "at offset 0 it touches the top";
    auto end = geometry(600, c.content - 600, -(c.content - 600), area, std::nullopt);
    ASSERT_TRUE(end);
    EXPECT_FLOAT_EQ(end->thumb_y + end->thumb, 650) << "at the end it touches the bottom";
  }
}

// The offset is (pointer - grab point - area top) / (area height - thumb) * range, negated:
// pointer 290 gives (290 - 10 - 100) / 360 * 3600 = 1800, hence -1800.
TEST(Scrollbar, ADragKeepsItsSizesAndClampsPastEitherEnd) {
  const gui::Bounds area{{0, 100}, {12, 400}};
  const Drag drag{10, 4000, 40};
  auto g = geometry(400, 9000, 0, area, drag);
  ASSERT_TRUE(g);
  EXPECT_FLOAT_EQ(g->thumb, 40) << "frozen at the press";
  struct Case {
    float pointer_y;
    float offset;
  } cases[] = {{0, 0}, {110, 0}, {110 + 180, -1800}, {2000, -3600}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.pointer_y);
    EXPECT_FLOAT_EQ(ui::scrollbar::drag_offset(c.pointer_y, area, drag, 3600), c.offset);
  }
  // A thumb as tall as the area: the track counts as 1 px.
  const Drag full{0, 401, 400};
  EXPECT_FLOAT_EQ(ui::scrollbar::drag_offset(101, area, full, 10), -10);
}

}  // namespace scrollbar_test
