/*
 * Checks how the editor core changes a document when text is typed, split, joined or deleted, by
 * building small documents, running a command and comparing the result. The table tests hand rows
 * to one runner, which builds a Core from marked text ("^" for the caret, "<" for the anchor),
 * runs the edit, compares a printed dump and the number of undo steps, then undoes. Separate tests
 * cover what a dump does not show, such as mark runs, pending marks, and joining of quick typing
 * under a fake clock. The last part applies seeded random commands to one rich document and checks
 * rules on undo, block ids and the selection after each step, then walks the whole history back
 * and forward.
 */
#include <gtest/gtest.h>

#include <functional>
#include <random>
#include <unordered_set>

#include "build.h"
#include "caret_doc.h"
#include "engine/core.h"

using namespace editor::core;
using namespace build;
using caret_doc::at;
using caret_doc::dump;
using caret_doc::make;

namespace typing_test {

using K = model::BlockKind;

// One row of a table test. run_cases undoes once at most, so the rows use 0 for "document
// unchanged" and 1 for "one undoable edit"; a row that expects more steps would need a different
// check.
struct Case {
  const char* name;
  // A function rather than a ready document, so the blocks are built only when the row runs and
  // the Core can take them over.
  std::function<model::Document()> doc;
  // Compared literally with the dump. The title stands before the bar and the blocks after it,
  // with children in square brackets and "~" after a folded block, so the caret position is part
  // of the expected result.
  const char* after;
  std::size_t steps;  // undo steps the edit adds
};

// Without a value the item has no number of its own and dumps as N"a"; with 3 it dumps as N3"a".
Block numbered(std::optional<uint32_t> seq, const std::string& s) { return of(K::Numbered{seq}, s); }
// Takes the block by value, so a temporary can be wrapped in place. Only the block itself is
// marked; its children keep their own flags.
Block folded(Block b) {
  b.folded = true;
  return b;
}
// Replaces the child list as a whole, so kids must hold all the children wanted.
Block heading_with(uint8_t level, const std::string& s, std::vector<Block> kids) {
  Block b = heading(level, s);
  b.children = std::move(kids);
  return b;
}

// Runs the edit on every case; an edit that changed something undoes to the
// document it started from.
void run_cases(const std::vector<Case>& cases, const std::function<void(Core&)>& edit) {
  for (const Case& k : cases) {
    // Puts the row's name into the failure messages, since the rows of a table share the same
    // assertion lines.
    SCOPED_TRACE(k.name);
    Core c = make(k.doc());
    // Taken before the edit because the Core is changed in place; it is what the undone document
    // is compared with.
    std::string before = caret_doc::shape(c);
    edit(c);
    EXPECT_EQ(dump(c), k.after);
    // Compares the whole stack size, not a difference, so this relies on a new Core starting with
    // an empty undo stack.
    EXPECT_EQ(c.undo_stack().size(), k.steps);
    if (k.steps > 0) {
      // A failed ASSERT leaves run_cases at once, so the rows after it do not run.
      ASSERT_TRUE(c.undo());
      EXPECT_EQ(caret_doc::shape(c), before);
    }
  }
}

// Rows cover where the new block goes and what kind it gets. Text behind the caret stays next to
// what it preceded: "ab^c" over child "k" puts "c" in as first child, above "k". A folded block
// hides its content, so the new block goes after that content instead. An explicit number stays
// with the first half of a split, as in N3"a" N"^b", but moves along with the text when the caret
// is at the start. The first row takes no step because an empty paragraph is already there to
// receive the caret.
TEST(Enter, Table) {
  std::vector<Case> cases = {
      {"title end, empty first paragraph", [] { return doc("T^", {para()}); }, R"(T | P"^")", 0},
      {"title middle", [] { return doc("Ti^tle", {para("x")}); }, R"(Ti | P"^tle" P"x")", 1},
      {"title end, first block has text", [] { return doc("T^", {para("x")}); }, R"(T | P"^" P"x")", 1},
      {"code keeps indentation", [] { return doc("T", {code("  if x^")}); }, R"(T | C"  if x\n  ^")", 1},
      {"code second line", [] { return doc("T", {code("a\n\tb^c")}); }, R"(T | C"a\n\tb\n\t^c")", 1},
      {"image", [] { return doc("T", {at(image())}); }, R"(T | I P"^")", 1},
      {"empty nested bullet outdents", [] { return doc("T", {bullet("a", {bullet("^")})}); },
       R"(T | B"a" B"^")", 1},
      {"empty top bullet becomes paragraph", [] { return doc("T", {bullet("^")}); }, R"(T | P"^")", 1},
      {"empty to-do becomes paragraph", [] { return doc("T", {todo("^", true)}); }, R"(T | P"^")", 1},
      {"empty last paragraph leaves quote", [] { return doc("T", {quote({para("a"), para("^")})}); },
       R"(T | Q[P"a"] P"^")", 1},
      {"empty sole paragraph stays in quote", [] { return doc("T", {quote({para("^")})}); },
       R"(T | Q[P"" P"^"])", 1},
      {"empty nested paragraph outdents", [] { return doc("T", {para("a", {para("^")})}); },
       R"(T | P"a" P"^")", 1},
      {"folded heading end", [] { return doc("T", {heading(1, "a^", true), para("hid"), heading(1, "b")}); },
       R"(T | H1"a"~ P"hid" H1"^" H1"b")", 1},
      {"heading end with children", [] { return doc("T", {heading_with(1, "a^", {para("k")})}); },
       R"(T | H1"a"[P"^" P"k"])", 1},
      {"heading end", [] { return doc("T", {heading(2, "a^")}); }, R"(T | H2"a" P"^")", 1},
      {"heading middle splits", [] { return doc("T", {heading(2, "ab^cd")}); }, R"(T | H2"ab" H2"^cd")", 1},
      {"heading start", [] { return doc("T", {heading(2, "^ab")}); }, R"(T | P"" H2"^ab")", 1},
      {"numbered heading splits with its flag", [] { return doc("T", {of(K::Heading{2, true}, "ab^cd")}); },
       R"(T | H2#"ab" H2#"^cd")", 1},
      {"folded numbered heading end", [] { return doc("T", {folded(of(K::Heading{2, true}, "a^")), para("h")}); },
       R"(T | H2#"a"~ P"h" H2"^")", 1},
      {"paragraph middle", [] { return doc("T", {para("ab^cd")}); }, R"(T | P"ab" P"^cd")", 1},
      {"paragraph start", [] { return doc("T", {para("^ab")}); }, R"(T | P"" P"^ab")", 1},
      {"empty top paragraph", [] { return doc("T", {para("^")}); }, R"(T | P"" P"^")", 1},
      {"numbered with number at end", [] { return doc("T", {numbered(3, "a^")}); }, R"(T | N3"a" N"^")", 1},
      {"numbered with number split", [] { return doc("T", {numbered(3, "a^b")}); }, R"(T | N3"a" N"^b")", 1},
      {"numbered start", [] { return doc("T", {numbered(3, "^a")}); }, R"(T | N"" N3"^a")", 1},
      {"done to-do at end", [] { return doc("T", {todo("a^", true)}); }, R"(T | X"a" T"^")", 1},
      {"bullet with children splits into first child",
       [] { return doc("T", {bullet("ab^c", {bullet("k")})}); }, R"(T | B"ab"[B"^c" B"k"])", 1},
      {"folded bullet goes after its children",
       [] { return doc("T", {folded(bullet("ab^", {bullet("k")}))}); }, R"(T | B"ab"~[B"k"] B"^")", 1},
      {"selection deleted first", [] { return doc("T", {para("a<b"), para("c^d")}); }, R"(T | P"a" P"^d")", 1},
  };
  run_cases(cases, [](Core& c) { c.enter(); });
}

// Most rows have the caret at offset 0, where one press undoes a single layer: a heading or bullet
// first turns into a paragraph, a nested paragraph first moves out, and only a plain top-level
// paragraph merges with the one before. Rows with 0 steps may still move the caret or select a
// table, as "x^" before P"y" shows for code. When the sole block merges into the title, an empty
// paragraph takes its place so the document keeps a block. The grapheme row removes the e and the
// two bytes after it in one press.
TEST(Backspace, AtBlockStartTable) {
  std::vector<Case> cases = {
      {"title start", [] { return doc("^T", {para("x")}); }, R"(^T | P"x")", 0},
      {"divider", [] { return doc("T", {at(divider()), para("x")}); }, R"(T | P"^x")", 1},
      {"heading", [] { return doc("T", {heading(1, "^a")}); }, R"(T | P"^a")", 1},
      {"bullet keeps children", [] { return doc("T", {bullet("^a", {para("k")})}); }, R"(T | P"^a"[P"k"])", 1},
      {"empty code", [] { return doc("T", {para("p"), code("^")}); }, R"(T | P"p" P"^")", 1},
      {"code with text", [] { return doc("T", {para("p"), code("^x")}); }, R"(T | P"p" C"^x")", 0},
      {"nested paragraph outdents", [] { return doc("T", {bullet("a", {para("^b"), para("c")})}); },
       R"(T | B"a" P"^b"[P"c"])", 1},
      {"first of callout moves out", [] { return doc("T", {callout({para("^a"), para("b")})}); },
       R"(T | P"^a" K[P"b"])", 1},
      {"sole child of quote moves out", [] { return doc("T", {quote({para("^a")})}); }, R"(T | P"^a")", 1},
      {"merges into previous", [] { return doc("T", {para("ab"), para("^cd", {para("k")})}); },
       R"(T | P"ab^cd"[P"k"])", 1},
      {"into code moves the caret only", [] { return doc("T", {code("x"), para("^y")}); },
       R"(T | C"x^" P"y")", 0},
      {"after divider removes it", [] { return doc("T", {divider(), para("^x")}); }, R"(T | P"^x")", 1},
      {"empty after divider", [] { return doc("T", {divider(), para("^")}); }, R"(T | D^)", 1},
      {"first block of a cell", [] { return doc("T", {table({{{para("a")}, {para("^b")}}})}); },
       R"(T | TB{P"a",P"^b"})", 0},
      {"empty first of cell with a second", [] { return doc("T", {table({{{para("a")}, {para("^"), para("b")}}})}); },
       R"(T | TB{P"a",P"^b"})", 1},
      {"empty sole block of a cell", [] { return doc("T", {table({{{para("a")}, {para("^")}}})}); },
       R"(T | TB{P"a",P"^"} #sel:TB)", 0},
      {"after a table", [] { return doc("T", {table({{{para("a")}}}), para("^x")}); },
       R"(T | TB{P"a"} P"^x" #sel:TB)", 0},
      {"empty after a table", [] { return doc("T", {table({{{para("a")}}}), para("^")}); },
       R"(T | TB{P"a^"} #sel:TB)", 1},
      {"first block into title", [] { return doc("T", {para("^ab")}); }, R"(T^ab | P"")", 1},
      {"in text removes a grapheme", [] { return doc("T", {para("ae\xCC\x81^z")}); }, R"(T | P"a^z")", 1},
      {"selection", [] { return doc("T", {para("a<b"), para("c^d")}); }, R"(T | P"a^d")", 1},
  };
  run_cases(cases, [](Core& c) { c.backspace(); });
}

// The mirror of Backspace, with limits at containers: a caret at the end of a cell does not pull
// in the next cell or the block after the table, and code is not joined with its neighbours. When
// a child joins its parent, its own children take its place: "a" over "b" (with child "g") and "c"
// becomes "ab" over "g" and "c", in that order. Joining the first block into the title lifts that
// block's children to the top level.
TEST(DeleteForward, Table) {
  std::vector<Case> cases = {
      {"inside text", [] { return doc("T", {para("a^bc")}); }, R"(T | P"a^c")", 1},
      {"joins next paragraph", [] { return doc("T", {para("ab^"), para("cd")}); }, R"(T | P"ab^cd")", 1},
      {"end of last cell", [] { return doc("T", {table({{{para("a")}, {para("b^")}}}), para("x")}); },
       R"(T | TB{P"a",P"b^"} P"x")", 0},
      {"end of last cell, table last", [] { return doc("T", {table({{{para("a")}, {para("b^")}}})}); },
       R"(T | TB{P"a",P"b^"})", 0},
      {"never joins cells", [] { return doc("T", {table({{{para("a^")}, {para("b")}}})}); },
       R"(T | TB{P"a^",P"b"})", 0},
      {"before code", [] { return doc("T", {para("a^"), code("x")}); }, R"(T | P"a^" C"x")", 0},
      {"end of code", [] { return doc("T", {code("x^"), para("y")}); }, R"(T | C"x^" P"y")", 0},
      {"before divider", [] { return doc("T", {para("a^"), divider(), para("z")}); }, R"(T | P"a^" P"z")", 1},
      {"on divider", [] { return doc("T", {at(divider()), para("x")}); }, R"(T | P"^x")", 1},
      {"empty paragraph before table", [] { return doc("T", {para("^"), table({{{para("a")}}})}); },
       R"(T | TB{P"^a"} #sel:TB)", 1},
      {"paragraph before table", [] { return doc("T", {para("x^"), table({{{para("a")}}})}); },
       R"(T | P"x^" TB{P"a"} #sel:TB)", 0},
      {"child joins its parent in place",
       [] { return doc("T", {para("a^", {para("b", {para("g")}), para("c")})}); },
       R"(T | P"a^b"[P"g" P"c"])", 1},
      {"end of title", [] { return doc("T^", {para("x", {para("k")})}); }, R"(T^x | P"k")", 1},
  };
  run_cases(cases, [](Core& c) { c.delete_forward(); });
}

// The joined block keeps the kind of the block where the selection starts. Children of that block
// lie inside the range and go, while children of the end block survive: "s" is removed and "e"
// ends up below the result, or after it as a sibling when the start is code or the title. Blocks
// hidden under a folded heading also survive, so "hid" remains although both headings around it
// are deleted.
TEST(DeleteSelection, AcrossBlocks) {
  std::vector<Case> cases = {
      {"paragraph into code keeps marks", [] { return doc("T", {para("a<b"), code("c^d")}); }, R"(T | P"a^d")", 1},
      {"code into paragraph", [] { return doc("T", {code("a<b"), para("c^d")}); }, R"(T | C"a^d")", 1},
      {"folded heading keeps hidden blocks",
       [] { return doc("T", {para("a<b"), heading(1, "h", true), para("hid"), heading(1, "x"), para("c^d")}); },
       R"(T | P"a^d" P"hid")", 1},
      {"end block children join the start block", [] { return doc("T", {para("a<b", {para("s")}), para("c^d", {para("e")})}); },
       R"(T | P"a^d"[P"e"])", 1},
      {"children of an end block after code", [] { return doc("T", {code("a<b"), para("c^d", {para("e")})}); },
       R"(T | C"a^d" P"e")", 1},
      {"from the title", [] { return doc("T<i", {para("c^d", {para("e")})}); }, R"(T^d | P"e")", 1},
      {"image to text", [] { return doc("T", {para("x"), caret_doc::anchor_at(image()), para("ab^c")}); }, R"(T | P"x" P"^c")", 1},
      {"collapsed", [] { return doc("T", {para("a^b")}); }, R"(T | P"a^b")", 0},
      {"same block", [] { return doc("T", {para("a<bc^d")}); }, R"(T | P"a^d")", 1},
  };
  run_cases(cases, [](Core& c) { c.delete_selection(); });
}

// Marks must not enter a code block with the tail of a deleted selection. With code first, the
// bold "e" joins "a" and has to come out plain; with the paragraph first, the result must stay a
// paragraph.
TEST(DeleteSelection, CodeTailIsPlain) {
  auto d = doc("T", {code("a<b"), para("cd^e")});
  // The range is longer than the text, so the "e" that survives the deletion is marked as well.
  d.blocks[1].text.update_marks(0, 6, [](model::Marks& m) { m.bold = true; });
  Core c = make(std::move(d));
  c.delete_selection();
  ASSERT_EQ(c.document().blocks.size(), 1u);
  EXPECT_EQ(c.document().blocks[0].text.text, "ae");
  // A single run shows that the tail has the same marks as the code text it joined; a leftover
  // bold would split it in two.
  EXPECT_EQ(c.document().blocks[0].text.runs.size(), 1u);
  EXPECT_FALSE(c.document().blocks[0].text.runs[0].marks.bold);

  auto d2 = doc("T", {para("a<b"), code("cd^e")});
  Core c2 = make(std::move(d2));
  c2.text_mut(c2.blocks()[0].id)->update_marks(0, 1, [](model::Marks& m) { m.italic = true; });
  c2.delete_selection();
  EXPECT_EQ(c2.document().blocks[0].text.text, "ae");
  EXPECT_EQ(c2.document().blocks[0].kind.tag(), model::BlockKind::Tag::Paragraph);
}

TEST(InsertText, PendingMarksOnce) {
  Core c = make(doc("T", {para("ab^")}));
  model::Marks bold;
  bold.bold = true;
  c.set_pending_marks(bold);
  c.insert_text("X");
  // The first insertion uses up the pending marks, so later typing has to find its marks in the
  // text itself.
  EXPECT_FALSE(c.pending_marks());
  // The next character takes the marks at the caret: those of "X".
  c.insert_text("y");
  const auto& runs = c.document().blocks[0].text.runs;
  // "ab" stays plain and "Xy" forms one bold run of length 2, so "y" extended the run of "X"
  // instead of opening its own.
  ASSERT_EQ(runs.size(), 2u);
  EXPECT_FALSE(runs[0].marks.bold);
  EXPECT_TRUE(runs[1].marks.bold);
  EXPECT_EQ(runs[1].len, 2u);
  EXPECT_EQ(dump(c), R"(T | P"abXy^")");
}

// Runs once with the caret in the title and once in a code block; both hold plain text only.
TEST(InsertText, TitleAndCodeStayPlain) {
  for (bool title : {true, false}) {
    Core c = make(title ? doc("T^", {para("x")}) : doc("T", {code("x^")}));
    model::Marks bold;
    bold.bold = true;
    c.set_pending_marks(bold);
    c.insert_text("y");
    // Looks the text up through the caret, so the same checks serve the title and the block.
    const model::RichText* t = c.text_of(c.selection().head.block);
    ASSERT_TRUE(t);
    EXPECT_EQ(t->runs.size(), 1u);
    EXPECT_FALSE(t->runs[0].marks.bold);
    // Pending marks are dropped even where they cannot apply; otherwise they would wait and style
    // text typed later in another block.
    EXPECT_FALSE(c.pending_marks());
  }
}

// Typed text inherits styles such as italic from the caret, but not an inline object, which
// belongs to its own place in the text.
TEST(InsertText, TakesMarksAtCaretNeverObjects) {
  auto d = doc("T", {para("ab^")});
  model::Marks obj;
  obj.set_object(model::Inline{model::InlineKind::Math{"x"}, "<m/>"});
  d.blocks[0].text.update_marks(0, 2, [](model::Marks& m) { m.italic = true; });
  Core c = make(std::move(d));
  c.insert_text("c");
  EXPECT_TRUE(c.document().blocks[0].text.runs.back().marks.italic);
  c.set_pending_marks(obj);  // a stray object in pending marks never spreads to typed text
  c.insert_text("d");
  for (const auto& r : c.document().blocks[0].text.runs) EXPECT_FALSE(r.marks.object());
}

// An image has no text to type into, so the text goes into a new paragraph directly behind it and
// the caret follows.
TEST(InsertText, OnImageMakesParagraphAfter) {
  Core c = make(doc("T", {at(image()), para("z")}));
  c.insert_text("hi");
  EXPECT_EQ(dump(c), R"(T | I P"hi^" P"z")");
}

// Opening a step discards what can be redone, so an insertion of nothing must return before that
// point.
TEST(InsertText, EmptyTextTakesNoStep) {
  Core c = make(doc("T", {para("a^")}));
  c.insert_text("x");
  // Moves the one step from the undo stack to the redo stack, which gives the empty insertion
  // something it could destroy.
  c.undo();
  ASSERT_EQ(c.redo_stack().size(), 1u);
  c.insert_text("");
  EXPECT_EQ(c.redo_stack().size(), 1u);
  EXPECT_TRUE(c.undo_stack().empty());
}

// Gaps of 300 keep "a", "b" and "c" in one step, while a gap of 700 before "d" opens a second.
// Enter then adds a third and "e" a fourth although the clock stands still, so a different command
// ends the run of typing whatever the time.
TEST(InsertText, CoalescesWhileTypingQuickly) {
  FakeClock clock;
  Core c = make(doc("T", {para("^"), para("other")}), clock.clock());
  c.insert_text("a");
  clock.advance(300);
  c.insert_text("b");
  clock.advance(300);
  c.insert_text("c");
  EXPECT_EQ(c.undo_stack().size(), 1u);
  clock.advance(700);
  c.insert_text("d");
  EXPECT_EQ(c.undo_stack().size(), 2u);
  c.enter();
  c.insert_text("e");
  EXPECT_EQ(c.undo_stack().size(), 4u);
}

// Replaces a range of one block by id, wherever the caret is. New text takes the marks of the text
// it replaces.
TEST(ReplaceInBlock, KeepsMarksAndClamps) {
  auto d = doc("T", {para("hello world")});
  d.blocks[0].text.update_marks(0, 5, [](model::Marks& m) { m.bold = true; });
  // Read before the document is moved into the Core; the test relies on the id staying the same
  // there.
  BlockId id = d.blocks[0].id;
  Core c = make(std::move(d));
  c.replace_in_block(id, 1, 3, "EE");
  EXPECT_EQ(c.document().blocks[0].text.text, "hEElo world");
  EXPECT_TRUE(c.document().blocks[0].text.runs[0].marks.bold);
  EXPECT_EQ(c.document().blocks[0].text.runs[0].len, 5u);
  // The caret lands behind the inserted text: start 1 plus two characters gives 3.
  EXPECT_EQ(c.selection().head, (Pos{id, 3}));
  // The end 999 is cut to the text length 11, so "world" from 6 on is replaced.
  c.replace_in_block(id, 6, 999, "W");
  EXPECT_EQ(c.document().blocks[0].text.text, "hEElo W");
  std::size_t steps = c.undo_stack().size();
  c.replace_in_block(id, 0, 1, "h");  // the same text: no step
  EXPECT_EQ(c.undo_stack().size(), steps);
  // No block has this id, and the call must leave the document as it is.
  c.replace_in_block(77777777, 0, 1, "x");
  EXPECT_EQ(c.document().blocks[0].text.text, "hEElo W");
}

// Spaces before the caret go together with the word in front of them, while the space before that
// word stays: "foo bar  " becomes "foo ". Punctuation counts as a word of its own, and at offset 0
// the command merges blocks as Backspace does.
TEST(DeleteWordBack, Table) {
  std::vector<Case> cases = {
      {"second word", [] { return doc("T", {para("foo bar^")}); }, R"(T | P"foo ^")", 1},
      {"trailing spaces go along", [] { return doc("T", {para("foo bar  ^")}); }, R"(T | P"foo ^")", 1},
      {"punctuation is a word", [] { return doc("T", {para("foo bar.^")}); }, R"(T | P"foo bar^")", 1},
      {"at start merges", [] { return doc("T", {para("x"), para("^foo")}); }, R"(T | P"x^foo")", 1},
  };
  run_cases(cases, [](Core& c) { c.delete_word_back(); });
}

TEST(DeleteToStart, RemovesToBlockStart) {
  Core c = make(doc("T", {para("x"), para("ab^cd")}));
  c.delete_to_start();
  EXPECT_EQ(dump(c), R"(T | P"x" P"^cd")");
  // The caret is now at offset 0 with nothing left to delete before it, so the second call merges
  // with the previous block.
  c.delete_to_start();
  EXPECT_EQ(dump(c), R"(T | P"x^cd")");
}

// Two deletions 100 apart share one undo step, just as quick typing does.
TEST(Backspace, GraphemesCoalesceAsDeleting) {
  FakeClock clock;
  Core c = make(doc("T", {para("abc^")}), clock.clock());
  c.backspace();
  clock.advance(100);
  c.backspace();
  EXPECT_EQ(c.undo_stack().size(), 1u);
  EXPECT_EQ(dump(c), R"(T | P"a^")");
}

TEST(Enter, StaleCaretChangesNothing) {
  Core c = make(doc("T", {para("a")}));
  // No block has this id, and collapse accepts it all the same, so each edit has to cope with a
  // caret that points nowhere.
  c.collapse(Pos{99999999, 3});
  c.enter();
  c.backspace();
  c.delete_forward();
  c.insert_text("x");
  EXPECT_EQ(c.document().blocks.size(), 1u);
  EXPECT_EQ(c.document().blocks[0].text.text, "a");
}


// ---- Seeded runs of mixed text edits ----

namespace random_edits {

using Ids = std::vector<BlockId>;

// Works on a copy. Fold state is left out of the comparisons because op 26 toggles folds, and the
// check after each op demands an unchanged document when no step was added.
model::Document without_folds(model::Document d) {
  unfold_all(d.blocks);
  return d;
}

// Mixes nested children, a folded heading with a hidden paragraph, containers, a table cell with
// two blocks, a grid, and blocks without text, so random positions reach the special cases of the
// edits.
model::Document start_doc() {
  model::FileBlock f{"path", "files/a.pdf", "a.pdf", model::FileView::Card};
  return doc("Title", {heading(1, "Intro"), para("alpha beta"), bullet("item", {para("kid one"), para("kid two")}),
                       image(), heading(2, "Sub", true), para("hidden"), heading(1, "Next"),
                       quote({para("quoted"), para("more")}), callout({para("note")}),
                       table({{{para("c00")}, {para("c01"), image()}}, {{para("c10")}, {para("c11")}}}),
                       grid({column(0.5f, {para("left")}), column(0.5f, {para("right")})}), todo("task", true),
                       of(K::Numbered{4}, "four"), code("int x;\n  y;"), divider(), of(model::BlockKind{f}),
                       para("end")});
}

// The parameter is the seed of the random generator, so a failing run can be repeated by its
// number.
class RandomTextEdits : public ::testing::TestWithParam<unsigned> {};

// Applies 300 random commands and checks after each that the change is covered by an undo step,
// that block ids are unique, and that the selection needs no repair. Afterwards it undoes and
// redoes the whole history.
TEST_P(RandomTextEdits, InvariantsHold) {
  std::mt19937 rng(GetParam());
  FakeClock clock;
  const model::Document original = start_doc();
  Core c(original, clock.clock());
  // Gives 0 to n - 1. n must not be 0, as n - 1 would wrap around, so a list that may be empty has
  // to be checked first.
  auto pick = [&](std::size_t n) { return std::uniform_int_distribution<std::size_t>(0, n - 1)(rng); };
  // Asks for the units anew on each call because edits add and remove blocks.
  auto any_stop = [&]() {
    auto us = c.units();
    return us[pick(us.size())].block;
  };
  // The offset, 0 to 11, may lie past the end of the text, so callers run fix_selection after
  // using it.
  auto place = [&]() { return Pos{any_stop(), pick(12)}; };
  // Inserts one byte per call, as if typed, and tries the shortcuts after each, because they look
  // at text that is already in the document.
  auto type = [&](std::string_view s) {
    for (char ch : s) {
      c.insert_text(std::string_view(&ch, 1));
      if (ch == '-') c.markdown_divider();
      // The chain stops at the first shortcut that applies, so a link is tried only when the space
      // completed neither a block shortcut nor a divider.
      if (ch == ' ') c.markdown_block_shortcut() || c.markdown_divider() || c.autolink();
      c.markdown_inline_shortcut();
    }
  };
  // Some pieces end in a space because type() tries the block shortcuts and links only on a space.
  const char* pieces[] = {"a", "xyz", " ", "e\xCC\x81", "\xF0\x9F\x98\x80", "# ", "- ", "1. ", "> ", "```c ",
                          "---", "*** ", "**b**", "$x$", "_i_ ", "`c`", "www.ab.cd ", "\xEF\xBF\xBC"};

  // Set once the undo stack comes within 8 of its limit. From then on the oldest steps may be
  // gone, so undoing everything need not reach the original document.
  bool trimmed = false;
  for (int step = 0; step < 300; ++step) {
    // 800 is more than the 700 that already separates steps in CoalescesWhileTypingQuickly. Within
    // one op the clock stands still, so the characters of a typed piece can still join.
    clock.advance(800);
    model::Document before = without_folds(c.document());
    std::size_t size_before = c.undo_stack().size();
    // Must equal the number of cases below, 0 to 28; a new case is not reached until this is
    // raised.
    std::size_t op = pick(29);
    // Used only in the failure messages, to show the document the op started from.
    std::string dbg_before = dump(c);
    switch (op) {
      case 0: type(pieces[pick(std::size(pieces))]); break;
      case 1: c.enter(); break;
      case 2: c.backspace(); break;
      case 3: c.delete_forward(); break;
      case 4: c.delete_word_back(); break;
      case 5: c.delete_to_start(); break;
      case 6: c.delete_selection(); break;
      case 7:
        c.toggle_mark([](const model::Marks& m) { return m.bold; }, [](model::Marks& m, bool v) { m.bold = v; });
        break;
      case 8: c.apply_marks([](model::Marks& m) { m.set_color("red"); }); break;
      case 9: c.insert_equation("e"); break;
      case 10: c.set_equation_source(c.selection().head.block, pick(12), "f" + std::to_string(pick(3))); break;
      case 11: {
        std::vector<const model::Block*> bs;
        all_blocks(c.document().blocks, bs);
        // Any block may be picked, not just a file. The pointers in bs are good only until the
        // document changes, so the list is gathered afresh for each op.
        c.file_to_inline(bs[pick(bs.size())]->id);
        break;
      }
      case 12: c.inline_to_file(c.selection().head.block, pick(12), model::FileView::Preview); break;
      case 13: c.paste_text(pick(2) ? "one\r\ntwo" : "solo\xEF\xBF\xBC"); break;
      case 14: c.paste_blocks(c.selected_blocks_content()); break;
      // Pastes content that can still be in the document, so the copies need new ids; the check
      // for duplicates below would catch a reused one.
      case 15: c.paste_markdown(pick(2) ? "# h\n- x\n\n| a | b |\n|---|---|\n| 1 | 2 |" : "*i* text"); break;
      case 16: {
        std::vector<model::Block> bs;
        bs.push_back(table({{{para("p")}, {para("q")}}}));
        if (pick(2)) bs.push_back(para("more"));
        c.paste_blocks(std::move(bs));
        break;
      }
      // A plain caret at a random place. Block and cell selections are cleared first so that they
      // do not outlive the move, and fix_selection then brings the offset into range.
      case 17:
        c.clear_block_sel();
        c.clear_cell_sel();
        c.set_head(place());
        c.set_anchor(c.selection().head);
        c.fix_selection();
        break;
      // Both ends are drawn independently, so the anchor may come after the head or lie in another
      // container, which fix_selection has to settle.
      case 18:
        c.clear_block_sel();
        c.clear_cell_sel();
        c.set_anchor(place());
        c.set_head(place());
        c.fix_selection();
        break;
      case 19: c.undo(); break;
      case 20: c.redo(); break;
      // The start, 0 to 5, can be greater than the end, 0 to 11, so reversed and overlong ranges
      // are tried too.
      case 21: c.replace_in_block(any_stop(), pick(6), pick(12), "R"); break;
      case 22: (void)c.selected_text(); break;
      case 23: c.paste_markdown("a\n\nb"); break;
      // Enter runs only if the shortcut did not apply; the comma expression gives the call a bool
      // value that the operator can take.
      case 24: c.markdown_enter_shortcut() || (c.enter(), true); break;
      case 25: c.insert_reminder(model::InlineReminder{1, 2, false, true}); break;
      case 26: {
        std::vector<const model::Block*> bs;
        all_blocks(c.document().blocks, bs);
        c.toggle_fold(bs[pick(bs.size())]->id);
        break;
      }
      case 27: {
        // A cell selection on some table, as a drag over cells makes it.
        std::vector<const model::Block*> bs;
        all_blocks(c.document().blocks, bs);
        std::vector<BlockId> tables;
        for (const auto* b : bs)
          if (b->kind.is<model::Table>()) tables.push_back(b->id);
        if (tables.empty()) break;
        // The four numbers run from 0 to 2 while the starting table has two rows of two cells, so
        // selections past the edge occur.
        c.select_cells(editor::table_ops::CellSel{tables[pick(tables.size())], pick(3), pick(3), pick(3), pick(3),
                                          static_cast<editor::table_ops::CellSelMode>(pick(3))});
        break;
      }
      case 28: {
        // Some block selected, as a click on a block handle does.
        c.select_block(any_stop());
        break;
      }
    }

    // Undo and redo are left out because they move along the history instead of adding to it, and
    // op 10 is exempt as well. An op may open several steps, but the one at index size_before is
    // the first: with 5 steps before and 8 after, entry 5 holds the state before the op. Close to
    // the limit the check stops, since dropping old steps would shift that index.
    if (op != 19 && op != 20 && op != 10 && size_before < MAX_UNDO - 8) {
      // Every change of the document opens an undo step holding the state
      // before it (the clock moves on far enough that no typing joins).
      if (c.undo_stack().size() == size_before) ASSERT_EQ(without_folds(c.document()), before) << "op " << op << " step " << step;
      else ASSERT_EQ(without_folds(c.undo_stack()[size_before]->document()), before) << "op " << op << " step " << step;
    }
    trimmed = trimmed || c.undo_stack().size() >= MAX_UNDO - 8;
    std::vector<const model::Block*> bs;
    all_blocks(c.document().blocks, bs);
    std::unordered_set<BlockId> seen;
    // insert reports false for an id already seen, which ends the test at the first duplicate.
    for (const auto* b : bs) ASSERT_TRUE(seen.insert(b->id).second) << "duplicate identity at step " << step;
    ASSERT_FALSE(c.document().blocks.empty());
    // Blocks and cells must not be selected at the same time.
    ASSERT_FALSE(c.selection().block_sel && c.selection().cell_sel);
    // Every edit leaves a caret that needs no repair once the editor view
    // has revealed it, as it does after each action.
    c.reveal_caret();
    // Copied before fix_selection runs, so any repair it makes shows up as a difference in the two
    // checks below.
    Pos a = c.selection().anchor, h = c.selection().head;
    c.fix_selection();
    ASSERT_EQ(c.selection().anchor, a) << "op " << op << " step " << step << "\n" << dbg_before << "\n" << dump(c) << " a=" << (a.block ? *a.block : 0) << ":" << a.offset;
    ASSERT_EQ(c.selection().head, h) << "op " << op << " step " << step << "\n" << dbg_before << "\n" << dump(c) << " h=" << (h.block ? *h.block : 0) << ":" << h.offset;
  }

  model::Document end = without_folds(c.document());
  // Fixed before the loop, because each undo shortens the stack. Redoing the same number of steps
  // leads back to this state and no further, even if the last op was an undo that left more to
  // redo.
  std::size_t steps = c.undo_stack().size();
  for (std::size_t i = 0; i < steps; ++i) ASSERT_TRUE(c.undo());
  // Undo is still run in full for a trimmed history; only the comparison with the starting
  // document is skipped.
  if (!trimmed) {
    EXPECT_EQ(without_folds(c.document()), without_folds(original));
  }
  for (std::size_t i = 0; i < steps; ++i) ASSERT_TRUE(c.redo());
  EXPECT_EQ(without_folds(c.document()), end);
}

// The upper bound is excluded, so the seeds are 1 to 40.
INSTANTIATE_TEST_SUITE_P(Seeds, RandomTextEdits, ::testing::Range(1u, 41u));

}  // namespace random_edits

}  // namespace typing_test
