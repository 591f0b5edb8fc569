// Redraw rules, ids and per-id state, hover, group hover and scrolling.
#include <gtest/gtest.h>

#include <future>

#include "support/test_util.h"

using namespace gui_test;

namespace {

struct Model {
  int value = 0;
};

struct Shown {
  Entity<Model> model;
  AnyElement render(Window&, EntityCx<Shown>& cx) {
    int v = model.read(cx.app()).value;
    return div().id("shown").w(px(10 + v)).h(px(10));
  }
};

TEST(Redraw, OnlyTheWindowThatReadTheEntityDraws) {
  TestApp t;
  auto m = t.app().insert_entity(Model{});
  auto a = t.open_window<Shown>({200, 100}, [m](Window&, App& app) { return app.insert_entity(Shown{m}); });
  auto b = open_fn(t, {200, 100}, [](Window&, App&) { return AnyElement(div().id("other").size(px(5))); });
  uint64_t fa = a.frame_count(), fb = b.frame_count();
  m.update(t, [](Model& v, EntityCx<Model>& cx) {
    v.value = 5;
    cx.notify();
  });
  t.run_until_parked();
  EXPECT_EQ(a.frame_count(), fa + 1);
  EXPECT_EQ(b.frame_count(), fb);
  EXPECT_FLOAT_EQ(a.bounds("shown")->size.w, 15);
  // At rest: no frames at all.
  t.run_until_parked();
  t.advance_clock(std::chrono::seconds(1));
  EXPECT_EQ(a.frame_count(), fa + 1);
  EXPECT_EQ(b.frame_count(), fb);
}

// Input draws its frame at the event loop's next turn; input that held the window long draws
// one turn later, so that what the window system asked meanwhile is answered between the two.
TEST(Redraw, SlowInputDrawsAfterOneMoreTurnOfTheLoop) {
  struct Case {
    const char* name;
    Duration handling;
    int turns;
  };
  const Case cases[] = {{"quick", std::chrono::milliseconds(1), 1},
                        {"slow", App::SLOW_INPUT + std::chrono::milliseconds(20), 2}};
  for (const Case& c : cases) {
    TestApp t;
    auto m = t.app().insert_entity(Model{});
    auto a = t.open_window<Shown>({200, 100}, [m](Window&, App& app) { return app.insert_entity(Shown{m}); });
    t.run_until_parked();
    const uint64_t before = a.frame_count();
    t.app().from_platform(
        [&] {
          m.update(t, [](Model& v, EntityCx<Model>& cx) {
            v.value = 5;
            cx.notify();
          });
          t.platform().clock_.advance(c.handling);
        },
        true);
    int turns = 0;
    while (a.frame_count() == before && t.platform().run_one()) ++turns;
    EXPECT_EQ(turns, c.turns) << c.name;
    EXPECT_EQ(a.frame_count(), before + 1) << c.name;
    EXPECT_FLOAT_EQ(a.bounds("shown")->size.w, 15) << c.name;
  }
}

// A window whose frames each take `cost` to build; a slow one is presented from a later turn.
static auto open_costly(TestApp& t, const Duration& cost) {
  auto w = open_fn(t, {200, 100}, [&t, &cost](Window&, App&) {
    t.platform().clock_.advance(cost);
    return AnyElement(div().size_full());
  });
  w.surface().presents_later_ = true;
  return w;
}

// A frame that took long to build is presented from a later turn of the event loop, so that the
// window answers what came meanwhile (a ping, the next key); a quick frame is presented at once.
// A frame drawn again before its turn is not presented: the newer one is, once.
TEST(Redraw, ASlowFrameIsPresentedFromALaterTurnOfTheLoop) {
  const Duration quick = std::chrono::milliseconds(1), slow = Window::SLOW_FRAME + std::chrono::milliseconds(1);
  TestApp t;
  Duration cost{};
  auto w = open_costly(t, cost);
  // Input whose frame takes `c` to build; runs the loop until that frame is drawn.
  auto draw = [&](Duration c) {
    const uint64_t frames = w.frame_count();
    cost = c;
    t.app().from_platform([&] { w.window().refresh(); }, true);
    while (w.frame_count() == frames && t.platform().run_one()) {
    }
    ASSERT_EQ(w.frame_count(), frames + 1);
  };

  uint64_t presents = w.surface().presents_;
  draw(quick);
  EXPECT_EQ(w.surface().presents_, presents + 1) << "a quick frame is presented at once";
  EXPECT_EQ(w.window().presented_frame(), w.frame_count());

  presents = w.surface().presents_;
  draw(slow);
  EXPECT_EQ(w.surface().presents_, presents) << "a slow frame waits for a later turn";
  EXPECT_LT(w.window().presented_frame(), w.frame_count());
  std::optional<uint64_t> presents_when_answered;
  t.app().post([&](App&) { presents_when_answered = w.surface().presents_; });
  t.run_until_parked();
  EXPECT_EQ(presents_when_answered, presents) << "what came after the frame is answered before its present";
  EXPECT_EQ(w.surface().presents_, presents + 1);
  EXPECT_EQ(w.window().presented_frame(), w.frame_count());

  presents = w.surface().presents_;
  draw(slow);
  draw(quick);
  t.run_until_parked();
  EXPECT_EQ(w.surface().presents_, presents + 1) << "the frame drawn again before its turn is not presented";
  EXPECT_EQ(w.window().presented_frame(), w.frame_count());

  // A window that goes before the turn of its present.
  draw(slow);
  w.window().remove();
  t.run_until_parked();
}

// A step asked to follow the next present runs in a turn after the present of a frame drawn from
// then on, never inside it: not after the present of a frame drawn before it was asked for (a slow
// frame presented late), and without any present (a hidden window) once the wait is over.
TEST(Redraw, AStepAfterTheNextPresentFollowsAFrameDrawnFromThen) {
  const Duration slow = Window::SLOW_FRAME + std::chrono::milliseconds(1);
  TestApp t;
  Duration cost{};
  auto w = open_costly(t, cost);
  struct Ran {
    uint64_t presented, presents;
  };
  std::optional<Ran> ran;
  auto ask = [&] {
    ran.reset();
    w.window().after_next_present([&](App&) { ran = Ran{w.window().presented_frame(), w.surface().presents_}; });
  };

  // A quick frame: drawn and presented in one turn, the step in the next.
  uint64_t from = w.frame_count() + 1;
  ask();
  w.draw();
  EXPECT_EQ(w.window().presented_frame(), from);
  EXPECT_FALSE(ran) << "not inside the present";
  t.run_until_parked();
  ASSERT_TRUE(ran);
  EXPECT_EQ(ran->presented, from);

  // A slow frame drawn before the step is asked for is presented late: the step waits for the
  // frame drawn after it.
  cost = slow;
  t.app().from_platform([&] { w.window().refresh(); }, true);
  const uint64_t drawn = w.frame_count();
  while (w.frame_count() == drawn && t.platform().run_one()) {
  }
  ASSERT_LT(w.window().presented_frame(), w.frame_count());
  from = w.frame_count() + 1;
  const uint64_t presents = w.surface().presents_;
  ask();
  t.run_until_parked();
  ASSERT_TRUE(ran);
  EXPECT_GE(ran->presented, from);
  EXPECT_GT(ran->presents, presents + 1) << "the late present of the earlier frame was not the one";

  // No present comes: the step runs once the wait is over, and once only.
  cost = {};
  ask();
  const uint64_t frames = w.frame_count();
  auto wait = [&](Duration d) {
    t.platform().clock_.advance(d);
    t.platform().fire_timers_due(t.now());
    while (t.platform().run_one()) {
    }
  };
  wait(Window::AFTER_PRESENT_WAIT - std::chrono::milliseconds(1));
  EXPECT_FALSE(ran);
  wait(std::chrono::milliseconds(1));
  ASSERT_TRUE(ran);
  EXPECT_EQ(w.frame_count(), frames) << "no frame was drawn meanwhile";
  ran.reset();
  t.run_until_parked();
  EXPECT_FALSE(ran) << "the frame drawn later does not run it again";
}

// Work on another thread that gives way to input waits from the input until its frame is
// drawn (or until no frame is needed), and never while the main thread waits for it.
TEST(Redraw, BackgroundWorkGivesWayUntilTheInputsFrameIsDrawn) {
  using namespace std::chrono_literals;
  TestApp t;
  auto m = t.app().insert_entity(Model{});
  auto a = t.open_window<Shown>({200, 100}, [m](Window&, App& app) { return app.insert_entity(Shown{m}); });
  t.run_until_parked();
  InputGate& gate = *t.app().input_gate();
  auto key = [&](bool changes) {
    t.app().from_platform(
        [&] {
          EXPECT_TRUE(gate.busy());
          if (changes) m.update(t, [](Model& v, EntityCx<Model>& cx) {
              ++v.value;
              cx.notify();
            });
        },
        true);
  };
  // Gives way on a thread of its own; true when the wait ended before the time allowed.
  auto giving_way = [&gate] {
    return std::async(std::launch::async, [&gate] { return gate.give_way(60s) < 30s; });
  };

  key(false);
  EXPECT_FALSE(gate.busy()) << "nothing to draw";
  key(true);
  EXPECT_TRUE(gate.busy());
  EXPECT_EQ(gate.give_way(60s), Duration::zero()) << "the main thread never waits";
  auto waiting = giving_way();
  const uint64_t before = a.frame_count();
  t.run_until_parked();
  EXPECT_EQ(a.frame_count(), before + 1);
  EXPECT_FALSE(gate.busy());
  EXPECT_TRUE(waiting.get());

  key(true);
  waiting = giving_way();
  gate.main_waits(true);
  EXPECT_TRUE(waiting.get()) << "let through while the main thread waits";
  gate.main_waits(false);
  t.run_until_parked();
}

TEST(Redraw, AnimationFrameDrawsOnceMore) {
  TestApp t;
  int frames_to_request = 1;
  auto w = open_fn(t, {100, 100}, [&](Window&, App&) {
    return AnyElement(canvas([](Bounds, Window&, App&) {},
                             [&](Bounds, Window& win, App&) {
                               if (frames_to_request > 0) {
                                 --frames_to_request;
                                 win.request_animation_frame();
                               }
                             })
                          .size_full());
  });
  uint64_t f0 = w.frame_count();
  t.run_until_parked();
  EXPECT_EQ(w.frame_count(), f0);  // waits for the tick
  t.advance_clock(std::chrono::milliseconds(16));
  EXPECT_EQ(w.frame_count(), f0 + 1);
  t.advance_clock(std::chrono::milliseconds(100));
  EXPECT_EQ(w.frame_count(), f0 + 1);
}

TEST(Redraw, NextFrameCallbackSchedulesAFrame) {
  TestApp t;
  auto w = open_fn(t, {100, 100}, [](Window&, App&) { return AnyElement(div().size_full()); });
  uint64_t f0 = w.frame_count();
  int ran = 0;
  w.window().on_next_frame([&](Window&, App&) { ++ran; });
  t.run_until_parked();
  EXPECT_EQ(ran, 1);
  EXPECT_EQ(w.frame_count(), f0 + 1);
}

struct HoverCase {
  const char* name;
  bool hover_style;
  int expected_new_frames;
};

TEST(Redraw, HoverChangeRedrawsOnlyElementsThatReactToHover) {
  const HoverCase cases[] = {{"plain element with a click listener", false, 0}, {"element with a hover style", true, 1}};
  for (const auto& c : cases) {
    TestApp t;
    bool hs = c.hover_style;
    auto w = open_fn(t, {200, 200}, [hs](Window&, App&) {
      auto d = div().id("target").size(px(50)).on_click([](const ClickEvent&, Window&, App&) {});
      if (hs) d = std::move(d).hover([](StyleRefinement& s) { s.bg(rgb(0xFF0000)); });
      return AnyElement(div().size_full().child(std::move(d)));
    });
    uint64_t f0 = w.frame_count();
    w.move_mouse_to(Point{25, 25});
    EXPECT_EQ(w.frame_count() - f0, uint64_t(c.expected_new_frames)) << c.name;
    EXPECT_TRUE(w.is_hovered("target")) << c.name;
  }
}

TEST(Ids, HoverStyleAppliesFromThePreviousFrameState) {
  TestApp t;
  auto w = open_fn(t, {100, 100}, [](Window&, App&) {
    return AnyElement(div().size_full().bg(white()).child(
        div().id("b").size(px(40)).bg(rgb(0x0000FF)).hover([](StyleRefinement& s) { s.bg(rgb(0xFF0000)); })));
  });
  EXPECT_EQ(pixel(w.image(), 20, 20), 0x0000FFFFu);
  w.move_mouse_to(Point{20, 20});
  EXPECT_EQ(pixel(w.image(), 20, 20), 0xFF0000FFu);
  w.move_mouse_to(Point{80, 80});
  EXPECT_EQ(pixel(w.image(), 20, 20), 0x0000FFFFu);
}

TEST(Ids, GroupHoverFollowsTheNearestAncestorWithThatName) {
  TestApp t;
  auto icon = [] { return div().id("icon").size(px(10)).opacity(0).group_hover("row", [](StyleRefinement& s) { s.opacity(1); }); };
  auto w = open_fn(t, {300, 300}, [&](Window&, App&) {
    return AnyElement(div().id("outer").group("row").w(px(300)).h(px(200)).child(
        div().id("inner").group("row").mt(100).w(px(100)).h(px(50)).child(icon())));
  });
  auto opacity = [&] {
    for (const auto& r : w.window().elements())
      if (r.id.path.back() == ElementId("icon")) return r.opacity;
    return -1.f;
  };
  EXPECT_EQ(opacity(), 0.f);
  w.move_mouse_to(Point{250, 20});  // over the outer row only
  EXPECT_EQ(opacity(), 0.f);
  w.move_mouse_to(Point{50, 120});  // over the inner row
  EXPECT_EQ(opacity(), 1.f);
}

// A custom element that counts how many frames in a row it has been drawn.
struct FrameCounter final : Element {
  int* out;
  explicit FrameCounter(int* o) : out(o) {}
  std::optional<ElementId> id() const override { return ElementId("counter"); }
  LayoutId request_layout(Window& w, App&) override { return w.request_layout(Style{}, {}); }
  void prepaint(Bounds, Window& w, App&) override {
    *out = w.with_element_state<int, int>(w.global_id(), [](std::optional<int> prev, Window&) {
      int n = prev.value_or(0) + 1;
      return std::pair<int, int>{n, n};
    });
  }
  void paint(Bounds, Window&, App&) override {}
};

TEST(Ids, StateIsKeyedByGlobalIdAndDroppedAfterOneAbsentFrame) {
  TestApp t;
  bool show = true;
  int count = 0;
  auto w = open_fn(t, {100, 100}, [&](Window&, App&) {
    auto root = div().id("root");
    if (show) root = std::move(root).child(div().id("a").child(FrameCounter{&count}));
    return AnyElement(std::move(root));
  });
  w.draw();
  w.draw();
  EXPECT_EQ(count, 3);
  show = false;
  w.draw();
  show = true;
  w.draw();
  EXPECT_EQ(count, 1);
  // The same local id under another parent is another state.
  int other = 0;
  auto w2 = open_fn(t, {100, 100}, [&](Window&, App&) {
    return AnyElement(div().child(div().id("a").child(FrameCounter{&count})).child(div().id("b").child(FrameCounter{&other})));
  });
  w2.draw();
  EXPECT_EQ(count, 2);
  EXPECT_EQ(other, 2);
}

TEST(Ids, ScrollOffsetPerIdSurvivesFrames) {
  TestApp t;
  auto w = open_fn(t, {200, 200}, [](Window&, App&) {
    return AnyElement(div().flex_col().size_full().child(
        div().id("list").h(px(100)).overflow_y_scroll().child(div().id("content").h(px(300)))));
  });
  EXPECT_FLOAT_EQ(w.bounds("content")->origin.y, 0);
  w.scroll_wheel("list", Lines{0, -3});  // 60 px
  EXPECT_FLOAT_EQ(w.bounds("content")->origin.y, -60);
  w.draw();
  EXPECT_FLOAT_EQ(w.bounds("content")->origin.y, -60);
  w.scroll_wheel("list", Pixels{Point{0, -1000}});
  EXPECT_FLOAT_EQ(w.bounds("content")->origin.y, -200);  // clamped at content - viewport
}

TEST(Harness, DumpListsIdentifiedElements) {
  TestApp t;
  auto w = open_fn(t, {100, 100}, [](Window&, App&) {
    return AnyElement(div().id("root").w(px(100)).child(div().id({"row", 2}).h(px(10)).opacity(0.5f)));
  });
  EXPECT_EQ(w.dump(), "root  0 0 100 10  1 0 0\nroot/row#2  0 0 100 10  0.5 0 0\n");
  EXPECT_TRUE(w.within("root").bounds({"row", 2}).has_value());
}

TEST(Harness, TextsInPaintOrderNarrowedByAncestor) {
  TestApp t;
  auto w = open_fn(t, {300, 100}, [](Window&, App&) {
    return AnyElement(div().flex().child(div().id("left").child("one").child("two")).child(div().id("right").child("three")));
  });
  EXPECT_EQ(w.texts(), (std::vector<std::string>{"one", "two", "three"}));
  EXPECT_EQ(w.texts("right"), (std::vector<std::string>{"three"}));
}

}  // namespace

