#pragma once
// What the sidebar needs of the window that shows it. The window's root view implements this
// over its own state and operations; tests implement it over plain fields. Every call runs on
// the main thread inside an update of the window.
#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "gui.h"
#include "library/listing.h"
#include "sidebar/motion.h"
#include "store/store.h"
#include "ui/scrollbar.h"
#include "ui/toast.h"

namespace sidebar {

// The page a window shows, as the sidebar sees it.
enum class Page : uint8_t { Document, Home, Folder, Trash, Settings };

// A request to open a row's context menu.
struct RowMenuRequest {
  std::string id;
  gui::Point at;  // x < 0: anchored to the more button whose left edge is -1 - x
  bool download_open = false;
  bool batch = false;
  uint8_t corner = 0;

  bool operator==(const RowMenuRequest&) const = default;
};

// Bounds recorded while painting (the more buttons), by row id.
using RowBounds = std::shared_ptr<std::unordered_map<std::string, gui::Bounds>>;

class Host;
// Runs f on the host of the window the sidebar was drawn in, inside an update of that window;
// nothing once the window is gone.
using Binder = std::function<void(gui::App&, gui::Window&, const std::function<void(Host&)>&)>;

// The result of writing one tree move through a writer copy of the store.
struct WriteResult {
  std::optional<std::vector<store::Entry>> fresh;  // a new listing, read only after a failure
  std::optional<std::string> error;
  std::vector<store::file_history::FileDelta> changes;
};

class Host {
 public:
  virtual ~Host() = default;

  // ---- window state ----
  // Its rows change only through `edit()`, which moves its version on.
  virtual tree::Listing& listing() = 0;
  // The listing is still being read: it holds only some rows, which are not drawn yet.
  virtual bool listing_pending() const { return false; }
  virtual std::set<std::string>& expanded() = 0;
  virtual std::optional<std::vector<std::string>>& batch() = 0;
  virtual std::array<bool, 3>& collapsed() = 0;
  virtual float& sidebar_width() = 0;
  virtual bool& sidebar_shown() = 0;
  virtual bool& sidebar_resizing() = 0;
  virtual sidebar_drag::SidebarDrag& motion() = 0;
  virtual gui::ScrollHandle& scroll() = 0;
  // The tree's scrollbar, kept across frames.
  virtual ui::scrollbar::Shared& scrollbar() = 0;
  virtual RowBounds row_bounds() = 0;
  virtual const std::optional<RowMenuRequest> row_menu() const = 0;
  virtual void set_row_menu(std::optional<RowMenuRequest> menu) = 0;
  virtual Page page() const = 0;
  // The open document on the document page, the open folder on a folder page.
  virtual std::optional<std::string> page_subject() const = 0;
  // The id being renamed in place, if any, and its text field.
  virtual std::optional<std::string> renaming() const = 0;
  virtual std::optional<gui::AnyElement> rename_field() { return std::nullopt; }
  virtual gui::Window& window() = 0;
  virtual gui::App& app() = 0;
  virtual Binder binder() = 0;
  virtual void notify() = 0;

  // ---- operations of the window ----
  virtual void try_open(const std::string& id) = 0;
  virtual bool open_folder(const std::string& id) = 0;
  virtual void show_page(Page page) = 0;
  virtual void new_folder(std::optional<std::string> parent) = 0;
  virtual void new_root_doc() = 0;
  virtual void new_child(const std::string& id) = 0;
  virtual void open_move(std::vector<std::string> ids) = 0;
  virtual void ask_delete(std::vector<std::string> ids, bool from_batch) = 0;
  virtual void copy_doc(const std::string& id) = 0;
  virtual void push_file_record(std::vector<store::file_history::FileDelta> deltas, std::string label) = 0;
  virtual store::file_history::FileChanges track_file_changes() = 0;
  // Reads the listing from the store again and sorts it (queued moves applied again first).
  virtual void reload_listing() = 0;
  // After a change made here: the rows of `ids` as the store has them now; the rest of the
  // listing may follow later.
  virtual void list_rows(const std::vector<std::string>& ids) = 0;
  virtual uint64_t remember_tree_move(std::vector<store::Entry> before, std::string label) = 0;
  virtual void confirm_tree_history(uint64_t record, std::vector<store::file_history::FileDelta> deltas) = 0;
  virtual void forget_file_change(uint64_t record) = 0;
  virtual void sync_sub_pages() = 0;
  virtual void show_toast(ui::ToastKind kind, std::string text) = 0;
  // Closes the window's transient popup menus (the row menu too).
  virtual void close_popups() = 0;
  virtual void focus_window() = 0;
  virtual store::Settings library_settings() = 0;
  virtual void save_library_settings(const store::Settings& settings) = 0;
  // Writes one tree move in the background through a writer copy of the store and hands the
  // result to `finish_tree_write` on the main thread, unless the window is gone by then.
  virtual void spawn_tree_write(sidebar_drag::PendingMove move) = 0;
  // The software-update pill and the changelog card, when there is one to show.
  virtual std::optional<gui::AnyElement> update_pill() { return std::nullopt; }
  virtual std::optional<gui::AnyElement> changelog_card() { return std::nullopt; }
};

// The listing's entry of a document or folder; none when it is not listed.
inline const store::Entry* listed(Host& host, std::string_view id) {
  for (const store::Entry& e : host.listing())
    if (e.id == id) return &e;
  return nullptr;
}

// Shows the sidebar of the host's window (the page header's button runs this on a click).
inline std::function<void(gui::App&, gui::Window&)> show_sidebar(Host& host) {
  return [bind = host.binder()](gui::App& app, gui::Window& w) {
    bind(app, w, [](Host& h) {
      h.sidebar_shown() = true;
      h.notify();
    });
  };
}

}  // namespace sidebar
