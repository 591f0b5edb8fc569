// Layout results against boxes worked out by hand from the CSS rules.
#include <gtest/gtest.h>

#include <cmath>

#include "support/test_util.h"

using namespace gui_test;

namespace {

// Bounds are in window coordinates, not relative to the parent: a box inside "mid" is expected at
// x 290 although "mid" itself starts at 20.
struct Expect {
  ElementId id;
  Bounds bounds;
};
struct LayoutCase {
  const char* name;
  std::function<AnyElement()> tree;  // placed at (0,0) in a 1000-wide block root
  std::vector<Expect> expect;
};

Div box(const char* id) { return div().id(id); }

// In the negative margin case, side margins of -10 widen "a" from 300 to 320. Its top margin moves
// it to -5 without moving "c", so it ends at 15; the -10 on "b" lifts that to 5, and "b" ends at
// 15, the height of "c".
const LayoutCase kCases[] = {
    {"flex_1 beside a fixed item",
     [] { return box("c").flex().w(px(300)).h(px(100)).child(box("a").flex_1()).child(box("b").w(px(100))); },
     {{"a", {0, 0, 200, 100}}, {"b", {200, 0, 100, 100}}}},
    {"fractional grow shares take that fraction of the free space",
     [] {
       // The grow factors add up to 0.75, less than 1, so they are not scaled up: 0.5 and 0.25 of
       // 400 give 200 and 100, and the last 100 px stay empty.
       return box("c").flex().w(px(400)).h(px(10)).child(box("a").flex_grow(0.5f).flex_basis(px(0)))
           .child(box("b").flex_grow(0.25f).flex_basis(px(0)));
     },
     {{"a", {0, 0, 200, 10}}, {"b", {200, 0, 100, 10}}}},
    {"automatic minimum width keeps content from shrinking",
     [] {
       // The 300 px child sets the automatic minimum of "a". "b" has no content, so its own
       // minimum is 0 and it absorbs the overflow, going from 50 to 0.
       return box("c").flex().w(px(200)).h(px(10))
           .child(box("a").flex_1().child(div().w(px(300)).h(px(10))))
           .child(box("b").w(px(50)));
     },
     {{"a", {0, 0, 300, 10}}, {"b", {300, 0, 0, 10}}}},
    {"min-width 0 lets the item shrink and grow",
     [] {
       // With the minimum lifted, "a" starts from a zero basis and grows into 200 - 50 = 150, and
       // its child simply overflows.
       return box("c").flex().w(px(200)).h(px(10))
           .child(box("a").flex_1().min_w(px(0)).child(div().w(px(300)).h(px(10))))
           .child(box("b").w(px(50)));
     },
     {{"a", {0, 0, 150, 10}}, {"b", {150, 0, 50, 10}}}},
    {"shrink in proportion to basis",
     [] {
       // Bases of 300 exceed the 200 available by 100. "a" gives up two thirds of that and "b" one
       // third.
       return box("c").flex().w(px(200)).h(px(10)).child(box("a").w(px(200)).min_w(px(0)))
           .child(box("b").w(px(100)).min_w(px(0)));
     },
     {{"a", {0, 0, 400.f / 3, 10}}, {"b", {400.f / 3, 0, 200.f / 3, 10}}}},
    {"wrap with gaps",
     [] {
       // Two items and a gap take 210 of 250; a third would need 320, so it wraps to y 40 + 10 =
       // 50. The height of "c" is 40 + 10 + 40 = 90.
       return box("c").flex().flex_wrap().w(px(250)).gap(10).child(box("a").w(px(100)).h(px(40)))
           .child(box("b").w(px(100)).h(px(40))).child(box("d").w(px(100)).h(px(40)));
     },
     {{"c", {0, 0, 250, 90}}, {"a", {0, 0, 100, 40}}, {"b", {110, 0, 100, 40}}, {"d", {0, 50, 100, 40}}}},
    {"percent sizes and insets",
     [] {
       // "a" is out of flow and takes no room, so "b" still starts at the origin.
       return box("c").relative().w(px(400)).h(px(200))
           .child(box("a").absolute().left(pct(25)).top(pct(10)).w(pct(50)).h(pct(50)))
           .child(box("b").w(pct(25)).h(pct(20)));
     },
     {{"a", {100, 20, 200, 100}}, {"b", {0, 0, 100, 40}}}},
    {"negative margins",
     [] { return box("c").w(px(300)).child(box("a").h(px(20)).mx(-10).mt(-5)).child(box("b").h(px(10)).mt(-10)); },
     {{"c", {0, 0, 300, 15}}, {"a", {-10, -5, 320, 20}}, {"b", {0, 5, 300, 10}}}},
    {"absolute insets in percent, from the right and from both sides",
     [] {
       // Insets count from inside the border: an area of 196 by 96 starting at (2, 2). So left
       // 100% is 2 + 196 = 198, right 0 puts "b" at 198 - 20 = 178, and "d" is 196 - 10 - 30 = 156
       // wide.
       return box("c").relative().w(px(200)).h(px(100)).border(2)
           .child(box("a").absolute().left(pct(100)).top(px(0)).w(px(50)).h(px(10)))
           .child(box("b").absolute().right(px(0)).bottom(px(0)).w(px(20)).h(px(20)))
           .child(box("d").absolute().left(px(10)).right(px(30)).top(px(-5)).h(px(4)));
     },
     {{"a", {198, 2, 50, 10}}, {"b", {178, 78, 20, 20}}, {"d", {12, -3, 156, 4}}}},
    {"absolute against the nearest positioned ancestor, not the parent",
     [] {
       // "mid" is not positioned, so "a" resolves against "c". The padding of "c" moves "mid" but
       // not "a", which lands at 300 - 10 = 290.
       return box("c").relative().w(px(300)).h(px(300)).p(20)
           .child(box("mid").w(px(100)).h(px(100)).child(box("a").absolute().right(px(0)).top(px(0)).size(px(10))));
     },
     {{"mid", {20, 20, 100, 100}}, {"a", {290, 0, 10, 10}}}},
    {"aspect ratio from a definite width",
     [] { return box("c").w(px(300)).child(box("a").w(px(160)).aspect_ratio(16.f / 9)); },
     {{"a", {0, 0, 160, 90}}}},
    {"grid with px and fr tracks, spans and auto rows",
     [] {
       // The fr tracks share 400 - 100 - 2 * 10 = 280 as one and two thirds. Rows are as tall as
       // their tallest item, 50, 40 and 5, and the two gaps bring the total to 115.
       return box("c").grid().grid_cols({track_px(100), fr(1), fr(2)}).gap(10).w(px(400))
           .child(box("i0").child(div().h(px(30))))
           .child(box("i1").child(div().h(px(50))))
           .child(box("i2").child(div().h(px(20))))
           .child(box("i3").col_span(2).child(div().h(px(40))))
           .child(box("i4").col_start(3).row_start(3).child(div().h(px(5))));
     },
     {{"c", {0, 0, 400, 115}},
      {"i0", {0, 0, 100, 50}},
      {"i1", {110, 0, 280.f / 3, 50}},
      {"i2", {110 + 280.f / 3 + 10, 0, 560.f / 3, 50}},
      {"i3", {0, 60, 100 + 10 + 280.f / 3, 40}},
      {"i4", {110 + 280.f / 3 + 10, 110, 560.f / 3, 5}}}},
    {"grid of equal columns with auto placement",
     [] {
       // The fourth item starts a second row at y 10, below the first row's height.
       return box("c").grid().grid_cols(3).w(px(300)).child(box("a").h(px(10))).child(box("b").h(px(10)))
           .child(box("d").h(px(10))).child(box("e").h(px(20)));
     },
     {{"a", {0, 0, 100, 10}}, {"d", {200, 0, 100, 10}}, {"e", {0, 10, 100, 20}}}},
    {"scroll container has no automatic minimum size",
     [] {
       // "s" can go below its content height and takes 100 - 20 = 80, while "long" keeps 500
       // inside it.
       return box("c").flex_col().h(px(100)).w(px(100))
           .child(box("s").id("s").flex_1().overflow_y_scroll().child(box("long").h(px(500))))
           .child(box("f").h(px(20)));
     },
     {{"s", {0, 0, 100, 80}}, {"long", {0, 0, 100, 500}}, {"f", {0, 80, 100, 20}}}},
    {"a plain flex item keeps its content height",
     [] {
       return box("c").flex_col().h(px(100)).w(px(100)).child(box("s").flex_1().child(div().h(px(500))))
           .child(box("f").h(px(20)));
     },
     {{"s", {0, 0, 100, 500}}, {"f", {0, 500, 100, 0}}}},  // the empty footer shrinks to its content
    {"justify between and items center",
     [] {
       // The h call must follow size, which sets both dimensions. The free 150 px make two gaps of
       // 75, so "b" starts at 125.
       return box("c").flex().justify_between().items_center().w(px(300)).h(px(50))
           .child(box("a").size(px(50)).h(px(20))).child(box("b").w(px(50)).h(px(20))).child(box("d").w(px(50)).h(px(20)));
     },
     {{"a", {0, 15, 50, 20}}, {"b", {125, 15, 50, 20}}, {"d", {250, 15, 50, 20}}}},
    {"block stacks and stretches, padding and border included",
     [] { return box("c").w(px(200)).p(10).border_t(3).child(box("a").h(px(20))).child(box("b").h(px(30)).mt(5)); },
     {{"c", {0, 0, 200, 78}}, {"a", {10, 13, 180, 20}}, {"b", {10, 38, 180, 30}}}},
    {"max width caps a growing item; the rest goes to its sibling",
     [] {
       // An even split would be 150 each; the 50 that "a" cannot use brings "b" to 200.
       return box("c").flex().w(px(300)).h(px(10)).child(box("a").flex_1().max_w(px(100))).child(box("b").flex_1());
     },
     {{"a", {0, 0, 100, 10}}, {"b", {100, 0, 200, 10}}}},
    {"column with gap and centred cross axis",
     [] {
       return box("c").flex_col().items_center().gap(4).w(px(100)).child(box("a").w(px(40)).h(px(10)))
           .child(box("b").w(px(60)).h(px(10)));
     },
     {{"c", {0, 0, 100, 24}}, {"a", {30, 0, 40, 10}}, {"b", {20, 14, 60, 10}}}},
    {"percent height only against a definite height",
     [] {
       // "c" has no set height, so the 50% on "a" acts as auto and its content gives 7. "d" has
       // one, so "b" gets 50.
       return box("c").w(px(100)).child(box("a").h(pct(50)).child(div().h(px(7))))
           .child(box("d").h(px(100)).child(box("b").h(pct(50))));
     },
     {{"a", {0, 0, 100, 7}}, {"b", {0, 7, 100, 50}}}},
};

// GoogleTest finds this by argument lookup, so it has to stay in the namespace of LayoutCase;
// failures then show the case's name.
void PrintTo(const LayoutCase& c, std::ostream* os) { *os << c.name; }

class LayoutTable : public ::testing::TestWithParam<LayoutCase> {};

TEST_P(LayoutTable, MatchesCss) {
  const LayoutCase& c = GetParam();
  TestApp t;
  auto w = open_fn(t, {1000, 800}, [&c](Window&, App&) { return AnyElement(div().w(px(1000)).child(c.tree())); });
  for (const auto& e : c.expect) {
    auto b = w.bounds(e.id);
    // A missing id ends the case here, before the optional is dereferenced.
    ASSERT_TRUE(b.has_value()) << e.id.to_string();
    // The tolerance absorbs rounding in widths such as 400 / 3.
    EXPECT_NEAR(b->origin.x, e.bounds.origin.x, 1e-3) << e.id.to_string() << "\n" << w.dump();
    EXPECT_NEAR(b->origin.y, e.bounds.origin.y, 1e-3) << e.id.to_string() << "\n" << w.dump();
    EXPECT_NEAR(b->size.w, e.bounds.size.w, 1e-3) << e.id.to_string() << "\n" << w.dump();
    EXPECT_NEAR(b->size.h, e.bounds.size.h, 1e-3) << e.id.to_string() << "\n" << w.dump();
  }
}

// Test names may not contain spaces or punctuation, so the index is used; inserting a case
// renumbers those after it.
INSTANTIATE_TEST_SUITE_P(Css, LayoutTable, ::testing::ValuesIn(kCases),
                         [](const ::testing::TestParamInfo<LayoutCase>& i) { return "case" + std::to_string(i.index); });

// Leaves measured by a callback take part in flex layout like any item.
TEST(Layout, MeasuredLeafInFlexRow) {
  TestApp t;
  struct Leaf final : Element {
    std::optional<ElementId> id() const override { return ElementId("leaf"); }
    LayoutId request_layout(Window& w, App&) override {
      return w.request_measured_layout(Style{}, [](SizeOf<std::optional<float>> known, SizeOf<AvailableSpace> avail) {
        // A "paragraph" of 300 px that wraps into 20 px rows at the width it gets.
        float width = known.w ? *known.w : avail.w.is_definite() ? std::min(300.f, avail.w.value) : 300.f;
        // The min-content probe answers 50, which lets flex shrink the leaf below its preferred
        // 300.
        if (avail.w.kind == AvailableSpace::Kind::MinContent && !known.w) width = 50;
        // The floor of 1 avoids dividing by a zero width.
        float rows = std::ceil(300.f / std::max(1.f, width));
        return Size{width, rows * 20};
      });
    }
    // The leaf records its own box under its id, which is what the bounds lookup below relies on.
    void prepaint(Bounds b, Window& w, App&) override { w.record_element({w.global_id(), b, 1, false, false}); }
    void paint(Bounds, Window&, App&) override {}
  };
  auto w = open_fn(t, {1000, 800}, [](Window&, App&) {
    // The icon cannot shrink, so the leaf gets 250 - 100 = 150 and wraps into 300 / 150 = 2 rows,
    // 40 px high.
    return AnyElement(div().flex().w(px(250)).items_start().child(div().id("icon").flex_none().w(px(100)).h(px(10))).child(Leaf{}));
  });
  auto b = w.bounds("leaf");
  ASSERT_TRUE(b);
  EXPECT_FLOAT_EQ(b->origin.x, 100);
  EXPECT_FLOAT_EQ(b->size.w, 150);
  EXPECT_FLOAT_EQ(b->size.h, 40);
}

}  // namespace
