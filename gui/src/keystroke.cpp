/*
 * Turns keystroke notation into modifier flags plus a key name and back, and decides whether a
 * binding fits a key event. Parsing splits the text on "-", takes the last part as the key and the
 * parts before it as modifiers, and checks the key against a fixed set. A pair of US layout tables
 * links shifted symbols with their base keys, which lets simulated presses carry the character
 * that matches() compares as its second chance. Failures come back as errors that quote the text.
 */
#include "keystroke.h"

#include <array>
#include <cctype>
#include <vector>

namespace gui {

namespace {

// Modifier words are absent, so "cmd" on its own does not parse as a key.
constexpr std::array<std::string_view, 15> kNamedKeys = {"space", "enter",  "tab",    "backspace", "delete",
                                                         "escape", "left",  "right",  "up",        "down",
                                                         "home",   "end",   "pageup", "pagedown",  "insert"};

// US layout: shifted symbol -> base key.
constexpr std::string_view kShifted = "!@#$%^&*()_+{}|:\"<>?~";
// Paired with kShifted by position, so both strings must keep the same length and order: '&' is at
// index 6 there, and index 6 here is '7'.
constexpr std::string_view kShiftBase = "1234567890-=[]\\;',./`";

bool valid_key(std::string_view k) {
  if (k.size() == 1) {
    unsigned char c = static_cast<unsigned char>(k[0]);
    // Capital letters are refused, so a capital has to be written with its modifier, as in
    // "shift-a". Punctuation covers both base and shifted symbols, so "&" is a key of its own.
    return (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || (std::ispunct(c) != 0);
  }
  for (auto n : kNamedKeys)
    if (k == n) return true;
  if (k.size() >= 2 && k[0] == 'f') {
    int n = 0;
    for (size_t i = 1; i < k.size(); ++i) {
      if (!std::isdigit(static_cast<unsigned char>(k[i]))) return false;
      n = n * 10 + (k[i] - '0');
    }
    // Accepts f1 to f24. The test on the first digit refuses padded forms such as "f05".
    return k[1] != '0' && n >= 1 && n <= 24;
  }
  return false;
}

}  // namespace

Result<Keystroke> Keystroke::parse(std::string_view text) {
  auto fail = [&](std::string_view why) { return error(std::string(why) + ": \"" + std::string(text) + "\""); };
  if (text.empty()) return fail("empty keystroke");
  // Split on "-", where a "-" right after a separator (or at the end) is the minus key itself.
  std::vector<std::string_view> parts;
  size_t start = 0;
  for (size_t i = 0; i < text.size(); ++i) {
    if (text[i] != '-') continue;
    if (i == start) {  // "-" as a key: "cmd--" or "-"
      parts.push_back(text.substr(i, 1));
      start = i + 1;
      if (start < text.size() && text[start] == '-') ++start;  // skip the separator after it
      continue;
    }
    parts.push_back(text.substr(start, i - start));
    start = i + 1;
  }
  // What is left after the last separator is the key. "cmd-" leaves nothing and its last part is
  // "cmd", so it fails as an empty key; "cmd--" also leaves nothing, but its last part is already
  // "-".
  if (start < text.size()) parts.push_back(text.substr(start));
  else if (!text.empty() && text.back() == '-' && (parts.empty() || parts.back() != "-")) return fail("empty key");
  Keystroke k;
  // Each part before the last has to be a modifier. Their order does not matter and a repeated one
  // changes nothing.
  for (size_t i = 0; i + 1 < parts.size(); ++i) {
    auto p = parts[i];
    // Both words set the same flag, so to_string writes "secondary-z" back as "cmd-z".
    if (p == "cmd" || p == "secondary") k.mods.command = true;
    else if (p == "ctrl") k.mods.control = true;
    else if (p == "alt") k.mods.alt = true;
    else if (p == "shift") k.mods.shift = true;
    else if (p == "fn") k.mods.function = true;
    else return fail("unknown modifier \"" + std::string(p) + "\"");
  }
  if (parts.empty() || parts.back().empty()) return fail("empty key");
  std::string key(parts.back());
  if (!valid_key(key)) return fail("unknown key \"" + key + "\"");
  k.key = std::move(key);
  return k;
}

// The order is fixed, so equal strokes give equal text however they were typed: "shift-cmd-k"
// comes back as "cmd-shift-k".
std::string Keystroke::to_string() const {
  std::string s;
  if (mods.function) s += "fn-";
  if (mods.control) s += "ctrl-";
  if (mods.alt) s += "alt-";
  if (mods.command) s += "cmd-";
  if (mods.shift) s += "shift-";
  return s + key;
}

std::string Keystroke::display() const {
  std::string s;
  if (mods.command) s += "Ctrl+";
  if (mods.alt) s += "Alt+";
  if (mods.shift) s += "Shift+";
  if (mods.control) s += "Super+";
  if (mods.function) s += "Fn+";
  static const std::array<std::pair<std::string_view, std::string_view>, 15> names = {{{"space", "Space"},
                                                                                        {"enter", "Enter"},
                                                                                        {"tab", "Tab"},
                                                                                        {"backspace", "Backspace"},
                                                                                        {"delete", "Delete"},
                                                                                        {"escape", "Esc"},
                                                                                        {"left", "Left"},
                                                                                        {"right", "Right"},
                                                                                        {"up", "Up"},
                                                                                        {"down", "Down"},
                                                                                        {"home", "Home"},
                                                                                        {"end", "End"},
                                                                                        {"pageup", "PageUp"},
                                                                                        {"pagedown", "PageDown"},
                                                                                        {"insert", "Insert"}}};
  for (auto [k, v] : names)
    if (key == k) return s + std::string(v);
  // The digit test keeps the letter f out of this branch; "f5" becomes "F5" here, while "f" is
  // raised to a capital below.
  if (key.size() >= 2 && key[0] == 'f' && std::isdigit(static_cast<unsigned char>(key[1]))) return s + "F" + key.substr(1);
  std::string k = key;
  if (k.size() == 1) k[0] = char(std::toupper(static_cast<unsigned char>(k[0])));
  return s + k;
}

bool Keystroke::matches(const Keystroke& e) const {
  if (mods == e.mods && key == e.key) return true;
  // A binding "cmd-&" meets an event with key "7", character "&" and cmd plus shift held. The keys
  // differ, but the character equals the binding's key, and the modifiers agree once shift,
  // already spent on making the symbol, is taken off. Events without a character stop here.
  if (e.key_char.empty() || key != e.key_char) return false;
  Modifiers without_shift = e.mods;
  without_shift.shift = false;
  return mods == without_shift;
}

// Such keys come from events only, since parse refuses them as key names.
bool Keystroke::is_modifier_key() const { return key == "cmd" || key == "ctrl" || key == "alt" || key == "shift"; }

Result<std::vector<Keystroke>> parse_keystrokes(std::string_view text) {
  std::vector<Keystroke> out;
  size_t i = 0;
  while (i < text.size()) {
    while (i < text.size() && text[i] == ' ') ++i;
    size_t j = i;
    while (j < text.size() && text[j] != ' ') ++j;
    // Runs of spaces and spaces at either end give no stroke. Only the space separates; a tab
    // stays in the stroke and makes it fail.
    if (j > i) {
      auto k = Keystroke::parse(text.substr(i, j - i));
      if (!k) return error(k.error() + " in \"" + std::string(text) + "\"");
      out.push_back(std::move(*k));
    }
    i = j;
  }
  // Empty or blank text is an error, so a successful result holds at least one stroke.
  if (out.empty()) return error("empty keystroke: \"" + std::string(text) + "\"");
  return out;
}

std::string keystrokes_to_string(const std::vector<Keystroke>& strokes) {
  std::string s;
  for (const auto& k : strokes) {
    if (!s.empty()) s += ' ';
    s += k.to_string();
  }
  return s;
}

std::optional<std::string> us_base_of_shifted(char symbol) {
  auto pos = kShifted.find(symbol);
  // Letters are not in the table, so 'A' gives nullopt and the caller has to lower it itself.
  if (pos == std::string_view::npos) return std::nullopt;
  return std::string(1, kShiftBase[pos]);
}

// Shift is the only modifier looked at: "cmd-k" still gives "k". A symbol that is already shifted,
// such as "&", is not among the base keys and comes back unchanged.
std::string us_key_char(const Modifiers& mods, std::string_view key) {
  if (key == "space") return " ";
  if (key.size() != 1) return {};
  char c = key[0];
  if (c >= 'a' && c <= 'z') return std::string(1, mods.shift ? char(c - 'a' + 'A') : c);
  if (mods.shift) {
    auto pos = kShiftBase.find(c);
    if (pos != std::string_view::npos) return std::string(1, kShifted[pos]);
  }
  return std::string(1, c);
}

KeyDownEvent key_down_for(const Keystroke& stroke, bool is_held) {
  KeyDownEvent e;
  e.keystroke = stroke;
  // Any key_char the caller had set is overwritten.
  e.keystroke.key_char = us_key_char(stroke.mods, stroke.key);
  e.is_held = is_held;
  return e;
}

}  // namespace gui
