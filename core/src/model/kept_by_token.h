#pragma once
// Values made from a document's top-level blocks, kept from one pass over the document to the
// next, for work repeated while a person edits (each save writes the whole document): a block
// is named by a token, a pointer that stays the same while the block does (an undo entry's
// shared block), so a pass makes values for the blocks that changed and takes the rest.

#include <cstddef>
#include <memory>
#include <span>
#include <unordered_map>
#include <utility>
#include <vector>

namespace model {

template <class T>
class KeptByToken {
 public:
  // The values for `now`, in order: the kept value of a token that was there last time,
  // make(i) for the others. Tokens are compared in place from both ends first, so that a pass
  // costs a look at each token and the making of the changed blocks' values. The kept values
  // are taken: until `keep`, nothing is kept (a pass that fails leaves none behind).
  template <class Make>
  std::vector<T> take(std::span<const void* const> now, Make&& make) {
    const std::vector<const void*> tokens = std::move(tokens_);
    std::vector<T> values = std::move(values_);
    const std::shared_ptr<const void> owner = std::move(owner_);
    clear();
    const std::size_t n = now.size(), m = tokens.size();
    std::size_t front = 0;
    while (front < n && front < m && now[front] == tokens[front]) ++front;
    std::size_t back = 0;
    while (back < n - front && back < m - front && now[n - 1 - back] == tokens[m - 1 - back]) ++back;

    std::vector<T> out;
    out.reserve(n);
    for (std::size_t i = 0; i < front; ++i) out.push_back(std::move(values[i]));
    // Between the ends: blocks moved, added or changed. A token met twice is made again.
    std::unordered_map<const void*, std::size_t> moved;
    for (std::size_t j = front; j < m - back; ++j) moved.emplace(tokens[j], j);
    for (std::size_t i = front; i < n - back; ++i) {
      if (auto it = moved.find(now[i]); it != moved.end()) {
        out.push_back(std::move(values[it->second]));
        moved.erase(it);
      } else {
        out.push_back(make(i));
      }
    }
    for (std::size_t i = n - back; i < n; ++i) out.push_back(std::move(values[m - (n - i)]));
    return out;
  }

  // Keeps `values` for the tokens `now`, which `owner` keeps alive (so that no other block
  // takes one of their addresses while they are kept).
  void keep(std::span<const void* const> now, std::shared_ptr<const void> owner, std::vector<T> values) {
    tokens_.assign(now.begin(), now.end());
    owner_ = std::move(owner);
    values_ = std::move(values);
  }

  void clear() {
    tokens_.clear();
    values_.clear();
    owner_.reset();
  }
  std::size_t size() const { return tokens_.size(); }

 private:
  std::vector<const void*> tokens_;
  std::vector<T> values_;
  std::shared_ptr<const void> owner_;
};

}  // namespace model
