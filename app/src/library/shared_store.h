#pragma once
// The one handle to the library store: shared by every window (copies refer to the same
// store), main thread only. Each operation borrows the store for exactly one store call and
// gives it back before returning; borrowing it while it is already borrowed (calling the
// handle from inside an update_meta change, say) is a programming error that stops the
// program. Results are the store's own, unchanged.
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "library/opened_times.h"
#include "library/save_queue.h"
#include "store/store.h"

namespace gui {
class App;
}

namespace shared_store {

class SharedStore {
 public:
  explicit SharedStore(store::Store store);

  // Opens the library at the default root; the store's error is handed back unchanged.
  static store::Result<SharedStore> open();

  // Changes one index record on what is on disk now: takes the library lock (waiting only
  // the store's bounded time, then failing with the lock error and writing nothing),
  // re-reads the index, applies `change` to the record when the index has one, saves the
  // index (also when nothing changed) and unlocks.
  store::Status update_meta(const std::string& id, const std::function<void(store::Meta&)>& change);

  // The queue that writes the documents of every window, one save after another, off the
  // main thread (with its own copy of the store).
  const std::shared_ptr<save_queue::SaveQueue>& saves() const { return cell_->saves; }
  // The times documents and folders were opened, written behind the windows.
  const std::shared_ptr<opened_times::OpenedTimes>& opened_times() const { return cell_->opened; }

  // Library work of any window running on a writer copy in the background (an operation or
  // an undo step). It holds the library lock for long spells, so while some runs the windows
  // take the lock on the main thread for nothing: what needs it waits until the work is done.
  // The work counts from begin_work until its token is dropped (main thread).
  class Work {
   public:
    ~Work();
    Work(const Work&) = delete;
    Work& operator=(const Work&) = delete;

   private:
    friend class SharedStore;
    explicit Work(std::shared_ptr<int> count) : count_(std::move(count)) { ++*count_; }
    std::shared_ptr<int> count_;
  };
  std::shared_ptr<Work> begin_work();
  bool working() const { return *cell_->working > 0; }

  // Takes a finished save's result into this store: the record's change time and, for a
  // Markdown document, its name or file path (the rest of the record may have changed since).
  void note_saved(const std::string& id, const store::Meta& meta);
  // The same, with what the listing would read in the file the save wrote (its stamp then).
  void note_saved(const std::string& id, const store::Meta& meta, const store::Stamp& stamp, store::Parsed parsed);

  // The warnings that opening and listing collected, leaving none behind.
  std::vector<std::string> take_warnings();
  // Adds warnings of the library found before it was opened (store messages), shown with
  // the others.
  void say(std::vector<std::string> texts);

