#pragma once
// The root view of every window. Its state is kept in areas, each a plain struct with the
// operations that touch only its own state:
//   library_area.h  the store handle, the listing, the open document or folder, library undo
//   sidebar_area.h  the sidebar's width, open folders, batch selection and drag
//   pages_area.h    the page shown, the open document's editor, the home and settings pages
//   menus_area.h    menus, dialogs and popovers, the search dialog, the confirmation
//   saving_area.h   the save state, the unsaved edits, the saves under way
//   windows_area.h  the kind of window, its focus, its toast, its timers and subscriptions
// The operations that join several areas are the members below, spread over the files of
// their features (open.cpp, save.cpp, render.cpp, …); the feature hosts (sidebar_host.h,
// transfer_host.h, settings_host.h) are the only other code that sees several areas.
#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_set>
#include <vector>

#include "editor/view/editor.h"
#include "gui.h"
#include "library/history.h"
#include "store/store.h"
#include "workspace/library_area.h"
#include "workspace/menus_area.h"
#include "workspace/pages_area.h"
#include "workspace/saving_area.h"
#include "workspace/sidebar_area.h"
#include "workspace/windows_area.h"

namespace app {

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

  // Builds the root view of a new window: a main window with (false, none); a note window
  // with (true, an optional document).
  static gui::Entity<Workspace> build_window(bool note, std::optional<std::string> document, gui::Window& window,
                                             gui::App& app);
  Workspace(shared_store::SharedStore store, gui::Entity<input::TextField> search_field,
            gui::Entity<input::TextField> shortcut_field, gui::FocusHandle focus);

  // ---- workspace.cpp ----
  // Newest modification first, then by id; queued tree moves applied first. Without
  // `rows_changed` (an entry's text or times changed, not what its row or place shows) the
  // listing counts as changed only when its order did.
  void sort(bool rows_changed = true);
  bool read_first_rows(std::vector<store::Entry> documents, const std::string& open_id, bool open_unread, float height);
  // Replaces the listing with the store's and sorts it.
  void reload_listing();
  // After a change of the library made here: the rows of `ids` as the store has them now (a
  // file each, read here when small), the listing sorted; the whole listing is read again on
  // the pool once the current event is done (in a large library a listing is longer than a
  // frame).
  void list_rows(const std::vector<std::string>& ids, Cx& cx);
  // The most a row read on the window's thread reads of its file; a larger file's row has
  // its record until the listing read on the pool brings the rest.
  static constexpr uint64_t ROW_READ_BYTES = 256 * 1024;
  // While the first listing of a large library is read elsewhere, `then` (a page that shows
  // the whole listing) waits for it: true when it waits.
  bool wait_for_listing(std::function<void(Workspace&, gui::Window&, Cx&)> then, Cx& cx);
  // Runs what waited for the first listing, now in.
  void run_after_listing(Cx& cx);
  // A large library's first listing is read on another thread after the first frame.
  static constexpr size_t LIST_AFTER_FIRST_FRAME = 1000;
  // The newest document opens before the first frame when its file is no larger than this;
  // a larger one right after it.
  static constexpr uint64_t OPEN_BEFORE_FIRST_FRAME = 256 * 1024;
  // Opens the document of the first frame and gives its row the document's title; with `start`
  // only its start, the whole read on another thread (open_start). Before that frame, the
  // index write of its opened time waits (see write_opened).
  bool open_first(const std::string& id, gui::Window& window, Cx& cx, bool before_frame = false, bool start = false);
  // Notes the opened time the first frame's document left for later, if any.
  void write_opened(Cx& cx);
  // The document or folder `id` was opened now: its row shows it at once, and the index gets
  // it behind the window (no window waits for the library lock to open something).
  void note_opened(const std::string& id, Cx& cx);
  // Starts reading the listing on another thread (listing_pending set).
  void read_listing_later(gui::Window& window, Cx& cx);
  // Reads the listing again on another thread and takes it unless library work of this window
  // came first (activated while the library lock was held).
  void relist_later(Cx& cx);
  // What a start opens: the first row of the sorted listing, passing by outside files that
  // must be chosen again on this computer before they are read. None for an empty listing.
  std::optional<std::string> first_to_open() const;
  // The listing read on another thread, with the store copy that read it.
  void take_listing(std::vector<store::Entry> rows, store::Store lister, gui::Window& window, Cx& cx);
  void show_toast_kind(ui::ToastKind kind, std::string_view text, Cx& cx);
  // An information toast that lasts while work runs, with the action's button when one is given.
  void show_lasting_toast(std::string_view text, std::optional<ui::ToastAction> action, Cx& cx);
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

