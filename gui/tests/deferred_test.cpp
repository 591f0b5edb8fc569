// Deferred layers: priority order for paint and hits, escaping clips, taking no space.
#include <gtest/gtest.h>

#include "deferred.h"
#include "support/test_util.h"

using namespace gui_test;

namespace {

// Covers what changes when an element is deferred to a layer above the normal tree and what does
// not. Its priority decides paint and hit order, and it escapes its parent's clip. It takes no
// room in the layout, yet it starts where it was placed, and the key contexts around that place
// still apply to it.
TEST(Deferred, PriorityOrdersPaintAndHits) {
  TestApp t;
  std::vector<std::string> log;
  auto logger = [&log](std::string what) {
    // The name is captured by value, because the parameter is gone by the time the listener runs.
    return [&log, what](const MouseDownEvent&, Window&, App&) { log.push_back(what); };
  };
  auto w = open_fn(t, {200, 200}, [&](Window&, App&) {
    return AnyElement(
        div().id("root").size_full().on_mouse_down(MouseButton::Left, logger("main"))
            // Registered first but drawn above the mask.
            .child(deferred(div().id("toast").absolute().left(px(20)).top(px(20)).w(px(60)).h(px(30)).bg(rgb(0x00FF00))
                                .on_mouse_down(MouseButton::Left, logger("toast")))
                       .priority(20))
            .child(div().size(px(10)).overflow_hidden().child(
                deferred(div().id("mask").absolute().inset(px(0)).occlude().bg(rgb(0xFF0000))
                             .on_mouse_down(MouseButton::Left, logger("mask")))
                    .priority(3))));
  });
  // The mask escapes its 10 px clipping parent and covers the window.
  EXPECT_EQ(w.bounds("mask"), (Bounds{0, 0, 200, 200}));
  // At (30, 30) both layers overlap and the toast's green shows, since 20 is drawn after 3
  // whatever the order of registration. At (150, 150) only the mask covers the root.
  QImage img = w.image();
  EXPECT_EQ(pixel(img, 30, 30), 0x00FF00FFu);
  EXPECT_EQ(pixel(img, 150, 150), 0xFF0000FFu);
  w.click_at({30, 30});
  // The higher layer hears the press first and lets it through to the mask. The mask occludes, so
  // the root's "main" is not logged.
  EXPECT_EQ(log, (std::vector<std::string>{"toast", "mask"}));
  log.clear();
  w.click_at({150, 150});
  EXPECT_EQ(log, (std::vector<std::string>{"mask"}));
}

TEST(Deferred, TakesNoSpaceAndStartsWhereItStands) {
  TestApp t;
  auto w = open_fn(t, {200, 200}, [&](Window&, App&) {
    return AnyElement(div().flex_col()
                          .child(div().id("a").h(px(30)))
                          .child(deferred(div().id("pop").w(px(40)).h(px(20))))
                          .child(div().id("b").h(px(30))));
  });
  // The 30 px of "a" alone push "b" down; the 20 px popup between them adds nothing, and both
  // start at y 30.
  EXPECT_EQ(w.bounds("b"), (Bounds{0, 30, 200, 30}));
  EXPECT_EQ(w.bounds("pop"), (Bounds{0, 30, 40, 20}));
}

// A field focused inside a deferred dialog still sees the contexts around the place that deferred it.
TEST(Deferred, KeyContextsOfTheDeferringPlaceStayOnTheFocusedPath) {
  TestApp t;
  std::vector<std::string> log;
  FocusHandle field = t.app().focus_handle();
  // The parse result is dereferenced unchecked, so the keys given here must be valid.
  auto bind = [](const char* keys, const char* act, const char* ctx) { return *KeyBinding::parse(keys, action(act), ctx); };
  // Each binding holds in one context only. Focus is in the dialog, so cmd-b works only if the
  // path from the field still runs through the workspace element.
  t.app().bind_keys({bind("cmd-b", "workspace::ToggleSidebar", "Workspace"), bind("cmd-e", "dialog::Enter", "Dialog")});
  auto w = open_fn(t, {300, 200}, [&](Window&, App&) {
    auto note = [&log](std::string s) { return [&log, s](const ActionId&, Window&, App&) { log.push_back(s); }; };
    return AnyElement(div().id("ws").key_context("Workspace").size_full()
                          .on_action(action("workspace::ToggleSidebar"), note("ws ToggleSidebar"))
                          .child(deferred(AnyElement(div().id("dialog").key_context("Dialog").track_focus(field)
                                                         .w(px(100)).h(px(50))
                                                         .on_action(action("dialog::Enter"), note("dialog Enter"))))));
  });
  {
    // The inner scope ends the batch before the window is drawn.
    App::Batch batch(t.app());
    w.window().focus(field);
  }
  w.draw();
  w.simulate_keystrokes("cmd-e cmd-b");
  EXPECT_EQ(log, (std::vector<std::string>{"dialog Enter", "ws ToggleSidebar"}));
}

}  // namespace
