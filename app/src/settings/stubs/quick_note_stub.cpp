// STUB: see stubs/quick_note_stub.h.
#include "settings/stubs/quick_note_stub.h"

#include <cstdio>

#include "keystroke.h"
#include "settings/settings.h"
#include "shortcuts/shortcuts.h"

namespace quick_note {

namespace {

// The keystroke text in force. g_error beside it is set by register_hotkeys alone; a direct
// set_hotkey that fails only returns its error.
std::optional<std::string> g_registered;
std::optional<std::string> g_error;

// The size test comes before k[0] is read, so an empty key fails cleanly. "f5" is refused for its
// length and "A" for its case.
bool hotkey_key(std::string_view k) {
  if (k == "space") return true;
  return k.size() == 1 && ((k[0] >= 'a' && k[0] <= 'z') || (k[0] >= '0' && k[0] <= '9'));
}

}  // namespace

gui::Result<void> set_hotkey(std::string_view keystroke, gui::App&) {
  auto k = gui::Keystroke::parse(keystroke);
  if (!k) return gui::error(k.error());
  if (!hotkey_key(k->key))
    return gui::error(settings::ENGLISH.load()
                          ? "Use a letter, digit or Space for the global shortcut"
                          : "全局快捷键请使用字母、数字或空格");
  // Reached only after both checks, so a refused keystroke changes nothing here.
  g_registered = k->to_string();
  g_error.reset();
  return {};
}

void register_hotkeys(gui::App& app) {
  auto r = set_hotkey(shortcuts::global_key(), app);
  if (!r) {
    std::fprintf(stderr, "全局快捷键注册失败：%s\n", r.error().c_str());
    g_error = r.error();
  }
}

void suspend_hotkey() {
  g_registered.reset();
  g_error.reset();
}

std::optional<std::string> hotkey_error() {
  return g_error;
}

std::optional<std::string> registered_for_tests() {
  return g_registered;
}

}  // namespace quick_note
