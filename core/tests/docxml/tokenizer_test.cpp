/*
 * Tests the pull tokenizer and the helpers that finish its work. The tokenizer hands out names and
 * raw bodies, read_attributes splits a tag body into still-escaped pairs, and unescape resolves
 * references in a value. Most tests are tables of inputs with expected results, and tokens()
 * flattens a whole token stream into strings so that it can be compared in one step. UTF-8
 * validation and lossy replacement are checked at the end.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "docxml/xml_tokenizer.h"

namespace docxml {
namespace {

// Tokens as compact strings: S:name|body, E:name, M:name|body (empty tag),
// T:text, C:cdata, comments and the like as "-", or "error: ..." at the end.
std::vector<std::string> tokens(std::string_view in) {
  std::vector<std::string> out;
  Tokenizer tok(in);
  Token t;
  while (true) {
    // A false return means an error, while the end of input arrives as a token of kind End. The
    // loop stops on either one, and an error string can only be the last entry.
    if (!tok.next(t)) {
      out.push_back("error: " + tok.error());
      return out;
    }
    switch (t.kind) {
      case TokenKind::StartTag:
        // The body is everything between the name and the closing bracket, untouched, so the space
        // before the first attribute is still there.
        out.push_back("S:" + std::string(t.name) + "|" + std::string(t.body));
        break;
      case TokenKind::EndTag:
        out.push_back("E:" + std::string(t.name));
        break;
      case TokenKind::EmptyTag:
        out.push_back("M:" + std::string(t.name) + "|" + std::string(t.body));
        break;
      case TokenKind::Text:
        out.push_back("T:" + std::string(t.body));
        break;
      case TokenKind::CData:
        out.push_back("C:" + std::string(t.body));
        break;
      case TokenKind::Comment:
      case TokenKind::Declaration:
      case TokenKind::ProcessingInstruction:
      case TokenKind::DocType:
        out.push_back("-");
        break;
      case TokenKind::End:
        return out;
    }
  }
}

using V = std::vector<std::string>;

TEST(Tokenizer, Events) {
  struct Case {
    std::string in;
    V want;
  };
  // A leading byte order mark is skipped. Blank text outside the root is reported as text, line
  // endings are kept, a closing bracket inside quotes does not end the tag, and CDATA keeps its
  // references unresolved. Two roots or bare text are accepted, so a caller that wants a single
  // root has to check that itself.
  const Case cases[] = {
      {"", {}},
      {"\xEF\xBB\xBF<a/>", {"M:a|"}},
      {"<a>x</a>", {"S:a|", "T:x", "E:a"}},
      {"  <a>\n  x \r\n</a>\t", {"T:  ", "S:a|", "T:\n  x \r\n", "E:a", "T:\t"}},
      {"<br/><img src=\"a/b\" />", {"M:br|", "M:img| src=\"a/b\" "}},
      {"<a t='x>y'>z</a >", {"S:a| t='x>y'", "T:z", "E:a"}},
      {"<?xml version=\"1.0\"?><!-- c <b> --><!DOCTYPE d [<!ENTITY e \"f\">]><?pi x?><a/>",
       {"-", "-", "-", "-", "M:a|"}},
      {"<a><![CDATA[<b>&amp;</b>]]></a>", {"S:a|", "C:<b>&amp;</b>", "E:a"}},
      {"<x:y a=\"1\"></x:y><p/><p/>", {"S:x:y| a=\"1\"", "E:x:y", "M:p|", "M:p|"}},
      {"a > b", {"T:a > b"}},
  };
  for (const Case& c : cases) EXPECT_EQ(tokens(c.in), c.want) << c.in;
}

TEST(Tokenizer, Errors) {
  struct Case {
    std::string in;
    std::string message_part;
  };
  // A quote after the tag name swallows the closing bracket, so the cases with an open quote
  // report an unclosed tag. In the last case the text x is delivered first and the error follows.
  const Case cases[] = {
      {"<a></b>", "end tag </b> does not close <a>"},
      {"</a>", "end tag </a> without an open element"},
      {"<a", "unclosed tag"},
      {"<a b=\"x>", "unclosed tag"},
      {"<!-- x", "unclosed comment"},
      {"<![CDATA[x", "unclosed CDATA"},
      {"<?pi", "unclosed processing instruction"},
      {"<!foo>", "malformed markup"},
      {"<>", "tag name"},
      {"< a>", "tag name"},
      {"<a&b>", "invalid tag name"},
      {"<a\"b>", "unclosed tag"},
      {"x<", "unclosed tag"},
  };
  for (const Case& c : cases) {
    V got = tokens(c.in);
    // back() on an empty vector is undefined, so this has to be an assertion that ends the test.
    ASSERT_FALSE(got.empty()) << c.in;
    EXPECT_NE(got.back().find("error: "), std::string::npos) << c.in;
    // Only the last entry is examined, because valid tokens may come before the error. The first
    // case yields a start tag and then the error for its end tag.
    EXPECT_NE(got.back().find(c.message_part), std::string::npos) << c.in << " -> " << got.back();
  }
}

TEST(Tokenizer, NestingIsBounded) {
  std::string deep;
  for (int i = 0; i < 600; ++i) deep += "<a>";
  V got = tokens(deep);
  // Of 600 opening tags the first 512 are delivered and the next one fails, which makes 513
  // entries with the error last.
  EXPECT_EQ(got.size(), kMaxDepth + 1);
  EXPECT_NE(got.back().find("nested deeper than 512"), std::string::npos);

  // Exactly the limit is fine, and empty tags do not count.
  std::string ok;
  for (std::size_t i = 0; i < kMaxDepth; ++i) ok += "<a>";
  // Sits at full depth. If an empty tag took up a level, this would fail and the last entry would
  // be an error instead of an end tag.
  ok += "<b/>";
  for (std::size_t i = 0; i < kMaxDepth; ++i) ok += "</a>";
  EXPECT_EQ(tokens(ok).back(), "E:a");
}

TEST(Tokenizer, ErrorIsSticky) {
  Tokenizer tok("</a><b/>");
  Token t;
  EXPECT_FALSE(tok.next(t));
  // A second call must fail too, although the readable tag b comes next. The tokenizer does not
  // resume after an error.
  EXPECT_FALSE(tok.next(t));
  EXPECT_FALSE(tok.error().empty());
}

TEST(Unescape, ReferencesAndErrors) {
  struct Case {
    std::string in;
    bool ok;
    std::string out;
  };
  // The five predefined names and numeric references resolve; other names fail. The hex marker
  // must be a lowercase x, at least one digit is required, and zero, surrogates and values above
  // 10FFFF are refused, as is a number too long for an integer. A bare ampersand is an error, and
  // so is a literal byte that is not valid UTF-8.
  const Case cases[] = {
      {"a &amp; b", true, "a & b"},
      {"&lt;&gt;&quot;&apos;", true, "<>\"'"},
      {"&#65;&#x42;&#x4e2d;&#128161;", true, "AB\xE4\xB8\xAD\xF0\x9F\x92\xA1"},
      {"no refs", true, "no refs"},
      {"&nbsp;", false, ""},
      {"a & b", false, ""},
      {"a &amp", false, ""},
      {"&a&b;", false, ""},
      {"&#;", false, ""},
      {"&#x;", false, ""},
      {"&#X41;", false, ""},
      {"&#0;", false, ""},
      {"&#xD800;", false, ""},
      {"&#x110000;", false, ""},
      {"&#99999999999999999999;", false, ""},
      {"bad \xFF byte", false, ""},
  };
  for (const Case& c : cases) {
    std::string out, error;
    EXPECT_EQ(unescape(c.in, out, error), c.ok) << c.in;
    // The output is compared only on success. After a failure only the message is required.
    if (c.ok) {
      EXPECT_EQ(out, c.out) << c.in;
    } else {
      EXPECT_FALSE(error.empty()) << c.in;
    }
  }
}

TEST(Attributes, ReadAndReject) {
  struct Case {
    std::string body;
    bool ok;
    V pairs;  // name=value (still escaped)
  };
  // Either quote character works and may enclose the other, and spaces around the equals sign are
  // allowed. References stay unresolved here. Repeated names, unquoted values, missing values and
  // missing names are rejected.
  const Case cases[] = {
      {"", true, {}},
      {" a=\"1\" b='2'  c = \"x y\"", true, {"a=1", "b=2", "c=x y"}},
      {" a=\"'\" b='\"'", true, {"a='", "b=\""}},
      {" a=\"&quot;\"", true, {"a=&quot;"}},
      {" a=\"\"", true, {"a="}},
      {" a=\"1\" a=\"2\"", false, {}},
      {" a=1", false, {}},
      {" a", false, {}},
      {" a=\"1", false, {}},
      {" =\"1\"", false, {}},
  };
  for (const Case& c : cases) {
    std::vector<RawAttr> out;
    std::string error;
    EXPECT_EQ(read_attributes(c.body, out, error), c.ok) << c.body;
    if (!c.ok) {
      EXPECT_FALSE(error.empty());
      continue;
    }
    V got;
    for (const RawAttr& a : out) got.push_back(std::string(a.name) + "=" + std::string(a.value));
    EXPECT_EQ(got, c.pairs) << c.body;
  }
}

TEST(Attributes, ManyAreCheckedForRepeats) {
  std::string body;
  // All 5000 names differ, so the first read must succeed. The repeat added below matches a name
  // far from the end, which a comparison with only the previous attribute would miss.
  for (int i = 0; i < 5000; ++i) body += " a" + std::to_string(i) + "=\"\"";
  std::vector<RawAttr> out;
  std::string error;
  EXPECT_TRUE(read_attributes(body, out, error));
  EXPECT_EQ(out.size(), 5000u);
  // Gives the second call an empty list to start from, like the first.
  out.clear();
  EXPECT_FALSE(read_attributes(body + " a4321=\"x\"", out, error));
  EXPECT_EQ(error, "repeated attribute 'a4321'");
}

TEST(Utf8, LossyReplacement) {
  std::string out;
  // The literals are split because b and c are hex digits and would otherwise extend the escapes
  // before them. The cut-off sequence E4 B8 becomes one replacement character, not one for each
  // byte, and the complete sequence at the end is copied unchanged.
  append_utf8_lossy("a\xFF" "b\xE4\xB8" "c\xE4\xB8\xAD", out);
  EXPECT_EQ(out, "a\xEF\xBF\xBD" "b\xEF\xBF\xBD" "c\xE4\xB8\xAD");
  EXPECT_TRUE(valid_utf8("\xF0\x9F\x92\xA1"));
  EXPECT_FALSE(valid_utf8("\xED\xA0\x80"));  // surrogate
  EXPECT_FALSE(valid_utf8("\xC0\xAF"));      // overlong
}

}  // namespace
}  // namespace docxml
