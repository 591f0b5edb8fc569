/*
 * Checks what a selection copies and how pasted blocks, tables, plain text and Markdown land in a
 * document. Most tests follow one path: `make` takes the caret markers out of the texts and sets
 * the selection, a Core call does the copy or paste, and `dump` turns the result back into one
 * line that includes the caret. Undo depth, notices and block ids are not in that line, so they
 * are checked separately. Cell selections are set by hand, as no marker stands for them.
 */
#include <gtest/gtest.h>

#include <functional>
#include <set>

#include "build.h"
#include "caret_doc.h"
#include "engine/core.h"

using namespace editor::core;
using namespace build;
using caret_doc::at;
using caret_doc::dump;
using caret_doc::make;

namespace {

using K = model::BlockKind;
using editor::table_ops::CellSel;
using editor::table_ops::CellSelMode;
using Blocks = std::vector<model::Block>;

Block numbered(std::optional<uint32_t> seq, const std::string& s) { return of(K::Numbered{seq}, s); }

// The comma fold pushes the arguments from left to right and moves each one. An initializer list
// would copy the blocks.
template <class... B>
Blocks list(B... b) {
  Blocks out;
  (out.push_back(std::move(b)), ...);
  return out;
}

// Cell blocks count as well as children, so a reused id deep inside a pasted table is found too.
void collect_ids(const Blocks& blocks, std::set<BlockId>& out) {
  for (const Block& b : blocks) {
    out.insert(b.id);
    collect_ids(b.children, out);
    if (const auto* t = b.kind.get_if<model::Table>())
      for (const auto& row : t->rows)
        for (const auto& cell : row) collect_ids(cell.blocks, out);
  }
}

// ---- Copying ----

TEST(SelectedText, JoinsStopsWithLineFeeds) {
  // The image has no text and adds neither a piece nor a line feed. The empty paragraph does add
  // an empty piece, which is why two line feeds follow "one".
  Core c = make(doc("Ti<tle", {para("one"), image(), para(""), code("x\ny"), para("tw^o")}));
  EXPECT_EQ(c.selected_text(), "tle\none\n\nx\ny\ntw");
  // The head before the anchor gives the same text.
  const Pos was_anchor = c.selection().anchor;
  c.set_anchor(c.selection().head);
  c.set_head(was_anchor);
  EXPECT_EQ(c.selected_text(), "tle\none\n\nx\ny\ntw");
  // The anchor stands at offset 2, the end of "ab", so the first block gives nothing. An empty
  // piece at the start is dropped, unlike the empty paragraph in the middle above.
  Core empty_start = make(doc("T", {para("ab<"), para("c^d")}));
  EXPECT_EQ(empty_start.selected_text(), "c");  // no line feed before the first piece
  Core one = make(doc("T", {para("a<bc^d")}));
  EXPECT_EQ(one.selected_text(), "bc");
}

TEST(SelectedText, KeepsObjectCharacters) {
  Core c = make(doc("T", {para("a^")}));
  // The equation stands in the text as one object character, U+FFFC, which is three bytes in
  // UTF-8. Copying keeps it; pasting plain text drops it, as the PasteText tests show.
  c.insert_equation("x");
  c.set_anchor(Pos{c.selection().anchor.block, 0});
  EXPECT_EQ(c.selected_text(), "a\xEF\xBF\xBC");
}

TEST(SelectedBlocksContent, PartOfOneBlockIsAParagraph) {
  auto d = doc("T", {heading(1, "He<adi^ng"), para("x")});
  // The marks are set while the markers are still in the text. Bytes 0 to 4 are "He<a", so bold
  // covers "Hea" once `make` has removed the marker. The copied "adi" is then a bold "a" and a
  // plain "di", two runs.
  d.blocks[0].text.update_marks(0, 4, [](model::Marks& m) { m.bold = true; });
  Core c = make(std::move(d));
  Blocks got = c.selected_blocks_content();
  ASSERT_EQ(got.size(), 1u);
  EXPECT_EQ(got[0].kind.tag(), K::Tag::Paragraph);
  EXPECT_EQ(got[0].text.text, "adi");
  EXPECT_EQ(got[0].text.runs.size(), 2u);
  // A piece cut from a single block gets an id of its own, while a copy across blocks keeps the
  // ids, as the next test shows.
  EXPECT_NE(got[0].id, c.document().blocks[0].id);

  // Pasted into another block it joins that block's text.
  c.collapse(Pos{c.document().blocks[1].id, 1});
  c.paste_blocks(std::move(got));
  EXPECT_EQ(dump(c), R"(T | H1"Heading" P"xadi^")");
}

TEST(SelectedBlocksContent, AcrossBlocksKeepsIdsAndCuts) {
  Core c = make(doc("T", {para("ab<c"), para("mid", {para("kid")}), para("d^ef"), para("out")}));
  Blocks got = c.selected_blocks_content();
  ASSERT_EQ(got.size(), 3u);
  EXPECT_EQ(got[0].text.text, "c");
  EXPECT_EQ(got[1].text.text, "mid");
  ASSERT_EQ(got[1].children.size(), 1u);
  EXPECT_EQ(got[2].text.text, "d");
  // These are the ids of blocks still in the document. Handing out new ones is the task of
  // paste_blocks.
  for (std::size_t i = 0; i < 3; ++i) EXPECT_EQ(got[i].id, c.document().blocks[i].id);
}

TEST(SelectedBlocksContent, PrunesDescendantsAfterTheEnd) {
  // The selection ends at offset 1 of the first child. The parent loses its "a", "cd" is cut to
  // "c", and "after" goes although its parent stays.
  Core c = make(doc("T", {bullet("a<b", {bullet("c^d"), bullet("after")}), para("z")}));
  Blocks got = c.selected_blocks_content();
  ASSERT_EQ(got.size(), 1u);
  EXPECT_EQ(got[0].text.text, "b");
  ASSERT_EQ(got[0].children.size(), 1u);
  EXPECT_EQ(got[0].children[0].text.text, "c");
}

TEST(SelectedBlocksContent, TitleStartAndBlockSelection) {
  // The title is no block: its "tle" appears in selected_text and not in the copied blocks.
  Core c = make(doc("Ti<tle", {para("ab^c")}));
  Blocks got = c.selected_blocks_content();
  ASSERT_EQ(got.size(), 1u);
  EXPECT_EQ(got[0].text.text, "ab");
  EXPECT_EQ(c.selected_text(), "tle\nab");

  Core sel = make(doc("T", {para("a"), image(), para("c")}));
  // A block selection gives whole blocks, with both ends included and no text cut, wherever the
  // caret is.
  sel.set_block_sel(BlockSel{sel.document().blocks[0].id, sel.document().blocks[1].id});
  got = sel.selected_blocks_content();
  ASSERT_EQ(got.size(), 2u);
  EXPECT_EQ(got[0], sel.document().blocks[0]);
  EXPECT_EQ(got[1], sel.document().blocks[1]);

  // No range is selected here, yet a caret resting on a block without text copies that block.
  Core img = make(doc("T", {at(image())}));
  got = img.selected_blocks_content();
  ASSERT_EQ(got.size(), 1u);
  EXPECT_EQ(got[0], img.document().blocks[0]);
}

// ---- Pasting blocks ----

struct Case {
  const char* name;
  // Functions rather than values, so each case builds a new document and new blocks when its turn
  // comes.
  std::function<model::Document()> doc;
  std::function<Blocks()> pasted;
  const char* after;
  bool notice;
};

TEST(PasteBlocks, Table) {
  // A leading paragraph flows into the caret's text and a trailing one takes the text behind the
  // caret: "ab^cd" with X and Y gives "abX" and "Y^cd". If the end is an image or code, the rest
  // gets a block of its own kind, but a numbered item's rest loses its fixed number. The title
  // takes the first block's text with line feeds as spaces. Code takes everything as lines, with
  // two spaces for each level of nesting and a line for each table cell.
  std::vector<Case> cases = {
      {"paragraph joins", [] { return doc("T", {para("ab^cd")}); }, [] { return list(para("X")); },
       R"(T | P"abX^cd")", false},
      {"two paragraphs", [] { return doc("T", {para("ab^cd")}); }, [] { return list(para("X"), para("Y")); },
       R"(T | P"abX" P"Y^cd")", false},
      {"ends with an image in a bullet", [] { return doc("T", {bullet("ab^cd")}); },
       [] { return list(para("X"), image()); }, R"(T | B"abX" I^ B"cd")", false},
      {"ends with code", [] { return doc("T", {para("ab^cd")}); }, [] { return list(code("x")); },
       R"(T | P"ab" C"x^" P"cd")", false},
      {"heading into empty paragraph", [] { return doc("T", {para("^")}); },
       [] { return list(heading(1, "H"), para("p")); }, R"(T | H1"H" P"p^")", false},
      {"paragraph fills empty paragraph", [] { return doc("T", {para("^")}); },
       [] { return list(para("p"), heading(1, "H")); }, R"(T | P"p" H1"H^")", false},
      {"rest of a numbered item after an image", [] { return doc("T", {numbered(4, "a^b")}); },
       [] { return list(image()); }, R"(T | N4"a" I^ N"b")", false},
      {"into the title", [] { return doc("Ti^tle", {para("x")}); },
       [] { return list(para("a\nb"), heading(2, "H"), para("p")); }, R"(Tia btle | H2"H" P"p^" P"x")", false},
      {"one block into the title", [] { return doc("T^", {para("x")}); }, [] { return list(image()); },
       R"(T^ | P"x")", false},
      {"into code", [] { return doc("T", {code("<^")}); },
       [] { return list(para("a", {bullet("b\nc", {para("d")})}), table({{{para("t1")}, {para("t2")}}})); },
       R"(T | C"a\n  b\n  c\n    d\nt1\nt2^")", false},
      {"after an image", [] { return doc("T", {at(image()), para("z")}); },
       [] { return list(para("a"), para("b")); }, R"(T | I P"a" P"b^" P"z")", false},
      {"selection replaced", [] { return doc("T", {para("a<b"), para("c^d")}); }, [] { return list(para("X")); },
       R"(T | P"aX^d")", false},
      {"table with text into a cell", [] { return doc("T", {table({{{para("a^b")}}})}); },
       [] { return list(para("X"), table({{{para("t")}}}), para("Y")); }, R"(T | TB{P"aX" P"Y^b"})", true},
      {"only tables into a cell", [] { return doc("T", {table({{{para("a^")}}})}); },
       [] { return list(table({{{para("t")}}}), table({{{para("u")}}})); }, R"(T | TB{P"a^"})", true},
      {"table at top level", [] { return doc("T", {para("a^")}); }, [] { return list(table({{{para("t")}}})); },
       R"(T | P"a" TB{P"t^"})", false},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.name);
    Core c = make(k.doc());
    Blocks pasted = k.pasted();
    // The ids must be gathered before the call, since the blocks are moved into paste_blocks.
    std::set<BlockId> given;
    collect_ids(pasted, given);
    c.paste_blocks(std::move(pasted));
    EXPECT_EQ(dump(c), k.after);
    // Within a cell, tables pasted along with other blocks are left out and the notice says so,
    // while the paragraphs around them still go in. A table on its own fills cells instead, as the
    // PasteTable tests show.
    EXPECT_EQ(c.notice().has_value(), k.notice);
    if (k.notice) {
      EXPECT_EQ(*c.notice(), "当前位置不支持粘贴表格");
    }
    EXPECT_FALSE(c.last_checkpoint());
    // Pasted blocks come in with fresh identities.
    std::set<BlockId> now;
    // Copied blocks can carry the ids of their source. Pasting them unchanged could put one id
    // into the document twice, and a lookup by id would then reach only one of the two.
    collect_ids(c.document().blocks, now);
    for (BlockId id : given) EXPECT_FALSE(now.count(id)) << id;
  }
}

