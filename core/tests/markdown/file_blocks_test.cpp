// Markdown files as people write them: formulas over several lines and
// pictures inside text read as formulas and pictures, come back from the
// writer in a form that reads the same, and keep their source when unchanged.

#include <gtest/gtest.h>

#include "markdown/dump.h"
#include "markdown/writer.h"

namespace file_blocks_test {

namespace fs = std::filesystem;
using mdtest::dump;

struct Case {
  const char* name;
  const char* file;
  const char* blocks;   // what the file reads as
  const char* written;  // what the writer makes of those blocks
};

const Case CASES[] = {
    {"formula_lines", "$$\n\\int_0^1 x^2\\,dx\n$$\n", "P([F=\\int_0^1 x^2\\,dx])", "$\\int_0^1 x^2\\,dx$\n"},
    {"formula_blank_lines", "$$\na = 1\n\nb = 2\n$$\n", "P([F=a = 1\n\nb = 2])", "$$\na = 1\n\nb = 2\n$$\n"},
    {"formula_aligned",
     "Before\n\n$$\n\\begin{aligned}\n  f(x) &= x^2 \\\\\n  g(x) &= \\sqrt{x}\n\\end{aligned}\n$$\n\nAfter\n",
     "P(Before) P([F=\\begin{aligned}\n  f(x) &= x^2 \\\\\n  g(x) &= \\sqrt{x}\n\\end{aligned}]) P(After)",
     "Before\n\n$$\n\\begin{aligned}\n  f(x) &= x^2 \\\\\n  g(x) &= \\sqrt{x}\n\\end{aligned}\n$$\n\nAfter\n"},
    {"formula_lines_that_look_like_blocks", "$$\n- a\n# b\n> c\n$$\n", "P([F=- a\n# b\n> c])",
     "$$\n- a\n# b\n> c\n$$\n"},
    {"formula_in_list_item", "- item\n\n  $$\n  a\n\n\n  b\n  $$\n", "B(item){P([F=a\n\n\nb])}",
     "- item\n  $$\n  a\n\n\n  b\n  $$\n"},
    {"formula_in_quote", "> $$\n> a\n>\n> b\n> $$\n", "Q{P([F=a\n\nb])}", "> $$\n> a\n>\n> b\n> $$\n"},
    {"formula_line_ends_and_tabs", "$$\na  \n  b\t\t=\t1\t\n$$\n", "P([F=a\n  b = 1])", "$$\na\n  b = 1\n$$\n"},
    {"formula_one_line_with_tab", "$$\na\tb\n$$\n", "P([F=a b])", "$a b$\n"},
    {"formula_unclosed", "$$\nx\n", "P($$) P(x)", "\\$\\$\n\nx\n"},
    {"formula_empty", "$$\n\n$$\n", "P($$) P($$)", "\\$\\$\n\n\\$\\$\n"},
    {"formula_one_line_stays", "$$x^2$$\n", "P([F=x^2])", "$x^2$\n"},
    {"picture_start", "![chart](chart.png) after it", "Img(chart.png|chart) P(after it)",
     "![chart](chart.png)\n\nafter it\n"},
    {"picture_middle", "text ![chart](chart.png) text", "P(text) Img(chart.png|chart) P(text)",
     "text\n\n![chart](chart.png)\n\ntext\n"},
    {"picture_end", "see: ![](a%20b.png)", "P(see:) Img(a b.png)", "see:\n\n![](a%20b.png)\n"},
    {"two_pictures", "a ![x](x.png) b ![y](y.png \"title\") c", "P(a) Img(x.png|x) P(b) Img(y.png|y) P(c)",
     "a\n\n![x](x.png)\n\nb\n\n![y](y.png)\n\nc\n"},
    {"two_pictures_alone", "![x](x.png) ![y](y.png)", "Img(x.png|x) Img(y.png|y)", "![x](x.png)\n\n![y](y.png)\n"},
    {"picture_in_formatting", "**a ![x](x.png)**", "P([b]a ![x](x.png))", "**a !\\[x\\](x.png)**\n"},
    {"picture_in_code", "`![x](x.png)` b", "P([c]![x](x.png)| b)", "`![x](x.png)` b\n"},
    {"picture_escaped", "a \\![x](x.png)", "P(a ![x](x.png))", "a !\\[x\\](x.png)\n"},
    {"picture_in_link", "[![b](https://ci.io/b.svg)](https://ci.io) ok",
     "P([L=https://ci.io]!b| ok)", "[!b](https://ci.io) ok\n"},
    {"picture_in_item", "- item ![x](x.png) tail\n  - child\n", "B(item){Img(x.png|x) P(tail) B(child)}",
     "- item\n  ![x](x.png)\n\n  tail\n\n  - child\n"},
    {"picture_in_item_with_tabs", "- a\t\tb ![x](x.png) c\td", "B(a b){Img(x.png|x) P(c d)}",
     "- a b\n  ![x](x.png)\n\n  c d\n"},
    {"picture_in_todo", "[ ] buy ![x](x.png)", "T0(buy) Img(x.png|x)", "- [ ] buy\n\n![x](x.png)\n"},
    {"picture_in_cell", "| a | ![c](c.png) b |\n| --- | --- |\n| 1 | 2 |\n", "Tbl2x2{a,![c](c.png) b/1,2}",
     "| a | ![c](c.png) b |\n| --- | --- |\n| 1 | 2 |\n"},
    {"web_picture_in_cell", "| ![c](https://x.io/c.png) |\n| --- |\n",
     "Tbl1x1{!|[L=https://x.io/c.png]c}", "| ![c](https://x.io/c.png) |\n| --- |\n"},
};

class FileBlocks : public ::testing::TestWithParam<Case> {};

TEST_P(FileBlocks, ReadAndWrittenBack) {
  const Case& c = GetParam();
  model::Document doc = markdown::parse_file(c.file, "t");
  EXPECT_EQ(dump(doc.blocks), c.blocks);
  std::string written = markdown::write_file(doc, "");
  EXPECT_EQ(written, c.written);
  // What the writer makes reads back as the same blocks.
  EXPECT_EQ(dump(markdown::parse_file(written, "t").blocks), c.blocks);
  // Saved unchanged, the file keeps its bytes.
  markdown::Setup keep;
  keep.previous = c.file;
  EXPECT_EQ(markdown::write_file_with(doc, "", keep).text, c.file);
}

INSTANTIATE_TEST_SUITE_P(Cases, FileBlocks, ::testing::ValuesIn(CASES),
                         [](const auto& info) { return std::string(info.param.name); });

// Pasted Markdown reads formulas over several lines too; pictures stay text
// there, as a line holding only a picture does.
TEST(PastedMarkdown, FormulasButNoPictures) {
  EXPECT_EQ(dump(paste::markdown_to_blocks("$$\na\n\nb\n$$")), "P([F=a\n\nb])");
  EXPECT_EQ(dump(paste::markdown_to_blocks("x ![c](c.png) y")), "P(x ![c](c.png) y)");
}

// A picture's source resolves against the file's folder like a line holding
// only a picture, also when the file is missing: the address stays.
TEST(FileBlocksSources, PicturesInsideTextResolve) {
  auto doc = markdown::parse_file("a ![gone](img/gone%20now.png) b\n", "t", fs::path("/notes"));
  EXPECT_EQ(dump(doc.blocks), "P(a) Img(/notes/img/gone now.png|gone) P(b)");
}

// A line cut at its pictures keeps its source while none of its parts
// changes, and is written anew, part by part, once one does.
TEST(FileBlocksKeep, LineWithPictures) {
  const std::string file = "*intro*\n\n\nsee ![c](c.png)  and  _this_\n\n\n* end\n";
  model::Document doc = markdown::parse_file(file, "t");
  ASSERT_EQ(dump(doc.blocks), "P([i]intro) P(see) Img(c.png|c) P(and  |[i]this) B(end)");
  markdown::Setup keep;
  keep.previous = file;
  doc.blocks.front().text = model::RichText::plain("first");
  EXPECT_EQ(markdown::write_file_with(doc, "", keep).text, "first\n\n\nsee ![c](c.png)  and  _this_\n\n\n* end\n");
  doc.blocks[3].text = model::RichText::plain("that");
  EXPECT_EQ(markdown::write_file_with(doc, "", keep).text, "first\n\n\nsee\n\n![c](c.png)\n\nthat\n\n\n* end\n");
}

// A list nested far deeper than any document keeps every line: the levels
// past the reader's limit stay as text of the deepest item.
TEST(FileBlocksLimits, DeepListKeepsItsText) {
  constexpr int kDepth = 6000;
  std::string file;
  for (int i = 0; i < kDepth; ++i) file += std::string(static_cast<std::size_t>(i) * 2, ' ') + "- item" + std::to_string(i) + "\n";
  model::Document doc = markdown::parse_file(file, "t");
  std::string text = doc.plain_text();
  for (int i = 0; i < kDepth; i += 997) EXPECT_NE(text.find("item" + std::to_string(i) + "\n"), std::string::npos) << i;
  EXPECT_NE(text.find("item" + std::to_string(kDepth - 1)), std::string::npos);
  std::string written = markdown::write_file(doc, "");
  EXPECT_EQ(markdown::write_file(markdown::parse_file(written, "t"), ""), written);
}

}  // namespace file_blocks_test

namespace file_blocks_test {

// Code spans bind before link brackets whatever the length of their fences:
// the writer fences code holding long backquote runs with longer ones.
TEST(FileBlocksCode, LongFencesHideBrackets) {
  for (std::size_t n : {3u, 63u, 64u, 200u}) {
    const std::string fence(n, '`');
    EXPECT_EQ(dump(paste::md_inline("[a " + fence + "]" + fence + "](http://y.io)")),
              "[L=http://y.io]a |[c,L=http://y.io]]")
        << n;
  }
}

}  // namespace file_blocks_test
