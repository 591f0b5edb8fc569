#pragma once
// The per-thread tables of the formula pipeline: a map that empties itself completely when an
// insertion finds more than its limit in it, which bounds memory without usage bookkeeping.
#include <cstddef>
#include <unordered_map>

namespace editor::math {

template <class K, class V, class Hash = std::hash<K>>
class BoundedMap {
 public:
  static constexpr size_t LIMIT = 2000;

  const V* find(const K& k) const {
    auto it = map_.find(k);
    return it == map_.end() ? nullptr : &it->second;
  }
  void insert(K k, V v) {
    if (map_.size() > LIMIT) map_.clear();
    map_.insert_or_assign(std::move(k), std::move(v));
  }
  size_t size() const { return map_.size(); }

 private:
  std::unordered_map<K, V, Hash> map_;
};

}  // namespace editor::math
