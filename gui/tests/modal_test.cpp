// Modal windows and popups opened from a pointer handler, while the platform delivers leave,
// focus and enter events as it opens them; platform events that arrive during an update; and
// what the program does with a nested update.
#include <gtest/gtest.h>

#include "dialogs.h"
#include "menus.h"
#include "support/test_util.h"

using namespace gui_test;

namespace modal_test {

using gui::testing::TestWindowSurface;

// A page whose pointer, hover and activation handlers all update it, like the editor page.
struct Page {
  std::vector<std::string> log;
  Subscription activation;
  // Runs inside the page's own update, from the mouse-down handler.
  std::function<void(Page&, Window&, EntityCx<Page>&)> on_press;
  AnyElement render(Window&, EntityCx<Page>& cx) {
    return AnyElement(div()
                          .id("page")
                          .size_full()
                          .on_hover(cx.listener([](Page& p, bool in, Window&, EntityCx<Page>&) {
                            p.log.push_back(in ? "enter" : "leave");
                          }))
                          .on_mouse_down(MouseButton::Left,
                                         cx.listener([](Page& p, const MouseDownEvent&, Window& w, EntityCx<Page>& c) {
                                           p.log.push_back("press");
                                           if (p.on_press) p.on_press(p, w, c);
                                           p.log.push_back("press done");
                                         })));
  }
};

struct Fixture {
  TestApp t;
  Entity<Page> page;
  TestWindow w;
  bool opened_inside_update = false;

