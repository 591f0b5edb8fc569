// The library search's text work: the query, case-insensitive finding, the excerpt, its fit
// into two lines, and the ranking with its cache.
#include <gtest/gtest.h>

#include "sidebar/search.h"

namespace search_text_test {

// opened defaults to 0, so such an entry ranks by its modified time alone.
store::Entry entry(std::string id, std::string title, std::string text, uint64_t modified, uint64_t opened = 0) {
  store::Entry e;
  e.id = std::move(id);
  e.title = std::move(title);
  e.text = std::make_shared<const std::string>(std::move(text));
  e.meta.modified = modified;
  e.meta.opened = opened;
  return e;
}

TEST(SearchText, TheQueryIsTrimmedAndLowerCased) {
  // U+3000, the wide space, is trimmed like an ASCII one, and Ä is lower-cased too; the space
  // between the words stays.
  EXPECT_EQ(search::query_of("  Quarterly ÄPFEL\u3000"), "quarterly äpfel");
  EXPECT_EQ(search::query_of(" \t "), "");
}

// Ranges are half-open byte offsets: "Straße " takes 8 bytes because ß is two, so STRASSE is 8 to
// 15. ß does not match "ss", which is why the first word is passed over. An empty needle finds
// nothing, not an empty range at 0.
TEST(SearchText, FindingIgnoresCaseAndKeepsCharacterBoundaries) {
  struct Case {
    const char* hay;
    const char* needle;
    std::optional<ui::Range> want;
  } cases[] = {
      {"Hello World", "world", ui::Range{6, 11}},
      {"Straße STRASSE", "strasse", ui::Range{8, 15}},  // lower-casing keeps the length: found in the lower form
      {"ÄBC", "äb", ui::Range{0, 3}},
      {"İx", "x", ui::Range{2, 3}},  // lower-casing changes the length: the text as it is
      {"abc", "", std::nullopt},
      {"abc", "d", std::nullopt},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.hay);
    EXPECT_EQ(search::find_ci(c.hay, c.needle), c.want);
  }
}

TEST(SearchText, TheExcerptStartsNearTheMatchJoinsLinesAndHighlightsEveryHit) {
  const std::string nbsp3 = "\u00A0\u00A0\u00A0";
  struct Case {
    const char* name;
    std::string text;
    std::string query;
    std::string want;
  } cases[] = {
      {"short line", "ab key cd\n\n  \nnext line  \r\nlast", "key", "ab key cd" + nbsp3 + "next line" + nbsp3 + "last"},
      {"long prefix", "0123456789abcdefghij key", "key", "…56789abcdefghij key"},
      {"second line", "first\n  indented key", "key", "  indented key"},
  };
  // The long prefix has 21 characters before the match; 16 are kept and "…" stands for the rest.
  // Earlier lines are left out without a mark, blank lines and trailing whitespace vanish, and the
  // matched line keeps its indentation.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    auto s = search::snippet(c.text, c.query);
    ASSERT_TRUE(s);
    EXPECT_EQ(s->text, c.want);
    ASSERT_FALSE(s->ranges.empty());
    // Ranges count bytes of the excerpt, not of the source: "…" takes 3, so in the long prefix
    // case the hit is 19 to 22.
    EXPECT_EQ(s->text.substr(s->ranges[0].first, s->ranges[0].second - s->ranges[0].first), "key");
  }
  auto many = search::snippet("Key, key and KEY", "key");
  ASSERT_TRUE(many);
  EXPECT_EQ(many->ranges.size(), 3u);
  EXPECT_FALSE(search::snippet("nothing here", "key"));
  // At most 160 characters of text.
  auto long_text = search::snippet("key " + std::string(300, 'x'), "key");
  ASSERT_TRUE(long_text);
  // The 304 characters are cut to "key " and 156 x, with no ellipsis added at the end.
  EXPECT_EQ(long_text->text.size(), 160u);
}

TEST(SearchText, AnExcerptOfThreeLinesIsCutToTheLongestPrefixThatFitsTwo) {
  // One line per 10 characters.
  auto lines = [](std::string_view t) {
    size_t chars = 0;
    // Counts every byte except UTF-8 continuation bytes, so "…" is one character.
    for (size_t i = 0; i < t.size(); ++i) chars += (uint8_t(t[i]) & 0xC0) != 0x80;
    // Rounds up: 20 characters are two lines, 21 are three.
    return (chars + 9) / 10;
  };
  search::Snippet s{std::string(25, 'a') + "key", {{25, 28}, {2, 4}}};
  search::Snippet fitted = search::fit_lines(s, lines);
  // The ellipsis has to fit as well: 19 letters and "…" make 20 characters, two lines, while a
  // twentieth letter would start a third.
  EXPECT_EQ(fitted.text, std::string(19, 'a') + "…");
  EXPECT_EQ(fitted.ranges, (std::vector<ui::Range>{{2, 4}})) << "hits past the cut are dropped";
  search::Snippet short_one{"abc", {{0, 1}}};
  EXPECT_EQ(search::fit_lines(short_one, lines), short_one);
}

TEST(SearchText, TitleMatchesComeFirstAndAnEmptyQueryListsTheRecent) {
  std::vector<store::Entry> listing = {
      entry("a", "Alpha", "mentions budget", 300),
      entry("b", "Budget plan", "budget again", 200, 500),
      entry("c", "Gamma", "nothing", 100, 400),
      entry("d", "", "The BUDGET", 50),
      entry("e", "budget", "", 10),
  };
  // Results are indexes into the listing. Title hits come first, so "e" at 10 precedes "a" at 300,
  // which only mentions the word in its text; within each group the newest leads.
  EXPECT_EQ(search::rank(listing, "budget"), (std::vector<size_t>{1, 4, 0, 3}));
  // The times compared are 300, 500, 400, 50 and 10, which gives b, c, a, d, e.
  EXPECT_EQ(search::rank(listing, ""), (std::vector<size_t>{1, 2, 0, 3, 4})) << "by max(modified, opened)";
  search::Cache cache;
  EXPECT_EQ(cache.results(listing, "budget"), search::rank(listing, "budget"));
  // Edited in place between calls with the same query, so a cache keyed on the query alone would
  // return the old ranking.
  listing[2].title = "Budget too";
  EXPECT_EQ(cache.results(listing, "budget"), (std::vector<size_t>{1, 2, 4, 0, 3})) << "a changed title is seen";
  // 1000 now beats the 500 of "b", so the last entry moves to the front.
  listing[4].meta.opened = 1000;
  EXPECT_EQ(cache.results(listing, "").front(), 4u) << "a new visit is seen";
}

}  // namespace search_text_test
