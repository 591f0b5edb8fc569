#pragma once
// The slash menu's data and actions, as far as the rest of the editor calls them.
// Filled in by the slash-menu code.
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "editor/view/fwd.h"
#include "model/model.h"

namespace editor::view {
enum class ListKey : uint8_t;
}

namespace editor::menus {

// What a slash item does (18 kinds).
enum class SlashKind : uint8_t {
  Text, Heading, Ordered, Bullet, Code, Quote, Divider, Link, Todo, Image, Table, Columns,
  Callout, Equation, Countdown, Button, File, Reminder,
};

// The 30 emoji a new callout picks from.
extern const char* const CALLOUT_EMOJI[30];

// The default callout: background "light-orange", border "orange", no text colour, the
// given emoji or a random one of CALLOUT_EMOJI.
model::BlockKind callout(std::optional<std::string> emoji);

// Rows of the slash items the open menu offers now, in display order.
std::vector<size_t> slash_results(const view::Editor& editor);

// Offers a navigation key to an open slash, mention or insert menu; true when it took it.
// Other closes the mention menu, or else the slash and insert menus, and answers false.
bool list_menu_key(view::Editor& editor, view::ListKey key, gui::Window& window, view::EditorCx& cx);

// Runs a slash item as a click on its row would (the trigger and query are removed first
// when the slash menu is open). `size` is (rows, columns) of a table.
void run_slash_with(view::Editor& editor, SlashKind kind, std::optional<std::pair<size_t, size_t>> size,
                    uint8_t button_action, gui::Window& window, view::EditorCx& cx);

}  // namespace editor::menus
