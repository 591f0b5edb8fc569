/*
 * Builds block elements by chained calls. DivCore holds the settings and runs the layout and paint
 * passes, while DivMethods adds the setters, which write into DivCore's fields and return the same
 * object as an rvalue. Mouse and drag listeners are stored as functions that register themselves
 * in paint, once a hitbox id exists. Svg and Canvas reuse the whole mechanism and add their own
 * content through two virtual hooks.
 */
#pragma once
// div(): the block element (children, style, listeners), and the elements built on it:
// svg() and canvas().
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <type_traits>
#include <vector>

#include "element.h"
#include "events.h"
#include "scroll.h"
#include "style.h"
#include "window.h"

namespace gui {

template <class E>
using MouseHandler = std::function<void(const E&, Window&, App&)>;

// Movable but not copyable, since declaring the moves removes the copies. The first group of
// fields is filled by the builder, and paint moves key_dispatch_ out, so an element serves a
// single frame.
class DivCore : public Element {
 public:
  DivCore() = default;
  DivCore(DivCore&&) = default;
  DivCore& operator=(DivCore&&) = default;

  std::optional<ElementId> id() const override { return id_; }
  LayoutId request_layout(Window& w, App& app) override;
  void prepaint(Bounds bounds, Window& w, App& app) override;
  void paint(Bounds bounds, Window& w, App& app) override;

  std::vector<std::function<void(Style&)>>& style_edits() { return base_.style_edits(); }
  // Meaningful after request_layout; before that it is a default Style.
  const Style& computed_style() const { return style_; }

 protected:
  // Hooks for elements built on div.
  virtual void prepaint_content(Bounds, Window&, App&) {}
  // Both hooks get the full element bounds, borders included, but run under the child clip. The
  // prepaint hook runs after the children, the paint hook before them.
  virtual void paint_content(Bounds, Window&, App&) {}

  // The setters reach the protected fields through D, so DivMethods needs this access.
  template <class D>
  friend class DivMethods;

  // Hides the event type of a listener behind one signature, so that mouse, drop and drag
  // listeners share a list and keep the order in which they were added.
  struct Registrar {
    std::function<void(HitboxId, Window&)> add;
  };

  std::optional<ElementId> id_;
  StyleRefinement base_, hover_, active_;
  // Kept in the order added. Several groups can be hovered at once, and a later entry is then
  // applied over an earlier one.
  std::vector<std::pair<std::string, StyleRefinement>> group_hover_;
  std::optional<std::string> group_;
  // Any value but Normal forces a hitbox, even with no listeners or styles.
  HitboxBehavior behavior_ = HitboxBehavior::Normal;
  std::vector<AnyElement> children_;
  std::vector<Registrar> listeners_;
  // Held apart from listeners_ because paint has to pair a press with a release to make one click.
  std::vector<MouseHandler<ClickEvent>> clicks_;
  std::vector<std::function<void(bool, Window&, App&)>> hovers_;
  KeyDispatch key_dispatch_;  // key context, focus handle, action and key listeners

  // Per frame.
  Style style_;
  GlobalId key_;
  bool needs_hitbox_ = false;
  // Set by prepaint and read by paint. Empty means that the element registers no mouse listeners.
  std::optional<Hitbox> hitbox_;
  LayoutId layout_ = 0;
  Point scroll_offset_;
  Size scroll_max_;
  // Set by the builder and kept as is; the passes update the state behind it but do not replace
  // it.
  std::optional<ScrollHandle> scroll_handle_;
  std::function<AnyView(Window&, App&)> tooltip_;

 private:
  bool wants_hitbox() const;
  std::optional<ContentMask> child_mask(Bounds bounds) const;
};

// D must derive from both DivCore and DivMethods<D>, because self() casts down to D to reach the
// fields.
template <class D>
class DivMethods : public StyleMethods<D> {
  D& self() { return *static_cast<D*>(this); }
  // No new object is made: the result refers to the one the chain began with. Move it into a
  // variable or a parent before a temporary at the start of the chain ends.
  D&& done() { return std::move(self()); }

