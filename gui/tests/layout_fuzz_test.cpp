// Arbitrary style combinations never give non-finite boxes and never hang.
#include <gtest/gtest.h>

#include <cmath>
#include <random>

#include "support/test_util.h"

using namespace gui_test;

namespace {

// Each pick advances the shared generator, so adding, removing or reordering one changes the trees
// that existing seeds produce.
Div random_div(std::mt19937& rng, int depth) {
  // Gives 0 to n-1; n must not be zero because it is the divisor.
  auto pick = [&](int n) { return int(rng() % uint32_t(n)); };
  // Pixels run from -20 to 279 and percentages from 0 to 149, so negative and oversized lengths
  // occur. Picks 3 and 4 both give auto.
  auto len = [&]() -> Length {
    switch (pick(5)) {
      case 0: return px(float(pick(300)) - 20);
      case 1: return pct(float(pick(150)));
      case 2: return rems(float(pick(10)));
      default: return auto_();
    }
  };
  Div d = div();
  switch (pick(4)) {
    case 0: d = std::move(d).flex_row(); break;
    case 1: d = std::move(d).flex_col(); break;
    case 2: d = std::move(d).grid().grid_cols({track_px(float(pick(80))), fr(float(pick(3))), track_auto()}); break;
    default: break;
  }
  if (pick(2)) d = std::move(d).w(len());
  if (pick(2)) d = std::move(d).h(len());
  if (pick(3) == 0) d = std::move(d).min_w(len()).max_h(len());
  if (pick(3) == 0) d = std::move(d).flex_grow(float(pick(3))).flex_shrink(float(pick(3))).flex_basis(len());
  if (pick(3) == 0) d = std::move(d).m(float(pick(40)) - 20).p(float(pick(20)));
  if (pick(4) == 0) d = std::move(d).flex_wrap().gap(float(pick(10)));
  if (pick(4) == 0) d = std::move(d).absolute().left(len()).right(len()).top(len());
  if (pick(4) == 0) d = std::move(d).relative();
  // The ratio is 0, 0.5, 1 or 1.5, so the degenerate zero is covered too.
  if (pick(5) == 0) d = std::move(d).aspect_ratio(float(pick(4)) * 0.5f);
  if (pick(5) == 0) d = std::move(d).overflow_y_scroll();
  if (pick(6) == 0) d = std::move(d).col_start(pick(5)).col_span(pick(4)).row_start(pick(3));
  if (pick(6) == 0) d = std::move(d).hidden();
  if (pick(4) == 0) d = std::move(d).items_center().justify_between().content_center();
  d = std::move(d).border(float(pick(4)));
  // Depth 4 adds no children, which bounds the recursion at five levels with up to four children
  // per node.
  if (depth < 4)
    for (int i = pick(5); i > 0; --i) d = std::move(d).child(random_div(rng, depth + 1));
  return d;
}

TEST(LayoutFuzz, RandomTreesGiveFiniteBoxes) {
  TestApp t;
  int seed = 0;
  // The closure holds seed by reference and seeds a new generator on each call, so a tree depends
  // on the seed alone and a reported seed can be replayed.
  auto w = open_fn(t, {800, 600}, [&](Window&, App&) {
    std::mt19937 r{static_cast<uint32_t>(seed)};
    return AnyElement(random_div(r, 0).id("root"));
  });
  for (seed = 1; seed <= 300; ++seed) {
    w.draw();
    const auto& eng = w.window().layout_engine();
    for (LayoutId id = 0; id < eng.node_count(); ++id) {
      Bounds b = eng.layout_bounds(id);
      // Finiteness needs its own check because an infinite size would pass the comparisons with
      // zero below. Origins may be negative; sizes may not.
      ASSERT_TRUE(std::isfinite(b.origin.x) && std::isfinite(b.origin.y) && std::isfinite(b.size.w) &&
                  std::isfinite(b.size.h))
          << "seed " << seed << " node " << id;
      ASSERT_GE(b.size.w, 0) << "seed " << seed;
      ASSERT_GE(b.size.h, 0) << "seed " << seed;
    }
  }
}

}  // namespace
