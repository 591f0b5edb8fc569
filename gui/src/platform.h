#pragma once
// The services a platform gives the layer; QtPlatform and the test platform implement them.
#include <cstdint>
#include <functional>
#include <span>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "clock.h"
#include "drag.h"
#include "events.h"
#include "geometry.h"
#include "keystroke.h"
#include "scene.h"
#include "style.h"

class QEvent;
class QWindow;

namespace gui {

enum class Appearance : uint8_t { Light, Dark };

struct WindowedBounds {
  Bounds bounds;
};
struct Maximized {
  Bounds restore;
};
struct Fullscreen {
  Bounds restore;
};
using WindowBounds = std::variant<WindowedBounds, Maximized, Fullscreen>;

struct WindowBoundsState {
  Bounds bounds;  // the window's frame in screen coordinates
  bool maximized = false, fullscreen = false;
};

struct TitlebarOptions {
  bool transparent = false;
  std::optional<Point> controls_position;
};
enum class WindowKind : uint8_t { Normal, PopUp };
enum class WindowBackground : uint8_t { Opaque, Transparent, Blurred };

struct WindowOptions {
  std::optional<WindowBounds> bounds;  // none: centred 1280x800
  std::optional<Size> min_size;
  std::string title;
  TitlebarOptions titlebar;
  bool focus = true, show = true, movable = true, resizable = true, minimizable = true;
  WindowKind kind = WindowKind::Normal;
  WindowBackground background = WindowBackground::Opaque;
};

struct WindowCallbacks {
  std::function<void()> frame;                        // draw now
  std::function<void(const PlatformInput&)> input;    // translated events
  std::function<void(Size, float)> resized;           // content size, scale
  std::function<void(bool)> active_changed;
  std::function<void(Appearance)> appearance_changed;
  std::function<bool()> should_close;                 // false keeps the window open
  std::function<void()> closed;
  std::function<void(const KeyInput&)> key;           // translated key events
  std::function<bool(QEvent*)> input_method;
  std::function<void()> menu;  // F10 without modifiers: show the menu model
  std::function<void(const FileDragEvent&)> file_drag;  // files dragged in from the desktop          // Qt input-method events and queries
};

class PlatformWindow {
 public:
  virtual ~PlatformWindow() = default;
  virtual Size content_size() = 0;
  virtual float scale_factor() = 0;
  virtual WindowBoundsState bounds() = 0;
  virtual bool is_active() = 0;
  virtual void activate() = 0;
  virtual void minimize() = 0;
  virtual void zoom() = 0;
  virtual void toggle_fullscreen() = 0;
  virtual void start_move() = 0;
  virtual void set_title(std::string_view) = 0;
  virtual void set_cursor(CursorStyle) = 0;
  virtual void request_frame() = 0;            // draw soon
  virtual void request_animation_frame() = 0;  // draw at the next animation tick
  virtual void present(const Scene&) = 0;
  // A frame that took long to build is presented from the next turn of the event loop (its
  // present is as large: a window system waits for an answer meanwhile).
  virtual bool presents_later() { return false; }
  virtual void close() = 0;
  virtual QWindow* native() = 0;  // null in tests
  // The input method: drop any composition; the caret rectangle moved; the keyboard moved
  // into, out of or between text places (ask again whether text input is on, with the hints
  // and the caret).
  virtual void reset_input_method() {}
  virtual void update_input_method_cursor() {}
  virtual void update_input_method_place() {}
};

using TimerId = uint64_t;
class PlatformClipboard;
class FileDialogs;

// A popup menu as the platform shows it: items with their key texts; `chosen` gets the
// `choice` of the item picked.
struct PopupItem {
  enum class Kind : uint8_t { Action, Separator, Submenu } kind = Kind::Action;
  std::string label;
  std::string keys;  // "Ctrl+S", shown beside the label
  size_t choice = 0;
  std::vector<PopupItem> children;  // of a submenu
};

using DisplayId = uint32_t;
struct PlatformDisplay {
  DisplayId id = 0;
  Bounds bounds;          // screen coordinates
  Bounds visible_bounds;  // without panels and docks
  float scale = 1;
  bool primary = false;
};

class Platform {
 public:
  virtual ~Platform() = default;
  virtual int run(std::function<void()> on_launch) = 0;
  virtual void quit() = 0;
  virtual std::unique_ptr<PlatformWindow> open_window(const WindowOptions&, WindowCallbacks) = 0;
  virtual Clock& clock() = 0;
  virtual void post_to_main(std::function<void()>) = 0;  // any thread
  virtual TimerId start_timer(Duration, std::function<void()>) = 0;
  virtual void cancel_timer(TimerId) = 0;
  virtual void run_background(std::function<void()>) = 0;  // on the pool (tests: inline when drained)
  // On the pool's locking lane (see Lane); where there is none, as run_background.
  virtual void run_locking(std::function<void()> job) { run_background(std::move(job)); }
  virtual Appearance appearance() = 0;
  virtual void activate(bool ignoring_other_apps) = 0;
  virtual bool is_active() = 0;
  virtual Duration double_click_interval() { return std::chrono::milliseconds(500); }
  virtual float double_click_distance() { return 4; }
  virtual PlatformClipboard* clipboard() { return nullptr; }
  // File dialogs, URLs and displays (none: not available here).
  virtual FileDialogs* dialogs() { return nullptr; }
  // `done`, when given, is told on the main thread whether a program took the address.
  virtual void open_url(std::string_view, std::function<void(bool)> /*done*/) {}
  virtual std::vector<PlatformDisplay> displays() { return {}; }
  // The platform's own popups and dialogs (menus, file and print dialogs) in dark colours, or
  // back in the system's.
  virtual void set_dark_popups(bool) {}
  // The language of the platform's own dialogs (file and print dialogs): a locale name such as
  // "zh_CN", or "en" for the toolkit's own English.
  virtual void set_toolkit_language(std::string_view) {}
  // The application as a whole gains (true) or loses (false) activation.
  virtual void on_activation_changed(std::function<void(bool)>) {}
  // PNG bytes of the application icon; it may take effect in a later turn of the event loop.
  virtual void set_icon(std::span<const std::byte>) {}
  // Opens a native modal window or popup: `show` creates and opens it. Opening one may make the
  // platform deliver events (leave, focus out, expose) before this returns, so the layer calls
  // it only between events (App::show_modal).
  virtual void show_modal(const std::function<void()>& show) { show(); }
  // A popup menu just below `anchor` (window coordinates: the button it belongs to; an empty
  // anchor at the origin puts it at the window's top-left corner), kept inside the window's
  // right edge where it fits; picking an item calls `chosen` later, from the platform's own
  // event. Nothing where the platform has no menus.
  virtual void popup_menu(PlatformWindow&, Bounds /*anchor*/, const std::vector<PopupItem>&,
                          std::function<void(size_t)>) {}
  // The system asks the program to end (a session's logout, kill, Ctrl+C in a terminal): `f`
  // runs later from the platform's own event loop, never inside the signal itself.
  virtual void on_termination_request(std::function<void()>) {}
  // A nested update of an entity (a bug) is logged and skipped instead of ending the program.
  virtual bool tolerates_nested_updates() const { return false; }
};

}  // namespace gui
