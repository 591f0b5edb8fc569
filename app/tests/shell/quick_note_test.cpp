/*
 * Tests how a shortcut's text becomes an X11 key and how the two global hot keys are grabbed,
 * replaced and let go. A recorder takes the place of the real grabber: it lists what is held and
 * refuses the combinations a test names, and the tests compare that list after each call. The
 * interface language is a global flag, and error texts are compared word for word, so the fixture
 * switches to English before each test and back afterwards.
 */
#include <gtest/gtest.h>

#include <vector>

#include "base/localize.h"
#include "shortcuts/global_hotkey.h"
#include "testing/test_platform.h"

// Last: Xlib's macros clash with names above.
#include <X11/X.h>
#include <X11/keysym.h>

namespace quick_note_test {

using quick_note::X11Key;

// Records grabs; a combination in `taken` is refused with BadAccess, as X does.
struct Recorder : quick_note::Grabber {
  // held keeps the order of grabbing, and the tests compare it as a whole, so both a key grabbed
  // twice and a key grabbed anew show up.
  std::vector<X11Key> held, taken;
  // Counts attempts, refused ones included.
  int grabs = 0;
  int grab(const X11Key& k) override {
    ++grabs;
    for (const X11Key& t : taken)
      if (t == k) return BadAccess;
    held.push_back(k);
    return 0;
  }
  // Removes all equal entries, so one ungrab also clears a key that was recorded twice.
  void ungrab(const X11Key& k) override { std::erase(held, k); }
};

class QuickNote : public ::testing::Test {
 protected:
  void SetUp() override { settings::ENGLISH.store(true); }
  // The grabber is taken out while the recorder is still alive; left in, the code under test would
  // keep a pointer to a destroyed member.
  void TearDown() override {
    quick_note::use_grabber_for_tests(nullptr);
    settings::ENGLISH.store(false);
  }
  gui::testing::TestApp t;
  Recorder recorder;  // outlives TearDown, which ungrabs what a test left grabbed
};

constexpr X11Key kSpaceAlt{XK_space, Mod1Mask};
// The fixed second key, cmd-alt-space. set_hotkey grabs it along with the chosen one, though no
// test here asks for it.
constexpr X11Key kLast{XK_space, ControlMask | Mod1Mask};

}  // namespace quick_note_test

using namespace quick_note_test;

TEST(QuickNoteKeys, MapsLettersDigitsAndSpaceWithTheirModifiers) {
  // cmd maps to Control, ctrl to Mod4, alt to Mod1 and shift to Shift, while fn adds nothing. The
  // third case has all four modifiers at once.
  struct Case {
    const char* text;
    X11Key key;
  } cases[] = {
      {"alt-space", {XK_space, Mod1Mask}},
      {"cmd-shift-n", {XK_n, ControlMask | ShiftMask}},
      {"ctrl-alt-shift-cmd-0", {XK_0, Mod4Mask | Mod1Mask | ShiftMask | ControlMask}},
      {"fn-alt-space", {XK_space, Mod1Mask}},
      {"space", {XK_space, 0}},
      {"a", {XK_a, 0}},
      {"alt-z", {XK_z, Mod1Mask}},
      {"cmd-9", {XK_9, ControlMask}},
      {"cmd-alt-space", {XK_space, ControlMask | Mod1Mask}},
  };
  for (const Case& c : cases) {
    auto r = quick_note::map_hotkey(c.text, true);
    ASSERT_TRUE(r.ok()) << c.text << ": " << r.error();
    EXPECT_EQ(r.value(), c.key) << c.text;
  }
}

TEST(QuickNoteKeys, RefusesOtherKeysInTheInterfaceLanguage) {
  // The parser accepts these texts; it is the mapping that has no place for their keys.
  for (const char* text : {"alt-f1", "alt-enter", "alt-tab", "cmd-,", "alt-left"}) {
    auto en = quick_note::map_hotkey(text, true);
    ASSERT_FALSE(en.ok()) << text;
    EXPECT_EQ(en.error(), "Use a letter, digit or Space for the global shortcut") << text;
    // The language comes from the argument here, not from the global flag.
    auto zh = quick_note::map_hotkey(text, false);
    ASSERT_FALSE(zh.ok()) << text;
    EXPECT_EQ(zh.error(), "全局快捷键请使用字母、数字或空格") << text;
  }
  // A text the keystroke parser rejects keeps the parser's own message.
  auto bad = quick_note::map_hotkey("alt-nokey", true);
  ASSERT_FALSE(bad.ok());
  EXPECT_NE(bad.error().find("nokey"), std::string::npos) << bad.error();
}