 public:
  D&& id(ElementId id) {
    self().id_ = std::move(id);
    return done();
  }
  template <class F>
  D&& hover(F&& f) {
    // f runs at once to fill a local refinement and is not kept. Appending means that repeated
    // hover() calls add up rather than replace each other.
    StyleRefinement r;
    f(r);
    self().hover_.append(r);
    return done();
  }
  template <class F>
  D&& active(F&& f) {
    StyleRefinement r;
    f(r);
    self().active_.append(r);
    return done();
  }
  D&& group(std::string name) {
    self().group_ = std::move(name);
    return done();
  }
  template <class F>
  D&& group_hover(std::string name, F&& f) {
    StyleRefinement r;
    f(r);
    self().group_hover_.emplace_back(std::move(name), std::move(r));
    return done();
  }
  D&& occlude() {
    // Shares behavior_ with block_mouse_except_scroll(), so the last of the two to be called wins.
    self().behavior_ = HitboxBehavior::BlockMouse;
    return done();
  }
  // Drops of a T released over the element (innermost first); T = ExternalPaths for files.
  template <class T>
  D&& on_drop(std::function<void(const T&, Window&, App&)> f) {
    // The type index is what makes the cast valid: the listener is called for drags whose recorded
    // type is T, and any_cast would throw on any other content.
    self().listeners_.push_back({[f](HitboxId h, Window& w) {
      w.register_drop(std::type_index(typeid(T)), h,
                      [f](const std::any& v, Window& win, App& a) { f(std::any_cast<const T&>(v), win, a); });
    }});
    return done();
  }
  template <class T>
  D&& on_drag_move(std::function<void(const DragMoveEvent<T>&, Window&, App&)> f) {
    // The event refers to the value inside the std::any and does not copy it, so a handler must
    // not keep the event after it returns.
    self().listeners_.push_back({[f](HitboxId h, Window& w) {
      w.register_drag_move(std::type_index(typeid(T)), h, [f](const std::any& v, Point p, Bounds b, Window& win, App& a) {
        f(DragMoveEvent<T>{std::any_cast<const T&>(v), p, b}, win, a);
      });
    }});
    return done();
  }
  // Starts a drag of `value` after the pointer moves 4 px with the left button held.
  template <class T>
  D&& on_drag(T value, DragPreview preview) {
    // T must be copyable: std::any requires it, and the value is copied again each time the
    // registrar runs.
    self().listeners_.push_back({[value, preview](HitboxId h, Window& w) {
      w.register_drag_source(h, std::any(value), std::type_index(typeid(T)), preview);
    }});
    return done();
  }
  // Shown after the pointer rests on the element (which needs an id).
  D&& tooltip(std::function<AnyView(Window&, App&)> builder) {
    self().tooltip_ = std::move(builder);
    return done();
  }
  // The scroll offset lives in the handle instead of per-id state.
  D&& track_scroll(ScrollHandle h) {
    self().scroll_handle_ = std::move(h);
    return done();
  }
  D&& block_mouse_except_scroll() {
    self().behavior_ = HitboxBehavior::BlockMouseExceptScroll;
    return done();
  }

