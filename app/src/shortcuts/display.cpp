// How a shortcut is shown: key caps on the settings pages and hints in tooltips, with the
// Linux names of the modifiers (cmd is Ctrl, ctrl is Super).
#include <cctype>
#include <mutex>
#include <unordered_map>

#include "base/localize.h"
#include "shortcuts/shortcuts.h"

namespace shortcuts {

namespace {

// Formatted hints by sequence text; entries are never changed or removed, so the texts
// handed out stay valid for the whole process.
// Hints already worked out, looked up and filled under g_hints_mutex.
std::mutex g_hints_mutex;
std::unordered_map<std::string, std::string> g_hints;

std::string capitalised(std::string_view key) {
  std::string k(key);
  if (!k.empty()) k[0] = char(std::toupper(static_cast<unsigned char>(k[0])));
  return k;
}

std::string cap_key(std::string_view key) {
  static constexpr std::pair<std::string_view, std::string_view> SYMBOLS[] = {
      {"up", "↑"},  {"down", "↓"},     {"left", "←"},   {"right", "→"},     {"enter", "↩"},
      {"tab", "⇥"}, {"escape", "Esc"}, {"delete", "⌦"}, {"backspace", "⌫"}, {"space", "Space"},
  };
  for (auto [name, shown] : SYMBOLS)
    if (key == name) return std::string(shown);
  return capitalised(key);
}

// Modifiers in the order Ctrl, Alt, Shift, Super, then the key, joined by `joint`.
std::string stroke_text(const gui::Keystroke& k, std::string_view joint, std::string key) {
  std::string out;
  auto add = [&](std::string_view part) {
    if (!out.empty()) out += joint;
    out += part;
  };
  if (k.mods.command) add("Ctrl");
  if (k.mods.alt) add("Alt");
  if (k.mods.shift) add("Shift");
  if (k.mods.control) add("Super");
  add(key);
  return out;
}

// Formats each piece between single blanks; a piece that does not parse is shown as it is.
template <class F>
std::string each_piece(std::string_view keys, std::string_view separator, F format) {
  std::string out;
  for (size_t from = 0;;) {
    size_t at = keys.find(' ', from);
    std::string_view piece =
        keys.substr(from, at == std::string_view::npos ? std::string_view::npos : at - from);
    if (from > 0) out += separator;
    auto k = gui::Keystroke::parse(piece);
    out += k ? format(*k) : std::string(piece);
    if (at == std::string_view::npos) break;
    from = at + 1;
  }
  return out;
}

}  // namespace

std::string pretty(std::string_view keys) {
  if (keys.empty()) return settings::localized("未设置");
  return each_piece(keys, "  →  ",
                    [](const gui::Keystroke& k) { return stroke_text(k, "+", cap_key(k.key)); });
}

std::string_view hint(std::string_view action, std::string_view fallback) {
  auto keys = CUSTOM.read([&](const Custom& c) -> std::optional<std::string> {
    auto it = c.find(action);
    if (it == c.end()) return std::nullopt;
    return it->second;
  });
  if (!keys) return fallback;
  std::lock_guard lock(g_hints_mutex);
  auto it = g_hints.find(*keys);
  if (it == g_hints.end()) {
    std::string text = each_piece(*keys, ", ", [](const gui::Keystroke& k) {
      return stroke_text(k, " + ", capitalised(k.key));
    });
    it = g_hints.emplace(*keys, std::move(text)).first;
  }
  return it->second;
}

}  // namespace shortcuts
