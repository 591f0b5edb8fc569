/*
 * Pins down the exact Markdown the writer produces for small hand-built inputs, in one direction
 * only: nothing is read back here. Small helpers build marks, runs and blocks, and the fixture
 * turns them into text either as a whole body of blocks or as a single inline line. Both paths
 * create a new writer from the shared setup on each call, so a test can change the setup between
 * two checks. The expected strings cover inline marks, escaping by context, numbering, blank lines
 * between blocks, and blocks that Markdown has no form for.
 */
#include <gtest/gtest.h>

#include "docxml/docxml.h"
#include "markdown/writer.h"

namespace writer_test {

using model::Block;
using model::BlockKind;
using model::Marks;
using model::RichText;

Marks bold() {
  Marks m;
  m.bold = true;
  return m;
}

Marks linked(std::string url) {
  Marks m;
  m.set_link(std::move(url));
  return m;
}

RichText rt(std::initializer_list<std::pair<std::string, Marks>> runs) {
  RichText t;
  for (const auto& [s, m] : runs) t.push(s, m);
  return t;
}

Marks formula(const std::string& latex) {
  Marks m;
  m.set_object(docxml::to_inline(model::InlineKind{model::InlineKind::Math{latex}}));
  return m;
}

Block para(std::string s) { return Block::paragraph(s); }
Block of(BlockKind k, std::string s = "") { return Block(std::move(k), RichText::plain(s)); }
// Without seq the item continues the list before it; with seq it carries its own number.
Block numbered(std::string s, std::optional<uint32_t> seq = {}) {
  BlockKind::Numbered n;
  n.seq = seq;
  return of(n, std::move(s));
}

class WriterTest : public ::testing::Test {
 protected:
  markdown::Setup setup;
  // A new Writer for every call means no numbering or other state carries over from one
  // expectation to the next.
  std::string body(const std::vector<Block>& blocks) {
    markdown::Writer w(setup);
    return markdown::joined(w.pieces(blocks));
  }
  std::string line(const RichText& t) {
    markdown::Writer w(setup);
    return markdown::inline_md(t, w);
  }
};

TEST_F(WriterTest, InlineSegments) {
  // Neighbouring runs with equal marks are written as one segment; "**a****b**" would not read
  // back as bold text.
  EXPECT_EQ(line(rt({{"a", bold()}, {"b", bold()}})), "**ab**");
  // The spaces move outside the asterisks, because Markdown does not open or close emphasis next
  // to white space on the inner side.
  EXPECT_EQ(line(rt({{"x", {}}, {" word ", bold()}, {"y", {}}})), "x **word** y");
  EXPECT_EQ(line(rt({{"go", linked("http://x.io/a b(c)")}})), "[go](http://x.io/a%20b(c%29)");
  // A relative target is not written as a link; only its text remains.
  EXPECT_EQ(line(rt({{"rel", linked("docs/a.md")}})), "rel");
  Marks code;
  code.code = true;
  // Code containing a backquote gets a delimiter one longer, while other special characters inside
  // code stay unescaped, as the next case shows.
  EXPECT_EQ(line(rt({{"a`b", code}})), "``a`b``");
  EXPECT_EQ(line(rt({{"*_x_*", code}})), "`*_x_*`");
  EXPECT_EQ(line(rt({{"a\nb", {}}})), "a<br>b");
  Marks all;
  all.bold = all.italic = all.underline = true;
  EXPECT_EQ(line(rt({{"w", all}})), "***<u>w</u>***");
  Marks strike;
  strike.strike = true;
  EXPECT_EQ(line(rt({{"s", strike}})), "~~s~~");
  Marks boldcode = code;
  boldcode.bold = true;
  EXPECT_EQ(line(rt({{"c", boldcode}})), "**`c`**");
}

TEST_F(WriterTest, Escaping) {
  // Only characters that are special anywhere in a line are escaped here. "#", "|", "$" and list
  // markers depend on their position and are escaped where they matter, as the heading, table,
  // formula and line-start tests show.
  EXPECT_EQ(markdown::escape("*<[\\]_`~#|>$()!-+."), "\\*\\<\\[\\\\\\]\\_\\`\\~#|>$()!-+.");
  EXPECT_EQ(markdown::link_target("a b(c)"), "a%20b%28c%29");
}

// Paragraph text that would read back as another block gets a backslash.
TEST_F(WriterTest, LineStartMarkers) {
  struct {
    const char* text;
    const char* md;
  } cases[] = {
      {"# x", "\\# x"},
      {"#tag", "#tag"},
      {"- x", "\\- x"},
      {"+ x", "\\+ x"},
      {"1. x", "1\\. x"},
      {"12) x", "12\\) x"},
      {"2\xE3\x80\x82 x", "2\\\xE3\x80\x82 x"},
      {"---", "\\---"},
      {"> q", "\\> q"},
      {"\xE3\x80\x8B q", "\\\xE3\x80\x8B q"},
      {"\xE3\x80\x90\xE3\x80\x91 t", "\\\xE3\x80\x90\xE3\x80\x91 t"},
      {"2024 was", "2024 was"},
  };
  // With numbers the backslash goes before the punctuation ("1\."), since a backslash before a
  // digit would be kept as text. "#tag" and "2024 was" stay as they are because they do not form a
  // marker.
  for (const auto& c : cases) EXPECT_EQ(body({para(c.text)}), std::string(c.md) + "\n") << c.text;
}

TEST_F(WriterTest, FormulasAndDollars) {
  EXPECT_EQ(line(rt({{"see ", {}}, {"\xEF\xBF\xBC", formula("x^2")}, {" now", {}}})), "see $x^2$ now");
  // Glued to text or starting with a digit: the delimited form.
  EXPECT_EQ(line(rt({{"area", {}}, {"\xEF\xBF\xBC", formula("2x")}})), "area$`2x`$");
  // Unescaped, the dollar could open a formula with a later one in the same line.
  EXPECT_EQ(line(rt({{"costs $5", {}}})), "costs \\$5");
  EXPECT_EQ(line(rt({{"US$5", {}}})), "US\\$5");
}

TEST_F(WriterTest, PlainUrlsStayText) {
  // One backslash is enough to stop the reader from turning a bare address into a link. The
  // visible text of a real link gets it too, but the destination does not.
  EXPECT_EQ(line(rt({{"see http://x.io", {}}})), "see http\\://x.io");
  EXPECT_EQ(line(rt({{"www.x.io", {}}})), "www\\.x.io");
  EXPECT_EQ(line(rt({{"http://x.io", linked("http://x.io")}})), "[http\\://x.io](http://x.io)");
}

TEST_F(WriterTest, Numbering) {
  // The explicit 5 is set off by a blank line and restarts the count, so the unnumbered item after
  // it becomes 6.
  EXPECT_EQ(body({numbered("a"), numbered("b", 5), numbered("c")}), "1. a\n\n5. b\n6. c\n");
  // The empty paragraph writes nothing itself but still ends the list, so numbering begins again
  // at 1.
  EXPECT_EQ(body({numbered("a"), para(""), numbered("b")}), "1. a\n\n1. b\n");
}

TEST_F(WriterTest, Separators) {
  // A blank line separates the two list kinds, while items of the same kind stay on adjacent lines
  // whether checked or not.
  EXPECT_EQ(body({of(BlockKind::Bulleted{}, "a"), of(BlockKind::Checkbox{false}, "b"),
                  of(BlockKind::Checkbox{true}, "c")}),
            "- a\n\n- [ ] b\n- [x] c\n");
  EXPECT_EQ(body({para("a"), para(""), para("b")}), "a\n\nb\n");
  EXPECT_EQ(body({}), "\n");
}

TEST_F(WriterTest, EmptyTrailingItemsKeepMarker) {
  // The space after the marker is kept even with no text behind it.
  EXPECT_EQ(body({of(BlockKind::Bulleted{}, "a"), of(BlockKind::Bulleted{})}), "- a\n- \n");
  EXPECT_EQ(body({of(BlockKind::Checkbox{false})}), "- [ ] \n");
  EXPECT_EQ(body({numbered("")}), "1. \n");
  Block parent = Block::with_children(of(BlockKind::Bulleted{}, "p"), {of(BlockKind::Bulleted{})});
  EXPECT_EQ(body({parent}), "- p\n  - \n");
}

TEST_F(WriterTest, Headings) {
  BlockKind::Heading h;
  // Levels outside Markdown's range are clamped: 8 is written with six hashes and 0 with one.
  h.level = 8;
  EXPECT_EQ(body({of(h, "deep")}), "###### deep\n");
  h.level = 0;
  EXPECT_EQ(body({of(h, "C#")}), "# C\\#\n");
  // The second "#" is a closing sequence, which leaves a heading with no text.
  EXPECT_EQ(body({of(h, ""), para("x")}), "# #\n\nx\n");
}

TEST_F(WriterTest, ChildrenIndented) {
  // The first child follows directly under the item's text, and the indent of two matches the
  // width of "- ". The blank line between the paragraphs carries no indent.
  Block item = Block::with_children(of(BlockKind::Bulleted{}, "a"), {para("x"), para("y")});
  EXPECT_EQ(body({item}), "- a\n  x\n\n  y\n");
}

TEST_F(WriterTest, Tables) {
  model::Table t;
  auto cell = [](std::string s) {
    model::TableCell c;
    c.blocks.push_back(Block::paragraph(s));
    return c;
  };
  t.rows.push_back({cell("a"), cell("b|c")});
  // The longest row sets the column count, so the first row is padded with an empty cell. The
  // first row is written as the header.
  t.rows.push_back({cell("1"), cell("2"), cell("3")});
  EXPECT_EQ(body({Block(BlockKind(t))}), "| a | b\\|c |  |\n| --- | --- | --- |\n| 1 | 2 | 3 |\n");
  model::Table multi;
  model::TableCell two;
  // A cell has to fit on one line, so its paragraphs are joined with <br> and the empty one is
  // left out.
  two.blocks = {Block::paragraph("x"), Block::paragraph(""), Block::paragraph("y")};
  multi.rows.push_back({two});
  EXPECT_EQ(body({Block(BlockKind(multi))}), "| x<br>y |\n| --- |\n");
}

TEST_F(WriterTest, CodeBlocks) {
  BlockKind::Code c;
  c.lang = "Plain Text";
  // The fence is one backquote longer than the longest run in the code, and never shorter than
  // three: a run of three gives four, a run of four gives five.
  EXPECT_EQ(body({of(c, "a\n```\nb")}), "````\na\n```\nb\n````\n");
  c.lang = "Objective C";
  EXPECT_EQ(body({of(c, "x")}), "```objectivec\nx\n```\n");
  c.lang = "Go";
  EXPECT_EQ(body({of(c, "````")}), "`````go\n````\n`````\n");
}

TEST_F(WriterTest, QuotesAndCallouts) {
  BlockKind::Callout co;
  // The emoji goes in front of the first child's text. The blank line between the paragraphs keeps
  // its ">" so the quote is not split in two.
  co.emoji = "\xF0\x9F\x92\xA1";
  Block callout = Block::with_children(of(co), {para("a"), para("b")});
  EXPECT_EQ(body({callout}), "> \xF0\x9F\x92\xA1 a\n>\n> b\n");
  Block quote = Block::with_children(of(BlockKind::Quote{}), {para("q")});
  EXPECT_EQ(body({quote}), "> q\n");
}

TEST_F(WriterTest, BlocksWithoutMarkdownForm) {
  // Blocks that write nothing must not leave extra blank lines between their neighbours.
  EXPECT_EQ(body({para("a"), of(model::Countdown{}), of(BlockKind::SubPageList{}), para("b")}), "a\n\nb\n");
  // Names are trimmed, and an empty one is replaced by a fixed title so that its list item is not
  // blank.
  setup.sub_pages = {"  One ", ""};
  EXPECT_EQ(body({of(BlockKind::SubPageList{})}), "- One\n- \xE6\x9C\xAA\xE5\x91\xBD\xE5\x90\x8D\xE6\x96\x87\xE6\xA1\xA3\n");
}

TEST_F(WriterTest, GridsAreFlattened) {
  Block col1 = Block::with_children(of(BlockKind::Column{}), {para("a")});
  Block col2 = Block::with_children(of(BlockKind::Column{}), {para("b")});
  Block grid = Block::with_children(of(BlockKind::Grid{}), {col1, col2});
  EXPECT_EQ(body({grid}), "a\n\nb\n");
}

TEST_F(WriterTest, Indent) {
  // Carriage returns and trailing spaces are removed. On an empty line the prefix loses its
  // trailing space as well, so "> " becomes ">" and a prefix of spaces becomes nothing.
  EXPECT_EQ(markdown::indent("a\r\n\nb  ", "    "), "    a\n\n    b");
  EXPECT_EQ(markdown::indent("a\n\nb", "> "), "> a\n>\n> b");
}

}  // namespace writer_test
