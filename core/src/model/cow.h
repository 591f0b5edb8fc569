#pragma once
// A value held out of line and shared between copies: copying takes a
// reference, and changing a value that is shared copies it first, so a copy
// never sees the changes of another. The count is atomic because copies of
// one document may be dropped on different threads.

#include <atomic>
#include <cstdint>
#include <utility>

namespace model {

template <class T>
class Cow {
 public:
  Cow() = default;  // holds nothing
  explicit Cow(T value) : node_(new Node{std::move(value)}) {}
  Cow(const Cow& o) noexcept : node_(o.node_) {
    if (node_) node_->refs.fetch_add(1, std::memory_order_relaxed);
  }
  Cow(Cow&& o) noexcept : node_(std::exchange(o.node_, nullptr)) {}
  Cow& operator=(const Cow& o) noexcept {
    Cow(o).swap(*this);
    return *this;
  }
  Cow& operator=(Cow&& o) noexcept {
    Cow(std::move(o)).swap(*this);
    return *this;
  }
  ~Cow() { release(); }

  void swap(Cow& o) noexcept { std::swap(node_, o.node_); }
  void reset() noexcept { Cow().swap(*this); }

  explicit operator bool() const { return node_ != nullptr; }
  const T* get() const { return node_ ? &node_->value : nullptr; }
  const T& operator*() const { return node_->value; }
  const T* operator->() const { return &node_->value; }

  // The value for changing; a shared one is copied first. Must hold a value.
  T& mut() {
    if (node_->refs.load(std::memory_order_acquire) != 1) *this = Cow(T(node_->value));
    return node_->value;
  }
  // True when both hold the same stored value (or both nothing).
  bool same(const Cow& o) const { return node_ == o.node_; }

 private:
  struct Node {
    explicit Node(T&& v) : value(std::move(v)) {}
    std::atomic<uint32_t> refs{1};
    T value;
  };
  void release() noexcept {
    if (node_ && node_->refs.fetch_sub(1, std::memory_order_acq_rel) == 1) delete node_;
    node_ = nullptr;
  }
  Node* node_ = nullptr;
};

}  // namespace model
