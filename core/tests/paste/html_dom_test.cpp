// The parser adapter: UTF-8 cleaning and the owned tree.

#include <gtest/gtest.h>

#include "paste/html.h"
#include "paste/html_dom.h"

namespace {

TEST(Utf8Lossy, ReplacesEachMaximalInvalidSubpart) {
  struct C {
    std::string in;
    std::string out;
  };
  // U+FFFD, the replacement character, in UTF-8.
  const std::string R = "\xEF\xBF\xBD";
  // The literals "\xFF" "b" and "\x9B" "x" are split to end the hex escape; joined, "\xFFb" would
  // be read as one longer escape. The row with a zero byte passes its length, since a plain
  // literal would stop at "a".
  const C cases[] = {
      {"plain", "plain"},
      {"\xC3\xA9\xE5\x9B\xBE\xF0\x9F\x92\xA1", "\xC3\xA9\xE5\x9B\xBE\xF0\x9F\x92\xA1"},
      {"a\xFF" "b", "a" + R + "b"},
      {"\xC3", R},                                 // truncated at the end
      {"\xE5\x9B" "x", R + "x"},                   // two bytes of three: one replacement
      {"\xF0\x9F\x92", R},                         // three bytes of four
      {"\xC0\xAF", R + R},                         // overlong lead, stray continuation
      {"\xE0\x80\x80", R + R + R},                 // overlong three-byte form
      {"\xED\xA0\x80", R + R + R},                 // surrogate
      {"\xF4\x90\x80\x80", R + R + R + R},         // beyond U+10FFFF
      {"\x80\x80", R + R},
      {std::string("a\0b", 3), std::string("a\0b", 3)},
  };
  for (const C& c : cases) EXPECT_EQ(paste::utf8_lossy(c.in), c.out) << c.in;
}

TEST(HtmlDom, BuildsTheWholeDocument) {
  // The input has no html, head or body tags, yet the tree must contain them. The comment stands
  // after the text "x", which has already opened the body, so it becomes a child of body and not
  // of the document.
  auto dom = paste::Dom::parse("x<!-- c --><p CLASS=\"a\">t&amp;u</p>");
  ASSERT_TRUE(dom);
  const paste::Node& doc = dom->document();
  EXPECT_EQ(doc.kind, paste::Node::Kind::Document);
  EXPECT_EQ(doc.parent, nullptr);
  const paste::Node* html = paste::find(doc, "html");
  ASSERT_NE(html, nullptr);
  EXPECT_EQ(html->parent, &doc);
  ASSERT_NE(paste::find(doc, "head"), nullptr);  // created by the parser
  const paste::Node* body = paste::find(doc, "body");
  ASSERT_NE(body, nullptr);
  ASSERT_EQ(body->children.size(), 3u);
  EXPECT_EQ(body->children[0]->text, "x");
  EXPECT_EQ(body->children[1]->kind, paste::Node::Kind::Comment);
  const paste::Node* p = body->children[2];
  EXPECT_EQ(p->name, "p");
  ASSERT_EQ(p->attrs.size(), 1u);
  // Attribute names arrive in lower case and entities are already decoded, so callers can compare
  // with "class" and read "t&u" directly.
  EXPECT_EQ(p->attrs[0].first, "class");
  EXPECT_EQ(p->children.at(0)->text, "t&u");
}

std::string repeat(std::string_view s, int n) {
  std::string out;
  for (int i = 0; i < n; ++i) out += s;
  return out;
}

// The search resumes one character after each hit, so overlapping matches count too; the tags
// counted here cannot overlap.
std::size_t count(std::string_view hay, std::string_view needle) {
  std::size_t n = 0;
  for (std::size_t i = hay.find(needle); i != std::string_view::npos; i = hay.find(needle, i + 1)) ++n;
  return n;
}

// nullopt means that nothing had to be removed. Each input repeats tags thousands of times without
// real depth: siblings that close, void elements, self-closing svg paths, or tag-like text inside
// a script, a comment or an attribute value. Counting any of these as open elements would damage
// ordinary pages.
TEST(HtmlNesting, OrdinaryPagesAreLeftAlone) {
  const std::string many_paragraphs = repeat("<p>unclosed <li>item <td>cell <br><img src=x>", 5000);
  const std::string many_siblings = repeat("<div><b>x</b></div>", 5000);
  const std::string svg = "<svg>" + repeat("<path d=\"M0 0\"/>", 5000) + "</svg>";
  const std::string script = "<script>" + repeat("<div>", 5000) + "</script>";
  const std::string comment = "<!--" + repeat("<div>", 5000) + "-->";
  const std::string attr = "<p title=\"" + repeat("<div>", 5000) + "\">";
  for (const std::string& html : {many_paragraphs, many_siblings, svg, script, comment, attr}) {
    EXPECT_EQ(paste::limit_nesting(html), std::nullopt) << html.substr(0, 40);
  }
}

TEST(HtmlNesting, DeepStartTagsAreRemovedWithTheirEndTags) {
  const std::string html = repeat("<div>", 2000) + "x" + repeat("</div>", 2000) + "<b>after</b>";
  const std::optional<std::string> limited = paste::limit_nesting(html);
  ASSERT_TRUE(limited);
  // Of 2000 divisions only the permitted number remains, and the same number of end tags. If the
  // end tags of removed elements stayed, they would close outer elements too early.
  EXPECT_EQ(count(*limited, "<div>"), paste::MAX_OPEN_ELEMENTS);
  EXPECT_EQ(count(*limited, "</div>"), paste::MAX_OPEN_ELEMENTS);
  EXPECT_NE(limited->find("x</div>"), std::string::npos);
  EXPECT_TRUE(limited->ends_with("<b>after</b>"));
}

TEST(HtmlNesting, StrayEndTagsDoNotHideDepth) {
  // End tags that close nothing must not lower the count.
  const std::string html = repeat("<div title='a>b'></span>", 3000) + "x";
  // If each stray </span> lowered the count, depth would hover near one and all 3000 divisions
  // would pass. The quoted ">" in the title must not end the tag either.
  const std::optional<std::string> limited = paste::limit_nesting(html);
  ASSERT_TRUE(limited);
  EXPECT_EQ(count(*limited, "<div"), paste::MAX_OPEN_ELEMENTS);
  // The raw input goes in here, so this also shows that parse applies the limit itself. The factor
  // of two leaves room for text nodes and the elements the parser adds.
  auto dom = paste::Dom::parse(html);
  ASSERT_TRUE(dom);
  EXPECT_LT(dom->size(), 2 * paste::MAX_OPEN_ELEMENTS);
}

TEST(HtmlNesting, DeepDocumentsParseQuickly) {
  // 200,000 nested elements; the parser alone would take minutes.
  auto dom = paste::Dom::parse(repeat("<span>", 200000) + "x");
  ASSERT_TRUE(dom);
  EXPECT_LT(dom->size(), 2 * paste::MAX_OPEN_ELEMENTS);
  EXPECT_EQ(paste::html_to_blocks(repeat("<blockquote>", 200000) + "deep").size(), 1u);
}

TEST(HtmlDom, RunawayParsesAreAbandoned) {
  // Each "<div>x</div>" makes the parser re-open every formatting element
  // the first division left unclosed.
  std::string html = "<div>";
  // Distinct ids matter: the HTML standard keeps at most three identical formatting elements for
  // re-opening, but these 1000 all differ. With 20,000 divisions that would mean about 20 million
  // elements.
  for (int i = 0; i < 1000; ++i) html += "<b id=" + std::to_string(i) + ">";
  html += "</div>" + repeat("<div>x</div>", 20000);
  // An abandoned parse yields no tree at all, and the conversion above it then yields no blocks
  // rather than a partial result.
  EXPECT_FALSE(paste::Dom::parse(html).has_value());
  EXPECT_TRUE(paste::html_to_blocks(html).empty());
}

TEST(HtmlDom, MovedTreeKeepsItsLinks) {
  auto dom = paste::Dom::parse("<p>a</p>");
  // Nodes point to their parents, so a move must leave every node at its address; otherwise the
  // child's link would no longer equal p.
  paste::Dom moved = std::move(*dom);
  const paste::Node* p = paste::find(moved.document(), "p");
  ASSERT_NE(p, nullptr);
  EXPECT_EQ(p->children.at(0)->parent, p);
}

}  // namespace
