// Keystroke notation: parsing, writing back, display and matching.
#include <gtest/gtest.h>

#include "keymap.h"
#include "keystroke.h"

namespace {

using gui::Keystroke;

// Modifiers may be typed in any order, but to_string writes them as fn, ctrl, alt, cmd, shift,
// while display uses Ctrl, Alt, Shift, Super, Fn. In display cmd becomes Ctrl and ctrl becomes
// Super. In "cmd--" the last dash is the key itself.
TEST(Keystroke, ParseAndWriteBack) {
  struct Row {
    const char* text;
    const char* written;
    const char* display;
  };
  const Row rows[] = {
      {"cmd-b", "cmd-b", "Ctrl+B"},
      {"secondary-z", "cmd-z", "Ctrl+Z"},
      {"shift-cmd-alt-ctrl-fn-k", "fn-ctrl-alt-cmd-shift-k", "Ctrl+Alt+Shift+Super+Fn+K"},
      {"cmd--", "cmd--", "Ctrl+-"},
      {"-", "-", "-"},
      {"cmd-\\", "cmd-\\", "Ctrl+\\"},
      {"cmd-&", "cmd-&", "Ctrl+&"},
      {"ctrl-enter", "ctrl-enter", "Super+Enter"},
      {"alt-pagedown", "alt-pagedown", "Alt+PageDown"},
      {"f12", "f12", "F12"},
      {"f24", "f24", "F24"},
      {"shift-tab", "shift-tab", "Shift+Tab"},
      {"space", "space", "Space"},
  };
  for (const auto& r : rows) {
    auto k = Keystroke::parse(r.text);
    ASSERT_TRUE(k.ok()) << r.text << ": " << k.error();
    EXPECT_EQ(k->to_string(), r.written) << r.text;
    EXPECT_EQ(k->display(), r.display) << r.text;
    // The written form has to parse to an equal keystroke, so "secondary-z" and its output "cmd-z"
    // are one value.
    auto again = Keystroke::parse(k->to_string());
    ASSERT_TRUE(again.ok());
    EXPECT_EQ(*again, *k) << r.text;
  }
}

TEST(Keystroke, ErrorsCarryTheText) {
  // f0 and f25 lie just outside the function keys, and capitals are refused in modifier and key
  // alike.
  const char* bad[] = {"", "cmd-", "hyper-b", "cmd-foo", "f0", "f25", "Cmd-b", "cmd-B", "cmd-ü"};
  for (const char* t : bad) {
    auto k = Keystroke::parse(t);
    ASSERT_FALSE(k.ok()) << t;
    // The error must quote the input exactly; for the empty string that means a bare pair of
    // quotes.
    EXPECT_NE(k.error().find(std::string("\"") + t + "\""), std::string::npos) << k.error();
  }
  // One bad stroke fails the whole sequence, and the error repeats all of it, not just "nope-b".
  auto seq = gui::parse_keystrokes("cmd-k nope-b");
  ASSERT_FALSE(seq.ok());
  EXPECT_NE(seq.error().find("cmd-k nope-b"), std::string::npos);
  EXPECT_FALSE(gui::parse_keystrokes("   ").ok());
  // Four strokes are accepted in one binding and five are not.
  EXPECT_FALSE(gui::KeyBinding::parse("a b c d e", gui::action("t::Five")).ok());
  EXPECT_TRUE(gui::KeyBinding::parse("a b c d", gui::action("t::Four")).ok());
}

TEST(Keystroke, BindingMatchesEventByKeyOrCharacter) {
  // The parse result is dereferenced unchecked, so each event text in the table must be valid.
  auto ev = [](const char* s) { return gui::key_down_for(*Keystroke::parse(s)).keystroke; };
  struct Row {
    const char* binding;
    const char* event;
    bool matches;
  };
  const Row rows[] = {
      {"cmd-shift-7", "cmd-shift-7", true},
      {"cmd-&", "cmd-shift-7", true},   // the character, modifiers without shift
      {"cmd-7", "cmd-shift-7", false},
      {"cmd-shift-&", "cmd-shift-7", false},
      {"cmd-b", "cmd-b", true},
      {"cmd-b", "cmd-shift-b", false},
      {"shift-a", "shift-a", true},
      {"cmd-b", "ctrl-b", false},
      {"?", "shift-/", true},
  };
  for (const auto& r : rows)
    EXPECT_EQ(Keystroke::parse(r.binding)->matches(ev(r.event)), r.matches) << r.binding << " vs " << r.event;
}

TEST(Keystroke, SimulatedEventsCarryTheUsCharacter) {
  struct Row {
    const char* stroke;
    const char* key_char;
  };
  // Shift selects the character, enter and tab give none, and cmd leaves "b" in place.
  const Row rows[] = {{"a", "a"}, {"shift-a", "A"}, {"shift-7", "&"}, {"shift-/", "?"}, {"cmd-b", "b"},
                      {"space", " "}, {"enter", ""}, {"shift-tab", ""}, {"5", "5"}, {"shift-`", "~"}};
  for (const auto& r : rows) EXPECT_EQ(gui::key_down_for(*Keystroke::parse(r.stroke)).keystroke.key_char, r.key_char) << r.stroke;
}

TEST(Actions, InternedByName) {
  auto a = gui::action("editor::Bold");
  auto b = gui::action("editor::Bold");
  auto c = gui::action("editor::Italic");
  EXPECT_EQ(a, b);
  EXPECT_FALSE(a == c);
  EXPECT_EQ(a.name(), "editor::Bold");
  // A thousand more names are added before c is read again, which would expose a name that did not
  // survive the growth.
  for (int i = 0; i < 1000; ++i) (void)gui::action("t::Grow" + std::to_string(i));
  EXPECT_EQ(c.name(), "editor::Italic");
}

}  // namespace