TEST(PasteBlocks, LeavesNoBlockOrCellSelection) {
  Core c = make(doc("T", {para("a^"), image(), table({{{para("x")}}})}));
  // The caret stays in "a" while the image is selected as a block. The paste goes to the caret and
  // leaves the image in place.
  c.set_block_sel(BlockSel{c.document().blocks[1].id, c.document().blocks[1].id});
  c.paste_blocks(list(para("p"), para("q")));
  EXPECT_FALSE(c.selection().block_sel);
  EXPECT_EQ(dump(c), R"(T | P"ap" P"q^" I TB{P"x"})");
  // The paste added one block, so the table has moved from index 2 to index 3.
  c.set_cell_sel(CellSel{c.document().blocks[3].id, 0, 0, 0, 0, CellSelMode::Rect});
  c.paste_text("r\ns");
  EXPECT_FALSE(c.selection().cell_sel);
}

TEST(PasteBlocks, OneUndoStepAndNothingForEmpty) {
  Core c = make(doc("T", {para("ab^")}));
  c.paste_blocks({});
  EXPECT_TRUE(c.undo_stack().empty());
  c.paste_blocks(list(para("x"), para("y")));
  EXPECT_EQ(c.undo_stack().size(), 1u);
  // One step back restores both the text and the caret at offset 2.
  c.undo();
  EXPECT_EQ(dump(c), R"(T | P"ab^")");
}