namespace {

struct Badge {
  int count = 0;
  int renders = 0;
  AnyElement render(Window&, EntityCx<Badge>&) {
    ++renders;
    return div().id("badge").w(px(10.f * float(count + 1))).h(px(10));
  }
};

struct Shell {
  Entity<Badge> badge;
  AnyElement render(Window&, EntityCx<Shell>&) { return div().id("shell").flex().child(badge); }
};

TEST(Redraw, EmbeddedViewIsADependencyOfTheWindow) {
  TestApp t;
  auto badge = t.app().insert_entity(Badge{});
  auto w = t.open_window<Shell>({200, 100}, [badge](Window&, App& app) { return app.insert_entity(Shell{badge}); });
  EXPECT_FLOAT_EQ(w.within("shell").bounds("badge")->size.w, 10);
  uint64_t f0 = w.frame_count();
  badge.update(t, [](Badge& b, EntityCx<Badge>& cx) {
    b.count = 2;
    cx.notify();
  });
  t.run_until_parked();
  EXPECT_EQ(w.frame_count(), f0 + 1);
  EXPECT_FLOAT_EQ(w.bounds("badge")->size.w, 30);
  EXPECT_TRUE(w.window().depends_on(badge.id()));
}

}  // namespace

// When frames are drawn: input draws its own frame as soon as it has been handled (posted to
// the main loop, after the input already queued and before any timer), once however many
// events came; other changes ask the platform for a frame; animation frames keep their tick.
namespace frame_test {

// A bar one pixel wider for each key; while animating, every frame asks for the next one.
struct Typist {
  FocusHandle focus;
  int keys = 0;
  bool animating = false;
  AnyElement render(Window& w, EntityCx<Typist>& cx) {
    if (animating) w.request_animation_frame();
    return AnyElement(div()
                          .id("typist")
                          .track_focus(focus)
                          .size_full()
                          .on_key_down(cx.listener([](Typist& t, const KeyDownEvent&, Window&, EntityCx<Typist>& cx) {
                            ++t.keys;
                            cx.notify();
                          }))
                          .child(div().id("bar").w(px(float(1 + keys))).h(px(10))));
  }
};

struct Typing {
  TestApp t;
  Entity<Typist> view;
  TestWindow w = open();

