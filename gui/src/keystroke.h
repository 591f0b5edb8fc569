#pragma once
// Keystrokes: "cmd-shift-7" notation, the Linux modifier map (cmd = Ctrl, ctrl = Super), and the
// key events the layer delivers.
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "events.h"
#include "result.h"

namespace gui {

struct Keystroke {
  Modifiers mods;
  std::string key;       // "a", "7", "&", "enter", "f5", or a modifier key's own name in events
  std::string key_char;  // events only: the character the key produces

  // Modifier words, then one key, joined by "-": "cmd-shift-k", "cmd--", "secondary-z".
  static Result<Keystroke> parse(std::string_view text);
  // fn-, ctrl-, alt-, cmd-, shift-, then the key. key_char is not written.
  std::string to_string() const;
  // For people: "Ctrl+Shift+K" (Ctrl = cmd, Super = ctrl).
  std::string display() const;
  // Binding `*this` matches the event `e` (3.3): same modifiers and key, or the key equals the
  // event's character and the modifiers equal the event's without shift.
  bool matches(const Keystroke& e) const;
  // A key event of a modifier key itself ("cmd", "ctrl", "alt", "shift").
  bool is_modifier_key() const;
  bool operator==(const Keystroke& o) const { return mods == o.mods && key == o.key; }
};

// A space-separated sequence: "cmd-k cmd-b". Errors carry the whole text.
Result<std::vector<Keystroke>> parse_keystrokes(std::string_view text);
std::string keystrokes_to_string(const std::vector<Keystroke>& strokes);

// The character a stroke types on a US layout ("shift-7" -> "&", "shift-a" -> "A", "space" -> " "),
// empty for named keys. Used for simulated keys and for the Qt translation's shifted symbols.
std::string us_key_char(const Modifiers& mods, std::string_view key);
// The base key and shift for a shifted US symbol ('&' -> "7"); nullopt for other characters.
std::optional<std::string> us_base_of_shifted(char symbol);

struct KeyDownEvent {
  Keystroke keystroke;
  bool is_held = false;  // auto-repeat
};
struct KeyUpEvent {
  Keystroke keystroke;
};
using KeyInput = std::variant<KeyDownEvent, KeyUpEvent>;

// The event a press of `stroke` produces: key_char filled as a US keyboard types it.
KeyDownEvent key_down_for(const Keystroke& stroke, bool is_held = false);

}  // namespace gui
