// The floating layer's hooks in the editor.
#include "editor/overlay/layer.h"
#include "editor/overlay/slash_run.h"
#include "editor/view/slash.h"

namespace editor::overlays {

namespace {

// Plugs the overlay layer into the editor by forwarding its hooks to the free functions of the
// overlay and menu code. The class holds no state of its own, so a single shared instance can
// serve every editor it is handed.
class LayerFeature final : public view::Feature {
 public:
  void start(view::Editor& e, gui::Window& window, view::EditorCx& cx) override { create_fields(e, window, cx); }
  std::optional<gui::Bounds> probed(view::Editor& e, const Probe& p) override { return overlays::probed(e, p); }
  bool key(view::Editor& e, view::FeatureKey key, gui::Window& window, view::EditorCx& cx) override {
    // False tells the caller that the key was not taken here; only the two insert keys go further.
    if (key != view::FeatureKey::InsertDivider && key != view::FeatureKey::InsertTable) return false;
    menus::run_slash_with(e, key == view::FeatureKey::InsertTable ? menus::SlashKind::Table : menus::SlashKind::Divider,
                          std::nullopt, 0, window, cx);
    return true;
  }
  bool list_key(view::Editor& e, view::ListKey key, gui::Window& window, view::EditorCx& cx) override {
    return menus::list_menu_key(e, key, window, cx);
  }
  bool open_formula(view::Editor& e, model::BlockId block, size_t offset, gui::Window& window,
                    view::EditorCx& cx) override {
    menus::open_equation_editor(e, block, offset, window, cx);
    return true;
  }
};

}  // namespace

view::Feature& feature() {
  // Built on the first call and kept until the program exits; callers borrow the reference and
  // never own it.
  static LayerFeature f;
  return f;
}

}  // namespace editor::overlays
