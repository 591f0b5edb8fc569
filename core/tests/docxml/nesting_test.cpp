// How deep written documents nest, counted without writing them, and the
// flattening of blocks that would nest deeper than the reader accepts.

#include <gtest/gtest.h>

#include "docxml/docxml.h"
#include "docxml/xml_tokenizer.h"

namespace {

using model::Block;
using K = model::BlockKind;

Block of(K kind, std::string_view text = "", std::vector<Block> kids = {}) {
  Block b(std::move(kind), model::RichText::plain(text));
  b.children = std::move(kids);
  return b;
}

Block cell_table(std::vector<Block> cell) {
  model::Table t;
  t.widths = {100.0f, 100.0f};
  model::TableCell a, b;
  a.blocks = std::move(cell);
  b.colspan = 0;  // covered: not written
  t.rows.push_back({std::move(a), std::move(b)});
  return Block(K{std::move(t)});
}

// The most elements open at once in the written text.
std::size_t measured(const model::Document& d) {
  std::string text = docxml::serialize(d);
  docxml::Tokenizer tok(text, 100000);
  docxml::Token t;
  do {
    EXPECT_TRUE(tok.next(t)) << tok.error();
  } while (t.kind != docxml::TokenKind::End);
  return tok.max_depth_seen();
}

model::Document with(std::vector<Block> blocks) {
  model::Document d;
  d.blocks = std::move(blocks);
  return d;
}

TEST(WrittenDepth, CountsWhatTheWriterOpens) {
  model::RichText marked;
  model::Marks m;
  m.bold = m.italic = m.underline = m.strike = m.code = true;
  m.set_link("https://x.io");
  m.set_color("red");
  marked.push("all", m);
  model::Marks obj;
  obj.set_object(model::Inline{model::InlineKind::Raw{"x"}, "<x><y><z>deep</z></y></x>"});
  model::RichText with_object;
  with_object.push(model::OBJECT_CHAR, obj);
  K::Callout callout;
  callout.emoji = "!";
  model::Document titled;
  titled.title = marked;
  struct Case {
    const char* name;
    model::Document doc;
  } cases[] = {
      {"plain paragraph", with({Block::paragraph("a")})},
      {"every mark", with({Block(K::Paragraph{}, marked)})},
      {"object markup", with({Block(K::Paragraph{}, with_object)})},
      {"nested items", with({of(K::Bulleted{}, "a", {of(K::Numbered{}, "b", {of(K::Bulleted{}, "c")})})})},
      {"item without text", with({of(K::Bulleted{}, "", {Block::paragraph("child")})})},
      {"table cell", with({cell_table({of(K::Quote{}, "", {Block::paragraph("q")})})})},
      {"empty table", with({Block(K{model::Table{}})})},
      {"grid", with({of(K::Grid{}, "", {of(K::Column{0.5f}, "", {Block::paragraph("l")}), Block::paragraph("x")})})},
      {"containers", with({of(callout, "", {of(K::Quote{}, "", {Block(K::Paragraph{}, marked)})})})},
      {"code and empties", with({of(K::Code{}, "x"), of(K::Divider{}), of(K::Image{"src", "a.png", {}, {}, {}, {}})})},
      {"raw block", with({Block(K::Raw{"r", "<r><s><t/></s></r>"})})},
      {"raw markup written as text", with({Block(K::Raw{"r", "<r><s>"})})},
      {"file", with({Block(K{model::FileBlock{}})})},
      {"title", titled},
  };
  for (const Case& c : cases) EXPECT_EQ(docxml::written_depth(c.doc), measured(c.doc)) << c.name;
  // Room for formatting counts every text as that deep.
  EXPECT_EQ(docxml::written_depth(with({of(K::Bulleted{}, "a")}), docxml::kInlineRoom), 2 + docxml::kInlineRoom);
}

// Lists nested far deeper than the reader accepts, in a quote and in a cell.
std::vector<Block> deep_lists(std::size_t levels, std::string& all_text) {
  Block inner = of(K::Bulleted{}, "item0");
  all_text = "item0";
  for (std::size_t i = 1; i < levels; ++i) {
    std::string t = "item" + std::to_string(i);
    inner = of(K::Bulleted{}, t, {std::move(inner)});
    all_text = t + "\n" + all_text;
  }
  std::vector<Block> out;
  out.push_back(std::move(inner));
  return out;
}

TEST(Flatten, DeepContentBecomesTextThatReadsBack) {
  for (bool in_cell : {false, true}) {
    std::string expect;
    std::vector<Block> blocks = deep_lists(400, expect);
    if (in_cell) blocks = {cell_table(std::move(blocks))};
    docxml::flatten(blocks, docxml::kMaxDepth);
    EXPECT_LE(docxml::written_depth(blocks, docxml::kInlineRoom), docxml::kMaxDepth);
    model::Document d = with(std::move(blocks));
    EXPECT_EQ(d.plain_text(), expect);
    auto back = docxml::parse(docxml::serialize(d));
    ASSERT_TRUE(back) << back.error();
    EXPECT_EQ(back->plain_text(), expect);
  }
  // What fits stays as it is; a budget of nothing leaves nothing.
  std::string text;
  std::vector<Block> shallow = deep_lists(3, text);
  std::vector<Block> copy = shallow;
  docxml::flatten(copy, docxml::kMaxDepth);
  EXPECT_EQ(copy, shallow);
  docxml::flatten(copy, 0);
  EXPECT_TRUE(copy.empty());
}

}  // namespace