  std::vector<store::Entry> list();
  // What a window can show of a library before its first listing, read from the index alone:
  // the folders' rows as the listing gives them, and the newest record (document or folder,
  // newest change first, then by id, as the listing sorts) whose file is a regular file, as a
  // row without what its file holds, with that file's size.
  // `documents` holds every other record as a row without what its file holds, in no order.
  struct FirstRows {
    std::vector<store::Entry> folders;
    std::optional<store::Entry> newest;
    std::uint64_t newest_bytes = 0;
    std::vector<store::Entry> documents;
  };
  // None when the index has fewer than `large` records or this store has listed already.
  std::optional<FirstRows> first_rows(std::size_t large);
  // Makes the first rows now, on the thread that opened the store (before a window has it):
  // the next first_rows takes them as they are, unless they were dropped since. Copying every
  // record of a large index would otherwise hold the first window's first frame.
  void prepare_first_rows();
  void drop_first_rows();
  // One document's row as the listing gives it, its file read now (see Store::list_one).
  std::optional<store::Entry> list_one(const std::string& id, std::uint64_t max_bytes);
  // The row of the record `id` as a listing gives it: a folder's from its record, a document's
  // with its file read now when it holds no more than `max_bytes`, else without what the file
  // holds. None when the index holds no such record.
  std::optional<store::Entry> row_of(const std::string& id, std::uint64_t max_bytes);
  // Takes back a tree_writer() copy that listed on another thread (see Store::adopt_listing).
  void adopt_listing(store::Store lister);
  store::Result<model::Document> load(const std::string& id);
  store::Result<model::Document> load_for_edit(const std::string& id, bool keep_remembered);
  void forget_loaded(const std::string& id);
  void remember_loaded(const std::string& id, std::string text);
  void remember_loaded(const std::string& id, store::DocumentRead::Read& read);
  store::DocumentRead document_read(const std::string& id);
  std::optional<model::Document> load_start(const std::string& id, std::size_t bytes, std::size_t blocks);
  store::Result<std::filesystem::path> recover_later(const model::Document& doc);
  store::Result<store::Meta> save(const std::string& id, const model::Document& doc);
  store::Result<std::pair<std::string, model::Document>> create();
  store::Result<std::string> create_from(const model::Document& doc);
  std::uint64_t size_of(const std::string& id, const model::Document& doc);
  store::Status delete_entry(const std::string& id, const std::optional<std::string>& root);
  std::vector<store::TrashEntry> list_trash();
  store::Result<bool> restore(const std::string& id);
  store::Status purge(const std::string& id);
  store::Result<store::EmptiedTrash> empty_trash(const std::vector<std::string>& ids);
  store::Result<std::string> import(const std::filesystem::path& file);
  store::Status set_width(const std::string& id, store::PageWidth width);
  store::Status set_catalogue(const std::string& id, bool shown);
  store::Status set_refs_hidden(const std::string& id, bool hidden);
  store::Settings settings();
  store::Status save_settings(const store::Settings& settings);
  store::Result<store::Meta> rename(const std::string& id, std::string_view title);
  store::Result<std::string> create_folder(std::string_view name, const std::optional<std::string>& parent);
  store::Status accept_file_title(const std::string& id, std::string_view title);
  store::Status initialize_manual_order();
  bool manual_order_set();
  store::file_history::FileChanges track_file_changes();
  store::Store tree_writer();
  // A tree_writer() copy that also starts from what this store's listings learnt of the files.
  // That cache is lent to the copy, not copied (in a large library a copy is longer than a
  // frame): until take_back returns it, a listing here reads the files again.
  store::Store lister();
  // Takes back what a writer copy did in the background: its warnings, and what its
  // listings learnt of the files (so that the next listing here need not read them again).
  void take_back(store::Store& writer);
  // The same, and what is left of the copy (the records it read and wrote) is freed on the
  // app's pool, not on the window's thread.
  void take_back(store::Store& writer, gui::App& app);
  store::Result<store::Meta> set_parent(const std::string& id, const std::optional<std::string>& parent);
  store::Result<std::uint64_t> set_starred(const std::string& id, bool starred);
  store::Status set_pinned(const std::string& id, bool pinned);
  bool is_markdown(const std::string& id);
  store::Result<std::string> create_markdown(const model::Document& doc, std::string_view prefix);
  std::string front_matter_of(const std::string& id);
  store::Result<std::string> open_local(const std::filesystem::path& file);
  std::optional<std::filesystem::path> local_path(const std::string& id);
  // An image source as a file of this library (covers, pictures), if it is one.
  std::optional<std::filesystem::path> image_path(std::string_view source);

 private:
  struct Cell {
    explicit Cell(store::Store s)
        : store(std::move(s)),
          saves(std::make_shared<save_queue::SaveQueue>(store.save_writer())),
          opened(std::make_shared<opened_times::OpenedTimes>(store.tree_writer())) {}
    store::Store store;
    std::shared_ptr<save_queue::SaveQueue> saves;
    std::shared_ptr<opened_times::OpenedTimes> opened;
    std::shared_ptr<int> working = std::make_shared<int>(0);
    bool borrowed = false;
    std::optional<FirstRows> first_rows;  // made by prepare_first_rows
  };
  class Borrow;
  // Runs f(store) under the one borrow; `operation` names the call in the crash report.
  template <class F>
  decltype(auto) with(const char* operation, F&& f);

  std::shared_ptr<Cell> cell_;
};

// Frees what `spent` holds on the app's pool: a large listing or store copy takes longer to free
// than a frame has.
void free_on_pool(gui::App& app, std::shared_ptr<void> spent);

}  // namespace shared_store
