#include <gtest/gtest.h>

#include "docxml/docxml.h"
#include "docxml/docxml_test_util.h"

namespace docxml {
namespace {

using namespace testutil;
using model::Block;
using Tag = model::BlockKind::Tag;

model::Document read(std::string_view text) {
  auto doc = parse(text);
  EXPECT_TRUE(doc.ok()) << doc.error() << "\n" << text;
  return doc.ok() ? std::move(doc).value() : model::Document{};
}

std::vector<Block> read_blocks(std::string_view text) { return read(text).blocks; }

template <class K>
const K& kind_of(const Block& b) {
  const K* k = b.kind.get_if<K>();
  EXPECT_NE(k, nullptr);
  static const K fallback{};
  return k ? *k : fallback;
}

TEST(Parse, MinimalDocuments) {
  model::Document one = read("word");
  EXPECT_TRUE(one.title.empty());
  ASSERT_EQ(one.blocks.size(), 1u);
  EXPECT_EQ(one.blocks[0].kind.tag(), Tag::Paragraph);
  EXPECT_EQ(one.blocks[0].text.text, "word");

  model::Document empty = read("");
  ASSERT_EQ(empty.blocks.size(), 1u);
  EXPECT_TRUE(empty.blocks[0].text.empty());

  // Surrounding text is trimmed, inner line breaks stay, carriage returns go.
  EXPECT_EQ(texts(read_blocks("\n  a\r\n b \n<hr/>c")), "a\n b||c");
}

TEST(Parse, Errors) {
  auto r = parse("<p><b>bold</p>");
  EXPECT_FALSE(r.ok());
  auto u = parse("<p>x<b>never");
  ASSERT_FALSE(u.ok());
  EXPECT_EQ(u.error(), "unclosed element <b>");
  std::string deep;
  for (int i = 0; i < 1000; ++i) deep += "<blockquote>";
  auto d = parse(deep);
  ASSERT_FALSE(d.ok());
  EXPECT_NE(d.error().find("nested deeper"), std::string::npos);
}

TEST(Parse, DeepTextsThatWouldWriteTooDeepAreRefused) {
  auto nest = [](std::string_view open, std::string_view close, int n) {
    std::string s;
    for (int i = 0; i < n; ++i) s += open;
    s += "x";
    for (int i = 0; i < n; ++i) s += close;
    return s;
  };
  // Quotes write as deep as they read.
  auto quotes = parse(nest("<blockquote>", "</blockquote>", 300));
  ASSERT_TRUE(quotes.ok()) << quotes.error();
  EXPECT_TRUE(parse(serialize(*quotes)).ok());
  // A bare item writes as a list holding an item: 600 levels.
  auto items = parse(nest("<li>", "</li>", 300));
  ASSERT_FALSE(items.ok());
  EXPECT_EQ(items.error(), "elements nested too deeply");
  // Shallow enough, the same shape is fine.
  auto few = parse(nest("<li>", "</li>", 150));
  ASSERT_TRUE(few.ok());
  EXPECT_TRUE(parse(serialize(*few)).ok());
}

TEST(Parse, Title) {
  model::Document d = read("<title icon=\"\" cover=\"c.png\" cover-x=\"x\" cover-y=\"0.5\">T <b>b</b></title>");
  EXPECT_EQ(d.title.text, "T b");
  EXPECT_EQ(d.title.runs.size(), 2u);
  EXPECT_FALSE(d.icon.has_value());
  ASSERT_TRUE(d.cover.has_value());
  EXPECT_EQ(*d.cover, (model::Cover{"c.png", 0, 0.5f}));
  // A later title replaces all three.
  model::Document later = read("<title icon=\"i\" cover=\"c\">a</title><title>b</title>");
  EXPECT_EQ(later.title.text, "b");
  EXPECT_FALSE(later.icon.has_value());
  EXPECT_FALSE(later.cover.has_value());
}

TEST(Parse, Unwrapping) {
  EXPECT_EQ(texts(read_blocks("\n<document>\n<p>x</p>\n</document>\n")), "x");
  EXPECT_EQ(texts(read_blocks("<doc><fragment><p>y</p></fragment></doc>")), "y");
  std::vector<Block> two = read_blocks("<doc><p>x</p></doc><doc/>");
  ASSERT_EQ(two.size(), 2u);
  EXPECT_EQ(kind_of<model::kind::Raw>(two[0]).xml, "<doc><p>x</p></doc>");
  EXPECT_EQ(kind_of<model::kind::Raw>(two[1]).tag, "doc");
  EXPECT_EQ(read_blocks("text<doc><p>x</p></doc>").size(), 2u);
}

TEST(Parse, TopLevelInlineElementIsRaw) {
  std::vector<Block> b = read_blocks("<b a='1'>x &amp; y</b>");
  ASSERT_EQ(b.size(), 1u);
  EXPECT_EQ(kind_of<model::kind::Raw>(b[0]), (model::kind::Raw{"b", "<b a=\"1\">x &amp; y</b>"}));
}

TEST(Parse, TextBlocksAndCommonAttributes) {
  std::vector<Block> b = read_blocks(
      "<p align=\"center\" background-color=\"\" folded=\"true\">x\n  <p>c</p>\n</p>"
      "<h4 seq=\"auto\" align=\"right\">h</h4><h1 seq=\"AUTO\">g</h1><h0>no</h0>"
      "<checkbox done=\"true\" background-color=\"red\">t</checkbox><checkbox done=\"yes\"/>"
      "<hr align=\"center\" background-color=\"red\" folded=\"true\"/>");
  ASSERT_EQ(b.size(), 7u);
  EXPECT_EQ(b[0].align, model::Align::Center);
  EXPECT_EQ(b[0].bg(), std::optional<std::string>(""));
  EXPECT_TRUE(b[0].folded);
  EXPECT_EQ(texts({b[0]}), "x{c}");
  EXPECT_EQ(kind_of<model::kind::Heading>(b[1]), (model::kind::Heading{4, true}));
  EXPECT_EQ(b[1].align, model::Align::Right);
  EXPECT_EQ(kind_of<model::kind::Heading>(b[2]), (model::kind::Heading{1, false}));
  EXPECT_EQ(b[3].kind.tag(), Tag::Raw);
  EXPECT_TRUE(kind_of<model::kind::Checkbox>(b[4]).done);
  EXPECT_EQ(b[4].bg(), std::optional<std::string>("red"));
  EXPECT_FALSE(kind_of<model::kind::Checkbox>(b[5]).done);
  // Kinds that carry no background do not take one.
  EXPECT_EQ(b[6].kind.tag(), Tag::Divider);
  EXPECT_FALSE(b[6].bg().has_value());
  EXPECT_EQ(b[6].align, model::Align::Center);
}

TEST(Parse, SplitInlineAndBlocks) {
  // Spaces before a child block go; white space after the first block goes.
  std::vector<Block> b = read_blocks("<p>a <b>b</b>  \t<p>c</p> <i>d</i></p>");
  ASSERT_EQ(b.size(), 1u);
  EXPECT_EQ(b[0].text.text, "a bd");
  EXPECT_EQ(texts(b[0].children), "c");
  // A source is an inline file inside a paragraph, a file block at the top.
  std::vector<Block> s = read_blocks("<p>f<source path=\"a/b.pdf\"/></p><source token=\"t\" name=\"n\"/>");
  ASSERT_EQ(s.size(), 2u);
  ASSERT_EQ(s[0].text.runs.size(), 2u);
  ASSERT_TRUE(s[0].text.runs[1].marks.object() != nullptr);
  EXPECT_EQ(s[0].text.runs[1].marks.object()->kind.tag(), model::InlineKind::Tag::File);
  EXPECT_EQ(kind_of<model::FileBlock>(s[1]), (model::FileBlock{"token", "t", "n", model::FileView::Card}));
}

TEST(Parse, ParseBlocksFlushesInlineContent) {
  std::vector<Block> q = read_blocks("<blockquote> \t<b>x</b> y\t <hr/>\n  <title>t</title>z</blockquote><blockquote/>");
  ASSERT_EQ(q.size(), 2u);
  ASSERT_EQ(q[0].children.size(), 4u);
  EXPECT_EQ(q[0].children[0].text.text, "x y");
  EXPECT_EQ(q[0].children[1].kind.tag(), Tag::Divider);
  EXPECT_EQ(kind_of<model::kind::Raw>(q[0].children[2]).tag, "title");
  EXPECT_EQ(q[0].children[3].text.text, "z");
  ASSERT_EQ(q[1].children.size(), 1u);
  EXPECT_EQ(q[1].children[0].kind.tag(), Tag::Paragraph);
  EXPECT_TRUE(q[1].children[0].text.empty());
}

TEST(Parse, Lists) {
  std::vector<Block> b = read_blocks(
      "<ol><li seq=\"+7\">a</li><li seq=\"-1\">b</li><li seq=\"x\">c</li><p>p</p><b>i</b></ol>"
      "<ul><li seq=\"3\" align=\"center\" folded=\"true\" background-color=\"red\">d</li></ul><li>e</li>");
  ASSERT_EQ(b.size(), 7u);
  EXPECT_EQ(kind_of<model::kind::Numbered>(b[0]).seq, std::optional<uint32_t>(7));
  EXPECT_FALSE(kind_of<model::kind::Numbered>(b[1]).seq.has_value());
  EXPECT_FALSE(kind_of<model::kind::Numbered>(b[2]).seq.has_value());
  EXPECT_EQ(b[3].kind.tag(), Tag::Paragraph);
  EXPECT_EQ(b[4].kind.tag(), Tag::Paragraph);  // stray inline content
  EXPECT_EQ(b[4].text.text, "i");
  EXPECT_EQ(b[5].kind.tag(), Tag::Bulleted);
  EXPECT_EQ(b[5].align, model::Align::Center);
  EXPECT_TRUE(b[5].folded);
  EXPECT_EQ(b[5].bg(), std::optional<std::string>("red"));
  EXPECT_EQ(b[6].kind.tag(), Tag::Bulleted);
}

TEST(Parse, ListItemTextFromFirstParagraph) {
  // As written for an item with empty text and a first child paragraph.
  std::vector<Block> w = read_blocks("<ul>\n  <li><p></p>\n    <p>child</p>\n  </li>\n</ul>");
  ASSERT_EQ(w.size(), 1u);
  EXPECT_TRUE(w[0].text.empty());
  EXPECT_EQ(texts(w[0].children), "child");
  // A first paragraph gives the item its text; its own children stay.
  std::vector<Block> p = read_blocks("<ul><li><p align=\"right\">t<p>in</p></p><p>after</p></li></ul>");
  ASSERT_EQ(p.size(), 1u);
  EXPECT_EQ(texts(p), "t{in|after}");
  EXPECT_EQ(p[0].align, model::Align::None);
}

TEST(Parse, Code) {
  std::vector<Block> b =
      read_blocks("<pre lang=\"JS\" caption=\"\" wrap=\"true\"><code>a<br/>b &lt;\n\tc</code></pre>"
                  "<pre>x<b>y</b></pre><pre lang=\"nope\"><code></code></pre>");
  ASSERT_EQ(b.size(), 3u);
  const auto& c = kind_of<model::kind::Code>(b[0]);
  EXPECT_EQ(c.lang, "JavaScript");
  EXPECT_EQ(c.caption, std::optional<std::string>(""));
  EXPECT_TRUE(c.wrap);
  EXPECT_EQ(b[0].text.text, "a\nb <\n\tc");
  EXPECT_EQ(b[0].text.runs.size(), 1u);
  EXPECT_EQ(kind_of<model::kind::Code>(b[1]).lang, "Plain Text");
  EXPECT_EQ(b[1].text.text, "xy");
  EXPECT_EQ(kind_of<model::kind::Code>(b[2]).lang, "nope");
  EXPECT_TRUE(b[2].text.runs.empty());
}

TEST(Parse, Images) {
  std::vector<Block> b = read_blocks(
      "<img src=\"s\" href=\"h\" width=\"320\" height=\"x\" caption=\"\"/>"
      "<img token=\"t\" align=\"left\" crop=\"0.1, 0.2 ,0.9,0.8\"/>"
      "<img path=\"p\" align=\"right\" caption=\"c\" width=\"+1.5\"/>");
  ASSERT_EQ(b.size(), 3u);
  const auto& a = kind_of<model::kind::Image>(b[0]);
  EXPECT_EQ(a.src_key, "href");
  EXPECT_EQ(a.src, "h");
  EXPECT_EQ(a.width, std::optional<float>(320));
  EXPECT_FALSE(a.height.has_value());
  EXPECT_FALSE(a.caption.has_value());
  EXPECT_EQ(b[0].align, model::Align::Center);
  const auto& t = kind_of<model::kind::Image>(b[1]);
  EXPECT_EQ(t.src_key, "src");
  EXPECT_EQ(t.src, "");
  EXPECT_EQ(b[1].align, model::Align::None);
  ASSERT_TRUE(t.crop.has_value());
  EXPECT_EQ(*t.crop, (std::array<float, 4>{0.1f, 0.2f, 0.9f, 0.8f}));
  const auto& p = kind_of<model::kind::Image>(b[2]);
  EXPECT_EQ(p.src_key, "path");
  EXPECT_EQ(p.caption, std::optional<std::string>("c"));
  EXPECT_EQ(p.width, std::optional<float>(1.5f));
  EXPECT_EQ(b[2].align, model::Align::Right);
}

TEST(Parse, Crop) {
  struct Case {
    std::string in;
    bool present;
  };
  const Case cases[] = {
      {"0, 0, 1, 1", false},       {"0.1,0.2,0.9,0.8", true}, {"0.5,0.2,0.4,0.8", false},
      {"0.1,0.2,0.9,0.8,0.9", false}, {"0.1,x,0.2,0.9,0.8", true}, {"0.1,0.2,0.9", false},
      {"-0.1,0.2,0.9,0.8", false}, {"0.1,0.2,1.5,0.8", false},    {"0.1,NaN,0.9,0.8", false},
      {"", false},
      // Held rounded to four decimals, as written: these would write as
      // 0, 0, 0, 1, which is not a crop.
      {"0.00001,0,0.00002,1", false},
  };
  for (const Case& c : cases) EXPECT_EQ(parse_crop(c.in).has_value(), c.present) << c.in;
}

TEST(Parse, CalloutQuoteGridAndOthers) {
  std::vector<Block> b = read_blocks(
      "<callout background-color=\"\" text-color=\"red\" align=\"center\"><p>n</p></callout>"
      "<callout emoji=\"\"/>"
      "<grid align=\"right\"><column width-ratio=\"0.25\" x=\"1\"><p>l</p></column>t<p>skip</p>"
      "<column width-ratio=\"bad\"/></grid><grid/>"
      "<column width-ratio=\"1\"><p>alone</p></column>"
      "<sub-page-list/><figure view-type=\"PREVIEW\"><source path=\"a/b\"/></figure>"
      "<figure view-type=\"card\"><img/></figure>"
      "<button background-color=\"red\" action=\"DuplicatePage\">B</button>");
  ASSERT_EQ(b.size(), 9u);
  const auto& c = kind_of<model::kind::Callout>(b[0]);
  EXPECT_EQ(c.emoji, "\xF0\x9F\x92\xA1");
  EXPECT_EQ(c.bg, std::optional<std::string>(""));
  EXPECT_FALSE(c.border.has_value());
  EXPECT_EQ(c.text_color, std::optional<std::string>("red"));
  EXPECT_FALSE(b[0].bg().has_value());
  EXPECT_EQ(texts(b[0].children), "n");
  EXPECT_EQ(kind_of<model::kind::Callout>(b[1]).emoji, "");
  EXPECT_EQ(b[1].children.size(), 1u);
  ASSERT_EQ(b[2].children.size(), 2u);
  EXPECT_EQ(kind_of<model::kind::Column>(b[2].children[0]).ratio, 0.25f);
  EXPECT_EQ(texts(b[2].children[0].children), "l");
  EXPECT_EQ(kind_of<model::kind::Column>(b[2].children[1]).ratio, 0.5f);
  EXPECT_EQ(b[2].children[1].children.size(), 1u);
  EXPECT_TRUE(b[3].children.empty());
  EXPECT_EQ(kind_of<model::kind::Raw>(b[4]).tag, "column");
  EXPECT_EQ(b[5].kind.tag(), Tag::SubPageList);
  EXPECT_EQ(kind_of<model::FileBlock>(b[6]), (model::FileBlock{"path", "a/b", "b", model::FileView::Preview}));
  EXPECT_EQ(kind_of<model::kind::Raw>(b[7]).tag, "figure");
  EXPECT_EQ(b[8].kind.tag(), Tag::Paragraph);
  EXPECT_EQ(b[8].bg(), std::optional<std::string>("red"));
  ASSERT_EQ(b[8].text.runs.size(), 1u);
  const model::Inline* obj = b[8].text.runs[0].marks.object();
  ASSERT_TRUE(obj);
  EXPECT_EQ(obj->kind.get_if<model::InlineButton>()->bg, "red");
}

TEST(Parse, Countdown) {
  std::vector<Block> b = read_blocks(
      "<countdown duration=\"90.5\" start-time=\"+12\" color=\"#ff8800\" timing=\"date\" days=\"1\" "
      "hours=\"x\" minutes=\"4294967296\" seconds=\"+3\" date=\"d\" time=\"t\"/>"
      "<countdown duration=\"x\" start-time=\"-1\" notify=\"false\" color=\"#123456\" timing=\"Date\"/>");
  ASSERT_EQ(b.size(), 2u);
  model::Countdown want;
  want.duration = 90.5;
  want.start_time = 12;
  want.notify = true;
  want.color = "#ff8800";
  want.timing = model::CountdownTiming::Date;
  want.days = 1;
  want.seconds = 3;
  want.date = "d";
  want.time = "t";
  EXPECT_EQ(kind_of<model::Countdown>(b[0]), want);
  model::Countdown second;
  second.notify = false;
  EXPECT_EQ(kind_of<model::Countdown>(b[1]), second);
}

const model::Table& table_in(const std::vector<Block>& b) {
  EXPECT_EQ(b.size(), 1u);
  return kind_of<model::Table>(b.at(0));
}

// The grid as text: one row per line, cells as their text, "-" for covered
// slots and spans as "(cxr)".
std::string grid(const model::Table& t) {
  std::string out;
  for (const auto& row : t.rows) {
    for (const auto& c : row) {
      if (c.colspan == 0) {
        out += "- ";
        continue;
      }
      out += texts(c.blocks);
      if (c.colspan > 1 || c.rowspan > 1) out += "(" + std::to_string(c.colspan) + "x" + std::to_string(c.rowspan) + ")";
      out += ' ';
    }
    out += '\n';
  }
  return out;
}

TEST(Parse, TableHeaders) {
  const std::string cases[][2] = {
      {"<table><tr><th>a</th><th>b</th></tr><tr><td>c</td><td>d</td></tr></table>", "1 0"},
      {"<table><tr><th>a</th><td>b</td></tr><tr><th>c</th><td>d</td></tr></table>", "0 1"},
      {"<table><thead><tr><td>a</td></tr><tr><td>b</td></tr></thead><tbody><tr><th>c</th></tr></tbody></table>",
       "2 1"},
      {"<table><thead><tr><th>a</th></tr></thead></table>", "1 0"},
      {"<table><tr><th rowspan=\"2\">a</th><td>b</td></tr><tr><td>c</td></tr></table>", "0 1"},
      {"<table/>", "0 0"},
  };
  for (const auto& c : cases) {
    auto b = read_blocks(c[0]);
    const model::Table& t = table_in(b);
    EXPECT_EQ(std::to_string(t.header_rows) + " " + std::to_string(t.header_col ? 1 : 0), c[1]) << c[0];
  }
}

TEST(Parse, TablePlacement) {
  struct Case {
    std::string in;
    std::string grid;
  };
  const Case cases[] = {
      // A rowspan in the first column pushes the next row's first cell right.
      {"<table><tr><td rowspan=\"2\">a</td><td>b</td></tr><tr><td>c</td></tr></table>", "a(1x2) b \n- c \n"},
      // Rowspan limited to the rows present; colspan 0 reads as 1.
      {"<table><tr><td>a</td></tr><tr><td rowspan=\"5\" colspan=\"0\">b</td></tr></table>", "a \nb \n"},
      // A short row is padded by the repair.
      {"<table><tr><td>a</td><td>b</td></tr><tr><td>c</td></tr></table>", "a b \nc  \n"},
      // Hostile spans count as 1.
      {"<table><tr><td colspan=\"5000\">a</td><td rowspan=\"99999999999999999999\">b</td></tr></table>", "a b \n"},
      // Other children of table and row are ignored; tfoot rows are body rows.
      {"<table><caption>x</caption><tr>t<td>a</td><p>no</p></tr><tfoot><tr><td>f</td></tr></tfoot></table>",
       "a \nf \n"},
  };
  for (const Case& c : cases) {
    auto b = read_blocks(c.in);
    EXPECT_EQ(grid(table_in(b)), c.grid) << c.in;
  }
  // A hole left of a cell pushed right by a covered slot becomes a plain cell.
  auto h = read_blocks(
      "<table><tr><td>a</td><td>b</td><td rowspan=\"2\">c</td></tr><tr><td>d</td></tr></table>");
  const model::Table& ht = table_in(h);
  ASSERT_EQ(ht.rows.size(), 2u);
  EXPECT_EQ(grid(ht), "a b c(1x2) \nd  - \n");
  EXPECT_EQ(ht.rows[1][1].blocks.size(), 1u);
  EXPECT_EQ(ht.widths.size(), 3u);
  // A cell whose span runs into a covered slot is trimmed by the repair.
  auto o = read_blocks(
      "<table><tr><td>a</td><td rowspan=\"2\">b</td></tr><tr><td colspan=\"2\">c</td></tr></table>");
  EXPECT_EQ(grid(table_in(o)), "a b(1x2) \nc - \n");
}

TEST(Parse, TableWidthsAndCells) {
  auto b = read_blocks(
      "<table><colgroup><col width=\"120px\" span=\"3\"/><col/><x width=\"7pxpx\"/></colgroup>"
      "<colgroup><col width=\"bad\" span=\"0\"/></colgroup>"
      "<tr><td background-color=\"\" vertical-align=\"bottom\"><p>a</p><p>b</p></td><td>t <b>u</b></td></tr></table>");
  const model::Table& t = table_in(b);
  EXPECT_EQ(t.widths, (std::vector<float>{120, 120, 120, 100, 7, 100}));
  ASSERT_EQ(t.rows.size(), 1u);
  ASSERT_EQ(t.rows[0].size(), 6u);
  EXPECT_EQ(t.rows[0][0].bg, std::optional<std::string>(""));
  EXPECT_EQ(t.rows[0][0].valign, std::optional<std::string>("bottom"));
  EXPECT_EQ(texts(t.rows[0][0].blocks), "a|b");
  EXPECT_EQ(texts(t.rows[0][1].blocks), "t u");
  EXPECT_EQ(texts(t.rows[0][5].blocks), "");
}

TEST(Parse, OversizedTablesAreKeptAsMarkup) {
  // 200 rows by 1,000 columns: over the slot limit of one table.
  std::string big = "<table>";
  for (int r = 0; r < 200; ++r) big += "<tr><td colspan=\"1000\">x</td></tr>";
  big += "</table>";
  auto b = read_blocks(big);
  ASSERT_EQ(b.size(), 1u);
  EXPECT_EQ(kind_of<model::kind::Raw>(b[0]).xml, big);
  // Many tables that each fit still stop at the document's budget.
  std::string one = "<table>";
  for (int r = 0; r < 90; ++r) one += "<tr><td colspan=\"1000\">x</td></tr>";
  one += "</table>";
  std::string doc;
  for (int i = 0; i < 13; ++i) doc += one;
  auto many = read_blocks(doc);
  ASSERT_EQ(many.size(), 13u);
  EXPECT_EQ(many[0].kind.tag(), Tag::Table);
  EXPECT_EQ(many[10].kind.tag(), Tag::Table);
  EXPECT_EQ(many[11].kind.tag(), Tag::Raw);
  // The budget is per document.
  EXPECT_EQ(read_blocks(one)[0].kind.tag(), Tag::Table);
}

// Tables read one inside another and one after another each get a grid of
// their own: nothing of one is placed in the next.
TEST(Parse, TablesInCellsAndInTurn) {
  const std::string inner = "<table><tr><td colspan=\"2\">x</td></tr><tr><td>y</td><td rowspan=\"3\">z</td></tr></table>";
  auto b = read_blocks("<table><tr><td rowspan=\"2\">a</td><td>" + inner + "</td><td>b</td></tr>" +
                       "<tr><td>c</td></tr><tr><td>d</td><td>e</td></tr></table>");
  const model::Table& outer = table_in(b);
  EXPECT_EQ(grid(outer), "a(1x2)  b \n- c  \nd e  \n");
  ASSERT_EQ(outer.rows[0][1].blocks.size(), 1u);
  const model::Table* nested = outer.rows[0][1].blocks[0].kind.get_if<model::Table>();
  ASSERT_NE(nested, nullptr);
  EXPECT_EQ(grid(*nested), "x(2x1) - \ny z \n");

  // After a table kept as markup and after a wider one, a small table.
  std::string big = "<table>";
  for (int r = 0; r < 200; ++r) big += "<tr><td colspan=\"1000\">x</td></tr>";
  big += "</table>";
  const std::string wide = "<table><tr><td rowspan=\"4\" colspan=\"3\">w</td></tr><tr/><tr/><tr/></table>";
  const std::string small = "<table><tr><td>p</td><td>q</td></tr></table>";
  auto seq = read_blocks(big + wide + small);
  ASSERT_EQ(seq.size(), 3u);
  EXPECT_EQ(seq[0].kind.tag(), Tag::Raw);
  EXPECT_EQ(grid(kind_of<model::Table>(seq[1])), "w(3x4) - - \n- - - \n- - - \n- - - \n");
  EXPECT_EQ(grid(kind_of<model::Table>(seq[2])), "p q \n");
  // Each document read on its own reads the small table the same.
  EXPECT_EQ(grid(table_in(read_blocks(small))), "p q \n");
}

TEST(Parse, FreshIdentities) {
  std::string text = "<p>a<p>b</p></p><table><tr><td>c</td></tr></table>";
  model::Document a = read(text), b = read(text);
  std::vector<model::BlockId> ids;
  for (const auto* d : {&a, &b}) d->for_each_block([&](const Block& blk) { ids.push_back(blk.id); });
  std::sort(ids.begin(), ids.end());
  EXPECT_EQ(std::adjacent_find(ids.begin(), ids.end()), ids.end());
  EXPECT_EQ(ids.size(), 8u);
}

TEST(Parse, NonEmptyAndFigureSource) {
  EXPECT_EQ(non_empty({}).size(), 1u);
  EXPECT_EQ(non_empty({para("a"), para("b")}).size(), 2u);
  auto dom = parse_dom("x<a/><source path=\"1\"/><source path=\"2\"/>");
  ASSERT_TRUE(dom.ok());
  const Element* s = figure_source(dom->nodes());
  ASSERT_NE(s, nullptr);
  EXPECT_EQ(s->attr("path"), std::optional<std::string_view>("1"));
  EXPECT_EQ(figure_source({}), nullptr);
  EXPECT_TRUE(is_block_tag("h9"));
  EXPECT_TRUE(is_block_tag("sub-page-list"));
  EXPECT_FALSE(is_block_tag("title"));
  EXPECT_FALSE(is_block_tag("P"));
}

// The start of a long document: whole blocks only, however the text goes on after them.
TEST(ParseStart, TakesTheFirstWholeBlocks) {
  struct Case {
    const char* what;
    std::string_view text;
    std::size_t blocks;
    std::string_view title;
    std::vector<std::string> texts;  // of the top-level blocks
  };
  const Case cases[] = {
      {"all of a short text", "<title>T</title>\n<p>a</p>\n<h2>b</h2>\n", 10, "T", {"a", "b"}},
      {"the first of more", "<title>T</title>\n<p>a</p>\n<p>b</p>\n<p>c</p>\n", 2, "T", {"a", "b"}},
      {"markup that does not read after them", "<p>a</p>\n<p>b</p>\n<p>c</b></p>\n<p>d", 2, "", {"a", "b"}},
      {"a text cut inside a block", "<title>T</title>\n<p>a</p>\n<p>b</p>\n<p>cu", 10, "T", {"a", "b"}},
      {"a text cut inside the first block", "<title>T</title>\n<p>a", 10, "T", {}},
      {"a wrapped text", "<doc><p>a</p><p>b</p><p>c</p></doc>", 2, "", {"a", "b"}},
      // Its items are blocks of the top level, read with the list.
      {"a list whole", "<ul><li>x</li><li>y</li></ul>\n<p>z</p>\n", 1, "", {"x", "y"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const model::Document doc = parse_start(c.text, c.blocks);
    EXPECT_EQ(doc.title.text, c.title);
    std::vector<std::string> texts;
    for (const Block& b : doc.blocks) texts.push_back(b.text.text);
    EXPECT_EQ(texts, c.texts);
  }
}

TEST(ParseStart, ReadsTheStartAsTheWholeReadsIt) {
  const std::string text =
      "<title icon=\"📄\">Plan</title>\n<h1>One</h1>\n<p>Some <b>bold</b> and a <a href=\"https://x.org\">link</a>.</p>\n"
      "<blockquote>\n  <p>quoted</p>\n</blockquote>\n<table>\n  <tbody>\n    <tr><td><p>c1</p></td><td><p>c2</p></td></tr>\n"
      "  </tbody>\n</table>\n<pre lang=\"cpp\"><code>int x;</code></pre>\n<p>last</p>\n";
  const model::Document whole = read(text);
  for (std::size_t n = 1; n <= whole.blocks.size(); ++n) {
    SCOPED_TRACE(n);
    const model::Document start = parse_start(text, n);
    EXPECT_EQ(start.title, whole.title);
    EXPECT_EQ(start.icon, whole.icon);
    ASSERT_EQ(start.blocks.size(), n);
    // Written out (identities are not), the start is the whole's first blocks.
    model::Document expected = whole;
    expected.blocks.resize(n);
    EXPECT_EQ(serialize(start), serialize(expected));
  }
}

}  // namespace
}  // namespace docxml
