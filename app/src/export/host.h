#pragma once
// What the import, export and document-information commands need of the window that runs
// them. The window's root view implements this over its own state and operations; tests
// implement it over plain fields. Every call runs on the main thread inside an update of
// the window.
#include <atomic>
#include <deque>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "export/docinfo.h"
#include "fwd.h"
#include "library/history.h"
#include "library/shared_store.h"
#include "store/store.h"
#include "ui/toast.h"

namespace transfer {

// The kinds the import menu offers.
enum class ImportKind : uint8_t { Markdown, Folder, Native };

// The open import menu: the folder it imports into (none: the library root) and where its
// top-right corner goes.
struct ImportMenu {
  std::optional<std::string> parent;
  gui::Point anchor;
  bool operator==(const ImportMenu&) const = default;
};

// The import menu of a window, and the import button's bounds in the last frame (a press
// on the button toggles the menu instead of closing it as a press outside).
struct ImportMenuState {
  std::optional<ImportMenu> open;
  std::shared_ptr<std::optional<gui::Bounds>> button = std::make_shared<std::optional<gui::Bounds>>();
};

// The open Markdown export dialog.
struct ExportDialog {
  std::string id;
  bool all = false;  // "all content" chosen
  bool operator==(const ExportDialog&) const = default;
};

class Host;
using Action = std::function<void(Host&)>;

// Imports run one at a time; later ones wait here.
struct ImportQueue {
  bool running = false;
  std::deque<Action> waiting;
};

// Runs f on the host of the window, inside an update of that window; nothing once it is gone.
using Binder = std::function<void(gui::App&, gui::Window&, const std::function<void(Host&)>&)>;

class Host {
 public:
  virtual ~Host() = default;

  // ---- window state ----
  virtual ImportMenuState& import_menu() = 0;
  virtual std::optional<ExportDialog>& export_dialog() = 0;
  virtual std::optional<docinfo::Info>& doc_info() = 0;
  virtual ImportQueue& imports() = 0;
  virtual const std::vector<store::Entry>& listing() = 0;
  virtual shared_store::SharedStore& store() = 0;
  // The document open in this window and its editor's current document.
  virtual std::optional<std::string> open_id() = 0;
  virtual std::optional<model::Document> open_document() = 0;
  virtual gui::App& app() = 0;
  virtual gui::Window& window() = 0;
  virtual Binder binder() = 0;
  virtual void notify() = 0;

  // ---- operations of the window ----
  // Saves the open document now; false when that failed (the failure is shown on the page).
  virtual bool flush() = 0;
  // Keeps the action behind the save-failed confirmation, replacing an earlier one.
  virtual void park(Action action) = 0;
  // The open document with its pending edits saved first, or any other from the library.
  virtual std::optional<model::Document> doc_of(const std::string& id) = 0;
  // An undo step with its rows made already (off the window's thread, from the listing after it).
  virtual void push_file_record(std::vector<store::file_history::FileDelta> deltas,
                                std::vector<file_history::EntryPair> entries, std::string label) = 0;
  // Reads the listing from the store again and sorts it.
  virtual void reload_listing() = 0;
  // A listing read on another thread after the window's last change to the library: it
  // replaces the window's.
  virtual void take_listing(std::vector<store::Entry> rows) = 0;
  virtual void try_open(const std::string& id) = 0;
  virtual void reveal_in_tree(const std::string& id) = 0;
  virtual void show_toast(ui::ToastKind kind, std::string text) = 0;
  // An information toast that stays while work runs (a later toast or hide_toast replaces it),
  // with a "取消" button that calls `cancel` when one is given.
  virtual void show_progress(std::string text, std::function<void(gui::App&)> cancel) {
    (void)cancel;
    show_toast(ui::ToastKind::Info, std::move(text));
  }
  // Removes the toast shown in the window, if any.
  virtual void hide_toast() {}
  // Closes the document menu, its sub-menu and the row menu.
  virtual void close_menus() = 0;
  // Moves the keyboard focus to the window's own handle.
  virtual void focus_root() = 0;

  // ---- an import as the window's library work ----
  // While library work runs (here or in another window), `again` waits for it and the window
  // says so: true when it waits.
  virtual bool wait_for_library(Action again) {
    (void)again;
    return false;
  }
  // An import runs from now on as the window's library work: it says `progress` (a text of
  // the localisation table) with `done` of `total` files, what writes the library waits for it,
  // a quit or close finishes it first, and a quit by signal sets `stop`.
  virtual void begin_library_work(const char* progress, std::shared_ptr<const std::atomic<size_t>> done,
                                  std::shared_ptr<const std::atomic<size_t>> total,
                                  std::shared_ptr<std::atomic<bool>> stop) {
    (void)progress, (void)done, (void)total, (void)stop;
  }
  // Its result is here: the window's library work is over.
  virtual void end_library_work() {}
  // Starts what waited for the library work (or ends the window that was asked to end).
  virtual void run_waiting() {}
};

}  // namespace transfer
