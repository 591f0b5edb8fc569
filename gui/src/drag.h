#pragma once
// Drags: files dragged in from the desktop (ExternalPaths) and drags started inside a window
// with on_drag(value, preview).
#include <any>
#include <cstdint>
#include <functional>
#include <typeindex>

#include "geometry.h"

namespace gui {

class App;
class Window;
struct AnyView;

// Files dragged in from the desktop (file_drag.h, which needs <filesystem>).
struct ExternalPaths;
struct FileDragEvent;

template <class T>
struct DragMoveEvent {
  const T& value;
  Point position;
  Bounds element_bounds;
};

using DragPreview = std::function<AnyView(Window&, App&)>;

namespace detail {
using DropFn = std::function<void(const std::any&, Window&, App&)>;
using DragMoveFn = std::function<void(const std::any&, Point, Bounds, Window&, App&)>;
}  // namespace detail

}  // namespace gui
