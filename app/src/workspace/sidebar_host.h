/*
 * Adapts a workspace to the interface through which the sidebar and the home page read state and
 * ask for changes. Many accessors return references into the workspace's areas, so a write through
 * them takes effect at once, but a redraw has to be asked for with notify(). Actions are forwarded
 * with the window and context of the current update. Anything that runs later takes a binder
 * instead of the host.
 */
#pragma once
// The sidebar's and the home page's view of a workspace window for the length of one update.
#include "base/localize.h"
#include "home/host.h"
#include "settings/view.h"
#include "update/changelog.h"
#include "workspace/workspace.h"

namespace app {

class WorkspaceHost final : public home::Host {
 public:
  WorkspaceHost(Workspace& ws, gui::Window& w, Workspace::Cx& cx) : ws_(ws), w_(w), cx_(cx) {}

  tree::Listing& listing() override { return ws_.library_.listing; }
  // Stops being true as soon as the rows are known, even if the listing is still being read, so
  // the rows can be shown before the read ends.
  bool listing_pending() const override { return ws_.library_.listing_pending && !ws_.library_.listing_rows_known; }
  std::set<std::string>& expanded() override { return ws_.sidebar_.expanded_folders; }
  std::optional<std::vector<std::string>>& batch() override { return ws_.sidebar_.batch; }
  std::array<bool, 3>& collapsed() override { return ws_.sidebar_.collapsed_sections; }
  float& sidebar_width() override { return ws_.sidebar_.sidebar_width; }
  bool& sidebar_shown() override { return ws_.sidebar_.sidebar_shown; }
  bool& sidebar_resizing() override { return ws_.sidebar_.sidebar_resizing; }
  sidebar_drag::SidebarDrag& motion() override { return ws_.sidebar_.sidebar_drag; }
  gui::ScrollHandle& scroll() override { return ws_.sidebar_.tree_scroll; }
  ui::scrollbar::Shared& scrollbar() override { return ws_.sidebar_.tree_bar; }
  // Returns a shared pointer, so the copy refers to the same map the sidebar area holds, and
  // bounds recorded through one are seen through the other.
  sidebar::RowBounds row_bounds() override { return ws_.sidebar_.recorded_bounds; }
  const std::optional<sidebar::RowMenuRequest> row_menu() const override { return ws_.menus_.row_menu; }
  void set_row_menu(std::optional<sidebar::RowMenuRequest> menu) override { ws_.menus_.row_menu = std::move(menu); }
  // A plain cast, as in show_page; it relies on both enums having the same values, which
  // sidebar_host.cpp checks for Settings.
  sidebar::Page page() const override { return static_cast<sidebar::Page>(ws_.pages_.view); }
  std::optional<std::string> page_subject() const override;
  // The id of the entry being renamed, or nothing when no rename is under way.
  std::optional<std::string> renaming() const override {
    return ws_.library_.rename ? std::optional<std::string>(ws_.library_.rename->id) : std::nullopt;
  }
  std::optional<gui::AnyElement> rename_field() override { return ws_.library_.rename_field(); }
  gui::Window& window() override { return w_; }
  gui::App& app() override { return cx_.app(); }
  sidebar::Binder binder() override;
  void notify() override { cx_.notify(); }

