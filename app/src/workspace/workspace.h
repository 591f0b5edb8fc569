#pragma once
// The root view of every window: the cached listing, the page shown, the open document's
// editor, its save state, the one confirmation and the one toast of the window.
// The operations are spread over the files of their features:
//   workspace.cpp  construction, observers, should-close, quit hook, listing order, toasts
//   sidebar.cpp    the sidebar's view of the window (sidebar::Host)
//   open.cpp       opening and creating documents, the page switch, the editor's events
//   save.cpp       save scheduling, flush and the ways out of a failed save
//   confirm.cpp    the confirmation dialog
//   library.cpp    the library operations of the window's dialogs
//   render.cpp     the root view, its layers, the document page and its top bar
// Pages and overlays of other features (home, folder, trash, settings, search, menus) keep
// their own state types; they get a field here and a slot in render.cpp when they land.
#include <array>
#include <cstdint>
#include <deque>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <unordered_map>
#include <variant>
#include <vector>

#include "anchored.h"
#include "editor/view/editor.h"
#include "export/host.h"
#include "gui.h"
#include "list.h"
#include "home/host.h"
#include "home/thumb_jobs.h"
#include "settings/host.h"
#include "sidebar/host.h"
#include "sidebar/move_dialog.h"
#include "sidebar/search.h"
#include "store/store.h"
#include "trash/page.h"
#include "ui/text_field.h"
#include "ui/toast.h"
#include "workspace/history.h"
#include "workspace/shared_store.h"

namespace app {

// The page a window shows, in this order.
enum class View : uint8_t { Document, Home, Folder, Trash, Settings };

// The save state of the open document.
struct SaveStatus {
  enum class Kind : uint8_t { Clean, Pending, Saved, Failed };
  Kind kind = Kind::Clean;
  std::string text;  // what failed, for Failed only

  static SaveStatus failed(std::string text) { return {Kind::Failed, std::move(text)}; }
  bool is_failed() const { return kind == Kind::Failed; }
  bool operator==(const SaveStatus&) const = default;
};

// The one modal confirmation of a window.
struct Confirm {
  struct Delete {
    std::vector<std::string> ids;
    bool from_batch = false;
  };
  struct Restore {
    std::string id;
  };
  struct Purge {
    std::string id;
  };
  struct EmptyTrash {};
  struct References {
    bool hidden = false;  // the list is hidden now: the question is whether to show it
    bool no_ask = false;
  };
  struct SaveFailed {};

  std::variant<Delete, Restore, Purge, EmptyTrash, References, SaveFailed> kind;

  template <class T>
  bool is() const {
    return std::holds_alternative<T>(kind);
  }
  template <class T>
  T* get() {
    return std::get_if<T>(&kind);
  }
  template <class T>
  const T* get() const {
    return std::get_if<T>(&kind);
  }
};

// The window's toast: kind, text and the instant it was shown.
struct WindowToast {
  ui::ToastKind kind = ui::ToastKind::Info;
  std::shared_ptr<const std::string> text;
  gui::Instant shown_at{};
};

class Workspace;
// An operation that waits for a failed save to be resolved; runs at most once.
using PendingAction = std::function<void(Workspace&, gui::Window&, gui::EntityCx<Workspace>&)>;

// A rename in place: the row's id, the field drawn over its title and the subscriptions to
// the field's events and to its losing the focus.
struct Rename {
  std::string id;
  std::vector<gui::Subscription> subscriptions;
  gui::Entity<input::TextField> field;
};

// The create menu, open for a folder (or the library's top level, none) at a window point.
struct CreateMenu {
  std::optional<std::string> target;
  gui::Point at;
  gui::Corner corner = gui::Corner::TopLeft;  // the menu's corner placed on `at`
};

// Why a new title cannot become the name of the outside file `file`: empty, characters a
// file name cannot hold, or another file of that name beside it; none when it can.
std::optional<std::string> local_rename_refusal(const std::filesystem::path& file, std::string_view title);

// The sidebar width for a viewport: the stored width kept between 240 and
// max(min(viewport - 540, 800), 240) while shown, 0 while hidden.
float sidebar_width_for(bool shown, float stored, float viewport_width);

// The crumbs of the top bar for the ancestors of a document (root first): every ancestor up
// to two, else the first, one "…" crumb standing for the middle ones, and the last.
struct Crumb {
  std::optional<std::string> id;  // none for the "…" crumb
  std::string title;              // display title; for "…", the hidden titles joined by " / "
  std::optional<std::string> icon;
};
std::vector<Crumb> crumbs_of(const std::vector<const store::Entry*>& ancestors);

class Workspace {
 public:
  using Cx = gui::EntityCx<Workspace>;

