// The menu model: dispatch of a chosen item, where its popup opens and what it leaves out (the
// QMenu itself needs QApplication, which tests do not create).
#include <gtest/gtest.h>

#include "menus.h"
#include "qt/qt_menus.h"
#include "support/test_util.h"

using namespace gui_test;

namespace {

// The save listener sits on the window's root element and the quit listener on the app, so the
// same call has to find both places. No test step sets a focus, so the root must be reached
// without one.
TEST(Menus, ItemDispatchGoesToTheFocusedPathOrTheApp) {
  TestApp t;
  ActionId save = action("menu_test::Save"), quit = action("menu_test::Quit");
  std::vector<std::string> log;
  t.app().on_action(quit, [&](App&) { log.push_back("app quit"); });
  auto w = open_fn(t, {200, 100}, [&](Window&, App&) {
    return AnyElement(div().id("root").size_full().on_action(save, [&](const ActionId&, Window&, App&) { log.push_back("window save"); }));
  });
  set_menus(t.app(), {Menu{"File", {MenuItem{ActionItem{"Save", save, ""}}, MenuItem{Separator{}},
                                     MenuItem{ActionItem{"Quit", quit, ""}}}}});
  ASSERT_EQ(menus(t.app()).size(), 1u);
  EXPECT_TRUE(dispatch_menu_action(t.app(), save));
  EXPECT_TRUE(dispatch_menu_action(t.app(), quit));
  // The return values only say that each action was taken; the log is read after the queued work
  // has run, and its order must follow the order of the two dispatches.
  t.run_until_parked();
  EXPECT_EQ(log, (std::vector<std::string>{"window save", "app quit"}));
}

TEST(Menus, KeyTextsUseTheLinuxNames) {
  TestApp t;
  // On its own cmd shows as Ctrl; ctrl and cmd together show as Ctrl and Super, so the two keys
  // stay apart. A chord of two strokes keeps the space between them.
  struct Case {
    const char* keys;
    const char* shown;
  } cases[] = {{"cmd-shift-n", "Ctrl+Shift+N"}, {"ctrl-cmd-f", "Ctrl+Super+F"}, {"cmd-k cmd-b", "Ctrl+K Ctrl+B"}};
  for (const Case& c : cases) {
    // Bindings pile up in the one app, so each row names an action of its own; a shared action
    // could be answered with the keys of an earlier row.
    ActionId a = action(std::string("menu_test::") + c.keys);
    auto b = KeyBinding::parse(c.keys, a);
    ASSERT_TRUE(b);
    t.app().bind_keys({*b});
    EXPECT_EQ(menu_key_text(t.app(), a), c.shown);
  }
  EXPECT_EQ(menu_key_text(t.app(), action("menu_test::Unbound")), "");
}

TEST(Menus, ThePopupOpensUnderItsButtonFromAClickOrF10) {
  TestApp t;
  set_menus(t.app(), {Menu{"File", {MenuItem{ActionItem{"Save", action("menu_test::Save"), ""}}}}});
  // Captured by reference and read at each render, so clearing it takes the button out of the next
  // frame.
  bool button = true;
  auto w = open_fn(t, {400, 300}, [&](Window&, App&) {
    Div root = div().id("root").size_full().flex_row().justify_end().items_start();
    if (button)
      root = std::move(root).child(div()
                                       .id("menu-button")
                                       .relative()
                                       .mt(8)
                                       .mr(12)
                                       .w(px(28))
                                       .h(px(28))
                                       .child(menu_button_mark())
                                       .on_click([](const ClickEvent&, Window& win, App& a) { show_menu_popup(a, win); }));
    return AnyElement(std::move(root));
  });
  w.draw();
  // The button's right margin and width come off the window's width: 400 - 12 - 28 = 360. The top
  // is its margin, 8.
  const Bounds under(360, 8, 28, 28);
  ASSERT_EQ(w.bounds("menu-button"), under);
  w.click("menu-button");
  t.run_until_parked();
  w.surface().callbacks.menu();  // F10, as the Qt window hands it over
  t.run_until_parked();
  // A frame without the button: the window's corner.
  button = false;
  // The new frame must be drawn before the menu callback runs, since the last expected anchor is
  // that of a frame without the button.
  w.window().refresh();
  w.draw();
  w.surface().callbacks.menu();
  t.run_until_parked();
  EXPECT_EQ(t.platform().menu_anchors_, (std::vector<Bounds>{under, under, Bounds{}}));
}

TEST(Menus, ThePopupLeavesOutWhatOnlyAnotherDesktopCanDo) {
  TestApp t;
  auto w = open_fn(t, {200, 100}, [](Window&, App&) { return AnyElement(div().size_full()); });
  // Two items carry a role that is left out here, but a role alone does not remove an item: Quit
  // has one too and stays.
  set_menus(t.app(), {Menu{"App",
                           {MenuItem{ActionItem{"Hide", action("menu_test::Hide"), ""}},
                            MenuItem{ActionItem{"Hide Others", action("menu_test::HideOthers"), std::string(kRoleHideOthers)}},
                            MenuItem{ActionItem{"Show All", action("menu_test::ShowAll"), std::string(kRoleShowAll)}},
                            MenuItem{SystemServices{}}, MenuItem{Separator{}},
                            MenuItem{ActionItem{"Quit", action("menu_test::Quit"), "quit"}}}}});
  show_menu_popup(t.app(), w.window());
  t.run_until_parked();
  ASSERT_EQ(t.platform().menu_popups_.size(), 1u);
  std::vector<std::string> shown;
  // The recorded popup holds the top-level menus, so at(0) is the App menu and its children are
  // the items that were kept.
  for (const PopupItem& it : t.platform().menu_popups_[0].at(0).children)
    shown.push_back(it.kind == PopupItem::Kind::Separator ? "-" : it.label);
  EXPECT_EQ(shown, (std::vector<std::string>{"Hide", "-", "Quit"}));
}

TEST(Menus, PopupPlacementUnderTheAnchor) {
  // In the first row 40 + 200 = 240 fits into 400, so x stays 40, and y is 8 + 28 = 36. In the
  // second 360 + 200 = 560 does not fit, so the right edges meet: 360 + 28 - 200 = 188. In the
  // third neither works, as 100 + 28 - 380 is below zero, and x becomes 0.
  struct Case {
    const char* name;
    Bounds anchor;
    QSize menu;
    QPoint at;
  } cases[] = {
      {"fits to the right: left edges together", Bounds(40, 8, 28, 28), QSize(200, 300), QPoint(40, 36)},
      {"would pass the window's edge: right edges together", Bounds(360, 8, 28, 28), QSize(200, 300), QPoint(188, 36)},
      {"wider than the space left of the button: the window's left edge", Bounds(100, 8, 28, 28), QSize(380, 300),
       QPoint(0, 36)},
      {"no anchor: the window's corner", Bounds{}, QSize(200, 300), QPoint(0, 0)},
  };
  // The last argument, 400, is the width of the window that the popup has to stay within.
  for (const Case& c : cases) EXPECT_EQ(menu_popup_origin(c.anchor, c.menu, 400), c.at) << c.name;
}

}  // namespace
