#pragma once
// Drags: files dragged in from the desktop (ExternalPaths) and drags started inside a window
// with on_drag(value, preview).
#include <any>
#include <filesystem>
#include <functional>
#include <optional>
#include <typeindex>
#include <vector>

#include "geometry.h"

namespace gui {

class App;
class Window;
struct AnyView;

// Local files only; other URLs are left out of the list.
struct ExternalPaths {
  std::vector<std::filesystem::path> paths;
  bool operator==(const ExternalPaths&) const = default;
};

template <class T>
struct DragMoveEvent {
  const T& value;
  Point position;
  Bounds element_bounds;
};

enum class FileDragPhase : uint8_t { Entered, Moved, Dropped, Exited };

// What the platform reports while files are dragged over a window.
struct FileDragEvent {
  FileDragPhase phase = FileDragPhase::Moved;
  Point position;
  std::vector<std::filesystem::path> paths;  // Entered and Moved
};

using DragPreview = std::function<AnyView(Window&, App&)>;

namespace detail {
using DropFn = std::function<void(const std::any&, Window&, App&)>;
using DragMoveFn = std::function<void(const std::any&, Point, Bounds, Window&, App&)>;
}  // namespace detail

}  // namespace gui

class QDropEvent;

namespace gui {
// The local files of a Qt drag (other URLs are left out); none when it carries no local file.
std::optional<FileDragEvent> file_drag_from_qt(const QDropEvent& e, bool dropped);
}  // namespace gui