TEST_F(QuickNote, WithoutGlobalKeysSetHotkeyFailsAndKeepsTheError) {
  quick_note::use_grabber_for_tests(nullptr);
  auto r = quick_note::set_hotkey("alt-space", t.app());
  ASSERT_FALSE(r.ok());
  EXPECT_EQ(r.error(), "Global shortcuts are not available on this desktop");
  EXPECT_EQ(quick_note::hotkey_error(), r.error());
  EXPECT_FALSE(quick_note::registered_for_tests());
  EXPECT_FALSE(quick_note::register_hotkeys(t.app()));

  // The message is made in the language current at the call, and the kept error follows it.
  settings::ENGLISH.store(false);
  r = quick_note::set_hotkey("alt-k", t.app());
  ASSERT_FALSE(r.ok());
  EXPECT_EQ(r.error(), "当前桌面不支持全局快捷键");
  EXPECT_EQ(quick_note::hotkey_error(), "当前桌面不支持全局快捷键");

  quick_note::suspend_hotkey();
  // Suspending clears the error even when no key was registered.
  EXPECT_FALSE(quick_note::hotkey_error());
}

TEST_F(QuickNote, RegistersBothKeysOnceAndReplacesTheFirstOnlyWhenTheNewOneHolds) {
  Recorder& x = recorder;
  quick_note::use_grabber_for_tests(&x);
  ASSERT_TRUE(quick_note::set_hotkey("alt-space", t.app()).ok());
  EXPECT_EQ(x.held, (std::vector<X11Key>{kSpaceAlt, kLast}));

  // The same text again grabs nothing and clears an earlier error.
  x.taken = {{XK_k, Mod1Mask}};
  EXPECT_FALSE(quick_note::set_hotkey("alt-k", t.app()).ok());
  // 10 is the value of BadAccess, which the recorder returned.
  EXPECT_EQ(quick_note::hotkey_error(), "This shortcut is taken by the system or another app (10)");
  const int grabs = x.grabs;
  ASSERT_TRUE(quick_note::set_hotkey("alt-space", t.app()).ok());
  // No new attempt at all, not even for the fixed key.
  EXPECT_EQ(x.grabs, grabs);
  EXPECT_FALSE(quick_note::hotkey_error());

  // A refused or unknown key leaves the old one in place.
  settings::ENGLISH.store(false);
  auto taken = quick_note::set_hotkey("alt-k", t.app());
  ASSERT_FALSE(taken.ok());
  EXPECT_EQ(taken.error(), "无法注册这个组合键，可能已被系统或其他应用占用（10）");
  EXPECT_FALSE(quick_note::set_hotkey("alt-f1", t.app()).ok());
  EXPECT_EQ(quick_note::hotkey_error(), taken.error()) << "a parse failure leaves the error alone";
  EXPECT_EQ(quick_note::registered_for_tests(), "alt-space");
  // The order also shows that alt-space was never let go: grabbed again, it would stand behind
  // kLast.
  EXPECT_EQ(x.held, (std::vector<X11Key>{kSpaceAlt, kLast}));

  // A new key replaces the first; the fixed one stays grabbed once.
  ASSERT_TRUE(quick_note::set_hotkey("cmd-shift-n", t.app()).ok());
  // kLast moves to the front because the entry before it was erased and the new key was added at
  // the end.
  EXPECT_EQ(x.held, (std::vector<X11Key>{kLast, {XK_n, ControlMask | ShiftMask}}));

  quick_note::suspend_hotkey();
  EXPECT_TRUE(x.held.empty());
  EXPECT_FALSE(quick_note::registered_for_tests());
  // The same text as before the suspension must grab again and not count as unchanged.
  ASSERT_TRUE(quick_note::set_hotkey("alt-space", t.app()).ok());
  EXPECT_EQ(x.held, (std::vector<X11Key>{kSpaceAlt, kLast}));
}
