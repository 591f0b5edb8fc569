// Texts too long to edit, split into parts to be shown read-only: what a part ends on, that the
// parts put back together are the text with its marks, and what is left alone.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/segment.h"
#include "model/table.h"
#include "richtext/long_text.h"

namespace long_text_test {
namespace {

using editor::text::split_long_texts;
using model::Block;

model::RichText joined(const std::vector<Block>& blocks) {
  model::RichText out;
  for (const Block& b : blocks) out.append(b.text);
  return out;
}

std::string words(size_t bytes) {
  std::string s;
  for (size_t i = 0; s.size() < bytes; ++i) s += "word" + std::to_string(i % 97) + " ";
  return s;
}

std::string emoji(size_t bytes) {
  static const char* units[] = {"\U0001F44D\U0001F3FD", "\U0001F468\u200D\U0001F469\u200D\U0001F467\u200D\U0001F466",
                                "\U0001F1EF\U0001F1F5", "e\u0301\u0302\u0303"};
  std::string s;
  for (size_t i = 0; s.size() < bytes; ++i) s += units[(i * 7 + i / 3) % 4];
  return s;
}

// Every part within its size, the parts' kinds and looks those of the block, each cut between
// two grapheme clusters, and the text with its marks back when they are put together.
TEST(LongTexts, PartsPutTogetherAreTheText) {
  struct Case {
    const char* name;
    std::string text;
    model::BlockKind kind;
    bool at_spaces;  // every cut follows a space or a line break
  };
  std::string lines;
  while (lines.size() < 20000) lines += "let x = " + std::to_string(lines.size()) + ";\n";
  const Case cases[] = {
      {"words", words(20000), model::BlockKind::Paragraph{}, true},
      {"code lines", lines, model::BlockKind::Code{}, true},
      {"emoji without spaces", emoji(20000), model::BlockKind::Paragraph{}, false},
      {"one cluster of a letter and thousands of marks", "e" + [] {
         std::string m;
         while (m.size() < 9000) m += "\u0301";
         return m;
       }(),
       model::BlockKind::Paragraph{}, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    model::RichText text;
    model::Marks bold;
    bold.bold = true;
    // A bold stretch across where the first cuts fall.
    text.push(c.text.substr(0, 1500), {});
    text.push(c.text.substr(1500, 3000), bold);
    text.push(c.text.substr(4500), {});
    Block b(c.kind, text);
    b.align = model::Align::Center;
    b.set_bg(model::ColorName("blue"));
    model::Document d;
    d.blocks.push_back(b);
    EXPECT_EQ(split_long_texts(d, 4000, 2048), c.text.size());
    ASSERT_GE(d.blocks.size(), 5u);
    EXPECT_EQ(joined(d.blocks), text);
    const std::vector<size_t> clusters = editor::core::grapheme_boundaries(c.text);
    size_t at = 0;
    for (const Block& part : d.blocks) {
      EXPECT_LE(part.text.size(), 2048u);
      EXPECT_EQ(part.kind, c.kind);
      EXPECT_EQ(part.align, model::Align::Center);
      EXPECT_EQ(part.bg(), b.bg());
      at += part.text.size();
      if (at == c.text.size()) break;
      const bool on_cluster = std::binary_search(clusters.begin(), clusters.end(), at);
      if (c.text.size() < 10000) {
        // The one cluster: cut between its characters, never inside one.
        EXPECT_NE(static_cast<unsigned char>(c.text[at]) & 0xC0, 0x80u) << at;
      } else {
        EXPECT_TRUE(on_cluster) << at;
      }
      if (c.at_spaces) { EXPECT_TRUE(c.text[at - 1] == ' ' || c.text[at - 1] == '\n') << at; }
    }
  }
}

// Texts within the limit are left as they are (the same blocks), at any depth; the children
// of a block split go with its last part, and a long text in a table cell is split there.
TEST(LongTexts, OnlyTextsOverTheLimitAreSplitWhereverTheyAre) {
  model::Document d;
  Block short_one = Block::paragraph("short");
  Block parent = Block::paragraph(words(5000));
  parent.children.push_back(Block::paragraph("child"));
  parent.children.push_back(Block::paragraph(words(4500)));
  model::Table t;
  t.widths = {100.f};
  model::TableCell cell;
  cell.blocks.push_back(Block::paragraph(words(6000)));
  t.rows.push_back({cell});
  d.blocks = {short_one, parent, Block(model::BlockKind(std::move(t)))};
  const model::BlockId short_id = d.blocks[0].id;
  const size_t longest = d.blocks[2].kind.get_if<model::Table>()->rows[0][0].blocks[0].text.size();

  EXPECT_EQ(split_long_texts(d, 4000, 2048), longest);
  ASSERT_GE(d.blocks.size(), 5u);
  EXPECT_EQ(d.blocks[0].id, short_id);
  // The parent's parts, then the table.
  const Block& last_part = d.blocks[d.blocks.size() - 2];
  // "child", then the long child's parts.
  ASSERT_GE(last_part.children.size(), 3u);
  EXPECT_EQ(last_part.children[0].text.text, "child");
  EXPECT_EQ(joined({last_part.children.begin() + 1, last_part.children.end()}).text, words(4500));
  for (size_t i = 1; i + 2 < d.blocks.size(); ++i) EXPECT_TRUE(d.blocks[i].children.empty()) << i;
  EXPECT_GE(d.blocks.back().kind.get_if<model::Table>()->rows[0][0].blocks.size(), 3u);

  model::Document small;
  small.blocks = {Block::paragraph(words(3000))};
  const model::Document before = small;
  EXPECT_EQ(split_long_texts(small, 4000, 2048), 0u);
  EXPECT_EQ(small, before);
}

}  // namespace
}  // namespace long_text_test
