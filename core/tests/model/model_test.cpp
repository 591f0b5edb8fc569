/*
 * Exercises the document tree: block identities, equality, the visiting order and the queries that
 * collect text, links, reminders and asset sources. Blocks nest in two ways, as children and
 * inside table cells, and the tests fix one order for both: the block, then its children, then its
 * cells. Inline objects such as links, buttons and formulas sit in the text as a placeholder
 * character whose marks carry the object, so the helpers below build those marks.
 */
#include "model/model.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <thread>

using model::Block;
using model::BlockKind;
using model::Document;
using model::InlineKind;
using model::Marks;
using model::RichText;

namespace {

const std::string OBJ(model::OBJECT_CHAR);

Marks object(InlineKind kind, std::string xml) {
  Marks m;
  m.set_object(model::Inline{std::move(kind), std::move(xml)});
  return m;
}

// The markup depends on the id alone. Object marks compare by markup, so two adjacent links to one
// id would merge into a single run even with different titles.
Marks doc_link(const std::string& id, const std::string& title) {
  return object(model::InlineDocLink{id, title}, "<cite doc-id=\"" + id + "\"/>");
}

Block table_block(model::Table t) {
  return Block(BlockKind(std::move(t)));
}

// Returns the ids in the order for_each_block reaches the blocks, nested ones included.
std::vector<model::BlockId> visit_ids(const Document& d) {
  std::vector<model::BlockId> ids;
  d.for_each_block([&](const Block& b) { ids.push_back(b.id); });
  return ids;
}

}  // namespace

TEST(Document, NewDocumentHasOneEmptyParagraph) {
  Document d = Document::make_default();
  ASSERT_EQ(d.blocks.size(), 1u);
  const Block& b = d.blocks[0];
  EXPECT_TRUE(b.kind.is<BlockKind::Paragraph>());
  EXPECT_TRUE(b.text.empty());
  EXPECT_TRUE(b.text.runs.empty());
  EXPECT_EQ(b.align, model::Align::None);
  EXPECT_FALSE(b.bg() || b.folded);
  EXPECT_TRUE(d.title.empty());
  EXPECT_FALSE(d.icon || d.cover);
  EXPECT_EQ(d.plain_text(), "");
  // TITLE_ID is reserved, so a generated block id must not collide with it.
  EXPECT_NE(b.id, model::TITLE_ID);
}

TEST(Block, KindTagsFollowTheirOrder) {
  EXPECT_EQ(BlockKind(BlockKind::Paragraph{}).tag(), BlockKind::Tag::Paragraph);
  EXPECT_EQ(BlockKind(BlockKind::Code{}).tag(), BlockKind::Tag::Code);
  EXPECT_EQ(BlockKind(model::Table{}).tag(), BlockKind::Tag::Table);
  EXPECT_EQ(BlockKind(model::Countdown{}).tag(), BlockKind::Tag::Countdown);
  EXPECT_EQ(BlockKind(model::FileBlock{}).tag(), BlockKind::Tag::File);
  EXPECT_EQ(BlockKind(BlockKind::Raw{}).tag(), BlockKind::Tag::Raw);
  EXPECT_TRUE(BlockKind(BlockKind::Code{}).is_text());
  EXPECT_FALSE(BlockKind(BlockKind::Quote{}).is_text());
  // Adding or removing a block kind changes this count, which makes the change show up here along
  // with the tag checks above.
  EXPECT_EQ(std::variant_size_v<model::detail::BlockVariant>, 17u);
}

// Copying a block keeps its id, while building one or calling fresh_ids gives a new id. Equality
// includes the id, so two paragraphs with the same text are different blocks until their ids
// agree.
TEST(Block, IdentitiesAreFreshExceptForPlainCopies) {
  Block a = Block::paragraph("x");
  Block b = Block::paragraph("x");
  EXPECT_NE(a.id, b.id);
  EXPECT_EQ(a.text, RichText::plain("x"));

  Block copy = a;
  EXPECT_EQ(copy, a);
  Block fresh = a.fresh_ids();
  EXPECT_NE(fresh.id, a.id);
  EXPECT_FALSE(fresh == a);
  fresh.id = a.id;
  EXPECT_EQ(fresh, a);  // nothing else changed

  Block parent = Block::with_children(Block::paragraph("p"), {a, b});
  model::BlockId pid = parent.id;
  // with_children keeps the id of the block it is given and replaces the children instead of
  // adding to them: {a, b} becomes {b}, which leaves one child.
  parent = Block::with_children(std::move(parent), {b});
  EXPECT_EQ(parent.id, pid);
  ASSERT_EQ(parent.children.size(), 1u);
}

