// Focus handles: mouse-down focus, prevent_default, focus-out after the current effects, and
// focus that persists while its element is not rendered.
#include <gtest/gtest.h>

#include "input_fixture.h"

using namespace gui_test;

namespace {

TEST(Focus, MouseDownFocusesTheInnermostTrackingElement) {
  NestedFixture f;
  f.w.click("editor");
  EXPECT_TRUE(f.ed.is_focused(f.w.window()));
  EXPECT_TRUE(f.ws.contains_focused(f.w.window()));
  EXPECT_FALSE(f.tf.contains_focused(f.w.window()));
  f.w.click_at({390, 290});  // empty space: the workspace root
  EXPECT_TRUE(f.ws.is_focused(f.w.window()));
  EXPECT_FALSE(f.ed.contains_focused(f.w.window()));
}

TEST(Focus, PreventDefaultKeepsFocus) {
  TestApp t;
  FocusHandle a = t.app().focus_handle(), b = t.app().focus_handle();
  auto w = open_fn(t, {200, 100}, [&](Window&, App&) {
    return AnyElement(div().id("root").track_focus(a).size_full().child(
        div().id("button").track_focus(b).w(px(50)).h(px(50)).on_mouse_down(
            MouseButton::Left, [](const MouseDownEvent&, Window& win, App&) { win.prevent_default(); })));
  });
  w.window().focus(a);
  w.click("button");
  EXPECT_TRUE(a.is_focused(w.window()));
}

struct Field {
  FocusHandle h;
  std::vector<std::string>* log;
  Subscription sub;
  AnyElement render(Window&, EntityCx<Field>&) { return AnyElement(div().id("f").track_focus(h).size_full()); }
};

TEST(Focus, FocusOutRunsAfterTheCurrentEffects) {
  TestApp t;
  std::vector<std::string> log;
  FocusHandle other = t.app().focus_handle();
  auto w = t.open_window<Field>({200, 100}, [&](Window& win, App& app) {
    return app.new_entity<Field>([&](EntityCx<Field>& cx) {
      Field fld{app.focus_handle(), &log, {}};
      fld.sub = cx.on_focus_out(fld.h, win, [](Field& me, Window& w2, EntityCx<Field>&) {
        me.log->push_back(std::string("out, now ") + (w2.focused_id() ? "elsewhere" : "nothing"));
      });
      return fld;
    });
  });
  Window& win = w.window();
  FocusHandle h = std::any_cast<Entity<Field>>(win.root_entity()).read(t.app()).h;
  {
    App::Batch b(t.app());
    win.focus(h);
    win.blur();
    win.focus(h);
    log.push_back("batch done");
    win.focus(other);
  }
  // Two losses, raised after the batch; the second one sees the final focus.
  EXPECT_EQ(log, (std::vector<std::string>{"batch done", "out, now elsewhere", "out, now elsewhere"}));
  log.clear();
  win.focus(other);  // no change
  EXPECT_TRUE(log.empty());
}

TEST(Focus, PersistsWhileNotRendered) {
  NestedFixture f;
  f.bind_defaults();
  f.focus(&f.ed);
  f.w.draw();
  f.show_editor = false;
  f.w.window().refresh();
  f.w.draw();
  EXPECT_TRUE(f.ed.is_focused(f.w.window()));
  EXPECT_FALSE(f.ws.contains_focused(f.w.window()));
  // Not rendered: the path is the root alone, so Workspace bindings still answer.
  f.w.simulate_keystrokes("cmd-b");
  EXPECT_EQ(f.log, std::vector<std::string>{"ws ToggleSidebar"});
  f.show_editor = true;
  f.w.window().refresh();
  f.w.draw();
  f.w.simulate_keystrokes("cmd-b a");
  EXPECT_EQ(f.log, (std::vector<std::string>{"ws ToggleSidebar", "editor Bold", "replace - \"a\""}));
}

}  // namespace

namespace {

TEST(Focus, ResetsTheInputMethodAndReportsCaretMoves) {
  NestedFixture f;
  auto& surface = f.w.surface();
  uint64_t resets = surface.ime_resets_;
  f.focus(&f.ed);
  EXPECT_EQ(surface.ime_resets_, resets + 1);  // focusing a handle ends a composition
  f.w.draw();  // the same handle's handler as before: no second reset
  EXPECT_EQ(surface.ime_resets_, resets + 1);
  uint64_t moves = surface.ime_cursor_updates_;
  f.w.simulate_input("abc");
  f.w.window().refresh();
  f.w.draw();
  EXPECT_EQ(surface.ime_cursor_updates_, moves + 1);  // the caret moved
  f.w.window().refresh();
  f.w.draw();
  EXPECT_EQ(surface.ime_cursor_updates_, moves + 1);  // it did not
  f.focus(&f.ed);
  EXPECT_EQ(surface.ime_resets_, resets + 1);  // same handle: nothing to reset
  f.focus(&f.tf);
  EXPECT_EQ(surface.ime_resets_, resets + 2);
}

}  // namespace
