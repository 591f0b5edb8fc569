// Virtual lists: measured rows, splice, metrics, overdraw; uniform lists; scroll handles.
#include <gtest/gtest.h>

#include <set>

#include "list.h"
#include "support/test_util.h"
#include "uniform_list.h"

using namespace gui_test;

namespace {

// Row i is 20, 30 or 40 px tall; `extra` lets a test change what a row measures.
struct Rows {
  std::map<size_t, float> extra;
  std::vector<size_t> rendered;
  float height(size_t i) const {
    auto it = extra.find(i);
    return it != extra.end() ? it->second : 20.f + float(i % 3) * 10.f;
  }
};

struct ListFixture {
  TestApp t;
  Rows rows;
  ListState state;
  std::optional<TestWindow> w;
  ListFixture(size_t count, float overdraw = 0, ListAlignment a = ListAlignment::Top) : state(count, a, overdraw) {
    w.emplace(open_fn(t, {200, 100}, [this](Window&, App&) {
      rows.rendered.clear();
      return AnyElement(div().size_full().child(
          list(state, [this](size_t i, Window&, App&) {
            rows.rendered.push_back(i);
            return AnyElement(div().id({"row", int64_t(i)}).h(px(rows.height(i))));
          }).id("list").size_full()));
    }));
  }
  void draw() {
    w->window().refresh();
    w->draw();
  }
  std::vector<size_t> painted() {
    std::vector<size_t> out;
    for (const auto& e : w->window().elements())
      if (e.id.path.back().name == "row") out.push_back(size_t(*e.id.path.back().index));
    std::sort(out.begin(), out.end());
    out.erase(std::unique(out.begin(), out.end()), out.end());
    return out;
  }
};

TEST(List, RendersOnlyVisibleRowsAndOverdraw) {
  struct Case {
    const char* name;
    float overdraw;
    ListOffset top;
    std::vector<size_t> rows;
  };
  // Heights 20 30 40 20 30 40 ...; the viewport is 100 px tall.
  const Case cases[] = {
      {"top of the list", 0, {0, 0}, {0, 1, 2, 3}},
      {"no overdraw, scrolled into row 1", 0, {1, 10}, {1, 2, 3, 4}},
      {"overdraw adds rows above and below", 25, {3, 0}, {2, 3, 4, 5, 6, 7}},
      {"offset past the row moves to the next", 0, {0, 25}, {1, 2, 3, 4}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    ListFixture f(1000, c.overdraw);
    f.state.scroll_to(c.top);
    f.draw();
    EXPECT_EQ(f.painted(), c.rows);
  }
}

TEST(List, RowsAreMeasuredAndPlacedExactly) {
  ListFixture f(1000);
  f.state.scroll_to({1, 10});
  f.draw();
  EXPECT_EQ(f.state.logical_scroll_top(), (ListOffset{1, 10}));
  EXPECT_EQ(f.w->bounds({"row", 1}), (Bounds{0, -10, 200, 30}));
  EXPECT_EQ(f.w->bounds({"row", 2}), (Bounds{0, 20, 200, 40}));
  EXPECT_EQ(f.state.bounds_for_item(2), (Bounds{0, 20, 200, 40}));
  EXPECT_EQ(f.state.viewport_bounds(), (Bounds{0, 0, 200, 100}));
  // A row that changes size is re-measured on the next frame even without a splice.
  f.rows.extra[2] = 70;
  f.draw();
  EXPECT_EQ(f.state.measured_height(2), 70.f);
  EXPECT_EQ(f.w->bounds({"row", 3}), (Bounds{0, 90, 200, 20}));
}

TEST(List, SpliceKeepsUnrelatedHeightsAndTheTopRow) {
  struct Case {
    const char* name;
    size_t from, to, count;
    ListOffset top_after;
  };
  // Top is row 10 at offset 5 when the splice happens.
  const Case cases[] = {
      {"replacing rows after the top keeps it", 20, 22, 5, {10, 5}},
      {"replacing rows before the top shifts it", 2, 4, 5, {13, 5}},
      {"inserting right at the top row shifts it", 10, 10, 2, {12, 5}},
      {"replacing the top row resets to the range start", 8, 12, 1, {8, 0}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    ListFixture f(100, 200);
    f.state.scroll_to({10, 5});
    f.draw();
    auto before3 = f.state.measured_height(1);
    auto before_top = f.state.measured_height(10);
    ASSERT_TRUE(before3 && before_top);
    f.state.splice(c.from, c.to, c.count);
    EXPECT_EQ(f.state.item_count(), 100 - (c.to - c.from) + c.count);
    EXPECT_EQ(f.state.logical_scroll_top(), c.top_after);
    // Rows outside the range keep their heights; replaced rows forget theirs.
    size_t shifted1 = 1 < c.from ? 1 : 1 - (c.to - c.from) + c.count;
    EXPECT_EQ(f.state.measured_height(shifted1), before3);
    for (size_t i = c.from; i < c.from + c.count; ++i) EXPECT_FALSE(f.state.measured_height(i)) << i;
  }
}

TEST(List, MetricsEstimateUnmeasuredRowsAsTheMean) {
  ListFixture f(1000);
  f.draw();  // rows 0..3 measured: 20 30 40 20, mean 27.5
  ScrollMetrics m = f.state.metrics();
  EXPECT_FLOAT_EQ(m.content_height, 1000 * 27.5f);
  EXPECT_EQ(m.offset, 0.f);
  EXPECT_EQ(m.viewport_height, 100.f);
  f.state.scroll_to({500, 4});
  m = f.state.metrics();
  EXPECT_FLOAT_EQ(m.offset, 20 + 30 + 40 + 20 + 496 * 27.5f + 4);
}

TEST(List, ScrollToOffsetIsClamped) {
  struct Case {
    float px;
    ListOffset top;
  };
  const Case cases[] = {{-50, {0, 0}}, {0, {0, 0}}, {35, {1, 15}}, {1e9f, {6, 10}}};
  for (const auto& c : cases) {
    // Ten rows, all measured by an overdraw that covers everything: content 290 px.
    ListFixture f(10, 1000);
    f.draw();
    ASSERT_FLOAT_EQ(f.state.metrics().content_height, 290);
    f.state.scroll_to_offset(c.px);
    EXPECT_EQ(f.state.logical_scroll_top(), c.top) << c.px;
  }
}

TEST(List, ScrollingPastTheEndStopsAtTheLastRow) {
  ListFixture f(10);
  f.state.scroll_to({9, 0});
  f.draw();
  // Rows 6..9 (20 30 40 20 -> 110 px) fill the 100 px viewport: top is row 6 at 10.
  EXPECT_EQ(f.state.logical_scroll_top(), (ListOffset{6, 10}));
  EXPECT_EQ(f.w->bounds({"row", 9}), (Bounds{0, 80, 200, 20}));
}

TEST(List, BottomAlignmentFollowsTheEnd) {
  ListFixture f(10, 0, ListAlignment::Bottom);
  f.draw();
  EXPECT_EQ(f.w->bounds({"row", 9}), (Bounds{0, 80, 200, 20}));
  f.state.splice(10, 10, 1);  // a new row arrives at the end
  f.draw();
  EXPECT_EQ(f.w->bounds({"row", 10}), (Bounds{0, 70, 200, 30}));
}

TEST(List, WheelScrollsAndPassesOnAtTheEdges) {
  ListFixture f(1000);
  f.draw();
  f.w->scroll_wheel("list", Pixels{{0, -45}});
  f.t.run_until_parked();
  EXPECT_EQ(f.state.logical_scroll_top(), (ListOffset{1, 25}));
  f.w->scroll_wheel("list", Pixels{{0, 500}});
  f.t.run_until_parked();
  EXPECT_EQ(f.state.logical_scroll_top(), (ListOffset{0, 0}));
}

// A list whose owner lets rows out of view keep their last drawing, except those it refuses.
struct KeepFixture {
  TestApp t;
  Rows rows;
  ListState state;
  std::set<size_t> refused;
  std::map<size_t, std::pair<Bounds, bool>> placed;  // this frame: where each row went, kept or not
  std::optional<TestWindow> w;
  KeepFixture(size_t count, float overdraw) : state(count, ListAlignment::Top, overdraw) {
    w.emplace(open_fn(t, {200, 100}, [this](Window&, App&) {
      rows.rendered.clear();
      placed.clear();
      return AnyElement(div().size_full().child(
          list(state,
               [this](size_t i, Window&, App&) {
                 rows.rendered.push_back(i);
                 return AnyElement(div().id({"row", int64_t(i)}).h(px(rows.height(i))));
               })
              .keep_rows([this](size_t i, Window&, App&) { return !refused.count(i); },
                         [this](size_t i, Bounds b, bool kept, Window&, App&) { placed[i] = {b, kept}; })
              .id("list")
              .size_full()));
    }));
  }
  void draw() {
    w->window().refresh();
    w->draw();
  }
  std::vector<size_t> rendered() {
    std::vector<size_t> v = rows.rendered;
    std::sort(v.begin(), v.end());
    return v;
  }
  std::vector<size_t> kept() {
    std::vector<size_t> v;
    for (const auto& [i, p] : placed)
      if (p.second) v.push_back(i);
    return v;
  }
};

TEST(List, RowsOutOfViewKeepTheirDrawingAndMoveWithTheRowsAboveThem) {
  // Heights 20 30 40 20 30 40 ...; a 100 px viewport at row 3 with 60 px of overdraw: rows 1
  // and 2 above it, rows 3..6 in view, 7 and 8 below.
  KeepFixture f(1000, 60);
  // The first frame, at the top, measured rows 0..5.
  f.state.scroll_to({3, 0});
  f.draw();
  // Rows 7 and 8 were never measured: drawn; rows 1 and 2, above the view, are kept.
  EXPECT_EQ(f.rendered(), (std::vector<size_t>{3, 4, 5, 6, 7, 8}));
  EXPECT_EQ(f.kept(), (std::vector<size_t>{1, 2}));
  const Bounds row8 = f.placed.at(8).first;
  EXPECT_EQ(row8, (Bounds{0, 140, 200, 40}));

  // Measured now: only the rows in view are drawn again; the others keep their drawing and
  // their place.
  f.refused = {1};
  f.draw();
  EXPECT_EQ(f.rendered(), (std::vector<size_t>{1, 3, 4, 5, 6}));
  EXPECT_EQ(f.kept(), (std::vector<size_t>{2, 7, 8}));
  EXPECT_EQ(f.placed.at(8).first, row8);
  EXPECT_EQ(f.state.bounds_for_item(8), row8);
  EXPECT_EQ(f.placed.at(2).first, (Bounds{0, -40, 200, 40}));
  // A kept row paints nothing.
  EXPECT_FALSE(f.w->exists({"row", 8}));

  // A row in view grows: the kept rows below move by as much, those above stay.
  f.rows.extra[4] = 30 + 5;
  f.draw();
  EXPECT_EQ(f.placed.at(8).first, (Bounds{row8.origin + Point{0, 5}, row8.size}));
  EXPECT_EQ(f.placed.at(2).first, (Bounds{0, -40, 200, 40}));
  EXPECT_EQ(f.placed.at(8).second, true);
}

TEST(List, RowsInViewAreAlwaysDrawnAndAReplacedRowIsMeasuredAgain) {
  KeepFixture f(1000, 60);
  f.state.scroll_to({3, 0});
  f.draw();
  f.draw();
  // A row replaced below the view has no height: it is drawn, whatever its owner allows.
  f.state.splice(8, 9, 1);
  f.rows.extra[8] = 10;
  f.draw();
  EXPECT_FALSE(f.placed.at(8).second);
  EXPECT_EQ(f.state.measured_height(8), 10.f);
  for (size_t i = 3; i <= 6; ++i) EXPECT_FALSE(f.placed.at(i).second) << i;
}

TEST(List, OffsetFollowsTheTopAndTheHeightsAboveIt) {
  // The offset above the top is counted on from the last call: it must stay the sum of the
  // measured heights above the top and the mean for the rest, whichever way the top moves and
  // whatever changes above it.
  ListFixture f(1000, 0);
  auto expected = [&] {
    const ListOffset top = f.state.logical_scroll_top();
    const float mean = f.state.estimated_row_height();
    double off = 0;
    for (size_t i = 0; i < top.item_ix; ++i) off += f.state.measured_height(i).value_or(mean);
    return float(off) + top.offset_in_item;
  };
  f.draw();
  const ListOffset tops[] = {{500, 4}, {200, 0}, {800, 10}, {10, 0}};
  for (const ListOffset& top : tops) {
    f.state.scroll_to(top);
    f.draw();
    EXPECT_FLOAT_EQ(f.state.metrics().offset, expected()) << top.item_ix;
  }
  // A row above the top measured again at another height, and a splice above it.
  f.state.scroll_to({9, 0});
  f.draw();
  f.state.scroll_to({0, 0});
  f.rows.extra[3] = 75;
  f.draw();
  f.state.scroll_to({9, 0});
  EXPECT_FLOAT_EQ(f.state.metrics().offset, expected());
  f.state.splice(2, 4, 1);
  EXPECT_FLOAT_EQ(f.state.metrics().offset, expected());
}

struct UniformFixture {
  TestApp t;
  UniformListScrollHandle handle;
  std::vector<IndexRange> ranges;
  std::optional<TestWindow> w;
  explicit UniformFixture(size_t count) {
    w.emplace(open_fn(t, {200, 100}, [this, count](Window&, App&) {
      return AnyElement(uniform_list("ulist", count, [this](IndexRange r, Window&, App&) {
                          ranges.push_back(r);
                          std::vector<AnyElement> v;
                          for (size_t i = r.start; i < r.end; ++i) v.push_back(div().id({"u", int64_t(i)}).h(px(30)));
                          return v;
                        }).track_scroll(handle).size_full());
    }));
  }
};

TEST(UniformList, ScrollStrategies) {
  struct Case {
    const char* name;
    float start_offset;
    size_t ix;
    ScrollStrategy strategy;
    float offset;  // the handle's offset afterwards
  };
  // 30 px rows, 100 px viewport, 50 rows: max offset 1400.
  const Case cases[] = {
      {"top", 0, 10, ScrollStrategy::Top, -300},
      {"center", 0, 10, ScrollStrategy::Center, -(300 + 15 - 50)},
      {"nearest below", 0, 10, ScrollStrategy::Nearest, -(330 - 100)},
      {"nearest above", -600, 10, ScrollStrategy::Nearest, -300},
      {"nearest already visible", -290, 10, ScrollStrategy::Nearest, -290},
      {"top clamps at the end", 0, 49, ScrollStrategy::Top, -1400},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    UniformFixture f(50);
    f.handle.scroll_handle().set_offset({0, c.start_offset});
    f.handle.scroll_to_item(c.ix, c.strategy);
    f.w->window().refresh();
    f.w->draw();
    EXPECT_EQ(f.handle.scroll_handle().offset().y, c.offset);
    EXPECT_EQ(f.handle.logical_scroll_top_index(), size_t(-c.offset / 30));
    EXPECT_TRUE(f.w->exists({"u", int64_t(c.ix)}));
  }
}

TEST(UniformList, RendersOnlyTheVisibleRange) {
  UniformFixture f(100000);
  f.handle.scroll_handle().set_offset({0, -3000 * 30 - 10});
  f.w->window().refresh();
  f.w->draw();
  ASSERT_FALSE(f.ranges.empty());
  EXPECT_EQ(f.ranges.back().start, 3000u);
  EXPECT_EQ(f.ranges.back().end, 3004u);
  EXPECT_EQ(f.w->bounds({"u", 3001}), (Bounds{0, 20, 200, 30}));
  f.w->scroll_wheel("ulist", Lines{0, 1});
  f.t.run_until_parked();
  EXPECT_EQ(f.handle.scroll_handle().offset().y, -3000 * 30 - 10 + 20);
}

TEST(ScrollHandle, TracksADivAndScrollsToItems) {
  TestApp t;
  ScrollHandle h;
  auto w = open_fn(t, {200, 100}, [&](Window&, App&) {
    auto d = div().id("box").size_full().overflow_y_scroll().track_scroll(h);
    for (int i = 0; i < 10; ++i) d = std::move(d).child(div().id({"c", i}).h(px(40)));
    return AnyElement(std::move(d));
  });
  EXPECT_EQ(h.max_offset(), (Point{0, 300}));
  EXPECT_EQ(h.bounds(), (Bounds{0, 0, 200, 100}));
  EXPECT_EQ(h.bounds_for_item(3), (Bounds{0, 120, 200, 40}));
  h.scroll_to_item(3);
  w.window().refresh();
  w.draw();
  EXPECT_EQ(h.offset(), (Point{0, -60}));
  EXPECT_EQ(h.top_item(), 1u);
  w.scroll_wheel("box", Pixels{{0, -1000}});
  t.run_until_parked();
  EXPECT_EQ(h.offset(), (Point{0, -300}));
  h.scroll_to_top();
  w.window().refresh();
  w.draw();
  EXPECT_EQ(w.bounds({"c", 0}), (Bounds{0, 0, 200, 40}));
}

}  // namespace