  // ---- open.cpp ----
  bool try_open(const std::string& id, gui::Window& window, Cx& cx);
  // The open of `id` waits for the library work under way: the keys typed from now on go to
  // that document, in order, once it is shown (TypedAhead), and the document on screen no
  // longer takes them.
  void open_after_work(const std::string& id, gui::Window& window, Cx& cx);
  // Something other than the open waiting for library work is asked for, and the last click
  // wins: that open gives way when no key was typed for it; one with keys still opens after the
  // work to take them, takes no more, and `again` shows what was asked for once more after it.
  // True when what was asked for waits for the keys handed to the document shown for them.
  bool leave_waiting_open(PendingAction again, Cx& cx);
  // On the document page with nothing open: the most recent document, else the home page.
  void open_newest(gui::Window& window, Cx& cx);
  // Shows a document read for editing in a new editor.
  bool show_document(const std::string& id, model::Document doc, gui::Window& window, Cx& cx);
  // The open document holds a text too long to edit: read-only in parts, with a toast.
  void show_in_parts(const std::string& id, size_t too_long, Cx& cx);
  // Opens the start of a large native document and reads the whole on another thread; false
  // (nothing opened) when no start could be read.
  bool open_start(const std::string& id, gui::Window& window, Cx& cx);
  // The whole of the document whose start is shown, once read (with `wait`, at once): the
  // editor takes it, keeping its caret; a file that does not read closes the start with an
  // error. Only a save that must write now waits for it; keys are held meanwhile (hold_input).
  void take_arrival(bool wait, gui::Window& window, Cx& cx);
  // Keeps a key typed while the whole of the document arrives, or a press behind such keys,
  // to reach the window after it; true when it was kept.
  bool hold_input(const HeldInput& input, gui::Window& window);
  void open_at(const std::string& id, size_t position, gui::Window& window, Cx& cx);
  void new_doc(gui::Window& window, Cx& cx);
  void new_root_doc(gui::Window& window, Cx& cx);
  // While library work runs (or keys are being handed to a document), a new document waits
  // for it and takes the keys typed from now on (TypedAhead::create): true when it waits.
  bool new_after_work(bool at_root, gui::Window& window, Cx& cx);
  // Makes a new document at the top of the library, or beside what is shown, and lists it;
  // none when that fails, which is said (or, given `failure`, put there).
  std::optional<std::string> create_doc(bool at_root, Cx& cx, std::string* failure);
  void new_folder(std::optional<std::string> parent, gui::Window& window, Cx& cx);
  bool open_folder_page(const std::string& id, gui::Window& window, Cx& cx);
  void show_view(View page, Cx& cx);
  void on_editor_event(const editor::view::EditorEvent& event, gui::Window& window, Cx& cx);
  // The title a document opens for editing with: none for a Markdown file of the library
  // whose only title is the name the listing gave it.
  static model::RichText editable_title(const store::Meta& meta, model::RichText title);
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
  // Writes a new title (through the editor of another window that shows the document, if
  // any). The open document's own is refused, with the reason, while its edits cannot be saved.
  void rename_doc(const std::string& id, const std::string& title, Cx& cx);
  void toggle_pin(const std::string& id, Cx& cx);
  void toggle_star(const std::string& id, Cx& cx);
  // A failure text: the prefix and the store's message in the interface language.
  static std::string fmt_failure(std::string_view prefix, std::string_view message);