  void try_open(const std::string& id) override { ws_.try_open(id, w_, cx_); }
  bool open_folder(const std::string& id) override { return ws_.open_folder_page(id, w_, cx_); }
  void show_page(sidebar::Page page) override { ws_.show_view(static_cast<View>(page), cx_); }
  void new_folder(std::optional<std::string> parent) override { ws_.new_folder(std::move(parent), w_, cx_); }
  void new_root_doc() override { ws_.new_root_doc(w_, cx_); }
  void new_child(const std::string& id) override { ws_.new_child(id, w_, cx_); }
  void open_move(std::vector<std::string> ids) override { ws_.open_move(std::move(ids), w_, cx_); }
  // A copy that fails says so itself.
  void copy_doc(const std::string& id) override {
    // A true result means the copy was put off and the lambda will run it later; false means it
    // can run now. The lambda takes the id by value and uses the workspace and context it is
    // handed, because this host is gone by then.
    if (!ws_.wait_for_library([id](Workspace& ws, gui::Window&, Workspace::Cx& c) { (void)ws.copy_doc(id, c); }, cx_))
      (void)ws_.copy_doc(id, cx_);
  }
  void ask_delete(std::vector<std::string> ids, bool from_batch) override;
  void push_file_record(std::vector<store::file_history::FileDelta> deltas, std::string label) override {
    (void)ws_.library_.push_file_record(std::move(deltas), std::move(label));
  }
  store::file_history::FileChanges track_file_changes() override { return ws_.library_.store.track_file_changes(); }
  // Reads the whole listing again, then brings links and sub-pages in line. list_rows ends with
  // the same two syncs but is given just the ids concerned.
  void reload_listing() override {
    ws_.reload_listing();
    ws_.sync_links(cx_.app());
    ws_.sync_sub_pages(cx_.app());
  }
  void list_rows(const std::vector<std::string>& ids) override {
    ws_.list_rows(ids, cx_);
    ws_.sync_links(cx_.app());
    ws_.sync_sub_pages(cx_.app());
  }
  // First half of recording a tree move: the returned number names the record. Pass it to
  // confirm_tree_history with the file changes once they are known, or to forget_file_change to
  // drop the record.
  uint64_t remember_tree_move(std::vector<store::Entry> before, std::string label) override {
    return ws_.library_.remember_tree_move(before, std::move(label));
  }
  void confirm_tree_history(uint64_t record, std::vector<store::file_history::FileDelta> deltas) override {
    ws_.library_.confirm_tree_history(record, std::move(deltas));
  }
  void forget_file_change(uint64_t record) override { ws_.library_.forget_file_change(record); }
  void sync_sub_pages() override { ws_.sync_sub_pages(cx_.app()); }
  // The text is passed on to the workspace, which shows the toast in this window.
  void show_toast(ui::ToastKind kind, std::string text) override {
    ws_.show_toast_kind(kind, text, cx_);
  }
  void close_popups() override;
  void focus_window() override { w_.focus(ws_.windows_.focus_handle); }
  store::Settings library_settings() override { return ws_.library_.store.settings(); }
  // Success is silent. A failure is reported here as a toast and not returned, so the caller
  // cannot tell the two apart.
  void save_library_settings(const store::Settings& values) override {
    if (auto saved = ws_.library_.store.save_settings(values); !saved)
      ws_.show_toast_kind(ui::ToastKind::Error,
                          Workspace::fmt_failure(settings::label("资料库设置保存失败："), saved.message()), cx_);
  }
  void spawn_tree_write(sidebar_drag::PendingMove move) override;
  std::optional<gui::AnyElement> update_pill() override { return settings::update_pill(cx_.app()); }

  // ---- the home page (home_host.cpp) ----
  home::Home& home() override { return ws_.pages_.home; }
  void open_search() override;
  std::optional<gui::AnyElement> import_button(gui::ElementId id) override;
  void import_paths(std::vector<std::filesystem::path> files, std::optional<std::string> into) override;
  void import_folder(std::filesystem::path folder, std::optional<std::string> into) override;
  bool manual_order_set() override { return ws_.library_.store.manual_order_set(); }
  std::optional<std::string> initialize_manual_order() override;
  // The workspace takes over the change, and the answer is true without waiting for or reporting
  // an outcome.
  bool set_manual_order_elsewhere() override {
    ws_.set_manual_order(w_, cx_);
    return true;
  }
  std::optional<std::string> write_settings(const store::Settings& settings) override;
  std::shared_ptr<const home::ThumbContent> thumb(const store::Entry& entry) override;
  void start_thumb_jobs() override;
  std::optional<std::filesystem::path> image_path(std::string_view source) override;
  // The callback captures nothing and works from the app it is given, so it stays usable after
  // this host is gone; it redraws all windows, not just this one. Without a card there is no
  // padded wrapper either, so no empty gap is left.
  std::optional<gui::AnyElement> changelog_card() override {
    auto card = changelog::card([](gui::Window&, gui::App& app) { app.refresh_windows(); });
    if (!card) return std::nullopt;
    return gui::AnyElement(gui::div().flex_none().px_(10).pb(8).child(std::move(*card)));
  }

 private:
  // Valid for one update only, like the host itself; callbacks take weak handles instead.
  Workspace& ws_;
  gui::Window& w_;
  Workspace::Cx& cx_;
};

}  // namespace app