  // ---- library and pages ----
  shared_store::SharedStore store;
  std::vector<store::Entry> listing;
  gui::Task listing_task;  // the first listing of a large library, while it is read
  bool open_at_listing = false;  // nothing was opened for the first frame: the listing decides
  std::optional<std::string> open_id;
  std::optional<gui::Entity<editor::view::Editor>> editor;
  std::optional<std::string> open_folder;
  View view = View::Document;

  // ---- sidebar ----
  float sidebar_width = 280;
  bool note = false;
  bool sidebar_shown = true;
  bool sidebar_resizing = false;
  std::set<std::string> expanded_folders;
  std::array<bool, 3> collapsed_sections{};
  std::optional<std::vector<std::string>> batch;
  sidebar_drag::SidebarDrag sidebar_drag;
  gui::ScrollHandle tree_scroll;
  sidebar::RowBounds recorded_bounds = std::make_shared<std::unordered_map<std::string, gui::Bounds>>();
  std::optional<sidebar::RowMenuRequest> row_menu;
  std::optional<Rename> rename;
  // Library undo and redo; while a step runs or waits (busy) the window takes no clicks.
  file_history::FileHistory file_history;

  // ---- home and folder pages ----
  home::Home home;
  home::ThumbJobs thumb_jobs;

  // ---- top bar and overlays ----
  std::shared_ptr<std::optional<gui::Bounds>> more_anchor = std::make_shared<std::optional<gui::Bounds>>();
  // The folder page's "+", under which its create menu opens.
  std::shared_ptr<std::optional<gui::Bounds>> create_anchor = std::make_shared<std::optional<gui::Bounds>>();
  bool doc_menu_open = false;
  uint8_t doc_menu_hover = 255;
  bool mode_menu_open = false;
  std::shared_ptr<std::optional<gui::Bounds>> mode_anchor = std::make_shared<std::optional<gui::Bounds>>();
  // The failure message beside the title is cut to fit: in full below it while the pointer
  // is over it, or from a click on it until a click elsewhere or Escape.
  bool status_full_open = false;
  bool status_hovered = false;
  std::shared_ptr<std::optional<gui::Bounds>> status_anchor = std::make_shared<std::optional<gui::Bounds>>();
  bool shortcuts_open = false;
  bool search_open = false;
  std::optional<size_t> search_sel;
  gui::ListState search_list{0};
  search::Cache search_cache;
  gui::Entity<input::TextField> search_field;
  gui::Entity<input::TextField> shortcut_field;
  std::vector<store::TrashEntry> trash;
  std::optional<trash::TrashMenu> trash_menu;
  std::optional<Confirm> confirm;
  std::optional<CreateMenu> create_menu;
  std::optional<tree::MoveDialog> move_dialog;
  // Rectangles of the row menu's download sub-menu and of the document menu's open panel.
  std::shared_ptr<std::optional<gui::Bounds>> row_sub_rect = std::make_shared<std::optional<gui::Bounds>>();
  std::shared_ptr<std::optional<gui::Bounds>> doc_sub_rect = std::make_shared<std::optional<gui::Bounds>>();
  // Import menu, Markdown export dialog, document information, running imports.
  transfer::ImportMenuState import_menu;
  std::optional<transfer::ExportDialog> export_dialog;
  std::optional<docinfo::Info> doc_info;
  transfer::ImportQueue imports;
  std::optional<WindowToast> toast;
  gui::FocusHandle focus_handle;
  // The settings view's page, scroll, theme menu and shortcut recorder.
  settings::State settings_view;

  // ---- saving ----
  SaveStatus save_status;
  // Edits not yet handed to a save (or whose save failed).
  bool unsaved = false;
  std::optional<gui::Instant> first_unsaved;
  // Counts the edits handed to this window; a save that finishes with the count it started
  // with leaves nothing unsaved.
  std::uint64_t edit_count = 0;
  // This window's saves that were asked for and whose outcome it has not taken yet, oldest
  // first (they run on the library's save queue).
  std::deque<std::shared_ptr<save_queue::Job>> saving;

