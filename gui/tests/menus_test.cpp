// The menu model: dispatch of a chosen item (the QMenu popup needs QApplication, which tests do not create).
#include <gtest/gtest.h>

#include "menus.h"
#include "support/test_util.h"

using namespace gui_test;

namespace {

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
  t.run_until_parked();
  EXPECT_EQ(log, (std::vector<std::string>{"window save", "app quit"}));
}

TEST(Menus, KeyTextsUseTheLinuxNames) {
  TestApp t;
  struct Case {
    const char* keys;
    const char* shown;
  } cases[] = {{"cmd-shift-n", "Ctrl+Shift+N"}, {"ctrl-cmd-f", "Ctrl+Super+F"}, {"cmd-k cmd-b", "Ctrl+K Ctrl+B"}};
  for (const Case& c : cases) {
    ActionId a = action(std::string("menu_test::") + c.keys);
    auto b = KeyBinding::parse(c.keys, a);
    ASSERT_TRUE(b);
    t.app().bind_keys({*b});
    EXPECT_EQ(menu_key_text(t.app(), a), c.shown);
  }
  EXPECT_EQ(menu_key_text(t.app(), action("menu_test::Unbound")), "");
}

}  // namespace