TEST(Block, IdentitiesAreUniqueAcrossThreads) {
  std::vector<model::BlockId> ids[4];
  std::vector<std::thread> threads;
  // Each thread fills only its own vector, so the id source is the one thing the threads share.
  // The captured reference names an element of ids, which outlives the threads because they are
  // joined below.
  for (auto& v : ids)
    threads.emplace_back([&v] {
      for (int i = 0; i < 1000; ++i) v.push_back(Block().id);
    });
  for (auto& t : threads) t.join();
  std::vector<model::BlockId> all;
  for (auto& v : ids) all.insert(all.end(), v.begin(), v.end());
  // Sorting puts equal ids side by side, where adjacent_find can see them.
  std::sort(all.begin(), all.end());
  EXPECT_EQ(std::adjacent_find(all.begin(), all.end()), all.end());
}

// Ids grow in visiting order, so the new ids must satisfy block < child < first cell < second
// cell.
TEST(Block, FreshIdsRenumbersTableCellsAfterChildren) {
  model::Table t;
  t.widths = {100, 100};
  t.rows = {{model::TableCell::empty(), model::TableCell::empty()}};
  t.repair();
  Block table = Block::with_children(table_block(t), {Block::paragraph("child")});
  Block copy = table.fresh_ids();
  const auto& cells = copy.kind.get_if<model::Table>()->rows[0];
  EXPECT_LT(copy.id, copy.children[0].id);
  EXPECT_LT(copy.children[0].id, cells[0].blocks[0].id);
  EXPECT_LT(cells[0].blocks[0].id, cells[1].blocks[0].id);
  // The source table must keep its own ids, although table copies share their rows until one of
  // them is changed.
  EXPECT_NE(cells[0].blocks[0].id, table.kind.get_if<model::Table>()->rows[0][0].blocks[0].id);
}

TEST(Block, EqualityComparesFloatsAsNumbers) {
  BlockKind::Image img;
  // NaN is unequal to itself, so a block holding one differs even from its own copy. Comparing
  // bytes, or treating a shared value as equal without looking, would break this.
  img.width = NAN;
  Block a{BlockKind(img)};
  Block b = a;
  EXPECT_FALSE(a == b);
  img.width = 10;
  a.kind = img;
  b = a;
  EXPECT_TRUE(a == b);
  // A crop of the full image, 0 to 1 both ways, is still different from having no crop.
  b.kind.get_if<BlockKind::Image>()->crop = std::array<float, 4>{0, 0, 1, 1};
  EXPECT_FALSE(a == b);
}

TEST(Document, VisitingOrderAndPlainText) {
  Document d;
  model::Table t;
  t.widths = {100};
  t.rows = {{model::TableCell::empty()}};
  t.rows[0][0].blocks[0] = Block::paragraph("cell");
  d.blocks.push_back(Block::paragraph("a"));
  d.blocks.push_back(Block::paragraph(""));
  d.blocks.push_back(Block::with_children(Block::paragraph("x"), {Block::paragraph("y")}));
  d.blocks.push_back(Block::with_children(table_block(t), {Block::paragraph("tc")}));
  d.blocks.push_back(Block::paragraph("b"));
  d.title = RichText::plain("Title");

  // The empty second paragraph adds no line, the title is left out, and the table's child "tc"
  // comes before its cell text "cell".
  EXPECT_EQ(d.plain_text(), "a\nx\ny\ntc\ncell\nb");
  std::vector<model::BlockId> expect = {
      d.blocks[0].id,
      d.blocks[1].id,
      d.blocks[2].id,
      d.blocks[2].children[0].id,
      d.blocks[3].id,
      d.blocks[3].children[0].id,
      d.blocks[3].kind.get_if<model::Table>()->rows[0][0].blocks[0].id,
      d.blocks[4].id};
  EXPECT_EQ(visit_ids(d), expect);

  // The mutable visit must reach blocks inside table cells as well, not only children.
  d.for_each_block_mut([](Block& b) { b.folded = true; });
  EXPECT_TRUE(d.blocks[3].kind.get_if<model::Table>()->rows[0][0].blocks[0].folded);
}

TEST(Document, PlainTextOfObjectOnlyBlockAddsOnlyTheLineFeed) {
  Document d;
  d.blocks.push_back(Block::paragraph("a"));
  Block btn;
  // The block's text is not empty, since it holds the placeholder, but its plain text is. It
  // therefore still gets a line, giving two line feeds between a and b, whereas a truly empty
  // paragraph is skipped.
  btn.text.push(OBJ, object(model::InlineButton::make(model::ButtonAction::OpenLink), "<b/>"));
  d.blocks.push_back(btn);
  d.blocks.push_back(Block::paragraph("b"));
  EXPECT_EQ(d.plain_text(), "a\n\nb");
}

