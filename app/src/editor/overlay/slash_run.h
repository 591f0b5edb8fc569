#pragma once
// The operations that run what the block menus choose: a slash item, a block menu action, the
// code-language menu and the equation editor, and the keys an open list menu takes.
#include <cstddef>
#include <cstdint>
#include <optional>
#include <utility>

#include "editor/view/editor.h"
#include "editor/view/slash.h"

namespace editor::menus {

// Offers a navigation key to an open slash, mention or insert menu; true when it took it.
// Other closes the mention menu, or else the slash and insert menus, and answers false.
bool list_menu_key(view::Editor& editor, view::ListKey key, gui::Window& window, view::EditorCx& cx);

// Runs a slash item as a click on its row would (the trigger and query are removed first
// when the slash menu is open). `size` is (rows, columns) of a table or a column grid.
void run_slash_with(view::Editor& editor, SlashKind kind, std::optional<std::pair<size_t, size_t>> size,
                    uint8_t button_action, gui::Window& window, view::EditorCx& cx);

// The actions of a block handle's block menu.
struct BlockMenuAction {
  enum class Kind : uint8_t { Cut, Copy, Delete, Indent, Outdent, Align, Turn, HeaderRow, HeaderCol, Distribute };
  Kind kind = Kind::Copy;
  model::Align align = model::Align::None;
  model::BlockKind turn;

  static BlockMenuAction of(Kind k) { return {k, model::Align::None, {}}; }
  static BlockMenuAction aligned(model::Align a) { return {Kind::Align, a, {}}; }
  static BlockMenuAction turn_into(model::BlockKind k) { return {Kind::Turn, model::Align::None, std::move(k)}; }
};
void block_menu_action(view::Editor& editor, model::BlockId block, const BlockMenuAction& action,
                       gui::Window& window, view::EditorCx& cx);

// Opens the code-language menu of a code block with its field emptied and focused.
void open_lang_menu(view::Editor& editor, model::BlockId block, gui::Window& window, view::EditorCx& cx);
// Opens the equation editor on the formula at (block, offset); nothing without a formula.
void open_equation_editor(view::Editor& editor, model::BlockId block, size_t offset, gui::Window& window,
                          view::EditorCx& cx);

}  // namespace editor::menus
