/*
 * Steps the sidebar's springs, fades, drawers and leaving rows by hand with fixed time steps,
 * without a window or a clock. For springs, fades and row effects a step returns true while
 * something still moves; a leaving row's step returns true while the row is to be kept, and a
 * drawer reports its end through done. Loops that wait for an end have a cap, so a motion that
 * never rests fails a check instead of hanging the run.
 */
#include "sidebar/motion.h"

#include <gtest/gtest.h>

#include <limits>

namespace motion_test {

using namespace sidebar_drag;

TEST(Springs, RestStaysAndGlidesSettle) {
  Spring s = Spring::at({18, 62, 200});
  EXPECT_FALSE(s.step(1.f / 120));
  EXPECT_EQ(s.x, (std::array<float, 3>{18, 62, 200}));

  // A glide overshoots its target by about 2 % and settles in about half a second.
  Spring g = Spring::at({0, 0, 0});
  g.target = {0, 100, 0};
  float peak = 0;
  int frames = 0;
  while (g.step(1.f / 60) && frames < 600) {
    peak = std::max(peak, g.x[1]);
    ++frames;
  }
  EXPECT_GT(peak, 101.f);
  EXPECT_LT(peak, 103.5f);
  // Exact equality holds because a spring that comes to rest lands on its target, leaving no
  // remainder.
  EXPECT_EQ(g.x[1], 100.f);
  EXPECT_GT(frames, 20);
  EXPECT_LT(frames, 60);
}

TEST(Fades, RestAndSnap) {
  Fade rest{0.4f, 0, 0.4f, 260, 30};
  Fade before = rest;
  EXPECT_FALSE(rest.step(0.016f));
  EXPECT_EQ(rest.x, before.x);
  EXPECT_EQ(rest.stiffness, before.stiffness);

  // So close and so slow counts as arrived: value and speed both become exactly 0, and the step
  // reports rest.
  Fade near{0.001f, 0.01f, 0, 260, 30};
  EXPECT_FALSE(near.step(0.016f));
  EXPECT_EQ(near.x, 0.f);
  EXPECT_EQ(near.v, 0.f);

  // A leaving row's fade drops below 0.01 in about a quarter of a second.
  Fade leave{1, 0, 0, 900, 60};
  float t = 0;
  while (leave.x > 0.01f && t < 1) {
    leave.step(1.f / 120);
    t += 1.f / 120;
  }
  EXPECT_GT(t, 0.15f);
  EXPECT_LT(t, 0.35f);
}

TEST(Fades, BounceKickGrowsTheIconAndRests) {
  RowFx fx;
  // The kick adds speed and leaves the value alone, so the icon grows only from the next step on.
  // The value swings about 1: up by 8 to 13 %, then below 1 before it rests.
  fx[RowFx::Bounce].v += 4.5f;
  float peak = 1, low = 1, t = 0;
  while (fx.step(1.f / 120) && t < 2) {
    peak = std::max(peak, fx[RowFx::Bounce].x);
    low = std::min(low, fx[RowFx::Bounce].x);
    t += 1.f / 120;
  }
  EXPECT_GT(peak, 1.08f);
  EXPECT_LT(peak, 1.13f);
  EXPECT_LT(low, 1.f);
  EXPECT_LT(t, 0.8f);
}

// Runs a drawer at 1/120 s steps until done; returns (elapsed, height at the last step before done).
struct DrawerRun {
  float elapsed;
  float before_done;
  float height;
};
// Takes the drawer by value, so the case it came from stays unstepped and can be used again.
DrawerRun run(Drawer d, float room, float full) {
  float before = d.height;
  int guard = 0;
  while (!d.done && guard++ < 1000) {
    // Noted ahead of each step, so after the loop it is the height one step before the end. That
    // makes a final jump visible, such as 100 to 310.
    before = d.height;
    d.step(1.f / 120, room, full);
  }
  return {d.elapsed, before, d.height};
}

TEST(Drawers, DurationsAndHeights) {
  struct Case {
    const char* name;
    Drawer d;
    float room, full;
    float duration;        // expected *duration
    float before_done;     // height just before the end (-1: not checked)
    float end;             // height when done
  };
  const float inf = std::numeric_limits<float>::infinity();
  const Case cases[] = {
      {"ten rows, room 100: opens to 100, then jumps to all", Drawer{}, 100, 310, 0.16871f, 100, 310},
      {"ten rows, room 400: straight to 310", Drawer{}, 400, 310, 0.25f, -1, 310},
      {"no rows", Drawer{}, inf, 0, 0.15f, 0, 0},
      {"closing two rows from 62", Drawer{.height = 62, .open = false}, 62, 62, 0.1232f, -1, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The duration is read from a separate copy after one step, so that run() below still starts
    // at time zero.
    Drawer first = c.d;
    first.step(1.f / 120, c.room, c.full);
    ASSERT_TRUE(first.duration);
    EXPECT_NEAR(*first.duration, c.duration, 1e-4);
    DrawerRun r = run(c.d, c.room, c.full);
    // The end can only be noticed on a whole step: 0.16871 s is 20.2 steps, so that drawer
    // finishes on step 21, at 0.175 s. Hence the tolerance of one step.
    EXPECT_NEAR(r.elapsed, c.duration, 1.f / 120 + 1e-4);
    if (c.before_done >= 0) {
      EXPECT_LE(r.before_done, c.before_done + 1e-3);
    }
    EXPECT_FLOAT_EQ(r.height, c.end);
  }
}

TEST(Drawers, NoRowsIsDoneAfterItsShortestTime) {
  Drawer d;
  // With nothing to show, the drawer still takes 0.15 s: not done after 0.1, done once 0.05 more
  // is added.
  d.step(0.1f, 500, 0);
  EXPECT_FALSE(d.done);
  d.step(0.05f, 500, 0);
  EXPECT_TRUE(d.done);
  EXPECT_EQ(d.height, 0.f);
}

TEST(Leavers, RemovedWhenTheFadeRestsOrIsFaint) {
  // Already at its target of 0.5 with no speed, so the row goes although it is half visible.
  Leaving at_rest{Row{}, Spring::at({0, 0, 0}), Fade{0.5f, 0, 0.5f, 900, 60}};
  EXPECT_FALSE(at_rest.step(1.f / 120));
  Leaving fading{Row{}, Spring::at({0, 0, 0}), Fade{1, 0, 0, 900, 60}};
  EXPECT_TRUE(fading.step(1.f / 120));
  // Just above 0.01 and falling, so a single step is enough to drop the row.
  Leaving faint{Row{}, Spring::at({0, 0, 0}), Fade{0.011f, -1, 0, 900, 60}};
  EXPECT_FALSE(faint.step(1.f / 120));
}

TEST(SidebarDragState, ResetForgetsRowAnimationOnly) {
  SidebarDrag s;
  s.springs["a"] = Spring{};
  s.fx["a"] = RowFx{};
  s.rows.push_back(Row{});
  s.leaving["b"] = Leaving{};
  s.pill_id = "a";
  s.drawers.push_back(Drawer{});
  s.pending.push_back(PendingMove{"a", std::nullopt, std::nullopt, 1});
  s.drag = Drag{};
  s.saving = true;
  // Clears what belongs to drawing rows and leaves was_reset set as a mark. The drag, the pending
  // move and the saving flag must survive, since they describe work still under way.
  s.reset();
  EXPECT_TRUE(s.springs.empty() && s.fx.empty() && s.rows.empty() && s.leaving.empty() && s.drawers.empty());
  EXPECT_FALSE(s.pill_id);
  EXPECT_TRUE(s.was_reset);
  EXPECT_EQ(s.pending.size(), 1u);
  EXPECT_TRUE(s.drag);
  EXPECT_TRUE(s.saving);
}

TEST(Shadows, FadedScalesAlphaOnly) {
  std::vector<gui::BoxShadow> in{{gui::hsla(0, 0, 0, 0.12f), {0, 12}, 32, 0}, {gui::hsla(0, 0, 0, 0.05f), {0, 1}, 4, 1}};
  struct Case {
    float factor, scale;
  };
  // The factor is held to 0..1: 2 acts as 1 and -1 as 0, while 0.5 turns an alpha of 0.12 into
  // 0.06.
  for (Case c : {Case{0.5f, 0.5f}, Case{2, 1}, Case{-1, 0}}) {
    auto out = faded(in, c.factor);
    for (size_t i = 0; i < in.size(); ++i) {
      EXPECT_FLOAT_EQ(out[i].color.a, in[i].color.a * c.scale);
      EXPECT_EQ(out[i].offset, in[i].offset);
      EXPECT_EQ(out[i].blur, in[i].blur);
      EXPECT_EQ(out[i].spread, in[i].spread);
    }
  }
}

}  // namespace motion_test
