/*
 * Runs the one drag a window can have, started inside it or brought in as files from the desktop.
 * Elements register drop, move and source listeners while they paint, and these serve events after
 * that frame is rendered. A left press on a source becomes pending, turns active once the pointer
 * has moved far enough, and ends on release with at most one drop listener called. File drags skip
 * the pending step and enter through handle_file_drag. The window listeners last one frame, hence
 * the refresh after each change.
 */
#include "drag.h"

#include <climits>
#include <cmath>

#include "file_drag.h"
#include "window.h"

namespace gui {

namespace {
constexpr float kDragThreshold = 4;
}

struct Window::DragState {
  struct Active {
    std::any value;
    std::type_index type = typeid(void);
    DragPreview preview;
    std::optional<AnyView> preview_view;
    // True for files from the desktop. The window listeners in drag_frame_hooks leave such a drag
    // alone; handle_file_drag moves and ends it.
    bool external = false;
  };
  struct DropRec {
    std::type_index type;
    HitboxId hitbox;
    detail::DropFn fn;
  };
  // Bounds are copied at registration because the handler receives them with each move.
  struct MoveRec {
    std::type_index type;
    HitboxId hitbox;
    Bounds bounds;
    detail::DragMoveFn fn;
  };
  // Holds what start_drag will need, plus the press position from which the distance is measured.
  struct Pending {
    HitboxId hitbox;
    std::any value;
    std::type_index type;
    DragPreview preview;
    Point start;
  };
  std::optional<Active> active;
  std::optional<Pending> pending;  // a press on a drag source, not yet moved far enough
  // Listeners of the frame being painted; they serve events once it is the rendered frame.
  uint64_t listeners_frame = 0;
  std::vector<DropRec> drops;
  std::vector<MoveRec> moves;