  // ---- tasks and subscriptions (released last) ----
  std::optional<gui::Task> toast_task;
  std::optional<gui::Task> save_task;
  std::optional<gui::Task> history_task;
  std::optional<gui::Task> reminder_task;
  std::optional<PendingAction> pending_action;
  std::optional<gui::Subscription> editor_subscription;
  std::vector<gui::Subscription> subscriptions;

  // Builds the root view of a new window: a main window with (false, none); a note window
  // with (true, an optional document).
  static gui::Entity<Workspace> build_window(bool note, std::optional<std::string> document, gui::Window& window,
                                             gui::App& app);
  Workspace(shared_store::SharedStore store, gui::Entity<input::TextField> search_field,
            gui::Entity<input::TextField> shortcut_field, gui::FocusHandle focus);

  // ---- workspace.cpp ----
  // Newest modification first, then by id; queued tree moves applied first.
  void sort();
  // Replaces the listing with the store's and sorts it.
  void reload_listing();
  // A large library's first listing is read on another thread after the first frame: until it
  // arrives the listing holds only the folders and the open document, and the sidebar shows
  // no rows.
  static constexpr size_t kListAfterFirstFrame = 1000;
  // The newest document opens before the first frame when its file is no larger than this;
  // a larger one right after it.
  static constexpr uint64_t kOpenBeforeFirstFrame = 256 * 1024;
  bool listing_pending = false;
  // Opens the document of the first frame and gives its row the document's title. Before that
  // frame, the index write of its opened time waits (see write_opened).
  void open_first(const std::string& id, gui::Window& window, Cx& cx, bool before_frame = false);
  // The document whose opened time is not written yet: the window writes it after its first
  // frame, and before it closes or the program quits.
  std::optional<std::string> opened_unwritten;
  bool defer_opened = false;  // while the first frame's document opens
  void write_opened();
  // Starts reading the listing on another thread (listing_pending set).
  void read_listing_later(gui::Window& window, Cx& cx);
  // The listing read on another thread, with the store copy that read it.
  void take_listing(std::vector<store::Entry> rows, store::Store lister, gui::Window& window, Cx& cx);
  void show_toast_kind(ui::ToastKind kind, std::string_view text, Cx& cx);
  // The warnings of opening and listing the library as one error toast and failed status.
  void show_store_warnings(Cx& cx);
  // Interface objects that kept values of the old language, theme or dark mode.
  void refresh_interface(gui::Window& window, Cx& cx);
  // The window became active or inactive.
  void on_activation(gui::Window& window, Cx& cx);
  // The user asks to close the window: true when it may close now.
  bool should_close(gui::Window& window, Cx& cx);
  // The application quits: save now, keep a recovery copy when that fails.
  void on_quit(Cx& cx);
  // Due reminders (notify time in (from, to]) of the listing, the open document's live ones
  // first, as desktop notifications; the check runs every 15 s (reminders.cpp).
  void check_reminders(int64_t from, int64_t to, gui::App& app);
  void start_reminder_check(Cx& cx);
  const store::Entry* entry(std::string_view id) const;
  store::Entry* entry(std::string_view id);

  // ---- open.cpp ----
  bool try_open(const std::string& id, gui::Window& window, Cx& cx);
  void open_at(const std::string& id, size_t position, gui::Window& window, Cx& cx);
  void new_doc(gui::Window& window, Cx& cx);
  void new_root_doc(gui::Window& window, Cx& cx);
  void new_folder(std::optional<std::string> parent, gui::Window& window, Cx& cx);
  bool open_folder_page(const std::string& id, gui::Window& window, Cx& cx);
  void show_view(View page, Cx& cx);
  void on_editor_event(const editor::view::EditorEvent& event, gui::Window& window, Cx& cx);
  // The editors of other windows that show the document.
  static std::vector<gui::Entity<editor::view::Editor>> document_peers(const std::string& id, gui::EntityId self,
                                                                       gui::App& app);
  // Hands the listing's documents and the open document's backlinks to its editor.
  void sync_links(gui::App& app);

  // ---- refs.cpp ----
  // The references area's hide button: asks first unless the library setting says not to.
  void ask_refs(Cx& cx);
  // Stores the open document's hidden flag and hands the references to its editor again.
  void set_refs_hidden(bool hidden, Cx& cx);

  // ---- nav.cpp ----
  // Hands the open document's editor the other documents of its folder.
  void sync_sub_pages(gui::App& app);

