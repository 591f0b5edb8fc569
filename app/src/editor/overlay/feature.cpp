// The floating layer's hooks in the editor.
#include "editor/overlay/layer.h"

namespace editor::overlays {

namespace {

class LayerFeature final : public view::Feature {
 public:
  void start(view::Editor& e, gui::Window& window, view::EditorCx& cx) override { create_fields(e, window, cx); }
  std::optional<gui::Bounds> probed(view::Editor& e, const Probe& p) override { return overlays::probed(e, p); }
};

}  // namespace

view::Feature& feature() {
  static LayerFeature f;
  return f;
}

}  // namespace editor::overlays
