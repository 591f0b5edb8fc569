#pragma once
// Actions: interned "namespace::Name" identifiers, and what an element declares for keyboard
// dispatch (its key context, focus handle, action and key listeners).
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "executor.h"
#include "focus.h"
#include "geometry.h"
#include "input_handler.h"
#include "keystroke.h"

namespace gui {

class App;
class Window;

class ActionId {
 public:
  ActionId() = default;
  const std::string& name() const;
  bool valid() const { return index_ != 0; }
  bool operator==(const ActionId&) const = default;
  uint32_t index() const { return index_; }

 private:
  friend ActionId action(std::string_view name);
  explicit ActionId(uint32_t i) : index_(i) {}
  uint32_t index_ = 0;
};

// The one id of this name (interned for the life of the process).
ActionId action(std::string_view name);

using ActionHandler = std::function<void(const ActionId&, Window&, App&)>;
template <class E>
using KeyHandler = std::function<void(const E&, Window&, App&)>;

// Declared by an element; a node of the frame's dispatch tree.
struct KeyDispatch {
  std::optional<std::string> context;
  std::optional<FocusHandle> focus;
  struct Action {
    ActionId action;
    bool capture;
    ActionHandler fn;
  };
  std::vector<Action> actions;
  std::vector<KeyHandler<KeyDownEvent>> key_down_capture, key_down;
  std::vector<KeyHandler<KeyUpEvent>> key_up;
  bool empty() const {
    return !context && !focus && actions.empty() && key_down_capture.empty() && key_down.empty() && key_up.empty();
  }
};

namespace detail {

// One frame's dispatch tree: node 0 is the window's own root; the rest are elements in paint order.
struct DispatchNode {
  KeyDispatch d;
  size_t parent = 0;
  std::optional<uint64_t> hitbox;
};

struct FocusOutRec {
  std::shared_ptr<bool> alive;
  FocusId id;
  std::function<void(Window&, App&)> fn;
};

// A window's keyboard state: the dispatch trees, the focus, pending strokes and the input handler.
struct WindowKeys {
  std::vector<DispatchNode> next{DispatchNode{}}, rendered{DispatchNode{}};
  std::vector<size_t> stack{0};
  FocusHandle focused;
  std::vector<Keystroke> pending;
  Task pending_timer;
  // Keys whose last press (not a repeat) came to this window; forgotten when it goes inactive.
  std::vector<std::string> pressed;
  bool action_propagate = false;
  struct Input {
    FocusId focus = 0;
    std::shared_ptr<InputHandler> handler;
    Bounds bounds;
  };
  std::optional<Input> next_input, input;
  std::optional<Bounds> cursor_rect;
  // The handler the input method's composition is under way in (its last event left preedit
  // text there), and the focus it had then.
  std::shared_ptr<InputHandler> composer;
  FocusId composer_focus = 0;
  // The input method was reset since the last frame (a focus change does it at once).
  bool ime_reset = false;
  // The text place the input method was last told of (0: none); unknown again whenever the
  // window is activated, when the input method asks for itself.
  std::optional<FocusId> ime_place;
  std::vector<FocusOutRec> focus_outs;
};

}  // namespace detail

}  // namespace gui
