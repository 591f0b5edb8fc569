#include "engine/shared_blocks.h"

#include <algorithm>

#include "engine/core.h"

namespace editor::core {

namespace {

// Entries per leaf and nodes per inner node. A change copies one node per
// level; a node less than a quarter full is merged with a neighbour.
constexpr std::size_t kFan = 32;
constexpr std::size_t kMinFan = kFan / 4;

thread_local uint64_t g_nodes_made = 0;

uint64_t entry_bytes(const BlockEntry& e) { return e ? e->bytes : 0; }

}  // namespace

struct SharedBlocks::Node {
  uint32_t height = 0;  // 0: a leaf of entries
  std::size_t count = 0;
  uint64_t bytes = 0;
  std::vector<BlockEntry> entries;  // leaf
  std::vector<std::shared_ptr<const Node>> kids;  // inner

  std::size_t fan() const { return height == 0 ? entries.size() : kids.size(); }

  static std::shared_ptr<const Node> leaf(std::vector<BlockEntry> entries) {
    auto n = std::make_shared<Node>();
    n->count = entries.size();
    for (const BlockEntry& e : entries) n->bytes += entry_bytes(e);
    n->entries = std::move(entries);
    ++g_nodes_made;
    return n;
  }
  static std::shared_ptr<const Node> inner(uint32_t height, std::vector<std::shared_ptr<const Node>> kids) {
    auto n = std::make_shared<Node>();
    n->height = height;
    for (const auto& k : kids) {
      n->count += k->count;
      n->bytes += k->bytes;
    }
    n->kids = std::move(kids);
    ++g_nodes_made;
    return n;
  }
};

namespace {

using Node = SharedBlocks::Node;
using NodePtr = std::shared_ptr<const Node>;

// Splits a run of items into nodes of at most kFan, as even as they come.
template <class T, class Make>
std::vector<NodePtr> chunk(std::vector<T>& items, Make make) {
  std::vector<NodePtr> out;
  const std::size_t n = items.size();
  if (n == 0) return out;
  const std::size_t parts = (n + kFan - 1) / kFan;
  out.reserve(parts);
  std::size_t from = 0;
  for (std::size_t p = 0; p < parts; ++p) {
    const std::size_t to = n * (p + 1) / parts;
    out.push_back(make(std::vector<T>(std::make_move_iterator(items.begin() + static_cast<std::ptrdiff_t>(from)),
                                      std::make_move_iterator(items.begin() + static_cast<std::ptrdiff_t>(to)))));
    from = to;
  }
  return out;
}

std::vector<NodePtr> chunk_nodes(uint32_t height, std::vector<NodePtr>& items) {
  return chunk(items, [height](std::vector<NodePtr> kids) { return Node::inner(height, std::move(kids)); });
}

std::vector<NodePtr> chunk_entries(std::vector<BlockEntry>& items) {
  return chunk(items, [](std::vector<BlockEntry> e) { return Node::leaf(std::move(e)); });
}

// Merges a node of the list that fell under a quarter full with a neighbour,
// so that the tree stays shallow however it is edited. Only [from, to) are
// new; the others were full enough before.
void rebalance(uint32_t height, std::vector<NodePtr>& list, std::size_t from, std::size_t to) {
  bool thin = false;
  for (std::size_t i = from; i < to; ++i) thin = thin || list[i]->fan() < kMinFan;
  if (!thin || list.size() < 2) return;
  const std::size_t lo = from > 0 ? from - 1 : 0;
  const std::size_t hi = std::min(list.size(), to + 1);
  std::vector<NodePtr> fresh;
  if (height == 0) {
    std::vector<BlockEntry> items;
    for (std::size_t i = lo; i < hi; ++i) items.insert(items.end(), list[i]->entries.begin(), list[i]->entries.end());
    fresh = chunk_entries(items);
  } else {
    std::vector<NodePtr> items;
    for (std::size_t i = lo; i < hi; ++i) items.insert(items.end(), list[i]->kids.begin(), list[i]->kids.end());
    fresh = chunk_nodes(height, items);
  }
  list.erase(list.begin() + static_cast<std::ptrdiff_t>(lo), list.begin() + static_cast<std::ptrdiff_t>(hi));
  list.insert(list.begin() + static_cast<std::ptrdiff_t>(lo), fresh.begin(), fresh.end());
}

// The nodes, of the node's height, that hold the node's entries with
// [at, at + removed) replaced by `entries`.
std::vector<NodePtr> splice_node(const Node& n, std::size_t at, std::size_t removed,
                                 const std::vector<BlockEntry>& entries) {
  if (n.height == 0) {
    std::vector<BlockEntry> items;
    items.reserve(n.entries.size() - removed + entries.size());
    const auto first = n.entries.begin() + static_cast<std::ptrdiff_t>(at);
    const auto last = first + static_cast<std::ptrdiff_t>(removed);
    items.insert(items.end(), n.entries.begin(), first);
    items.insert(items.end(), entries.begin(), entries.end());
    items.insert(items.end(), last, n.entries.end());
    return chunk_entries(items);
  }
  // The kids the range falls in; a place between two kids goes to the later one.
  std::size_t i = 0, start_i = 0;
  while (i + 1 < n.kids.size() && start_i + n.kids[i]->count <= at) start_i += n.kids[i++]->count;
  std::size_t j = i, start_j = start_i;
  while (j + 1 < n.kids.size() && start_j + n.kids[j]->count < at + removed) start_j += n.kids[j++]->count;

  std::vector<NodePtr> mid;
  if (i == j) {
    mid = splice_node(*n.kids[i], at - start_i, removed, entries);
  } else {
    mid = splice_node(*n.kids[i], at - start_i, n.kids[i]->count - (at - start_i), entries);
    std::vector<NodePtr> tail = splice_node(*n.kids[j], 0, at + removed - start_j, {});
    mid.insert(mid.end(), tail.begin(), tail.end());
  }
  std::vector<NodePtr> kids;
  kids.reserve(n.kids.size() - (j - i + 1) + mid.size());
  kids.insert(kids.end(), n.kids.begin(), n.kids.begin() + static_cast<std::ptrdiff_t>(i));
  kids.insert(kids.end(), mid.begin(), mid.end());
  kids.insert(kids.end(), n.kids.begin() + static_cast<std::ptrdiff_t>(j + 1), n.kids.end());
  rebalance(n.height - 1, kids, i, i + mid.size());
  return chunk_nodes(n.height, kids);
}

// One root over the nodes of one height.
NodePtr raise(std::vector<NodePtr> level) {
  if (level.empty()) return nullptr;
  while (level.size() > 1) {
    const uint32_t h = level.front()->height + 1;
    level = chunk_nodes(h, level);
  }
  NodePtr root = std::move(level.front());
  while (root->height > 0 && root->kids.size() == 1) root = root->kids.front();
  return root;
}

}  // namespace

SharedBlocks::SharedBlocks(std::vector<BlockEntry> entries) { root_ = raise(chunk_entries(entries)); }

std::size_t SharedBlocks::size() const { return root_ ? root_->count : 0; }

uint64_t SharedBlocks::bytes() const { return root_ ? root_->bytes : 0; }

const BlockEntry& SharedBlocks::operator[](std::size_t i) const {
  const Node* n = root_.get();
  while (n->height > 0) {
    std::size_t k = 0;
    while (i >= n->kids[k]->count) i -= n->kids[k++]->count;
    n = n->kids[k].get();
  }
  return n->entries[i];
}

SharedBlocks::const_iterator SharedBlocks::at(std::size_t i) const {
  const_iterator it;
  it.pos_ = std::min(i, size());
  if (i >= size()) return it;
  const Node* n = root_.get();
  while (true) {
    if (n->height == 0) {
      it.path_.push_back({n, i});
      return it;
    }
    std::size_t k = 0;
    while (i >= n->kids[k]->count) i -= n->kids[k++]->count;
    it.path_.push_back({n, k});
    n = n->kids[k].get();
  }
}

SharedBlocks::const_iterator SharedBlocks::end() const {
  const_iterator it;
  it.pos_ = size();
  return it;
}

const BlockEntry& SharedBlocks::const_iterator::operator*() const {
  const Step& s = path_.back();
  return s.node->entries[s.i];
}

SharedBlocks::const_iterator& SharedBlocks::const_iterator::operator++() {
  ++pos_;
  // Up while the node is done, then down the next kid's first entries.
  while (!path_.empty() && ++path_.back().i >= path_.back().node->fan()) path_.pop_back();
  if (path_.empty()) return *this;
  while (path_.back().node->height > 0) {
    const Node* k = path_.back().node->kids[path_.back().i].get();
    path_.push_back({k, 0});
  }
  return *this;
}

SharedBlocks SharedBlocks::spliced(std::size_t at, std::size_t removed, const std::vector<BlockEntry>& entries) const {
  if (!root_) return SharedBlocks(std::vector<BlockEntry>(entries));
  at = std::min(at, size());
  removed = std::min(removed, size() - at);
  if (removed == 0 && entries.empty()) return *this;
  return SharedBlocks(raise(splice_node(*root_, at, removed, entries)));
}

namespace {

// One side of the walk that finds what two lists share at their start (or,
// `back`, at their end): the subtrees still to visit, the next on top, and
// how far into the next leaf the walk is.
class Frontier {
 public:
  Frontier(const Node* root, bool back) : back_(back) {
    if (root) stack_.push_back({root, 0});
  }
  bool done() const { return stack_.empty(); }
  const Node* top() const { return stack_.back().node; }
  std::size_t skipped() const { return stack_.back().skipped; }
  // Replaces the inner node on top by its kids.
  void open() {
    const Node* n = stack_.back().node;
    stack_.pop_back();
    for (std::size_t k = 0; k < n->kids.size(); ++k)
      stack_.push_back({n->kids[back_ ? k : n->kids.size() - 1 - k].get(), 0});
  }
  void pop() { stack_.pop_back(); }
  // The leaf on top's next entry, counted from the start (or the end).
  const BlockEntry& entry(std::size_t k) const {
    const Node* n = stack_.back().node;
    const std::size_t at = stack_.back().skipped + k;
    return n->entries[back_ ? n->entries.size() - 1 - at : at];
  }
  std::size_t left() const { return stack_.back().node->entries.size() - stack_.back().skipped; }
  void advance(std::size_t k) {
    stack_.back().skipped += k;
    if (left() == 0) stack_.pop_back();
  }

