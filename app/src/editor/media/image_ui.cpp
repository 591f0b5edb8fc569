// STUB until the picture code lands: nothing is ever cropped here, so committing a crop
// only leaves crop mode.
#include "editor/media/image_ui.h"

#include "editor/view/editor.h"

namespace editor::image {

void save_crop(view::Editor& editor, bool, gui::Window&, view::EditorCx& cx) {
  if (!editor.image.crop_edit) return;
  editor.image.crop_edit.reset();
  cx.notify();
}

}  // namespace editor::image
