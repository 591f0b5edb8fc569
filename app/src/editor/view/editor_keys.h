#pragma once
// The editor's key table: 73 actions "editor::<Name>", their default bindings in the
// contexts "Editor" and "EditorRO", and the listeners the page registers every frame.
#include <cstddef>
#include <optional>
#include <string_view>
#include <vector>

#include "div.h"
#include "editor/view/editor.h"

namespace editor::keymap {

inline constexpr std::string_view CONTEXT = "Editor";
inline constexpr std::string_view CONTEXT_RO = "EditorRO";

// One action: its short name and what Editor::run does for it.
struct ActionRow {
  std::string_view name;  // "MoveLeft"; the action is "editor::MoveLeft"
  view::Action action;
};
// The 73 actions, shared ones first, in the order of their first binding.
const std::vector<ActionRow>& actions();
// The action of a short name; none for a name the table lacks.
std::optional<view::Action> find(std::string_view name);
gui::ActionId action_id(std::string_view name);

// Registers the 137 default bindings: the 42 shared ones in "Editor", the same 42 in
// "EditorRO", then the 53 editing ones in "Editor". Once, at start-up.
void bind_keys(gui::App& app);

// Adds the listener of every action to the page's root element: each runs behind the
// editor's guard (no countdown drop-down open, the editor focused) and otherwise lets
// the action go on.
gui::Div listen(gui::Div root, gui::WeakEntity<view::Editor> editor);

}  // namespace editor::keymap
