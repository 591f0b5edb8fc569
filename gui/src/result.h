/*
 * Carries the outcome of a call that can fail back to its caller, who tests ok() first, because
 * value() asserts success and error() asserts failure.
 */
#pragma once
// Errors are values: a Result holds a value or a message; nothing throws across the API.
#include <cassert>
#include <string>
#include <utility>
#include <variant>

namespace gui {

struct Error {
  std::string message;
};

template <class T>
class [[nodiscard]] Result {
 public:
  // Implicit, like the Error constructor below, so a function can return a plain T or error("...")
  // directly.
  Result(T v) : v_(std::in_place_index<0>, std::move(v)) {}
  Result(Error e) : v_(std::in_place_index<1>, std::move(e)) {}
  bool ok() const { return v_.index() == 0; }
  explicit operator bool() const { return ok(); }
  T& value() { assert(ok()); return std::get<0>(v_); }
  const T& value() const { assert(ok()); return std::get<0>(v_); }
  T& operator*() { return value(); }
  const T& operator*() const { return value(); }
  T* operator->() { return &value(); }
  const T* operator->() const { return &value(); }
  const std::string& error() const { assert(!ok()); return std::get<1>(v_).message; }

 private:
  std::variant<T, Error> v_;
};

template <>
class [[nodiscard]] Result<void> {
 public:
  // Success is the default state, so `return {};` reports it.
  Result() = default;
  Result(Error e) : err_(std::move(e.message)), ok_(false) {}
  bool ok() const { return ok_; }
  explicit operator bool() const { return ok_; }
  const std::string& error() const { assert(!ok_); return err_; }

 private:
  std::string err_;
  // Kept apart from the text, so an Error with an empty message still counts as failure.
  bool ok_ = true;
};

inline Error error(std::string message) { return Error{std::move(message)}; }

}  // namespace gui
