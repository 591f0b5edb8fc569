// The information row in the window: it shows the index's dates, follows a save, and hiding
// and showing it are kept in the index.
#include "model/time.h"
#include "store/store.h"
#include "workspace/fixture.h"

namespace info_row_test {

using workspace_fixture::WorkspaceWindow;

class InfoRowWindow : public WorkspaceWindow {
 public:
  void SetUp() override {
    WorkspaceWindow::SetUp();
    timeutil::set_fixed_offset(0);
  }
  void TearDown() override {
    timeutil::set_offset({});
    WorkspaceWindow::TearDown();
  }
  std::vector<std::string> row() {
    w().draw();
    return w().texts(gui::ElementId("doc-info-row"));
  }
  // The flags as a fresh reading of the library's index has them.
  store::InfoRow stored(const std::string& id) {
    auto opened = store::Store::open_at(root());
    EXPECT_TRUE(opened) << opened.message();
    return opened.value().index.at(id).info;
  }
};

TEST_F(InfoRowWindow, ShowsTheIndexDatesFollowsASaveAndKeepsItsFlags) {
  const std::string id = doc("Plan", std::nullopt, 1700000000);  // 2023-11-14 22:13 UTC
  open();
  caret_to_body();
  EXPECT_EQ(row(), std::vector<std::string>{"修改于 2023年11月14日"});

  type("x");
  t_.advance_clock(std::chrono::seconds(3));
  t_.run_until_parked();
  ASSERT_EQ(ws().saving().save_status.kind, app::SaveStatus::Kind::Saved);
  EXPECT_EQ(row(), std::vector<std::string>{"修改于 刚刚"}) << "the save's time, not the one at opening";

  w().click("hide-doc-info");
  t_.run_until_parked();
  EXPECT_TRUE(row().empty());
  EXPECT_TRUE(ws().library().entry(id)->meta.info.hidden);
  EXPECT_EQ(stored(id), (store::InfoRow{true, false, true}));

  w().click("show-doc-info");
  t_.run_until_parked();
  EXPECT_EQ(row(), std::vector<std::string>{"修改于 刚刚"});
  EXPECT_EQ(stored(id), store::InfoRow{});
}

// Two windows on one document: a save made by the one typed in is the last save of both.
TEST_F(InfoRowWindow, EveryWindowOfADocumentShowsItsLastSave) {
  const std::string id = doc("Plan", std::nullopt, 1700000000);
  open();
  ASSERT_EQ(ws().library().open_id, id);
  auto second = t_.open_window<app::Workspace>({900, 700}, [&](gui::Window& w, gui::App& a) {
    return app::Workspace::build_window(false, id, w, a);
  });
  t_.run_until_parked();
  auto row_of = [&](gui::testing::TestWindow& win) {
    win.draw();
    return win.texts(gui::ElementId("doc-info-row"));
  };
  ASSERT_EQ(row_of(second), std::vector<std::string>{"修改于 2023年11月14日"});

  caret_to_body();
  type("x");
  t_.advance_clock(std::chrono::seconds(3));
  t_.run_until_parked();
  ASSERT_EQ(ws().saving().save_status.kind, app::SaveStatus::Kind::Saved);
  EXPECT_EQ(row(), std::vector<std::string>{"修改于 刚刚"});
  EXPECT_EQ(row_of(second), std::vector<std::string>{"修改于 刚刚"}) << "the other window shows the same save";
}

}  // namespace info_row_test
