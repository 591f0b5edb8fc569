#pragma once
// Names of the layer's types for headers that only pass them by reference or declare functions
// over them; a file that builds elements, draws or reads fields includes the real header.
#include <cstdint>

namespace gui {

class App;
class Window;
class Element;
class AnyElement;
class Div;
class Img;
class Svg;
class Canvas;
class StyleRefinement;
class FocusHandle;
class ScrollHandle;
class AnyWindowHandle;
template <class V>
class WindowHandle;
template <class T>
class Entity;
template <class T>
class WeakEntity;
template <class T>
class EntityCx;

struct Point;
struct Size;
struct Bounds;
struct Hsla;
struct ElementId;
struct Modifiers;
struct Keystroke;
struct KeyDownEvent;
struct KeyUpEvent;
struct MouseDownEvent;
struct MouseUpEvent;
struct MouseMoveEvent;
struct ScrollWheelEvent;
struct ClickEvent;
class StyleRefinement;

enum class MouseButton : uint8_t;
enum class Corner : uint8_t;

}  // namespace gui