// ---- Tables into cells ----

Block grid_table(std::size_t rows, std::size_t cols, const std::string& tag) {
  // Each text is the tag, the row and the column run together: "t01" is row 0, column 1. With more
  // than ten rows and columns texts can repeat, as row 1, column 11 and row 11, column 1 both give
  // "t111".
  std::vector<std::vector<Blocks>> cells(rows);
  for (std::size_t r = 0; r < rows; ++r)
    for (std::size_t c = 0; c < cols; ++c) cells[r].push_back(list(para(tag + std::to_string(r) + std::to_string(c))));
  return table(std::move(cells));
}

TEST(PasteTable, FillsFromCaretCellAndGrows) {
  Block target = grid_table(2, 2, "t");
  // The marker goes into the last cell by hand, because grid_table places none.
  target.kind.get_if<model::Table>()->rows[1][1].blocks[0].text = model::RichText::plain("t11^");
  Core c = make(doc("T", {std::move(target)}));
  BlockId tid = c.document().blocks[0].id;
  Block src = grid_table(2, 2, "p");
  src.kind.get_if<model::Table>()->rows[0][1].bg = "red";
  // The empty paragraphs around the table do not stop it from filling cells.
  c.paste_blocks(list(para(), std::move(src), para()));
  // Two rows and columns starting at cell 1,1 reach index 2, so the table grows from 2 by 2 to 3
  // by 3. New cells that the source does not cover get an empty paragraph.
  EXPECT_EQ(dump(c), R"(T | TB{P"t00",P"t01",P"";P"t10",P"^p00",P"p01";P"",P"p10",P"p11"})");
  const model::Table* t = c.document().blocks[0].kind.get_if<model::Table>();
  EXPECT_EQ(t->widths.size(), 3u);
  EXPECT_EQ(t->rows[1][2].bg, "red");
  ASSERT_TRUE(c.selection().cell_sel);
  EXPECT_EQ(*c.selection().cell_sel, (CellSel{tid, 1, 1, 2, 2, CellSelMode::Rect}));
  EXPECT_FALSE(c.notice());
  EXPECT_EQ(c.undo_stack().size(), 1u);
  c.undo();
  EXPECT_EQ(c.document().blocks[0].kind.get_if<model::Table>()->widths.size(), 2u);
}