  Fixture()
      : w(t.open_window<Page>({400, 300}, [this](Window& win, App& app) {
          page = app.new_entity<Page>([&win](EntityCx<Page>& cx) {
            Page p;
            WeakEntity<Page> me = cx.weak();
            p.activation = win.observe_activation([me](Window& w, App& a) {
              me.update(a, [&](Page& pg, EntityCx<Page>&) { pg.log.push_back(w.is_active() ? "focus in" : "focus out"); });
            });
            return p;
          });
          return page;
        })) {
    w.move_mouse_to(Point{200, 150});
    // Qt sends these to the blocked window while the modal one opens.
    TestWindowSurface& s = w.surface();
    t.platform().while_modal_opens_ = [this, &s] {
      opened_inside_update |= t.app().busy();
      s.deliver(MouseExitEvent{});
      s.deliver_focus(false);
      s.deliver_focus(true);
      s.deliver(MouseMoveEvent{Point{200, 150}, std::nullopt, {}});
    };
    log().clear();
  }
  std::vector<std::string>& log() {
    std::vector<std::string>* out = nullptr;
    page.update(t.app(), [&](Page& p, EntityCx<Page>&) { out = &p.log; });
    return *out;
  }
  void on_press(std::function<void(Page&, Window&, EntityCx<Page>&)> f) {
    page.update(t.app(), [&](Page& p, EntityCx<Page>&) { p.on_press = std::move(f); });
  }
  // Records an answer as the page's own update, the way a requester hears back.
  static auto answer_to(WeakEntity<Page> me, std::string what) {
    return [me, what](App& a) { me.update(a, [&](Page& p, EntityCx<Page>&) { p.log.push_back(what); }); };
  }
};

TEST(Modal, OpenedFromAPointerHandlerWhileThePlatformDeliversEvents) {
  ActionId insert = action("modal_test::Insert");
  struct Case {
    const char* name;
    std::function<void(Fixture&)> script;  // what the platform will answer
    std::function<void(Page&, Window&, EntityCx<Page>&)> request;
    const char* answer;
  };
  const std::vector<Case> cases = {
      {"open dialog",
       [](Fixture& f) { f.t.platform().dialogs_.answer_next(std::vector<std::filesystem::path>{"/pics/a.png"}); },
       [](Page&, Window&, EntityCx<Page>& cx) {
         PathPrompt p;
         p.prompt = "Insert";
         prompt_for_paths(cx.app(), p, [me = cx.weak()](auto paths, App& a) {
           Fixture::answer_to(me, "chose " + paths->front().string())(a);
         });
       },
       "chose /pics/a.png"},
      {"save dialog",
       [](Fixture& f) { f.t.platform().dialogs_.answer_next(std::vector<std::filesystem::path>{"/down/b.png"}); },
       [](Page&, Window&, EntityCx<Page>& cx) {
         prompt_for_new_path(cx.app(), "/down", "b.png", [me = cx.weak()](auto path, App& a) {
           Fixture::answer_to(me, "save to " + path->string())(a);
         });
       },
       "save to /down/b.png"},
      {"print dialog",  // the print engine opens its dialog through the application's modal path
       [](Fixture&) {},
       [](Page&, Window&, EntityCx<Page>& cx) {
         auto open_dialog = cx.app().modal_path();
         App* app = &cx.app();
         open_dialog([app, me = cx.weak()] { app->post(Fixture::answer_to(me, "printed")); });
       },
       "printed"},
      {"menu popup",
       [insert](Fixture& f) {
         set_menus(f.t.app(), {Menu{"Edit", {MenuItem{ActionItem{"Insert", insert, ""}}}}});
         f.t.platform().menu_picks_.push_back("Insert");
         f.t.app().on_action(insert, Fixture::answer_to(f.page.downgrade(), "menu insert"));
       },
       [](Page&, Window& w, EntityCx<Page>& cx) { show_menu_popup(cx.app(), w); },
       "menu insert"},
  };
  for (const Case& c : cases) {
    Fixture f;
    c.script(f);
    f.on_press(c.request);
    f.w.mouse_down_at(Point{200, 150});
    f.t.run_until_parked();
    EXPECT_EQ(f.t.platform().modals_opened_, 1) << c.name;
    EXPECT_FALSE(f.opened_inside_update) << c.name;
    // The request waits for the handler; what the platform delivers while the window opens is
    // handled as ordinary events; the answer comes last, as an event of its own.
    EXPECT_EQ(f.log(), (std::vector<std::string>{"press", "press done", "leave", "focus out", "focus in", "enter",
                                                 c.answer}))
        << c.name;
  }
}

TEST(Modal, ThePopupShowsTheModelWithKeyTexts) {
  Fixture f;
  ActionId save = action("modal_test::Save");
  auto b = KeyBinding::parse("cmd-s", save);
  ASSERT_TRUE(b);
  f.t.app().bind_keys({*b});
  set_menus(f.t.app(), {Menu{"File", {MenuItem{ActionItem{"Save", save, ""}}, MenuItem{Separator{}}}}});
  show_menu_popup(f.t.app(), f.w.window());
  ASSERT_EQ(f.t.platform().menu_popups_.size(), 1u);
  const auto& top = f.t.platform().menu_popups_[0];
  ASSERT_EQ(top.size(), 1u);
  EXPECT_EQ(top[0].label, "File");
  ASSERT_EQ(top[0].children.size(), 2u);
  EXPECT_EQ(top[0].children[0].label, "Save");
  EXPECT_EQ(top[0].children[0].keys, "Ctrl+S");
  EXPECT_EQ(top[0].children[1].kind, PopupItem::Kind::Separator);
}

TEST(Modal, PlatformEventsDuringAnUpdateWaitForIt) {
  Fixture f;
  TestWindowSurface& s = f.w.surface();
  int resized = 0;
  auto sub = f.w.window().observe_bounds([&](Window&, App&) { ++resized; });
  // A nested event loop (or a modal window opened anyway) delivers these mid-update.
  f.page.update(f.t.app(), [&](Page& p, EntityCx<Page>& cx) {
    p.log.push_back("update");
    s.deliver(MouseExitEvent{});
    s.deliver_focus(false);
    s.deliver_resize({500, 300});
    cx.app().post(Fixture::answer_to(cx.weak(), "posted"));
    f.t.platform().run_one();
    EXPECT_EQ(resized, 0);
    p.log.push_back("update done");
  });
  EXPECT_EQ(f.log(), (std::vector<std::string>{"update", "update done", "leave", "focus out", "posted"}));
  EXPECT_EQ(resized, 1);
  EXPECT_EQ(f.w.window().viewport_size(), Size(500, 300));
}

TEST(Modal, TheProgramLogsANestedUpdateInsteadOfEndingIt) {
  Fixture f;
  f.t.platform().tolerate_nested_updates_ = true;
  std::vector<std::string> lines;
  set_log_sink([&](std::string_view l) { lines.emplace_back(l); });
  // A listener reached again inside its own entity's update runs after it; a bare nested
  // update cannot wait (its closure may point into the caller's frame) and is skipped.
  f.page.update(f.t.app(), [&](Page& p, EntityCx<Page>& cx) {
    p.log.push_back("outer");
    auto again = cx.listener([](Page& pg, const int& n, Window&, EntityCx<Page>&) {
      pg.log.push_back("listener " + std::to_string(n));
    });
    again(7, f.w.window(), cx.app());
    f.page.update(cx.app(), [](Page& pg, EntityCx<Page>&) { pg.log.push_back("bare"); });
    p.log.push_back("outer done");
  });
  set_log_sink({});
  EXPECT_EQ(f.log(), (std::vector<std::string>{"outer", "outer done", "listener 7"}));
  ASSERT_EQ(lines.size(), 2u);
  for (const std::string& l : lines) {
    EXPECT_NE(l.find("(modal_test::Page) updated while it is already being updated"), std::string::npos) << l;
    EXPECT_NE(l.find("modal_test.cpp:"), std::string::npos) << l;
  }
  EXPECT_NE(lines[0].find("done after the current update"), std::string::npos) << lines[0];
  EXPECT_NE(lines[1].find("skipped"), std::string::npos) << lines[1];
}

}  // namespace modal_test
