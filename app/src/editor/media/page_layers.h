#pragma once
// What the picture code lays over the editor page: the image toolbar (built by the overlay
// layer), the layer that keeps a drag's cursor while resizing or cropping, and the image viewer.
#include <optional>
#include <vector>

#include "editor/view/editor_fwd.h"
#include "element.h"

namespace editor::image {

// The image toolbar over the selected image, placed from the last frame's image box.
std::optional<gui::AnyElement> image_toolbar(view::Editor& editor, gui::Window& window, view::EditorCx& cx);
// Start of the page's frame: crop upkeep and the viewer's frame step. After the frame the
// queued web downloads start.
void page_frame(view::Editor& editor, gui::Window& window, view::EditorCx& cx);
// The layers above the page, in order.
std::vector<gui::AnyElement> page_layers(view::Editor& editor, gui::Window& window, view::EditorCx& cx);

}  // namespace editor::image