  TestWindow open() {
    auto tw = t.open_window<Typist>({200, 100}, [this](Window&, App& app) {
      view = app.insert_entity(Typist{app.focus_handle()});
      return view;
    });
    tw.window().focus(view.read(t.app()).focus);
    t.run_until_parked();
    return tw;
  }
  gui::testing::TestWindowSurface& surface() { return w.surface(); }
  // A key pressed and released, as the platform delivers it.
  void key() {
    const KeyDownEvent down = key_down_for(*Keystroke::parse("a"));
    surface().deliver_key(down);
    surface().deliver_key(KeyUpEvent{down.keystroke});
  }
  // What the main loop runs before any timer or frame request: the posted work.
  void run_posts() {
    while (t.platform().run_one()) {
    }
  }
  float bar() { return w.bounds("bar")->size.w; }
};

struct ScheduleCase {
  const char* name;
  std::function<void(Typing&)> deliver;
  int keys;           // the bar grows by this much
  size_t posted;      // frames posted to the main loop
  uint64_t requested; // frames asked of the platform (drawn at its next update)
};

TEST(FrameScheduling, InputDrawsOnceAtOnceOtherChangesAskThePlatform) {
  const ScheduleCase cases[] = {
      {"a key that changes the view", [](Typing& f) { f.key(); }, 1, 1, 0},
      {"three keys before the main loop turns: one frame", [](Typing& f) {
         for (int i = 0; i < 3; ++i) f.key();
       }, 3, 1, 0},
      {"a key release alone changes nothing",
       [](Typing& f) { f.surface().deliver_key(KeyUpEvent{key_down_for(*Keystroke::parse("a")).keystroke}); }, 0, 0, 0},
      {"a pointer move over nothing that reacts", [](Typing& f) { f.surface().deliver(MouseMoveEvent{Point{50, 50}, std::nullopt, {}}); }, 0,
       0, 0},
      {"a change that is not input (a post)",
       [](Typing& f) {
         f.t.app().post([v = f.view](App& app) {
           v.update(app, [](Typist& t, EntityCx<Typist>& cx) {
             ++t.keys;
             cx.notify();
           });
         });
       },
       1, 0, 1},
  };
  for (const auto& c : cases) {
    Typing f;
    const uint64_t frames = f.w.frame_count(), presents = f.surface().presents_, requests = f.surface().frame_requests_;
    c.deliver(f);
    f.run_posts();
    EXPECT_EQ(f.surface().frame_requests_ - requests, c.requested) << c.name;
    EXPECT_EQ(f.w.frame_count() - frames, c.posted) << c.name << ": drawn by the posted frame, no tick needed";
    EXPECT_EQ(f.surface().presents_ - presents, c.posted) << c.name;
    // The platform's update (and any later tick) draws what was asked of it, and nothing twice.
    f.t.advance_clock(std::chrono::seconds(1));
    EXPECT_EQ(f.w.frame_count() - frames, std::max<uint64_t>(c.posted, c.requested)) << c.name;
    EXPECT_EQ(f.surface().presents_ - presents, std::max<uint64_t>(c.posted, c.requested)) << c.name;
    EXPECT_FLOAT_EQ(f.bar(), float(1 + c.keys)) << c.name;
  }
}

TEST(FrameScheduling, InputThatKeepsComingBeforeItsFrameStillDrawsEvery50Ms) {
  // Each key here costs more than the time to the next one: the posted frame never gets its
  // turn while they come, so the input draws once it has waited 50 ms.
  Typing f;
  auto& clock = static_cast<ManualClock&>(f.t.platform().clock());
  const uint64_t frames = f.w.frame_count();
  f.key();
  EXPECT_EQ(f.w.frame_count(), frames) << "the frame is posted";
  clock.advance(std::chrono::milliseconds(30));
  f.key();
  EXPECT_EQ(f.w.frame_count(), frames) << "30 ms: still waiting";
  clock.advance(std::chrono::milliseconds(30));
  f.key();
  EXPECT_EQ(f.w.frame_count(), frames + 1) << "60 ms: drawn behind the input";
  EXPECT_FLOAT_EQ(f.bar(), 4);
  f.key();
  EXPECT_EQ(f.w.frame_count(), frames + 1) << "the wait starts again";
  f.run_posts();
  EXPECT_EQ(f.w.frame_count(), frames + 2);
  EXPECT_FLOAT_EQ(f.bar(), 5);
}

TEST(FrameScheduling, AnimationFramesKeepTheirTickWhenAKeyDrawsBetween) {
  Typing f;
  f.view.update(f.t.app(), [](Typist& t, EntityCx<Typist>& cx) {
    t.animating = true;
    cx.notify();
  });
  f.t.advance_clock(std::chrono::milliseconds(16));  // a frame and a tick: the next tick is 16 ms on
  const uint64_t frames = f.w.frame_count();
  f.t.advance_clock(std::chrono::milliseconds(5));
  EXPECT_EQ(f.w.frame_count(), frames) << "between ticks, the animation waits";
  f.key();
  f.run_posts();
  EXPECT_EQ(f.w.frame_count(), frames + 1) << "the key's frame does not wait for the tick";
  EXPECT_FLOAT_EQ(f.bar(), 2);
  f.t.advance_clock(std::chrono::milliseconds(10));
  EXPECT_EQ(f.w.frame_count(), frames + 1) << "nor does it bring the animation's next frame forward";
  f.t.advance_clock(std::chrono::milliseconds(1));
  EXPECT_EQ(f.w.frame_count(), frames + 2);
}

}  // namespace frame_test
