// Drags that start on one element follow the pointer over the whole window and end
// wherever a button is released: the page registers window listeners for the drags in
// progress every frame, in the bubble phase. A move without the left button held ends a
// drag whose release was lost outside the window.
#include "editor/render/listeners.h"

#include "anchored.h"
#include "deferred.h"
#include "editor/blocks/table_ui.h"
#include "editor/media/cover_ui.h"
#include "editor/media/image_edit.h"
#include "editor/render/grid.h"
#include "editor/render/grid_ui.h"
#include "editor/render/table.h"
#include "editor/view/block_drag.h"

namespace editor::render {

namespace {

using view::Editor;
using Cx = view::Editor::Cx;

bool left_held(const gui::MouseMoveEvent& e) { return e.pressed_button == gui::MouseButton::Left; }

template <class E>
void listen(gui::Window& window, const gui::WeakEntity<Editor>& weak, std::function<void(const E&, Editor&, gui::Window&, Cx&)> f) {
  window.on_mouse_event<E>([weak, f = std::move(f)](const E& ev, gui::DispatchPhase phase, gui::Window& w, gui::App& app) {
    if (phase != gui::DispatchPhase::Bubble) return;
    weak.update(app, [&](Editor& e, Cx& cx) { f(ev, e, w, cx); });
  });
}

using Move = gui::MouseMoveEvent;
using Up = gui::MouseUpEvent;

}  // namespace

DragState sample_drags(const view::Editor& e) {
  return DragState{e.interaction().typing,
                   e.interaction().selecting,
                   grid::ui(e).col_drag.has_value(),
                   table::ui(e).drag.has_value(),
                   drag::ui(e).has_value(),
                   cover::ui(e).reposition.mode == cover::Reposition::Mode::Dragging,
                   image::dragging(e)};
}

void install_drag_listeners(const DragState& s, const gui::WeakEntity<view::Editor>& weak, gui::Window& window) {
  if (s.pointer_hidden) {
    window.set_window_cursor_style(gui::CursorStyle::Hidden);
    listen<Move>(window, weak, [](const Move&, Editor& e, gui::Window&, Cx& cx) {
      e.interaction_writer().typing = false;
      cx.notify();
    });
  }
  if (s.selecting) {
    listen<Move>(window, weak, [](const Move& ev, Editor& e, gui::Window&, Cx& cx) {
      if (!left_held(ev)) {
        e.end_drag(std::nullopt, cx);
        return;
      }
      if (!table::cell_drag_to(e, ev.position, cx)) e.drag_to(cx, ev.position);
    });
    listen<Up>(window, weak, [](const Up& ev, Editor& e, gui::Window&, Cx& cx) { e.end_drag(ev.position, cx); });
  }
  if (s.col_drag) {
    listen<Move>(window, weak, [](const Move& ev, Editor& e, gui::Window& w, Cx& cx) {
      if (left_held(ev)) grid::col_drag_to(e, ev.position.x, cx);
      else grid::end_col_drag(e, w, cx);
    });
    listen<Up>(window, weak, [](const Up&, Editor& e, gui::Window& w, Cx& cx) { grid::end_col_drag(e, w, cx); });
  }
  if (s.table_drag) {
    listen<Move>(window, weak,
                 [](const Move& ev, Editor& e, gui::Window& w, Cx& cx) { table::table_drag_move(e, left_held(ev), ev.position, w, cx); });
    listen<Up>(window, weak, [](const Up&, Editor& e, gui::Window& w, Cx& cx) { table::end_table_drag(e, w, cx); });
  }
  if (s.block_drag) {
    listen<Move>(window, weak,
                 [](const Move& ev, Editor& e, gui::Window& w, Cx& cx) { e.block_drag_move(left_held(ev), ev.position, w, cx); });
    listen<Up>(window, weak, [](const Up& ev, Editor& e, gui::Window& w, Cx& cx) { e.end_block_drag(ev.position, w, cx); });
  }
  if (s.cover_drag) {
    listen<Move>(window, weak,
                 [](const Move& ev, Editor& e, gui::Window&, Cx& cx) { cover::drag_cover(e, left_held(ev), ev.position, cx); });
    listen<Up>(window, weak, [](const Up&, Editor& e, gui::Window&, Cx& cx) { cover::release_cover(e, cx); });
  }
  if (s.image_drag) {
    listen<Move>(window, weak, [](const Move& ev, Editor& e, gui::Window&, Cx& cx) {
      if (left_held(ev)) image::drag_to(e, ev.position, ev.modifiers.shift, cx);
      else image::end_drag(e, cx);
    });
    listen<Up>(window, weak, [](const Up&, Editor& e, gui::Window&, Cx& cx) { image::end_drag(e, cx); });
  }
}

std::optional<gui::AnyElement> drag_overlay(const view::Editor& e) {
  auto cover = [](const char* id, gui::CursorStyle cursor) {
    return gui::div().id(id).absolute().inset(gui::px(0)).cursor(cursor).occlude();
  };
  gui::Div layer;
  if (grid::ui(e).col_drag) {
    layer = cover("col-drag-overlay", gui::CursorStyle::ResizeLeftRight);
  } else if (table::ui(e).drag && table::ui(e).drag->get<table::Resize>()) {
    layer = cover("table-drag-overlay", gui::CursorStyle::ResizeLeftRight);
  } else if (const table::Move* m = table::ui(e).drag ? table::ui(e).drag->get<table::Move>() : nullptr; m && m->moved) {
    // The layer covers the window, so the pointer's window position places the label. It is
    // anchored there, so it takes its own width ("3 columns" is wider than the column pill's
    // minimum) instead of the none an absolute box of no size would leave it.
    const gui::Point at = m->pointer;
    layer = cover("table-drag-overlay", gui::CursorStyle::ClosedHand)
                .child(gui::AnyElement(gui::anchored()
                                           .position(at)
                                           .position_mode(gui::AnchoredPositionMode::Window)
                                           .fit(gui::AnchoredFit::SnapToWindow)
                                           .child(table::move_snapshot(m->column, m->span_hi - m->span_lo + 1))));
  } else {
    return std::nullopt;
  }
  return gui::AnyElement(gui::deferred(gui::AnyElement(std::move(layer))).priority(4));
}

}  // namespace editor::render
