#pragma once
// User-editable keyboard shortcuts: the snapshot of the default key bindings, the user's
// changes in "shortcuts.json" in the library root, the rules for a new binding, and the two
// ways a shortcut is shown (key caps on the settings pages, hints in tooltips).
//
// Key tables register themselves: each owner binds its defaults with gui::App::bind_keys
// during start-up (text field, editor, picture viewer, workspace with the mode keys, in that
// order); init() then takes whatever the application holds as the defaults.
#include <filesystem>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "app.h"
#include "base/guarded.h"
#include "keymap.h"
#include "keystroke.h"
#include "result.h"
#include "themes/themes.h"

namespace shortcuts {

// Action name (or "global") to sequence text; the empty text means no keys. Ordered by the
// bytes of the key.
using Custom = std::map<std::string, std::string, std::less<>>;

// The application-wide global installed by init().
struct Shortcuts {
  std::vector<gui::KeyBinding> defaults;  // every binding at init, in registration order
  Custom custom;                          // the user's changes
};

// A copy of `custom` for code without the application context; replaced by every rebuild().
extern base::Guarded<Custom> CUSTOM;

// A row of the action table: labels and group (0 application, 1 document and modes,
// 2 editing, 3 text formats, 4 block types and alignment).
struct Info {
  std::string_view chinese;
  int group = 0;
  std::string_view english;
};
// The row of an action, looked up by its short name (the part after the last "::").
std::optional<Info> info(std::string_view action);

// A row of the Shortcuts page.
struct Row {
  std::string action, label, keys;
  bool operator==(const Row&) const = default;
};

std::filesystem::path path();

// Start-up: snapshot the bindings, read the file, install the global, bind anew.
void init(gui::App& app);
// The quick-note hotkey as the file on disk has it, else "alt-space".
std::string global_key();
// An action's default keys as sequence text.
std::string default_key(const std::vector<gui::KeyBinding>& defaults, std::string_view action);
// The rows of the Shortcuts page: the hotkey first, then the listed actions by group.
std::vector<Row> rows(gui::App& app);
// Sets an action's keys (nothing: back to the defaults; the empty text: no keys). Checks the
// rules, takes the keys from the actions the new ones clash with, writes the file and binds
// anew; after an error nothing has changed.
gui::Result<void> change(std::string_view action, std::optional<std::string_view> keys,
                         gui::App& app);
// The actions whose keys the new sequence would take over.
std::vector<std::string> conflicts(const Shortcuts& g, std::string_view action,
                                   std::string_view keys);
// Binds the keys anew from the defaults and the user's changes.
void rebuild(gui::App& app);
// Writes "shortcuts.json" atomically.
gui::Result<void> write(const Custom& custom);
// The keystrokes of a sequence text (split at any white space); empty for the empty text.
gui::Result<std::vector<gui::Keystroke>> sequence(std::string_view text);

// The file's members, or nothing when it is not one object of strings.
std::optional<Custom> parse(std::string_view bytes);
std::string serialize(const Custom& custom);

// ---- Display forms (Linux names: cmd is Ctrl, ctrl is Super) ----

// Key-cap form: "Ctrl+Shift+Z", strokes joined by "  →  "; "未设置" / "Not set" when empty.
std::string pretty(std::string_view keys);
// Hint form of an action's keys when the user changed them ("Ctrl + Shift + Z", strokes
// joined by ", "), else `fallback`. The text lives in a process-wide cache or is `fallback`.
std::string_view hint(std::string_view action, std::string_view fallback);

}  // namespace shortcuts
