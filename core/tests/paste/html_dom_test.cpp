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
  const std::string R = "\xEF\xBF\xBD";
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
  EXPECT_EQ(p->attrs[0].first, "class");
  EXPECT_EQ(p->children.at(0)->text, "t&u");
}

TEST(HtmlDom, DeepTreesAreCopiedAndFreedWithoutRecursion) {
  std::string html;
  for (int i = 0; i < 20000; ++i) html += "<div>";
  auto dom = paste::Dom::parse(html);
  ASSERT_TRUE(dom);
  EXPECT_GT(dom->size(), 20000u);
}

TEST(HtmlDom, MovedTreeKeepsItsLinks) {
  auto dom = paste::Dom::parse("<p>a</p>");
  paste::Dom moved = std::move(*dom);
  const paste::Node* p = paste::find(moved.document(), "p");
  ASSERT_NE(p, nullptr);
  EXPECT_EQ(p->children.at(0)->parent, p);
}

}  // namespace
