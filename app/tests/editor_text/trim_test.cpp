// Unicode white space trimmed from fields and titles: every White_Space character goes, a
// malformed byte stops the trim and stays.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "base/utf8.h"

namespace trim_test {
namespace {

// One input and the result each of the three trims must give; the name labels a failure, since the
// text may hold unprintable bytes.
struct Case {
  const char* name;
  std::string text, start, end, both;
};

TEST(Utf8Trim, WhiteSpaceGoesAndBadBytesStay) {
  // \xE4 opens a three-byte character, so \xE4\xB8 is cut short: " a\xE4\xB8" loses its leading
  // space and keeps both bytes. " \xFF " can lose a space on either side, but \xFF stays.
  const std::vector<Case> cases = {
      {"empty", "", "", "", ""},
      {"only white space", " \t\u3000\u00A0\n", "", "", ""},
      {"ideographic and no-break spaces", "\u3000 smile\u00A0\t", "smile\u00A0\t", "\u3000 smile", "smile"},
      {"inner space kept", "  a b  ", "a b  ", "  a b", "a b"},
      {"wide characters at the ends", "中 文", "中 文", "中 文", "中 文"},
      {"emoji then space", "😀 ", "😀 ", "😀", "😀"},
      {"bad byte after space", " \xFF ", "\xFF ", " \xFF", "\xFF"},
      {"cut sequence at the end", " a\xE4\xB8", "a\xE4\xB8", " a\xE4\xB8", "a\xE4\xB8"},
      {"lone continuation bytes", "\x80\x80 ", "\x80\x80 ", "\x80\x80", "\x80\x80"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(ui::utf8::trim_white_start(c.text), c.start) << c.name;
    EXPECT_EQ(ui::utf8::trim_white_end(c.text), c.end) << c.name;
    EXPECT_EQ(ui::utf8::trim_white(c.text), c.both) << c.name;
  }
}

}  // namespace
}  // namespace trim_test