  D&& on_mouse_down(MouseButton b, MouseHandler<MouseDownEvent> f) {
    // The button test is part of the stored handler. Other buttons still reach it and are dropped
    // there, while MouseButton::Any lets them through.
    return add<MouseDownEvent>(DispatchPhase::Bubble, false, [b, f = std::move(f)](const MouseDownEvent& e, Window& w, App& a) {
      if (b == MouseButton::Any || e.button == b) f(e, w, a);
    });
  }
  D&& capture_mouse_down(MouseButton b, MouseHandler<MouseDownEvent> f) {
    return add<MouseDownEvent>(DispatchPhase::Capture, false, [b, f = std::move(f)](const MouseDownEvent& e, Window& w, App& a) {
      if (b == MouseButton::Any || e.button == b) f(e, w, a);
    });
  }
  D&& on_mouse_up(MouseButton b, MouseHandler<MouseUpEvent> f) {
    return add<MouseUpEvent>(DispatchPhase::Bubble, false, [b, f = std::move(f)](const MouseUpEvent& e, Window& w, App& a) {
      if (b == MouseButton::Any || e.button == b) f(e, w, a);
    });
  }
  D&& on_mouse_up_out(MouseButton b, MouseHandler<MouseUpEvent> f) {
    // Differs from on_mouse_up in two ways: the `out` flag is set and the listener runs in the
    // capture phase.
    return add<MouseUpEvent>(DispatchPhase::Capture, true, [b, f = std::move(f)](const MouseUpEvent& e, Window& w, App& a) {
      if (b == MouseButton::Any || e.button == b) f(e, w, a);
    });
  }
  D&& on_mouse_down_out(MouseHandler<MouseDownEvent> f) {
    return add<MouseDownEvent>(DispatchPhase::Capture, true, std::move(f));
  }
  D&& on_mouse_move(MouseHandler<MouseMoveEvent> f) { return add<MouseMoveEvent>(DispatchPhase::Bubble, false, std::move(f)); }
  D&& on_scroll_wheel(MouseHandler<ScrollWheelEvent> f) {
    return add<ScrollWheelEvent>(DispatchPhase::Bubble, false, std::move(f));
  }
  D&& on_click(MouseHandler<ClickEvent> f) {
    self().clicks_.push_back(std::move(f));
    return done();
  }
  D&& on_hover(std::function<void(bool, Window&, App&)> f) {
    self().hovers_.push_back(std::move(f));
    return done();
  }

  // Keyboard: a key context, a tracked focus handle, action and key listeners.
  D&& key_context(std::string name) {
    // Of the keyboard settings, only a tracked focus handle forces a hitbox. With just a context
    // or listeners, paint opens the dispatch node without a hitbox id.
    self().key_dispatch_.context = std::move(name);
    return done();
  }
  D&& track_focus(const FocusHandle& h) {
    self().key_dispatch_.focus = h;
    return done();
  }
  D&& on_action(ActionId a, ActionHandler f) {
    // The flag marks a capture listener: false here, true in capture_action, in one shared list.
    self().key_dispatch_.actions.push_back({a, false, std::move(f)});
    return done();
  }
  D&& capture_action(ActionId a, ActionHandler f) {
    self().key_dispatch_.actions.push_back({a, true, std::move(f)});
    return done();
  }
  D&& on_key_down(KeyHandler<KeyDownEvent> f) {
    self().key_dispatch_.key_down.push_back(std::move(f));
    return done();
  }
  D&& capture_key_down(KeyHandler<KeyDownEvent> f) {
    self().key_dispatch_.key_down_capture.push_back(std::move(f));
    return done();
  }
  D&& on_key_up(KeyHandler<KeyUpEvent> f) {
    self().key_dispatch_.key_up.push_back(std::move(f));
    return done();
  }

  D&& child(AnyElement e) {
    // An empty element is dropped, so callers can pass an optional child directly. Kept, it would
    // be a null pointer to the layout pass.
    if (e) self().children_.push_back(std::move(e));
    return done();
  }
  template <class R>
  D&& children(R&& range) {
    // Moves out of the range even when it is passed as an lvalue, so the caller's container is
    // left with moved-from elements.
    for (auto&& e : range) self().children_.push_back(AnyElement(std::move(e)));
    return done();
  }
  template <class F>
  D&& child_if(bool cond, F&& f) {
    // f is called only when cond holds, so an unwanted child is never built.
    if (cond) self().children_.push_back(AnyElement(f()));
    return done();
  }

