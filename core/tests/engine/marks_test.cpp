/*
 * Drives an editor core through its public edit calls and checks character marks and inline
 * objects such as equations, buttons, reminders, links and files. Documents are built from strings
 * in which `^` places the selection head and `<` the anchor, and results are read back through the
 * document, the typed getters and the undo stack. An inline object is one U+FFFC character whose
 * mark carries the object, so it takes three bytes of UTF-8 and the offsets here count bytes. Undo
 * stack sizes matter as much as content: a call that changes nothing must not record a step.
 */
#include <gtest/gtest.h>

#include "build.h"
#include "caret_doc.h"
#include "engine/core.h"

using namespace editor::core;
using namespace build;
using caret_doc::dump;
using caret_doc::make;
using model::InlineKind;
using model::Marks;

namespace {

// Toggling needs both halves of a mark: the reader decides whether the range already has it, and
// the writer then sets or clears it.
const Core::MarkReader kBold = [](const Marks& m) { return m.bold; };
const Core::MarkWriter kSetBold = [](Marks& m, bool v) { m.bold = v; };
const Core::MarkReader kItalic = [](const Marks& m) { return m.italic; };
const Core::MarkWriter kSetItalic = [](Marks& m, bool v) { m.italic = v; };

// Gives the object of the first run that carries one, or null when no run does, so callers assert
// on the result before dereferencing it.
const model::Inline* object_of(const model::Block& b) {
  for (const auto& r : b.text.runs)
    if (r.marks.object()) return r.marks.object();
  return nullptr;
}

// With no selection a toggle edits the pending marks for the next typed text, not the document.
// The second toggle has to read those pending marks; reading the text again would find it not bold
// and switch bold on twice.
TEST(ToggleMark, CollapsedTogglesPendingFromPending) {
  Core c = make(doc("T", {para("ab^")}));
  c.toggle_mark(kBold, kSetBold);
  ASSERT_TRUE(c.pending_marks());
  EXPECT_TRUE(c.pending_marks()->bold);
  c.toggle_mark(kBold, kSetBold);
  ASSERT_TRUE(c.pending_marks());
  // Pending marks are still present here but equal to the default, which differs from having none.
  EXPECT_EQ(*c.pending_marks(), Marks{});
  EXPECT_TRUE(c.undo_stack().empty());
  c.insert_text("c");
  // The typed "c" carries the same plain marks as "ab", so it joins that run instead of starting a
  // second one.
  EXPECT_EQ(c.document().blocks[0].text.runs.size(), 1u);
}

// The first toggle copies the marks at the caret and then changes one of them, so text typed after
// italic "ab" would be both bold and italic.
TEST(ToggleMark, StartsFromMarksAtCaret) {
  auto d = doc("T", {para("ab^")});
  d.blocks[0].text.update_marks(0, 2, [](Marks& m) { m.italic = true; });
  Core c = make(std::move(d));
  c.toggle_mark(kBold, kSetBold);
  ASSERT_TRUE(c.pending_marks());
  EXPECT_TRUE(c.pending_marks()->bold);
  EXPECT_TRUE(c.pending_marks()->italic);
}

// The selection runs from offset 1 of "abc" to offset 2 of "def", and only "b" starts out italic.
// A partly marked range is set first and cleared by the next toggle. The code block between must
// not count as unmarked text, or the second toggle would set italic again.
TEST(ToggleMark, MixedSelectionSetsThenClearsEverywhere) {
  auto d = doc("T", {para("a<bc"), code("code"), para("de^f")});
  d.blocks[0].text.update_marks(1, 2, [](Marks& m) { m.italic = true; });
  Core c = make(std::move(d));
  c.toggle_mark(kItalic, kSetItalic);
  EXPECT_EQ(c.undo_stack().size(), 1u);
  EXPECT_TRUE(c.document().blocks[0].text.all_marks(1, 3, kItalic));
  EXPECT_FALSE(c.document().blocks[0].text.all_marks(0, 1, kItalic));
  EXPECT_TRUE(c.document().blocks[2].text.all_marks(0, 2, kItalic));
  EXPECT_FALSE(c.document().blocks[2].text.all_marks(2, 3, kItalic));
  EXPECT_FALSE(c.document().blocks[1].text.all_marks(0, 4, kItalic));  // code takes no marks
  c.toggle_mark(kItalic, kSetItalic);
  for (const auto& b : c.document().blocks)
    for (const auto& r : b.text.runs) EXPECT_FALSE(r.marks.italic);
  EXPECT_EQ(c.undo_stack().size(), 2u);
  EXPECT_FALSE(c.pending_marks());
}

// The selection covers title and code text alone, neither of which takes marks. A single title run
// shows that the text was not even split at the anchor.
TEST(ToggleMark, TitleAndCodeOnlyChangeNothing) {
  Core c = make(doc("T<itle", {code("co^de")}));
  c.toggle_mark(kBold, kSetBold);
  c.apply_marks([](Marks& m) { m.set_color("red"); });
  EXPECT_TRUE(c.undo_stack().empty());
  EXPECT_EQ(c.document().title.runs.size(), 1u);
  EXPECT_FALSE(c.document().title.runs[0].marks.bold);
}

TEST(ApplyMarks, ColoursRangesAndSkipsNoChange) {
  Core c = make(doc("T", {para("a<b"), para("c^d")}));
  c.apply_marks([](Marks& m) { m.set_color("red"); });
  EXPECT_EQ(c.undo_stack().size(), 1u);
  // Colouring from offset 1 splits "ab" into a plain "a" and a red "b".
  EXPECT_EQ(c.document().blocks[0].text.runs.size(), 2u);
  EXPECT_EQ(c.document().blocks[0].text.runs[1].marks.color(), "red");
  EXPECT_EQ(c.document().blocks[1].text.runs[0].marks.color(), "red");
  c.undo();
  // Selects the same range again after the undo, so that the empty edit below has text to visit
  // while a redo entry is waiting.
  c.set_anchor(Pos{c.document().blocks[0].id, 1});
  c.set_head(Pos{c.document().blocks[1].id, 1});
  c.apply_marks([](Marks&) {});
  EXPECT_EQ(c.redo_stack().size(), 1u);  // nothing changed: redo survives
}

TEST(InsertObject, TakesSurroundingMarks) {
  auto d = doc("T", {para("ab^cd")});
  d.blocks[0].text.update_marks(0, 4, [](Marks& m) { m.bold = true; });
  BlockId id = d.blocks[0].id;
  Core c = make(std::move(d));
  auto at = c.insert_equation("x^2");
  ASSERT_TRUE(at);
  // The result is the block and the byte offset where the object starts. The caret ends up behind
  // its three bytes, at 2 + 3 = 5.
  EXPECT_EQ(*at, std::make_pair(id, std::size_t{2}));
  EXPECT_EQ(c.selection().head, (Pos{id, 5}));
  const model::Inline* obj = object_of(c.document().blocks[0]);
  ASSERT_TRUE(obj);
  EXPECT_EQ(obj->kind, InlineKind{InlineKind::Math{"x^2"}});
  EXPECT_FALSE(obj->xml.empty());
  // The object character inherits bold from the text around it, next to the mark that holds the
  // equation.
  EXPECT_TRUE(c.document().blocks[0].text.all_marks(2, 5, kBold));
  EXPECT_EQ(c.equation_source(id, 2), "x^2");
  EXPECT_EQ(c.equation_source(id, 4), "x^2");  // inside the character
  EXPECT_FALSE(c.equation_source(id, 1));
  EXPECT_FALSE(c.button_at(id, 2));
  EXPECT_EQ(c.undo_stack().size(), 1u);
  EXPECT_FALSE(c.last_checkpoint());
}

// Where objects are not allowed the insert returns nothing, yet the selected text is still
// deleted: "T<it^le" becomes "Tle" and "a<bc^d" becomes "ad".
TEST(InsertObject, NothingInTitleOrCodeButSelectionGoes) {
  for (bool title : {true, false}) {
    Core c = make(title ? doc("T<it^le", {para("p")}) : doc("T", {code("a<bc^d")}));
    EXPECT_FALSE(c.insert_doc_link(model::InlineDocLink{"id", "Doc"}));
    EXPECT_EQ(c.text_of(c.selection().head.block)->text, title ? "Tle" : "ad");
    EXPECT_EQ(c.text_of(c.selection().head.block)->text.find(model::OBJECT_CHAR), std::string::npos);
  }
  // With a bare caret there is nothing to delete either, so the refused insert leaves no undo
  // step.
  Core c = make(doc("T^", {para("p")}));
  EXPECT_FALSE(c.insert_button(model::InlineButton::make(model::ButtonAction::OpenLink)));
  EXPECT_TRUE(c.undo_stack().empty());
}

TEST(InsertObject, KindsReadBack) {
  Core c = make(doc("T", {para("^")}));
  BlockId id = c.document().blocks[0].id;
  model::InlineReminder r{1000, 500, true, false};
  auto btn = model::InlineButton::make(model::ButtonAction::FollowPage);
  ASSERT_TRUE(c.insert_reminder(r));
  ASSERT_TRUE(c.insert_button(btn));
  ASSERT_TRUE(c.insert_doc_link(model::InlineDocLink{"d1", "Other"}));
  // Three objects of three bytes each start at 0, 3 and 6. Offset 9 is the end of the text and
  // holds none, and an unknown block id also reads as empty.
  EXPECT_EQ(c.reminder_at(id, 0), r);
  EXPECT_EQ(c.button_at(id, 3), btn);
  EXPECT_EQ(c.doc_link_at(id, 6), (model::InlineDocLink{"d1", "Other"}));
  EXPECT_FALSE(c.doc_link_at(id, 9));
  EXPECT_FALSE(c.reminder_at(77777777, 0));
  EXPECT_EQ(c.undo_stack().size(), 3u);
}

// The paragraph holds formula "a" at bytes 0 to 3, a space at 3 and formula "b" from 4. Edits to
// both formulas share one undo step even though the clock moves on between them, and writing an
// equal source records nothing.
TEST(SetObject, SameValueNoStepAndFormulaEditsJoin) {
  FakeClock clock;
  Core c = make(doc("T", {para("^")}), clock.clock());
  BlockId id = c.document().blocks[0].id;
  c.insert_equation("a");
  c.insert_text(" ");
  c.insert_equation("b");
  std::size_t steps = c.undo_stack().size();
  c.set_equation_source(id, 0, "a");
  EXPECT_EQ(c.undo_stack().size(), steps);
  c.set_equation_source(id, 0, "a2");
  clock.advance(60'000);
  c.set_equation_source(id, 4, "b2");
  EXPECT_EQ(c.undo_stack().size(), steps + 1);
  EXPECT_EQ(c.equation_source(id, 0), "a2");
  EXPECT_EQ(c.equation_source(id, 4), "b2");
  // Remembered because undo moves the caret to the edited object, while redo has to bring it back
  // here.
  Pos caret = c.selection().head;
  c.undo();
  EXPECT_EQ(c.equation_source(id, 0), "a");
  EXPECT_EQ(c.equation_source(id, 4), "b");
  EXPECT_EQ(c.selection().head, (Pos{id, 0}));  // the undo step holds the caret on the object
  c.redo();
  EXPECT_EQ(c.selection().head, caret);
}

// "x" is at offset 0 and the formula at 1. The typed setters ignore an object of another kind,
// whereas `set_object` may replace it with a different kind, provided there is an object at the
// offset.
TEST(SetObject, WrongKindOrNoObjectDoesNothing) {
  Core c = make(doc("T", {para("x^")}));
  BlockId id = c.document().blocks[0].id;
  c.insert_equation("a");
  std::size_t steps = c.undo_stack().size();
  c.set_button(id, 1, model::InlineButton::make(model::ButtonAction::OpenLink));
  c.set_reminder(id, 1, model::InlineReminder{});
  c.set_object(id, 0, InlineKind{InlineKind::Math{"z"}});  // "x" carries no object
  EXPECT_EQ(c.undo_stack().size(), steps);
  // A different kind over a formula is a change.
  c.set_object(id, 1, InlineKind{model::InlineDocLink{"d", "t"}});
  EXPECT_EQ(c.undo_stack().size(), steps + 1);
  EXPECT_TRUE(c.doc_link_at(id, 1));
  EXPECT_FALSE(c.last_checkpoint());
}

TEST(SetObject, EqualNeighboursChangeOneByOne) {
  Core c = make(doc("T", {para("^")}));
  BlockId id = c.document().blocks[0].id;
  c.insert_equation("a");
  c.insert_equation("a");
  ASSERT_EQ(c.document().blocks[0].text.runs.size(), 1u);  // equal objects share one run
  // Both formulas sit in one run over bytes 0 to 6, so the edit at 3 has to split it and leave the
  // first three bytes alone.
  c.set_equation_source(id, 3, "b");
  EXPECT_EQ(c.equation_source(id, 0), "a");
  EXPECT_EQ(c.equation_source(id, 3), "b");
}

// Turning a file block into inline form keeps the block id, now on a paragraph holding just the
// object. Going back reuses that block when the object is its whole content, and makes a new block
// when other text is present.
TEST(FileInline, RoundTripInPlaceOrAfter) {
  model::FileBlock f{"path", "files/a.pdf", "a.pdf", model::FileView::Preview};
  auto d = doc("T", {para("x"), of(model::BlockKind{f}), para("z")});
  BlockId fid = d.blocks[1].id;
  Core c = make(std::move(d));
  c.set_block_sel(BlockSel{fid, fid});
  c.file_to_inline(fid);
  // The block selection is replaced by a caret behind the new object.
  EXPECT_FALSE(c.selection().block_sel);
  EXPECT_EQ(dump(c), "T | P\"x\" P\"\xEF\xBF\xBC^\" P\"z\"");
  auto inline_file = c.file_at(fid, 0);
  ASSERT_TRUE(inline_file);
  EXPECT_EQ(inline_file->src, f.src);
  EXPECT_EQ(inline_file->name, f.name);
  auto back = c.inline_to_file(fid, 0, model::FileView::Preview);
  EXPECT_EQ(back, fid);
  EXPECT_EQ(dump(c), R"(T | P"x" F^ P"z")");
  EXPECT_EQ(*c.block(fid)->kind.get_if<model::FileBlock>(), f);

  // With other text around it the file block goes after the paragraph.
  c.file_to_inline(fid);
  // The caret stands behind the object, so the paragraph now holds the object followed by "more"
  // and can no longer become the file block itself.
  c.insert_text("more");
  auto made = c.inline_to_file(fid, 0, model::FileView::Card);
  ASSERT_TRUE(made);
  EXPECT_NE(*made, fid);
  EXPECT_EQ(dump(c), R"(T | P"x" P"more" F^ P"z")");
  EXPECT_EQ(c.block(*made)->kind.get_if<model::FileBlock>()->view, model::FileView::Card);
  // The object has moved out of the paragraph, so a second conversion at the same offset finds
  // nothing.
  EXPECT_FALSE(c.inline_to_file(fid, 0, model::FileView::Card));
}

TEST(FileInline, SetFileView) {
  model::FileBlock f{"path", "a", "a", model::FileView::Card};
  auto d = doc("T", {of(model::BlockKind{f})});
  BlockId fid = d.blocks[0].id;
  Core c(std::move(d));
  // The block already has this view, so no undo step is recorded; the change to another view below
  // records one.
  c.set_file_view(fid, model::FileView::Card);
  EXPECT_TRUE(c.undo_stack().empty());
  c.set_file_view(fid, model::FileView::Preview);
  EXPECT_EQ(c.block(fid)->kind.get_if<model::FileBlock>()->view, model::FileView::Preview);
  EXPECT_EQ(c.undo_stack().size(), 1u);
}

TEST(Objects, BareObjectCharacterIsNoObject) {
  // The literal is split before "b" because a hex escape takes in as many hex digits as follow,
  // and "b" is one. The character here has no object mark, so getters return nothing and setters
  // leave the document alone.
  auto d = doc("T", {para("a\xEF\xBF\xBC" "b")});
  BlockId id = d.blocks[0].id;
  Core c(std::move(d));
  EXPECT_FALSE(c.equation_source(id, 1));
  EXPECT_FALSE(c.file_at(id, 1));
  c.set_equation_source(id, 1, "x");
  EXPECT_FALSE(c.inline_to_file(id, 1, model::FileView::Card));
  EXPECT_TRUE(c.undo_stack().empty());
}

}  // namespace
