// Marks over blocks and selections, colours with the memory of the last ones, block
// backgrounds, and callout styles with the remembered style in "emoji.json".
#include <fstream>
#include <sstream>

#include "editor/view/slash.h"
#include "fixture.h"

namespace ed_test {
namespace {

using editor::view::CalloutChange;
using editor::view::ColorRequest;

// The text is pushed with its marks into an empty paragraph, so the block is one bold run.
model::Block bold_para(const std::string& s) {
  model::Block b = para("");
  model::Marks m;
  m.bold = true;
  b.text.push(s, m);
  return b;
}

// Binary mode keeps the bytes as they are on disk, since the callout test compares them exactly. A
// file that cannot be opened reads as an empty string.
std::string read_file(const std::filesystem::path& p) {
  std::ifstream in(p, std::ios::binary);
  std::stringstream ss;
  ss << in.rdbuf();
  return ss.str();
}

// The selected blocks are mixed: plain, bold, plain. One press has to set the mark on all three
// rather than flip each, and only when all of them have it does the next press clear it.
TEST_F(EditorTest, BoldOverSelectedBlocksDecidesOverAllOfThem) {
  open(doc("T", {para("a"), bold_para("b"), para("c")}));
  // Both ends of a block selection belong to it, so this covers three blocks.
  update([&](Editor& e, Editor::Cx&) { e.edit().set_block_sel(editor::core::BlockSel{top(0), top(2)}); });
  keys("cmd-b");
  for (const auto& b : core().document().blocks) EXPECT_TRUE(b.text.marks_at(1).bold) << b.text.text;
  act([&](Editor& e, gui::Window&, Editor::Cx&) { EXPECT_TRUE(e.mark_active(editor::view::MARK_BOLD)); });
  keys("cmd-b");
  for (const auto& b : core().document().blocks) EXPECT_FALSE(b.text.marks_at(1).bold) << b.text.text;
  // Undoing the second press brings the bold back.
  keys("cmd-z");
  EXPECT_TRUE(core().document().blocks[0].text.marks_at(1).bold) << "one undo step";
}

// Both blocks with text are bold already. If the empty one were skipped, the key would clear them;
// because it counts as plain, the key sets the mark and "a" stays bold.
TEST_F(EditorTest, EmptyBlockDecidesByTheMarksAtItsStart) {
  model::Block empty_bold = para("");
  open(doc("T", {bold_para("a"), empty_bold, bold_para("c")}));
  update([&](Editor& e, Editor::Cx&) { e.edit().set_block_sel(editor::core::BlockSel{top(0), top(2)}); });
  keys("cmd-b");
  EXPECT_TRUE(core().document().blocks[0].text.marks_at(1).bold) << "the empty plain block asks for setting";
}

TEST_F(EditorTest, ItalicAtACollapsedCaretGoesToTheNextTypedText) {
  open(doc("T", {para("ab")}));
  caret(top(0), 1);
  keys("cmd-i");
  EXPECT_EQ(text_of(top(0)), "ab");
  // The mark waits for the next input, but is not yet reported as active at the caret.
  act([&](Editor& e, gui::Window&, Editor::Cx&) { EXPECT_FALSE(e.mark_active(editor::view::MARK_ITALIC)); });
  type("x");
  // The text is now "axb", and marks_at looks at the character before the offset: 2 asks about the
  // new "x", 1 about the old "a".
  EXPECT_TRUE(core().document().blocks[0].text.marks_at(2).italic);
  EXPECT_FALSE(core().document().blocks[0].text.marks_at(1).italic);
}

TEST_F(EditorTest, MarkActiveOverMixedText) {
  model::Block b = para("");
  model::Marks bold;
  bold.bold = true;
  b.text.push("bold", bold);
  b.text.push(" plain", {});
  open(doc("T", {b}));
  struct Case {
    size_t from, to;
    bool active;
  };
  // The text is "bold plain", with the mark on the bytes 0 to 4. The range 0 to 8 reaches into the
  // plain part and so counts as not active; at 2 to 2 nothing is selected, and the answer is no
  // even inside the bold word.
  for (const Case& c : {Case{0, 4, true}, Case{0, 8, false}, Case{2, 2, false}}) {
    select(top(0), c.from, top(0), c.to);
    act([&](Editor& e, gui::Window&, Editor::Cx&) { EXPECT_EQ(e.mark_active(editor::view::MARK_BOLD), c.active); });
  }
}

// With nothing remembered, the key stands for no text colour and a light yellow background. It
// therefore takes the red away instead of leaving it.
TEST_F(EditorTest, ApplyLastColourInAFreshEditor) {
  model::Block b = para("");
  model::Marks red;
  red.set_color("red");
  b.text.push("word", red);
  open(doc("T", {b}));
  select(top(0), 0, top(0), 4);
  keys("cmd-alt-h");
  model::Marks m = core().document().blocks[0].text.marks_at(2);
  EXPECT_FALSE(m.color());
  EXPECT_EQ(m.bg(), std::optional<std::string>("light-yellow"));
  // Text colour and background change together in one event.
  EXPECT_EQ(changed_events(), 1u);
}

TEST_F(EditorTest, ColoursAreWithheldInMarkdownDocuments) {
  open(doc("T", {para("word")}));
  update([&](Editor& e, Editor::Cx&) { e.settings().markdown = true; });
  select(top(0), 0, top(0), 4);
  keys("cmd-alt-h");
  act([&](Editor& e, gui::Window& win, Editor::Cx& cx) { e.apply_color(ColorRequest::set("red"), ColorRequest::leave(), win, cx); });
  // The marks equal a default value, so neither the key nor the direct call left a trace.
  EXPECT_EQ(core().document().blocks[0].text.marks_at(2), model::Marks{});
  EXPECT_EQ(changed_events(), 0u);
  // A request that was withheld must not become the remembered colour either.
  EXPECT_FALSE(get().last_colors().first);
  keys("cmd-b");
  EXPECT_TRUE(core().document().blocks[0].text.marks_at(2).bold) << "marks still work";
}

TEST_F(EditorTest, TheLastColoursAreRemembered) {
  open(doc("T", {para("one"), para("two")}));
  select(top(0), 0, top(0), 3);
  // Leaving the background alone also leaves its remembered value, so the second word gets red
  // together with the light yellow that a fresh editor starts from.
  act([&](Editor& e, gui::Window& win, Editor::Cx& cx) { e.apply_color(ColorRequest::set("red"), ColorRequest::leave(), win, cx); });
  select(top(1), 0, top(1), 3);
  keys("cmd-alt-h");
  model::Marks m = core().document().blocks[1].text.marks_at(1);
  EXPECT_EQ(m.color(), std::optional<std::string>("red"));
  EXPECT_EQ(m.bg(), std::optional<std::string>("light-yellow"));
  // Clearing is remembered as well: afterwards there is no last text colour.
  act([&](Editor& e, gui::Window& win, Editor::Cx& cx) { e.apply_color(ColorRequest::clear(), ColorRequest::leave(), win, cx); });
  EXPECT_FALSE(get().last_colors().first);
}

TEST_F(EditorTest, BlockBackgroundOutsideTheSelectionColoursOneBlock) {
  open(doc("T", {para("a"), para("b"), para("c")}));
  update([&](Editor& e, Editor::Cx&) { e.edit().set_block_sel(editor::core::BlockSel{top(0), top(1)}); });
  // The third block is not among the selected ones, so the call touches it alone. The later call
  // names a block inside the selection and so colours all of the selection.
  act([&](Editor& e, gui::Window& win, Editor::Cx& cx) { e.set_block_bg(top(2), "blue", win, cx); });
  EXPECT_FALSE(core().document().blocks[0].bg());
  EXPECT_EQ(core().document().blocks[2].bg(), std::optional<std::string>("blue"));
  act([&](Editor& e, gui::Window& win, Editor::Cx& cx) { e.set_block_bg(top(1), "red", win, cx); });
  EXPECT_EQ(core().document().blocks[0].bg(), std::optional<std::string>("red"));
  EXPECT_EQ(core().document().blocks[1].bg(), std::optional<std::string>("red"));
}

TEST_F(EditorTest, CalloutResetWritesTheRememberedStyle) {
  std::filesystem::path file = library.root / "emoji.json";
  {
    // The inner scope closes the stream, so the content is on disk before the editor reads it.
    std::ofstream out(file);
    out << R"({"frequently": {"+1": 3}, "last": "+1", "callout": {"emoji": "🐵"}})";
  }
  model::BlockKind::Callout c;
  c.emoji = "💡";
  c.bg = "light-blue";
  c.border = "blue";
  c.text_color = "red";
  open(doc("T", {of(K{c}, "", {para("inside")}), para("x")}));
  // A reset puts back the orange pair and drops the text colour, but the block keeps its own
  // emoji.
  act([&](Editor& e, gui::Window& win, Editor::Cx& cx) { e.set_callout(top(0), CalloutChange::reset(), win, cx); });
  const auto* k = core().document().blocks[0].kind.get_if<K::Callout>();
  EXPECT_EQ(k->bg, std::optional<std::string>("light-orange"));
  EXPECT_EQ(k->border, std::optional<std::string>("orange"));
  EXPECT_FALSE(k->text_color);
  EXPECT_EQ(k->emoji, "💡");
  // The file is rewritten whole with its other entries preserved. Its emoji is still the
  // remembered 🐵, not the 💡 of the block that was reset, since a reset chooses no emoji. The
  // comparison is exact, so indentation, key order and the missing final line break are all part
  // of the expectation.
  EXPECT_EQ(read_file(file),
            "{\n  \"frequently\": {\n    \"+1\": 3\n  },\n  \"last\": \"+1\",\n  \"callout\": {\n    \"bg\": "
            "\"light-orange\",\n    \"border\": \"orange\",\n    \"emoji\": \"🐵\"\n  }\n}");

  // The next callout takes the remembered style and emoji.
  auto next = get().new_callout_kind();
  EXPECT_EQ(next.get_if<K::Callout>()->bg, std::optional<std::string>("light-orange"));
  EXPECT_EQ(next.get_if<K::Callout>()->emoji, "🐵");

  // A theme sets background and border as a pair: "green" gives "light-green" here and the border
  // "green" that is checked below.
  act([&](Editor& e, gui::Window& win, Editor::Cx& cx) { e.set_callout(top(0), CalloutChange::theme("green"), win, cx); });
  EXPECT_EQ(core().document().blocks[0].kind.get_if<K::Callout>()->bg, std::optional<std::string>("light-green"));
  // Removing the background is a style of its own to remember. The default orange must not come
  // back for the next callout while a border is remembered.
  act([&](Editor& e, gui::Window& win, Editor::Cx& cx) { e.set_callout(top(0), CalloutChange::background(std::nullopt), win, cx); });
  next = get().new_callout_kind();
  EXPECT_FALSE(next.get_if<K::Callout>()->bg) << "a border without a background: no background";
  EXPECT_EQ(next.get_if<K::Callout>()->border, std::optional<std::string>("green"));

  // A block that is no callout (any more) changes nothing.
  std::string before = read_file(file);
  // The second block is a plain paragraph, so the file has to stay the same byte for byte.
  act([&](Editor& e, gui::Window& win, Editor::Cx& cx) { e.set_callout(top(1), CalloutChange::reset(), win, cx); });
  EXPECT_EQ(read_file(file), before);
}

// Without a stored record the style falls back to the orange pair. The emoji is not fixed in
// advance, so the test asks only that it comes from the list.
TEST_F(EditorTest, NewCalloutsWithoutARememberedStyle) {
  open(doc("T", {para("x")}));
  auto k = get().new_callout_kind();
  const auto* c = k.get_if<K::Callout>();
  ASSERT_TRUE(c);
  EXPECT_EQ(c->bg, std::optional<std::string>("light-orange"));
  EXPECT_EQ(c->border, std::optional<std::string>("orange"));
  EXPECT_FALSE(c->text_color);
  bool listed = false;
  for (const char* e : editor::menus::CALLOUT_EMOJI) listed = listed || c->emoji == e;
  EXPECT_TRUE(listed) << c->emoji;
}

TEST(EmojiRecord, ReadsStrictlyAndWritesItsOwnLayout) {
  struct Case {
    const char* text;
    bool ok;
  };
  // Null entries and unknown keys are accepted. A key given twice, a callout that is not an
  // object, a count that is text or negative, a top level that is not an object, and empty input
  // make the whole record invalid.
  for (const Case& c : {Case{R"({"frequently": null, "last": null, "x": 1})", true},
                        Case{R"({"callout": {"bg": "red"}, "callout": {}})", false},
                        Case{R"({"callout": []})", false}, Case{R"({"frequently": {"a": "1"}})", false},
                        Case{R"({"frequently": {"a": -1}})", false}, Case{"[]", false}, Case{"", false}}) {
    EXPECT_EQ(editor::emoji::parse(c.text).has_value(), c.ok) << c.text;
  }
  editor::emoji::State s;
  // The callout entry is written even when it is empty, while the other two are left out when they
  // are absent.
  EXPECT_EQ(editor::emoji::serialize(s), "{\n  \"callout\": {}\n}");
  // Present but empty differs from absent: now the key appears with an empty object, and the last
  // check shows that reading it back keeps the difference.
  s.frequently.emplace();
  EXPECT_EQ(editor::emoji::serialize(s), "{\n  \"frequently\": {},\n  \"callout\": {}\n}");
  EXPECT_EQ(editor::emoji::parse(editor::emoji::serialize(s)), s);
}

}  // namespace
}  // namespace ed_test
