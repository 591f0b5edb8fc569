// The formula markup reader: elements, classes, declarations, text and the failures that make
// a formula invalid.
#include <gtest/gtest.h>

#include <gmock/gmock.h>

#include "math/markup.h"

using editor::math::El;
using editor::math::read;
using ::testing::ElementsAre;
using ::testing::Pair;

namespace {

// Counts elements only and skips text. With no element, at() throws, so the test fails cleanly.
// The reference points into the tree, so the root must outlive it.
const El& first(const El& root) { return *root.els().at(0); }

TEST(MathMarkup, ClassesDeclarationsAndAttributes) {
  // Classes split at runs of white space. Declarations split at semicolons, the empty one is
  // dropped, and each is cut at its first colon only, so url(a:b) stays whole. Neither class nor
  // style shows up again among the attributes.
  auto root = read(
      "<span class=\"  mord  mathnormal \" style=\"color:red;; top : -3.2em;background:url(a:b);\" "
      "aria-hidden=\"true\" data-x='1 &amp; 2'>x</span>");
  ASSERT_TRUE(root);
  EXPECT_EQ(root->tag, "#root");
  const El& e = first(*root);
  EXPECT_EQ(e.tag, "span");
  EXPECT_THAT(e.classes, ElementsAre("mord", "mathnormal"));
  EXPECT_THAT(e.styles, ElementsAre(Pair("color", "red"), Pair("top", "-3.2em"), Pair("background", "url(a:b)")));
  EXPECT_THAT(e.attrs, ElementsAre(Pair("aria-hidden", "true"), Pair("data-x", "1 & 2")));
  ASSERT_EQ(e.children.size(), 1u);
  EXPECT_EQ(*e.children[0].text(), "x");
}

TEST(MathMarkup, MalformedAttributesAreSkippedAndBadValuesKeptEmpty) {
  // An attribute with no value or an unquoted one is dropped and reading goes on. An unknown
  // entity in a value leaves that value empty, whereas in text it makes the whole read fail.
  auto root = read("<span a b=c d=\"&bogus;\" class=\"one\" class=\"two three\" e=\"ok\"></span>");
  ASSERT_TRUE(root);
  const El& e = first(*root);
  EXPECT_THAT(e.attrs, ElementsAre(Pair("d", ""), Pair("e", "ok")));
  EXPECT_THAT(e.classes, ElementsAre("two", "three"));  // a later class attribute replaces
}

TEST(MathMarkup, TreeShape) {
  auto root = read(
      "<span class=\"a\"> <svg viewBox='0 0 1 1'><path d='M0 0'/></svg>&lt;&#x3b1;&#946;&quot;</span>"
      "<span class=\"b\"></span>");
  ASSERT_TRUE(root);
  ASSERT_EQ(root->els().size(), 2u);
  const El& a = first(*root);
  // Text, svg, text: the four references after the svg join into one text node. The hexadecimal
  // 3b1 and the decimal 946 become alpha and beta in UTF-8.
  ASSERT_EQ(a.children.size(), 3u);
  EXPECT_EQ(*a.children[0].text(), " ");  // white space kept
  const El& svg = *a.children[1].el();
  ASSERT_EQ(svg.els().size(), 1u);
  EXPECT_EQ(svg.els()[0]->tag, "path");
  EXPECT_TRUE(svg.els()[0]->children.empty());
  EXPECT_EQ(*a.children[2].text(), "<\xCE\xB1\xCE\xB2\"");
}

// One fault anywhere gives no tree at all, never a partial one, so a caller has a single null to
// check.
TEST(MathMarkup, UnreadableMarkupReadsAsNothing) {
  const char* cases[] = {
      "<span></span></span>",        // an end tag with nothing open
      "<span><b></span></b>",        // mismatched
      "<span>",                      // still open at the end
      "<span>&nbsp;</span>",         // an HTML-only entity
      "<span>&#xD800;</span>",       // a reference to no character
      "<span>a & b</span>",          // a bare ampersand
      "<span class=\"x\"",           // an unclosed tag
  };
  for (const char* c : cases) EXPECT_FALSE(read(c)) << c;
  // Every tag here is closed in order, so only the nesting limit, which lies below 600, can reject
  // it.
  std::string deep;
  for (int i = 0; i < 600; ++i) deep += "<span>";
  for (int i = 0; i < 600; ++i) deep += "</span>";
  EXPECT_FALSE(read(deep));
}

TEST(MathMarkup, CommentsAndDeclarationsAreIgnored) {
  // The CDATA content is dropped whole. Were its <x> read as a tag, the span's end tag would no
  // longer match; and no empty text node may remain beside the y.
  auto root = read("<?xml version=\"1.0\"?><!-- note --><span><![CDATA[<x>]]>y</span>");
  ASSERT_TRUE(root);
  const El& e = first(*root);
  ASSERT_EQ(e.children.size(), 1u);
  EXPECT_EQ(*e.children[0].text(), "y");
}

TEST(MathMarkup, FindTakesTheOuterOrEarlierRenderingElement) {
  auto root = read(
      "<span class=\"katex-display\"><span class=\"katex\"><span class=\"katex-html outer\">"
      "<span class=\"katex-html inner\"></span></span></span></span><span class=\"katex-html later\"></span>");
  ASSERT_TRUE(root);
  // The search runs in document order and tests an element before its children, so the outer one
  // wins over the one inside it and over the later sibling. The classes katex and katex-mathml do
  // not count as a match.
  const El* f = root->find();
  ASSERT_TRUE(f);
  EXPECT_TRUE(f->has_class("outer"));
  auto none = read("<span class=\"katex\"><span class=\"katex-mathml\"></span></span>");
  ASSERT_TRUE(none);
  EXPECT_EQ(none->find(), nullptr);
}

TEST(MathMarkup, LastDeclarationAndFirstAttributeWin) {
  // Repeats are settled differently by kind: style() gives the last declaration, attr() the first
  // attribute, while a repeated class attribute replaces the earlier list. A missing name gives
  // null.
  auto root = read("<span style=\"top:1em;top:2em\" x=\"1\" x=\"2\"></span>");
  ASSERT_TRUE(root);
  const El& e = first(*root);
  ASSERT_TRUE(e.style("top"));
  EXPECT_EQ(*e.style("top"), "2em");
  EXPECT_EQ(e.style("left"), nullptr);
  EXPECT_EQ(*e.attr("x"), "1");
}

}  // namespace
