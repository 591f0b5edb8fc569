// The document walk: blocks, white space, alignment, headings, callouts,
// images and the final Markdown re-read.

#include <gtest/gtest.h>

#include "paste/dump.h"
#include "paste/html.h"

namespace {

using paste_test::Case;
using paste_test::case_name;
using paste_test::dump;

// Converts short pieces of HTML and compares the blocks with their text dump, first for text and
// structure, then for image sources and sizes. Both lists run through the same parameterised test.
// The tests after them cover what a dump of a small input can't show: block identities, invalid
// bytes and very deep nesting. The last three call the line splitter, the space trimmer and the
// tree helpers directly.
class Walk : public paste_test::HtmlCase {};

// In the expected dumps ^c and ^r give the alignment, «b|x» is a bold run, round brackets hold a
// superscript or subscript, and curly brackets hold child blocks. An empty string means that no
// block comes out at all, which differs from P[], an empty paragraph.
TEST_P(Walk, GivesTheExpectedBlocks) { expect_blocks(); }

// The font size cases close in on the heading limit from both sides: 15pt is 20px and becomes a
// heading, while 14pt is about 18.7px and does not. The size acts on an element's own text and
// leaves nested blocks alone. Markdown is read again in unformatted text only, so the stars inside
// a bold run stay; one element with the class vozi-doc anywhere, even after the text, turns this
// off for the whole input.
const Case kWalkCases[] = {
    {"TwoBreaksMakeAnEmptyParagraph", "a<br><br>b", "P[a] P[] P[b]"},
    {"BreakAtEndAndSpacesBeforeBreak", "<p>a   <br>b<br></p>", "P[a] P[b]"},
    {"PendingTextFlushedAroundDiv", "x <div>y</div> z", "P[x] P[y] P[z]"},
    {"NoBreakSpaceIsKept", "<p>a&nbsp; b</p>", "P[a  b]"},
    {"WhiteSpaceRunsCollapse", "<p>a \n\tb</p>", "P[a b]"},
    {"LeadingAndTrailingSpaceDropped", "<p>  a  </p>", "P[a]"},
    {"AlignedDivisions", "<div style=\"text-align:center\">x</div><div align=right>y</div>", "P^c[x] P^r[y]"},
    {"AlignmentInherited", "<div style=\"text-align:right\"><p>x</p></div>", "P^r[x]"},
    {"FontSize24pxIsHeading", "<p style=\"font-size:24px\">x</p>", "H1[x]"},
    {"FontSize18pxIsParagraph", "<p style=\"font-size:18px\">x</p>", "P[x]"},
    {"FontSize15ptIsHeading", "<p style=\"font-size:15pt\">x</p>", "H1[x]"},
    {"FontSize14ptIsParagraph", "<p style=\"font-size:14pt\">x</p>", "P[x]"},
    {"FontSizeLeavesNestedBlocks", "<div style=\"font-size:30px\"><blockquote>q</blockquote>t</div>",
     "QUOTE{P[q]} H1[t]"},
    {"EmptyParagraph", "<p></p>", "P[]"},
    {"EmptyDivision", "<div></div>", ""},
    {"CenterDoesNotCentre", "<center>x</center>", "P[x]"},
    {"Superscript", "x<sup>2</sup>", "P[x(2)]"},
    {"EmptySuperscript", "x<sup></sup>", "P[x()]"},
    {"SubscriptTakesFormatting", "x<sub style=\"font-weight:bold\">i</sub>", "P[x«b|(i)»]"},
    {"HeadingWithBreak", "<h2>A<br>B</h2>", "H2[A\nB]"},
    {"HeadingJoinsBlocks", "<h3><p>A</p><p>B</p></h3>", "H3[A\nB]"},
    {"HeadingOfImageOnly", "<h1><img src=\"https://e.x/a.png\"></h1>", "IMG(https://e.x/a.png)^c"},
    {"HeadingKeepsAlignment", "<h4 align=center>T</h4>", "H4^c[T]"},
    {"HiddenByDisplay", "<em style=\"display: none\">x</em>y", "P[y]"},
    {"HiddenByVisibility", "<span style=\"visibility:hidden\">x</span>", ""},
    {"ImportantDoesNotHide", "<span style=\"visibility:hidden !important\">x</span>", "P[x]"},
    {"SkippedElements", "<script>x</script><style>y</style><textarea>t</textarea><svg><text>s</text></svg>z",
     "P[z]"},
    {"Comment", "a<!-- c -->b", "P[ab]"},
    {"Divider", "a<hr>b", "P[a] HR P[b]"},
    {"Quote", "<blockquote>q<p>r</p></blockquote>", "QUOTE{P[q] P[r]}"},
    {"EmptyQuote", "<blockquote> </blockquote>", ""},
    {"EmptyCallout", "<div class=\"callout-block\"></div>", "CALLOUT(💡,-,-){P[]}"},
    {"CalloutEmojiFromParent",
     "<div data-emoji-id=\"star\"><div class=\"x callout-block\" style=\"background-color:#fff;"
     "border-color:#f00\">x</div></div>",
     "CALLOUT(⭐,light-yellow,red){P[x]}"},
    {"CalloutUnknownEmoji", "<div data-emoji-id=\"no-such\"><div class=\"callout-block\">x</div></div>",
     "CALLOUT(💡,-,-){P[x]}"},
    {"CalloutUnreadableColour", "<div class=\"callout-block\" style=\"background-color:red\">x</div>",
     "CALLOUT(💡,-,-){P[x]}"},
    {"MarkdownInPlainText", "<p>**b**</p>", "P[«b|b»]"},
    {"MarkdownNotInFormattedRun", "<b>**x**</b>", "P[«b|**x**»]"},
    {"OwnDocumentIsNotReRead", "<div class=\"vozi-doc\"><p>**b**</p></div>", "P[**b**]"},
    {"OwnClassAnywhere", "<p>**b**</p><span class=\"a vozi-doc\"></span>", "P[**b**]"},
    {"UnknownElementIsInline", "a<custom-tag>b</custom-tag>c", "P[abc]"},
    {"ListItemOutsideList", "<li>x</li>", "UL[x]"},
};

INSTANTIATE_TEST_SUITE_P(Html, Walk, testing::ValuesIn(kWalkCases), case_name);

// A source that isn't accepted drops the whole image. For file addresses the escapes are decoded
// before the path is normalised: /tmp/x/..%2F..%2F/etc/./a.png turns into
// /tmp/x/../..//etc/./a.png and then /etc/a.png. A path that is relative or holds a NUL after
// decoding is refused. For sizes, a style property hides the attribute of the same name even when
// it is unusable, so height: auto leaves no height although the attribute says 40.
const Case kImageCases[] = {
    {"Web", "<img src=\" https://e.x/a.png \">", "IMG(https://e.x/a.png)^c"},
    {"WebUpperCase", "<img src=\"HTTP://E.X/A.PNG\">", "IMG(HTTP://E.X/A.PNG)^c"},
    {"DataImage", "<img src=\"data:image/png;base64,AAAA\">", "IMG(data:image/png;base64,AAAA)^c"},
    {"DataOtherType", "<img src=\"data:text/html,x\">", ""},
    {"NoSource", "<img alt=x>", ""},
    {"DriveLetterPath", "<img src=\"C:\\pics\\a.png\">", ""},
    {"RelativePath", "<img src=\"pics/a.png\">", ""},
    {"AbsolutePathWithoutScheme", "<img src=\"/tmp/a.png\">", ""},
    {"FileSchemeUpperCase", "<img src=\"FILE:///tmp/a.png\">", ""},
    {"FileSchemeDecoded", "<img src=\"file:///tmp/a%20b.png\">", "IMG(/tmp/a b.png)^c"},
    {"FileSchemeUtf8Escapes", "<img src=\"file:///tmp/%E5%9B%BE.png\">", "IMG(/tmp/图.png)^c"},
    {"FileSchemeInvalidUtf8", "<img src=\"file:///tmp/%FF.png\">", "IMG(/tmp/\xEF\xBF\xBD.png)^c"},
    {"FileSchemeNormalised", "<img src=\"file:///tmp/x/..%2F..%2F/etc/./a.png\">", "IMG(/etc/a.png)^c"},
    {"FileSchemeLocalhost", "<img src=\"file://localhost/tmp/a.png\">", "IMG(/tmp/a.png)^c"},
    {"FileSchemeRelative", "<img src=\"file://pics/a.png\">", ""},
    {"FileSchemeNul", "<img src=\"file:///tmp/a%00b.png\">", ""},
    {"FileSchemeAlone", "<img src=\"file://\">", "IMG()^c"},
    {"SizeFromAttributes", "<img src=\"https://e.x/a.png\" width=\"300\" height=\"200\">", "IMG(https://e.x/a.png w300 h200)^c"},
    {"SizeFromStyleBeforeAttributes", "<img src=\"https://e.x/a.png\" style=\"width: 120px; height:90.5px\" width=\"300\" height=\"200\">",
     "IMG(https://e.x/a.png w120 h90.5)^c"},
    {"SizeOnlyInPixels", "<img src=\"https://e.x/a.png\" width=\"50%\" style=\"height: auto\" height=\"40\">", "IMG(https://e.x/a.png)^c"},
    {"SizeZeroOrNegativeIsNone", "<img src=\"https://e.x/a.png\" width=\"0\" height=\"-3\">", "IMG(https://e.x/a.png)^c"},
    {"HeightAlone", "<img src=\"https://e.x/a.png\" height=\"64px\">", "IMG(https://e.x/a.png h64)^c"},
    {"InlineImageSplitsText", "a<img src=\"https://e.x/i.png\">b", "P[a] IMG(https://e.x/i.png)^c P[b]"},
};

INSTANTIATE_TEST_SUITE_P(Image, Walk, testing::ValuesIn(kImageCases), case_name);

TEST(HtmlWalk, EveryBlockHasAFreshIdentity) {
  const auto blocks = paste::html_to_blocks("<p>a</p><ul><li>b<ul><li>c</li></ul></li></ul>");
  std::vector<model::BlockId> ids;
  // A lambda can't name itself, so it is handed itself as the first argument to descend into the
  // children.
  auto collect = [&](auto&& self, const std::vector<model::Block>& list) -> void {
    for (const auto& b : list) {
      ids.push_back(b.id);
      self(self, b.children);
    }
  };
  collect(collect, blocks);
  ASSERT_EQ(ids.size(), 3u);
  // std::unique only finds equal neighbours, so the ids must be sorted first. Sorting also brings
  // a zero id to the front, where the last check looks for it.
  std::sort(ids.begin(), ids.end());
  EXPECT_EQ(std::unique(ids.begin(), ids.end()), ids.end());
  EXPECT_NE(ids.front(), 0u);
}

TEST(HtmlWalk, EmptyAndBrokenInputGiveNoBlocks) {
  EXPECT_TRUE(paste::html_to_blocks("").empty());
  EXPECT_TRUE(paste::html_to_blocks("<html><head><title>t</title></head></html>").empty());
  // The bold element is still open when the paragraph ends, and the HTML parser carries it over,
  // so c becomes a bold paragraph of its own.
  EXPECT_EQ(dump(paste::html_to_blocks("<p>a<b>b</p>c</b>")), "P[a«b|b»] P[«b|c»]");
}

TEST(HtmlWalk, InvalidUtf8IsReplaced) {
  // 0xFF can't occur in UTF-8, and 0xC3 needs a continuation byte that the bracket isn't. Each is
  // replaced by one U+FFFD, and the bracket survives. It also ends the hex escape in the literal,
  // which would otherwise take in the b.
  EXPECT_EQ(dump(paste::html_to_blocks("<p>a\xFF\xC3(b</p>")), "P[a\xEF\xBF\xBD\xEF\xBF\xBD(b]");
}

TEST(HtmlWalk, DeepNestingIsFlattenedToText) {
  std::string html;
  const int depth = 20000;
  // Quotes and divisions alternate, and a division adds no block, so about half of the HTML levels
  // can show up as quotes. The bounds on the level count below leave room for that.
  for (int i = 0; i < depth; ++i) html += i % 2 ? "<div>" : "<blockquote>";
  html += "deep <b>text</b><script>x</script>";
  const auto blocks = paste::html_to_blocks(html);
  // The outer levels stay quotes; the rest is one line of text at the bottom.
  std::size_t levels = 0;
  const std::vector<model::Block>* list = &blocks;
  // Goes down as long as a level holds nothing but one quote, and stops at the list with the text.
  while (list->size() == 1 && (*list)[0].kind.is<model::BlockKind::Quote>()) {
    ++levels;
    list = &(*list)[0].children;
  }
  EXPECT_LT(levels, paste::MAX_HTML_DEPTH);
  EXPECT_GT(levels, paste::MAX_HTML_DEPTH / 4);
  // Text below the depth limit loses its formatting, so there is no bold run, but the script's
  // content is still left out.
  EXPECT_EQ(dump(*list), "P[deep text]");
}

// Spans make no blocks, so even thousands of them must give one plain paragraph.
TEST(HtmlWalk, DeepInlineNestingKeepsTheText) {
  std::string html;
  for (int i = 0; i < 5000; ++i) html += "<span>";
  html += "x";
  EXPECT_EQ(dump(paste::html_to_blocks(html)), "P[x]");
}

TEST(HtmlWalk, FlushSplitsLinesWithTheirRuns) {
  model::RichText pending;
  pending.push(" \na", model::Marks{});
  model::Marks bold;
  bold.bold = true;
  pending.push("b\nc", bold);
  pending.push("\n\nd \n", model::Marks{});
  std::vector<model::Block> out;
  // The joined text has the lines " ", "ab", "c", "", "d " and "". The blank first and last lines
  // give no block, the empty one in the middle gives an empty paragraph, and spaces at line ends
  // go. The bold run crosses a line break and is split between two paragraphs.
  paste::flush(pending, model::Align::Right, out);
  EXPECT_TRUE(pending.empty());
  EXPECT_EQ(dump(out), "P^r[a«b|b»] P^r[«b|c»] P^r[] P^r[d]");
}

TEST(HtmlWalk, TrimEndSpacesCutsRuns) {
  model::RichText t;
  model::Marks bold;
  bold.bold = true;
  t.push("a\t ", model::Marks{});
  t.push("  ", bold);
  // Only spaces are cut, so the tab stops the trimming. The bold run lies wholly in the cut part
  // and disappears, and the first run shrinks from 3 to 2.
  paste::trim_end_spaces(t);
  EXPECT_EQ(t.text, "a\t");
  ASSERT_EQ(t.runs.size(), 1u);
  EXPECT_EQ(t.runs[0].len, 2u);
}

TEST(HtmlTree, Helpers) {
  auto dom = paste::Dom::parse(
      "<div id=a class=\" x  vozi-doc\" ID=b><P>t</P><custom-Tag data-x=1>u</custom-Tag></div>");
  ASSERT_TRUE(dom);
  const paste::Node& doc = dom->document();
  const paste::Node* div = paste::find(doc, "div");
  ASSERT_NE(div, nullptr);
  EXPECT_EQ(paste::tag(*div), "div");
  EXPECT_EQ(paste::attr(*div, "id"), "a");  // the first of repeated attributes
  EXPECT_EQ(paste::attr(*div, "missing"), std::nullopt);
  EXPECT_TRUE(paste::has_own_class(*div, "vozi-doc"));
  // Class names are compared as whole words; a shared beginning is not enough.
  EXPECT_FALSE(paste::has_own_class(*div, "vozi"));
  // True for the document although the class sits on an element below it.
  EXPECT_TRUE(paste::has_class(doc));
  EXPECT_NE(paste::find(doc, "p"), nullptr);
  const paste::Node* custom = paste::find(doc, "custom-tag");
  ASSERT_NE(custom, nullptr);
  EXPECT_EQ(custom->parent, div);
  const paste::Node* text = custom->children.at(0);
  EXPECT_EQ(paste::tag(*text), std::nullopt);
  EXPECT_EQ(paste::attr(*text, "data-x"), std::nullopt);
  // The parser puts the division inside a body, so this shows that the search only goes down.
  EXPECT_EQ(paste::find(*div, "body"), nullptr);
}

}  // namespace
