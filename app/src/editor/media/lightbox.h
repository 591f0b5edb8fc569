#pragma once
// The full-window image viewer: opening on a block, fitting, zooming, panning, rotating,
// stepping through the document's pictures, its fading controls and saving the picture.
#include <filesystem>
#include <optional>

#include "editor/media/image_ui.h"
#include "editor/view/editor_fwd.h"
#include "element.h"
#include "events.h"

namespace editor::image {

inline constexpr std::string_view LIGHTBOX_CONTEXT = "Lightbox";

// The viewer's key table (context "Lightbox"); "cmd" is the Ctrl key.
void bind_keys(gui::App& app);

// A shown picture: its file, the crop in effect and the cropped pixel size.
struct LbSource {
  std::filesystem::path path;
  Crop crop{0, 0, 1, 1};
  gui::Size size;
};
std::optional<LbSource> lb_source(const view::Editor& editor, BlockId block);

void open_lightbox(view::Editor& editor, BlockId block, gui::Window& window, view::EditorCx& cx);
void lb_close(view::Editor& editor, gui::Window& window, view::EditorCx& cx);
void lb_step(view::Editor& editor, int by, view::EditorCx& cx);
void lb_fit(view::Editor& editor);
void lb_zoom(view::Editor& editor, float factor, view::EditorCx& cx);
void lb_clamp(view::Editor& editor);
void lb_toggle(view::Editor& editor, view::EditorCx& cx);
void lb_rotate(view::Editor& editor, view::EditorCx& cx);
void lb_show_chrome(view::Editor& editor, view::EditorCx& cx);
// Pointer on the viewer: press, move (with the left button held or not), release, wheel.
void lb_press(view::Editor& editor, gui::Point point, view::EditorCx& cx);
void lb_move(view::Editor& editor, gui::Point point, bool held, view::EditorCx& cx);
void lb_release(view::Editor& editor, gui::Window& window, view::EditorCx& cx);
void lb_wheel(view::Editor& editor, const gui::ScrollWheelEvent& event, view::EditorCx& cx);
// Offers the save panel and writes the picture (only its crop) where the user chose.
void lb_download(view::Editor& editor, view::EditorCx& cx);
// Writes a picture file, cut to a crop, to a path in the format its extension names; false
// on any failure.
bool save_picture(const std::filesystem::path& from, const Crop& crop, const std::filesystem::path& to);

// Each frame while the viewer exists: closing, viewport changes, fitting, the rotated copy.
void lb_frame(view::Editor& editor, gui::Window& window, view::EditorCx& cx);
// The viewer's layer over the page; none while closed.
std::optional<gui::AnyElement> lightbox_el(view::Editor& editor, gui::Window& window, view::EditorCx& cx);

}  // namespace editor::image
