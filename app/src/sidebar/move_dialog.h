#pragma once
// The move dialog's state and the rows it offers: the folder tree without the moved items and
// their descendants, or, while a query is typed, the folders whose titles contain it.
#include <optional>
#include <set>
#include <span>
#include <string>
#include <vector>

#include "fwd.h"
#include "library/tree.h"
#include "ui/text_field.h"

namespace tree {

struct MoveDialog {
  std::vector<std::string> ids;
  std::vector<gui::Subscription> subscriptions;
  // None: nothing chosen; an empty inner value: the top level; else that folder.
  std::optional<std::optional<std::string>> target;
  std::set<std::string> unfolded;
  gui::Entity<input::TextField> search;
  gui::ScrollHandle scroll;
};

// The moved items and all their descendants.
std::set<std::string> excluded(const Tree& tree, std::span<const std::string> ids);

struct MoveRow {
  const store::Entry* entry = nullptr;
  size_t depth = 0;
  bool triangle = false;  // it holds something that is not excluded
};
// Tree mode: the folders in tree order, entering those in `unfolded`.
std::vector<MoveRow> move_rows(const Tree& tree, const std::set<std::string>& excluded,
                               const std::set<std::string>& unfolded);
// Search mode: the folders of the listing, in listing order, whose display titles contain the
// lower-cased query.
std::vector<const store::Entry*> move_hits(std::span<const store::Entry> listing, const std::set<std::string>& excluded,
                                           std::string_view query);

}  // namespace tree
