#pragma once
// The editor page on a headless window, with helpers for the floating layer: the window
// rectangle of a drawn element, a hovered block and a drawn frame.
#include <optional>
#include <string>

#include "editor/view/overlays.h"
#include "render/fixture.h"

namespace ov_test {

using editor::view::Editor;
using editor::view::Menu;
using model::BlockId;

class OverlayTest : public render_test::PageTest {
 protected:
  // Hovers a block as the pointer handler would leave it, then draws until settled.
  void hover(BlockId id) {
    update([&](editor::view::Editor& e, editor::view::Editor::Cx& cx) {
      e.testing().hovered = id;
      e.testing().handles_hidden = false;
      cx.notify();
    });
    draw();
  }
  void open_menu(Menu::Kind kind, BlockId block, uint8_t sub = 0) {
    update([&](editor::view::Editor& e, editor::view::Editor::Cx& cx) {
      Menu m;
      m.kind = kind;
      m.block = block;
      m.sub = sub;
      m.a = Menu::NO_ROW;
      e.menus().open_menu(m);
      cx.notify();
    });
    draw();
  }
  std::optional<gui::Bounds> el(const gui::ElementId& id) { return w->bounds(id); }
  bool shown(const gui::ElementId& id) { return w->exists(id); }
};

}  // namespace ov_test
