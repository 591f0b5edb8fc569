#pragma once
// The members every "kind" type shares: a std::variant of its alternatives
// with typed look-ups. Each kind adds its own Tag and tag().

#include <variant>

namespace model::detail {

template <class Variant>
struct VariantKind : Variant {
  using Variant::Variant;
  using Variant::operator=;
  VariantKind() = default;

  template <class T>
  bool is() const {
    return std::holds_alternative<T>(variant());
  }
  template <class T>
  T* get_if() {
    return std::get_if<T>(&variant());
  }
  template <class T>
  const T* get_if() const {
    return std::get_if<T>(&variant());
  }
  Variant& variant() { return *this; }
  const Variant& variant() const { return *this; }
};

}  // namespace model::detail
