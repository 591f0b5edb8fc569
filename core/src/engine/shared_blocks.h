#pragma once
// The top-level blocks of an undo entry as a persistent list: a tree of
// shared nodes that is never changed once made. A changed copy shares every
// node off the path to the change, so a step in a long document costs a few
// nodes of about 32 pointers each, not a pointer per block, and two entries
// that hold the same runs of blocks can tell so without visiting them.

#include <cstddef>
#include <cstdint>
#include <iterator>
#include <memory>
#include <vector>

namespace editor::core {

class SharedBlock;
using BlockEntry = std::shared_ptr<const SharedBlock>;

class SharedBlocks {
 public:
  struct Node;  // defined in shared_blocks.cpp

  class const_iterator {
   public:
    using iterator_category = std::forward_iterator_tag;
    using value_type = BlockEntry;
    using difference_type = std::ptrdiff_t;
    using reference = const BlockEntry&;
    using pointer = const BlockEntry*;

    const_iterator() = default;
    reference operator*() const;
    pointer operator->() const { return &**this; }
    const_iterator& operator++();
    const_iterator operator++(int) {
      const_iterator t = *this;
      ++*this;
      return t;
    }
    friend bool operator==(const const_iterator& a, const const_iterator& b) { return a.pos_ == b.pos_; }

   private:
    friend class SharedBlocks;
    // The nodes from the root down to the leaf, with the place taken in each.
    struct Step {
      const Node* node;
      std::size_t i;
    };
    std::vector<Step> path_;
    std::size_t pos_ = 0;
  };
  using iterator = const_iterator;
  using value_type = BlockEntry;

  SharedBlocks() = default;
  explicit SharedBlocks(std::vector<BlockEntry> entries);

  std::size_t size() const;
  bool empty() const { return size() == 0; }
  // The sum of the entries' `bytes`.
  uint64_t bytes() const;
  const BlockEntry& operator[](std::size_t i) const;
  const_iterator begin() const { return at(0); }
  const_iterator end() const;
  const_iterator at(std::size_t i) const;

  // A copy with the entries [at, at + removed) replaced by `entries`.
  SharedBlocks spliced(std::size_t at, std::size_t removed, const std::vector<BlockEntry>& entries) const;

  // How many leading (trailing) entries the two lists hold in common; runs
  // held in one shared node count without being looked into. Never more than
  // `limit`.
  static std::size_t common_prefix(const SharedBlocks& a, const SharedBlocks& b, std::size_t limit = SIZE_MAX);
  static std::size_t common_suffix(const SharedBlocks& a, const SharedBlocks& b, std::size_t limit = SIZE_MAX);

  // Nodes made on this thread, for counting what a step costs.
  static uint64_t nodes_made();

 private:
  explicit SharedBlocks(std::shared_ptr<const Node> root) : root_(std::move(root)) {}
  std::shared_ptr<const Node> root_;
};

}  // namespace editor::core
