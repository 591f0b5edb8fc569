#pragma once
// The library area of a workspace window: the store handle, the cached listing, the document
// or folder open, the trash, a rename under way, library undo and the running imports.
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_set>
#include <vector>

#include "export/host.h"
#include "gui.h"
#include "library/history.h"
#include "library/listing.h"
#include "library/shared_store.h"
#include "store/store.h"
#include "ui/text_field.h"

namespace app {

class Workspace;

// A rename in place: the row's id, the field drawn over its title and the subscriptions to
// the field's events and to its losing the focus.
struct Rename {
  std::string id;
  std::vector<gui::Subscription> subscriptions;
  gui::Entity<input::TextField> field;
};

// What the window's library work under way (an operation or an undo step, on a writer copy
// of the store in the background) does: what its progress says, how far it got, and the
// documents it moves to the trash, brings back or retitles, whose keys the window holds while
// it runs. The token counts it among every window's library work until its result is taken.
struct RunningWork {
  const char* progress = nullptr;  // a text of the localisation table
  size_t total = 0;                // entries; 0 when it shows no count
  std::shared_ptr<const std::atomic<size_t>> done;
  std::unordered_set<std::string> ids;
  // Work that learns its total as it goes (an import once its folder is read): that total.
  std::shared_ptr<const std::atomic<size_t>> total_later;
  // Work that can stop at a safe point and be taken back whole (an import): asks it to.
  std::shared_ptr<std::atomic<bool>> stop;
};

// Keys typed for a document whose open waits for library work: they go to it, in order, once
// it is shown, or to a recovery copy when it cannot be (the work took it away). From the click
// that asked for it the document on screen takes no keys.
struct TypedAhead {
  std::string id;  // none until a new document asked for (`create`) is made
  std::string title;  // as listed when it was asked for: names it once it may be gone
  std::vector<std::string> within;  // the folders it was in then: one of them may be in the trash
  std::deque<gui::KeyDownEvent> keys;
  bool replaying = false;     // being handed to the document now
  bool dropped = false;       // a later open took its place before it ran
  bool search_after = false;  // the search dialog had the keyboard: it has it back after
  // A later click showed something else: it still opens for the keys it has, then what was
  // clicked is shown again, and it takes no more keys.
  bool passed = false;
  // A new document asked for while library work ran: it is made once the work is done (at
  // the top of the library when `at_root`, else beside what is shown then), and shown unless
  // `dropped`.
  bool create = false;
  bool at_root = false;
};

// Asked to end while library work ran: the window finishes that work, starts nothing that
// waited for it, then the program quits or the window closes.
enum class Ending : uint8_t { None, Quit, Close };

struct Library {
  explicit Library(shared_store::SharedStore s) : store(std::move(s)) {}

  shared_store::SharedStore store;
  tree::Listing listing;
  // Where `entry` found its last row: the open document's row is asked for on every key, and a
  // large library's listing is long to walk.
  mutable size_t entry_hint = 0;
  gui::Task listing_task;  // the first listing of a large library, while it is read
  // A large library's first listing is read on another thread after the first frame: until it
  // arrives the listing holds the index's records, without what their files hold.
  bool listing_pending = false;
  // Meanwhile the rows the sidebar's first frame shows were read from their files, so the
  // sidebar draws them; else it holds only the folders and the open document, and the sidebar
  // shows no rows.
  bool listing_rows_known = false;
  bool open_at_listing = false;  // nothing was opened for the first frame: the listing decides
  // How often the window's thread had to put the listing in order; a listing a background
  // step hands over comes in order.
  uint64_t listing_reorders = 0;
  // The document whose opened time is not written yet: the window writes it after its first
  // frame (writing a large library's index and backup would hold that frame back).
  std::optional<std::string> opened_unwritten;
  bool defer_opened = false;  // while the first frame's document opens
  std::optional<std::string> open_id;
  std::optional<std::string> open_folder;
  std::vector<store::TrashEntry> trash;
  std::optional<Rename> rename;
  // Library undo and redo; `busy` while a step runs or waits to start.
  file_history::FileHistory file_history;
  std::optional<gui::Task> history_task;
  // A delete, move, restore or purge whose file work runs on a writer copy of the store in
  // the background. It holds `file_history.busy` while it runs, so undo requests wait; library
  // operations asked for meanwhile (here, or while another window's work runs) wait in
  // `waiting_ops`. The window itself stays usable.
  std::optional<gui::Task> op_task;
  std::optional<gui::Task> op_progress;  // shows how far it got once it runs long
  std::optional<RunningWork> work;      // the operation or undo step under way
  std::deque<std::function<void(Workspace&, gui::Window&, gui::EntityCx<Workspace>&)>> waiting_ops;
  std::optional<gui::Task> other_work;  // looks for the end of another window's library work
  bool relist_when_idle = false;        // activated while library work ran
  gui::Task relist_task;
  bool relist_again = false;  // asked for while relist_task ran
  bool relist_soon = false;   // a relisting starts once the current event is done
  // Rows were read into the listing while the first listing was read elsewhere, which may
  // have been read before them: the listing is read again once it is in.
  bool relist_at_listing = false;
  // What waits for the first listing read elsewhere (a page that shows the whole of it).
  std::vector<std::function<void(Workspace&, gui::Window&, gui::EntityCx<Workspace>&)>> after_listing;
  Ending ending = Ending::None;
  transfer::ImportQueue imports;
  // The open waiting for library work that the keys typed since belong to, if any.
  std::shared_ptr<TypedAhead> typed_ahead;
  // Counts what the window was asked to show (a document, a folder, a page): something shown
  // again after the opens that took keys is not, when something else was asked for since.
  uint64_t shown_asked = 0;
  // The document of a waited open is shown: its keys go to it once it is drawn, and what
  // else waited runs after that.
  std::shared_ptr<TypedAhead> handing_over;

  // The listing becomes `rows`; the rows it had are freed on the app's pool (a large
  // library's are tens of thousands of allocations).
  void replace_rows(std::vector<store::Entry> rows, gui::App& app);
  const store::Entry* entry(std::string_view id) const;
  // The row to change; the listing's version moves on.
  store::Entry* edit_entry(std::string_view id);
  std::optional<gui::AnyElement> rename_field() const;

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
};

// Why a new title cannot become the name of the outside file `file`: empty, characters a
// file name cannot hold, or another file of that name beside it; none when it can.
std::optional<std::string> local_rename_refusal(const std::filesystem::path& file, std::string_view title);

}  // namespace app
