/*
 * Splits the sidebar's window into lasting state and a passing view of it: Standalone owns the
 * values between frames, while StandaloneHost holds only references and answers the sidebar's
 * calls from them. Many accessors hand out references into the root, so the sidebar edits fields
 * in place and must call notify itself to get a redraw. A host must not outlast the update it was
 * built in; later work asks binder() for a new one.
 */
#pragma once
// A window that shows the sidebar beside an empty page, over a library store of its own: the
// sidebar's example program and its tests drive it. Operations that belong to other parts of
// the window (opening documents, menus, dialogs) are recorded in `calls` instead.
#include <memory>
#include <string>
#include <vector>

#include "sidebar/host.h"
#include "sidebar/view.h"

namespace sidebar {

// An undo entry that is filled in one of two ways. A finished file change arrives with its deltas
// and is confirmed at once; a tree move begins with no deltas and unconfirmed, and gets both when
// its write is confirmed.
struct HistoryRecord {
  uint64_t serial = 0;
  std::string label;
  std::vector<store::file_history::FileDelta> deltas;
  bool confirmed = false;
};

class Standalone {
 public:
  explicit Standalone(std::shared_ptr<store::Store> store);

  std::shared_ptr<store::Store> store;
  // Kept in the order sort() gives it, so code that replaces the rows has to sort again.
  tree::Listing listing;
  std::set<std::string> expanded;
  // No value and an empty list are distinct states.
  std::optional<std::vector<std::string>> batch;
  // Value-initialised, so all three sections start open.
  std::array<bool, 3> collapsed{};
  // Holds only until the constructor finds a width in the store's settings.
  float sidebar_width = 280;
  bool sidebar_shown = true;
  bool sidebar_resizing = false;
  // Carries the queued moves that sort() applies again and the listing revision that it raises.
  sidebar_drag::SidebarDrag motion;
  gui::ScrollHandle scroll;
  ui::scrollbar::Shared bar = std::make_shared<ui::scrollbar::ScrollbarState>();
  // row_bounds() returns this pointer by value, yet every copy still refers to the one map.
  RowBounds row_bounds = std::make_shared<std::unordered_map<std::string, gui::Bounds>>();
  std::optional<RowMenuRequest> row_menu;
  Page page = Page::Home;
  // The id of the document or folder being shown; show_page empties it.
  std::optional<std::string> subject;
  std::optional<std::string> renaming;
  std::vector<HistoryRecord> undo;
  // The last serial given out, counted apart from undo.size() because records can be removed:
  // after 1 and 2 are made and 2 is forgotten, the next is 3, not 2 again.
  uint64_t serial = 0;
  std::vector<std::pair<ui::ToastKind, std::string>> toasts;
  std::vector<std::string> calls;  // "open x", "folder x", "new-folder x", ...

  // Reads the listing again and sorts it (queued moves applied again first).
  void reload();
  // Raises the listing revision on each call, even if the order of the rows does not change.
  void sort();
  gui::AnyElement render(gui::Window& window, gui::EntityCx<Standalone>& cx);
};

// The Host over a Standalone window for the length of one update.
class StandaloneHost final : public Host {
 public:
  StandaloneHost(Standalone& s, gui::Window& w, gui::EntityCx<Standalone>& cx) : s_(s), w_(w), cx_(cx) {}

  tree::Listing& listing() override { return s_.listing; }
  std::set<std::string>& expanded() override { return s_.expanded; }
  std::optional<std::vector<std::string>>& batch() override { return s_.batch; }
  std::array<bool, 3>& collapsed() override { return s_.collapsed; }
  float& sidebar_width() override { return s_.sidebar_width; }
  bool& sidebar_shown() override { return s_.sidebar_shown; }
  bool& sidebar_resizing() override { return s_.sidebar_resizing; }
  sidebar_drag::SidebarDrag& motion() override { return s_.motion; }
  gui::ScrollHandle& scroll() override { return s_.scroll; }
  ui::scrollbar::Shared& scrollbar() override { return s_.bar; }
  RowBounds row_bounds() override { return s_.row_bounds; }
  // Returns a copy, so changing the menu has to go through set_row_menu.
  const std::optional<RowMenuRequest> row_menu() const override { return s_.row_menu; }
  void set_row_menu(std::optional<RowMenuRequest> menu) override { s_.row_menu = std::move(menu); }
  Page page() const override { return s_.page; }
  std::optional<std::string> page_subject() const override { return s_.subject; }
  std::optional<std::string> renaming() const override { return s_.renaming; }
  gui::Window& window() override { return w_; }
  gui::App& app() override { return cx_.app(); }
  Binder binder() override;
  void notify() override { cx_.notify(); }

  void try_open(const std::string& id) override;
  bool open_folder(const std::string& id) override;
  void show_page(Page page) override;
  void new_folder(std::optional<std::string> parent) override;
  void new_root_doc() override;
  void new_child(const std::string& id) override { s_.calls.push_back("new-child " + id); }
  void open_move(std::vector<std::string> ids) override;
  void ask_delete(std::vector<std::string> ids, bool from_batch) override;
  void copy_doc(const std::string& id) override { s_.calls.push_back("copy " + id); }
  void push_file_record(std::vector<store::file_history::FileDelta> deltas, std::string label) override;
  store::file_history::FileChanges track_file_changes() override { return s_.store->track_file_changes(); }
  void reload_listing() override { s_.reload(); }
  // The named rows are ignored and the whole listing is read again, which covers them too.
  void list_rows(const std::vector<std::string>&) override { s_.reload(); }
  uint64_t remember_tree_move(std::vector<store::Entry> before, std::string label) override;
  // Does nothing when no record has this serial.
  void confirm_tree_history(uint64_t record, std::vector<store::file_history::FileDelta> deltas) override;
  void forget_file_change(uint64_t record) override;
  void sync_sub_pages() override {}
  // Toasts pile up in order, so a test can check their kind and text.
  void show_toast(ui::ToastKind kind, std::string text) override { s_.toasts.emplace_back(kind, std::move(text)); }
  void close_popups() override { s_.row_menu.reset(); }
  void focus_window() override {}
  store::Settings library_settings() override { return s_.store->settings(); }
  void save_library_settings(const store::Settings& settings) override { (void)s_.store->save_settings(settings); }
  void spawn_tree_write(sidebar_drag::PendingMove move) override;

 private:
  Standalone& s_;
  gui::Window& w_;
  gui::EntityCx<Standalone>& cx_;
};

}  // namespace sidebar
