#pragma once
// Forward declarations for feature headers that name the editor.
namespace gui {
class Window;
class App;
template <class T>
class EntityCx;
}  // namespace gui

namespace editor::view {
class Editor;
class Feature;
using EditorCx = gui::EntityCx<Editor>;
}  // namespace editor::view
