#pragma once
// One value per feature type per editor, made on first use. The editor holds the box and
// knows none of the types; each feature reaches its own value through an accessor of its
// header, so adding a feature changes no hub header.
#include <cstddef>
#include <memory>
#include <utility>
#include <vector>

namespace editor::view {

class Slots {
 public:
  Slots() = default;
  Slots(Slots&&) noexcept = default;
  Slots& operator=(Slots&&) noexcept = default;

  template <class T>
  T& get() {
    return const_cast<T&>(std::as_const(*this).get<T>());
  }
  // Readers of a const editor see the value a first use would make.
  template <class T>
  const T& get() const {
    size_t id = id_of<T>();
    if (id >= values_.size()) values_.resize(id + 1);
    std::unique_ptr<Value>& v = values_[id];
    if (!v) v = std::make_unique<Holder<T>>();
    return static_cast<const Holder<T>&>(*v).value;
  }
  // None until the feature first used its value.
  template <class T>
  T* find() const {
    size_t id = id_of<T>();
    if (id >= values_.size() || !values_[id]) return nullptr;
    return &static_cast<Holder<T>&>(*values_[id]).value;
  }

 private:
  struct Value {
    virtual ~Value() = default;
  };
  template <class T>
  struct Holder final : Value {
    T value{};
  };

  // Ids are handed out once per type, in first-use order, for the whole process.
  static size_t next_id();
  template <class T>
  static size_t id_of() {
    static const size_t id = next_id();
    return id;
  }

  mutable std::vector<std::unique_ptr<Value>> values_;
};

}  // namespace editor::view
