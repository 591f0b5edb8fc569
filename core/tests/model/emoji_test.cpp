/*
 * Checks the emoji data through id lookup and by parsing the raw text of emoji::table(). That text
 * holds one emoji per line in seven tab-separated fields, with the category digit first and the id
 * second. split does both levels of parsing, so its treatment of empty pieces decides the line and
 * field counts tested here.
 */
#include "model/emoji.h"

#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

namespace {

// Empty pieces are kept, so n separators give n + 1 pieces: "a,,b" cut at commas gives "a", "" and
// "b". The views point into the buffer behind s and are valid only while it lives.
std::vector<std::string_view> split(std::string_view s, char sep) {
  std::vector<std::string_view> out;
  for (;;) {
    size_t p = s.find(sep);
    out.push_back(s.substr(0, p));
    if (p == std::string_view::npos) break;
    s.remove_prefix(p + 1);
  }
  return out;
}

}  // namespace

TEST(Emoji, ById) {
  EXPECT_EQ(emoji::by_id("grinning"), "\xF0\x9F\x98\x80");  // U+1F600
  EXPECT_EQ(emoji::by_id("+1"), "\xF0\x9F\x91\x8D");        // U+1F44D
  EXPECT_EQ(emoji::by_id("heart"), "\xE2\x9D\xA4\xEF\xB8\x8F");
  EXPECT_EQ(emoji::by_id("black_square_button"), "\xF0\x9F\x94\xB2");
  // Only the id field may match: "Grinning Face" and 嘿嘿 stand in other fields of the same line.
  for (const char* miss : {"Grinning", "", "0", "Grinning Face", "嘿嘿", "grinning "})
    EXPECT_FALSE(emoji::by_id(miss)) << miss;
}

TEST(Emoji, TableShape) {
  std::string_view table = emoji::table();
  ASSERT_FALSE(table.empty());
  ASSERT_EQ(table.back(), '\n');
  EXPECT_EQ(table.find('\r'), std::string_view::npos);
  // The final line feed is cut off first, otherwise split would add an empty piece and give 1579
  // lines.
  auto lines = split(table.substr(0, table.size() - 1), '\n');
  ASSERT_EQ(lines.size(), 1578u);

  // Lines are grouped by category, and these counts add up to 1578, so row stays in range.
  const size_t counts[7] = {524, 144, 132, 86, 218, 255, 219};
  const char* first[7] = {"grinning",     "monkey_face", "grapes", "jack_o_lantern",
                          "earth_africa", "eyeglasses",  "atm"};
  std::set<std::string_view> ids;
  size_t with_shortcuts = 0;
  size_t row = 0;
  for (int cat = 0; cat < 7; ++cat) {
    for (size_t i = 0; i < counts[cat]; ++i, ++row) {
      auto f = split(lines[row], '\t');
      ASSERT_EQ(f.size(), 7u) << lines[row];
      EXPECT_EQ(f[0], std::string(1, static_cast<char>('0' + cat))) << lines[row];
      if (i == 0) {
        EXPECT_EQ(f[1], first[cat]);
      }
      for (char ch : f[1])
        EXPECT_TRUE((ch >= 'a' && ch <= 'z') || (ch >= '0' && ch <= '9') || ch == '_' ||
                    ch == '-' || ch == '+')
            << f[1];
      EXPECT_TRUE(ids.insert(f[1]).second) << "repeated id " << f[1];
      EXPECT_FALSE(f[2].empty() || f[3].empty() || f[4].empty() || f[5].empty()) << f[1];
      if (!f[6].empty()) ++with_shortcuts;
    }
  }
  EXPECT_EQ(with_shortcuts, 28u);
}

TEST(Emoji, SampleLines) {
  auto line_of = [](std::string_view id) -> std::vector<std::string_view> {
    for (auto line : split(emoji::table(), '\n')) {
      auto f = split(line, '\t');
      // The size test skips the empty piece after the last line feed.
      if (f.size() == 7 && f[1] == id) return f;
    }
    return {};
  };
  auto g = line_of("grinning");
  ASSERT_EQ(g.size(), 7u);
  EXPECT_EQ(g[3], "嘿嘿");
  EXPECT_EQ(g[4], "Grinning Face");
  EXPECT_TRUE(g[5].starts_with("微笑,快乐,喜悦,笑,笑脸,嘿嘿,脸,smile,happy,joy"));
  EXPECT_EQ(g[6], ":D");
  auto b = line_of("black_square_button");
  ASSERT_EQ(b.size(), 7u);
  EXPECT_EQ(b[0], "6");
  EXPECT_EQ(b[3], "黑色方形按钮");
  EXPECT_EQ(b[4], "Black Square Button");
  EXPECT_TRUE(b[5].ends_with(",shape,input,frame"));
  EXPECT_EQ(b[6], "");
}
