#pragma once
// The value side shared by the core's result types: a value or an error of
// type E. Each module adds the error accessors its callers use.

#include <utility>
#include <variant>

namespace model {

template <class T, class E>
class ResultBase {
 public:
  ResultBase(T value) : v_(std::in_place_index<0>, std::move(value)) {}
  ResultBase(E error) : v_(std::in_place_index<1>, std::move(error)) {}

  bool ok() const { return v_.index() == 0; }
  explicit operator bool() const { return ok(); }

  T& value() & { return std::get<0>(v_); }
  const T& value() const& { return std::get<0>(v_); }
  T&& value() && { return std::get<0>(std::move(v_)); }
  T* operator->() { return &std::get<0>(v_); }
  const T* operator->() const { return &std::get<0>(v_); }
  T& operator*() & { return std::get<0>(v_); }
  const T& operator*() const& { return std::get<0>(v_); }

 protected:
  std::variant<T, E> v_;
};

}  // namespace model
