#pragma once
// The presses on list markers, callable without a frame.
#include "editor/view/editor.h"

namespace editor::render {

// The tick's side in a standard box of that side.
float tick_size(float box);
// A press on a number: the numbering menu of the item at its depth, anchored below the pointer.
void press_number(view::Editor& e, model::BlockId id, uint32_t depth, gui::Point pointer, gui::Window& window,
                  view::Editor::Cx& cx);
// A press on a to-do's box: ticks or unticks it; refused with a notice in reading mode.
void press_todo(view::Editor& e, model::BlockId id, gui::Window& window, view::Editor::Cx& cx);

}  // namespace editor::render