TEST(PasteTable, FromCellSelectionTopLeft) {
  Core c = make(doc("T", {grid_table(3, 3, "t"), para("out^")}));
  BlockId tid = c.document().blocks[0].id;
  // The corners are given in reverse. The paste starts at the smaller row and column, 1,1, and
  // ignores the caret in "out".
  c.set_cell_sel(CellSel{tid, 2, 2, 1, 1, CellSelMode::Rect});
  c.paste_blocks(list(grid_table(1, 1, "p")));
  const model::Table* t = c.document().blocks[0].kind.get_if<model::Table>();
  EXPECT_EQ(t->rows[1][1].blocks[0].text.text, "p00");
  EXPECT_EQ(t->rows.size(), 3u);
  EXPECT_EQ(*c.selection().cell_sel, (CellSel{tid, 1, 1, 1, 1, CellSelMode::Rect}));
  EXPECT_EQ(c.selection().head, (Pos{t->rows[1][1].blocks[0].id, 0}));

  // Whole columns start at row 0.
  c.set_cell_sel(CellSel{tid, 2, 2, 2, 2, CellSelMode::Cols});
  // The selection names row 2, but in Cols mode that row does not count and the text lands in row
  // 0.
  c.paste_blocks(list(grid_table(1, 1, "q")));
  EXPECT_EQ(c.document().blocks[0].kind.get_if<model::Table>()->rows[0][2].blocks[0].text.text, "q00");
}

