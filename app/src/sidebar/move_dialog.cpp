/*
 * Finds the folders the move dialog can offer, as tree rows or as hits of a query; both skip the
 * set built by excluded, so no item is offered itself or its own descendants as a target.
 */
#include "sidebar/move_dialog.h"

#include "base/localize.h"
#include "sidebar/search.h"

namespace tree {

std::set<std::string> excluded(const Tree& tree, std::span<const std::string> ids) {
  std::set<std::string> out;
  for (const std::string& id : ids) {
    for (std::string& d : tree.subtree(id)) out.insert(std::move(d));
  }
  return out;
}

std::vector<MoveRow> move_rows(const Tree& tree, const std::set<std::string>& excluded,
                               const std::set<std::string>& unfolded) {
  std::vector<MoveRow> out;
  for (const Row& r : tree.rows([&](const store::Entry& e) { return unfolded.contains(e.id); })) {
    if (!r.entry->meta.folder || excluded.contains(r.entry->id)) continue;
    bool triangle = false;
    // Children of every kind count, so a folder holding only documents gets a triangle too, while
    // one holding only moved items gets none.
    for (const store::Entry* child : tree.children(std::string_view(r.entry->id))) {
      if (!excluded.contains(child->id)) triangle = true;
    }
    out.push_back({r.entry, r.depth, triangle});
  }
  return out;
}

std::vector<const store::Entry*> move_hits(std::span<const store::Entry> listing, const std::set<std::string>& excluded,
                                           std::string_view query) {
  std::vector<const store::Entry*> out;
  for (const store::Entry& e : listing) {
    if (!e.meta.folder || excluded.contains(e.id)) continue;
    // An empty query is found in each title and so lists all folders not excluded.
    if (search::lower(settings::display_title(e.title)).find(query) != std::string::npos) out.push_back(&e);
  }
  return out;
}

}  // namespace tree