  // The first registration in a new frame empties the old lists and later ones add to them.
  // Listeners stamped 7 are current when the frame count is 8. If frame 8 registers none, the old
  // ones stay stored but current() rejects them at 9.
  void begin_listeners(uint64_t frame) {
    if (listeners_frame == frame) return;
    listeners_frame = frame;
    drops.clear();
    moves.clear();
  }
  // Between frames, only the rendered frame's listeners count.
  bool current(uint64_t frame_count) const { return frame_count > 0 && listeners_frame == frame_count - 1; }
};

namespace {
// Created on first use, so a window without drags holds no state. The pointer carries its own
// deleter, so the delete is compiled here, where DragState is complete.
Window::DragState& state(std::unique_ptr<Window::DragState, void (*)(Window::DragState*)>& d) {
  if (!d) d = {new Window::DragState, [](Window::DragState* s) { delete s; }};
  return *d;
}
}  // namespace

bool Window::has_active_drag() const { return drag_ && drag_->active.has_value(); }

// Null unless the active drag has exactly this type. The pointer is into the drag state, so don't
// keep it past the end of the drag.
const std::any* Window::active_drag_value(std::type_index type) const {
  if (!drag_ || !drag_->active || drag_->active->type != type) return nullptr;
  return &drag_->active->value;
}

void Window::start_drag(std::any value, std::type_index type, DragPreview preview) {
  auto& d = state(drag_);
  d.active = DragState::Active{std::move(value), type, std::move(preview), std::nullopt, false};
  // Built once, after `active` is set, so the builder already sees the drag. Without a preview
  // nothing is drawn.
  if (d.active->preview) d.active->preview_view = d.active->preview(*this, app_);
  refresh();
}

void Window::clear_drag() {
  if (!drag_ || !drag_->active) return;
  drag_->active.reset();
  refresh();
}

void Window::register_drop(std::type_index type, HitboxId hitbox, detail::DropFn f) {
  ++frame_effects_;
  auto& d = state(drag_);
  d.begin_listeners(frame_count_);
  d.drops.push_back({type, hitbox, std::move(f)});
}

void Window::register_drag_move(std::type_index type, HitboxId hitbox, detail::DragMoveFn f) {
  ++frame_effects_;
  auto& d = state(drag_);
  d.begin_listeners(frame_count_);
  Bounds b;
  // The hitbox was inserted in prepaint, so it is already in next_ when paint registers. An
  // unknown id leaves default bounds.
  for (const auto& h : next_.hitboxes)
    if (h.id == hitbox) b = h.bounds;
  d.moves.push_back({type, hitbox, b, std::move(f)});
}

void Window::register_drag_source(HitboxId hitbox, std::any value, std::type_index type, DragPreview preview) {
  ++frame_effects_;
  on_element_mouse_event<MouseDownEvent>(
      hitbox, DispatchPhase::Bubble, false, [hitbox, value, type, preview](const MouseDownEvent& e, Window& w, App&) {
        if (e.button != MouseButton::Left) return;
        // Only notes the press. If the button is released before the pointer has moved far enough,
        // no drag begins.
        state(w.drag_).pending = DragState::Pending{hitbox, value, type, preview, e.position};
        w.refresh();  // the next frame listens for the move that starts the drag
      });
}

namespace {

template <class F>
void for_hovered_moves(Window::DragState& d, Window& w, std::type_index type, F&& f) {
  for (auto& m : d.moves)
    if (m.type == type && w.hitbox_hovered(m.hitbox)) f(m);
}

}  // namespace

// Called from prepaint_deferred: window listeners that drive an internal drag for this frame,
// and the preview in the top layer.
void drag_frame_hooks(Window& w);

std::function<void(const FileDragEvent&)> App::file_drag_callback(WindowId id) {
  return [this, id](const FileDragEvent& e) {
    // Deferred, so the window is looked up by id when the task runs, in case it has closed by
    // then. The event is copied for the same delay.
    from_platform(
        [this, id, e] {
          if (Window* w = window(id)) w->handle_file_drag(e);
        },
        true);
  };
}

void Window::handle_file_drag(const FileDragEvent& e) {
  App::Batch batch(app_);
  auto& d = state(drag_);
  switch (e.phase) {
    case FileDragPhase::Entered:
    case FileDragPhase::Moved: {
      // Rebuilt on each move, since each event brings the full path list. There is no preview.
      d.active = DragState::Active{std::any(ExternalPaths{e.paths}), typeid(ExternalPaths), nullptr, std::nullopt, true};
      // Sent before the listeners are searched, so that the pointer position is up to date when
      // hitbox_hovered is asked.
      dispatch_input(MouseMoveEvent{e.position, std::nullopt, modifiers_});
      if (d.current(frame_count_)) {
        auto moves = d.moves;
        for (auto& m : moves)
          if (m.type == d.active->type && hitbox_hovered(m.hitbox)) m.fn(d.active->value, e.position, m.bounds, *this, app_);
      }
      refresh();
      break;
    }
    case FileDragPhase::Dropped: {
      if (!d.active) break;
      dispatch_input(MouseMoveEvent{e.position, std::nullopt, modifiers_});
      // Taken out and cleared first, so a drop handler sees no active drag and may start another.
      auto active = std::move(*d.active);
      d.active.reset();
      if (d.current(frame_count_)) {
        // The innermost hovered element with a drop listener for the type takes it.
        auto drops = d.drops;
        // DivCore::paint registers an element before its children, so going backwards meets the
        // innermost hovered one first.
        for (auto it = drops.rbegin(); it != drops.rend(); ++it)
          if (it->type == active.type && hitbox_hovered(it->hitbox)) {
            it->fn(active.value, *this, app_);
            break;
          }
      }
      refresh();
      break;
    }
    case FileDragPhase::Exited:
      d.active.reset();
      dispatch_input(MouseExitEvent{mouse_position_, modifiers_});
      refresh();
      break;
  }
}

void drag_frame_hooks(Window& w) {
  if (!w.drag_) return;
  auto& d = *w.drag_;
  if (d.pending || (d.active && !d.active->external)) {
    w.on_mouse_event<MouseMoveEvent>([](const MouseMoveEvent& e, DispatchPhase phase, Window& win, App& app) {
      // The listener is called per phase; acting in capture alone handles each event once and
      // ahead of bubble listeners.
      if (phase != DispatchPhase::Capture || !win.drag_) return;
      auto& ds = *win.drag_;
      if (ds.pending && !ds.active) {
        Point delta = e.position - ds.pending->start;
        // A move of (3, 2) is about 3.6 and stays pending; (3, 3) is about 4.2 and starts the
        // drag.
        if (e.pressed_button == MouseButton::Left && std::hypot(delta.x, delta.y) >= kDragThreshold) {
          auto p = std::move(*ds.pending);
          ds.pending.reset();
          win.start_drag(std::move(p.value), p.type, std::move(p.preview));
        }
      }
      // Not an else: the move that starts the drag is also reported to the move listeners.
      if (ds.active && !ds.active->external) {
        if (ds.current(win.frame_count())) {
          auto moves = ds.moves;
          // Copied so that value and type outlive a handler that clears the drag.
          auto value = ds.active->value;
          auto type = ds.active->type;
          for_hovered_moves(ds, win, type, [&](auto& m) { m.fn(value, e.position, m.bounds, win, app); });
          (void)moves;
        }
        win.refresh();  // the preview follows the pointer
      }
    });
    w.on_mouse_event<MouseUpEvent>([](const MouseUpEvent&, DispatchPhase phase, Window& win, App& app) {
      if (phase != DispatchPhase::Capture || !win.drag_) return;
      auto& ds = *win.drag_;
      // A pending press is dropped even when no drag began, so a later move can't start one.
      ds.pending.reset();
      if (!ds.active || ds.active->external) return;
      auto active = std::move(*ds.active);
      ds.active.reset();
      if (ds.current(win.frame_count())) {
        auto drops = ds.drops;
        for (auto it = drops.rbegin(); it != drops.rend(); ++it)
          if (it->type == active.type && win.hitbox_hovered(it->hitbox)) {
            it->fn(active.value, win, app);
            break;
          }
      }
      win.refresh();
    });
  }
  // Queued again for each frame at the current pointer position. The view is copied because the
  // next frame needs it too.
  if (d.active && d.active->preview_view) {
    AnyView v = *d.active->preview_view;
    w.defer_draw(AnyElement(std::make_unique<detail::ViewElement>(std::move(v))), w.mouse_position(), INT_MAX - 1, false);
  }
}

}  // namespace gui

#include <QDropEvent>
#include <QMimeData>
#include <QUrl>

namespace gui {

// Yields an event only if the drag carries at least one local file. Web addresses in the same drag
// are skipped: one file and one web link give a single path.
std::optional<FileDragEvent> file_drag_from_qt(const QDropEvent& e, bool dropped) {
  const QMimeData* m = e.mimeData();
  if (!m || !m->hasUrls()) return std::nullopt;
  std::vector<std::filesystem::path> paths;
  for (const QUrl& u : m->urls())
    if (u.isLocalFile()) paths.emplace_back(u.toLocalFile().toStdString());
  if (paths.empty()) return std::nullopt;
  QPointF p = e.position();
  return FileDragEvent{dropped ? FileDragPhase::Dropped : FileDragPhase::Moved, Point{p.x(), p.y()}, std::move(paths)};
}

}  // namespace gui