TEST(PasteTable, GridBeyondTheTableBoundIsRefused) {
  Core c = make(doc("T", {grid_table(400, 1, "t")}));
  c.collapse(Pos{c.document().blocks[0].kind.get_if<model::Table>()->rows[0][0].blocks[0].id, 0});
  // 400 rows by 300 columns would pass the bound of cells a table may hold.
  c.paste_blocks(list(grid_table(1, 300, "p")));
  // The refusal comes before any change: the column is still alone and there is no step to undo.
  EXPECT_EQ(c.document().blocks[0].kind.get_if<model::Table>()->widths.size(), 1u);
  EXPECT_TRUE(c.undo_stack().empty());
}

// ---- Plain text and Markdown ----

TEST(PasteText, LinesBecomeParagraphs) {
  Core c = make(doc("T", {para("ab^cd")}));
  // A carriage return with its line feed is one break. Counting it as two would put an empty
  // paragraph between X and Y.
  c.paste_text("X\r\nY\rZ");
  EXPECT_EQ(dump(c), R"(T | P"abX" P"Y" P"Z^cd")");
}

TEST(PasteText, OneLineIsItsOwnUndoStep) {
  FakeClock clock;
  // The clock stands still during the test, so passing time cannot be what keeps the three edits
  // apart.
  Core c = make(doc("T", {para("^")}), clock.clock());
  c.insert_text("a");
  c.paste_text("bc");
  c.insert_text("d");
  EXPECT_EQ(dump(c), R"(T | P"abcd^")");
  EXPECT_EQ(c.undo_stack().size(), 3u);
  // The two undos take out "d" and then "bc", which shows that the paste merged with neither the
  // typing before it nor after it.
  c.undo();
  c.undo();
  EXPECT_EQ(dump(c), R"(T | P"a^")");
}

TEST(PasteText, CodeTakesLinesAndObjectCharactersGo) {
  Core c = make(doc("T", {code("^")}));
  c.paste_text("a\xEF\xBF\xBC\r\nb");
  EXPECT_EQ(dump(c), R"(T | C"a\nb^")");
  EXPECT_EQ(c.undo_stack().size(), 1u);
  Core p = make(doc("T", {para("^")}));
  p.paste_text("\xEF\xBF\xBCx\xEF\xBF\xBC");
  EXPECT_EQ(dump(p), R"(T | P"x^")");
  // The marks are checked too, as a run must not claim an object when its character is gone.
  for (const auto& r : p.document().blocks[0].text.runs) EXPECT_FALSE(r.marks.object());
}

