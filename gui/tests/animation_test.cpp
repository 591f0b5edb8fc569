// One-shot animations: progress on the injected clock, easing, animation frames, restart.
#include <gtest/gtest.h>

#include "animation.h"
#include "support/test_util.h"

using namespace gui_test;
using namespace std::chrono_literals;

namespace {

// Runs a 160 ms animation whose progress is used directly as a box's opacity, so reading the
// opacity back shows the eased progress. The window's builder reads the fixture's fields on each
// build, so a test that changes one must refresh and run until parked before the change shows.
// Time moves only through advance_clock.
struct AnimFixture {
  TestApp t;
  bool shown = true;
  Easing ease = easing::linear;
  // Declared last, so it is destroyed before the app and the fields its builder reads through
  // this.
  std::optional<TestWindow> w;
  AnimFixture() {
    w.emplace(open_fn(t, {200, 200}, [this](Window&, App&) {
      auto root = div().id("root").size_full();
      if (shown)
        root = std::move(root).child(animate(div().id("box").size(px(20)).bg(rgb(0x000000)), "fade",
                                             Animation{160ms, ease}, [](Div d, float t) { return std::move(d).opacity(t); }));
      return AnyElement(std::move(root));
    }));
  }
  float opacity() {
    for (const auto& e : w->window().elements())
      if (e.id.path.back().name == "box") return e.opacity;
    // Outside the opacity range, so a missing box cannot pass for a transparent one.
    return -1;
  }
};

TEST(Animation, ProgressFollowsTheClock) {
  struct Case {
    const char* name;
    Easing ease;
    Duration at;
    float opacity;
  };
  // For the cubic case 48 / 160 = 0.3, which gives 1 - 0.7^3 = 0.657.
  const Case cases[] = {
      {"start", easing::linear, 0ms, 0.f},
      {"half way", easing::linear, 80ms, 0.5f},
      {"done", easing::linear, 160ms, 1.f},
      {"past the end stays at 1", easing::linear, 480ms, 1.f},
      {"ease out cubic at a quarter", easing::ease_out_cubic, 48ms, 1 - 0.7f * 0.7f * 0.7f},
      {"ease in out at the middle", easing::ease_in_out, 80ms, 0.5f},
  };
  for (const auto& c : cases) {
    AnimFixture f;
    f.ease = c.ease;
    // The constructor opened the window with linear easing; this makes the builder pick up the
    // case's own.
    f.w->window().refresh();
    f.t.run_until_parked();
    f.t.advance_clock(c.at);
    EXPECT_NEAR(f.opacity(), c.opacity, 1e-5) << c.name;
  }
}

TEST(Animation, StopsAskingForFramesWhenDone) {
  AnimFixture f;
  f.t.advance_clock(160ms);
  uint64_t frames = f.w->frame_count();
  f.t.advance_clock(500ms);
  EXPECT_EQ(f.w->frame_count(), frames);
  EXPECT_FALSE(f.w->window().animation_frame_requested());
}

TEST(Animation, RestartsAfterAnAbsentFrame) {
  AnimFixture f;
  f.t.advance_clock(160ms);
  EXPECT_EQ(f.opacity(), 1.f);
  // One frame without the box is enough to forget the finished run.
  f.shown = false;
  f.w->window().refresh();
  f.t.run_until_parked();
  f.shown = true;
  f.w->window().refresh();
  f.t.run_until_parked();
  EXPECT_EQ(f.opacity(), 0.f);
  f.t.advance_clock(32ms);
  // 32 of 160 ms counted from the reappearance, not from the first run.
  EXPECT_NEAR(f.opacity(), 0.2f, 1e-5);
}

}  // namespace
