/*
 * Checks two renderings of key text: pretty formats the keys it is given, while hint looks an
 * action up in the shared CUSTOM map and formats the keys found there. The language flag and that
 * map are process-wide, so the fixture resets both around each test. No app object is needed.
 */
#include <gtest/gtest.h>

#include "base/localize.h"
#include "shortcuts/shortcuts.h"

namespace {

class Display : public ::testing::Test {
 protected:
  void SetUp() override { reset(); }
  void TearDown() override { reset(); }
  static void reset() {
    settings::ENGLISH.store(true);
    shortcuts::CUSTOM.write([](auto& c) { c.clear(); });
  }
};

TEST_F(Display, KeyCaps) {
  // cmd is shown as Ctrl and ctrl as Super, while fn is dropped. A doubled space yields an empty
  // stroke, hence two arrows in a row, and a stroke that does not parse is shown as written.
  struct Case {
    const char* keys;
    const char* shown;
  } cases[] = {
      {"cmd-alt-1", "Ctrl+Alt+1"},
      {"ctrl-shift-down", "Shift+Super+↓"},
      {"cmd-shift-z", "Ctrl+Shift+Z"},
      {"cmd-alt-space", "Ctrl+Alt+Space"},
      {"fn-ctrl-alt-shift-cmd-up", "Ctrl+Alt+Shift+Super+↑"},
      {"cmd-k cmd-b", "Ctrl+K  →  Ctrl+B"},
      {"cmd-k  cmd-b", "Ctrl+K  →    →  Ctrl+B"},
      {"left right enter tab", "←  →  →  →  ↩  →  ⇥"},
      {"escape delete backspace", "Esc  →  ⌦  →  ⌫"},
      {"cmd-, cmd-\\ cmd-- alt-home f5 pagedown",
       "Ctrl+,  →  Ctrl+\\  →  Ctrl+-  →  Alt+Home  →  F5  →  Pagedown"},
      {"cmd-bogus cmd-a", "cmd-bogus  →  Ctrl+A"},
  };
  for (const auto& c : cases) EXPECT_EQ(shortcuts::pretty(c.keys), c.shown) << c.keys;
  EXPECT_EQ(shortcuts::pretty(""), "Not set");
  settings::ENGLISH.store(false);
  EXPECT_EQ(shortcuts::pretty(""), "未设置");
  EXPECT_EQ(shortcuts::pretty("cmd-b"), "Ctrl+B");
}

TEST_F(Display, Hints) {
  shortcuts::CUSTOM.write([](auto& c) {
    c = {{"editor::Bold", "cmd-shift-z"}, {"editor::Link", ""},
         {"editor::Undo", "ctrl-alt-e"},  {"editor::Redo", "cmd-k cmd-b"},
         {"editor::Copy", "cmd-shift-z"}, {"editor::Cut", "alt-space shift-enter escape up bogus"}};
  });
  struct Case {
    const char* action;
    const char* hint;
  } cases[] = {
      {"editor::Bold", "Ctrl + Shift + Z"},
      {"editor::Link", ""},
      {"editor::Undo", "Alt + Super + E"},
      {"editor::Redo", "Ctrl + K, Ctrl + B"},
      {"editor::Cut", "Alt + Space, Shift + Enter, Escape, Up, bogus"},
  };
  // Link has an entry with empty keys, so its hint is empty and not the fallback text.
  for (const auto& c : cases) EXPECT_EQ(shortcuts::hint(c.action, "Ctrl + ]"), c.hint) << c.action;
  // Without an entry: exactly the text given. The same keys: the same cached text.
  std::string fallback = "Ctrl + ]";
  // Equal data pointers mean the view points into the caller's string, which must therefore
  // outlive the result.
  EXPECT_EQ(shortcuts::hint("workspace::ToggleSidebar", fallback).data(), fallback.data());
  EXPECT_EQ(shortcuts::hint("editor::Bold", "").data(),
            shortcuts::hint("editor::Copy", "x").data());
  // The cache outlives changes of the map.
  std::string_view before = shortcuts::hint("editor::Bold", "");
  shortcuts::CUSTOM.write([](auto& c) { c.clear(); });
  EXPECT_EQ(before, "Ctrl + Shift + Z");
}

}  // namespace