TEST(PasteMarkdown, OptionsFromTheCaretBlock) {
  // In an empty bulleted item a bullet line is no new list.
  Core c = make(doc("T", {bullet("^")}));
  c.paste_markdown("- a\n- b");
  // Only the first item is pinned down; the number of blocks is left open.
  ASSERT_GE(c.document().blocks.size(), 1u);
  EXPECT_EQ(c.document().blocks[0].kind.tag(), K::Tag::Bulleted);
  EXPECT_EQ(c.document().blocks[0].text.text, "- a");

  Core p = make(doc("T", {para("^")}));
  p.paste_markdown("# H\n- a");
  EXPECT_EQ(dump(p), R"(T | H1"H" B"a^")");
}

TEST(PasteMarkdown, LineByLineInText) {
  Core c = make(doc("T", {para("x^")}));
  // In a block that already has text, line markers such as "#" and "-" stay as characters, while
  // inline marks are still converted.
  c.paste_markdown("# **b** c\n- d");
  EXPECT_EQ(dump(c), R"(T | P"x# b c" P"- d^")");
  // In "x# b c" the letter b is byte 3.
  EXPECT_TRUE(c.document().blocks[0].text.all_marks(3, 4, [](const model::Marks& m) { return m.bold; }));
}

TEST(PasteMarkdown, TitleAndCodeTakePlainText) {
  Core c = make(doc("T^", {para("x")}));
  c.paste_markdown("**a**");
  EXPECT_EQ(c.document().title.text, "T**a**");
  Core k = make(doc("T", {code("^")}));
  // The literal is split because a hex escape takes in every hex digit that follows, and "b" is
  // one.
  k.paste_markdown("# a\n\xEF\xBF\xBC" "b");
  EXPECT_EQ(dump(k), R"(T | C"# a\nb^")");
}

TEST(PasteMarkdown, EmptyConversionFallsBackToText) {
  Core c = make(doc("T", {para("^")}));
  // Without the object character only line feeds are left, which Markdown turns into no blocks.
  // The text path still pastes them as empty paragraphs.
  c.paste_markdown("\n\xEF\xBF\xBC\n");
  EXPECT_EQ(dump(c), R"(T | P"" P"^")");
}

TEST(CaretToEndOf, LastStopInside) {
  // The target is the last caret stop within the block: the end of "bc" in the quote, the image in
  // the table's last cell, and the lone image itself.
  Core c = make(doc("T", {quote({para("a"), para("bc")}), table({{{para("x")}, {image()}}}), image()}));
  c.caret_to_end_of(c.document().blocks[0].id);
  EXPECT_EQ(dump(c), R"(T | Q[P"a" P"bc^"] TB{P"x",I} I)");
  c.caret_to_end_of(c.document().blocks[1].id);
  EXPECT_EQ(dump(c), R"(T | Q[P"a" P"bc"] TB{P"x",I^} I)");
  c.caret_to_end_of(c.document().blocks[2].id);
  EXPECT_EQ(dump(c), R"(T | Q[P"a" P"bc"] TB{P"x",I} I^)");
}

TEST(CaretToEndOf, FoldedAwayContentStillTakesTheCaret) {
  // A table pasted under a folded heading has no caret stop yet; the caret
  // goes into its last cell, never onto the table itself.
  Core c = make(doc("T", {heading(1, "a^", true), para("hid")}));
  c.paste_blocks(list(table({{{para("t1")}, {para("t2")}}})));
  const model::Table* t = c.document().blocks[1].kind.get_if<model::Table>();
  ASSERT_TRUE(t);
  // Offset 2 is the end of "t2" in the last cell.
  EXPECT_EQ(c.selection().head, (Pos{t->rows[0][1].blocks[0].id, 2}));
  c.reveal_caret();
  EXPECT_FALSE(c.document().blocks[0].folded);
  // With the fold open the cell is a visible stop, so fix_selection has no reason to move the
  // head.
  Pos before = c.selection().head;
  c.fix_selection();
  EXPECT_EQ(c.selection().head, before);
}

}  // namespace
