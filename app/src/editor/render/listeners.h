#pragma once
// Window-wide pointer listeners of the drags in progress, registered by the page's paint
// step each frame from the state sampled while the page was built, and the overlays that
// keep the drag's cursor over the whole page.
#include <optional>

#include "editor/view/editor.h"

namespace editor::render {

struct DragState {
  bool pointer_hidden = false;
  bool selecting = false;
  bool col_drag = false;
  bool table_drag = false;
  bool block_drag = false;
  bool cover_drag = false;  // the cover's picture is being dragged
  bool image_drag = false;  // an image resize, or a pressed crop handle or box
};
DragState sample_drags(const view::Editor& e);

// Registers, for this frame, the move and release listeners the sampled state needs.
void install_drag_listeners(const DragState& state, const gui::WeakEntity<view::Editor>& editor, gui::Window& window);

// The overlay of a table or column drag, in a deferred layer above the page; none without one.
std::optional<gui::AnyElement> drag_overlay(const view::Editor& e);

}  // namespace editor::render
