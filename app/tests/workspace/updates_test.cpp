// The updater's and the changelog's places in the window: the sidebar's update pill and the
// card below the list.
#include "base/version.h"
#include "update/changelog.h"
#include "update/update.h"
#include "workspace/fixture.h"

namespace updates_test {

using Updates = workspace_fixture::WorkspaceWindow;

TEST_F(Updates, SidebarShowsThePillAndTheCardUntilItIsClosed) {
  open();
  EXPECT_FALSE(w().exists("update-pill"));
  EXPECT_FALSE(w().exists("changelog"));
  update::set_state(t_.app(), update::Available{update::Manifest{"0.2.0", "", 10, ""}});
  changelog::PENDING = true;
  t_.run_until_parked();
  w().draw();
  EXPECT_TRUE(w().exists("update-pill"));
  ASSERT_TRUE(w().exists("changelog"));
  EXPECT_EQ(w().texts("changelog").front(), "已更新到 " + std::string(base::version()));

  w().click("changelog-close");
  t_.run_until_parked();
  w().draw();
  EXPECT_FALSE(changelog::PENDING);
  EXPECT_FALSE(w().exists("changelog"));
  update::set_state(t_.app(), update::Idle{});
}

}  // namespace updates_test
