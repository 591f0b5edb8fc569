/*
 * Holds the window's state and the host through which the sidebar and home code read and change
 * it. The state outlives the hosts, which are short-lived sets of references to it. Most accessors
 * hand out the state itself, so a change made through one host is seen by the next; a redraw has
 * to be asked for with notify(). Operations either act on the store or add a line to the calls
 * list for a test to read.
 */
#pragma once
// A window with the sidebar and the home page (or a folder's page) over a library store of its
// own: the home screen's example program and its tests drive it. Operations that belong to other
// parts of the window (search, menus, dialogs, import) are recorded in `calls` instead.
#include <memory>
#include <string>
#include <vector>

#include "home/host.h"
#include "home/thumb_jobs.h"
#include "testing/sidebar/standalone.h"

namespace home {

class Standalone {
 public:
  // The store must not be null: its settings are read during construction.
  explicit Standalone(std::shared_ptr<store::Store> store);

  sidebar::Standalone side;  // the sidebar's window state, history and calls
  Home home;
  // Thumbnail requests wait here between thumb(), which passes the queue on, and
  // start_thumb_jobs(), which empties it into background tasks.
  ThumbJobs jobs;
  // Returns the sidebar's own list, so calls from both halves of the window stand in one sequence,
  // and a test can clear it between steps.
  std::vector<std::string>& calls() { return side.calls; }

  gui::AnyElement render(gui::Window& window, gui::EntityCx<Standalone>& cx);
};

// Valid only during the update that supplied the window and context. Code that runs later must go
// through binder() and not keep a pointer to this object.
class StandaloneHost final : public Host {
 public:
  // d_ is a shorthand for s.side, not a copy, so writes through either name reach the same state.
  StandaloneHost(Standalone& s, gui::Window& w, gui::EntityCx<Standalone>& cx) : s_(s), d_(s.side), w_(w), cx_(cx) {}

  Home& home() override { return s_.home; }
  tree::Listing& listing() override { return d_.listing; }
  std::set<std::string>& expanded() override { return d_.expanded; }
  std::optional<std::vector<std::string>>& batch() override { return d_.batch; }
  std::array<bool, 3>& collapsed() override { return d_.collapsed; }
  float& sidebar_width() override { return d_.sidebar_width; }
  bool& sidebar_shown() override { return d_.sidebar_shown; }
  bool& sidebar_resizing() override { return d_.sidebar_resizing; }
  sidebar_drag::SidebarDrag& motion() override { return d_.motion; }
  gui::ScrollHandle& scroll() override { return d_.scroll; }
  ui::scrollbar::Shared& scrollbar() override { return d_.bar; }
  sidebar::RowBounds row_bounds() override { return d_.row_bounds; }
  // Unlike the references above, this is a copy; changes go through set_row_menu.
  const std::optional<sidebar::RowMenuRequest> row_menu() const override { return d_.row_menu; }
  void set_row_menu(std::optional<sidebar::RowMenuRequest> menu) override { d_.row_menu = std::move(menu); }
  sidebar::Page page() const override { return d_.page; }
  std::optional<std::string> page_subject() const override { return d_.subject; }
  std::optional<std::string> renaming() const override { return d_.renaming; }
  gui::Window& window() override { return w_; }
  gui::App& app() override { return cx_.app(); }
  sidebar::Binder binder() override;
  void notify() override { cx_.notify(); }

  void try_open(const std::string& id) override;
  bool open_folder(const std::string& id) override;
  void show_page(sidebar::Page page) override;
  void new_folder(std::optional<std::string> parent) override;
  void new_root_doc() override;
  void new_child(const std::string& id) override { d_.calls.push_back("new-child " + id); }
  void open_move(std::vector<std::string> ids) override;
  void ask_delete(std::vector<std::string> ids, bool from_batch) override;
  void copy_doc(const std::string& id) override { d_.calls.push_back("copy " + id); }
  void push_file_record(std::vector<store::file_history::FileDelta> deltas, std::string label) override;
  store::file_history::FileChanges track_file_changes() override { return d_.store->track_file_changes(); }
  void reload_listing() override { d_.reload(); }
  // The ids are ignored and the whole listing is reloaded.
  void list_rows(const std::vector<std::string>&) override { d_.reload(); }
  uint64_t remember_tree_move(std::vector<store::Entry> before, std::string label) override;
  void confirm_tree_history(uint64_t record, std::vector<store::file_history::FileDelta> deltas) override;
  void forget_file_change(uint64_t record) override;
  void sync_sub_pages() override {}
  void show_toast(ui::ToastKind kind, std::string text) override { d_.toasts.emplace_back(kind, std::move(text)); }
  // Clears the row menu only; an open sort menu is closed by the page changes instead.
  void close_popups() override { d_.row_menu.reset(); }
  void focus_window() override {}
  store::Settings library_settings() override { return d_.store->settings(); }
  // Drops the error message; call write_settings where a failure has to be noticed.
  void save_library_settings(const store::Settings& settings) override { (void)write_settings(settings); }
  void spawn_tree_write(sidebar_drag::PendingMove move) override;

  void open_search() override { d_.calls.push_back("search"); }
  void import_paths(std::vector<std::filesystem::path> files, std::optional<std::string> into) override;
  void import_folder(std::filesystem::path folder, std::optional<std::string> into) override;
  bool manual_order_set() override { return d_.store->manual_order_set(); }
  std::optional<std::string> initialize_manual_order() override;
  std::optional<std::string> write_settings(const store::Settings& settings) override;
  std::shared_ptr<const ThumbContent> thumb(const store::Entry& entry) override;
  std::optional<std::filesystem::path> image_path(std::string_view source) override {
    return d_.store->image_path(source);
  }

  // Call this after anything that may have asked for thumbnails. render() and the binder's
  // callback both end with it.
  void start_thumb_jobs() override;

 private:
  Standalone& s_;
  sidebar::Standalone& d_;
  gui::Window& w_;
  gui::EntityCx<Standalone>& cx_;
};

}  // namespace home
