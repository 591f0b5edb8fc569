#pragma once
// The sidebar's operations on its window: batch selection, the press, drag and drop of tree
// rows, the in-memory tree move and its background write, and clicks on tree rows.
#include <optional>
#include <string>
#include <vector>

#include "library/tree.h"
#include "sidebar/host.h"

namespace sidebar {

inline constexpr size_t BATCH_LIMIT = 50;

// ---- width ----

// The sidebar's width for a viewport width: the stored width kept between 240 and
// max(min(viewport - 540, 800), 240).
float column_width(float stored, float viewport_width);
// The width of a tree row: the column width less the list's padding.
float row_width(float stored, float viewport_width);

// ---- batch selection ----

// Adds or removes an id; false when the selection is full (the id is then not added).
bool toggle_check(Host& host, const std::string& id);
// The ids of the listing entries in the selection, in listing order.
std::vector<std::string> checked(Host& host);
// Whether the selection counts as all: the tree's entries, or the first 50 of them.
bool batch_all(Host& host);
// The "select all" box: clears a full selection, else takes the first 50 tree entries.
void toggle_batch_all(Host& host);
void batch_copy(Host& host);
void ask_batch_delete(Host& host);

// ---- drag and drop ----

// The tree of the host's listing (and the parent set), built again only when the listing's
// revision or storage changed since the last call.
const tree::Tree& library_tree(Host& host);
const tree::Tree& library_tree(sidebar_drag::SidebarDrag& motion, const tree::Listing& listing);
// The visible rows, without the dragged subtree while a drag has started, and their index by
// id; kept until the tree, the open folders or the dragged subtree change.
const sidebar_drag::SidebarDrag::TreeCache& drag_rows(Host& host);
void arm_folder_drag(Host& host, const std::string& id, gui::Point position);
void move_folder_drag(Host& host, gui::Point position);
void project_folder_drop(Host& host);
bool folder_drop_target(Host& host, const std::string& id);
void end_folder_drag(Host& host, bool cancel);
// A press that never became a drag is a click.
void finish_sidebar_click(Host& host);
void sidebar_click(Host& host, const std::string& id);

// Places one queued move in the listing in memory.
void apply_tree_move(std::vector<store::Entry>& listing, const sidebar_drag::PendingMove& move);
// Starts writing the first queued move unless one is being written.
void save_next_tree_move(Host& host);
// Writes one move through a writer copy of the store (runs on a background thread).
WriteResult write_tree_move(store::Store& writer, const sidebar_drag::PendingMove& move);
// Takes a finished write back on the main thread.
void finish_tree_write(Host& host, WriteResult result);

}  // namespace sidebar