  // ---- library.cpp ----
  // Moves documents (and the contents of folders) to the trash as one undoable step.
  void delete_docs(const std::vector<std::string>& ids, gui::Window& window, Cx& cx);
  // Opens the delete confirmation for one document or folder.
  void ask_delete(const std::string& id, Cx& cx);
  void start_rename(const std::string& id, gui::Window& window, Cx& cx);
  // Ends the rename; writes the new title when `commit` is set and it differs.
  void finish_rename(bool commit, gui::Window& window, Cx& cx);
  std::optional<gui::AnyElement> rename_field() const;
  void toggle_pin(const std::string& id, Cx& cx);
  void toggle_star(const std::string& id, Cx& cx);
  // A failure text: the prefix and the store's message in the interface language.
  static std::string fmt_failure(std::string_view prefix, std::string_view message);

  // ---- history.cpp ----
  // Keeps one library step; returns its serial, 0 when nothing changed.
  uint64_t push_file_record(std::vector<store::file_history::FileDelta> deltas,
                            std::vector<file_history::EntryPair> entries, std::string label);
  // The same with the entry pairs taken from the current listing.
  uint64_t push_file_record(std::vector<store::file_history::FileDelta> deltas, std::string label);
  std::vector<file_history::EntryPair> file_record_entries(
      const std::vector<store::file_history::FileDelta>& deltas) const;
  // Takes what a store recorder collected (nothing for a nested one) as one step.
  uint64_t remember_files(store::file_history::FileChanges recorder, std::string label);
  // A tree move applied to the listing but not yet written: `before` is the listing before it.
  uint64_t remember_tree_move(const std::vector<store::Entry>& before, std::string label);
  void confirm_tree_history(uint64_t serial, std::vector<store::file_history::FileDelta> deltas);
  void forget_file_change(uint64_t serial);
  // Whether the window's Undo and Redo keys act on the library rather than the document.
  bool library_keys_on() const;
  // Queues an undo (false) or redo (true) and carries out what waits.
  void request_file_history(bool redo, gui::Window& window, Cx& cx);
  void run_file_history(gui::Window& window, Cx& cx);
  void finish_file_history(uint64_t serial, bool redo, std::optional<std::string> error, std::vector<store::Entry> fresh,
                           std::vector<store::Entry> fallback, gui::Window& window, Cx& cx);

  // ---- local_files.cpp ----
  // Opens Markdown files in place (the last one registered is shown) and hands the other
  // paths to the import.
  void open_paths(const std::vector<std::filesystem::path>& paths, gui::Window& window, Cx& cx);
  // The open panel for Markdown files.
  void open_file_dialog(gui::Window& window, Cx& cx);
  // Copies a local entry into the library as a new document; the outside file stays.
  void import_local(const std::string& id, gui::Window& window, Cx& cx);
  // Removes a local entry from the list as an undoable step; the outside file stays.
  void forget_local(const std::string& id, gui::Window& window, Cx& cx);
  // The content of a local entry's row menu; the sidebar places it.
  gui::AnyElement local_row_menu(const std::string& id, Cx& cx);

  // ---- folder_page.cpp ----
  // The folder page: crumbs and buttons above the open folder's entries.
  gui::AnyElement render_folder(gui::Window& window, Cx& cx);
  // The content of a folder row's menu; the sidebar places it.
  gui::AnyElement folder_row_menu(const std::string& id, Cx& cx);
  void open_create_menu(std::optional<std::string> target, gui::Point at, Cx& cx,
                        gui::Corner corner = gui::Corner::TopLeft);
  // "New document" of the create menu: in the folder, or at the top level for none.
  void create_document(std::optional<std::string> target, gui::Window& window, Cx& cx);
  std::optional<gui::AnyElement> render_create_menu(Cx& cx);

  // ---- sub_pages.cpp ----
  // A new document inside a folder, opened.
  void new_child(const std::string& parent, gui::Window& window, Cx& cx);

  // ---- move.cpp ----
  void open_move(std::vector<std::string> ids, gui::Window& window, Cx& cx);
  std::optional<gui::AnyElement> render_move_dialog(gui::Window& window, Cx& cx);
  void move_docs(const std::vector<std::string>& ids, const std::optional<std::string>& target, Cx& cx);
  void close_move(gui::Window& window, Cx& cx);

