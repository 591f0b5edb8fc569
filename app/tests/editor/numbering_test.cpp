// The ordered-number menu: typed numbers in the three styles, which choices react, filling
// the number field, and applying a number.
#include "editor/view/numbering.h"
#include "fixture.h"
#include "ui/text_field.h"

namespace ed_test {
namespace numbering_test {

using editor::numbering::parse_number;
namespace numbering = editor::numbering;

// The depth picks the style by its remainder on division by three: 0 is decimal, 1 is letters, 2
// is roman. So "c" at depth 4 reads as the letter 3 and "i" at depth 5 as the roman 1. Letters
// count without a zero digit: "aa" is 26 + 1 = 27 and "zz" is 26 * 26 + 26 = 702.
TEST(ParseNumber, ThreeStylesAndTheirBounds) {
  struct Case {
    const char* text;
    uint64_t depth;
    std::optional<uint32_t> want;
  };
  // The cases hold raw pointers into these two strings, so both must outlive the table. Thirty z's
  // go far past 32 bits, and forty m's are refused although four give 4000.
  const std::string zs(30, 'z'), ms(40, 'm');
  std::vector<Case> cases = {
      {"12", 0, 12},          {" 7\u3000", 0, 7},   {"007", 0, 7},     {"4294967295", 0, 4294967295u},
      {"0", 0, {}},           {"1.5", 0, {}},       {"+3", 0, {}},     {"a", 0, {}},
      {"4294967296", 0, {}},  {"", 0, {}},          {"a", 1, 1},       {"z", 1, 26},
      {"aa", 1, 27},          {"AB", 1, 28},        {"zz", 1, 702},    {"aaa", 1, 703},
      {"a1", 1, {}},          {zs.c_str(), 1, {}},  {"iv", 2, 4},      {"IV", 2, 4},
      {"mmmm", 2, 4000},      {"xlix", 2, 49},      {"mcmxc", 2, 1990}, {"iiii", 2, {}},
      {"il", 2, {}},          {"vx", 2, {}},        {"i", 5, 1},       {"c", 4, 3},
      {ms.c_str(), 2, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.text) + " at depth " + std::to_string(c.depth));
    EXPECT_EQ(parse_number(c.text, c.depth), c.want);
  }
}

class Numbering : public EditorTest {
 protected:
  void open_menu(BlockId b, uint64_t depth) {
    act([&](Editor& e, gui::Window& w, Editor::Cx& cx) { numbering::open_menu(e, b, depth, {200, 100}, w, cx); });
  }
  // Row 0 continues the list before, row 2 opens the number field. Asking each row anew reads the
  // state for the block whose menu was opened last.
  std::vector<bool> enabled() {
    std::vector<bool> v;
    for (size_t r = 0; r < 3; ++r) v.push_back(numbering::row_enabled(get(), r));
    return v;
  }
  void choose(size_t row) {
    act([&](Editor& e, gui::Window& w, Editor::Cx& cx) { numbering::choose(e, row, w, cx); });
  }
  void set_field(const std::string& s) {
    // The text goes straight into the field without key events, so nothing is applied until a
    // submit follows.
    editor::numbering::number_field(get()).update(t.app(), [&](input::TextField& f, input::TextField::Cx& fcx) { f.set_text(s, fcx); });
  }
  void submit() {
    act([&](Editor& e, gui::Window& w, Editor::Cx& cx) { numbering::submit_ordered_number(e, w, cx); });
  }
  // Gives nullopt when the core has no number options for the block, so a comparison with a plain
  // number then fails instead of crashing.
  std::optional<uint32_t> number(BlockId b) {
    auto o = core().ordered_number_options(b);
    return o ? std::optional<uint32_t>(o->number) : std::nullopt;
  }
};

TEST_F(Numbering, ChoicesAndTheTypedNumber) {
  open(doc("T", {of(K::Numbered{}, "a"), of(K::Numbered{}, "b"), of(K::Numbered{}, "c"), para("p"),
                 of(K::Numbered{}, "x"), of(K::Numbered{}, "y")}));
  open_menu(top(0), 0);
  EXPECT_EQ(enabled(), (std::vector<bool>{false, false, true})) << "the first item may only change its number";
  EXPECT_TRUE(get().interaction().toolbar_hidden);
  // The helper opens at y = 100 and the menu lands 16 px lower, with x unchanged.
  EXPECT_EQ(get().menus().menu()->at, (gui::Point{200, 116}));

  // Continue across the paragraph: the second list counts on from 4.
  open_menu(top(4), 0);
  EXPECT_EQ(enabled(), (std::vector<bool>{true, false, true})) << "it shows 1 and may continue from 4";
  choose(1);  // disabled: nothing
  EXPECT_TRUE(get().menus().menu());
  choose(0);
  EXPECT_FALSE(get().menus().menu());
  EXPECT_EQ(number(top(4)), 4u);
  // Only the first item of the second list was chosen for; the one after it counts on from 4.
  EXPECT_EQ(number(top(5)), 5u);
  EXPECT_TRUE(get().focused(w->window()));
}

TEST_F(Numbering, ChangeNumberFillsTheFieldInTheItemsStyle) {
  // Nesting under a bullet puts the numbers at depth 1, the letter style, so the third item's
  // field reads "c".
  model::Block list = of(K::Bulleted{}, "top", {of(K::Numbered{}, "1"), of(K::Numbered{}, "2"), of(K::Numbered{}, "3")});
  open(doc("T", {list}));
  BlockId third = core().document().blocks[0].children[2].id;
  open_menu(third, 1);
  choose(2);
  ASSERT_TRUE(get().menus().menu());
  EXPECT_EQ(get().menus().menu()->sub, 1u);
  const input::TextField& f = editor::numbering::number_field(get()).read(t.app());
  EXPECT_EQ(f.text, "c");
  // The whole text is selected, one byte here, so typing replaces it.
  EXPECT_EQ(f.selection, (input::ByteRange{0, 1}));
  EXPECT_TRUE(f.focus_handle.is_focused(w->window()));

  set_field("1.5");
  submit();
  EXPECT_TRUE(get().menus().menu()) << "a text that is no number keeps the menu open";
  EXPECT_EQ(number(third), 3u);
  set_field("e");
  submit();
  EXPECT_FALSE(get().menus().menu());
  EXPECT_EQ(number(third), 5u);
  // One undo takes back the whole change, from 5 to 3.
  keys("cmd-z");
  EXPECT_EQ(number(third), 3u);
}

TEST_F(Numbering, EnterInTheFieldAppliesAndEscapeCloses) {
  open(doc("T", {of(K::Numbered{}, "a"), of(K::Numbered{}, "b")}));
  open_menu(top(0), 0);
  choose(2);
  // Runs the action on the field itself, then lets pending work finish, so the checks that follow
  // see what the editor made of it.
  auto field_key = [&](input::Action a) {
    editor::numbering::number_field(get()).update(t.app(), [&](input::TextField& f, input::TextField::Cx& fcx) { f.run_action(a, w->window(), fcx); });
    t.run_until_parked();
  };
  // At depth 0 only decimal digits count. The same text in the letter style would be 676 + 52 + 3
  // = 731.
  set_field("abc");
  field_key(input::Action::Submit);
  EXPECT_TRUE(get().menus().menu());
  set_field("5");
  field_key(input::Action::Submit);
  EXPECT_FALSE(get().menus().menu());
  EXPECT_EQ(number(top(0)), 5u);
  EXPECT_EQ(number(top(1)), 6u);
  field_key(input::Action::Submit);  // closed: nothing happens
  open_menu(top(1), 0);
  choose(2);
  field_key(input::Action::Cancel);
  EXPECT_FALSE(get().menus().menu());
  EXPECT_TRUE(get().focused(w->window()));
}

}  // namespace numbering_test
}  // namespace ed_test
