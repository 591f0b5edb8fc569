#pragma once
// The image interface state held by the editor. Filled in by the picture code.
#include <optional>

#include "model/model.h"

namespace editor::image {

// The crop being edited. Filled in by the picture code.
struct CropEdit {
  model::BlockId block = 0;
};

struct ImageUi {
  // None while no crop is being edited.
  std::optional<CropEdit> crop_edit;
};

}  // namespace editor::image

#include "editor/view/fwd.h"

namespace editor::image {

// Commits the crop being edited and leaves crop mode.
void save_crop(view::Editor& editor, bool refocus, gui::Window& window, view::EditorCx& cx);

}  // namespace editor::image
