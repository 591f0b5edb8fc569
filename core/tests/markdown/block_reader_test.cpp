/*
 * Runs Markdown source through the paste reader and compares the resulting blocks with short
 * expected strings. Most rules sit in one table of cases: a case's input and options go to
 * `markdown_to_blocks`, `dump` flattens the result, and the two strings must match. Separate tests
 * cover what that text form leaves out, such as line spans, block ids, image fields and table
 * widths. The helpers for cells, dividers and tabs are called directly, and the last tests feed
 * very deep, very wide or malformed input.
 */
#include <gtest/gtest.h>

#include "markdown/dump.h"
#include "markdown/paste_markdown.h"
#include "model/model.h"

using mdtest::dump;
using paste::MdOptions;

namespace {

// Reads as a Markdown file does, with captions kept. Both flags matter: with `file_mode` alone,
// `![x](a.png)` becomes `Img(a.png)` and loses the `x`.
MdOptions file_opts() {
  MdOptions o;
  o.file_mode = true;
  o.image_captions = true;
  return o;
}

// `name` becomes part of the test's name, so it has to be unique in the table and hold only
// letters, digits and underscores. `expect` is written in the notation of `dump`.
struct Case {
  const char* name;
  const char* input;
  MdOptions opts;
  const char* expect;
};

// Takes a pointer to a member, so a case can switch on one flag and leave the rest at their
// defaults, as in `with(&MdOptions::in_quote)`.
MdOptions with(bool MdOptions::*flag) {
  MdOptions o;
  o.*flag = true;
  return o;
}

class BlockReader : public ::testing::TestWithParam<Case> {};

TEST_P(BlockReader, Reads) {
  const Case& c = GetParam();
  EXPECT_EQ(dump(paste::markdown_to_blocks(c.input, c.opts)), c.expect) << c.input;
}

// Several cases work as pairs that differ in one detail. `3. b` directly after `1. a` gives
// `N(b)`, but after a blank line it starts a new list and keeps its number as `N3(b)`. One blank
// line inside an item still lets an indented line become its child in file mode, while two end the
// item and leave `  b` as a paragraph with its indent. A paste keeps a blank line between blocks
// as `P()`, and file mode drops it.
INSTANTIATE_TEST_SUITE_P(
    Cases, BlockReader,
    ::testing::Values(
        Case{"line_ends", "a\r\nb\rc\n\n\n", {}, "P(a) P(b) P(c)"},
        Case{"blank_paste", "a\n\nb", {}, "P(a) P() P(b)"},
        Case{"blank_file", "a\n\nb", file_opts(), "P(a) P(b)"},
        Case{"leading_blanks", "\n\n  \na", {}, "P(a)"},
        Case{"nested_children", "- a\n    - b\n  c", {}, "B(a){B(b) P(c)}"},
        Case{"blank_inside_item", "- a\n\n  b", file_opts(), "B(a){P(b)}"},
        Case{"two_blanks_end_item", "- a\n\n\n  b", file_opts(), "B(a) P(  b)"},
        Case{"numbers_consecutive", "1. a\n3. b", {}, "N(a) N(b)"},
        Case{"numbers_after_blank", "1. a\n\n3. b", {}, "N(a) P() N3(b)"},
        Case{"numbers_after_blank_file", "1. a\n\n3. b", file_opts(), "N(a) N3(b)"},
        Case{"number_paren", "5) x", {}, "N5(x)"},
        Case{"number_zero", "0. x", {}, "N0(x)"},
        Case{"number_cjk_stop", "2\xE3\x80\x82 x", {}, "N2(x)"},
        Case{"number_cjk_glued", "2\xE3\x80\x82x", {}, "P(2\xE3\x80\x82x)"},
        Case{"ten_digits", "1234567890. x", {}, "P(1234567890. x)"},
        Case{"bullet_todo", "- [x] done", {}, "T1(done)"},
        Case{"bare_todo", "[ ] open", {}, "T0(open)"},
        Case{"cjk_todo", "\xE3\x80\x90x\xE3\x80\x91 ok", {}, "T1(ok)"},
        Case{"box_no_space", "- [ ]", {}, "B([ ])"},
        Case{"bullet_in_bullet", "- word", with(&MdOptions::in_bullet), "P(- word)"},
        Case{"number_in_numbered", "1. word", with(&MdOptions::in_numbered), "P(1. word)"},
        Case{"todo_in_todo", "- [ ] word", with(&MdOptions::in_checkbox), "P(- [ ] word)"},
        Case{"heading_trailing_hash", "## Title ##", {}, "H2(Title)"},
        Case{"heading_escaped_hash", "# C\\#", {}, "H1(C#)"},
        Case{"heading_nine", "######### x", {}, "H9(x)"},
        Case{"heading_nine_glued", "#########x", {}, "P(#########x)"},
        Case{"heading_ten", "########## x", {}, "P(########## x)"},
        Case{"heading_only_hashes", "###", {}, "P(###)"},
        Case{"divider_spaced_stars", "* * *", {}, "D"},
        Case{"divider_four_hyphens", "- - - -", {}, "D"},
        Case{"six_hyphens", "------", {}, "P(------)"},
        Case{"four_stars", "****", {}, "P(****)"},
        Case{"divider_in_callout", "---", with(&MdOptions::in_callout), "P(---)"},
        Case{"fence_unclosed", "```js\na\n\nb", {}, "C:JavaScript(a\n\nb)"},
        Case{"fence_tilde_no_close", "```\na\n~~~\nb\n```\nc", {}, "C:Plain Text(a\n~~~\nb) P(c)"},
        Case{"fence_longer_close", "```\na\n````\nb", {}, "C:Plain Text(a) P(b)"},
        Case{"fence_indented", "  ```\n  a\n    b\n```", {}, "C:Plain Text(a\n  b)"},
        Case{"fence_in_callout", "```\na\n```", with(&MdOptions::in_callout), "P(```) P(a) P(```)"},
        Case{"fence_empty", "```\n```", {}, "C:Plain Text()"},
        Case{"quote_double", ">> x", {}, "Q{P(> x)}"},
        Case{"quote_cjk", "\xE3\x80\x8B hi", {}, "Q{P(hi)}"},
        Case{"quote_lines", "> a\n>\n> b\nc", file_opts(), "Q{P(a) P(b)} P(c)"},
        Case{"quote_in_quote_flag", "> a", with(&MdOptions::in_quote), "P(> a)"},
        Case{"quote_empty_item", "> - ", {}, "Q{B()}"},
        Case{"table_align", "a | b\n:-- | --:\n1 | 2 | 3", {}, "Tbl2x2{a,b@R/1,2@R}"},
        Case{"table_center", "|a|b|\n|:-:|-|", {}, "Tbl1x2{a@C,b}"},
        Case{"table_short_delim", "a | b\n---", {}, "P(a | b) D"},
        Case{"table_escaped_pipe", "| a \\| b | c |\n|---|---|\n| `x\\|y` | z |", {},
             "Tbl2x2{a | b,c/[c]x|y,z}"},
        Case{"image_file", "![**Alt** text](<a.png> \"t\")", file_opts(), "Img(a.png|Alt text)"},
        Case{"image_paren", "![x](a)b)", file_opts(), "Img(a|x) P(b))"},
        Case{"image_caption_ends_in_backslash", "![a\\\\](x.png)", file_opts(), "Img(x.png|a\\)"},
        Case{"image_escaped_close", "![a\\](x.png)", file_opts(), "P(![a](x.png))"},
        Case{"image_escaped_close_after_backslash", "![a\\\\\\](b](x.png)", file_opts(), "Img(x.png|a\\](b)"},
        Case{"image_empty_target", "![x](<>)", file_opts(), "P(![x](<>))"},
        Case{"image_paste", "![x](a.png)", {}, "P(![x](a.png))"},
        Case{"image_no_caption_flag", "![x](a.png)", with(&MdOptions::file_mode), "Img(a.png)"},
        Case{"empty_item_marker_space", "- ", {}, "B()"},
        Case{"paragraph_tabs", "a\t\tb  ", {}, "P(a b)"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(BlockReaderSpans, FileModeSpans) {
  auto [blocks, spans] = paste::markdown_to_blocks_with_lines("p\n\n```\ncode", file_opts());
  ASSERT_EQ(blocks.size(), 2u);
  EXPECT_EQ(spans, (std::vector<paste::LineSpan>{{0, 1}, {2, 4}}));
}

TEST(BlockReaderSpans, ItemSpanCoversChildrenAndInnerBlank) {
  auto [blocks, spans] = paste::markdown_to_blocks_with_lines("- a\n\n  b\nc", file_opts());
  ASSERT_EQ(blocks.size(), 2u);
  EXPECT_EQ(spans, (std::vector<paste::LineSpan>{{0, 3}, {3, 4}}));
}

// Ids must differ within one result and also between two reads of the same text, and zero is not
// handed out.
TEST(BlockReader, FreshIdentities) {
  auto a = paste::markdown_to_blocks("x\n- y");
  auto b = paste::markdown_to_blocks("x\n- y");
  ASSERT_EQ(a.size(), 2u);
  EXPECT_NE(a[0].id, b[0].id);
  EXPECT_NE(a[0].id, a[1].id);
  EXPECT_NE(a[0].id, 0u);
}

// Checks fields that `dump` does not print: a picture read from Markdown is centred and has no
// size or crop.
TEST(BlockReader, ImageBlockFields) {
  auto b = paste::markdown_to_blocks("![cap](x.png)", file_opts());
  ASSERT_EQ(b.size(), 1u);
  const auto* img = b[0].kind.get_if<model::BlockKind::Image>();
  ASSERT_NE(img, nullptr);
  EXPECT_EQ(img->src_key, "src");
  EXPECT_EQ(b[0].align, model::Align::Center);
  EXPECT_FALSE(img->width || img->height || img->crop);
}

// The row above the delimiter line counts as the one header row, and each column starts 200 wide.
// Outer pipes are not needed for a table.
TEST(BlockReader, TableShape) {
  auto b = paste::markdown_to_blocks("a|b\n-|-\nc|d");
  ASSERT_EQ(b.size(), 1u);
  const auto* t = b[0].kind.get_if<model::Table>();
  ASSERT_NE(t, nullptr);
  EXPECT_EQ(t->header_rows, 1u);
  EXPECT_EQ(t->widths, (std::vector<float>{200.0f, 200.0f}));
  EXPECT_FALSE(t->header_col);
}

// Block markers stay as text here, and only inline marks are read. `\r\n` counts as one line end,
// a final line end adds no extra paragraph, and empty input still gives one empty paragraph.
TEST(BlockReader, InlineLines) {
  EXPECT_EQ(dump(paste::markdown_inline_lines("# a\r\n\r\n- *b*\n")), "P(# a) P() P(- |[i]b)");
  EXPECT_EQ(dump(paste::markdown_inline_lines("")), "P()");
}

// Outer pipes are borders and make no cells, yet a row has at least one cell even when empty. A
// backslash is dropped only before a pipe, so `c\d` keeps its own. In the last case the final pipe
// is escaped, so it is text and not a border.
TEST(BlockReaderHelpers, TableCells) {
  using V = std::vector<std::string>;
  EXPECT_EQ(paste::table_cells("| a | b |"), (V{"a", "b"}));
  EXPECT_EQ(paste::table_cells("a"), (V{"a"}));
  EXPECT_EQ(paste::table_cells(""), (V{""}));
  EXPECT_EQ(paste::table_cells("|"), (V{""}));
  EXPECT_EQ(paste::table_cells("a \\| b | c\\d"), (V{"a | b", "c\\d"}));
  EXPECT_EQ(paste::table_cells("| a \\|"), (V{"a |"}));
}

// Hyphens make a divider up to five in a row, so six do not. Spaces may stand between the marks,
// but tabs may not.
TEST(BlockReaderHelpers, Divider) {
  EXPECT_TRUE(paste::divider(" - - - "));
  EXPECT_TRUE(paste::divider("_ _ _"));
  EXPECT_TRUE(paste::divider("-----"));
  EXPECT_FALSE(paste::divider("------"));
  EXPECT_FALSE(paste::divider("-\t-\t-"));
  EXPECT_FALSE(paste::divider("**"));
}

TEST(BlockReaderHelpers, Tabs) { EXPECT_EQ(paste::tabs("a\t\t\tb\tc"), "a b c"); }

// Deep nesting reads as text instead of overflowing the stack.
TEST(BlockReaderLimits, DeepListsAndQuotes) {
  // Line `i` is indented by `2 * i` spaces, so each item would be a child of the one before it.
  // One top-level block must remain however deep the reader goes.
  std::string deep;
  for (int i = 0; i < 1000; ++i) deep += std::string(static_cast<std::size_t>(i) * 2, ' ') + "- x\n";
  auto blocks = paste::markdown_to_blocks(deep);
  ASSERT_EQ(blocks.size(), 1u);
  std::string quotes(100000, '>');
  EXPECT_EQ(paste::markdown_to_blocks(quotes + " x").size(), 1u);
}

// Both rows have 2000 columns, so they match as header and delimiter. The width alone must keep
// them from becoming a table.
TEST(BlockReaderLimits, HugeTableIsBounded) {
  std::string header, delim;
  for (int i = 0; i < 2000; ++i) {
    header += "a|";
    delim += "-|";
  }
  auto blocks = paste::markdown_to_blocks(header + "\n" + delim);
  ASSERT_FALSE(blocks.empty());
  EXPECT_FALSE(blocks[0].kind.is<model::Table>());
}

// Each of the two bad bytes gets its own replacement character, U+FFFD, and the text around them
// stays.
TEST(BlockReader, InvalidUtf8IsReplaced) {
  auto b = paste::markdown_to_blocks("a\xff\xfe b");
  ASSERT_EQ(b.size(), 1u);
  EXPECT_EQ(b[0].text.text, "a\xEF\xBF\xBD\xEF\xBF\xBD b");
}

}  // namespace
