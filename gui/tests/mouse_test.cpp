// Mouse dispatch: phases, occlusion, propagation, _out listeners, clicks and cursors.
#include <gtest/gtest.h>

#include "support/test_util.h"

using namespace gui_test;
using namespace std::chrono_literals;

namespace {

using Log = std::vector<std::string>;

// The handler keeps a reference to the log, which must outlive every dispatch that reaches it; the
// text and the stop flag are copied.
MouseHandler<MouseDownEvent> logger(Log& log, std::string what, bool stop = false) {
  return [&log, what, stop](const MouseDownEvent&, Window& w, App&) {
    log.push_back(what);
    // Stopping comes after the entry is written, so the listener that stops is the last one in the
    // log.
    if (stop) w.stop_propagation();
  };
}

struct DispatchCase {
  const char* name;
  bool overlay;       // an occluding overlay above the inner box
  bool inner_stops;   // the inner capture listener stops propagation
  Point at;
  Log expected;
};

// Capture runs in paint order and bubble in the reverse. The canvas is painted after the inner
// box, so its window listener captures after the inner one and bubbles before it. A down-out entry
// appears among the capture entries, and also when the point lies in the inner box but an overlay
// covers it.
TEST(Mouse, DispatchOrderTable) {
  const DispatchCase cases[] = {
      {"nested, both phases", false, false, {25, 25},
       {"outer capture", "inner capture", "window capture", "window bubble", "inner bubble", "outer bubble"}},
      {"only the outer box under the pointer", false, false, {75, 75},
       {"outer capture", "inner down-out", "window capture", "window bubble", "outer bubble"}},
      {"stop propagation in capture ends everything", false, true, {25, 25}, {"outer capture", "inner capture"}},
      {"an occluding overlay hides everything below", true, false, {25, 25},
       {"inner down-out", "window capture", "overlay bubble", "window bubble"}},
  };
  // Each row gets a fresh app and log, so no listener or entry carries over.
  for (const auto& c : cases) {
    TestApp t;
    Log log;
    auto w = open_fn(t, {200, 200}, [&](Window&, App&) {
      auto outer = div().id("outer").relative().size(px(100))
                       .capture_mouse_down(MouseButton::Any, logger(log, "outer capture"))
                       .on_mouse_down(MouseButton::Any, logger(log, "outer bubble"))
                       .child(div().id("inner").size(px(50))
                                  .capture_mouse_down(MouseButton::Any, logger(log, "inner capture", c.inner_stops))
                                  .on_mouse_down(MouseButton::Left, logger(log, "inner bubble"))
                                  .on_mouse_down_out(logger(log, "inner down-out")))
                       .child(canvas([](Bounds, Window&, App&) {},
                                     [&](Bounds, Window& win, App&) {
                                       // Registered while the canvas paints, which gives it its
                                       // place in the order. It is tied to no box, so it still
                                       // runs when the overlay hides the outer one.
                                       win.on_mouse_event<MouseDownEvent>(
                                           [&](const MouseDownEvent&, DispatchPhase p, Window&, App&) {
                                             log.push_back(p == DispatchPhase::Capture ? "window capture" : "window bubble");
                                           });
                                     }));
      // Added as the last child, so it is painted above the inner box and the canvas; the zero
      // inset stretches it over all of the outer box.
      if (c.overlay)
        outer = std::move(outer).child(div().id("overlay").absolute().inset(px(0)).occlude().on_mouse_down(
            MouseButton::Any, logger(log, "overlay bubble")));
      return AnyElement(std::move(outer));
    });
    w.mouse_down_at(c.at);
    EXPECT_EQ(log, c.expected) << c.name;
  }
}

TEST(Mouse, ClickCountsAgainstTimeAndDistance) {
  TestApp t;
  std::vector<int> counts;
  auto w = open_fn(t, {200, 200}, [&](Window&, App&) {
    return AnyElement(div().id("area").size_full().on_mouse_down(MouseButton::Left, [&](const MouseDownEvent& e, Window&, App&) {
      counts.push_back(e.click_count);
    }));
  });
  struct Step {
    std::chrono::milliseconds wait;
    Point at;
    int expected;
  };
  // The wait passes before the step's press. From (10, 10) to (12, 13) is about 3.6 px, so the
  // third press still counts up. After a reset the count begins again at 1, and the last row shows
  // that a wait of exactly 500 ms still makes a double click, while 600 ms does not.
  const Step steps[] = {{0ms, {10, 10}, 1}, {100ms, {10, 10}, 2}, {100ms, {12, 13}, 3},  // within 4 px
                        {600ms, {12, 13}, 1},                                           // too late
                        {100ms, {30, 13}, 1},                                           // too far
                        {500ms, {30, 13}, 2}};
  for (const auto& s : steps) {
    t.advance_clock(s.wait);
    w.mouse_down_at(s.at);
    w.mouse_up_at(s.at);
  }
  std::vector<int> expected;
  for (const auto& s : steps) expected.push_back(s.expected);
  EXPECT_EQ(counts, expected);
}

TEST(Mouse, ClickNeedsPressAndReleaseOnTheSameElement) {
  TestApp t;
  Log log;
  auto w = open_fn(t, {200, 100}, [&](Window&, App&) {
    // The click handler keeps the id as a bare pointer, which holds because the callers pass
    // string literals.
    auto clickable = [&](const char* id) {
      return div().id(id).size(px(50)).on_click([&log, id](const ClickEvent&, Window&, App&) { log.push_back(id); });
    };
    return AnyElement(div().flex().child(clickable("a")).child(clickable("b")));
  });
  // The press lands on one box and the release on its neighbour, so neither may report a click.
  // The clicks that follow also show that the broken pair leaves nothing behind: each adds just
  // one entry.
  w.mouse_down("a");
  w.mouse_up("b");
  EXPECT_TRUE(log.empty());
  w.click("b");
  w.click("a");
  EXPECT_EQ(log, (Log{"b", "a"}));
}

TEST(Mouse, ActiveStyleWhileThePrimaryButtonIsHeld) {
  TestApp t;
  auto w = open_fn(t, {100, 100}, [](Window&, App&) {
    return AnyElement(div().id("b").size(px(40)).bg(rgb(0x00FF00)).active([](StyleRefinement& s) { s.bg(rgb(0xFF0000)); }));
  });
  w.mouse_down_at(Point{10, 10});
  // Pixels read as red, green, blue, alpha from the high byte down, so this is opaque red.
  EXPECT_EQ(pixel(w.image(), 10, 10), 0xFF0000FFu);
  // The last number of the element's row is its pressed state; the test of a lost release expects
  // it to fall back to 0.
  EXPECT_NE(w.dump().find("b  0 0 40 40  1 1 1"), std::string::npos) << w.dump();
  w.mouse_up_at(Point{10, 10});
  EXPECT_EQ(pixel(w.image(), 10, 10), 0x00FF00FFu);
}

TEST(Mouse, CursorComesFromTheTopmostHoveredHitboxWithOne) {
  TestApp t;
  auto w = open_fn(t, {200, 200}, [](Window&, App&) {
    return AnyElement(div().id("outer").size(px(100)).cursor(CursorStyle::PointingHand)
                          .child(div().id("inner").size(px(50)).cursor(CursorStyle::IBeam)));
  });
  struct Row {
    Point at;
    CursorStyle expected;
  };
  // The first point lies in both boxes and the inner one, painted above, wins. The second lies
  // only in the outer box, the third in neither, which leaves the default arrow.
  const Row rows[] = {{{25, 25}, CursorStyle::IBeam}, {{75, 75}, CursorStyle::PointingHand}, {{150, 150}, CursorStyle::Arrow}};
  for (const auto& r : rows) {
    w.move_mouse_to(r.at);
    EXPECT_EQ(w.cursor(), r.expected) << r.at;
  }
}

TEST(Mouse, HoverListenersAndExit) {
  TestApp t;
  Log log;
  auto w = open_fn(t, {200, 200}, [&](Window&, App&) {
    return AnyElement(div().id("h").size(px(50)).on_hover([&](bool on, Window&, App&) { log.push_back(on ? "enter" : "leave"); }));
  });
  w.move_mouse_to(Point{10, 10});
  // A move within the box adds no second "enter"; listeners hear changes only.
  w.move_mouse_to(Point{20, 20});
  // Leaving the window must end the hover although no move to a point outside the box was seen.
  w.mouse_exit();
  EXPECT_EQ(log, (Log{"enter", "leave"}));
  EXPECT_FALSE(w.is_hovered("h"));
}

// The layout moves under a still pointer (a card taken out of a grid): the next move reports
// the change, whichever way it went.
TEST(Mouse, HoverFollowsALayoutThatMovedUnderAStillPointer) {
  TestApp t;
  Log log;
  // Read by reference at each render, so a new value moves the box in the next drawn frame.
  float left = 0;
  auto w = open_fn(t, {200, 200}, [&](Window&, App&) {
    return AnyElement(div().relative().size(px(200)).child(
        div().id("h").absolute().top(px(0)).left(px(left)).size(px(50)).on_hover(
            [&](bool on, Window&, App&) { log.push_back(on ? "enter" : "leave"); })));
  });
  w.move_mouse_to(Point{10, 10});
  // The box now spans x = 100 to 150 while the pointer is still near 10, so the next move has to
  // report "leave".
  left = 100;
  w.draw();
  w.move_mouse_to(Point{12, 12});
  EXPECT_EQ(log, (Log{"enter", "leave"}));
  left = 0;
  w.draw();
  w.move_mouse_to(Point{14, 14});
  // The box is back under the pointer and the move before this one reported it; this one must not
  // do so again.
  w.move_mouse_to(Point{16, 16});
  EXPECT_EQ(log, (Log{"enter", "leave", "enter"}));
}

TEST(Mouse, LostReleaseEndsAtTheNextMoveWithoutTheButton) {
  TestApp t;
  auto w = open_fn(t, {100, 100}, [](Window&, App&) {
    return AnyElement(div().id("b").size(px(40)).active([](StyleRefinement& s) { s.opacity(0.5f); }));
  });
  w.mouse_down_at(Point{10, 10});
  EXPECT_NE(w.dump().find(" 1 1\n"), std::string::npos);
  // No release is sent. The move carries no pressed button, and from that the window has to
  // conclude that the button went up unseen.
  w.window().dispatch_input(MouseMoveEvent{Point{11, 11}, std::nullopt, {}});
  t.run_until_parked();
  EXPECT_NE(w.dump().find(" 1 0\n"), std::string::npos) << w.dump();
}

}  // namespace

