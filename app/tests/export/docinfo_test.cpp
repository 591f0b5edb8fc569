/*
 * Pins the numbers and strings shown as document information: word and character counts, file
 * sizes and creation dates. Counts are checked first on bare strings, then on block trees and
 * whole documents, which must add up the same way. Small builders make the paragraphs and tables.
 * The date test sets a process-wide UTC offset and must clear it again.
 */
#include <gtest/gtest.h>

#include "export/docinfo.h"
#include "model/time.h"

namespace docinfo_test {

struct TextCase {
  const char* text;
  uint64_t words;
  uint64_t chars;
};

model::Block para(const char* s) { return model::Block::paragraph(s); }

// Builds a table with one paragraph in each cell. Rows should be equally long, because the widths
// are set anew for each row and the last one decides the column count.
model::Block table_of(std::vector<std::vector<const char*>> grid) {
  model::Table t;
  for (const auto& r : grid) {
    std::vector<model::TableCell> row;
    for (const char* s : r) {
      model::TableCell c = model::TableCell::empty();
      c.blocks = {para(s)};
      row.push_back(std::move(c));
    }
    t.widths.assign(r.size(), 100.0f);
    t.rows.push_back(std::move(row));
  }
  return model::Block(model::BlockKind(std::move(t)));
}

}  // namespace docinfo_test

using namespace docinfo_test;

TEST(DocInfoCounts, WordsAndCharacters) {
  // White space and U+FFFC add no characters, and both separate words. Each ideograph, kana or
  // Hangul syllable is a word of its own, while a run of letters is one: "abc中文" gives 1 + 2 = 3
  // words.
  const TextCase cases[] = {
      {"Hello, world", 2, 11},
      {"中文，中文。", 6, 6},
      {"abc中文", 3, 5},
      {"中文abc", 3, 5},
      {"U.S.", 1, 4},
      {"don't", 1, 5},
      {"don\u2019t", 1, 5},
      {"a-b", 1, 3},
      {"a_b", 1, 3},
      {"3.14", 1, 4},
      {"a - b", 2, 3},
      {"-", 0, 1},
      {" \t\n\r  \n", 0, 0},
      {"", 0, 0},
      {"ab\uFFFCcd", 2, 4},
      {"\uFFFC", 0, 0},
      {"a\u00A0b", 2, 2},
      {"a\u3000b", 2, 2},
      {"\U0001F600", 1, 1},
      {"\U0001F600\uFE0F", 2, 2},
      {"\u2019", 1, 1},
      {"한국어 カタカナ", 7, 7},
      {"x\xff y", 3, 3},  // an invalid byte is one U+FFFD
      {"\u00e9t\u00e9 \u2163", 2, 4},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(docinfo::word_count(c.text), c.words) << c.text;
    EXPECT_EQ(docinfo::char_count(c.text), c.chars) << c.text;
  }
}

TEST(DocInfoCounts, BlocksIncludeChildrenAndTableCells) {
  model::Block quote = para("outer words");
  quote.children = {para("inner"), para("中文")};
  model::Block with_object = para("a");
  with_object.text.text += "\uFFFCb";

  EXPECT_EQ(docinfo::blocks_word_count({}), 0u);
  // "outer words" gives 2, and the children add 1 for "inner" and 2 for the ideographs.
  EXPECT_EQ(docinfo::blocks_word_count({quote}), 5u);
  EXPECT_EQ(docinfo::blocks_word_count({with_object}), 2u);
  EXPECT_EQ(docinfo::blocks_word_count({table_of({{"one", "two three"}, {"", "四"}})}), 4u);
  EXPECT_EQ(docinfo::blocks_word_count({table_of({{"", ""}, {"", ""}})}), 0u);
  EXPECT_EQ(docinfo::blocks_word_count({quote, table_of({{"x"}})}), 6u);
}

TEST(DocInfoCounts, CountedTextHoldsTheTitle) {
  model::Document doc = model::Document::make_default();
  doc.title = model::RichText::plain("Title here");
  const std::string text = docinfo::counted_text(doc);
  // Exactly 2, so the blocks of a default document must add no words of their own.
  EXPECT_EQ(docinfo::word_count(text), 2u);
  doc.blocks = {para("body"), para("more text")};
  EXPECT_EQ(docinfo::word_count(docinfo::counted_text(doc)), 5u);
}

TEST(DocInfoFormat, Sizes) {
  // The unit is chosen before rounding: 1048575 is still below 1 MB, so it shows as 1024.00 KB.
  // UINT64_MAX stays in GB, the largest unit.
  const std::pair<uint64_t, const char*> cases[] = {
      {0, "0 B"},
      {512, "512 B"},
      {1023, "1023 B"},
      {1024, "1.00 KB"},
      {1536, "1.50 KB"},
      {1048575, "1024.00 KB"},
      {1048576, "1.00 MB"},
      {1073741823, "1024.00 MB"},
      {1073741824, "1.00 GB"},
      {UINT64_MAX, "17179869184.00 GB"},
  };
  for (const auto& [n, text] : cases) EXPECT_EQ(docinfo::format_size(n), text) << n;
}

TEST(DocInfoFormat, CreatedDate) {
  timeutil::set_fixed_offset(8 * 3600);
  // 2026-03-05 01:00 at UTC+8 is still the 4th in UTC.
  const int64_t t = timeutil::local_to_unix(2026, 3, 5, 1, 0);
  EXPECT_EQ(docinfo::date_text(t, false), "2026年3月5日");
  EXPECT_EQ(docinfo::date_text(t, true), "2026-03-05");
  const int64_t december = timeutil::local_to_unix(2025, 12, 31, 23, 59);
  EXPECT_EQ(docinfo::date_text(december, false), "2025年12月31日");
  EXPECT_EQ(docinfo::date_text(december, true), "2025-12-31");
  // Clears the fixed offset, which would otherwise carry over into later tests of the same
  // process.
  timeutil::set_offset({});
}
