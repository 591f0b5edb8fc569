/*
 * Pins the exact text the writer produces for each block kind, for inline marks and objects, and
 * for whole documents. Most tests build blocks by hand, write them through blocks_text,
 * inline_text or serialize, and compare with literal strings, so spacing, attribute order and
 * omitted defaults are all part of the contract. Table cells use a compact form in which newlines
 * become character references, and that mode must end with the cell and stay within its thread.
 * The last tests cover to_inline, which writes an object's markup and then reads its kind back
 * from it.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <thread>

#include "docxml/docxml.h"
#include "docxml/docxml_test_util.h"
#include "model/time.h"

namespace docxml {
namespace {

using namespace testutil;
using model::Block;

TEST(Writer, DefaultDocumentIsTwoLines) {
  // The title element is written even when empty, and a default document holds one empty
  // paragraph. Each block ends with a newline, including the last.
  EXPECT_EQ(serialize(model::Document::make_default()), "<title></title>\n<p></p>\n");
}

TEST(Writer, TitleAttributes) {
  model::Document doc = model::Document::make_default();
  doc.icon = "";
  // A zero offset is left out, so cover-x is absent from the expected text while cover-y appears.
  // An empty icon is still written, because it is set.
  doc.cover = model::Cover{"a&b.png", 0, 0.5f};
  doc.title = plain("T<");
  EXPECT_EQ(serialize(doc),
            "<title icon=\"\" cover=\"a&amp;b.png\" cover-y=\"0.5\">T&lt;</title>\n<p></p>\n");
  // NaN is not equal to zero and is therefore written rather than omitted.
  doc.cover = model::Cover{"c", std::numeric_limits<float>::quiet_NaN(), -0.25f};
  // The opening tag is exactly 55 characters long, so the comparison stops right after its closing
  // bracket.
  EXPECT_EQ(serialize(doc).substr(0, 55), "<title icon=\"\" cover=\"c\" cover-x=\"NaN\" cover-y=\"-0.25\">");
}

TEST(Writer, Escaping) {
  Block p = para("a<b & \"c\" 'd'\te\r");
  p.set_bg("x\"y");
  // Double quotes are escaped only in attribute values. In text they stay, as do single quotes,
  // the tab and the carriage return.
  EXPECT_EQ(blocks_text({p}), "<p background-color=\"x&quot;y\">a&lt;b &amp; \"c\" 'd'\te\r</p>\n");
  EXPECT_EQ(esc("<a>&\n\""), "&lt;a&gt;&amp;\n\"");
}

TEST(Writer, NumberText) {
  struct Case {
    float v;
    std::string want;
  };
  // Numbers are rounded to three decimals and trailing zeros are dropped, so 12.3456 gives 12.346
  // and 320 has no decimal point. Small negatives such as -0.0001 become 0 without a minus sign.
  // Magnitudes beyond a signed 64-bit integer are held at its limits, while infinities and NaN
  // have words of their own.
  const Case cases[] = {
      {0.5f, "0.5"},
      {1.0f, "1"},
      {1.0f / 3, "0.333"},
      {320.0f, "320"},
      {-2.0f, "-2"},
      {0.0004f, "0"},
      {-0.0001f, "0"},
      {12.3456f, "12.346"},
      {-0.0015f, "-0.002"},
      {1e30f, "9223372036854775807"},
      {-1e30f, "-9223372036854775808"},
      {std::numeric_limits<float>::infinity(), "inf"},
      {-std::numeric_limits<float>::infinity(), "-inf"},
      {std::numeric_limits<float>::quiet_NaN(), "NaN"},
  };
  for (const Case& c : cases) {
    // A column serves as the carrier because its tag holds just one number.
    Block b(model::kind::Column{c.v});
    EXPECT_EQ(blocks_text({b}), "<column width-ratio=\"" + c.want + "\">\n</column>\n") << c.v;
  }
}

TEST(Writer, GridWritesColumnsChildrenOnly) {
  Block col1(model::kind::Column{0.5f});
  col1.children.push_back(para("a"));
  // A column's own text has no place in the markup and is not written; only its children are.
  col1.text = plain("ignored");
  Block col2(model::kind::Column{1.0f / 3});
  // A grid child that is not a column is still written as one, with the ratio 0.5. Its text is
  // lost but its children are kept, as the third column of the expected text shows.
  Block stray = para("not a column");
  stray.children.push_back(para("b"));
  Block grid = block(model::kind::Grid{}, {col1, col2, stray});
  EXPECT_EQ(blocks_text({grid}),
            "<grid>\n"
            "  <column width-ratio=\"0.5\">\n"
            "    <p>a</p>\n"
            "  </column>\n"
            "  <column width-ratio=\"0.333\">\n"
            "  </column>\n"
            "  <column width-ratio=\"0.5\">\n"
            "    <p>b</p>\n"
            "  </column>\n"
            "</grid>\n");
}

TEST(Writer, Image) {
  model::kind::Image img;
  // The key is used as the attribute name that holds the source.
  img.src_key = "href";
  img.src = "http://x/a?b=1&c=2";
  img.width = 320;
  img.height = 100.25f;
  // An empty caption on an image is omitted, unlike an empty caption on code. The alignment is
  // written even when it is left.
  img.caption = "";
  img.crop = std::array<float, 4>{0.1f, 0.2f, 0.9f, 1.0f};
  Block b(img);
  EXPECT_EQ(blocks_text({b}),
            "<img href=\"http://x/a?b=1&amp;c=2\" width=\"320\" height=\"100.25\" "
            "crop=\"0.1,0.2,0.9,1\" align=\"left\"/>\n");
  img.caption = "cap";
  // Crop values keep four decimals, not three: 0.12344 becomes 0.1234 and 0.99995 rounds up to 1.
  img.crop = std::array<float, 4>{0.12344f, 0, 0.5f, 0.99995f};
  img.width.reset();
  img.height.reset();
  img.src_key = "";  // cannot be read back as an attribute name
  Block c(img);
  c.align = model::Align::Right;
  EXPECT_EQ(blocks_text({c}),
            "<img src=\"http://x/a?b=1&amp;c=2\" caption=\"cap\" crop=\"0.1234,0,0.5,1\" align=\"right\"/>\n");
}

TEST(Writer, Lists) {
  Block b1 = block(model::kind::Bulleted{}, {}, "a");
  Block b2 = block(model::kind::Bulleted{}, {}, "b");
  b2.folded = true;
  b2.align = model::Align::Center;
  // An explicit start number appears as seq on the item. An item without one, like the next, gets
  // no such attribute.
  Block n1 = block(model::kind::Numbered{4}, {}, "c");
  Block n2 = block(model::kind::Numbered{}, {}, "d");
  n2.set_bg("red");
  // Neighbouring items of one kind share a list element. The change from bulleted to numbered
  // closes the first list and opens the second, and b1 can appear twice because ids are not
  // written.
  EXPECT_EQ(blocks_text({b1, b2, b1, n1, n2}),
            "<ul>\n"
            "  <li>a</li>\n"
            "  <li align=\"center\" folded=\"true\">b</li>\n"
            "  <li>a</li>\n"
            "</ul>\n"
            "<ol>\n"
            "  <li seq=\"4\">c</li>\n"
            "  <li background-color=\"red\">d</li>\n"
            "</ol>\n");
  // A bulleted item with a numbered child; an item whose text is empty and
  // whose first child is a paragraph.
  Block parent = block(model::kind::Bulleted{}, {block(model::kind::Numbered{}, {}, "x")}, "p");
  Block empty = block(model::kind::Bulleted{}, {para("y")});
  // The empty paragraph in the second item stands for its empty text. Without it, the paragraph y
  // would be in the place of the item's text.
  EXPECT_EQ(blocks_text({parent, empty}),
            "<ul>\n"
            "  <li>p\n"
            "    <ol>\n"
            "      <li>x</li>\n"
            "    </ol>\n"
            "  </li>\n"
            "  <li><p></p>\n"
            "    <p>y</p>\n"
            "  </li>\n"
            "</ul>\n");
  // A list item given to write_block on its own still makes a list.
  std::string out;
  // The last argument is the indent level, at two spaces each, and it applies to the list element
  // as well as to the item inside it.
  write_block(b1, out, 1);
  EXPECT_EQ(out, "  <ul>\n    <li>a</li>\n  </ul>\n");
}

TEST(Writer, TextBlocks) {
  Block h = block(model::kind::Heading{3, true}, {para("c")}, "H");
  h.folded = true;
  // An empty background counts as set and is written as an empty attribute. A block on which it
  // was not set has no such attribute.
  h.set_bg("");
  Block cb = block(model::kind::Checkbox{true}, {}, "t");
  cb.align = model::Align::Right;
  Block unchecked = block(model::kind::Checkbox{false}, {}, "u");
  unchecked.set_bg("blue");
  // The done attribute is written for both states. Attributes have a fixed order, with alignment
  // or background after the kind's own attributes and folded last.
  EXPECT_EQ(blocks_text({h, cb, unchecked}),
            "<h3 seq=\"auto\" background-color=\"\" folded=\"true\">H\n"
            "  <p>c</p>\n"
            "</h3>\n"
            "<checkbox done=\"true\" align=\"right\">t</checkbox>\n"
            "<checkbox done=\"false\" background-color=\"blue\">u</checkbox>\n");
}

TEST(Writer, CodeQuoteCalloutAndOthers) {
  model::kind::Code code;
  // Known language names are turned into short forms, so C++ is written as cpp. A name that is not
  // known, such as Klingon below, is written as it stands.
  code.lang = "C++";
  code.caption = "";
  code.wrap = true;
  Block c(code, plain("a < b\n\tc"));
  c.set_bg("red");  // not written for code
  model::kind::Code unknown;
  unknown.lang = "Klingon";
  Block q = block(model::kind::Quote{}, {para("q")}, "ignored");
  q.set_bg("gray");
  model::kind::Callout call;
  call.emoji = "!";
  call.border = "red";
  Block cal = block(call, {});
  // Neither this background nor the fold flag set below reaches the callout tag. The border colour
  // does, because it is a field of the kind itself.
  cal.set_bg("x");
  cal.folded = true;
  EXPECT_EQ(blocks_text({c, Block(unknown), q, cal, Block(model::kind::Divider{}),
                         Block(model::kind::SubPageList{})}),
            "<pre lang=\"cpp\" caption=\"\" wrap=\"true\"><code>a &lt; b\n\tc</code></pre>\n"
            "<pre lang=\"Klingon\"><code></code></pre>\n"
            "<blockquote background-color=\"gray\">\n"
            "  <p>q</p>\n"
            "</blockquote>\n"
            "<callout emoji=\"!\" border-color=\"red\">\n"
            "</callout>\n"
            "<hr/>\n"
            "<sub-page-list/>\n");
}

TEST(Writer, Countdown) {
  model::Countdown c;
  // With duration timing and no parts set, only the five basic attributes appear.
  EXPECT_EQ(blocks_text({Block(c)}),
            "<countdown duration=\"0\" start-time=\"0\" notify=\"true\" color=\"#FF8800\" timing=\"duration\"/>\n");
  c.duration = 90.12345;
  c.start_time = 1700000000000;
  c.notify = false;
  c.timing = model::CountdownTiming::Date;
  // Only the seconds are given. With date timing, the unset days, hours and minutes are written as
  // 0 beside them, and the empty time is written too.
  c.seconds = 5;
  c.date = "2024-01-02";
  c.time = "";
  EXPECT_EQ(blocks_text({Block(c)}),
            "<countdown duration=\"90.123\" start-time=\"1700000000000\" notify=\"false\" color=\"#FF8800\" "
            "timing=\"date\" days=\"0\" hours=\"0\" minutes=\"0\" seconds=\"5\" date=\"2024-01-02\" time=\"\"/>\n");
}

TEST(Writer, FilesAndRaw) {
  model::FileBlock tok{"token", "T1", "a.pdf", model::FileView::Preview};
  // A key that is not recognised is written as path, so this source comes out under a different
  // name from the one it was given.
  model::FileBlock other{"weird", "dir/a b.pdf", "a b.pdf", model::FileView::Card};
  Block f1(tok);
  f1.align = model::Align::Center;
  Block raw(model::kind::Raw{"x", "<x a=\"1\">\n  y</x>"});
  // Markup with an unclosed element would make the whole document unreadable, so it is written as
  // escaped text. The well-formed raw block before it goes out verbatim.
  Block bad(model::kind::Raw{"x", "<x>"});
  EXPECT_EQ(blocks_text({f1, Block(other), raw, bad}),
            "<figure view-type=\"Preview\" align=\"center\"><source token=\"T1\" name=\"a.pdf\"/></figure>\n"
            "<figure view-type=\"Card\"><source path=\"dir/a b.pdf\" name=\"a b.pdf\"/></figure>\n"
            "<x a=\"1\">\n  y</x>\n"
            "&lt;x&gt;\n");
}

TEST(Writer, InlineMarks) {
  model::Marks bold;
  bold.bold = true;
  model::Marks bold_italic = bold;
  bold_italic.italic = true;
  model::Marks italic;
  italic.italic = true;
  model::Marks bold_link = bold;
  bold_link.set_link("u?a&b");
  model::Marks other_link = bold;
  other_link.set_link("v");
  model::Marks all;
  all.bold = all.italic = all.underline = all.strike = all.code = true;
  all.set_link("");
  all.set_color("red");
  all.set_bg("");
  model::Marks span_only;
  span_only.set_bg("yellow");

  struct Case {
    std::vector<std::pair<std::string, model::Marks>> runs;
    std::string want;
  };
  // Marks nest in a fixed order from the outside in: span, link, bold, italic, underline, strike,
  // code. An element stays open across runs only while everything outside it stays the same. Bold
  // followed by bold italic therefore keeps one b element, but italic followed by bold italic
  // closes em first, because bold belongs outside it. A changed link also closes the bold inside
  // it, and newlines become br elements.
  const Case cases[] = {
      {{{"a", bold}, {"b", bold_italic}}, "<b>a<em>b</em></b>"},
      {{{"a", italic}, {"b", bold_italic}}, "<em>a</em><b><em>b</em></b>"},
      {{{"x", bold_link}, {"y", {}}}, "<a href=\"u?a&amp;b\"><b>x</b></a>y"},
      {{{"x", bold_link}, {"y", other_link}}, "<a href=\"u?a&amp;b\"><b>x</b></a><a href=\"v\"><b>y</b></a>"},
      {{{"z", all}},
       "<span text-color=\"red\" background-color=\"\"><a href=\"\"><b><em><u><del><code>z</code></del></u></em></b></a></span>"},
      {{{"s", span_only}}, "<span background-color=\"yellow\">s</span>"},
      {{{"a\nb\n", bold}, {"<", {}}}, "<b>a<br/>b<br/></b>&lt;"},
  };
  for (const Case& c : cases) {
    model::RichText rt;
    for (const auto& [s, m] : c.runs) rt.push(s, m);
    EXPECT_EQ(inline_text(rt), c.want);
  }
}

TEST(Writer, InlineObjectsDropMarksAndRepeatPerCharacter) {
  model::Marks bold;
  bold.bold = true;
  model::Marks obj = bold;
  obj.set_object(to_inline(model::InlineKind::Math{"x^2"}));
  model::RichText rt;
  rt.push("a", bold);
  rt.push(std::string(model::OBJECT_CHAR) + std::string(model::OBJECT_CHAR), obj);
  rt.push("b", bold);
  // The bold element closes before the objects and opens again after them, because objects are
  // written without the marks of their run. Two placeholder characters give two latex elements.
  EXPECT_EQ(inline_text(rt), "<b>a</b><latex>x^2</latex><latex>x^2</latex><b>b</b>");
}

TEST(Writer, TitleHoldsFormula) {
  model::Document doc = model::Document::make_default();
  doc.title = text_with_object(to_inline(model::InlineKind::Math{"a\nb"}));
  // Outside table cells a newline in a formula is written as it is.
  EXPECT_EQ(serialize(doc), "<title><latex>a\nb</latex></title>\n<p></p>\n");
}

TEST(Writer, Tables) {
  model::Table t = table_of({{"a", "b"}, {"c", "d"}, {"e", "f"}});
  t.widths = {100, 120.5f};
  // The first row moves into thead and its cells become th. The other rows stay in tbody with td
  // cells.
  t.header_rows = 1;
  EXPECT_EQ(blocks_text({Block(t)}),
            "<table>\n"
            "  <colgroup><col width=\"100\"/><col width=\"120.5\"/></colgroup>\n"
            "  <thead>\n"
            "    <tr><th><p>a</p></th><th><p>b</p></th></tr>\n"
            "  </thead>\n"
            "  <tbody>\n"
            "    <tr><td><p>c</p></td><td><p>d</p></td></tr>\n"
            "    <tr><td><p>e</p></td><td><p>f</p></td></tr>\n"
            "  </tbody>\n"
            "</table>\n");

  // No header rows, a header column, a merged cell and cell attributes.
  model::Table m = table_of({{"a", "b", "c"}, {"d", "e", "f"}});
  // A header column turns only the first cell of each row into th. No thead is written, since the
  // header row count stays at zero.
  m.header_col = true;
  // The range covers row 0, columns 1 to 2. The merged cell takes colspan 2 and keeps the blocks
  // of both cells, b before c.
  m.merge(model::CellRange{0, 1, 0, 2});
  m.rows[1][2].bg = "red";
  m.rows[1][2].valign = "middle";
  std::string out;
  write_block(Block(m), out, 1);
  EXPECT_EQ(out,
            "  <table>\n"
            "    <colgroup><col width=\"100\"/><col width=\"100\"/><col width=\"100\"/></colgroup>\n"
            "    <tbody>\n"
            "      <tr><th><p>a</p></th><td colspan=\"2\"><p>b</p><p>c</p></td></tr>\n"
            "      <tr><th><p>d</p></th><td><p>e</p></td>"
            "<td background-color=\"red\" vertical-align=\"middle\"><p>f</p></td></tr>\n"
            "    </tbody>\n"
            "  </table>\n");

  model::Table none;
  // A header row count above the number of rows must not produce a thead. A table with no rows or
  // columns still gets an empty colgroup and tbody.
  none.header_rows = 3;
  EXPECT_EQ(blocks_text({Block(none)}),
            "<table>\n  <colgroup></colgroup>\n  <tbody>\n  </tbody>\n</table>\n");
}

TEST(Writer, CellContentIsCompact) {
  model::kind::Code code;
  Block c(code, plain("x\ny"));
  model::Table inner = table_of({{"i"}});
  Block quote = block(model::kind::Quote{}, {para("q"), Block(inner)});
  model::RichText f = text_with_object(to_inline(model::InlineKind::Math{"a\nb"}));
  Block fp(model::kind::Paragraph{}, f);
  Block list = block(model::kind::Bulleted{}, {block(model::kind::Bulleted{}, {}, "n")}, "l");
  Block raw(model::kind::Raw{"x", "<x>\n</x>"});
  Block attr = para("v");
  attr.set_bg("a\nb");
  model::Table t;
  t.widths = {100};
  t.rows.resize(1);
  model::TableCell cell;
  // Together these blocks put newlines into code, a formula, raw markup and an attribute value,
  // and nest a table and a list inside the cell. Pointers in the list avoid copying each block
  // into it first.
  for (Block* b : {&c, &quote, &fp, &list, &raw, &attr}) cell.blocks.push_back(*b);
  t.rows[0].push_back(cell);
  // The same formula paragraph is written once in the cell and once after the table. Its newline
  // must be a character reference in the first place and a plain newline in the second.
  std::string out = blocks_text({Block(t), fp});
  EXPECT_EQ(out,
            "<table>\n"
            "  <colgroup><col width=\"100\"/></colgroup>\n"
            "  <tbody>\n"
            "    <tr><td><pre lang=\"plaintext\"><code>x&#10;y</code></pre>"
            "<blockquote><p>q</p><table><colgroup><col width=\"100\"/></colgroup><tbody>"
            "<tr><td><p>i</p></td></tr></tbody></table></blockquote>"
            "<p><latex>a&#10;b</latex></p>"
            "<ul><li>l<ul><li>n</li></ul></li></ul>"
            "<x>&#10;</x>"
            "<p background-color=\"a&#10;b\">v</p></td></tr>\n"
            "  </tbody>\n"
            "</table>\n"
            "<p><latex>a\nb</latex></p>\n");
  // Afterwards escaping is back to normal.
  EXPECT_EQ(esc("\n"), "\n");
}

TEST(Writer, CellKeepsSpacesBeforeChildBlocks) {
  Block p = block(model::kind::Paragraph{}, {para("c")}, "a \t");
  Block li = block(model::kind::Bulleted{}, {para("d")}, "b ");
  Block plain_end = block(model::kind::Paragraph{}, {para("e")}, "f");
  model::Table t;
  t.widths = {100};
  t.rows.resize(1);
  model::TableCell cell;
  cell.blocks = {p, li, plain_end};
  t.rows[0].push_back(cell);
  model::Document doc = model::Document::make_default();
  doc.blocks = {Block(t)};
  std::string s = serialize(doc);
  // Where text ends in a space or tab and a child block follows, the writer adds a newline
  // reference after it so that the trailing blanks are not lost. The text f has no trailing blank
  // and gets nothing added.
  EXPECT_NE(s.find("<td><p>a \t&#10;<p>c</p></p><ul><li>b &#10;<p>d</p></li></ul><p>f<p>e</p></p></td>"),
            std::string::npos)
      << s;
  auto back = parse(s);
  ASSERT_TRUE(back.ok());
  const auto& blocks = back->blocks[0].kind.get_if<model::Table>()->rows[0][0].blocks;
  // The blanks are back and the added newline is not part of the text. Writing again must
  // therefore add it exactly once, which the last check confirms.
  EXPECT_EQ(texts(blocks), "a \t{c}|b {d}|f{e}");
  EXPECT_EQ(serialize(*back), s);
}

TEST(Writer, CompactFlagIsPerThread) {
  model::Document doc = model::Document::make_default();
  // The table is essential, because only cells switch the compact mode on. If threads shared that
  // switch, one thread's cell could remove the line breaks from another thread's outer blocks.
  model::Table t = table_of({{"a"}});
  doc.blocks.push_back(Block(t));
  std::string expected = serialize(doc);
  std::vector<std::thread> threads;
  std::vector<std::string> got(4);
  for (int i = 0; i < 4; ++i)
    threads.emplace_back([&, i] {
      // Each thread writes only its own slot and just reads the document, so no lock is needed.
      // The slots are examined after all threads have joined.
      for (int k = 0; k < 200; ++k) got[i] = serialize(doc);
    });
  for (auto& th : threads) th.join();
  for (const auto& g : got) EXPECT_EQ(g, expected);
}

TEST(ToInline, Markup) {
  // The visible text of reminders is formatted in local time, so the expected strings hold only
  // for this offset.
  timeutil::set_fixed_offset(8 * 3600);
  struct Case {
    model::InlineKind kind;
    std::string xml;
    model::InlineKind::Tag tag;
  };
  model::InlineButton dup = model::InlineButton::make(model::ButtonAction::DuplicatePage);
  // This source is missing from the expected markup, since the DuplicatePage action does not carry
  // one. The check after the loop relies on that.
  dup.src = "http://x";
  model::InlineButton open = model::InlineButton::make(model::ButtonAction::OpenLink);
  open.src = "http://x?a&b";
  // Clears the button's background, and an empty value is omitted from the markup. The other
  // button keeps its default and shows light-blue.
  open.bg = "";
  model::InlineReminder rem{1704157500000, 1704157440000, true, false};  // 2024-01-02 09:05 +08:00
  // At the fixed offset this is 2024-01-02 23:59. A whole-day reminder shows just the date, so the
  // time of day is absent from the text.
  model::InlineReminder day{1704211140000, 0, false, true};
  const Case cases[] = {
      {model::InlineKind::Math{"a<b"}, "<latex>a&lt;b</latex>", model::InlineKind::Tag::Math},
      {model::InlineKind::Math{""}, "<latex/>", model::InlineKind::Tag::Math},
      {model::FileBlock{"path", "a/b.pdf", "b.pdf", model::FileView::Card},
       "<source path=\"a/b.pdf\" name=\"b.pdf\"/>", model::InlineKind::Tag::File},
      {dup, "<button action=\"DuplicatePage\" background-color=\"light-blue\">创建副本</button>",
       model::InlineKind::Tag::Button},
      {open, "<button action=\"OpenLink\" src=\"http://x?a&amp;b\">打开超链接</button>",
       model::InlineKind::Tag::Button},
      {rem,
       "<time expire-time=\"1704157500000\" notify-time=\"1704157440000\" should-notify=\"true\">"
       "2024年1月2日 09:05</time>",
       model::InlineKind::Tag::Reminder},
      {day,
       "<time expire-time=\"1704211140000\" notify-time=\"0\" should-notify=\"false\" is-whole-day=\"true\">"
       "2024年1月2日</time>",
       model::InlineKind::Tag::Reminder},
      {model::InlineDocLink{"id\"1", "T&"},
       "<cite type=\"doc\" doc-id=\"id&quot;1\" file-type=\"docx\">T&amp;</cite>", model::InlineKind::Tag::DocLink},
      {model::InlineKind::Raw{"mention"}, "<mention/>", model::InlineKind::Tag::Raw},
  };
  for (const Case& c : cases) {
    model::Inline in = to_inline(c.kind);
    // Both results are checked because the kind is parsed from the markup, not copied. An empty
    // formula also shows here as a self-closed element that still reads as Math.
    EXPECT_EQ(in.xml, c.xml);
    EXPECT_EQ(in.kind.tag(), c.tag) << c.xml;
  }
  // The kind is read back from the markup: the given fields do not survive
  // where the markup does not carry them.
  model::Inline b = to_inline(dup);
  EXPECT_EQ(b.kind.get_if<model::InlineButton>()->src, "");
  EXPECT_EQ(to_inline(model::InlineKind::Math{"x"}), to_inline(model::InlineKind::Math{"x"}));
  timeutil::set_offset({});
}

TEST(ToInline, UnreadableMarkupKeepsGivenKind) {
  // The tag name contains a space, so the markup reads as element a with an attribute b that has
  // no value. That cannot be parsed, and to_inline falls back to the kind it was given.
  model::Inline in = to_inline(model::InlineKind::Raw{"a b"});
  EXPECT_EQ(in.xml, "<a b/>");
  ASSERT_TRUE(in.kind.is<model::InlineKind::Raw>());
  EXPECT_EQ(in.kind.get_if<model::InlineKind::Raw>()->tag, "a b");
  // Written inside a document, such markup would make the whole text
  // unreadable, so it is written as text.
  model::Document doc = model::Document::make_default();
  doc.blocks[0].text = text_with_object(in);
  std::string s = serialize(doc);
  EXPECT_EQ(s, "<title></title>\n<p>&lt;a b/&gt;</p>\n");
  // Escaping the object loses it as an object but keeps the rest of the document readable.
  EXPECT_TRUE(parse(s).ok());
}

TEST(Writer, BgAttrAndSourceXml) {
  Block p = para("x");
  EXPECT_EQ(bg_attr(p), "");
  p.set_bg("red");
  // The result starts with a space so that it can be appended directly after a tag name. Without a
  // background it is empty.
  EXPECT_EQ(bg_attr(p), " background-color=\"red\"");
  Block d(model::kind::Divider{});
  d.set_bg("red");
  // A divider has no background in its markup, even when one is set on the block.
  EXPECT_EQ(bg_attr(d), "");
  EXPECT_EQ(source_xml({"token", "t", "n", model::FileView::Card}), "<source token=\"t\" name=\"n\"/>");
  // A key other than token or path falls back to path here as well, and an empty name is still
  // written.
  EXPECT_EQ(source_xml({"src", "a\"b", "", model::FileView::Card}), "<source path=\"a&quot;b\" name=\"\"/>");
}

}  // namespace
}  // namespace docxml
