// Window operations and application events on the test platform.
#include <gtest/gtest.h>

#include "support/test_util.h"

using namespace gui_test;

namespace {

// Drives windows and application events through a test platform, with a fresh TestApp for each
// scenario. A test opens windows or registers callbacks, triggers a change through the window
// handle, the app or platform(), then reads the effect back from a local log, a counter or the
// platform's own fields. Callbacks capture those locals by reference, so the locals must outlive
// the calls that trigger them. Root counts its own renders, which lets a test tell a redraw from a
// mere state change.
struct Root {
  int renders = 0;
  AnyElement render(Window&, EntityCx<Root>&) {
    ++renders;
    return div().id("root").size_full();
  }
};

TEST(Windows, ShouldCloseAppearanceActivationAndOrder) {
  TestApp t;
  auto a = t.open_window<Root>({300, 200}, [](Window&, App& app) { return app.insert_entity(Root{}); });
  auto b = open_fn(t, {100, 100}, [](Window&, App&) { return AnyElement(div()); });
  auto ids = t.app().windows();
  ASSERT_EQ(ids.size(), 2u);
  EXPECT_EQ(ids[0].id(), a.id());
  EXPECT_EQ(ids[1].id(), b.id());

  std::vector<std::string> log;
  Window& w = a.window();
  // Captured by reference, so flipping it later changes the answer of the handler already
  // registered.
  bool allow = false;
  w.on_should_close([&](Window&, App&) {
    log.push_back("asked");
    return allow;
  });
  auto s1 = w.observe_appearance([&](Window& win, App&) {
    log.push_back(win.appearance() == Appearance::Dark ? "dark" : "light");
  });
  auto s2 = w.observe_activation([&](Window& win, App&) { log.push_back(win.is_active() ? "active" : "inactive"); });
  // Taken just before the change, so the check proves exactly one extra frame whatever opening the
  // window drew.
  uint64_t frames = a.frame_count();
  t.set_appearance(Appearance::Dark);
  EXPECT_EQ(a.frame_count(), frames + 1);  // an appearance change redraws
  a.set_active(false);
  EXPECT_FALSE(a.simulate_close());
  EXPECT_EQ(t.app().windows().size(), 2u);
  allow = true;
  EXPECT_TRUE(a.simulate_close());
  // "asked" appears twice because the refused close and the granted one both consult the handler.
  EXPECT_EQ(log, (std::vector<std::string>{"dark", "inactive", "asked", "asked"}));
  EXPECT_EQ(t.app().windows().size(), 1u);
}

TEST(Windows, HandleUpdateAndDowncast) {
  TestApp t;
  auto tw = t.open_window<Root>({100, 100}, [](Window&, App& app) { return app.insert_entity(Root{}); });
  // Built from the id alone, so the root's type has to be checked at run time: downcasting to Root
  // succeeds, to int gives an empty optional.
  AnyWindowHandle any(tw.id());
  auto typed = any.downcast<Root>(t.app());
  ASSERT_TRUE(typed.has_value());
  EXPECT_FALSE(any.downcast<int>(t.app()).has_value());
  int before = typed->root().read(t.app()).renders;
  // The notify and the title change together cost one render, and it is counted only after
  // run_until_parked has let pending work finish.
  EXPECT_TRUE(typed->update(t.app(), [](Root&, Window& w, EntityCx<Root>& cx) {
    cx.notify();
    w.set_title("changed");
  }));
  t.run_until_parked();
  EXPECT_EQ(typed->root().read(t.app()).renders, before + 1);
  EXPECT_EQ(tw.surface().title_, "changed");
  tw.window().remove();
  t.run_until_parked();
  // Once the window is removed, update reports false through a handle that is still held.
  EXPECT_FALSE(typed->update(t.app(), [](Root&, Window&, EntityCx<Root>&) {}));
}

TEST(Windows, ZoomFullscreenAndResize) {
  TestApp t;
  auto w = open_fn(t, {100, 100}, [](Window&, App&) { return AnyElement(div().id("full").size_full()); });
  w.window().zoom();
  EXPECT_TRUE(w.window().is_maximized());
  w.window().toggle_fullscreen();
  EXPECT_TRUE(w.window().is_fullscreen());
  w.resize({320, 240}, 2);
  // Bounds stay in logical units while the image is in device pixels: 320 wide at scale 2 gives
  // 640.
  EXPECT_EQ(w.bounds("full")->size, Size(320, 240));
  EXPECT_EQ(w.image(w.window().scale_factor()).width(), 640);
}

TEST(AppEvents, QuitRunsHooksFirst) {
  TestApp t;
  std::vector<std::string> log;
  t.app().on_quit([&](App&) { log.push_back("hook"); });
  auto w = open_fn(t, {10, 10}, [](Window&, App&) { return AnyElement(div()); });
  t.app().hide();
  EXPECT_TRUE(w.surface().minimized_);
  t.app().quit();
  EXPECT_EQ(log, std::vector<std::string>{"hook"});
  EXPECT_TRUE(t.platform().quit_requested_);
}

TEST(AppEvents, ActivationObserversFollowTheApplicationUntilDropped) {
  TestApp t;
  std::vector<bool> seen;
  {
    // The subscription lives only to the end of this block, while seen outlives it to show that
    // the third change was not recorded.
    auto sub = t.app().observe_app_activation([&](bool active, App& app) {
      EXPECT_EQ(app.is_active(), active);
      seen.push_back(active);
    });
    t.platform().set_app_active(false);
    t.platform().set_app_active(true);
  }
  t.platform().set_app_active(false);  // dropped: no longer told
  EXPECT_EQ(seen, (std::vector<bool>{false, true}));
}

TEST(AppEvents, OpenUrlsReopenAndIcon) {
  TestApp t;
  std::vector<std::string> log;
  // This call is not queued for later either: the final log holds a single "reopen".
  t.app().deliver_reopen();  // nobody listening yet: nothing happens
  t.app().on_open_urls([&](std::vector<std::string> urls, App&) {
    for (auto& u : urls) log.push_back(u);
  });
  t.app().on_reopen([&](App&) { log.push_back("reopen"); });
  t.app().deliver_open_urls({"file:///a.md", "file:///b.md"});
  t.app().deliver_reopen();
  EXPECT_EQ(log, (std::vector<std::string>{"file:///a.md", "file:///b.md", "reopen"}));
  const std::byte png[] = {std::byte{0x89}, std::byte{'P'}};
  t.app().set_icon(png);
  EXPECT_EQ(t.platform().icon_.size(), 2u);
}

TEST(AppEvents, ATerminationRequestQuitsUnlessTheProgramTakesIt) {
  {
    TestApp t;
    t.platform().request_termination();
    EXPECT_TRUE(t.platform().quit_requested_);
  }
  TestApp t;
  int asked = 0;
  // With a handler registered, the request is handed to it and no quit follows.
  t.app().on_termination([&](App&) { ++asked; });
  t.platform().request_termination();
  EXPECT_EQ(asked, 1);
  EXPECT_FALSE(t.platform().quit_requested_);
}

TEST(AppEvents, CenteredOnTheChosenOrPrimaryDisplay) {
  TestApp t;
  t.platform().displays_ = {PlatformDisplay{1, Bounds{0, 0, 1920, 1080}, Bounds{0, 0, 1920, 1048}, 1, false},
                            PlatformDisplay{2, Bounds{1920, 0, 1280, 800}, Bounds{1920, 30, 1280, 770}, 1, true}};
  struct Case {
    std::optional<DisplayId> display;
    // Centring uses each display's second rectangle: for display 1, x = (1920 - 800) / 2 = 560 and
    // y = (1048 - 400) / 2 = 324, where the full height of 1080 would give 340.
    Bounds expected;
  } cases[] = {
      {std::nullopt, Bounds{1920 + 240, 30 + 185, 800, 400}},  // primary
      {DisplayId{1}, Bounds{560, 324, 800, 400}},
      {DisplayId{9}, Bounds{1920 + 240, 30 + 185, 800, 400}},  // unknown: primary
  };
  for (const auto& c : cases) {
    Bounds b = centered(Size{800, 400}, c.display, t.app());
    EXPECT_EQ(b.origin.x, c.expected.origin.x);
    EXPECT_EQ(b.origin.y, c.expected.origin.y);
    EXPECT_EQ(b.size.w, 800);
    EXPECT_EQ(b.size.h, 400);
  }
  t.platform().displays_.clear();
  // With no display to centre on, x falls back to 0.
  EXPECT_EQ(centered(Size{800, 400}, std::nullopt, t.app()).origin.x, 0);
}

}  // namespace
