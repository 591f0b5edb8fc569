/*
 * Checks moving through UTF-8 text by user-perceived character and by word. Positions are byte
 * offsets, so one step may cover several bytes. The step tests are parameterised: a table of cases
 * feeds one test body, so a new case is one more row. Plain tests cover the edges, such as empty
 * text, offsets past the end or inside a character, and the range that word_at returns.
 */
#include "engine/segment.h"

#include <gtest/gtest.h>

#include <string>

using namespace editor::core;

namespace {

struct StepCase {
  const char* name;
  std::string text;
};

// Each text is exactly one user-perceived character.
class OneGrapheme : public ::testing::TestWithParam<StepCase> {};

// The letters on both sides show a step that goes too far as well as one that stops short. The
// flag is 8 bytes: forward from 1 must reach 9, and back from 9 must reach 1.
TEST_P(OneGrapheme, IsOneStepBothWays) {
  const std::string& one = GetParam().text;
  std::string text = "a" + one + "b";
  EXPECT_EQ(next_grapheme(text, 1), 1 + one.size());
  EXPECT_EQ(prev_grapheme(text, 1 + one.size()), 1u);
}

// The lambda makes each case's name part of the test's name, so names must be unique and hold only
// letters, digits and underscores.
INSTANTIATE_TEST_SUITE_P(Clusters, OneGrapheme,
                         ::testing::Values(StepCase{"flag", "\xF0\x9F\x87\xA8\xF0\x9F\x87\xB3"},
                                           StepCase{"skin_tone", "\xF0\x9F\x91\x8D\xF0\x9F\x8F\xBD"},
                                           StepCase{"combining_accent", "e\xCC\x81"},
                                           StepCase{"zwj_family",
                                                    "\xF0\x9F\x91\xA8\xE2\x80\x8D\xF0\x9F\x91\xA9\xE2\x80\x8D"
                                                    "\xF0\x9F\x91\xA7"},
                                           StepCase{"crlf", "\r\n"},
                                           StepCase{"han", "\xE4\xB8\xAD"}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(Grapheme, Ends) {
  std::string text = "ab";
  EXPECT_EQ(next_grapheme(text, 2), 2u);
  EXPECT_EQ(prev_grapheme(text, 0), 0u);
  EXPECT_EQ(next_grapheme("", 0), 0u);
  EXPECT_EQ(prev_grapheme("", 0), 0u);
  // An offset past the end or inside a character is brought onto the text.
  EXPECT_EQ(next_grapheme(text, 9), 2u);
  std::string zh = "\xE4\xB8\xAD\xE6\x96\x87";
  // Offset 1 is inside the first three-byte character; the step stops at that character's end, 3,
  // not at the next one's, 6.
  EXPECT_EQ(next_grapheme(zh, 1), 3u);
}

TEST(Grapheme, Boundaries) {
  // The two-byte accent joins the e, so the first boundary after 0 is 3.
  std::string text = "e\xCC\x81x";
  EXPECT_EQ(grapheme_boundaries(text), (std::vector<std::size_t>{0, 3, 4}));
  EXPECT_EQ(grapheme_boundaries(""), (std::vector<std::size_t>{0}));
}

struct WordCase {
  std::string text;
  std::size_t offset;
  std::size_t next, prev;
};

class WordSteps : public ::testing::TestWithParam<WordCase> {};

TEST_P(WordSteps, NextAndPrev) {
  const auto& c = GetParam();
  EXPECT_EQ(next_word(c.text, c.offset), c.next) << c.text << " @" << c.offset;
  EXPECT_EQ(prev_word(c.text, c.offset), c.prev) << c.text << " @" << c.offset;
}

// A step passes over spaces on its way: in "abc  def", next from 3 crosses both spaces and the
// word to 8, and prev from 5 goes back to 0.
INSTANTIATE_TEST_SUITE_P(
    Table, WordSteps,
    ::testing::Values(WordCase{"abc  def", 3, 8, 0}, WordCase{"abc  def", 5, 8, 0},
                      WordCase{"abc  def", 0, 3, 0}, WordCase{"abc  def", 8, 8, 5},
                      WordCase{"abc  def", 6, 8, 5},
                      // Punctuation is a word of its own.
                      WordCase{"a, b", 1, 2, 0}, WordCase{"a, b", 4, 4, 3},
                      WordCase{"", 0, 0, 0}, WordCase{"   ", 1, 3, 0},
                      // Chinese steps one character at a time, not by dictionary words.
                      WordCase{"\xE6\x88\x91\xE4\xBB\xAC\xE6\x98\xAF", 0, 3, 0},
                      WordCase{"\xE6\x88\x91\xE4\xBB\xAC\xE6\x98\xAF", 6, 9, 3},
                      // A katakana run is one word.
                      WordCase{"\xE3\x82\xAB\xE3\x82\xBF\xE3\x82\xAB\xE3\x83\x8A", 0, 12, 0}));

TEST(WordAt, Segments) {
  std::string text = "abc  def";
  // The range is half open, and an offset between two segments belongs to the one that starts
  // there. The end of the text starts none, so 8 gives an empty range.
  EXPECT_EQ(word_at(text, 1), (std::pair<std::size_t, std::size_t>{0, 3}));
  EXPECT_EQ(word_at(text, 3), (std::pair<std::size_t, std::size_t>{3, 5}));  // the run of spaces
  EXPECT_EQ(word_at(text, 4), (std::pair<std::size_t, std::size_t>{3, 5}));
  EXPECT_EQ(word_at(text, 8), (std::pair<std::size_t, std::size_t>{8, 8}));
  std::string zh = "\xE4\xB8\xAD\xE5\x9B\xBD";  // 中国: two segments
  EXPECT_EQ(word_at(zh, 3), (std::pair<std::size_t, std::size_t>{3, 6}));
}

}  // namespace
