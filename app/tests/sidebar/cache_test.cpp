// The tree kept between frames follows the listing when the window reads it again.
#include <chrono>

#include "fixture.h"

namespace cache_test {

void settle(gui::testing::TestApp& t, gui::testing::TestWindow& w) {
  for (int i = 0; i < 90; ++i) {
    t.advance_clock(std::chrono::milliseconds(16));
    w.draw();
  }
}

}  // namespace cache_test

class KeptTree : public SidebarWindow {};

TEST_F(KeptTree, ReloadedListingMovesTheRow) {
  const std::string f = folder("A");
  const std::string d = doc(std::nullopt, "Doc");
  open();
  with([&](sidebar::Host& h) {
    h.expanded().insert(f);
    h.notify();
  });
  cache_test::settle(t_, w());
  const auto before = w().bounds("frow-" + d);
  ASSERT_TRUE(before);

  // Another writer files the document in the folder; the window reads the library again.
  ASSERT_TRUE(store_->set_parent(d, f));
  with([&](sidebar::Host& h) {
    h.reload_listing();
    h.notify();
  });
  cache_test::settle(t_, w());
  const auto after = w().bounds("frow-" + d);
  ASSERT_TRUE(after);
  EXPECT_NEAR(after->origin.x - before->origin.x, sidebar_drag::INDENT, 0.5f);

  // And back to the top level.
  ASSERT_TRUE(store_->set_parent(d, std::nullopt));
  with([&](sidebar::Host& h) {
    h.reload_listing();
    h.notify();
  });
  cache_test::settle(t_, w());
  const auto back = w().bounds("frow-" + d);
  ASSERT_TRUE(back);
  EXPECT_NEAR(back->origin.x, before->origin.x, 0.5f);
}
