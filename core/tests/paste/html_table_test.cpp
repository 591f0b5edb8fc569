// Pasted tables: spans on the grid, header rows, column widths, limits.

#include <gtest/gtest.h>

#include <cctype>

#include "docxml/docxml.h"
#include "docxml/xml_tokenizer.h"
#include "paste/dump.h"
#include "paste/html.h"

namespace {

using paste_test::Case;
using paste_test::case_name;
using paste_test::dump;

// Converts small HTML tables and compares the result with a compact text dump of the blocks. The
// two case lists share one parameterised test, and each entry holds a name, the HTML and the
// expected dump. The tests after them read the table model itself, for spans and sizes too large
// to spell out as a dump. One makes a full trip through writing and parsing, and the last calls
// the row collector directly.
class Table : public paste_test::HtmlCase {};

TEST_P(Table, GivesTheExpectedGrid) { expect_blocks(); }

// In a dump, h counts the header rows and w lists the column widths; a bar parts cells, a slash
// parts rows, and ~ marks a grid place covered by a span, written as columns x rows. In
// MergedBlock, m takes columns 0 and 1 of two rows, so a and b both land in column 2, and only the
// third row has room for c, d and e. In RowSpanClampedToRows, a span of 5 in a table of two rows
// becomes 2, and the first row is padded because b opens a second column.
const Case kTableCases[] = {
    {"OnlyCaption", "<table><caption>c</caption></table>", ""},
    {"RowsWithoutCells", "<table><tr></tr><tr><p>x</p></tr></table>", "P[x]"},
    {"ShortRowPadded", "<table><tr><td>a<td>b<td>c<tr><td>d</table>",
     "TABLE(h=0;w=100,100,100){P[a] | P[b] | P[c] / P[d] | P[] | P[]}"},
    {"RowSpanPushesNextRowRight", "<table><tr><td rowspan=2>a<td>b<tr><td>c</table>",
     "TABLE(h=0;w=100,100){1x2:P[a] | P[b] / ~ | P[c]}"},
    {"RowSpanClampedToRows", "<table><tr><td rowspan=5>a<tr><td>b</table>",
     "TABLE(h=0;w=100,100){1x2:P[a] | P[] / ~ | P[b]}"},
    {"ColSpanZeroIsOne", "<table><tr><td colspan=0>a<td>b</table>", "TABLE(h=0;w=100,100){P[a] | P[b]}"},
    {"ColSpanUnreadableIsOne", "<table><tr><td colspan=two>a<td colspan=\" +2 \">b</table>",
     "TABLE(h=0;w=100,100,100){P[a] | 2x1:P[b] | ~}"},
    {"MergedBlock", "<table><tr><td colspan=2 rowspan=2>m<td>a<tr><td>b<tr><td>c<td>d<td>e</table>",
     "TABLE(h=0;w=100,100,100){2x2:P[m] | ~ | P[a] / ~ | ~ | P[b] / P[c] | P[d] | P[e]}"},
    {"TheadRowsAreHeaders", "<table><thead><tr><td>a<tr><td>b</thead><tr><td>c</table>",
     "TABLE(h=2;w=100){P[a] / P[b] / P[c]}"},
    {"FirstRowOfThIsHeader", "<table><tr><th>a<th>b<tr><td>c<td>d</table>",
     "TABLE(h=1;w=100,100){P[a] | P[b] / P[c] | P[d]}"},
    {"MixedFirstRowIsNoHeader", "<table><tr><th>a<td>b<tr><td>c<td>d</table>",
     "TABLE(h=0;w=100,100){P[a] | P[b] / P[c] | P[d]}"},
    {"EmptyRowInMiddle", "<table><tr><td>a<td>b<tr></tr><tr><td>c<td>d</table>",
     "TABLE(h=0;w=100,100){P[a] | P[b] / P[] | P[] / P[c] | P[d]}"},
    {"NestedTableDropped", "<table><tr><td><p>x</p><table><tr><td>in</table><p>y</p></table>",
     "TABLE(h=0;w=100){P[x] P[y]}"},
    {"CellWithOnlyTableIsEmpty", "<table><tr><td><table><tr><td>in</table></table>", "TABLE(h=0;w=100){P[]}"},
    {"FormattingDoesNotReachCells", "<b>a<table><tr><td>x</table></b>", "P[«b|a»] TABLE(h=0;w=100){P[x]}"},
    {"TableAlignmentReachesCells", "<table style=\"text-align:center\"><tr><td>x<td align=right>y</table>",
     "TABLE(h=0;w=100,100){P^c[x] | P^r[y]}"},
    {"CellBlocks", "<table><tr><td>a<br>b<ul><li>c</ul></table>", "TABLE(h=0;w=100){P[a] P[b] UL[c]}"},
    {"FootRowsAreRows", "<table><tfoot><tr><td>f</tfoot><tbody><tr><td>b</tbody></table>",
     "TABLE(h=0;w=100){P[f] / P[b]}"},
    {"MarkdownInCells", "<table><tr><td>**b**</table>", "TABLE(h=0;w=100){P[«b|b»]}"},
    {"HiddenCellContent", "<table><tr><td><span style=display:none>x</span>y</table>", "TABLE(h=0;w=100){P[y]}"},
};

INSTANTIATE_TEST_SUITE_P(Html, Table, testing::ValuesIn(kTableCases), case_name);

// A column without a width gets 100, and 30 is raised to 50. In ColumnElementsFirst the first col
// gives 60 to two columns and so beats the cell's 200; the col with span 0 covers no column, so
// its 999 is lost; the empty width leaves the third column to the first row's 90. A width on a
// cell spanning several columns is ignored. The huge span is the largest 64-bit number: it has to
// end at the table's last column, and adding it to a column index would wrap around.
const Case kWidthCases[] = {
    {"NarrowColumnRaised", "<table><col width=30><tr><td>a</table>", "TABLE(h=0;w=50){P[a]}"},
    {"FirstRowWidthRounded", "<table><tr><td width=120.5>a<td style=\"width:80px\">b</table>",
     "TABLE(h=0;w=121,80){P[a] | P[b]}"},
    {"ColumnWithoutWidth", "<table><tr><td>a</table>", "TABLE(h=0;w=100){P[a]}"},
    {"SpannedCellSetsNoWidth", "<table><tr><td colspan=2 width=300>a<td width=70>b<tr><td>c<td>d<td>e</table>",
     "TABLE(h=0;w=100,100,70){2x1:P[a] | ~ | P[b] / P[c] | P[d] | P[e]}"},
    {"ColumnElementsFirst", "<table><colgroup><col span=2 width=60><col span=0 width=999></colgroup>"
                            "<col width=\"\"><tr><td width=200>a<td>b<td width=90>c</table>",
     "TABLE(h=0;w=60,60,90){P[a] | P[b] | P[c]}"},
    {"HugeColumnSpanStaysInside", "<table><col span=18446744073709551615 width=70><tr><td>a<td>b</table>",
     "TABLE(h=0;w=70,70){P[a] | P[b]}"},
};

INSTANTIATE_TEST_SUITE_P(Widths, Table, testing::ValuesIn(kWidthCases), case_name);

// The reference points into the caller's vector, so the blocks must be held in a named variable
// for as long as the table is read. An empty list throws at at(0) instead of being read out of
// bounds.
const model::Table& only_table(const std::vector<model::Block>& blocks) {
  EXPECT_EQ(blocks.size(), 1u);
  const model::Table* t = blocks.at(0).kind.get_if<model::Table>();
  EXPECT_NE(t, nullptr);
  return *t;
}

// The single cell asks for 100 columns; both its span and the grid stop at 64, so the two stay in
// step.
TEST(HtmlTable, ColSpanCappedAt64) {
  const auto blocks = paste::html_to_blocks("<table><tr><td colspan=100>a</table>");
  const model::Table& t = only_table(blocks);
  ASSERT_EQ(t.widths.size(), 64u);
  EXPECT_EQ(t.rows.at(0).at(0).colspan, 64u);
}

TEST(HtmlTable, CellCountIsBounded) {
  // 2,000 rows of 64 columns would be 128,000 cells.
  std::string html = "<table>";
  // Only the first row is wide. The other rows have one cell each, but padding them to the width
  // of the first would fill the whole grid.
  for (int r = 0; r < 2000; ++r) html += r == 0 ? "<tr><td colspan=64>x" : "<tr><td>y";
  html += "</table>";
  const auto blocks = paste::html_to_blocks(html);
  const model::Table& t = only_table(blocks);
  EXPECT_EQ(t.rows.size(), 2000u);
  // The row count is untouched; the width is what gives way to keep the product within the limit.
  EXPECT_LE(t.rows.size() * t.widths.size(), paste::MAX_PASTED_CELLS);
  EXPECT_EQ(t.rows[0][0].colspan, 1u);  // the over-wide span counts as 1
  EXPECT_EQ(t.rows[1999][0].blocks.at(0).text.text, "y");
}

// 2,000 rows of 51 empty cells ask for 102,000. All rows stay, and the columns are cut to the
// whole-number quotient of the limit and the row count.
TEST(HtmlTable, WideRowsStopAtTheLimit) {
  std::string html = "<table>";
  for (int r = 0; r < 2000; ++r) {
    html += "<tr>";
    for (int c = 0; c < 51; ++c) html += "<td>";
  }
  html += "</table>";
  const auto blocks = paste::html_to_blocks(html);
  const model::Table& t = only_table(blocks);
  EXPECT_EQ(t.rows.size(), 2000u);
  EXPECT_EQ(t.widths.size(), paste::MAX_PASTED_CELLS / 2000);
}

// The cell's own elements and each list's wrapper add levels when written:
// whatever would nest deeper than the document reader accepts becomes text,
// so the pasted blocks save as a document that opens again.
TEST(HtmlTable, DeepListsInACellStillReadBack) {
  std::string html = "<table><tr><td>";
  // Nothing is closed, so each round puts a list inside the item before it, and item i sits in i +
  // 1 lists.
  for (int i = 0; i < 256; ++i) html += "<ul><li>i" + std::to_string(i);
  html += "</table>";
  model::Document d;
  d.blocks = paste::html_to_blocks(html);
  // Checked before the round trip, so that nesting too deep is told apart from a reader that fails
  // for another reason.
  EXPECT_LE(docxml::written_depth(d.blocks, docxml::kInlineRoom), docxml::kMaxDepth);
  auto back = docxml::parse(docxml::serialize(d));
  ASSERT_TRUE(back) << back.error();
  // Every item's text is still there, each one whole.
  const std::string text = back->plain_text() + "\n";
  // A plain search for i1 would also be satisfied by i10 or i100, so a hit counts only when no
  // digit follows. The line break added to the text gives the last item a character to look at
  // after it.
  auto whole = [&](const std::string& word) {
    for (std::size_t at = text.find(word); at != std::string::npos; at = text.find(word, at + 1))
      if (!std::isdigit(static_cast<unsigned char>(text[at + word.size()]))) return true;
    return false;
  };
  for (int i = 0; i < 256; ++i) EXPECT_TRUE(whole("i" + std::to_string(i))) << i;
}

// The rows come in document order, and the flag beside each is true just for the one inside the
// thead. The pairs hold node pointers, so the parsed tree must outlive them.
TEST(HtmlTable, RowsOfSkipsOtherElements) {
  auto dom = paste::Dom::parse(
      "<table><caption>c</caption><thead><tr id=a></thead><tbody><tr id=b></tbody><tr id=c></table>");
  const paste::Node* table = paste::find(dom->document(), "table");
  std::vector<std::pair<const paste::Node*, bool>> rows;
  paste::rows_of(*table, rows, false);
  ASSERT_EQ(rows.size(), 3u);
  EXPECT_EQ(paste::attr(*rows[0].first, "id"), "a");
  EXPECT_TRUE(rows[0].second);
  EXPECT_FALSE(rows[1].second);
  EXPECT_EQ(paste::attr(*rows[2].first, "id"), "c");
}

}  // namespace
