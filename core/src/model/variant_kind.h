#pragma once
// The members every "kind" type shares: a std::variant of its alternatives
// with typed look-ups. Each kind adds its own Tag and tag().
//
// Large alternatives that few values take are stored as Boxed<T>: out of
// line and shared by copies (cow.h). The look-ups hide the box: is<T>() and
// get_if<T>() name T itself, and the changing get_if<T>() gives a value of
// this kind alone, copied first when it was shared.

#include <type_traits>
#include <utility>
#include <variant>

#include "model/cow.h"

namespace model::detail {

template <class T>
struct Boxed {
  Cow<T> value;

  // Implicit, so that a kind converts from its fields as the other kinds do.
  Boxed(T v) : value(std::move(v)) {}
  // Compared by value, also when shared: a float field holding NaN never
  // equals anything.
  friend bool operator==(const Boxed& a, const Boxed& b) { return *a.value == *b.value; }
};

template <class T, class Variant>
struct holds_boxed;
template <class T, class... Ts>
struct holds_boxed<T, std::variant<Ts...>> : std::bool_constant<(std::is_same_v<Boxed<T>, Ts> || ...)> {};

template <class Variant>
struct VariantKind : Variant {
  using Variant::Variant;
  using Variant::operator=;
  VariantKind() = default;

  template <class T>
  static constexpr bool boxed = holds_boxed<T, Variant>::value;
  template <class T>
  using Stored = std::conditional_t<boxed<T>, Boxed<T>, T>;

  template <class T>
  bool is() const {
    return std::holds_alternative<Stored<T>>(variant());
  }
  template <class T>
  T* get_if() {
    auto* p = std::get_if<Stored<T>>(&variant());
    if constexpr (boxed<T>)
      return p ? &p->value.mut() : nullptr;
    else
      return p;
  }
  template <class T>
  const T* get_if() const {
    const auto* p = std::get_if<Stored<T>>(&variant());
    if constexpr (boxed<T>)
      return p ? p->value.get() : nullptr;
    else
      return p;
  }
  Variant& variant() { return *this; }
  const Variant& variant() const { return *this; }
};

}  // namespace model::detail
