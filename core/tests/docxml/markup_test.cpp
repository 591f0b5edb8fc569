#include <gtest/gtest.h>

#include "docxml/docxml.h"
#include "docxml/docxml_test_util.h"
#include "model/time.h"

namespace docxml {
namespace {

using namespace testutil;

// The tree as a compact string: elements as name[attr=value,...](children),
// texts in quotes.
std::string show(std::span<const Node> nodes) {
  std::string out;
  for (const Node& n : nodes) {
    if (!out.empty()) out += ' ';
    if (n.is_text()) {
      out += '"' + std::string(n.text) + '"';
      continue;
    }
    out += n.element->name;
    if (!n.element->attrs.empty()) {
      out += '[';
      bool first = true;
      for (const Attr& a : n.element->attrs) {
        if (!first) out += ',';
        first = false;
        out += std::string(a.name) + "=" + std::string(a.value);
      }
      out += ']';
    }
    if (!n.element->children.empty()) out += "(" + show(n.element->children) + ")";
  }
  return out;
}

std::string dom_of(std::string_view in) {
  auto dom = parse_dom(in);
  if (!dom) return "error: " + dom.error();
  return show(dom->nodes());
}

TEST(ParseDom, Trees) {
  struct Case {
    std::string in;
    std::string want;
  };
  const Case cases[] = {
      {"", ""},
      {" \n\t", "\" \n\t\""},
      {"a<b>c</b>", "\"a\" b(\"c\")"},
      {"<a/><!-- c --><b/>", "a b"},
      {"<?xml version=\"1.0\"?><a/>", "a"},
      {"<x a=\"&amp;\" b='&lt;&quot;'/>", "x[a=&,b=<\"]"},
      {"<p>&#x4e2d;&lt;<![CDATA[&amp;<b>]]>x</p>", "p(\"中<\" \"&amp;<b>\" \"x\")"},
      {"<p><![CDATA[]]></p>", "p"},
      {"<ns:t\xFF/>", "ns:t\xEF\xBF\xBD"},
      {"<a></a>", "a"},
  };
  for (const Case& c : cases) EXPECT_EQ(dom_of(c.in), c.want) << c.in;
}

TEST(ParseDom, Errors) {
  EXPECT_EQ(dom_of("<p>a<b>c</p>"), "error: end tag </p> does not close <b> (byte 8)");
  EXPECT_EQ(dom_of("x<b>never closed"), "error: unclosed element <b>");
  EXPECT_EQ(dom_of("<a><b></b>"), "error: unclosed element <a>");
  EXPECT_EQ(dom_of("</a>"), "error: end tag </a> without an open element (byte 0)");
  EXPECT_EQ(dom_of("<p>&nbsp;</p>"), "error: unknown entity &nbsp;");
  EXPECT_EQ(dom_of("<p a=\"&copy;\"/>"), "error: unknown entity &copy;");
  EXPECT_EQ(dom_of("<p a=\"1\" a=\"2\"/>"), "error: repeated attribute 'a'");
  EXPECT_EQ(dom_of("<p a=1/>"), "error: attribute 'a' has an unquoted value");
  EXPECT_EQ(dom_of("<p>\xFF</p>"), "error: invalid UTF-8 in text or attribute value");
}

TEST(ParseDom, OutlivesItsInput) {
  std::string text = "<a k=\"v\">t</a>";
  auto dom = parse_dom(text);
  text.assign(text.size(), 'x');
  ASSERT_TRUE(dom.ok());
  Dom moved = std::move(dom.value());
  EXPECT_EQ(show(moved.nodes()), "a[k=v](\"t\")");
}

TEST(AttrsOf, NamesAndValues) {
  auto ok = attrs_of(" a=\"x&amp;y\" b='2'");
  ASSERT_TRUE(ok.ok());
  ASSERT_EQ(ok->size(), 2u);
  EXPECT_EQ((*ok)[0], (std::pair<std::string, std::string>{"a", "x&y"}));
  EXPECT_FALSE(attrs_of(" a=\"&bad;\"").ok());
  EXPECT_FALSE(attrs_of(" a").ok());
}

TEST(SerializeEl, WritesBackNormalised) {
  struct Case {
    std::string in;
    std::string want;
  };
  const Case cases[] = {
      {"<x a=\"&quot;\"/>", "<x a=\"&quot;\"/>"},
      {"<x a='1' b = \"<>&amp;\"></x>", "<x a=\"1\" b=\"&lt;&gt;&amp;\"/>"},
      {"<x>a<![CDATA[<b>]]><!-- c --><y z=\"\n\"> </y></x>", "<x>a&lt;b&gt;<y z=\"\n\"> </y></x>"},
  };
  for (const Case& c : cases) {
    auto dom = parse_dom(c.in);
    ASSERT_TRUE(dom.ok()) << c.in;
    EXPECT_EQ(serialize_el(*dom->nodes()[0].element), c.want);
  }
}

TEST(CodeText, TextsBreaksAndNesting) {
  auto dom = parse_dom("a<br/><b>b<i>c</i></b>\n d");
  ASSERT_TRUE(dom.ok());
  EXPECT_EQ(code_text(dom->nodes()), "a\nbc\n d");
}

// Runs of a walked text as "text{flags}" pieces.
std::string runs_of(const model::RichText& rt) {
  std::string out;
  std::size_t pos = 0;
  for (const model::Run& r : rt.runs) {
    if (!out.empty()) out += '|';
    std::string t = rt.text.substr(pos, r.len);
    pos += r.len;
    out += t;
    const model::Marks& m = r.marks;
    std::string f;
    if (m.bold) f += 'b';
    if (m.italic) f += 'i';
    if (m.underline) f += 'u';
    if (m.strike) f += 's';
    if (m.code) f += 'c';
    if (m.link()) f += "L=" + *m.link();
    if (m.color()) f += "C=" + *m.color();
    if (m.bg()) f += "B=" + *m.bg();
    if (m.object()) f += "O=" + m.object()->xml;
    if (!f.empty()) out += "{" + f + "}";
  }
  return out;
}

std::string walk(std::string_view markup) {
  auto dom = parse_dom(markup);
  if (!dom) return "error: " + dom.error();
  model::RichText rt;
  walk_inline(dom->nodes(), model::Marks{}, rt);
  return runs_of(rt);
}

TEST(WalkInline, TextCleaning) {
  struct Case {
    std::string in;
    std::string want;
  };
  const Case cases[] = {
      {"<b>x</b>\n    <i>y</i>", "x{b}|y{i}"},
      {"<b>x</b> word <b>y</b>", "x{b}| word |y{b}"},
      {"one\n  two", "one  two"},
      {"\n    lead", "lead"},
      {"\n  Hello\n", "Hello"},
      {"  lead", "  lead"},
      {"trail  \n   ", "trail  "},
      {"a\r\nb", "ab"},
      {"   ", "   "},
      {"\n", ""},
      {"x<br/>y", "x\ny"},
  };
  for (const Case& c : cases) EXPECT_EQ(walk(c.in), c.want) << c.in;
}

TEST(WalkInline, Marks) {
  struct Case {
    std::string in;
    std::string want;
  };
  const Case cases[] = {
      {"<b><em>w</em></b>", "w{bi}"},
      {"<strong>a</strong><i>b</i><u>c</u><s>d</s><del>e</del><code>f</code>", "a{b}|b{i}|c{u}|de{s}|f{c}"},
      {"<a href=\"u\">x<a>y</a></a>", "x{L=u}|y"},
      {"<a href=\"\">x</a>", "x{L=}"},
      {"<span text-color=\"red\"><span background-color=\"\">x</span></span>", "x{C=redB=}"},
      {"<b>x<br/></b>", "x\n{b}"},
      {"<b><mention id=\"1\">M</mention></b>", "\xEF\xBF\xBC{bO=<mention id=\"1\">M</mention>}"},
      {"<a type=\"url-preview\">p</a>", "\xEF\xBF\xBC{O=<a type=\"url-preview\">p</a>}"},
      {"<a type=\"url-preview\" href=\"h\">p</a>", "p{L=h}"},
      {"<B>x</B>", "\xEF\xBF\xBC{O=<B>x</B>}"},
      // Block elements inside inline content are read as their content.
      {"<b><p>x<hr/></p></b>", "x{b}"},
  };
  for (const Case& c : cases) EXPECT_EQ(walk(c.in), c.want) << c.in;
}

model::Inline first_inline(std::string_view markup) {
  auto dom = parse_dom(markup);
  EXPECT_TRUE(dom.ok()) << markup;
  return inline_of(*dom->nodes()[0].element);
}

TEST(InlineOf, Kinds) {
  using Tag = model::InlineKind::Tag;
  model::Inline f = first_inline("<source path=\"a/b/c.pdf\"/>");
  ASSERT_EQ(f.kind.tag(), Tag::File);
  EXPECT_EQ(*f.kind.get_if<model::FileBlock>(), (model::FileBlock{"path", "a/b/c.pdf", "c.pdf", model::FileView::Card}));

  model::Inline b = first_inline("<button action=\"FollowPage\">Go <b>now</b></button>");
  ASSERT_EQ(b.kind.tag(), Tag::Button);
  EXPECT_EQ(*b.kind.get_if<model::InlineButton>(),
            (model::InlineButton{"Go now", "", "light-blue", model::ButtonAction::FollowPage}));
  model::Inline b2 = first_inline("<button action=\"x\" src=\"s\" background-color=\"\"/>");
  EXPECT_EQ(*b2.kind.get_if<model::InlineButton>(), (model::InlineButton{"", "s", "", model::ButtonAction::OpenLink}));

  model::Inline m = first_inline("<latex>a<br/>b</latex>");
  EXPECT_EQ(m.kind.get_if<model::InlineKind::Math>()->latex, "a\nb");

  model::Inline c = first_inline("<cite type=\"doc\" doc-id=\"d1\">T</cite>");
  EXPECT_EQ(*c.kind.get_if<model::InlineDocLink>(), (model::InlineDocLink{"d1", "T"}));
  EXPECT_EQ(first_inline("<cite type=\"url\" doc-id=\"d1\">T</cite>").kind.tag(), Tag::Raw);
  EXPECT_EQ(first_inline("<cite type=\"doc\">T</cite>").kind.tag(), Tag::Raw);

  model::Inline r = first_inline("<foo a=\"2\" b=\"1\">x</foo>");
  EXPECT_EQ(r.kind.get_if<model::InlineKind::Raw>()->tag, "foo");
  EXPECT_EQ(r.xml, "<foo a=\"2\" b=\"1\">x</foo>");
}

TEST(InlineOf, Reminders) {
  timeutil::set_fixed_offset(0);
  struct Case {
    std::string in;
    bool reminder;
    model::InlineReminder want;
  };
  const Case cases[] = {
      {"<time/>", false, {}},
      {"<time expire-time=\"x\"/>", false, {}},
      {"<time expire-time=\"+\"/>", false, {}},
      {"<time expire-time=\"99999999999999999999\"/>", false, {}},
      {"<time expire-time=\"-5\"/>", true, {-5, -5, true, false}},
      {"<time expire-time=\" 1000 \" notify-time=\"7\" should-notify=\"no\"/>", true, {1000, 7, true, false}},
      {"<time expire-time=\"1\" notify-time=\"bad\" should-notify=\"false\" is-whole-day=\"yes\"/>", true,
       {1, 1, false, false}},
      // 23:59 local time with no is-whole-day means a whole day.
      {"<time expire-time=\"86340000\"/>", true, {86340000, 86340000, true, true}},
      {"<time expire-time=\"86340000\" is-whole-day=\"false\"/>", true, {86340000, 86340000, true, false}},
  };
  for (const Case& c : cases) {
    model::Inline in = first_inline(c.in);
    if (!c.reminder) {
      EXPECT_EQ(in.kind.tag(), model::InlineKind::Tag::Raw) << c.in;
      continue;
    }
    ASSERT_EQ(in.kind.tag(), model::InlineKind::Tag::Reminder) << c.in;
    EXPECT_EQ(*in.kind.get_if<model::InlineReminder>(), c.want) << c.in;
  }
  timeutil::set_offset({});
}

TEST(FileOf, Sources) {
  struct Case {
    std::string in;
    model::FileBlock want;
  };
  const Case cases[] = {
      {"<source name=\"n\"/>", {"path", "", "n", model::FileView::Preview}},
      {"<source path=\"a/b/c\"/>", {"path", "a/b/c", "c", model::FileView::Preview}},
      {"<source path=\"abc\" token=\"t\"/>", {"path", "abc", "abc", model::FileView::Preview}},
      {"<source token=\"t\"/>", {"token", "t", "", model::FileView::Preview}},
      {"<source path=\"a/\" name=\"\"/>", {"path", "a/", "", model::FileView::Preview}},
  };
  for (const Case& c : cases) {
    auto dom = parse_dom(c.in);
    ASSERT_TRUE(dom.ok());
    EXPECT_EQ(file_of(dom->nodes()[0].element->attrs, model::FileView::Preview), c.want) << c.in;
  }
}

TEST(RawSummary, TextAndLink) {
  using R = std::pair<std::string, std::optional<std::string>>;
  EXPECT_EQ(raw_summary("<x src=\"s\" href=\"h\"> hi <b>there</b> </x>"), (R{"hi there", "h"}));
  EXPECT_EQ(raw_summary("<x a=\"1\"/><y url=\"u\" link=\"l\">t</y>"), (R{"t", "u"}));
  EXPECT_EQ(raw_summary("<y link=\"\">t</y>"), (R{"t", ""}));
  EXPECT_EQ(raw_summary("<x>"), (R{"", std::nullopt}));
  EXPECT_EQ(raw_summary("text"), (R{"text", std::nullopt}));
}

}  // namespace
}  // namespace docxml
