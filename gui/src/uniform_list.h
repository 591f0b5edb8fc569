/*
 * Draws a long list by asking a callback for just the rows of an index range, and gives the caller
 * a handle that steers and reads the scrolling. Copies of the handle share one state, so a view
 * can keep one copy and hand another to the list it builds.
 */
#pragma once
// A virtual list of equal-height rows: only the visible range is rendered. The row height is
// measured from item 0 at the list's width.
#include <functional>
#include <memory>
#include <optional>
#include <vector>

#include "div.h"

namespace gui {

enum class ScrollStrategy : uint8_t { Top, Center, Nearest };

struct IndexRange {
  size_t start = 0, end = 0;
};

class UniformListScrollHandle {
 public:
  // Allocates the state at once, so a new handle is usable before any list tracks it. A handle
  // that was moved from holds no state, and its accessors must not be called until it is assigned
  // again.
  UniformListScrollHandle() : s_(std::make_shared<State>()) {}
  void scroll_to_item(size_t ix, ScrollStrategy strategy = ScrollStrategy::Nearest);
  size_t logical_scroll_top_index() const;
  ScrollHandle& scroll_handle() { return s_->handle; }
  const ScrollHandle& scroll_handle() const { return s_->handle; }
  float item_height() const { return s_->item_height; }

 private:
  friend class UniformList;
  struct State {
    ScrollHandle handle;
    float item_height = 0;
    std::optional<std::pair<size_t, ScrollStrategy>> pending;
  };
  std::shared_ptr<State> s_;
};

using UniformRenderRange = std::function<std::vector<AnyElement>(IndexRange, Window&, App&)>;

class UniformList final : public DivCore, public DivMethods<UniformList> {
 public:
  UniformList(ElementId id, size_t count, UniformRenderRange render);
  UniformList(UniformList&&) = default;
  UniformList& operator=(UniformList&& o) noexcept {
    if (this != &o) {
      DivCore::operator=(std::move(o));
      count_ = o.count_;
      render_ = std::move(o.render_);
      handle_ = std::move(o.handle_);
      pending_wheel_ = std::move(o.pending_wheel_);
    }
    return *this;
  }
  using DivCore::id;
  using DivMethods<UniformList>::id;
  using DivCore::style_edits;
  // Returns a reference to this same list, not a new one: the result has to be moved into an
  // object of its own before the list it was called on dies.
  UniformList&& track_scroll(UniformListScrollHandle h) {
    handle_ = std::move(h);
    return std::move(*this);
  }

 protected:
  void prepaint_content(Bounds b, Window& w, App& app) override;
  void paint_content(Bounds b, Window& w, App& app) override;

 private:
  size_t count_;
  UniformRenderRange render_;
  UniformListScrollHandle handle_;
  std::vector<AnyElement> rows_;
  std::function<void(Window&)> pending_wheel_;
};

UniformList uniform_list(ElementId id, size_t count, UniformRenderRange render_range);

}  // namespace gui
