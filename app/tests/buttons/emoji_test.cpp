// The emoji table, its search and random pick, and the library's usage record.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "editor/emoji/emoji.h"
#include "editor/fixture.h"
#include "store/store.h"

namespace emoji_test {

namespace em = editor::emoji;

// Checks the emoji table, the search over it, the random pick and the usage record kept in
// emoji.json. Rows come back from the library as pointers, so ids turns them into plain identifier
// lists and head cuts those to the length a test cares about. The record tests run in a temporary
// library: they plant or read the JSON with write and read, and compare it with what frequent,
// add_frequent and state report. File and in-memory record are separate states, which is why the
// tests that swap the file call reset_for_tests first.
std::vector<std::string> ids(const std::vector<const em::Emoji*>& rows) {
  std::vector<std::string> out;
  for (const em::Emoji* e : rows) out.emplace_back(e->id);
  return out;
}

// Takes the list by value because it shortens its own copy. A list shorter than n comes back as it
// is, so a missing result shows up as a mismatch and not as an out-of-range access.
std::vector<std::string> head(std::vector<std::string> v, size_t n) {
  if (v.size() > n) v.resize(n);
  return v;
}

std::filesystem::path record_file() { return store::Store::root_dir() / "emoji.json"; }

// A file that cannot be opened reads as an empty string, with no error of its own.
std::string read(const std::filesystem::path& p) {
  std::ifstream in(p, std::ios::binary);
  std::stringstream ss;
  ss << in.rdbuf();
  return ss.str();
}

// Replaces what the file held. The stream closes when the function returns, so a later read sees
// the whole text. The folder must already exist.
void write(const std::filesystem::path& p, std::string_view text) {
  std::ofstream out(p, std::ios::binary);
  out << text;
}

TEST(EmojiTable, CategoriesRunInOrderOverTheWholeTable) {
  const em::Data& d = em::data();
  ASSERT_EQ(d.rows.size(), 1578u);
  // The ranges are half open: each begins where the one before ends, and the last end, 1578, is
  // the row count, so no row lies outside a category.
  const std::pair<size_t, size_t> ranges[7] = {{0, 524},    {524, 668},   {668, 800},  {800, 886},
                                               {886, 1104}, {1104, 1359}, {1359, 1578}};
  const char* firsts[7] = {"grinning", "monkey_face", "grapes", "jack_o_lantern", "earth_africa", "eyeglasses", "atm"};
  for (size_t c = 0; c < 7; ++c) {
    EXPECT_EQ(d.categories[c], ranges[c]) << c;
    EXPECT_EQ(d.rows[ranges[c].first].id, firsts[c]);
  }
  EXPECT_EQ(d.rows[0].emoji, "😀");
  EXPECT_EQ(d.rows[0].name, "嘿嘿");
  // The index has one entry per identifier, so a duplicate in the table would make it smaller than
  // the row count.
  EXPECT_EQ(d.index.size(), 1578u) << "identifiers are unique";
}

TEST(EmojiTable, LooksUpExactIdentifiersOnly) {
  ASSERT_NE(em::by_id("+1"), nullptr);
  EXPECT_EQ(em::by_id("+1")->emoji, "👍");
  // Lookup neither folds case nor trims, unlike search, which treats "SMILE" and "smile" alike.
  EXPECT_EQ(em::by_id("Smile"), nullptr);
  EXPECT_EQ(em::by_id(" smile"), nullptr);
  EXPECT_EQ(em::by_id("smile")->category, 0u);
}

TEST(EmojiTable, ParsingSkipsMalformedLines) {
  // The first line has seven fields, a signed number and a CRLF ending, and is kept. The second
  // has six fields and is dropped. The third counts as seven because its last field is present but
  // empty.
  const em::Data d = em::parse_table(
      "+2\tx\t❌\t叉-号|X\tCross\tA,b, ,\t:X\r\n"
      "1\tshort\t.\tname\tName\tkeys\n"
      "q\ty\t✅\t对\tCheck\tok\t\n");
  ASSERT_EQ(d.rows.size(), 2u);
  EXPECT_EQ(d.rows[0].category, 2u);
  // Traced from the first line: the identifier x, then the name split at "-" and "|" into 叉, 号 and
  // x, then the keys a and b without the blank ones, then :x. The English name Cross is not
  // searchable.
  EXPECT_EQ(d.rows[0].search, ",x,叉,号,x,a,b,:x") << "keys lower-cased, blank ones dropped";
  EXPECT_EQ(d.rows[1].category, 0u) << "an unreadable category is 0";
  // Ranges count kept rows in input order, not by category number: category 2 owns row 0 and
  // category 0 owns row 1.
  EXPECT_EQ(d.categories[2], (std::pair<size_t, size_t>{0, 1}));
  EXPECT_EQ(d.categories[0], (std::pair<size_t, size_t>{1, 2}));
}

TEST(EmojiSearch, RanksByKeyPositionThenIdentifier) {
  struct Case {
    const char* query;
    int count;  // -1: not checked
    std::vector<std::string> first;
  };
  // A term matches the beginning of a key, so "1" finds "100" and "1234". A query made only of
  // separators has no terms and finds nothing, not the whole table.
  const Case cases[] = {
      {"smile", 26, {"smile", "smile_cat", "smiley", "smiley_cat", "grinning"}},
      {"笑", 20, {"joy", "grin", "joy_cat"}},
      {"a", 90, {"a", "ab", "abacus", "abc"}},
      {"smile cat", 4, {"smiley_cat", "smile_cat"}},
      {"1", -1, {"100", "1234"}},
      {":)", 1, {"slightly_smiling_face"}},  // "o:)" and ">:)" do not start with it,
      {"", 0, {}},
      {"  , | ", 0, {}},
      {"nothing-matches-this", 0, {}},
  };
  for (const Case& c : cases) {
    const std::vector<std::string> got = ids(em::search(c.query));
    if (c.count >= 0) {
      // For the queries that expect nothing, the count carries the check, since an empty expected
      // list equals the head of any result.
      EXPECT_EQ(got.size(), size_t(c.count)) << c.query;
    }
    EXPECT_EQ(head(got, c.first.size()), c.first) << c.query;
  }
}

TEST(EmojiSearch, QueriesEqualAfterCaseAndRepeatedTerms) {
  const std::pair<const char*, const char*> same[] = {{"SMILE", "smile"}, {"heart heart", "heart"},
                                                     {"smile,cat", "smile cat"}, {"smile\u3000cat", "smile|cat"}};
  for (auto [a, b] : same) {
    // Two empty results would also be equal, so the second query must find something first.
    EXPECT_FALSE(em::search(b).empty()) << b;
    EXPECT_EQ(ids(em::search(a)), ids(em::search(b))) << a;
  }
}

TEST(EmojiSearch, SortKeyPutsSymbolsBeforeDigitsBeforeLetters) {
  EXPECT_LT(em::locale_key("smile_cat"), em::locale_key("smiley"));
  // Plain byte order would put "1" (0x31) before "_" (0x5F), so this order comes from the key and
  // not from the characters themselves.
  EXPECT_LT(em::locale_key("_"), em::locale_key("1"));
  EXPECT_LT(em::locale_key("9"), em::locale_key("a"));
  EXPECT_EQ(em::locale_key("Ab"), em::locale_key("ab"));
  EXPECT_LT(em::locale_key("ab"), em::locale_key("abc")) << "a prefix sorts first";
}

TEST(EmojiSearch, RandomPickNeverGivesANegativeEmoji) {
  for (int i = 0; i < 3000; ++i) {
    const em::Emoji& e = em::random_pick();
    ASSERT_FALSE(em::is_negative(e.id)) << e.id;
  }
  // Shows that is_negative can answer true, without which the loop above would prove nothing.
  EXPECT_TRUE(em::is_negative("-1"));
  EXPECT_TRUE(em::is_negative("sob"));
}

// gtest builds a new fixture object for each test, so every test gets its own temporary library
// and no record is carried over on disk.
class EmojiRecordUse : public ::testing::Test {
 protected:
  ed_test::TempLibrary library;
};

TEST_F(EmojiRecordUse, DefaultsUntilTheFirstPickWhichWritesThemAll) {
  EXPECT_EQ(head(ids(em::frequent()), 3), (std::vector<std::string>{"+1", "grinning", "kissing_heart"}));
  EXPECT_EQ(em::frequent().size(), 11u);
  EXPECT_FALSE(std::filesystem::exists(record_file())) << "reading writes nothing";

  EXPECT_TRUE(em::add_frequent("grinning"));
  auto s = em::parse(read(record_file()));
  ASSERT_TRUE(s);
  EXPECT_EQ(s->frequently->size(), 11u);
  // A pick adds one, as the 12 after the second pick shows, so "grinning" started at 10 and now
  // ties with "+1" at 11. The tie goes to "+1" because "+" is the lower byte.
  EXPECT_EQ(s->frequently->at("grinning"), 11u);
  EXPECT_EQ(s->frequently->at("+1"), 11u);
  EXPECT_EQ(s->last, "grinning");
  EXPECT_EQ(head(ids(em::frequent()), 2), (std::vector<std::string>{"+1", "grinning"})) << "ties by identifier bytes";

  EXPECT_TRUE(em::add_frequent("grinning"));
  EXPECT_EQ(em::parse(read(record_file()))->frequently->at("grinning"), 12u);
  EXPECT_EQ(ids(em::frequent()).front(), "grinning");
}

TEST_F(EmojiRecordUse, MoreThanElevenKeepsOnlyTheShownAndTheLastPick) {
  std::string text = R"({"frequently": {)";
  const char* many[] = {"a", "b", "ab", "abc", "abacus", "1234", "100", "atm", "bee", "bug", "cat", "dog", "rose"};
  // Counts fall from 50 for "a" to 38 for "rose". With "not-an-emoji" at 45 there are fourteen
  // entries, and "bug" (41) is the one that loses the eleventh place to "rose".
  for (size_t i = 0; i < 13; ++i) text += (i ? "," : "") + std::string("\"") + many[i] + "\": " + std::to_string(50 - i);
  text += R"(, "not-an-emoji": 45}, "last": "rose"})";
  write(record_file(), text);
  const std::vector<std::string> shown = ids(em::frequent());
  // "not-an-emoji" (45) ranks among the eleven but is not shown; "rose" (38) takes the
  // eleventh place as the last pick.
  EXPECT_EQ(shown.size(), 10u);
  EXPECT_EQ(shown.back(), "rose");
  // No pick was made since the file was written, so it was frequent() that trimmed the map and
  // stored it again.
  auto s = em::parse(read(record_file()));
  ASSERT_TRUE(s);
  EXPECT_EQ(s->frequently->size(), 11u) << "the map keeps exactly the eleven listed";
  EXPECT_TRUE(s->frequently->count("not-an-emoji"));
  EXPECT_FALSE(s->frequently->count("cat"));
}

TEST_F(EmojiRecordUse, BadFilesAreIgnoredWhole) {
  const char* bad[] = {R"({"frequently": {"smile": 3, "smile": 4}})", R"({"frequently": {"smile": "3"}})",
                       R"({"last": 1})", "not json"};
  for (const char* text : bad) {
    // Forgets the record in memory so that the next frequent() has to load the text just written.
    editor::emoji::reset_for_tests();
    write(record_file(), text);
    EXPECT_EQ(em::frequent().size(), 11u) << text;
    EXPECT_EQ(ids(em::frequent()).front(), "+1") << text;
  }
  editor::emoji::reset_for_tests();
  // An unknown field does not make the file bad, and a map that is present but empty differs from
  // a missing one, which brings the defaults.
  write(record_file(), R"({"frequently": {}, "future": true})");
  EXPECT_TRUE(em::frequent().empty()) << "an empty map shows no defaults";
}

TEST_F(EmojiRecordUse, AFailedReplacementKeepsTheOldFileAndTheRecord) {
  // A folder in the file's place makes the final rename fail.
  std::filesystem::create_directories(record_file());
  // The file inside keeps the folder from being empty, and its text shows later that the failed
  // write left it alone.
  write(record_file() / "keep", "old");
  EXPECT_FALSE(em::add_frequent("dog")) << "the failure reaches the picker, which says so";
  EXPECT_EQ(read(record_file() / "keep"), "old");
  EXPECT_EQ(em::state().last, "dog") << "the record in memory keeps the pick";
  for (const auto& entry : std::filesystem::directory_iterator(store::Store::root_dir()))
    EXPECT_EQ(entry.path().filename(), "emoji.json") << "no temporary file is left behind";
}

TEST_F(EmojiRecordUse, CalloutStyleKeepsTheEmojiUnlessGiven) {
  EXPECT_TRUE(em::save_callout("light-blue", "blue", "💡"));
  // An absent colour clears the stored one, while an absent emoji leaves the stored one in place.
  EXPECT_TRUE(em::save_callout("light-red", std::nullopt, std::nullopt));
  const em::CalloutSetting s = em::callout_setting();
  EXPECT_EQ(s.bg, "light-red");
  EXPECT_EQ(s.border, std::nullopt);
  EXPECT_EQ(s.emoji, "💡");
}

}  // namespace emoji_test
