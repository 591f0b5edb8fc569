#pragma once
// The presses on list markers, callable without a frame.
#include "editor/view/editor.h"

namespace editor::render {

// The tick's side in a standard box of that side.
float tick_size(float box);
// The width of the marker column of the numbered item at `index` of `siblings`: the widest
// number box of its run (the numbered items around it with nothing else between) and the
// box's margin. Every item of the run takes it with its number at the right, so the numbers
// end at one edge and the texts start at one. A run's numbers are measured once, not per row.
float number_column(view::Editor& e, const std::vector<model::Block>& siblings, size_t index, size_t depth,
                    float font_size, gui::App& app);
// A press on a number: the numbering menu of the item at its depth, anchored below the pointer.
void press_number(view::Editor& e, model::BlockId id, uint32_t depth, gui::Point pointer, gui::Window& window,
                  view::Editor::Cx& cx);
// A press on a to-do's box: ticks or unticks it; refused with a notice in reading mode.
void press_todo(view::Editor& e, model::BlockId id, gui::Window& window, view::Editor::Cx& cx);

}  // namespace editor::render
