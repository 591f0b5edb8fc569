/*
 * Turns compact rows into the store entries a listing holds, keeping the order given and sorting
 * or checking nothing.
 */
#pragma once
// Listing rows for the sidebar tests.
#include <optional>
#include <string>
#include <vector>

#include "store/store.h"

namespace sidebar_test {

struct E {
  std::string id;
  std::optional<std::string> parent{};
  bool folder = false;
  uint64_t order = 0;
  std::optional<uint64_t> root_order{};
  uint64_t modified = 0;
  bool local = false;
};

inline store::Entry entry(const E& e) {
  store::Entry out;
  out.id = e.id;
  out.title = e.id;
  out.meta.parent = e.parent;
  // The folder mark is the row's own id, the same string its children give as parent.
  if (e.folder) out.meta.folder = e.id;
  out.meta.order = e.order;
  out.meta.root_order = e.root_order;
  out.meta.modified = e.modified;
  // A local row "n1" gets the path "/elsewhere/n1.md"; other rows keep the default.
  if (e.local) out.meta.path = "/elsewhere/" + e.id + ".md";
  return out;
}

inline std::vector<store::Entry> listing(const std::vector<E>& rows) {
  std::vector<store::Entry> out;
  for (const E& e : rows) out.push_back(entry(e));
  return out;
}

}  // namespace sidebar_test
