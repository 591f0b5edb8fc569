// Keyboard and action dispatch along the focused path of the rendered dispatch tree.
#include "actions.h"

#include <algorithm>
#include <chrono>
#include <utility>

#include "input_handler.h"
#include "keymap.h"
#include "window.h"

namespace gui {

namespace {

// A frame drawn by a listener while keys or actions are dispatched replaces the tree the
// dispatch walks: the trees it replaces are kept until the outermost dispatch ends, so that
// nothing is copied per key.
thread_local int t_dispatch_depth = 0;
thread_local std::vector<std::vector<detail::DispatchNode>> t_replaced_trees;

class DispatchScope {
 public:
  DispatchScope() { ++t_dispatch_depth; }
  ~DispatchScope() {
    if (--t_dispatch_depth == 0 && !t_replaced_trees.empty()) {
      auto gone = std::move(t_replaced_trees);
      t_replaced_trees.clear();
    }
  }
  DispatchScope(const DispatchScope&) = delete;
  DispatchScope& operator=(const DispatchScope&) = delete;
};

// The dispatch of the nodes on a path, root first; they stay in place while a dispatch runs.
std::vector<const KeyDispatch*> handlers_on_path(const std::vector<detail::DispatchNode>& nodes,
                                        const std::vector<size_t>& path) {
  std::vector<const KeyDispatch*> out;
  out.reserve(path.size());
  for (size_t i : path) out.push_back(&nodes[i].d);
  return out;
}

}  // namespace

detail::WindowKeys& Window::keys() {
  if (!keys_) keys_ = std::make_shared<detail::WindowKeys>();
  return *keys_;
}

const detail::WindowKeys* Window::keys_if_any() const { return keys_.get(); }

void Window::begin_key_frame() {
  auto& k = keys();
  k.next.assign(1, detail::DispatchNode{});
  k.stack.assign(1, 0);
  k.next_input.reset();
}

void Window::finish_key_frame() {
  auto& k = keys();
  if (t_dispatch_depth > 0) t_replaced_trees.push_back(std::move(k.rendered));
  k.rendered = std::move(k.next);
  k.next.assign(1, detail::DispatchNode{});
  k.stack.assign(1, 0);
  FocusId before = k.input ? k.input->focus : 0;
  k.input = std::move(k.next_input);
  k.next_input.reset();
  FocusId now = k.input ? k.input->focus : 0;
  bool reset = before != now;
  if (k.composer) {
    InputHandler* h = input_handler();
    if (!h || k.input->focus != k.composer_focus) {
      // The composition shown where the focus was goes with it: it is nobody's text yet.
      k.composer->replace_and_mark_text_in_range(std::nullopt, "", std::nullopt, *this, app_);
      k.composer.reset();
      reset = true;
    } else if (!h->marked_text_range(*this, app_)) {
      // The handler ended it itself (a click, a caret move, an undo): the input method still
      // holds it with its candidates, and would commit it later.
      k.composer.reset();
      reset = true;
    }
  }
  if (reset && pw_ && !k.ime_reset) pw_->reset_input_method();
  k.ime_reset = false;
  // The platform asks whether text input is on only when the window gains focus, and the
  // window is one focus object for all its places: tell it when the place changes, or an
  // input method left off on a page without text stays off in the document opened next.
  const FocusId place = input_place();
  const bool told = k.ime_place != place;
  if (told) {
    k.ime_place = place;
    if (pw_) pw_->update_input_method_place();
  }
  // The input method follows the caret: tell it when the caret's rectangle moved.
  std::optional<Bounds> rect;
  if (InputHandler* h = input_handler()) {
    if (auto sel = h->selected_text_range(*this, app_)) {
      size_t head = sel->head();
      rect = h->bounds_for_range(Range16{head, head}, k.input->bounds, *this, app_);
    }
  }
  if (rect != k.cursor_rect) {
    k.cursor_rect = rect;
    if (pw_ && rect && !told) pw_->update_input_method_cursor();
  }
}

void Window::begin_dispatch_node(KeyDispatch d, std::optional<HitboxId> hitbox) {
  auto& k = keys();
  if (!in_frame_) return;
  ++frame_effects_;
  detail::DispatchNode n;
  n.d = std::move(d);
  n.parent = k.stack.back();
  n.hitbox = hitbox;
  k.next.push_back(std::move(n));
  k.stack.push_back(k.next.size() - 1);
}

void Window::end_dispatch_node() {
  auto& k = keys();
  if (k.stack.size() > 1) k.stack.pop_back();
}

std::vector<size_t> Window::dispatch_path() const {
  const detail::WindowKeys* k = keys_if_any();
  std::vector<size_t> path;
  if (!k) return {0};
  const auto& nodes = k->rendered;
  size_t at = 0;
  if (k->focused) {
    for (size_t i = 1; i < nodes.size(); ++i)
      if (nodes[i].d.focus && nodes[i].d.focus->id() == k->focused.id()) {
        at = i;
        break;
      }
  }
  if (at == 0) {
    // No focus on this frame: the root alone (the root view's outermost node).
    path.push_back(0);
    for (size_t i = 1; i < nodes.size(); ++i)
      if (nodes[i].parent == 0) {
        path.push_back(i);
        break;
      }
    return path;
  }
  for (size_t i = at;; i = nodes[i].parent) {
    path.insert(path.begin(), i);
    if (i == 0) break;
  }
  return path;
}

std::vector<std::string> Window::dispatch_contexts() const {
  std::vector<std::string> out;
  const detail::WindowKeys* k = keys_if_any();
  if (!k) return out;
  for (size_t i : dispatch_path())
    if (k->rendered[i].d.context) out.push_back(*k->rendered[i].d.context);
  return out;
}

void Window::propagate() { keys().action_propagate = true; }

bool Window::dispatch_action(ActionId a) {
  App::Batch batch(app_);
  DispatchScope scope;
  const std::vector<const KeyDispatch*> nodes = handlers_on_path(keys().rendered, dispatch_path());
  propagate_ = true;
  for (const KeyDispatch* n : nodes)
    for (const auto& l : n->actions) {
      if (!l.capture || !(l.action == a)) continue;
      l.fn(a, *this, app_);
      if (!propagate_) return true;
    }
  for (auto it = nodes.rbegin(); it != nodes.rend(); ++it)
    for (const auto& l : (*it)->actions) {
      if (l.capture || !(l.action == a)) continue;
      keys().action_propagate = false;
      l.fn(a, *this, app_);
      if (!keys().action_propagate) return true;
    }
  std::optional<WindowId> outer = std::exchange(app_.action_window_, id_);
  bool handled = app_.dispatch_app_action(a);
  app_.action_window_ = outer;
  return handled;
}

void Window::dispatch_key(const KeyInput& input) {
  App::Batch batch(app_);
  DispatchScope scope;
  const std::vector<const KeyDispatch*> nodes = handlers_on_path(keys().rendered, dispatch_path());
  if (auto* up = std::get_if<KeyUpEvent>(&input)) {
    modifiers_ = up->keystroke.mods;
    propagate_ = true;
    for (auto it = nodes.rbegin(); it != nodes.rend(); ++it)
      for (const auto& l : (*it)->key_up) {
        l(*up, *this, app_);
        if (!propagate_) return;
      }
    return;
  }
  const auto& e = std::get<KeyDownEvent>(input);
  modifiers_ = e.keystroke.mods;
  auto& pressed = keys().pressed;
  const bool pressed_here = std::find(pressed.begin(), pressed.end(), e.keystroke.key) != pressed.end();
  if (!e.is_held && !pressed_here) pressed.push_back(e.keystroke.key);
  // 1. Key-down listeners: capture root to focus, then bubble focus to root.
  propagate_ = true;
  for (const KeyDispatch* n : nodes)
    for (const auto& l : n->key_down_capture) {
      l(e, *this, app_);
      if (!propagate_) return;
    }
  for (auto it = nodes.rbegin(); it != nodes.rend(); ++it)
    for (const auto& l : (*it)->key_down) {
      l(e, *this, app_);
      if (!propagate_) return;
    }
  // A modifier pressed on its way to the next stroke neither matches nor ends a sequence.
  if (e.keystroke.is_modifier_key()) return;
  // The repeats of a key held down in another window (one that closed on its press, say)
  // carry on wherever the focus goes: they run no binding and type nothing here.
  if (e.is_held && !pressed_here) return;

  // 2. Bindings.
  std::vector<std::string> contexts;
  for (const KeyDispatch* n : nodes)
    if (n->context) contexts.push_back(*n->context);
  auto& k = keys();
  std::vector<Keystroke> strokes = k.pending;
  strokes.push_back(e.keystroke);
  Keymap::Match m = app_.keymap().match(strokes, contexts);
  if (!m.pending && m.exact.empty() && !k.pending.empty()) {
    strokes.assign(1, e.keystroke);
    m = app_.keymap().match(strokes, contexts);
  }
  k.pending.clear();
  k.pending_timer = Task();
  if (m.pending) {
    k.pending = strokes;
    WindowId id = id_;
    k.pending_timer = app_.timer(std::chrono::seconds(1), [id](App& app) {
      if (Window* w = app.window(id)) w->flush_pending_keystrokes();
    });
    return;
  }
  for (const KeyBinding* b : m.exact)
    if (dispatch_action(b->action)) return;

  // 3. Text, when nothing took the key.
  const Modifiers& mods = e.keystroke.mods;
  if (e.keystroke.key_char.empty() || mods.command || mods.control || mods.alt) return;
  if (InputHandler* h = input_handler()) h->replace_text_in_range(std::nullopt, e.keystroke.key_char, *this, app_);
}

void Window::flush_pending_keystrokes() {
  App::Batch batch(app_);
  auto& k = keys();
  if (k.pending.empty()) return;
  auto strokes = std::move(k.pending);
  k.pending.clear();
  Keymap::Match m = app_.keymap().match(strokes, dispatch_contexts());
  for (const KeyBinding* b : m.exact)
    if (dispatch_action(b->action)) return;
}

bool Window::has_pending_keystrokes() const {
  const detail::WindowKeys* k = keys_if_any();
  return k && !k->pending.empty();
}

// ---- App ----

void App::bind_keys(std::vector<KeyBinding> bindings) { keymap_.add(std::move(bindings)); }
void App::clear_key_bindings() { keymap_.clear(); }
const std::vector<KeyBinding>& App::key_bindings() const { return keymap_.bindings(); }
std::vector<KeyBinding> App::bindings_for_action(ActionId a) const { return keymap_.bindings_for_action(a); }

void App::on_action(ActionId a, std::function<void(App&)> f) { app_actions_.push_back({a, std::move(f)}); }

bool App::dispatch_app_action(ActionId a) {
  Batch b(*this);
  // The latest registration for the action handles it.
  for (auto it = app_actions_.rbegin(); it != app_actions_.rend(); ++it)
    if (it->first == a) {
      auto f = it->second;
      f(*this);
      return true;
    }
  return false;
}

FocusHandle App::focus_handle() { return FocusHandle::make(next_focus_++); }

}  // namespace gui