  // ---- actions_window.cpp ----
  // A document is shown and nothing else in the window takes keys: no field, menu, dialog or
  // drag holds them and the focus rests on the window itself (or nowhere). Keys that arrive
  // then belong to the document.
  bool keys_fall_to_editor(const gui::Window& window, const gui::App& app) const;

  // ---- library_ops.cpp ----
  // A library operation's result, applied to the window on the main thread.
  using LibraryApply = std::function<void(Workspace&, gui::Window&, Cx&)>;
  // The file work of a library operation, on a writer copy of the store on another thread;
  // it counts the entries it has done in `done`.
  using LibraryWork = std::function<LibraryApply(store::Store& writer, std::atomic<size_t>& done)>;
  // Runs `work` in the background (on a copy that lists from this store's parses when
  // `listing`) and applies what it returns. Meanwhile the window stays usable, but keys for
  // an open document among `ids` (the documents the work takes away or changes) are held,
  // and undo requests and library operations wait; after half a second a toast shows
  // `progress` (a text of the localisation table) with how many of `total` entries are done.
  void run_library_op(const char* progress, size_t total, bool listing, std::unordered_set<std::string> ids,
                      LibraryWork work, gui::Window& window, Cx& cx);
  // Whether library work runs in this window or another one (which the library lock then
  // serves first).
  bool library_busy() const;
  // Records a library step from its changes and the rows it took from the listing: the record
  // is kept at once, its entries are put together on the pool, and the history is busy until
  // they are in it.
  void record_on_pool(std::vector<store::file_history::FileDelta> deltas, std::vector<store::Entry> taken,
                      std::vector<store::Entry> stayed, std::vector<store::Entry> locals, std::string label,
                      gui::Window& window, Cx& cx);
  // While library work runs, `op` (which writes the library) waits for it and the window says
  // so: true when it waits.
  bool wait_for_library(PendingAction op, Cx& cx);
  // Starts what waited for the library work that just ended; a window that was asked to end
  // meanwhile ends instead.
  void run_waiting(gui::Window& window, Cx& cx);
  // Looks again, a little later, whether the library work that holds things up has ended.
  void poll_other_work(Cx& cx);
  // Shows the state of the library work every quarter second, from half a second on, until
  // the task is dropped.
  gui::Task progress_task(Cx& cx);
  // The state of the library work as a toast: what it does, how far it got, what waits for
  // it and whether the window ends after it.
  void show_work_state(Cx& cx);
  // The open document is one the running work takes away or changes: its keys are held.
  bool open_document_held() const;
  // The keys a key joins, kept for the document whose open waits (TypedAhead): one that would
  // have gone to the document on screen, or to nothing, while nothing else in the window takes
  // keys; and every key while the document that waited is on its way to the screen.
  TypedAhead* kept_for(const gui::KeyDownEvent& e, const gui::Window& window, gui::App& app) const;
  // A save of the open document would wait for the library lock: edits not yet written, or
  // a save under way.
  bool saves_under_way() const;
  // The program quits or the window closes (`ending`): library work under way is finished
  // first and what waits for it is dropped. True when the window must wait for that work; it
  // then says so, and ends itself (a window) or leaves it to the quit that polls (the program).
  bool finish_library_first(Ending ending, Cx& cx);
  // Asks the work under way to stop at a safe point, if it can (an import, which the library
  // then takes back whole when it next opens).
  void stop_library_work();
  // Sets up the library's manual order as library work (its write of the index and its undo
  // step off the window's thread), then takes the listing read after it.
  void set_manual_order(gui::Window& window, Cx& cx);
  // A listing read on another thread after this window's last change to the library: it
  // replaces the window's and any read still under way.
  void take_fresh_listing(std::vector<store::Entry> rows, Cx& cx);

