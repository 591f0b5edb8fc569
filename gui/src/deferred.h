#pragma once
// Deferred layers: the child is drawn after the whole main tree, ordered by priority and then
// registration, with the window as its containing block and clip.
#include <cstdint>

#include "element.h"
#include "window.h"

namespace gui {

class Deferred final : public Element {
 public:
  explicit Deferred(AnyElement child) : child_(std::move(child)) {}
  Deferred&& priority(int p) {
    priority_ = p;
    return std::move(*this);
  }
  LayoutId request_layout(Window& w, App& app) override;
  void prepaint(Bounds bounds, Window& w, App& app) override;
  void paint(Bounds bounds, Window& w, App& app) override;

 private:
  AnyElement child_;
  int priority_ = 0;
  size_t layer_ = SIZE_MAX;
};

inline Deferred deferred(AnyElement child) { return Deferred(std::move(child)); }

}  // namespace gui
