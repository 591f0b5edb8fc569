/*
 * Puts HTML and plain text on the test clipboard and compares what clipboard_html returns:
 * malformed bytes become U+FFFD, and an empty flavour differs from an absent one.
 */
#include <gtest/gtest.h>

#include "base/clipboard.h"
#include "testing/test_platform.h"

TEST(ClipboardHtml, ReadsTheHtmlFlavour) {
  using namespace std::string_literals;
  // Inputs are s literals, so bytes after an embedded NUL really reach the clipboard instead of
  // being lost when the string is built.
  struct Case {
    std::optional<std::string> html;
    std::optional<std::string> expected;
  } cases[] = {
      {"<p>Hi <b>there</b></p>\n"s, "<p>Hi <b>there</b></p>\n"s},
      {std::nullopt, std::nullopt},
      {"a\xff" "b\xe4\xb8"s, "a\xEF\xBF\xBD" "b\xEF\xBF\xBD"s},
      {"<p>x</p>\0<script>"s, "<p>x</p>"s},
      {""s, ""s},
  };
  gui::testing::TestApp t;
  for (const auto& c : cases) {
    t.clipboard().set(gui::ClipboardItem{{gui::ClipboardString{"plain", std::nullopt}}}, c.html);
    EXPECT_EQ(clipboard::clipboard_html(t.app()), c.expected);
  }
  t.clipboard().set_text("only text");
  EXPECT_EQ(clipboard::clipboard_html(t.app()), std::nullopt);
}
