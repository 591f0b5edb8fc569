// Key dispatch: listeners before bindings, contexts on the focused path, propagation, app-wide
// handlers, multi-stroke sequences and typed text.
#include <gtest/gtest.h>

#include <chrono>

#include "input_fixture.h"

using namespace gui_test;
using namespace std::chrono_literals;

namespace {

enum class F { None, Editor, Field };

TEST(KeyDispatch, Table) {
  struct Row {
    F focus;
    const char* keys;
    std::vector<std::string> log;
  };
  const Row rows[] = {
      {F::Editor, "cmd-b", {"editor Bold"}},                                  // deepest context first
      {F::None, "cmd-b", {"ws ToggleSidebar"}},                               // no focus: the root alone
      {F::Field, "cmd-b", {"ws ToggleSidebar"}},                              // Editor is not on the path
      {F::Field, "cmd-z", {"field Swallow", "ws capture Undo"}},              // propagate falls to Workspace
      {F::Editor, "cmd-z", {"ws capture Undo"}},                              // capture listener takes it
      {F::None, "cmd-z", {"ws capture Undo"}},
      {F::Editor, "cmd-q", {"app Quit"}},                                     // app-wide last
      {F::Editor, "escape", {"ws capture key escape"}},                       // key-down capture stops bindings
      {F::Editor, "a", {"replace - \"a\""}},                                  // typed text when unhandled
      {F::Editor, "shift-a space", {"replace - \"A\"", "replace - \" \""}},
      {F::Editor, "cmd-a", {}},                                               // no text with cmd
      {F::Editor, "alt-a ctrl-a", {}},
      {F::Field, "a", {}},                                                    // the field has no handler
      {F::Editor, "cmd-k cmd-b", {"ws KSeq"}},                                // completed sequence
      {F::Editor, "cmd-k x", {"replace - \"x\""}},                            // broken sequence: the key alone
      {F::Editor, "cmd-shift-7", {"editor Amp"}},                             // "cmd-&" binding
      {F::Editor, "f5", {"editor key f5", "editor up f5"}},
  };
  for (const auto& r : rows) {
    NestedFixture f;
    f.bind_defaults();
    f.focus(r.focus == F::Editor ? &f.ed : r.focus == F::Field ? &f.tf : nullptr);
    f.w.draw();
    f.w.simulate_keystrokes(r.keys);
    EXPECT_EQ(f.log, r.log) << r.keys;
  }
}

TEST(KeyDispatch, PendingSequenceTimesOutToTheExactMatch) {
  NestedFixture f;
  f.bind_defaults();
  f.focus(&f.ed);
  f.w.draw();
  f.w.simulate_keystrokes("cmd-k");
  EXPECT_TRUE(f.log.empty());
  EXPECT_TRUE(f.w.window().has_pending_keystrokes());
  // A modifier pressed on the way to the next stroke keeps the sequence.
  f.w.simulate_key_down(gui::Keystroke{{.command = true}, "cmd", ""});
  f.t.advance_clock(999ms);
  EXPECT_TRUE(f.log.empty());
  f.t.advance_clock(1ms);
  EXPECT_EQ(f.log, std::vector<std::string>{"ws K"});
  EXPECT_FALSE(f.w.window().has_pending_keystrokes());
  f.w.simulate_keystrokes("cmd-b");
  EXPECT_EQ(f.log.back(), "editor Bold");
}

TEST(KeyDispatch, ClearedAndRebound) {
  NestedFixture f;
  f.bind_defaults();
  f.focus(&f.ed);
  f.w.draw();
  f.t.app().clear_key_bindings();
  EXPECT_TRUE(f.t.app().key_bindings().empty());
  f.w.simulate_keystrokes("cmd-b cmd-z");
  EXPECT_TRUE(f.log.empty());
  // Rebinding at run time: within one depth the later registration wins.
  f.t.app().bind_keys({*gui::KeyBinding::parse("cmd-j", action("editor::Amp"), "Editor"),
                       *gui::KeyBinding::parse("cmd-j", action("editor::Bold"), "Editor")});
  f.w.simulate_keystrokes("cmd-j");
  EXPECT_EQ(f.log, std::vector<std::string>{"editor Bold"});
  auto bs = f.t.app().bindings_for_action(action("editor::Amp"));
  ASSERT_EQ(bs.size(), 1u);
  EXPECT_EQ(bs[0].sequence(), "cmd-j");
  EXPECT_EQ(bs[0].context, "Editor");
}

TEST(KeyDispatch, ProgrammaticDispatchAndHeldKeys) {
  NestedFixture f;
  f.bind_defaults();
  f.focus(&f.ed);
  f.w.draw();
  EXPECT_TRUE(f.w.window().dispatch_action(action("editor::Bold")));
  EXPECT_TRUE(f.w.window().dispatch_action(action("app::Quit")));
  EXPECT_FALSE(f.w.window().dispatch_action(action("nobody::Listens")));
  f.w.simulate_key_down(*gui::Keystroke::parse("f5"), true);
  EXPECT_EQ(f.log, (std::vector<std::string>{"editor Bold", "app Quit", "editor key f5 held"}));
  EXPECT_EQ(f.w.window().dispatch_contexts(), (std::vector<std::string>{"Workspace", "Editor"}));
}

// A listener that draws a frame replaces the dispatch tree: the key still reaches the
// listeners of the frame it was dispatched in.
TEST(KeyDispatch, AFrameDrawnByAListenerLeavesTheKeyOnItsPath) {
  NestedFixture f;
  f.bind_defaults();
  f.focus(&f.ed);
  f.w.draw();
  f.w.simulate_keystrokes("f6");
  EXPECT_EQ(f.log, std::vector<std::string>{"editor key f6"});
  EXPECT_FALSE(f.w.exists("editor"));
}

// A key's repeats act only in the window where it went down: after a window closes on a
// press, the repeats that reach the next window run no binding and type nothing there.
TEST(KeyDispatch, RepeatsActOnlyWhereTheKeyWentDown) {
  NestedFixture f;
  f.bind_defaults();
  f.focus(&f.ed);
  TestWindow other = open_fn(f.t, {200, 100}, [](Window&, App&) { return AnyElement(div().id("plain").size_full()); });
  auto quit = *Keystroke::parse("cmd-q");
  auto a = *Keystroke::parse("a");
  struct Step {
    TestWindow* w;
    const Keystroke* k;
    bool held;
    bool up;
    std::vector<std::string> log;
  };
  const Step steps[] = {
      {&other, &quit, false, false, {"app Quit"}},
      {&f.w, &quit, true, false, {}},  // went down in the other window
      {&f.w, &a, true, false, {}},
      {&other, &quit, true, false, {"app Quit"}},  // its own repeat
      {&f.w, &a, false, false, {"replace - \"a\""}},
      {&f.w, &a, true, false, {"replace - \"a\""}},
      {&f.w, &a, false, true, {}},
      {&f.w, &a, true, false, {"replace - \"a\""}},  // a repeat's release that looked real
  };
  for (size_t i = 0; i < std::size(steps); ++i) {
    const Step& s = steps[i];
    f.log.clear();
    if (s.up) s.w->simulate_key_up(*s.k);
    else s.w->simulate_key_down(*s.k, s.held);
    EXPECT_EQ(f.log, s.log) << i;
  }
  // A window that goes inactive forgets its keys: they come up elsewhere.
  f.w.set_active(false);
  f.log.clear();
  f.w.simulate_key_down(a, true);
  EXPECT_TRUE(f.log.empty());
}

// App-wide handlers learn the window whose keys or dispatch reached them, even when another
// window is active; an action from outside every window has none, and nesting restores it.
TEST(KeyDispatch, AppWideHandlersSeeTheDispatchingWindow) {
  NestedFixture f;
  f.bind_defaults();
  TestWindow other = open_fn(f.t, {200, 100}, [](Window&, App&) { return AnyElement(div().id("plain").size_full()); });
  f.w.draw();
  other.surface().active_ = false;
  std::vector<std::optional<WindowId>> seen;
  App& app = f.t.app();
  app.on_action(action("app::Quit"), [&](App& a) {
    seen.push_back(a.action_window());
    if (seen.size() == 1) {
      EXPECT_TRUE(a.window(f.w.id())->dispatch_action(action("app::Nested")));
    }
    seen.push_back(a.action_window());
  });
  app.on_action(action("app::Nested"), [&](App& a) { seen.push_back(a.action_window()); });
  other.simulate_keystrokes("cmd-q");
  EXPECT_EQ(seen, (std::vector<std::optional<WindowId>>{other.id(), f.w.id(), other.id()}));
  seen.clear();
  EXPECT_TRUE(app.dispatch_app_action(action("app::Quit")));
  EXPECT_EQ(seen, (std::vector<std::optional<WindowId>>{std::nullopt, f.w.id(), std::nullopt}));
  EXPECT_EQ(app.action_window(), std::nullopt);
}

}  // namespace
