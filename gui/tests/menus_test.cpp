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

}  // namespace