namespace {

TEST(Mouse, BlockMouseExceptScrollLetsWheelEventsThrough) {
  TestApp t;
  Log log;
  auto w = open_fn(t, {200, 200}, [&](Window&, App&) {
    return AnyElement(div().relative().size(px(200))
                          .child(div().id("list").h(px(100)).overflow_y_scroll()
                                     .on_mouse_down(MouseButton::Any, logger(log, "list down"))
                                     .child(div().id("content").h(px(400))))
                          .child(div().id("bar").absolute().inset(px(0)).block_mouse_except_scroll()));
  });
  // The bar covers the list completely and is painted above it, so the press must stop there.
  w.mouse_down_at(Point{50, 50});
  EXPECT_TRUE(log.empty());
  // One line down scrolls by 20 px, which puts the content's top at -20. The list has room for it:
  // 400 px of content in a height of 100.
  w.window().dispatch_input(ScrollWheelEvent{Point{50, 50}, Lines{0, -1}, {}});
  t.run_until_parked();
  EXPECT_FLOAT_EQ(w.bounds("content")->origin.y, -20);
}

TEST(Mouse, HitboxesAreClippedByTheContentMask) {
  TestApp t;
  Log log;
  auto w = open_fn(t, {200, 200}, [&](Window&, App&) {
    return AnyElement(div().size(px(50)).overflow_hidden().child(
        div().id("wide").w(px(150)).h(px(20)).on_mouse_down(MouseButton::Any, logger(log, "wide down"))));
  });
  // The point is inside the element's own 150 px but past the parent's 50 px, and only the part
  // left by the clip may be hit.
  w.mouse_down_at(Point{100, 10});  // outside the clip
  EXPECT_TRUE(log.empty());
  w.mouse_down_at(Point{40, 10});
  EXPECT_EQ(log, Log{"wide down"});
}

}  // namespace

namespace {

TEST(Mouse, TransparentElementsStillTakeClicks) {
  TestApp t;
  Log log;
  auto w = open_fn(t, {100, 100}, [&](Window&, App&) {
    return AnyElement(div().opacity(0).child(
        div().id("ghost").size(px(40)).bg(rgb(0x000000)).on_click([&](const ClickEvent&, Window&, App&) { log.push_back("click"); })));
  });
  // The parent's zero opacity leaves the scene without a single item, yet the child's hitbox stays
  // and takes the click.
  w.click("ghost");
  EXPECT_EQ(log, Log{"click"});
  EXPECT_EQ(w.window().scene().size(), 0u);
}

}  // namespace
