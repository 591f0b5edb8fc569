// An editor over a generated document in a test window, for the benchmarks of the editor.
#pragma once

#include <memory>
#include <optional>

#include "editor/render/features.h"
#include "editor/view/editor.h"
#include "editor/view/editor_keys.h"
#include "gui.h"
#include "testing/test_platform.h"

namespace bench {

struct EditorWindow {
  gui::testing::TestApp t;
  std::optional<gui::testing::TestWindow> w;
  gui::Entity<editor::view::Editor> ed;

  // Opens the window on the document. With `keys`, the editor's key bindings are installed
  // first and the editor takes the focus.
  void open(model::Document doc, gui::Size size = {1280, 800}, bool keys = true) {
    using editor::view::Editor;
    if (keys) editor::keymap::bind_keys(t.app());
    auto shared = std::make_shared<model::Document>(std::move(doc));
    w.emplace(t.open_window<Editor>(size, [this, shared](gui::Window& win, gui::App& app) {
      ed = app.new_entity<Editor>(
          [&](Editor::Cx& cx) { return Editor(std::move(*shared), store::PageWidth::Standard, editor::render::all_features(), win, cx); });
      return ed;
    }));
    if (keys) w->window().focus(ed.read(t.app()).focus_handle());
  }

  // The caret at a byte of the top-level block at `index`.
  void caret_at(size_t index, size_t offset) {
    ed.update(t.app(), [&](editor::view::Editor& e, editor::view::Editor::Cx& cx) {
      const model::BlockId id = e.engine().document().blocks.at(index).id;
      e.edit().collapse(editor::core::Pos{id, offset});
      e.changed(w->window(), cx);
    });
  }
};

}  // namespace bench
