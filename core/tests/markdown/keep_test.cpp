#include <cmark.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include <algorithm>
#include <functional>

#include "markdown/dump.h"
#include "markdown/writer.h"

namespace {

std::string save(const model::Document& doc, std::string_view previous, std::string_view fm = "") {
  markdown::Setup s;
  s.previous = std::string(previous);
  return markdown::write_file_with(doc, fm, s).text;
}

std::string fresh(const model::Document& doc) { return markdown::write_file(doc, ""); }

std::string crlf(std::string s) {
  std::string out;
  for (char c : s) {
    if (c == '\n') out.push_back('\r');
    out.push_back(c);
  }
  return out;
}

const char* const FOREIGN =
    "<!-- made elsewhere -->\n"
    "\n"
    "* one\n"
    "* two\n"
    "\n"
    "\n"
    "__bold__ and _it_\n"
    "\n"
    "1) first\n"
    "2) second\n"
    "\n"
    "```JS\n"
    "x = 1\n"
    "```\n"
    "\n"
    "\n";

TEST(KeepSource, UnchangedForeignFileIsByteForByte) {
  auto doc = markdown::parse_file(FOREIGN, "t");
  EXPECT_EQ(save(doc, FOREIGN), FOREIGN);
  std::string windows = crlf(FOREIGN);
  auto doc2 = markdown::parse_file(windows, "t");
  EXPECT_EQ(save(doc2, windows), windows);
}

// Whatever the reader mends or the writer normalises, a document saved as it
// was read gives back its file.
TEST(KeepSource, UnchangedFileKeepsEveryByte) {
  for (const char* file : {"- foo\n\n\n  bar\n", "- foo\n\n  bar\n", "no final line feed", "a\n\n\n",
                           "\n\n", "  \n", "a\rb\r", "a\r\nb\nc\r\n", "---\nk: v\n---\n  \n",
                           "1. a\n\n\n   b\n2. c\n", "> q\n\n\n   tail\n"}) {
    auto fm = markdown::front_matter(file).first;
    EXPECT_EQ(save(markdown::parse_file(file, "t"), file, fm), file);
  }
  // A changed neighbour does not rewrite the paragraph after a list item.
  std::string old = "- foo\n\n\n  bar\n\nbaz\n";
  auto doc = markdown::parse_file(old, "t");
  doc.blocks.back().text = model::RichText::plain("qux");
  EXPECT_EQ(save(doc, old), "- foo\n\n\n  bar\n\nqux\n");
}

TEST(KeepSource, BomIsMatchedAndNotWritten) {
  std::string withbom = std::string("\xEF\xBB\xBF\xEF\xBB\xBF") + FOREIGN;
  auto doc = markdown::parse_file(withbom, "t");
  EXPECT_EQ(save(doc, withbom), FOREIGN);
}

TEST(KeepSource, ChangedParagraphOnly) {
  std::string old = "* a\n\n\n__p__ one\n\n\n\n__q__ two\n";
  auto doc = markdown::parse_file(old, "t");
  doc.blocks[1].text = model::RichText::plain("changed");
  EXPECT_EQ(save(doc, old), "* a\n\n\nchanged\n\n\n\n__q__ two\n");
}

TEST(KeepSource, InsertedBlockUsesWriterSeparator) {
  std::string old = "__a__\n\n\n\n__b__\n\n\n__c__\n";
  auto doc = markdown::parse_file(old, "t");
  doc.blocks.insert(doc.blocks.begin() + 1, model::Block::paragraph("new"));
  EXPECT_EQ(save(doc, old), "__a__\n\nnew\n\n__b__\n\n\n__c__\n");
}

TEST(KeepSource, FrontMatterKeptAndDividerProtected) {
  std::string old = "---\ntitle: x\n---\n\nbody *a*\n";
  auto doc = markdown::parse_file(old, "t");
  auto fm = markdown::front_matter(old).first;
  EXPECT_EQ(save(doc, old, fm), old);

  model::Document d;
  d.blocks = {model::Block(model::BlockKind::Divider{}), model::Block::paragraph("x"),
              model::Block(model::BlockKind::Divider{})};
  std::string text = fresh(d);
  EXPECT_EQ(text, "***\n\nx\n\n---\n");
  EXPECT_EQ(mdtest::dump(markdown::parse_file(text, "t").blocks), "D P(x) D");
  // A lone divider cannot open a front matter and stays as written.
  d.blocks.pop_back();
  EXPECT_EQ(fresh(d), "---\n\nx\n");
}

TEST(KeepSource, EmptyBodyIsFrontMatterAlone) {
  model::Document d;
  d.blocks = {model::Block::paragraph("")};
  markdown::Setup s;
  EXPECT_EQ(markdown::write_file_with(d, "---\na: 1\n---\n", s).text, "---\na: 1\n---\n");
  EXPECT_EQ(markdown::write_file(d, ""), "");
}

// The fallback to the fresh rendering keeps the file's CR LF line ends.
TEST(KeepSource, FallbackKeepsCrlf) {
  std::string old = "a\r\n\r\nb\r\n";
  model::Document d;
  d.blocks = {model::Block::paragraph("x"), model::Block::paragraph("y")};
  EXPECT_EQ(save(d, old), "x\r\n\r\ny\r\n");
  // Too many pieces to compare: the middle is written fresh, still with CR LF.
  std::string big = "A\r\n";
  model::Document d2;
  d2.blocks.push_back(model::Block::paragraph("B"));
  for (int i = 0; i < 2100; ++i) {
    big += "\r\n__x" + std::to_string(i) + "__\r\n";
    model::Block p(model::BlockKind::Paragraph{});
    model::Marks m;
    m.bold = true;
    p.text.push("x" + std::to_string(i), m);
    d2.blocks.push_back(p);
  }
  big += "\r\nZ\r\n";
  d2.blocks.push_back(model::Block::paragraph("Y"));
  std::string out = save(d2, big);
  EXPECT_EQ(out.find("__x"), std::string::npos);
  EXPECT_NE(out.find("**x5**\r\n"), std::string::npos);
  EXPECT_EQ(out.find("\r\r"), std::string::npos);
}

TEST(KeepSource, SmallMiddleIsMatched) {
  std::string old = "A\n";
  model::Document d;
  d.blocks.push_back(model::Block::paragraph("B"));
  for (int i = 0; i < 50; ++i) {
    old += "\n__x" + std::to_string(i) + "__\n";
    model::Block p(model::BlockKind::Paragraph{});
    model::Marks m;
    m.bold = true;
    p.text.push("x" + std::to_string(i), m);
    d.blocks.push_back(p);
  }
  d.blocks.push_back(model::Block::paragraph("Z"));
  std::string out = save(d, old);
  EXPECT_EQ(out.substr(0, 12), "B\n\n__x0__\n\n_");
  EXPECT_EQ(out.substr(out.size() - 11), "__x49__\n\nZ\n");
}

TEST(KeepSource, ReturnsCopiesOfFreshRendering) {
  model::Document d;
  d.blocks = {model::Block::paragraph("a")};
  markdown::Setup s;
  auto e = markdown::write_file_with(d, "", s);
  EXPECT_EQ(e.text, "a\n");
  EXPECT_TRUE(e.copies.empty());
  EXPECT_EQ(e.skipped, 0u);
}

// The lists a CommonMark reader finds at the top of a text, each with its number of items.
std::vector<int> commonmark_lists(const std::string& text) {
  std::vector<int> lists;
  cmark_node* root = cmark_parse_document(text.data(), text.size(), CMARK_OPT_DEFAULT);
  for (cmark_node* n = cmark_node_first_child(root); n; n = cmark_node_next(n)) {
    if (cmark_node_get_type(n) != CMARK_NODE_LIST) continue;
    int items = 0;
    for (cmark_node* i = cmark_node_first_child(n); i; i = cmark_node_next(i)) ++items;
    lists.push_back(items);
  }
  cmark_node_free(root);
  return lists;
}

// A list item written afresh among kept ones takes their marker (a number's delimiter): other
// readers start a new list where the marker changes, so they see one list, as this program does.
TEST(KeepSource, AnItemWrittenAfreshJoinsItsListForOtherReaders) {
  const char* lists[] = {
      "* one\n* two\n* three\n",
      "+ one\n+ two\n+ three\n",
      "- one\n- two\n- three\n",
      "1. one\n2. two\n3. three\n",
      "1) one\n2) two\n3) three\n",
      "* [ ] one\n* [x] two\n* [ ] three\n",
      "* one\n\n* two\n\n* three\n",
      "* one\n  * under one\n* two\n  + under two\n* three\n",
  };
  using Edit = std::function<void(std::vector<model::Block>&, const model::Block&)>;
  const struct {
    const char* name;
    Edit edit;
  } edits[] = {
      {"first edited", [](auto& b, const auto&) { b[1].text = model::RichText::plain("edited"); }},
      {"middle edited", [](auto& b, const auto&) { b[2].text = model::RichText::plain("edited"); }},
      {"last edited", [](auto& b, const auto&) { b[3].text = model::RichText::plain("edited"); }},
      {"added at the start", [](auto& b, const auto& item) { b.insert(b.begin() + 1, item); }},
      {"added in the middle", [](auto& b, const auto& item) { b.insert(b.begin() + 2, item); }},
      {"added at the end", [](auto& b, const auto& item) { b.insert(b.begin() + 4, item); }},
      {"two added at the end", [](auto& b, const auto& item) { b.insert(b.begin() + 4, 2, item); }},
      {"all but one edited", [](auto& b, const auto&) {
         b[1].text = model::RichText::plain("edited");
         b[3].text = model::RichText::plain("edited too");
       }},
  };
  for (const char* list : lists) {
    const std::string old = std::string("Before\n\n") + list + "\nAfter\n";
    const char marker = list[0] == '1' ? list[1] : list[0];
    for (const auto& e : edits) {
      SCOPED_TRACE(old + "(" + e.name + ")");
      model::Document doc = markdown::parse_file(old, "t");
      ASSERT_EQ(doc.blocks.size(), 5u);
      // A new item as the list's second is, without what is under it.
      model::Block item = doc.blocks[2];
      item.text = model::RichText::plain("new");
      item.children.clear();
      e.edit(doc.blocks, item);
      const std::string out = save(doc, old);
      EXPECT_EQ(commonmark_lists(out), std::vector<int>{static_cast<int>(doc.blocks.size()) - 2}) << out;
      // Every item line of the list (not those under its items) has the list's marker.
      std::istringstream lines(out);
      for (std::string line; std::getline(lines, line);) {
        if (line.empty() || line == "Before" || line == "After" || line[0] == ' ') continue;
        const std::size_t at = line[0] >= '0' && line[0] <= '9' ? line.find_first_not_of("0123456789") : 0;
        EXPECT_EQ(line[at], marker) << out;
      }
      // This program reads it as the document it wrote.
      EXPECT_EQ(fresh(markdown::parse_file(out, "t")), fresh(doc)) << out;
    }
  }
}

// Real files from other tools come back byte for byte when nothing changed,
// and a one-paragraph edit touches only that paragraph.
TEST(KeepSource, CorpusFilesUnchanged) {
  for (const char* name : {"notes.md", "windows.md"}) {
    std::ifstream in(std::filesystem::path(VELTO_TEST_DATA) / "markdown" / name, std::ios::binary);
    std::stringstream ss;
    ss << in.rdbuf();
    std::string file = ss.str();
    ASSERT_FALSE(file.empty()) << name;
    auto [fm, rest] = markdown::front_matter(file);
    auto doc = markdown::parse_file(file, "t");
    EXPECT_EQ(save(doc, file, fm), file) << name;

    // The first paragraph written in the writer's own form.
    std::string old_line;
    auto it = std::find_if(doc.blocks.begin(), doc.blocks.end(), [&](const model::Block& b) {
      if (!b.kind.is<model::BlockKind::Paragraph>()) return false;
      old_line = markdown::write_file(model::Document{{}, {}, {}, {b}}, "");
      old_line.pop_back();
      return file.find("\n" + old_line + (file.find('\r') != std::string::npos ? "\r\n" : "\n")) !=
             std::string::npos;
    });
    ASSERT_NE(it, doc.blocks.end()) << name;
    it->text = model::RichText::plain("Edited paragraph");
    std::string expect = file;
    expect.replace(expect.find("\n" + old_line) + 1, old_line.size(), "Edited paragraph");
    EXPECT_EQ(save(doc, file, fm), expect) << name;
  }
}

}  // namespace