 private:
  template <class E>
  D&& add(DispatchPhase phase, bool out, MouseHandler<E> f) {
    // Wraps the handler until paint supplies the hitbox id. The handler is passed on by copy and
    // the registrar keeps its own.
    self().listeners_.push_back({[phase, out, f = std::move(f)](HitboxId h, Window& w) {
      w.on_element_mouse_event<E>(h, phase, out, f);
    }});
    return done();
  }
};

// Both bases declare `id`, a getter and a setter, and lookup across two bases would be ambiguous.
// The using declarations make them overloads of one name.
class Div final : public DivCore, public DivMethods<Div> {
 public:
  Div() = default;
  Div(Div&&) = default;
  // `d = std::move(d).child(..)` assigns an object to itself.
  Div& operator=(Div&& o) noexcept {
    // Moving a vector or string onto itself leaves its content unspecified, so self-assignment
    // must do nothing.
    if (this != &o) DivCore::operator=(std::move(o));
    return *this;
  }
  using DivCore::id;
  using DivMethods<Div>::id;
  using DivCore::style_edits;
};

inline Div div() { return Div(); }

// An SVG from the asset source, tinted with the text colour; size is the element's size.
class Svg final : public DivCore, public DivMethods<Svg> {
 public:
  Svg() = default;
  Svg(Svg&&) = default;
  // `d = std::move(d).child(..)` assigns an object to itself.
  Svg& operator=(Svg&& o) noexcept {
    if (this != &o) DivCore::operator=(std::move(o));
    return *this;
  }
  using DivCore::id;
  using DivMethods<Svg>::id;
  using DivCore::style_edits;
  Svg&& path(std::string p) {
    path_ = std::move(p);
    return std::move(*this);
  }
  Svg&& with_transformation(Transform t) {
    transform_ = t;
    return std::move(*this);
  }

 protected:
  // DivCore::paint calls this after the shadows and background quad, so the image lies on top of
  // them.
  void paint_content(Bounds b, Window& w, App& app) override;

 private:
  std::string path_;
  Transform transform_;
};

inline Svg svg() { return Svg(); }

// A div whose content is painted by two callbacks: prepaint computes a value, paint uses it.
class Canvas final : public DivCore, public DivMethods<Canvas> {
 public:
  using Pre = std::function<std::shared_ptr<void>(Bounds, Window&, App&)>;
  using Paint = std::function<void(Bounds, void*, Window&, App&)>;
  // Either callback may be empty: an empty `pre` gives a null state and an empty `paint` draws
  // nothing.
  Canvas(Pre pre, Paint paint) : pre_(std::move(pre)), paint_(std::move(paint)) {}
  Canvas(Canvas&&) = default;
  // `d = std::move(d).child(..)` assigns an object to itself.
  Canvas& operator=(Canvas&& o) noexcept {
    if (this != &o) DivCore::operator=(std::move(o));
    return *this;
  }
  using DivCore::id;
  using DivMethods<Canvas>::id;
  using DivCore::style_edits;

 protected:
  // Replaces the state of an earlier prepaint. Paint only borrows it, so prepaint has to come
  // first.
  void prepaint_content(Bounds b, Window& w, App& app) override { state_ = pre_ ? pre_(b, w, app) : nullptr; }
  void paint_content(Bounds b, Window& w, App& app) override {
    if (paint_) paint_(b, state_.get(), w, app);
  }

 private:
  Pre pre_;
  Paint paint_;
  std::shared_ptr<void> state_;
};

// prepaint(Bounds, Window&, App&) -> T; paint(Bounds, T&, Window&, App&).
template <class P, class F>
Canvas canvas(P prepaint, F paint) {
  using T = std::invoke_result_t<P, Bounds, Window&, App&>;
  // A void result can't be stored, so this branch calls paint without a state argument.
  if constexpr (std::is_void_v<T>) {
    return Canvas(
        [prepaint = std::move(prepaint)](Bounds b, Window& w, App& a) -> std::shared_ptr<void> {
          prepaint(b, w, a);
          return nullptr;
        },
        [paint = std::move(paint)](Bounds b, void*, Window& w, App& a) { paint(b, w, a); });
  } else {
    // Both lambdas use the same T, which makes the cast back from void* valid. make_shared<T> also
    // remembers how to destroy T once the type is erased.
    return Canvas(
        [prepaint = std::move(prepaint)](Bounds b, Window& w, App& a) -> std::shared_ptr<void> {
          return std::make_shared<T>(prepaint(b, w, a));
        },
        [paint = std::move(paint)](Bounds b, void* s, Window& w, App& a) { paint(b, *static_cast<T*>(s), w, a); });
  }
}

}  // namespace gui
