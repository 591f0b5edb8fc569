/*
 * Checks edits that change the block tree or a block's kind: indenting, outdenting, wrapping,
 * converting, lifting out of containers, and block settings. Each test notes the block ids before
 * the document is moved into the core, then finds blocks by id afterwards, since positions shift
 * while ids stay with their blocks. The expected results keep the reading order of the text,
 * respect which kinds may hold children, and record no undo step when nothing changes.
 */
#include <gtest/gtest.h>

#include "build.h"
#include "engine/core.h"
#include "engine/test_access.h"

using namespace editor::core;
using namespace build;

namespace {

using Ids = std::vector<BlockId>;
using Tag = model::BlockKind::Tag;
using K = model::BlockKind;

// Lists the ids of one level, in order, without descending into children.
Ids ids_of(const std::vector<model::Block>& list) {
  Ids out;
  for (const auto& b : list) out.push_back(b.id);
  return out;
}

// Only the first and last ids are used, so the list must not be empty and the blocks between them
// are selected implicitly.
void select(Core& c, const Ids& ids) { c.set_block_sel(BlockSel{ids.front(), ids.back()}); }

// Indenting moves a block under its previous sibling. The first block has none, and code, quote
// and image blocks do not accept an indented child, so the blocks after them stay put. A grid
// column and an unknown id are refused too.
TEST(Indent, WhoCanIndent) {
  auto d = doc("T", {para("first"), code("x"), para("after code"), quote({para("q")}), para("after quote"), image(),
                     para("after image"), grid({column(0.5f, {para("l")}), column(0.5f, {para("r")})}), para("ok")});
  Ids id = ids_of(d.blocks);
  BlockId second_col = d.blocks[7].children[1].id;
  Core c(std::move(d));
  EXPECT_FALSE(c.can_indent(id[0]));
  EXPECT_FALSE(c.can_indent(id[2]));
  EXPECT_FALSE(c.can_indent(id[4]));
  EXPECT_FALSE(c.can_indent(id[6]));
  EXPECT_FALSE(c.can_indent(second_col));
  EXPECT_TRUE(c.can_indent(id[1]));  // a code block can go under a paragraph
  EXPECT_FALSE(c.can_indent(42424242));
  // Nothing indentable: no undo step.
  select(c, {id[0]});
  c.indent();
  EXPECT_TRUE(c.undo_stack().empty());
}

// Indents one block until the core refuses. After each round the block is the last child of its
// new parent, so it needs a fresh sibling in front of it to be able to go deeper.
TEST(Indent, DepthLimit) {
  auto d = doc("T", {para("top")});
  for (int i = 0; i < 16; ++i) d.blocks.push_back(para("p" + std::to_string(i)));
  Ids id = ids_of(d.blocks);
  Core c(std::move(d));
  BlockId last = id.back();
  // Each round indents `last` once more under the block before it.
  int done = 0;
  for (int i = 0; i < 16; ++i) {
    if (!c.can_indent(last)) break;
    c.collapse(Pos{last, 0});
    c.indent();
    ++done;
    // Give it a new previous sibling at its new level.
    auto p = c.path(last);
    // The path is looked up again in each round because the indent has moved the block. Inserting
    // at the block's own index puts "sib" right before it, and this goes straight into the block
    // list rather than through an edit call.
    auto place = container_mut(TestAccess::blocks(c), *p);
    place->first->insert(place->first->begin() + static_cast<std::ptrdiff_t>(place->second), para("sib"));
  }
  EXPECT_EQ(done, 15);
  // A top-level path has one entry and 15 indents add one each, giving 16.
  EXPECT_EQ(c.path(last)->size(), 16u);

  auto t = table({{{para("a"), para("b")}}});
  // The second block of the cell is used because it already has a sibling to go under.
  BlockId b = t.kind.get_if<model::Table>()->rows[0][0].blocks[1].id;
  Core tc(doc("T", {std::move(t)}));
  int cell_done = 0;
  // The bound of 20 is above the expected 16 rounds, so it is the core's limit that ends the loop
  // and not the counter.
  for (int i = 0; i < 20; ++i) {
    if (!tc.can_indent(b)) break;
    tc.collapse(Pos{b, 0});
    tc.indent();
    ++cell_done;
    auto p = tc.path(b);
    auto place = container_mut(TestAccess::blocks(tc), *p);
    place->first->insert(place->first->begin() + static_cast<std::ptrdiff_t>(place->second), para("sib"));
  }
  EXPECT_EQ(cell_done, 16);
}

// Both selected blocks become children of "p", after its existing child "old"; "b" does not end up
// under "a". The move is a single undo step.
TEST(Indent, ConsecutiveSiblingsGoTogether) {
  auto d = doc("T", {para("p", {para("old")}), para("a"), para("b"), para("c")});
  Ids id = ids_of(d.blocks);
  Core c(std::move(d));
  select(c, {id[1], id[2]});
  c.indent();
  EXPECT_EQ(c.undo_stack().size(), 1u);
  const auto& kids = c.block(id[0])->children;
  ASSERT_EQ(kids.size(), 3u);
  EXPECT_EQ(kids[1].id, id[1]);
  EXPECT_EQ(kids[2].id, id[2]);
  EXPECT_EQ(ids_of(c.document().blocks), (Ids{id[0], id[3]}));
}

TEST(Outdent, KeepsVisualOrder) {
  auto d = doc("T", {bullet("item", {para("one"), para("two"), para("three")}), para("after")});
  BlockId item = d.blocks[0].id;
  Ids kids = ids_of(d.blocks[0].children);
  Core c(std::move(d));
  // Moving "two" out places it after the item, and "three" becomes its child. Left under the item,
  // "three" would be shown before "two".
  c.outdent_one(kids[1]);
  ASSERT_EQ(c.document().blocks.size(), 3u);
  EXPECT_EQ(c.document().blocks[1].id, kids[1]);
  EXPECT_EQ(ids_of(c.document().blocks[1].children), (Ids{kids[2]}));
  EXPECT_EQ(ids_of(c.block(item)->children), (Ids{kids[0]}));

  auto e = doc("T", {bullet("item", {para("one"), code("two"), para("three")})});
  Ids ekids = ids_of(e.blocks[0].children);
  Core ce(std::move(e));
  // A code block cannot adopt the sibling that follows, so "three" comes out as well and lands
  // right after it.
  ce.outdent_one(ekids[1]);
  EXPECT_EQ(ids_of(ce.document().blocks), (Ids{ce.document().blocks[0].id, ekids[1], ekids[2]}));
}

// A quote's child cannot be outdented out of the quote. When "a" and "b" leave "p" together they
// land behind it in order, and "a" does not adopt "b" as it would if outdented alone.
TEST(Outdent, NeverOutOfContainersAndSeveralKeepOrder) {
  auto d = doc("T", {quote({para("q")}), para("p", {para("a"), para("b")})});
  BlockId q = d.blocks[0].children[0].id;
  BlockId p = d.blocks[1].id;
  Ids kids = ids_of(d.blocks[1].children);
  Core c(std::move(d));
  EXPECT_FALSE(c.can_outdent(q));
  select(c, {q});
  c.outdent();
  EXPECT_TRUE(c.undo_stack().empty());
  select(c, kids);
  c.outdent();
  EXPECT_EQ(ids_of(c.document().blocks), (Ids{c.document().blocks[0].id, p, kids[0], kids[1]}));
}

TEST(Wrap, RunsAndSkips) {
  auto d = doc("T", {para("a"), para("b"), para("c"), image(), para("d")});
  Ids id = ids_of(d.blocks);
  Core c(std::move(d));
  // Three neighbouring blocks share one new quote, which leaves three top-level blocks: the quote,
  // the image and "d".
  c.wrap_blocks({id[0], id[1], id[2]}, K::Quote{});
  ASSERT_EQ(c.document().blocks.size(), 3u);
  EXPECT_EQ(c.document().blocks[0].kind.tag(), Tag::Quote);
  EXPECT_EQ(ids_of(c.document().blocks[0].children), (Ids{id[0], id[1], id[2]}));

  auto e = doc("T", {para("a"), image(), para("b")});
  Ids eid = ids_of(e.blocks);
  Core ce(std::move(e));
  // The image between the two ids is not in the list, so each paragraph gets its own quote and the
  // order is kept.
  ce.wrap_blocks({eid[0], eid[2]}, K::Quote{});
  ASSERT_EQ(ce.document().blocks.size(), 3u);
  EXPECT_EQ(ce.document().blocks[0].kind.tag(), Tag::Quote);
  EXPECT_EQ(ce.document().blocks[2].kind.tag(), Tag::Quote);

  auto f = doc("T", {table({{{para("c")}}}), quote({para("in")})});
  Ids fid = ids_of(f.blocks);
  BlockId in = f.blocks[1].children[0].id;
  Core cf(std::move(f));
  // None of these gets a wrapper: the top-level ids stay as they were and the inner paragraph
  // remains in its quote.
  cf.wrap_blocks({fid[0], fid[1], in}, K::Quote{});
  EXPECT_EQ(ids_of(cf.document().blocks), fid);
  EXPECT_EQ(cf.document().blocks[1].children[0].id, in);
}

// Code holds plain text, so the formula's object character is replaced by its source, "Bold " plus
// "x^2", and the marks are dropped, which leaves one plain run.
TEST(TurnInto, CodeFlattensText) {
  model::Block p = para("");
  model::Marks bold;
  bold.bold = true;
  p.text.push("Bold ", bold);
  model::Marks math;
  math.set_object(model::Inline{model::InlineKind{model::InlineKind::Math{"x^2"}}, "<math>x^2</math>"});
  p.text.push(model::OBJECT_CHAR, math);
  BlockId id = p.id;
  Core c(doc("T", {std::move(p)}));
  c.turn_into({id}, K::Code{});
  const auto* b = c.block(id);
  EXPECT_EQ(b->kind.tag(), Tag::Code);
  EXPECT_EQ(b->text.text, "Bold x^2");
  ASSERT_EQ(b->text.runs.size(), 1u);
  EXPECT_EQ(b->text.runs[0].marks, model::Marks{});
  EXPECT_FALSE(c.last_checkpoint());
  EXPECT_EQ(c.undo_stack().size(), 1u);
  c.turn_into({id}, K::Code{});  // nothing changes: no undo step
  EXPECT_EQ(c.undo_stack().size(), 1u);
}

TEST(TurnInto, FoldsAndChildren) {
  auto d = doc("T", {heading(2, "h", true), heading(2, "h2", true), bullet("item", {para("k1"), para("k2")})});
  Ids id = ids_of(d.blocks);
  Ids kids = ids_of(d.blocks[2].children);
  Core c(std::move(d));
  // A paragraph cannot stay folded, so the fold is cleared here, while the change from one heading
  // level to another below keeps it.
  c.turn_into({id[0]}, K::Paragraph{});
  EXPECT_FALSE(c.block(id[0])->folded);
  c.turn_into({id[1]}, K::Heading{3, false});
  EXPECT_TRUE(c.block(id[1])->folded);
  // A divider holds no children, so the item's two are moved out right behind it in their old
  // order.
  c.turn_into({id[2]}, K::Divider{});
  EXPECT_EQ(c.block(id[2])->kind.tag(), Tag::Divider);
  EXPECT_EQ(ids_of(c.document().blocks), (Ids{id[0], id[1], id[2], kids[0], kids[1]}));
}

// Toggling to a kind that all the given blocks already have switches it off: the quote around "a"
// and "b" disappears, and level-2 headings become paragraphs.
TEST(ToggleTurnInto, SwitchesOff) {
  auto d = doc("T", {quote({para("a"), para("b")}), heading(2, "x"), heading(2, "y"), heading(3, "z")});
  BlockId a = d.blocks[0].children[0].id, b = d.blocks[0].children[1].id;
  BlockId x = d.blocks[1].id, y = d.blocks[2].id, z = d.blocks[3].id;
  Core c(std::move(d));
  c.toggle_turn_into({a, b}, K::Quote{});
  EXPECT_EQ(c.document().blocks[0].id, a);
  EXPECT_EQ(c.document().blocks[1].id, b);
  c.toggle_turn_into({x, y}, K::Heading{2, false});
  EXPECT_EQ(c.block(x)->kind.tag(), Tag::Paragraph);
  c.toggle_turn_into({y, z}, K::Heading{2, false});
  // A paragraph and a level-3 heading are not all level-2 headings: both become one.
  EXPECT_EQ(c.block(y)->kind.get_if<K::Heading>()->level, 2);
  EXPECT_EQ(c.block(z)->kind.get_if<K::Heading>()->level, 2);
}

// The level counts as part of the kind. One heading of level 2 and one of level 3 do not match, so
// the toggle sets level 2 on both instead of switching off.
TEST(ToggleTurnInto, MixedLevelsBecomeTheKind) {
  auto d = doc("T", {heading(2, "x"), heading(3, "y")});
  Ids id = ids_of(d.blocks);
  Core c(std::move(d));
  c.toggle_turn_into(id, K::Heading{2, false});
  EXPECT_EQ(c.block(id[0])->kind.get_if<K::Heading>()->level, 2);
  EXPECT_EQ(c.block(id[1])->kind.get_if<K::Heading>()->level, 2);
}

TEST(LiftOut, MiddleOfACallout) {
  auto co = callout({para("a"), para("b"), para("c")});
  co.set_bg("red");
  BlockId cid = co.id;
  Ids kids = ids_of(co.children);
  Core c(doc("T", {std::move(co)}));
  // Taking out the middle child splits the callout around it. The upper part keeps the id and the
  // lower part is a new block with a copy of the kind, but without the red background, all in one
  // undo step.
  c.unwrap_container({kids[1]});
  ASSERT_EQ(c.document().blocks.size(), 3u);
  EXPECT_EQ(c.document().blocks[0].id, cid);
  EXPECT_EQ(c.document().blocks[1].id, kids[1]);
  const auto& lower = c.document().blocks[2];
  EXPECT_NE(lower.id, cid);
  EXPECT_EQ(lower.kind, c.document().blocks[0].kind);  // same emoji and colours
  EXPECT_FALSE(lower.bg());
  EXPECT_EQ(c.undo_stack().size(), 1u);

  Core d(doc("T", {quote({para("only")})}));
  BlockId only = d.document().blocks[0].children[0].id;
  // Lifting the sole child leaves the quote empty, so the quote is removed with it.
  d.lift_out_of_container(only);
  ASSERT_EQ(d.document().blocks.size(), 1u);
  EXPECT_EQ(d.document().blocks[0].id, only);
}

TEST(Settings, BackgroundAlignTodo) {
  auto d = doc("T", {code("x"), para("p"), todo("t")});
  Ids id = ids_of(d.blocks);
  Core c(std::move(d));
  // The code block is skipped while the others are coloured, and the whole list counts as one
  // step.
  c.set_block_bg(id, "red");
  EXPECT_FALSE(c.block(id[0])->bg());
  EXPECT_EQ(c.block(id[1])->bg(), "red");
  EXPECT_EQ(c.undo_stack().size(), 1u);
  c.set_block_bg(id, "red");  // no change, no step
  EXPECT_EQ(c.undo_stack().size(), 1u);
  c.set_align({id[0]}, model::Align::Center);
  EXPECT_EQ(c.block(id[0])->align, model::Align::Center);
  EXPECT_EQ(c.undo_stack().size(), 2u);
  c.toggle_todo(id[2]);
  EXPECT_TRUE(c.block(id[2])->kind.get_if<K::Checkbox>()->done);
  // The block is a paragraph, so this does nothing and the count stays at three: background,
  // alignment and the one real toggle.
  c.toggle_todo(id[1]);
  EXPECT_EQ(c.undo_stack().size(), 3u);
}

}  // namespace