 private:
  struct Item {
    const Node* node;
    std::size_t skipped;  // entries of a leaf already passed
  };
  bool back_;
  std::vector<Item> stack_;
};

std::size_t common_run(const Node* a, const Node* b, bool back, std::size_t limit) {
  Frontier fa(a, back), fb(b, back);
  std::size_t n = 0;
  while (!fa.done() && !fb.done() && n < limit) {
    const Node* x = fa.top();
    const Node* y = fb.top();
    if (x == y && fa.skipped() == 0 && fb.skipped() == 0 && n + x->count <= limit) {
      n += x->count;
      fa.pop();
      fb.pop();
      continue;
    }
    if (x->height > 0 || y->height > 0) {
      // Open the taller (both when alike), so that shared nodes meet at one height.
      if (x->height >= y->height && x->height > 0) fa.open();
      if (y->height >= x->height && y->height > 0) fb.open();
      continue;
    }
    const std::size_t m = std::min({fa.left(), fb.left(), limit - n});
    std::size_t k = 0;
    while (k < m && fa.entry(k) == fb.entry(k)) ++k;
    n += k;
    if (k < m) break;
    fa.advance(k);
    fb.advance(k);
  }
  return n;
}

}  // namespace

std::size_t SharedBlocks::common_prefix(const SharedBlocks& a, const SharedBlocks& b, std::size_t limit) {
  return common_run(a.root_.get(), b.root_.get(), false, limit);
}

std::size_t SharedBlocks::common_suffix(const SharedBlocks& a, const SharedBlocks& b, std::size_t limit) {
  return common_run(a.root_.get(), b.root_.get(), true, limit);
}

uint64_t SharedBlocks::nodes_made() { return g_nodes_made; }

}  // namespace editor::core
