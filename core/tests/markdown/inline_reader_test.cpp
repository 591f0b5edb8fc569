/*
 * Checks the inline Markdown reader, md_inline, by turning the rich text it returns into one
 * string with dump and comparing that with a hand-written string. Each row of the case table goes
 * through the fixture twice: once as it stands and once wrapped in spaces of several widths. The
 * remaining tests call link_ok and find_run directly, look at the object behind a formula, and
 * feed the reader very long or deeply nested input.
 */
#include <gtest/gtest.h>

#include <chrono>

#include "markdown/dump.h"
#include "markdown/paste_markdown.h"

using mdtest::dump;

namespace inline_reader_test {

struct Case {
  // Becomes the last part of the test's name, so it must be unique in the table and made of ASCII
  // letters, digits and underscores.
  const char* name;
  const char* input;
  // In dump's notation runs are parted by | and a marked run starts with its marks in brackets:
  // a*b*c gives a|[i]b|c, three runs with the middle one italic.
  const char* expect;
};

class InlineReader : public ::testing::TestWithParam<Case> {};

TEST_P(InlineReader, Reads) {
  const Case& c = GetParam();
  EXPECT_EQ(dump(paste::md_inline(c.input)), c.expect) << c.input;
}

// Spaces around a line change nothing else in it, wherever its constructs
// then fall (the reader looks at many bytes at a time).
TEST_P(InlineReader, SpacesAroundChangeNothingElse) {
  const Case& c = GetParam();
  model::RichText alone = paste::md_inline(c.input);
  // front() and back() below need at least one run, so the test stops here if there is none.
  ASSERT_FALSE(alone.runs.empty());
  bool plain_first = alone.runs.front().marks == model::Marks{};
  bool plain_last = alone.runs.back().marks == model::Marks{};
  // Widths 15, 16 and 17 put the input's first byte just before, on and just after a 16-byte
  // boundary; 33 puts it past 32 bytes.
  for (std::size_t n : {1, 2, 13, 14, 15, 16, 17, 33}) {
    std::string pad(n, ' ');
    // Unmarked spaces join a plain neighbour but stand as a run of their own beside a marked one.
    // For "__x__ y", expected as "[b]x| y", one space on each side gives " |[b]x| y ": a bar
    // before the bold run, none after the plain end.
    std::string expect = pad + (plain_first ? "" : "|") + c.expect + (plain_last ? "" : "|") + pad;
    EXPECT_EQ(dump(paste::md_inline(pad + c.input + pad)), expect) << n << " spaces around " << c.input;
  }
}

INSTANTIATE_TEST_SUITE_P(
    Cases, InlineReader,
    ::testing::Values(
        Case{"plain", "just text", "just text"},
        Case{"price", "costs $5 and $6 more", "costs $5 and $6 more"},
        Case{"formula", "area $x^2$ here", "area |[F=x^2]| here"},
        Case{"formula_then_stop", "see $x$.", "see $x$."},
        Case{"double_formula", "$$a+b$$", "[F=a+b]"},
        Case{"double_space", "$$ a$$", "$$ a$$"},
        Case{"triple_dollar", "$$$a$$$", "$$$a$$$"},
        Case{"glued_formula_form", "x$`2x`$y", "x|[F=2x]|y"},
        Case{"snake_case", "snake_case_name", "snake_case_name"},
        Case{"star_in_word", "a*b*c", "a|[i]b|c"},
        Case{"bold_in_italic", "*a **b** c*", "[i]a |[b,i]b|[i] c"},
        Case{"four_stars", "****a****", "****a****"},
        Case{"triple", "***x***", "[b,i]x"},
        Case{"underscore_bold", "__x__ y", "[b]x| y"},
        Case{"underscore_glued", "a__x__", "a__x__"},
        Case{"tilde_underline", "a ~u~ b", "a |[u]u| b"},
        Case{"tilde_strike", "~~s~~", "[s]s"},
        Case{"tilde_three", "~~~s~~~", "~~~s~~~"},
        Case{"emphasis_space_inside", "* a*", "* a*"},
        Case{"code_backquote", "``a`b``", "[c]a`b"},
        Case{"code_unclosed", "``a", "``a"},
        Case{"code_no_format", "`*x*`", "[c]*x*"},
        Case{"code_spaces", "`` `a` ``", "[c]`a`"},
        Case{"link_relative", "[a](b/c)", "[a](b/c)"},
        Case{"link_empty_label", "[](http://x.io)", "[L=http://x.io]http://x.io"},
        Case{"link_www", "[w](www.x.io)", "[L=www.x.io]w"},
        Case{"link_title", "[t](<https://x.io> \"T\")", "[L=https://x.io]t"},
        Case{"link_nested_marks", "[**b**](http://x.io)", "[b,L=http://x.io]b"},
        Case{"link_escaped_bracket", "[a\\[b](http://x.io)", "[L=http://x.io]a[b"},
        Case{"links_same_target_merge", "[a](http://x.io)[b](http://x.io)", "[L=http://x.io]ab"},
        Case{"link_inside_emphasis", "*x [a](http://x.io) y*", "[i]x |[i,L=http://x.io]a|[i] y"},
        Case{"emphasis_after_emphasis", "**a** **b**c", "[b]a| |[b]b|c"},
        Case{"autolink_www", "go www.x.io now", "go |[L=https://www.x.io]www.x.io| now"},
        Case{"autolink_paren", "(https://x.io/a)", "(|[L=https://x.io/a]https://x.io/a|)"},
        Case{"autolink_stop", "see http://x.io.", "see |[L=http://x.io]http://x.io|."},
        Case{"autolink_after_cjk", "\xE4\xB8\xAD""http://x.io", "\xE4\xB8\xAD""http://x.io"},
        Case{"autolink_after_letter", "ahttp://x.io", "ahttp://x.io"},
        Case{"autolink_no_dot", "http://localhost", "http://localhost"},
        Case{"autolink_cjk_end", "http://x.io\xE4\xB8\xAD", "[L=http://x.io]http://x.io|\xE4\xB8\xAD"},
        Case{"escape_star", "\\*x\\*", "*x*"},
        Case{"escape_letter", "\\a", "\\a"},
        Case{"escape_trailing", "a\\", "a\\"},
        Case{"escape_cjk_stop", "1\\\xE3\x80\x82 x", "1\xE3\x80\x82 x"},
        Case{"underline_tag", "a<u>b</u>c", "a|[u]b|c"},
        Case{"underline_tag_nested", "***<u>x</u>***", "[b,i,u]x"},
        Case{"br", "a<br>b<BR/>c", "a\nb\nc"},
        Case{"lone_lt", "a < b", "a < b"},
        Case{"escaped_tag", "\\<u>x", "<u>x"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(InlineReaderHelpers, LinkOk) {
  EXPECT_TRUE(paste::link_ok("HTTPS://x"));
  EXPECT_TRUE(paste::link_ok("mailto:a@b"));
  EXPECT_TRUE(paste::link_ok("ftp://x"));
  EXPECT_FALSE(paste::link_ok("javascript:alert(1)"));
  EXPECT_FALSE(paste::link_ok("www.x.io"));
  EXPECT_FALSE(paste::link_ok("http:/"));
}

// The result is the offset of a run exactly as long as the delimiter. In "a***b**" the three stars
// do not count as two, so the answer is 5; in "**b**" the run at offset 0 is passed over and the
// answer is 3.
TEST(InlineReaderHelpers, FindRun) {
  EXPECT_EQ(paste::find_run("a**b", "**", '*'), std::optional<std::size_t>(1));
  EXPECT_EQ(paste::find_run("**b**", "**", '*'), std::optional<std::size_t>(3));
  EXPECT_EQ(paste::find_run("a***b", "**", '*'), std::nullopt);
  EXPECT_EQ(paste::find_run("a***b**", "**", '*'), std::optional<std::size_t>(5));
  EXPECT_EQ(paste::find_run("", "*", '*'), std::nullopt);
}

TEST(InlineReader, FormulaObjectHasMarkup) {
  auto t = paste::md_inline("$x$");
  ASSERT_EQ(t.runs.size(), 1u);
  ASSERT_TRUE(t.runs[0].marks.object() != nullptr);
  EXPECT_FALSE(t.runs[0].marks.object()->xml.empty());
  // The text holds these three bytes in place of the formula's "x"; the formula itself is reached
  // through the run's marks.
  EXPECT_EQ(t.text, "\xEF\xBF\xBC");
}

// Deep nesting and long runs of openers stay bounded.
TEST(InlineReaderLimits, DeepAndLong) {
  // Each star follows a space or the start and precedes a letter, so it can open emphasis but
  // never close it. Nothing is paired, and the plain text keeps all 60000 bytes.
  std::string deep;
  for (int i = 0; i < 20000; ++i) deep += "*a ";
  auto t = paste::md_inline(deep);
  EXPECT_EQ(t.plain_text().size(), deep.size());

  std::string brackets(200000, '[');
  EXPECT_EQ(paste::md_inline(brackets).text, brackets);

  // Only a non-empty result is asked for here, so the test does not fix which of the 5000 nested
  // links wins.
  std::string nested;
  for (int i = 0; i < 5000; ++i) nested += "[";
  nested += "x";
  for (int i = 0; i < 5000; ++i) nested += "](http://x.io)";
  EXPECT_FALSE(paste::md_inline(nested).text.empty());

  // Stars with a space after them cannot open emphasis, and with a space or nothing before them
  // cannot close it, so the input comes back unchanged.
  std::string ems;
  for (int i = 0; i < 50000; ++i) ems += "** ";
  EXPECT_EQ(paste::md_inline(ems).text, ems);
}

}  // namespace inline_reader_test
