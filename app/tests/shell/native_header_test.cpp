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

// The top bar's line of a message keeps its reason and each path's end.
TEST(HeaderMessage, PathsAreCutToTheirEnd) {
  struct Case {
    const char* message;
    float room;  // pixels of 12 px text
    const char* shown;
  };
  const float wide = 10000;
  const Case cases[] = {
      {"Skipped /home/ann/Library/docs/a.md: the same document already has the file /home/ann/Library/docs/a.xml",
       wide, "Skipped …/a.md: the same document already has the file …/a.xml"},
      {"已跳过 /home/ann/lib/docs/a.md：同一文档已有文件 /home/ann/lib/docs/a.xml", wide,
       "已跳过 …/a.md：同一文档已有文件 …/a.xml"},
      {"保存失败：/home/ann/lib/docs/x.xml: Permission denied", wide, "保存失败：…/x.xml: Permission denied"},
      {"/srv/lib/.lock: Resource temporarily unavailable", wide, "…/.lock: Resource temporarily unavailable"},
      {"Not a folder: /home/ann/lib/assets/", wide, "Not a folder: …/assets/"},
      {"(original retained as /home/ann/lib/index.json.broken)", wide, "(original retained as …/index.json.broken)"},
      {"“/home/ann/lib/docs/x.md”", wide, "“…/x.md”"},
      // Short paths, addresses, fractions and relative paths stay as they are.
      {"Not a folder: /lib", wide, "Not a folder: /lib"},
      {"Not a folder: /home/lib", wide, "Not a folder: /home/lib"},
      {"Could not reach https://example.com/a/b/c", wide, "Could not reach https://example.com/a/b/c"},
      {"1/2 and docs/a/b.md", wide, "1/2 and docs/a/b.md"},
      // A path with a space in it is cut at the space; what follows stays.
      {"/home/ann/My Library/docs/x.xml: denied", wide, "…/My Library/docs/x.xml: denied"},
      {"", wide, ""},
      // Where the line is short of room, the last parts give up their start, the longest
      // first and down to eight characters; the reason loses nothing.
      {"Skipped a symbolic link: /tmp/lib/docs/a-link-to-somewhere-else.md", 220,
       "Skipped a symbolic link: …/…re-else.md"},
      {"Skipped /l/docs/twin-of-a-document.md: the same document already has the file /l/docs/b.xml", 400,
       "Skipped …/…document.md: the same document already has the file …/b.xml"},
      {"已跳过符号链接：/tmp/lib/docs/一个很长很长的链接名字.md", 220, "已跳过符号链接：…/…长的链接名字.md"},
      // Past that, the line is cut where it ends.
      {"Skipped an item that is not a regular file: /tmp/lib/docs/a-long-name.md", 220,
       "Skipped an item that is not a regular file: …/…-name.md"},
  };
  for (const Case& c : cases) EXPECT_EQ(native_header::header_message(c.message, c.room), c.shown) << c.message;
}
