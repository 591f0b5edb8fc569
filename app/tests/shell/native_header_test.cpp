#include <gtest/gtest.h>

#include "workspace/native_header.h"

namespace native_header_test {

struct Step {
  float width;
  std::optional<native_header::Frame> frame;  // none: no backdrop yet
  bool hidden;
};

}  // namespace native_header_test

using native_header_test::Step;

TEST(SidebarBackdrop, FollowsTheSidebar) {
  const Step steps[] = {
      {0, std::nullopt, false},                          // collapsed from the start: nothing made
      {240, native_header::Frame{0, 0, 252, 700}, false},  // shown: width plus 12
      {0, native_header::Frame{0, 0, 0, 700}, true},       // collapsed: hidden, kept
      {-5, native_header::Frame{0, 0, 0, 700}, true},
      {300, native_header::Frame{0, 0, 312, 700}, false},
  };
  native_header::NativeSidebar sidebar;
  for (const Step& s : steps) {
    sidebar.sync(700, s.width);
    ASSERT_EQ(sidebar.view().has_value(), s.frame.has_value()) << s.width;
    if (!s.frame) continue;
    EXPECT_EQ(sidebar.view()->frame, *s.frame) << s.width;
    EXPECT_EQ(sidebar.view()->hidden, s.hidden) << s.width;
  }
}
