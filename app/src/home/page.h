#pragma once
// The home page and the body of a folder's page: header, tabs or batch bar, the card grid and
// the list, the order menu, the grid/list switch, the card drag's overlay and the file-drop
// overlay; and the operations behind their controls.
#include <optional>
#include <string>

#include "fwd.h"
#include "home/host.h"

namespace home {

// Index of the scroll handles: the home page, a folder's page.
inline constexpr size_t HOME_PAGE = 0;
inline constexpr size_t FOLDER_PAGE = 1;

// ---- elements ----

// The whole home page.
gui::AnyElement render_home(Host& host);
// A folder's page: its title with the grid/list switch, then its body.
gui::AnyElement render_folder_page(Host& host, const std::string& folder);
// The body of a folder's page: its entries as a grid or a list, or the empty state.
gui::AnyElement render_folder_body(Host& host, const std::string& folder);
gui::AnyElement render_home_grid(Host& host, const EntryRefs& entries, size_t k);
gui::AnyElement render_home_list(Host& host, const EntryRefs& entries, size_t k);
gui::AnyElement render_home_card(Host& host, const store::Entry& entry, float cw, float ch);
gui::AnyElement render_folder_card(Host& host, const store::Entry& entry, float height);
// The white miniature page of a document, `height` high (what lies below is clipped).
gui::AnyElement thumb_page(Host& host, const store::Entry& entry, float padding, float height);
// The same page of `size`, painted from its kept picture (home::MiniPictures); a page whose
// picture waits for its turn shows the picture it had before, or stays empty, for a frame.
gui::AnyElement kept_thumb_page(Host& host, const store::Entry& entry, float padding, gui::Size size);
// The round more button of a card or list row; `key` is its id and its key in row_bounds.
gui::AnyElement home_more(Host& host, const store::Entry& entry, const std::string& key);
// The grid/list switch.
gui::AnyElement view_switch(Host& host);
// The window's overlay layer: the order menu, while open on the home page.
std::optional<gui::AnyElement> render_home_menus(Host& host);
// The card drag's ghost layer (a deferred layer above everything).
std::optional<gui::AnyElement> render_home_drag_overlay(Host& host);
// The layer shown while outside files are dragged over the page.
std::optional<gui::AnyElement> render_file_drop_overlay(Host& host);

// ---- operations ----

// The entries the page shows now: a folder's level on its page, else the current tab.
EntryRefs shown_entries(Host& host);
EntryRefs current_home_entries(Host& host);
// A click on a card or list row: checks it in batch mode, else opens it.
void home_click(Host& host, const std::string& id);
// Opens the row menu under the more button recorded under `key`.
void open_row_menu(Host& host, const std::string& key, const std::string& id);
// "Select all" of the batch bar.
void toggle_home_batch_all(Host& host);
// Chooses an order in the order menu (manual order may be refused).
void choose_order(Host& host, uint8_t sort);
bool prepare_manual_order(Host& host);
// Writes grid, folders-first and the order to the library settings.
void save_home(Host& host);
// The card drag: release handling and the drop's tree move.
void end_home_drag(Host& host);
// Outside files over the page: a move, a drop; `folder` is the folder whose page is shown.
void file_drag_moved(Host& host, const std::vector<std::filesystem::path>& paths, gui::Point position);
void files_dropped(Host& host, const std::vector<std::filesystem::path>& paths);

}  // namespace home
