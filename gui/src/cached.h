#pragma once
// A subtree drawn again from its last drawing while nothing it shows has changed. Its owner
// gives a name and a key over everything the subtree is built from (not hover or press, which
// the window compares itself); while the key, the place and the hover over it stay the same,
// the window puts back last frame's paint, hitboxes, listeners and element records instead of
// building, laying out and painting the subtree again. The element is sized by its own style;
// the subtree is laid out at that size, on its own.
//
// The subtree is built while the frame is prepainted, so `build` may not hold on to anything
// that lives only while the root view renders. A drawing that asked for an animation frame,
// drew a layer, took part in keyboard dispatch, drags, images still loading or a next-frame
// callback is not kept: it is built again each frame until it draws without them.
#include <cstdint>
#include <functional>
#include <string>

#include "div.h"

namespace gui {

using CachedBuild = std::function<AnyElement(Window&, App&)>;

class CachedElement final : public DivCore, public DivMethods<CachedElement> {
 public:
  CachedElement(std::string name, uint64_t key, CachedBuild build)
      : name_(std::move(name)), key_(key), build_(std::move(build)) {}
  CachedElement(CachedElement&&) = default;
  CachedElement& operator=(CachedElement&& o) noexcept {
    if (this != &o) {
      DivCore::operator=(std::move(o));
      name_ = std::move(o.name_);
      key_ = o.key_;
      build_ = std::move(o.build_);
    }
    return *this;
  }
  using DivCore::id;
  using DivMethods<CachedElement>::id;

 protected:
  void prepaint_content(Bounds bounds, Window& w, App& app) override;
  void paint_content(Bounds bounds, Window& w, App& app) override;

 private:
  std::string name_;
  uint64_t key_ = 0;
  CachedBuild build_;
  // Per frame.
  AnyElement child_;
  GlobalId entry_;
  bool reused_ = false, recording_ = false;
  std::vector<GlobalId> states_;
  std::vector<EntityId> deps_;
  uint64_t effects_ = 0;
};

inline CachedElement cached(std::string name, uint64_t key, CachedBuild build) {
  return CachedElement(std::move(name), key, std::move(build));
}

// Folds a value into a key (FNV-1a over its bytes; strings by their characters).
class KeyHasher {
 public:
  KeyHasher& add(std::string_view s) {
    for (unsigned char c : s) byte(c);
    return byte(0xFF);
  }
  KeyHasher& add(const std::string& s) { return add(std::string_view(s)); }
  KeyHasher& add(const char* s) { return add(std::string_view(s)); }
  template <class T>
    requires std::is_arithmetic_v<T> || std::is_enum_v<T>
  KeyHasher& add(T v) {
    const auto* p = reinterpret_cast<const unsigned char*>(&v);
    for (size_t i = 0; i < sizeof(T); ++i) byte(p[i]);
    return *this;
  }
  uint64_t value() const { return h_; }

 private:
  KeyHasher& byte(unsigned char c) {
    h_ = (h_ ^ c) * 1099511628211ull;
    return *this;
  }
  uint64_t h_ = 14695981039346656037ull;
};

}  // namespace gui
