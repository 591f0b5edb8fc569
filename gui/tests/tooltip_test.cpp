// Tooltips: the delay on the injected clock, the position, not hit-tested, and hiding.
#include <gtest/gtest.h>

#include "support/test_util.h"
#include "tooltip.h"

using namespace gui_test;
using namespace std::chrono_literals;

namespace {

// Runs each case in a 300 by 200 window with one 100 by 40 button, whose tooltip is a fixed 50 by
// 20 box. Tests move the pointer, step the clock by hand and then ask the window which ids exist
// and where. The window's closure holds a pointer to the fixture, so a fixture must not be moved,
// and a change to its flag shows only after a refresh.
struct TipFixture {
  TestApp t;
  bool show_button = true;
  int built = 0;
  std::optional<TestWindow> w;
  TipFixture() {
    w.emplace(open_fn(t, {300, 200}, [this](Window&, App&) {
      auto root = div().id("root").size_full();
      if (show_button)
        root = std::move(root).child(div().id("btn").w(px(100)).h(px(40)).tooltip([this](Window&, App& app) {
          ++built;
          return tooltip_view(app.insert_entity(FnView{[](Window&, App&) {
            return AnyElement(div().id("tip").w(px(50)).h(px(20)).bg(rgb(0x222222)));
          }}));
        }));
      return AnyElement(std::move(root));
    }));
  }
};

TEST(Tooltip, ShowsAfterTheDelayAtThePointer) {
  TipFixture f;
  f.w->move_mouse_to(Point{30, 10});
  f.t.advance_clock(TOOLTIP_DELAY - 1ms);
  EXPECT_FALSE(f.w->exists("tip"));
  f.t.advance_clock(1ms);
  EXPECT_EQ(f.built, 1);
  // The box sits 1 px right of and below the pointer at (30, 10).
  EXPECT_EQ(f.w->bounds("tip"), (Bounds{31, 11, 50, 20}));
  // Never hit-tested: the button stays hovered under the tooltip.
  f.w->move_mouse_to(Point{40, 15});
  EXPECT_FALSE(f.w->is_hovered("tip"));
  EXPECT_TRUE(f.w->is_hovered("btn"));
  // Once shown, the tooltip stays put and does not follow the pointer.
  EXPECT_EQ(f.w->bounds("tip"), (Bounds{31, 11, 50, 20}));
}

TEST(Tooltip, HidesAndRestarts) {
  struct Case {
    const char* name;
    std::function<void(TipFixture&)> act;
  };
  const Case cases[] = {
      {"pointer leaves", [](TipFixture& f) { f.w->move_mouse_to(Point{200, 150}); }},
      {"mouse press", [](TipFixture& f) { f.w->mouse_down_at(Point{30, 10}); }},
      {"element gone", [](TipFixture& f) {
         f.show_button = false;
         f.w->window().refresh();
         f.t.run_until_parked();
       }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    TipFixture f;
    f.w->move_mouse_to(Point{30, 10});
    f.t.advance_clock(TOOLTIP_DELAY);
    ASSERT_TRUE(f.w->exists("tip"));
    c.act(f);
    f.t.run_until_parked();
    EXPECT_FALSE(f.w->exists("tip"));
  }
  // Moving before the delay ends starts it again.
  TipFixture f;
  f.w->move_mouse_to(Point{30, 10});
  f.t.advance_clock(300ms);
  f.w->move_mouse_to(Point{35, 12});
  // 600 ms have passed since the first move but only 300 since the second.
  f.t.advance_clock(300ms);
  EXPECT_FALSE(f.w->exists("tip"));
  f.t.advance_clock(200ms);
  // Now 500 ms after the second move, and placed from that position: (35, 12) plus 1 px each way.
  EXPECT_EQ(f.w->bounds("tip"), (Bounds{36, 13, 50, 20}));
}

}  // namespace
