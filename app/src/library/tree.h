#pragma once
// The folder hierarchy of the library as the sidebar, the move dialog and the sub-page list
// show it: built from a listing on demand, holding pointers into that listing, dropped after
// use. Only folders are parents; broken parent links and cycles put the entries affected at
// the top level; local Markdown files are not part of it.
#include <cstddef>
#include <functional>
#include <set>
#include <span>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

#include "store/store.h"

namespace tree {

// One visible row: the entry and its depth (0 at the top level).
struct Row {
  const store::Entry* entry = nullptr;
  size_t depth = 0;
};

class Tree {
 public:
  // The listing must outlive the tree.
  explicit Tree(std::span<const store::Entry> entries);

  // The top level with no id; a folder's children otherwise (empty when it has none).
  std::span<const store::Entry* const> children(const std::string* id = nullptr) const;
  std::span<const store::Entry* const> children(std::string_view id) const;
  // The id followed by all its descendants, breadth first, each level in display order.
  std::vector<std::string> subtree(const std::string& id) const;
  // The visible rows, depth first, entering an entry's children only when `expanded` says so.
  std::vector<Row> rows(const std::function<bool(const store::Entry&)>& expanded) const;
  // The rows with the folders of `expanded` open.
  std::vector<Row> rows(const std::set<std::string>& expanded) const;

  std::vector<const store::Entry*> roots;
  std::unordered_map<std::string_view, std::vector<const store::Entry*>> by_parent;
};

// The chain of listing entries above an id, from the top level down to its direct parent,
// following parent links through the listing itself; a link back to the start or to an entry
// already in the chain ends the walk.
std::vector<const store::Entry*> ancestors(std::span<const store::Entry> listing, const std::string& id);
// Adds every ancestor of the entry to `expanded` (not the entry itself).
void reveal_in_tree(std::span<const store::Entry> listing, std::set<std::string>& expanded, const std::string& id);

// The listing's own order: the newest change first, then by id.
bool newer_first(const store::Entry& a, const store::Entry& b);
// Puts a listing in that order. Says whether any entry moved;
// a listing already in order (one sorted off the window's thread) costs one pass of comparisons.
bool sort_newest_first(std::vector<store::Entry>& listing);

// Display order of siblings: unpositioned (key 0) first, then by position, newer first, then id.
bool display_before(const store::Entry& a, const store::Entry& b);

}  // namespace tree