  // ---- copy.cpp ----
  std::optional<model::Document> doc_of(const std::string& id, Cx& cx);
  std::optional<std::string> copy_doc(const std::string& id, Cx& cx);
  void duplicate_doc(const std::string& id, gui::Window& window, Cx& cx);

  // ---- trash.cpp ----
  gui::AnyElement render_trash(gui::Window& window, Cx& cx);
  std::optional<gui::AnyElement> render_trash_menu(Cx& cx);
  void restore_doc(const std::string& id, Cx& cx);
  void purge_doc(const std::string& id, Cx& cx);
  void empty_trash(Cx& cx);

  // ---- row_menu.cpp ----
  std::vector<gui::AnyElement> render_row_menu(float viewport_height, gui::Window& window, Cx& cx);
  void close_menus();

  // ---- doc_menu.cpp ----
  std::vector<gui::AnyElement> render_doc_menu(float viewport_width, gui::Window& window, Cx& cx);
  void set_page_width(uint8_t code, Cx& cx);

  // ---- search_dialog.cpp ----
  // The listing rows of the current query, ranked.
  std::vector<const store::Entry*> search_results(const gui::App& app);
  std::string search_query(const gui::App& app) const;
  void open_search(gui::Window& window, Cx& cx);
  void close_search(gui::Window& window, Cx& cx);
  void pick_search(size_t index, gui::Window& window, Cx& cx);
  void move_search_sel(int step, Cx& cx);
  void on_search_event(input::TextFieldEvent event, gui::Window& window, Cx& cx);
  // Scrolls the result list so that its child (the heading counts) is in view.
  void reveal_search_child(size_t child);
  std::optional<gui::AnyElement> render_search(gui::Window& window, Cx& cx);

  // ---- save.cpp ----
  void schedule_save(gui::Window& window, Cx& cx);
  // Marks the open document as changed (also by another window that shows it).
  void mark_unsaved();
  // Hands the open document, as it is now, to the save queue (a pending save timer is dropped).
  void start_save(Cx& cx);
  // Takes the outcomes of this window's finished saves, in order; false when one failed.
  bool take_finished_saves(Cx& cx);
  bool take_save(const save_queue::Job& job, save_queue::Outcome outcome, Cx& cx);
  // Waits for every save this window asked for and takes their outcomes.
  void wait_for_saves(Cx& cx);
  // Writes the open document now if it has unsaved changes and waits for every save this
  // window asked for: true when nothing is left unsaved.
  bool flush(Cx& cx);
  bool save_before(PendingAction action, Cx& cx);
  // Parks an operation behind the save-failed confirmation.
  void park(PendingAction action, Cx& cx);
  void resolve_save_failed(bool retry, gui::Window& window, Cx& cx);
  void save_failed_copy(gui::Window& window, Cx& cx);

  // ---- confirm.cpp ----
  std::optional<gui::AnyElement> render_confirm(Cx& cx);
  void confirm_cancel(Cx& cx);
  void confirm_ok(gui::Window& window, Cx& cx);

  // ---- actions_window.cpp: the root's action, key and pointer listeners ----
  gui::Div window_listeners(gui::Div root, Cx& cx);
  // Opens the editor's find bar, with the replace row when asked and the document is not
  // in reading mode.
  void find_in_doc(bool replace, gui::Window& window, Cx& cx);

  // ---- actions_modes.cpp: read and edit modes, the shortcut overview ----
  void set_mode(bool reading, gui::Window& window, Cx& cx);
  void set_info_row(store::InfoRow flags, Cx& cx);
  gui::AnyElement mode_button(Cx& cx);
  std::optional<gui::AnyElement> render_mode_menu(gui::Window& window, Cx& cx);
  std::optional<gui::AnyElement> render_status_full(gui::Size viewport, Cx& cx);
  gui::AnyElement render_shortcuts(Cx& cx);

  // ---- actions_peers.cpp: one document in several windows ----
  // The editors of the other windows that show document `id`, in window order.
  std::vector<gui::Entity<editor::view::Editor>> document_peers(const std::string& id, gui::Window& window,
                                                                 Cx& cx) const;
  // Hands this editor's state to the peers and marks their windows unsaved.
  void sync_document(gui::Window& window, Cx& cx);

  // ---- render.cpp ----
  gui::AnyElement render(gui::Window& window, Cx& cx);
  gui::AnyElement top_bar(gui::Window& window, Cx& cx);
  gui::AnyElement document_page(gui::Window& window, Cx& cx);
};

}  // namespace app