  // ---- history.cpp ----
  // Whether the window's Undo and Redo keys act on the library rather than the document.
  bool library_keys_on() const;
  // Queues an undo (false) or redo (true) and carries out what waits.
  void request_file_history(bool redo, gui::Window& window, Cx& cx);
  void run_file_history(gui::Window& window, Cx& cx);
  void finish_file_history(uint64_t serial, bool redo, std::optional<std::string> error, std::vector<store::Entry> fresh,
                           gui::Window& window, Cx& cx);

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
  void move_docs(const std::vector<std::string>& ids, const std::optional<std::string>& target, gui::Window& window,
                 Cx& cx);
  void close_move(gui::Window& window, Cx& cx);

  // ---- copy.cpp ----
  std::optional<model::Document> doc_of(const std::string& id, Cx& cx);
  std::optional<std::string> copy_doc(const std::string& id, Cx& cx);
  void duplicate_doc(const std::string& id, gui::Window& window, Cx& cx);

  // ---- trash.cpp ----
  gui::AnyElement render_trash(gui::Window& window, Cx& cx);
  std::optional<gui::AnyElement> render_trash_menu(Cx& cx);
  void restore_doc(const std::string& id, gui::Window& window, Cx& cx);
  void purge_doc(const std::string& id, gui::Window& window, Cx& cx);
  void empty_trash(gui::Window& window, Cx& cx);
  // Deletes these rows of the trash for good, with what they carry.
  void purge_trash(std::vector<std::string> ids, gui::Window& window, Cx& cx);

  // ---- row_menu.cpp ----
  std::vector<gui::AnyElement> render_row_menu(float viewport_height, gui::Window& window, Cx& cx);

  // ---- doc_menu.cpp ----
  std::vector<gui::AnyElement> render_doc_menu(float viewport_width, gui::Window& window, Cx& cx);
  void set_page_width(uint8_t code, Cx& cx);

  // ---- search_dialog.cpp ----
  // The listing rows of the current query, ranked.
  std::vector<const store::Entry*> search_results(const gui::App& app);
  void open_search(gui::Window& window, Cx& cx);
  void close_search(gui::Window& window, Cx& cx);
  void pick_search(size_t index, gui::Window& window, Cx& cx);
  void move_search_sel(int step, Cx& cx);
  void on_search_event(input::TextFieldEvent event, gui::Window& window, Cx& cx);
  std::optional<gui::AnyElement> render_search(gui::Window& window, Cx& cx);

  // ---- save.cpp ----
  // Whether the open document is shown read-only in parts (a text too long to edit); then a
  // change or the switch to editing is refused with the reason.
  bool shown_in_parts() const;
  void refuse_in_parts(Cx& cx);
  // Starts the save delay after a change; `title` is the document's title now.
  void schedule_save(std::string_view title, Cx& cx);
  // Hands the open document, as it is now, to the save queue (a pending save timer is dropped).
  // While its whole arrives a save waits for it, unless `now` (a flush) has it read at once.
  void start_save(Cx& cx, bool now = false);
  // Takes the outcomes of this window's finished saves, in order; false when one failed.
  bool take_finished_saves(Cx& cx);
  bool take_save(const save_queue::Job& job, save_queue::Outcome outcome, Cx& cx);
  // Waits for every save this window asked for and takes their outcomes.
  void wait_for_saves(Cx& cx);
  // Writes the open document now if it has unsaved changes and waits for every save this
  // window asked for: true when nothing is left unsaved.
  bool flush(Cx& cx);
  // flush(), else the action waits behind the save-failed confirmation. With `keep_copy` (an
  // end asked by a signal, which a kill may follow) the document first goes to the recovery
  // folder.
  bool save_before(PendingAction action, Cx& cx, bool keep_copy = false);
  // Writes the open document to the recovery folder (replacing this window's earlier copy).
  void keep_recovery_copy(Cx& cx);
  // The edits the copy held were saved or discarded: it goes.
  void drop_recovery_copy();
  // Parks an operation behind the save-failed confirmation.
  void park(PendingAction action, Cx& cx);
  // Forgets what waits for a failed save, keeping what it owes.
  void give_up_pending(Cx& cx);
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
  // Hands this editor's engine state to the peers and marks their windows unsaved.
  void sync_document(const editor::core::Core& state, gui::Window& window, Cx& cx);

