#pragma once
// One-shot animations: the start instant is per-id state, so an id that is absent for a frame
// starts again from 0 when it comes back. While t < 1 the window asks for animation frames.
#include <algorithm>
#include <functional>
#include <optional>

#include "element.h"
#include "window.h"

namespace gui {

using Easing = std::function<float(float)>;

namespace easing {
inline float linear(float t) { return t; }
inline float ease_in_out(float t) { return t < 0.5f ? 2 * t * t : 1 - (-2 * t + 2) * (-2 * t + 2) / 2; }
inline float ease_out_cubic(float t) {
  float u = 1 - t;
  return 1 - u * u * u;
}
}  // namespace easing

struct Animation {
  Duration duration{};
  Easing ease = easing::linear;
};

namespace detail {
// Linear progress in [0, 1] of the animation at the window's current global id.
float animation_progress(Window& w, App& app, Duration duration);
}  // namespace detail

template <class E>
class AnimationElement final : public Element {
 public:
  AnimationElement(E element, ElementId id, Animation a, std::function<E(E, float)> f)
      : element_(std::move(element)), id_(std::move(id)), anim_(std::move(a)), f_(std::move(f)) {}
  std::optional<ElementId> id() const override { return id_; }
  LayoutId request_layout(Window& w, App& app) override {
    float t = detail::animation_progress(w, app, anim_.duration);
    running_ = t < 1;
    float eased = anim_.ease ? anim_.ease(t) : t;
    child_ = AnyElement(f_(std::move(*element_), eased));
    element_.reset();
    return child_.request_layout(w, app);
  }
  void prepaint(Bounds, Window& w, App& app) override { child_.prepaint(w, app); }
  void paint(Bounds, Window& w, App& app) override {
    if (running_) w.request_animation_frame();
    child_.paint(w, app);
  }

 private:
  std::optional<E> element_;
  ElementId id_;
  Animation anim_;
  std::function<E(E, float)> f_;
  AnyElement child_;
  bool running_ = false;
};

// animate(std::move(icon), {"tcol-ins", key}, Animation{200ms, easing::linear},
//         [](Div d, float t) { return std::move(d).opacity(t); });
template <class E, class F>
AnimationElement<E> animate(E element, ElementId id, Animation a, F&& f) {
  return AnimationElement<E>(std::move(element), std::move(id), std::move(a), std::function<E(E, float)>(std::forward<F>(f)));
}

}  // namespace gui
