#include "library/tree.h"

#include <algorithm>
#include <unordered_set>

namespace tree {

namespace {

uint64_t position_key(const store::Entry& e) {
  if (e.meta.parent) return e.meta.order;
  return e.meta.root_order.value_or(0);
}

void sort_siblings(std::vector<const store::Entry*>& list) {
  const auto before = [](const store::Entry* a, const store::Entry* b) { return display_before(*a, *b); };
  // Siblings often come in display order or in its reverse (listed newest first, placed
  // oldest first): a pass of comparisons instead of a sort.
  if (std::is_sorted(list.begin(), list.end(), before)) return;
  if (std::adjacent_find(list.begin(), list.end(), [&](const store::Entry* a, const store::Entry* b) {
        return !before(b, a);
      }) == list.end()) {
    std::reverse(list.begin(), list.end());
    return;
  }
  std::stable_sort(list.begin(), list.end(), before);
}

}  // namespace

bool newer_first(const store::Entry& a, const store::Entry& b) {
  if (a.meta.modified != b.meta.modified) return a.meta.modified > b.meta.modified;
  return a.id < b.id;
}

bool sort_newest_first(std::vector<store::Entry>& listing) {
  if (std::is_sorted(listing.begin(), listing.end(), newer_first)) return false;
  std::stable_sort(listing.begin(), listing.end(), newer_first);
  return true;
}

bool display_before(const store::Entry& a, const store::Entry& b) {
  const uint64_t ka = position_key(a), kb = position_key(b);
  if (ka != kb) return ka < kb;  // 0 (no position) first, then the smaller position
  if (a.meta.modified != b.meta.modified) return a.meta.modified > b.meta.modified;
  return a.id < b.id;
}

Tree::Tree(std::span<const store::Entry> entries) {
  // Every folder gets its list up front, keyed by the folder entry's own id text, which lives
  // as long as the listing; a child then costs one look-up, none when it shares the parent of
  // the entry before it (the listing keeps siblings together more often than not).
  size_t folders = 0;
  for (const store::Entry& e : entries) folders += e.meta.folder ? 1 : 0;
  by_parent.reserve(folders);
  bool twin_folders = false;
  for (const store::Entry& e : entries)
    if (e.meta.folder) twin_folders |= !by_parent.try_emplace(e.id).second;

  using List = std::vector<const store::Entry*>;
  std::string_view last_parent;
  List* last_list = nullptr;
  size_t placed = 0;
  for (const store::Entry& e : entries) {
    if (e.meta.path) continue;
    ++placed;
    List* list = nullptr;
    if (e.meta.parent && *e.meta.parent != e.id) {
      if (last_list && *e.meta.parent == last_parent) {
        list = last_list;
      } else if (auto it = by_parent.find(*e.meta.parent); it != by_parent.end()) {
        list = &it->second;
        last_parent = it->first;
        last_list = list;
      }
    }
    (list ? *list : roots).push_back(&e);
  }

  // Each entry sits in one list, so a walk down from the top level meets each at most once and
  // meets them all unless some sit in a parent cycle or below one. A folder id listed twice
  // breaks that; the slow walk below handles it.
  size_t reached = 0;
  if (!twin_folders) {
    std::vector<const store::Entry*> stack(roots.begin(), roots.end());
    while (!stack.empty()) {
      const store::Entry* e = stack.back();
      stack.pop_back();
      ++reached;
      if (!e->meta.folder) continue;
      auto it = by_parent.find(e->id);
      if (it != by_parent.end()) stack.insert(stack.end(), it->second.begin(), it->second.end());
    }
  }
  if (twin_folders || reached != placed) {
    // Entries not reachable from the top level sit in a parent cycle or below one.
    std::unordered_set<std::string_view> visited;
    visited.reserve(entries.size());
    std::vector<std::string_view> stack;
    for (const store::Entry* r : roots) stack.push_back(r->id);
    while (!stack.empty()) {
      std::string_view id = stack.back();
      stack.pop_back();
      if (!visited.insert(id).second) continue;
      auto it = by_parent.find(id);
      if (it == by_parent.end()) continue;
      for (const store::Entry* c : it->second) stack.push_back(c->id);
    }
    for (const store::Entry& e : entries) {
      if (e.meta.path || visited.contains(e.id)) continue;
      visited.insert(e.id);
      if (e.meta.parent && *e.meta.parent != e.id) {
        auto it = by_parent.find(*e.meta.parent);
        if (it != by_parent.end())
          std::erase_if(it->second, [&](const store::Entry* c) { return c->id == e.id; });
      }
      roots.push_back(&e);
    }
  }

  sort_siblings(roots);
  for (auto& [_, list] : by_parent) sort_siblings(list);
}

std::span<const store::Entry* const> Tree::children(const std::string* id) const {
  if (!id) return roots;
  return children(std::string_view(*id));
}

std::span<const store::Entry* const> Tree::children(std::string_view id) const {
  auto it = by_parent.find(id);
  if (it == by_parent.end()) return {};
  return it->second;
}

std::vector<std::string> Tree::subtree(const std::string& id) const {
  std::vector<std::string> out{id};
  for (size_t i = 0; i < out.size(); ++i) {
    for (const store::Entry* c : children(std::string_view(out[i]))) out.push_back(c->id);
  }
  return out;
}

std::vector<Row> Tree::rows(const std::function<bool(const store::Entry&)>& expanded) const {
  std::vector<Row> out;
  std::vector<Row> stack;
  for (auto it = roots.rbegin(); it != roots.rend(); ++it) stack.push_back({*it, 0});
  while (!stack.empty()) {
    Row r = stack.back();
    stack.pop_back();
    out.push_back(r);
    // Only folders have children: the others need not be asked about.
    if (!r.entry->meta.folder || !expanded(*r.entry)) continue;
    auto it = by_parent.find(r.entry->id);
    if (it == by_parent.end()) continue;
    for (auto c = it->second.rbegin(); c != it->second.rend(); ++c) stack.push_back({*c, r.depth + 1});
  }
  return out;
}

std::vector<Row> Tree::rows(const std::set<std::string>& expanded) const {
  return rows([&](const store::Entry& e) { return expanded.contains(e.id); });
}

namespace {

const store::Entry* find(std::span<const store::Entry> listing, std::string_view id) {
  for (const store::Entry& e : listing)
    if (e.id == id) return &e;
  return nullptr;
}

}  // namespace

std::vector<const store::Entry*> ancestors(std::span<const store::Entry> listing, const std::string& id) {
  std::vector<const store::Entry*> chain;
  const store::Entry* e = find(listing, id);
  if (!e || !e->meta.parent) return chain;
  std::unordered_set<std::string_view> seen;
  std::optional<std::string> parent = e->meta.parent;
  while (parent) {
    const store::Entry* p = find(listing, *parent);
    if (!p || p->id == id || !seen.insert(p->id).second) break;
    chain.push_back(p);
    parent = p->meta.parent;
  }
  std::reverse(chain.begin(), chain.end());
  return chain;
}

void reveal_in_tree(std::span<const store::Entry> listing, std::set<std::string>& expanded, const std::string& id) {
  for (const store::Entry* a : ancestors(listing, id)) expanded.insert(a->id);
}

}  // namespace tree