  // ---- render.cpp ----
  gui::AnyElement render(gui::Window& window, Cx& cx);
  gui::AnyElement top_bar(gui::Window& window, Cx& cx);
  gui::AnyElement document_page(gui::Window& window, Cx& cx);

  // The areas, read-only.
  const Library& library() const { return library_; }
  const Sidebar& sidebar() const { return sidebar_; }
  const Windows& windows() const { return windows_; }
  const Saving& saving() const { return saving_; }
  const Menus& menus() const { return menus_; }
  const Pages& pages() const { return pages_; }
  // For tests that set up a state the program reaches through many steps.
  struct Areas {
    Library& library;
    Sidebar& sidebar;
    Windows& windows;
    Saving& saving;
    Menus& menus;
    Pages& pages;
  };
  Areas testing() { return {library_, sidebar_, windows_, saving_, menus_, pages_}; }

 private:
  // The waiting open of `ahead`, once the work is done; its keys follow after the next frame
  // (hand_over_typed), and what else waited after them.
  void open_typed_ahead(const std::shared_ptr<TypedAhead>& ahead, gui::Window& window, Cx& cx);
  // try_open; a document that does not load is left to the caller to name, with `failure` set
  // to why, when it is given.
  bool open_document(const std::string& id, gui::Window& window, Cx& cx, std::string* failure);
  // Keys typed for a document that could not open or be made (`cannot` says so) go to a
  // recovery copy under its title, which the next start takes into the library; the toast
  // says where.
  void keep_undelivered(const TypedAhead& ahead, const std::string& cannot, Cx& cx);
  // The open of `ahead` waits for a failed save's question to be answered.
  void park_typed_ahead(const std::shared_ptr<TypedAhead>& ahead, Cx& cx);
  // The open of `ahead` runs once the library work is done, or the keys being handed over.
  void wait_behind(const std::shared_ptr<TypedAhead>& ahead, Cx& cx);
  // Keys are to be handed to the document shown for them once it is drawn.
  bool handing_over_pending() const;
  // The text keys type, as far as it can be told without the document: characters, Enter
  // (a new paragraph) and Backspace; other keys are left out.
  static std::string typed_text(const std::deque<gui::KeyDownEvent>& keys);
  static void hand_over_typed(const gui::WeakEntity<Workspace>& weak, gui::WindowId wid,
                              const std::shared_ptr<TypedAhead>& ahead, gui::App& app);
  // The input held while the document arrived goes to the window, in order, once the whole
  // is in (or the start has gone).
  void release_held(gui::Window& window, Cx& cx);
  static void replay_held(const gui::WeakEntity<Workspace>& weak, gui::WindowId wid, gui::App& app);
  // Nothing in the window takes keys (no field, menu, dialog or drag) and the focus rests on
  // the window itself (or nowhere).
  bool keyboard_at_rest(const gui::Window& window) const;

  // The feature hosts are the views of the window that see several areas at once.
  friend class WorkspaceHost;
  friend class TransferHost;
  friend class SettingsHost;

  // Declared so that the window's tasks and subscriptions are dropped first.
  Library library_;
  Sidebar sidebar_;
  Pages pages_;
  Menus menus_;
  Saving saving_;
  Windows windows_;
};

}  // namespace app
