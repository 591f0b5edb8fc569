#pragma once
// Focus handles: refcounted ids that elements track; each window focuses at most one.
#include <cstdint>
#include <memory>

namespace gui {

class Window;
using FocusId = uint64_t;

class FocusHandle {
 public:
  FocusHandle() = default;
  FocusId id() const { return id_ ? *id_ : 0; }
  explicit operator bool() const { return bool(id_); }
  // The window's focused handle is this one.
  bool is_focused(const Window& w) const;
  // This one or a descendant of it on the window's last dispatch tree.
  bool contains_focused(const Window& w) const;
  bool operator==(const FocusHandle& o) const { return id() == o.id(); }

  static FocusHandle make(FocusId id) {
    FocusHandle h;
    h.id_ = std::make_shared<const FocusId>(id);
    return h;
  }

 private:
  std::shared_ptr<const FocusId> id_;
};

}  // namespace gui
