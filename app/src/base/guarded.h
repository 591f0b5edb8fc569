/*
 * Runs a callable on the value while the lock is held, shared for read and exclusive for write;
 * the callable must not call back into the same object.
 */
#pragma once
// A value behind a reader/writer lock.
#include <mutex>
#include <shared_mutex>

namespace base {

template <class T>
class Guarded {
 public:
  template <class F>
  auto read(F&& f) const {
    std::shared_lock lock(mu_);
    return f(static_cast<const T&>(value_));
  }
  template <class F>
  auto write(F&& f) {
    std::unique_lock lock(mu_);
    return f(value_);
  }

 private:
  mutable std::shared_mutex mu_;
  T value_{};
};

}  // namespace base
