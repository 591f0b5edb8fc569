// Edits never nest a document deeper than its written form can be read
// again: past that depth they change nothing and take no undo step, and
// pasted content that would go deeper becomes text.

#include <gtest/gtest.h>

#include "build.h"
#include "docxml/docxml.h"
#include "docxml/xml_tokenizer.h"
#include "engine/core.h"
#include "paste/html.h"

using namespace editor::core;
using namespace build;

namespace {

// The document saved and read again: it must read, and write back the same.
void expect_reads_back(const model::Document& d) {
  std::string text = docxml::serialize(d);
  auto back = docxml::parse(text);
  ASSERT_TRUE(back) << back.error();
  EXPECT_EQ(docxml::serialize(*back), text);
  EXPECT_EQ(back->plain_text(), d.plain_text());
}

// `inner` inside n quotes.
Block quotes(std::size_t n, std::vector<Block> inner) {
  Block b = quote(std::move(inner));
  for (std::size_t i = 1; i < n; ++i) b = quote({std::move(b)});
  return b;
}

// The block of the first paragraph with that text, at any depth.
BlockId find_text(const Core& c, const std::string& s) {
  std::vector<const model::Block*> all;
  all_blocks(c.document().blocks, all);
  for (const auto* b : all)
    if (b->text.text == s) return b->id;
  return 0;
}

TEST(Depth, WrappingStopsWhereTheWrittenDocumentWouldNotRead) {
  K::Callout callout;
  callout.emoji = "!";
  // Turning the paragraph into a container, toggling it, or wrapping it.
  for (int how : {0, 1, 2}) {
    Core c(doc("", {para("deep")}));
    const BlockId id = c.document().blocks[0].id;
    c.collapse(Pos{id, 0});
    std::size_t accepted = 0;
    for (int i = 0; i < 520; ++i) {
      const K kind = i % 2 ? K{callout} : K{K::Quote{}};
      const Snapshot* top = c.undo_stack().empty() ? nullptr : c.undo_stack().back().get();
      const model::Document before = c.document();
      if (how == 0) c.turn_into({id}, kind);
      else if (how == 1) c.toggle_turn_into({id}, kind);
      else c.wrap_blocks({id}, kind);
      if (!(c.document() == before)) {
        ++accepted;
      } else {
        // Refused: no undo step either.
        EXPECT_EQ(c.undo_stack().empty() ? nullptr : c.undo_stack().back().get(), top) << i;
      }
    }
    // The paragraph and its formatting need eight levels; the containers the rest.
    EXPECT_EQ(accepted, docxml::kMaxDepth - 1 - docxml::kInlineRoom) << how;
    EXPECT_TRUE(c.path(id)) << "the engine still finds the caret's block";
    EXPECT_EQ(c.text_of(id)->text, "deep");
    expect_reads_back(c.document());
  }
}

// `inner` in the only cell of n tables, one inside the other.
Block tables(std::size_t n, std::vector<Block> inner) {
  Block b = table({{std::move(inner)}});
  for (std::size_t i = 1; i < n; ++i) b = table({{{std::move(b)}}});
  return b;
}

TEST(Depth, IndentAndMovesStopThere) {
  // 125 tables open 500 elements; in q quotes a paragraph with room for its
  // formatting needs q + 8 more, and indenting it under another one more.
  for (std::size_t q : {3, 4}) {
    const bool fits = 4 * 125 + q + 1 + 1 + docxml::kInlineRoom <= docxml::kMaxDepth;
    Core c(doc("", {tables(125, {quotes(q, {para("first"), para("second")})}), para("top")}));
    const BlockId second = find_text(c, "second");
    c.collapse(Pos{second, 0});
    c.indent();
    EXPECT_EQ(c.undo_stack().size(), fits ? 1u : 0u) << q;
    EXPECT_EQ(c.parent_of(second)->text.text, fits ? "first" : "") << q;
    expect_reads_back(c.document());

    // A top-level paragraph moved under that paragraph goes as deep.
    const std::size_t steps = c.undo_stack().size();
    const bool moved = c.move_blocks({c.document().blocks[1].id}, find_text(c, "first"), DropPlace::Inside);
    EXPECT_EQ(moved, fits) << q;
    EXPECT_EQ(c.undo_stack().size(), steps + (fits ? 1 : 0)) << q;
    expect_reads_back(c.document());
  }
}

TEST(Depth, PastedContentThatWouldNestTooDeepBecomesText) {
  std::string html = "<ul>";
  for (int i = 0; i < 40; ++i) html += "<li>l" + std::to_string(i) + "<ul>";
  html += "<li>bottom</ul>";
  const std::vector<Block> pasted = paste::html_to_blocks(html);
  // At the top level the pasted lists fit as they are.
  ASSERT_LE(docxml::written_depth(pasted, docxml::kInlineRoom), docxml::kMaxDepth);

  Core c(doc("", {quotes(480, {para("here")})}));
  const BlockId here = find_text(c, "here");
  c.collapse(Pos{here, 4});
  c.paste_blocks(pasted);
  EXPECT_EQ(c.undo_stack().size(), 1u);
  std::string text = c.document().plain_text();
  for (int i = 0; i < 40; ++i) EXPECT_NE(text.find("l" + std::to_string(i) + "\n"), std::string::npos) << i;
  EXPECT_NE(text.find("bottom"), std::string::npos);
  EXPECT_LE(docxml::written_depth(c.document(), docxml::kInlineRoom), docxml::kMaxDepth);
  expect_reads_back(c.document());
}

// The written form keeps columns only in grids and children only under
// blocks that hold them: moving a column out, another block in among the
// columns, wrapping a column or dropping blocks into an image changes nothing.
TEST(SavedShape, ShapesTheWrittenFormCannotHoldAreRefused) {
  Core c(doc("", {grid({column(0.5f, {para("left")}), column(0.5f, {para("right")})}), para("top"),
                  quote({para("q")}), image()}));
  const BlockId right = c.document().blocks[0].children[1].id;
  const BlockId left_text = c.document().blocks[0].children[0].children[0].id;
  const BlockId top = c.document().blocks[1].id;
  c.move_block(right, top, false);
  EXPECT_FALSE(c.move_blocks({right}, c.document().blocks[2].id, DropPlace::Inside));
  EXPECT_FALSE(c.move_blocks({top}, right, DropPlace::After));
  c.turn_into({right}, K::Quote{});
  EXPECT_TRUE(c.undo_stack().empty());
  EXPECT_EQ(c.document().blocks[0].children.size(), 2u);
  c.insert_blocks_at({para("inside")}, c.document().blocks[3].id, DropPlace::Inside);
  c.insert_blocks_at({para("among")}, right, DropPlace::Before);
  EXPECT_TRUE(c.undo_stack().empty());

  expect_reads_back(c.document());
  EXPECT_EQ(text(c, left_text), "left");
}

}  // namespace