TEST(Document, DocLinksOnePerTargetWithSharedContext) {
  Document d;
  d.blocks.push_back(Block::paragraph("no links"));
  Block b;
  b.text.push("see ", Marks{});
  b.text.push(OBJ, doc_link("D", "Doc D"));
  // In the context the line feed turns into a space and the button leaves a space too, so "
  // and\nthen", the button and "x" come out as " and then x".
  b.text.push(" and\nthen", Marks{});
  b.text.push(OBJ, object(model::InlineButton::make(model::ButtonAction::OpenLink), "<button/>"));
  b.text.push("x", Marks{});
  b.text.push(OBJ, doc_link("E", "Doc E"));
  // Two equal formulas merge into one run, and the context shows the source once per run.
  // RichText::plain_text differs in repeating it for each placeholder.
  b.text.push(OBJ, object(InlineKind::Math{"a+b"}, "<m/>"));
  b.text.push(OBJ, object(InlineKind::Math{"a+b"}, "<m/>"));
  // A second link to D adds no third entry, but its own title still appears in the shared context.
  b.text.push(OBJ, doc_link("D", "Doc D again"));
  d.blocks.push_back(b);

  auto links = d.doc_links();
  ASSERT_EQ(links.size(), 2u);
  EXPECT_EQ(links[0].doc_id, "D");
  EXPECT_EQ(links[1].doc_id, "E");
  // The index counts the first block too, although it has no links.
  EXPECT_EQ(links[0].block, 1u);
  EXPECT_EQ(links[0].context, links[1].context);
  using P = model::LinkPiece;
  std::vector<P> expect = {P{"see ", std::nullopt},        P{"Doc D", "D"},
                           P{" and then x", std::nullopt}, P{"Doc E", "E"},
                           P{"a+b", std::nullopt},  // one source for the whole run
                           P{"Doc D again", "D"}};
  EXPECT_EQ(links[0].context, expect);
}

TEST(Document, RemindersAndAssetSources) {
  Document d;
  BlockKind::Image img;
  img.src_key = "href";
  img.src = "http://x/img.png";
  d.blocks.emplace_back(BlockKind(img));
  // Sources keyed "token" are left out of asset_sources; those keyed "href" or "path" are
  // collected, from blocks and inline files alike, in document order.
  d.blocks.emplace_back(BlockKind(model::FileBlock{"token", "tok", "n", model::FileView::Card}));
  d.blocks.emplace_back(
      BlockKind(model::FileBlock{"path", "files/a.pdf", "a", model::FileView::Card}));
  Block text;
  model::InlineReminder r1{1000, 500, true, false};
  model::InlineReminder r2{2000, 0, false, true};
  text.text.push(OBJ, object(r1, "<r1/>"));
  text.text.push(
      OBJ, object(model::FileBlock{"path", "files/b.png", "b", model::FileView::Card}, "<f/>"));
  text.text.push(OBJ, object(model::FileBlock{"token", "t2", "c", model::FileView::Card}, "<f2/>"));
  text.text.push(OBJ, object(r2, "<r2/>"));
  d.blocks.push_back(text);

  EXPECT_EQ(d.asset_sources(),
            (std::vector<std::string>{"http://x/img.png", "files/a.pdf", "files/b.png"}));
  EXPECT_EQ(d.reminders(), (std::vector<model::InlineReminder>{r1, r2}));
}

TEST(Document, DisplayTitle) {
  struct Case {
    const char* in;
    const char* out;
  };
  // A title that is blank after trimming falls back to the default one, and spaces inside a title
  // stay.
  for (const Case& c : {Case{"  word  ", "word"}, Case{"", "未命名文档"}, Case{"   ", "未命名文档"},
                        Case{"\xE3\x80\x80标题\t", "标题"},  // ideographic space trimmed
                        Case{"a b", "a b"}})
    EXPECT_EQ(model::display_title(c.in), c.out) << c.in;
}

TEST(Countdown, Defaults) {
  model::Countdown c = model::Countdown::make_default();
  EXPECT_TRUE(c.notify);
  EXPECT_EQ(c.color, "#FF8800");
  EXPECT_EQ(c.timing, model::CountdownTiming::Duration);
  EXPECT_EQ(c.duration, 0);
  EXPECT_TRUE(c.date.empty() && c.time.empty());
}
