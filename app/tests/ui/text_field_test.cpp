// The text field's model, editing and selection rules, and its keys, against a fake layout
// where geometry matters.
#include <gtest/gtest.h>

#include "ui/text_field.h"
#include "ui_test_util.h"

namespace {

using input::ByteRange;
using input::TextField;
using input::TextFieldEvent;
using Ev = TextFieldEvent;
using Cx = TextField::Cx;

// Captured before any test makes a field.
const uint64_t kFirstId = input::NEXT_ID.load();

// One single-line field in a fake app, with a log already subscribed to it. Keep t first: members
// are built top to bottom and destroyed in reverse, so the field and the subscription go while the
// app is still alive.
struct FieldFixture : ::testing::Test {
  gui::testing::TestApp t;
  gui::Entity<TextField> field = t.app().new_entity<TextField>([](auto& cx) { return TextField("搜索", cx.app()); });
  ui_test::EventLog log{t.app(), field};

  // Runs f inside an update of the field, then lets the queued work finish, so a test reads the
  // text and the log after both have settled.
  template <class F>
  void with(F&& f) {
    field.update(t.app(), [&](TextField& tf, Cx& cx) { f(tf, cx); });
    t.run_until_parked();
  }
  const TextField& f() { return field.read(t.app()); }
};

TEST(TextFieldIds, FirstFieldTakesTheTopOfTheRangeAndCountsUp) {
  // The largest uint64_t, 18446744073709551615, minus 1000000: counting up from here leaves about
  // a million ids before the counter would wrap to 0.
  EXPECT_EQ(kFirstId, 18'446'744'073'708'551'615ull);
  gui::testing::TestApp t;
  // Declarators are initialised left to right, so a takes its id before b does and the two must be
  // neighbours.
  uint64_t a = TextField("", t.app()).id, b = TextField("", t.app()).id;
  EXPECT_EQ(b, a + 1);
  // Not an equality, because tests that ran earlier in the same process may already have taken
  // ids.
  EXPECT_GE(a, kFirstId);
}

TEST_F(FieldFixture, ReplaceFiltersLineBreaksDigitsAndLimit) {
  struct Case {
    const char* name;
    bool multi_line, digits;
    // Empty means no limit. The limit applies to the text after the edit, so a selection frees its
    // room: with 2, typing "234" after "1" keeps just the 2, while typing "789" over a selected
    // "1" keeps 7 and 8.
    std::optional<size_t> max;
    std::string start;
    ByteRange sel;
    std::string typed;
    std::string want;
    // A byte offset, unlike the limit: "a😀😀" is three scalar values but 1 + 4 + 4 = 9 bytes.
    size_t caret;
  };
  // In a single-line field \r and \n each become a space, so "a\r\nb" grows to "a  b" with the
  // caret at 4. A multi-line field folds the pair into one \n, which puts the caret at 3.
  const Case cases[] = {
      {"crlf single", false, false, {}, "", {0, 0}, "a\r\nb", "a  b", 4},
      {"crlf multi", true, false, {}, "", {0, 0}, "a\r\nb", "a\nb", 3},
      {"lone cr single", false, false, {}, "", {0, 0}, "a\rb", "a b", 3},
      {"lone cr multi", true, false, {}, "", {0, 0}, "a\rb", "a\nb", 3},
      {"digits only", false, true, {}, "", {0, 0}, "12a3", "123", 3},
      {"full-width digits dropped", false, true, {}, "", {0, 0}, "1２3", "13", 2},
      {"limit cuts typing", false, false, 2, "1", {1, 1}, "234", "12", 2},
      {"limit over a selection", false, false, 2, "1", {0, 1}, "789", "78", 2},
      {"limit counts scalar values", false, false, 3, "a", {1, 1}, "😀😀😀", "a😀😀", 9},
      {"limit already reached", false, false, 1, "ab", {2, 2}, "c", "ab", 2},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The same field serves every row, so all three options are set again each time; one left out
    // would leak into the next row.
    with([&](TextField& tf, Cx& cx) {
      tf.multi_line = c.multi_line;
      tf.digits_only = c.digits;
      tf.max_chars = c.max;
      // The limit does not cut text set this way: the last row starts from "ab" under a limit of 1
      // and still expects "ab".
      tf.set_text(c.start, cx);
      // Must follow set_text, which leaves the caret at the end of the new text.
      tf.selection = c.sel;
    });
    // Drops what the setup emitted, so the comparison below sees the events of replace alone.
    log.take();
    with([&](TextField& tf, Cx& cx) { tf.replace(tf.selection, c.typed, cx); });
    EXPECT_EQ(f().text, c.want);
    EXPECT_EQ(f().selection, (ByteRange{c.caret, c.caret}));
    // Exactly one event per edit, even in the last row, where the limit rejects the typed letter
    // and the text stays as it was.
    EXPECT_EQ(log.take(), std::vector<Ev>{Ev::Changed});
  }
}

TEST_F(FieldFixture, PasteGoesThroughTheSameFilters) {
  t.clipboard().set_text("a\r\nb");
  with([](TextField& tf, Cx& cx) { tf.paste(cx); });
  EXPECT_EQ(f().text, "a  b");
  with([](TextField& tf, Cx& cx) {
    // Empties the field first; otherwise the second paste would land behind "a  b".
    tf.clear(cx);
    tf.digits_only = true;
  });
  t.clipboard().set_text("12a3");
  with([](TextField& tf, Cx& cx) { tf.paste(cx); });
  EXPECT_EQ(f().text, "123");
  // HTML alone, with no plain text beside it: its text, through the same filters.
  with([](TextField& tf, Cx& cx) {
    tf.clear(cx);
    tf.digits_only = false;
  });
  // The end of the first paragraph is a line break in the extracted text, and this single-line
  // field turns it into the space before "next".
  t.clipboard().set(gui::ClipboardItem{}, "<p><b>Plan</b> B</p><p>next</p>");
  with([](TextField& tf, Cx& cx) { tf.paste(cx); });
  EXPECT_EQ(f().text, "Plan B next");
  // Nothing on the clipboard: nothing happens.
  t.clipboard().clear();
  // Forgets the events of the earlier clears and pastes, so the empty log below speaks for the
  // last paste.
  log.take();
  with([](TextField& tf, Cx& cx) { tf.paste(cx); });
  EXPECT_EQ(f().text, "Plan B next");
  EXPECT_TRUE(log.take().empty());
}

TEST_F(FieldFixture, BackspaceAndDeleteTakeWholeGraphemeClusters) {
  // Clusters of 3, 8 and 18 bytes. A step by byte or by code point would leave a broken remainder
  // in each.
  const char* clusters[] = {
      "e\xCC\x81",                                      // e + combining acute
      "\xF0\x9F\x87\xA8\xF0\x9F\x87\xB3",               // a flag
      "\xF0\x9F\x91\xA8\xE2\x80\x8D\xF0\x9F\x91\xA9\xE2\x80\x8D\xF0\x9F\x91\xA7",  // a ZWJ family
  };
  for (const char* c : clusters) {
    SCOPED_TRACE(c);
    // The caret is at the end after set_text, so the cluster is what Backspace meets first.
    with([&](TextField& tf, Cx& cx) { tf.set_text(std::string("x") + c, cx); });
    with([](TextField& tf, Cx& cx) { tf.backspace(cx); });
    EXPECT_EQ(f().text, "x");
    with([&](TextField& tf, Cx& cx) {
      tf.set_text(std::string(c) + "y", cx);
      // Delete works forwards, so the caret has to stand in front of the cluster.
      tf.home(cx);
    });
    with([](TextField& tf, Cx& cx) { tf.del(cx); });
    EXPECT_EQ(f().text, "y");
  }
}

TEST_F(FieldFixture, BackspaceAndDeleteAtTheEdges) {
  // An empty field: only BackspaceEmpty.
  log.take();
  with([](TextField& tf, Cx& cx) { tf.backspace(cx); });
  EXPECT_EQ(log.take(), std::vector<Ev>{Ev::BackspaceEmpty});
  // At offset 0 and at the end: text unchanged, still Changed.
  with([](TextField& tf, Cx& cx) {
    tf.set_text("ab", cx);
    tf.home(cx);
  });
  log.take();
  with([](TextField& tf, Cx& cx) { tf.backspace(cx); });
  EXPECT_EQ(f().text, "ab");
  with([](TextField& tf, Cx& cx) {
    tf.end(cx);
    tf.del(cx);
  });
  EXPECT_EQ(f().text, "ab");
  // One event for the Backspace at 0 and one for the Delete at the end. Unlike in the empty field,
  // a key that removes nothing still reports Changed here.
  EXPECT_EQ(log.take(), (std::vector<Ev>{Ev::Changed, Ev::Changed}));
}

TEST_F(FieldFixture, CaretMovesSelectionAndEdgeEvents) {
  with([](TextField& tf, Cx& cx) {
    tf.set_text("abc", cx);
    tf.selection = {1, 2};
  });
  // Left and Right collapse a selection to its ends without moving further.
  with([](TextField& tf, Cx& cx) { tf.left(cx); });
  EXPECT_EQ(f().selection, (ByteRange{1, 1}));
  with([](TextField& tf, Cx& cx) {
    tf.selection = {1, 2};
    tf.right(cx);
  });
  EXPECT_EQ(f().selection, (ByteRange{2, 2}));
  log.take();
  // At the ends: the edge events, the caret stays.
  with([](TextField& tf, Cx& cx) {
    // Home and End themselves emit nothing: the log below holds two events for four moves.
    tf.home(cx);
    tf.left(cx);
    tf.end(cx);
    tf.right(cx);
  });
  EXPECT_EQ(f().selection, (ByteRange{3, 3}));
  EXPECT_EQ(log.take(), (std::vector<Ev>{Ev::LeftAtStart, Ev::RightAtEnd}));
  // Shift-Left from a caret reverses; Shift-Right past the anchor flips back.
  with([](TextField& tf, Cx& cx) {
    tf.selection = {2, 2};
    // The anchor stays at 2 and the moving end goes to 1. The range keeps its smaller offset
    // first, so reversed has to record that the moving end is the start.
    tf.select_left(cx);
  });
  EXPECT_EQ(f().selection, (ByteRange{1, 2}));
  EXPECT_TRUE(f().reversed);
  with([](TextField& tf, Cx& cx) {
    // From {1, 2} reversed, the first step closes the selection at the anchor 2 and the second
    // opens it to {2, 3} on the other side.
    tf.select_right(cx);
    tf.select_right(cx);
  });
  EXPECT_EQ(f().selection, (ByteRange{2, 3}));
  EXPECT_FALSE(f().reversed);
}

TEST_F(FieldFixture, CutCopyUseTheClipboardOnlyWithASelection) {
  with([](TextField& tf, Cx& cx) {
    tf.set_text("hello", cx);
    tf.selection = {1, 3};
    // Copy leaves the selection in place, which is why the cut below removes the same "el" without
    // selecting again.
    tf.copy(cx);
  });
  EXPECT_EQ(t.clipboard().contents()->text(), "el");
  with([](TextField& tf, Cx& cx) { tf.cut(cx); });
  EXPECT_EQ(f().text, "hlo");
  // A marker: if a cut without a selection wrote to the clipboard, even an empty string, this text
  // would be gone.
  t.clipboard().set_text("keep");
  with([](TextField& tf, Cx& cx) { tf.cut(cx); });  // a caret: nothing
  EXPECT_EQ(t.clipboard().contents()->text(), "keep");
  EXPECT_EQ(f().text, "hlo");
}

// Ten pixels per byte, ASCII only.
gui::WrappedLine mono(std::string text) {
  gui::WrappedLine w;
  w.line.text = text;
  w.line.layout.font_size = 13;
  w.line.layout.len = text.size();
  w.line.layout.width = 10.f * float(text.size());
  std::vector<gui::ShapedGlyph> glyphs;
  // Glyph i starts at 10 * i px and points at byte i. That holds for one-byte characters only,
  // hence ASCII.
  for (size_t i = 0; i < text.size(); ++i) glyphs.push_back(gui::ShapedGlyph{1, 10.f * float(i), 0, i, false});
  w.line.layout.runs.push_back(gui::ShapedRun{gui::FontId{}, std::move(glyphs)});
  return w;
}

// "abcd" and "efgh" on two 20 px rows at (100, 50).
input::FieldLayout two_rows() {
  input::FieldLayout l;
  l.bounds = gui::Bounds{{100, 50}, {200, 40}};
  l.line_height = 20;
  // The second line starts at byte 5 because the line break occupies byte 4.
  l.lines = {{0, mono("abcd")}, {5, mono("efgh")}};
  l.rows = {editor::text::Row{0, 4, 0, 0, 20, 0, 0, 0}, editor::text::Row{5, 9, 1, 20, 20, 0, 0, 0}};
  return l;
}

TEST_F(FieldFixture, GeometryFromTheLastLayout) {
  // Without a layout: offset 0, and Up/Down leave the caret alone.
  with([](TextField& tf, Cx& cx) {
    tf.multi_line = true;
    tf.set_text("abcd\nefgh", cx);
    tf.selection = {2, 2};
    tf.move_line(1, cx);
  });
  EXPECT_EQ(f().index_for({130, 60}), 0u);
  EXPECT_EQ(f().selection, (ByteRange{2, 2}));

  // Stands in for a paint: the layout is stored under the field's id, where hit tests and line
  // moves then find it.
  with([](TextField& tf, Cx&) { (*tf.layouts)[tf.id] = two_rows(); });
  struct Hit {
    gui::Point p;
    size_t want;
  };
  // x 127 is 27 px into the row, nearest to the boundary at 30, so offset 3, or 5 + 3 = 8 in the
  // second row. A y above or below the rows uses the nearest row, and an x outside a row gives
  // that row's start or end.
  const Hit hits[] = {{{127, 55}, 3}, {{127, 10}, 3}, {{127, 75}, 8}, {{127, 500}, 8}, {{90, 55}, 0}, {{900, 75}, 9}};
  for (const Hit& h : hits) EXPECT_EQ(f().index_for(h.p), h.want) << h.p;

  // Down keeps the horizontal position; past the last line goes to the end, above the first to 0.
  with([](TextField& tf, Cx& cx) { tf.move_line(1, cx); });
  EXPECT_EQ(f().selection, (ByteRange{7, 7}));
  with([](TextField& tf, Cx& cx) { tf.move_line(1, cx); });
  EXPECT_EQ(f().selection, (ByteRange{9, 9}));
  with([](TextField& tf, Cx& cx) {
    // The previous move ended at 9, so the caret is put back on column 2 before going up.
    tf.selection = {7, 7};
    tf.move_line(-1, cx);
  });
  EXPECT_EQ(f().selection, (ByteRange{2, 2}));
  with([](TextField& tf, Cx& cx) { tf.move_line(-1, cx); });
  EXPECT_EQ(f().selection, (ByteRange{0, 0}));
}

// "a😀b" is 1 + 4 + 1 = 6 bytes but 1 + 2 + 1 = 4 UTF-16 units. The ranges convert between the two
// counts and clamp an end that is too large.
TEST(TextFieldOffsets, Utf16RangesAndGraphemeSteps) {
  // Unit 2 lies between the two halves of the emoji's surrogate pair; it moves on to the emoji's
  // end, byte 5, so that no character is split.
  EXPECT_EQ(input::range8("a😀b", {2, 4}), (ByteRange{5, 6}));
  EXPECT_EQ(input::range8("a😀b", {1, 3}), (ByteRange{1, 5}));
  EXPECT_EQ(input::range8("a😀b", {0, 99}), (ByteRange{0, 6}));
  EXPECT_EQ(input::range16("a😀b", {0, 5}), (gui::Range16{0, 3}));
  EXPECT_EQ(input::range16("a😀b", {0, 99}), (gui::Range16{0, 4}));
  EXPECT_EQ(input::next("a😀b", 1), 5u);
  // At either end a step stays where it is, so callers need no bounds check of their own.
  EXPECT_EQ(input::next("ab", 2), 2u);
  EXPECT_EQ(input::prev("a😀b", 5), 1u);
  EXPECT_EQ(input::prev("ab", 0), 0u);
}

}  // namespace
