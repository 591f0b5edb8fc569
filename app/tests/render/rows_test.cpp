// The rows of the page list: which blocks get rows, the space above each, the content
// keys, and the row that draws a block.
#include <gtest/gtest.h>

#include "render/fixture.h"
#include "themes/editor_theme.h"
#include "themes/look.h"

namespace rows_test {

using render_test::Item;

using ed_test::Block;
using ed_test::K;
using editor::render::Place;

// Reads the style in force at the moment of the call, so a value taken under one look has to be
// read again after TOVIK changes.
float num(const char* key) { return editor_theme::style()->num(key); }

// Keeps the gaps and drops the block indexes. A hidden block adds no entry, so the length of the
// result also shows how many blocks are visible.
std::vector<float> gaps(const std::vector<Block>& list, Place place = {}) {
  std::vector<float> out;
  for (auto [i, g] : editor::render::visible_with_gaps(list, place)) out.push_back(g);
  return out;
}

Block folded(Block b) {
  b.folded = true;
  return b;
}

TEST(RowGaps, BetweenVisibleSiblingsInBothLooks) {
  render_test::PageWidthTheme theme(720);
  themes::TOVIK.store(false);
  // Read only after the width theme and the look are set, since the expected values below are
  // built from it.
  const float p = num("p.gap");
  const auto h2 = editor_theme::heading_metrics(2);
  const auto h1 = editor_theme::heading_metrics(1);
  Place in_table;
  in_table.in_table = true;
  Place in_column;
  in_column.in_column = true;
  struct Case {
    const char* what;
    std::vector<Block> list;
    Place place;
    std::vector<float> expected;
  };
  // The first visible block has gap 0, and most later gaps are the larger of two spacings: for
  // code after a paragraph, a p.gap of 10 gives 16 and one of 20 gives 20. In the folded case the
  // level 2 heading hides the paragraph and the level 3 heading but stops at the level 1 heading,
  // so four blocks give two gaps.
  const Case cases[] = {
      {"two paragraphs", {ed_test::para("a"), ed_test::para("b")}, {}, {0, p}},
      {"paragraph then code", {ed_test::para("a"), ed_test::code("x")}, {}, {0, std::max(p, 16.f)}},
      {"heading 2 then paragraph", {ed_test::heading(2, "h"), ed_test::para("a")}, {}, {0, std::max(h2.mb, p)}},
      {"a folded heading hides its run",
       {folded(ed_test::heading(2, "h")), ed_test::para("a"), ed_test::heading(3, "x"), ed_test::heading(1, "y")},
       {},
       {0, std::max(h2.mb, h1.mt)}},
      {"table cells have no gaps", {ed_test::para("a"), ed_test::code("x")}, in_table, {0, 0}},
      {"a column ignores the after value", {ed_test::code("x"), ed_test::para("a")}, in_column, {0, p}},
      {"standard table", {ed_test::para("a"), ed_test::table(1, 1), ed_test::para("b")}, {}, {0, 16, 16}},
  };
  for (const Case& c : cases) EXPECT_EQ(gaps(c.list, c.place), c.expected) << c.what;

  // The other look has its own table spacing, different above and below: a p.gap of 25 would give
  // 29.5 above the table and 25 below it.
  themes::TOVIK.store(true);
  const float tp = num("p.gap");
  EXPECT_EQ(gaps({ed_test::para("a"), ed_test::table(1, 1), ed_test::para("b")}),
            (std::vector<float>{0, std::max(tp, 29.5f), std::max(22.f, tp)}))
      << "tovik table";
  // The flag is global, so it goes back to the standard look for the tests that run after this
  // one.
  themes::TOVIK.store(false);
}

class RowList : public render_test::PageTest {};

TEST_F(RowList, HeaderBlocksChildRowsAndFooter) {
  open(ed_test::doc("", {ed_test::para("")}));
  ASSERT_EQ(get().geometry().items.size(), 3u) << "header, one block, footer";
  EXPECT_EQ(get().geometry().items[1], Item::block({0}, 0));
  EXPECT_EQ(get().geometry().items[2].kind, Item::Kind::Footer);

  // Three kinds of parent: an open one whose children get rows of their own, a folded one whose
  // child gets none, and a quote that draws its child inside its own row.
  Block parent = ed_test::para("parent");
  parent.children = {ed_test::para("c0"), ed_test::para("c1")};
  Block closed = ed_test::para("folded");
  closed.children = {ed_test::para("hidden")};
  closed.folded = true;
  Block quote = ed_test::of(K::Quote{}, "", {ed_test::para("inside")});
  open(ed_test::doc("T", {parent, closed, quote}));
  const float p = num("p.gap");
  // The numbers in braces are the path from the top level, so {0, 1} is the second child of the
  // first block. The first child sits 8 below its parent, while its sibling gets the usual
  // paragraph gap.
  std::vector<Item> expected{Item::header(),        Item::block({0}, 0),    Item::block({0, 0}, 8),
                             Item::block({0, 1}, p), Item::block({1}, p),   Item::block({2}, p),
                             Item::footer()};
  EXPECT_EQ(get().geometry().items, expected);

  // The row that draws a block: its own row, or that of the nearest block with one.
  const auto& doc = core().document();
  struct Where {
    model::BlockId block;
    std::optional<size_t> row;
  };
  // Rows count from the header at 0, so "c1" is row 3. The folded child falls back to its parent
  // at row 4, the quoted one to the quote at row 5, and an unknown id gives no row.
  const Where where[] = {{doc.blocks[0].children[1].id, 3},
                         {doc.blocks[1].children[0].id, 4},
                         {doc.blocks[2].children[0].id, 5},
                         {999999, std::nullopt}};
  for (const Where& x : where) EXPECT_EQ(editor::grid::item_containing(get().geometry().items, doc.blocks, x.block), x.row);
}

TEST_F(RowList, ABlockInATableCellMapsToTheTableRow) {
  open(ed_test::doc("T", {ed_test::para("a"), ed_test::table(2, 2)}));
  const auto& doc = core().document();
  const auto& t = *doc.blocks[1].kind.get_if<model::Table>();
  // The cell's block lives in the table's rows, not in a children list, so the lookup has to
  // search cells too. Header 0 and paragraph 1 put the table at row 2.
  EXPECT_EQ(editor::grid::item_containing(get().geometry().items, doc.blocks, t.rows[1][1].blocks[0].id), 2u);
}

TEST(RowKeys, FollowLengthNotCharacters) {
  std::unordered_map<model::BlockId, std::string> none;
  // Starts a new hash for each block, so a key depends on that block alone and not on earlier
  // calls.
  auto key = [&](const Block& b) {
    editor::render::RowHash h;
    editor::render::hash_block(b, none, h);
    return h.finish();
  };
  Block a = ed_test::para("abc");
  // Copied from the first block rather than built anew, so everything but the text stays equal and
  // the comparison isolates its length.
  Block same_length = a;
  same_length.text = model::RichText::plain("xyz");
  Block longer = a;
  longer.text = model::RichText::plain("abcd");
  EXPECT_EQ(key(a), key(same_length)) << "same byte length, same key";
  EXPECT_NE(key(a), key(longer));
  Block with_child = a;
  with_child.children = {ed_test::para("c")};
  with_child.folded = true;
  // The child's text grows from one byte to two while the parent's own text stays the same, so
  // only the child can make the keys differ.
  Block child_changed = with_child;
  child_changed.children[0].text = model::RichText::plain("cc");
  EXPECT_NE(key(with_child), key(child_changed)) << "a folded block's key covers its children";
}

}  // namespace rows_test
