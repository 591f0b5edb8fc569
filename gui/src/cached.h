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
#include <cstring>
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
  // A word at a time: the key of a large view is hashed on every frame it rests.
  KeyHasher& add(std::string_view s) {
    size_t i = 0;
    for (; i + 8 <= s.size(); i += 8) word(load(s.data() + i, 8));
    word(load(s.data() + i, s.size() - i));
    return word(s.size());
  }
  KeyHasher& add(const std::string& s) { return add(std::string_view(s)); }
  KeyHasher& add(const char* s) { return add(std::string_view(s)); }
  template <class T>
    requires(std::is_arithmetic_v<T> || std::is_enum_v<T>) && (sizeof(T) <= 8)
  KeyHasher& add(T v) {
    return word(load(&v, sizeof(T)));
  }
  uint64_t value() const { return h_; }

 private:
  static uint64_t load(const void* p, size_t n) {
    uint64_t w = 0;
    std::memcpy(&w, p, n);
    return w;
  }
  KeyHasher& word(uint64_t w) {
    const unsigned __int128 m = static_cast<unsigned __int128>(h_ ^ w) * 0x9e3779b97f4a7c15ull;
    h_ = uint64_t(m) ^ uint64_t(m >> 64);
    return *this;
  }
  uint64_t h_ = 14695981039346656037ull;
};

}  // namespace gui
