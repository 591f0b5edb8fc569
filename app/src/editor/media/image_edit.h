#pragma once
// The editor's operations on image blocks: geometry of the latest frame, hover, resizing,
// cropping, resetting, captions, retries and web downloads.
#include <optional>
#include <string>

#include "editor/media/image_ui.h"
#include "editor/view/editor_fwd.h"
#include "events.h"
#include "geometry.h"

namespace editor::image {

// The display geometry of an image block as the latest frame laid it out.
std::optional<Geometry> image_geo(const view::Editor& editor, BlockId block);
// The caption rule first, else focus, a collapsed caret on the block and no selection.
bool image_selected(const view::Editor& editor, BlockId block, bool focused);
// The image under the pointer; the hovered one keeps it within 9 px of its box.
void image_hover(view::Editor& editor, gui::Point point, view::EditorCx& cx);

void start_resize(view::Editor& editor, BlockId block, bool left, gui::CursorStyle cursor, float x,
                  gui::Window& window, view::EditorCx& cx);
void resize_to(view::Editor& editor, float x, view::EditorCx& cx);
// The button was found released: ends the drag and reports a change it made.
void end_resize(view::Editor& editor, view::EditorCx& cx);

// A press on crop hit area `index` (0 and 9 move the box; 1–8 corners and edges).
void press_crop_area(view::Editor& editor, int index, gui::Point point, int clicks, gui::Window& window,
                     view::EditorCx& cx);
void crop_drag_to(view::Editor& editor, bool lock_ratio, gui::Point point, view::EditorCx& cx);
void end_crop_drag(view::Editor& editor, view::EditorCx& cx);
// A resize, or a crop handle or box held: the window follows the pointer for it.
bool dragging(const view::Editor& editor);
// A move with the left button held: resizes, else moves the pressed crop handle or box
// (Shift keeps the crop's ratio).
void drag_to(view::Editor& editor, gui::Point point, bool shift, view::EditorCx& cx);
// The button was released, or a move came without it: ends whichever of the two runs.
void end_drag(view::Editor& editor, view::EditorCx& cx);
// Writes the crop being edited (rounded to 4 decimals) as one undo step, unless unchanged.
void save_crop(view::Editor& editor, bool refocus, gui::Window& window, view::EditorCx& cx);

// The toolbar's actions.
void crop_action(view::Editor& editor, BlockId block, gui::Window& window, view::EditorCx& cx);
void reset_action(view::Editor& editor, BlockId block, gui::Window& window, view::EditorCx& cx);
void caption_action(view::Editor& editor, BlockId block, gui::Window& window, view::EditorCx& cx);
void align_action(view::Editor& editor, BlockId block, model::Align align, gui::Window& window,
                  view::EditorCx& cx);

// Loads a source again (downloading a web picture even with web pictures off); a second
// request within 5 s is ignored.
void retry_image(view::Editor& editor, const std::string& source, view::EditorCx& cx);
// Starts every queued web download; two editors asking for one address share one download.
void start_downloads(view::Editor& editor, view::EditorCx& cx);
// Start of a frame: a crop left idle while the caret moved away is committed, and a crop of
// a block that is no longer an image ends.
void image_frame(view::Editor& editor, gui::Window& window, view::EditorCx& cx);

// The toolbar's size and place: its width for the button set, and the top-left corner for an
// image box in a viewport (window coordinates).
float toolbar_width(bool crop, bool reset);
gui::Point toolbar_place(gui::Bounds image, gui::Bounds viewport, float width);

}  // namespace editor::image
