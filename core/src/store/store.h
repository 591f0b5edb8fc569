#pragma once
// The open library: its folder, index, trash records, write lock, and the
// loading, saving and listing of its documents.

#include <sys/stat.h>

#include <cstdint>
#include <filesystem>
#include <functional>
#include <initializer_list>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <unordered_map>
#include <unordered_set>
#include <utility>
#include <vector>

#include "docxml/docxml.h"
#include "markdown/markdown.h"
#include "model/model.h"
#include "store/chosen.h"
#include "store/clock.h"
#include "store/confined.h"
#include "store/file_history.h"
#include "store/files.h"
#include "store/intent.h"
#include "store/messages.h"
#include "store/paths.h"
#include "store/records.h"
#include "store/remembered.h"
#include "store/result.h"
#include "store/turns.h"

namespace store {

namespace fs = std::filesystem;

extern const char* const kNewerFormat;    // the library was made by a newer program
extern const char* const kConflictLocal;  // another program changed the document's file
extern const char* const kConflictFile;   // another program changed the outside file
extern const char* const kUnreadable;     // a protected document cannot be read
extern const char* const kTrashUnread;    // a writer copy could not read the trash index
extern const char* const kNotText;        // a document file that is not UTF-8 text
extern const char* const kDamaged;        // a document file that does not read ({}: the reader's message)
extern const char* const kNotReadBack;    // a save whose text would not read back ({}: the reader's message)
// Why a document file larger than kDocumentBound is neither read nor opened, naming it.
std::string document_too_large(const std::filesystem::path& file);

// What the listing takes from one document file.
struct Parsed {
  std::string title;
  std::optional<std::string> icon;
  std::shared_ptr<const std::string> text;
  std::vector<model::InlineReminder> reminders;
  std::vector<model::DocLink> links;
  std::optional<std::string> error;  // why the file does not open (the title is then its file name)
};

// One row of a library listing.
struct Entry {
  std::string id;
  Meta meta;
  std::string title;
  std::optional<std::string> icon;
  std::shared_ptr<const std::string> text;
  std::vector<model::InlineReminder> reminders;
  std::vector<model::DocLink> links;
  // Why the document's file does not open (a store message, as load gives
  // it); the title is then the file's name.
  std::optional<std::string> error;
};

// A file's modification time, size and inode, which validate a cached parse
// (a file replaced by another of the same size and time is another inode).
struct Stamp {
  std::int64_t sec = 0;
  std::int64_t nsec = 0;
  std::uint64_t size = 0;
  std::uint64_t ino = 0;

  bool operator==(const Stamp&) const = default;
  static Stamp of(const struct ::stat& st);
};

struct CachedParse {
  Stamp stamp;
  Parsed parsed;
  std::uint64_t seen = 0;  // the last listing that returned this id
};

// The listing's parse cache: document id -> what its file gave at a stamp.
// Entries leave only through erase and clear, which the listing notices, so it
// can keep pointers to the entries in the order it last visited them.
class ParseCache {
 public:
  using Map = std::unordered_map<std::string, CachedParse>;
  using const_iterator = Map::const_iterator;

  std::size_t size() const { return map_.size(); }
  bool empty() const { return map_.empty(); }
  const_iterator begin() const { return map_.begin(); }
  const_iterator end() const { return map_.end(); }
  const_iterator find(const std::string& id) const { return map_.find(id); }
  std::size_t count(const std::string& id) const { return map_.count(id); }
  bool contains(const std::string& id) const { return map_.contains(id); }
  std::size_t erase(const std::string& id) {
    ++removals_;
    return map_.erase(id);
  }
  void clear() {
    ++removals_;
    map_.clear();
  }

 private:
  friend class Store;
  Map map_;
  std::uint64_t removals_ = 0;
};

// One row of the trash listing.
struct TrashEntry {
  std::string id;
  std::string title;
  std::optional<std::string> icon;
  std::optional<std::string> parent;
  std::uint64_t deleted = 0;
  bool folder = false;
  // The entries that go or come back with this one (its folder's contents), itself included.
  std::size_t entries = 1;
};

// What emptying the trash did: the entries purged whole, and every entry it
// refused to remove (a link, a folder, a file it may not delete) with why.
struct EmptiedTrash {
  struct Left {
    std::string id;
    std::string reason;  // a store message
    bool operator==(const Left&) const = default;
  };
  std::size_t purged = 0;
  std::vector<Left> left;
};

// A serialised document and the image copies its Markdown text needs
// (source file path, destination relative to the document's folder).
struct Serialized {
  std::string text;
  std::vector<markdown::Copy> copies;
};

// One entry an import makes (Store::import_entries): a folder with its name, or a document,
// native or Markdown (whose file starts with `front`, its front matter), made under `parent`
// (a folder of the library or one the import made before it) with the id it was given
// (new_id(), so that what goes inside a folder can name it before it is made).
struct ImportEntry {
  std::string id;
  std::optional<std::string> parent;
  std::optional<std::string> folder;
  model::Document doc;
  bool markdown = false;
  std::string front;
};

// One entry of a deletion of several (Store::delete_entries).
struct Deletion {
  std::string id;
  std::optional<std::string> root;  // the entry whose deletion carries this one along
};

// Holds the library's exclusive write lock; dropping it unlocks.
class WriteLock {
 public:
  WriteLock(WriteLock&&) noexcept = default;
  WriteLock& operator=(WriteLock&& other) noexcept;
  ~WriteLock() { release(); }
  WriteLock(const WriteLock&) = delete;
  WriteLock& operator=(const WriteLock&) = delete;

  // Unlocks now (the guard then holds nothing).
  void release();

 private:
  friend class Store;
  WriteLock(detail::Turn turn, Held held) : turn_(std::move(turn)), held_(std::move(held)) {}
  detail::Turn turn_;  // this process's turn at the lock, taken before the flock
  Held held_;
};

// A document's reading and parsing as Store::load_for_edit does them, apart from the store:
// made on the store's thread (Store::document_read), run on any thread.
class DocumentRead {
 public:
  struct Read {
    std::string text;  // the file's text, for Store::remember_loaded
    model::Document doc;
    // For a long native text, what Store::remember_loaded keeps of it, made here.
    std::optional<Remembered> hashed;
  };
  Result<Read> run() const;
  // A text read from that file, parsed as its format and place ask.
  Result<model::Document> parse(std::string_view text) const;
  // The library the file belongs to, in which its image sources are found.
  const fs::path& library() const { return root_; }

 private:
  friend class Store;
  bool valid_ = false;
  fs::path file_;
  std::optional<std::string> refused_;  // why the file is not read at all
  Links links_ = Links::Refuse;
  fs::path root_;
  bool markdown_ = false;
  std::optional<fs::path> folder_;
  std::string title_;
};

namespace detail {
// How recent a change to a document's file may be for its size and times not to decide
// whether it changed again (a file system stamps times in steps; a second change within the
// same step leaves them as they were): the text is then compared. Returns the previous one.
std::chrono::nanoseconds set_times_unsure_for(std::chrono::nanoseconds span);
}  // namespace detail

// Breaks every loop of parents in the index (see folders.cpp for the rule);
// returns the ids that lost their parent, in id order of the loops found.
std::vector<std::string> break_parent_cycles(Index& index);

class Store {
 public:
  Store(Store&&) noexcept = default;
  Store& operator=(Store&&) noexcept = default;

  // --- Folder, lock and marker ----------------------------------------------

  // The default library root (see store::default_root).
  static fs::path root_dir();
  // Opens the default library / the library at root: creates what is missing,
  // checks the format marker, loads the index files (recovering from damage),
  // takes in recovery copies and converts older libraries to folders.
  static Result<Store> open();
  static Result<Store> open_at(fs::path root);

  // Takes the library write lock (tried for lock_wait(), then refused), checks
  // the format marker and re-reads both index files from disk.
  Result<WriteLock> begin_write();
  // Raises "format.json" to 3 (Markdown documents); never lowers it.
  static Status require_markdown_format(const fs::path& root);

  // --- Index files -------------------------------------------------------------

  Status save_index();
  Status save_trash();

  // --- Recovery copies, settings, paths --------------------------------------

  // The recovery folder of a root (not created).
  static fs::path recovery_dir(const fs::path& root);
  // Writes the document as a new native copy into the recovery folder and
  // returns its path; the next open takes it back in.
  Result<fs::path> recover_later(const model::Document& doc) const;
  // "settings.json", or the defaults when it is missing or damaged.
  Settings settings() const;
  Status save_settings(const Settings& settings) const;
  // This library's "assets" folder, created when missing (failure ignored).
  fs::path assets_dir() const;
  // An image source as a file path in this library (see store::image_path_in).
  std::optional<fs::path> image_path(std::string_view source) const;
  // The folder of an outside Markdown document; none for library documents.
  std::optional<fs::path> base(const std::string& id) const;

  // --- Listing -----------------------------------------------------------------

  // One row per document file found and per folder (folders last, by id).
  // Never fails; keeps the index in step with the files.
  std::vector<Entry> list();
  // The same, written over the rows given (an earlier listing, in any order),
  // whose storage is reused: a caller that hands back its last listing gets
  // the new one without an allocation per row.
  std::vector<Entry> list(std::vector<Entry> reuse);
  // The row a listing gives the document `id` of the index, its file read now; none when the
  // record is not a document's, its file is no regular file or holds more than `max_bytes`.
  // The index and the listing's cache stay as they are.
  std::optional<Entry> list_one(const std::string& id, std::uint64_t max_bytes);
  // Reads the documents' files into the listing's cache, as a listing would, so that the next
  // listing of this store, or of one that takes its parses, reads them no more: a copy that
  // imported files on another thread learns what it wrote there.
  void learn_files(std::span<const std::string> ids);
  // Takes the parses another store's listing or `learn_files` made of files whose present
  // state this store has not read; the rest of that store is left alone.
  void take_parses(Store& other);
  // What the listing's cache holds of the document's file as it is now (one look at the file's
  // metadata, no read); none when it holds nothing of these bytes or the file did not open.
  const Parsed* listed_parse(const std::string& id) const;
  // After this store's own write of the file (a save), what its listing would read there.
  void note_written(const std::string& id, const Stamp& stamp, Parsed parsed);
  // The stamp of the file the last save wrote, when that save was the document's and wrote it.
  std::optional<Stamp> written_stamp(const std::string& id) const;
  // A store is used by one thread at a time. To list on another thread, list
  // on a tree_writer() copy there, then hand the copy back here: this store
  // takes what that listing learnt of the files (so that its next listing
  // reads only what changed since), the index it left and its warnings. A
  // store that has listed itself meanwhile keeps its own and drops them.
  void adopt_listing(Store&& lister);
  // A tree_writer() copy that starts from what this store's listings learnt
  // of the files, so that a listing on it (on another thread) reads only the
  // files changed since.
  Store lister() const;
  // Takes back what a writer copy did on another thread: its warnings (one
  // this store has already given once is not given again) and what its
  // listings learnt of files this store has not read at their present state,
  // so that its own next listing need not read them again; and the index as
  // the copy left it on disk.
  void take_back(Store& writer);

  // --- Loading and saving ------------------------------------------------------

  // The document's file; empty for an id that is not a valid id, and for an outside file
  // that was not opened on this computer (see ChosenFiles).
  fs::path path(const std::string& id) const;
  // Why the document's outside file is not read: it was not opened on this computer (none for
  // any other document).
  std::optional<std::string> open_again(const std::string& id) const;
  std::string markdown_title(const std::string& id) const;
  Result<model::Document> parse_doc(const std::string& id, std::string_view text) const;
  Result<model::Document> load(const std::string& id) const;
  // Like load; unless keep_remembered, remembers the file's text for the
  // conflict check of later saves.
  Result<model::Document> load_for_edit(const std::string& id, bool keep_remembered) const;
  void forget_loaded(const std::string& id) const;
  // What load_for_edit remembers of a file read elsewhere (DocumentRead).
  void remember_loaded(const std::string& id, std::string text) const;
  void remember_loaded(const std::string& id, DocumentRead::Read& read) const;
  // load_for_edit's reading and parsing, to run on another thread.
  DocumentRead document_read(const std::string& id) const;
  // The title and first `blocks` top-level blocks of a native document, read from the first
  // `bytes` of its file, to show while the whole is read: nothing when that part does not
  // read or holds no whole block, or the document is Markdown (whose later lines can change
  // how earlier ones read). The whole file's read gives the errors.
  std::optional<model::Document> load_start(const std::string& id, std::size_t bytes, std::size_t blocks) const;
  Serialized serialize_with_copies(const std::string& id, const model::Document& doc,
                                   const std::optional<std::string>& previous) const;
  // Saves under a lock the caller holds; refuses to overwrite a file changed
  // elsewhere since it was loaded for editing. With `tokens` (one per
  // top-level block, see markdown::BlockTokens) a save of a Markdown document
  // reuses what the last save of it learnt: it renders only the blocks whose
  // token is new and does not read back what it wrote before; the text
  // written is the same.
  // With `blocks`, `doc` is the document's head (title, icon and cover) and `blocks` its
  // top-level blocks; a native document is then written from the text its last such save
  // left of every block whose token is unchanged, and only the rest is written and read back.
  // It never calls `blocks->pause`: the lock is held.
  Result<Meta> save_now(const std::string& id, const model::Document& doc,
                        const markdown::BlockTokens* tokens = nullptr, const docxml::KeptBlocks* blocks = nullptr);
  Result<Meta> save(const std::string& id, const model::Document& doc, const markdown::BlockTokens* tokens = nullptr);
  // A save from the document's head and its top-level blocks, for a window that saves the
  // same document again and again: its cost follows the blocks changed since the last one.
  // The text is put together before the lock is taken, calling `blocks.pause` between blocks;
  // the file is looked at again under the lock, just before it is replaced.
  Result<Meta> save(const std::string& id, const model::Document& head, const docxml::KeptBlocks& blocks);
  Status retitle_markdown(const std::string& id, std::string_view title);

  // --- Creating, importing and renaming ----------------------------------------

  Result<std::pair<std::string, model::Document>> create();
  Result<std::string> create_from(const model::Document& doc);
  // A new Markdown document whose file starts with `prefix` (front matter).
  Result<std::string> create_markdown(const model::Document& doc, std::string_view prefix);
  // Copies a native document file in as a new document.
  Result<std::string> import(const fs::path& file);
  // Registers a Markdown file in place as an outside document.
  Result<std::string> open_local(const fs::path& file);
  std::optional<fs::path> local_path(const std::string& id) const;
  bool is_markdown(const std::string& id) const;
  std::string front_matter_of(const std::string& id) const;
  Result<Meta> rename(const std::string& id, std::string_view title);

  // --- Metadata ---------------------------------------------------------------

  Status set_pinned(const std::string& id, bool pinned);
  Result<std::uint64_t> set_starred(const std::string& id, bool starred);
  Status set_width(const std::string& id, PageWidth width);
  Status set_catalogue(const std::string& id, bool shown);
  Status set_refs_hidden(const std::string& id, bool hidden);
  std::optional<Meta> touch(const std::string& id);
  // A folder, or a document whose file exists.
  bool index_has(const std::string& id) const;
  // The document's file plus the files its images and attachments name.
  std::uint64_t size_of(const std::string& id, const model::Document& doc) const;

  // --- Trash ---------------------------------------------------------------------

  fs::path trash_path(const std::string& id) const;
  std::vector<std::string> trash_group(const std::string& id) const;
  // Moves one entry into the trash (what "delete" does); `root` names the
  // entry whose deletion carries this one along.
  Status delete_entry(const std::string& id, const std::optional<std::string>& root);
  // Moves entries into the trash in order, each as delete_entry does, but
  // taking the lock and writing the two index files once for every `step`
  // entries, so that others wait for the lock at most one step. The whole
  // deletion is written down before the first step: one cut short between two
  // steps is carried out whole at the next open. An entry with
  // a root is skipped unless its root was deleted by this call, and so is one
  // whose folder is an entry of this call that was not deleted, and an entry
  // this call has already deleted. One result
  // per entry, none for a skipped one; `progress` hears the count of entries
  // settled after each one.
  std::vector<std::optional<Status>> delete_entries(const std::vector<Deletion>& entries, std::size_t step = 100,
                                                    const std::function<void(std::size_t)>& progress = {});
  std::vector<TrashEntry> list_trash();
  // Restores the trash group of the id; true when its folder was gone and it
  // went to the top level.
  Result<bool> restore(const std::string& id);
  Status purge(const std::string& id);
  // Purges the trash groups of the ids under one lock. Unlike purge, an entry
  // whose file is refused is skipped (its record kept) and the rest still go;
  // fails only when the trash cannot be used or its index not written.
  Result<EmptiedTrash> empty_trash(const std::vector<std::string>& ids);

  // --- Folder tree ----------------------------------------------------------------

  Status validate_folder(const std::optional<std::string>& id, const std::optional<std::string>& parent) const;
  Result<std::string> create_folder(std::string_view name, const std::optional<std::string>& parent);
  Status move_in_tree(const std::string& id, const std::optional<std::string>& parent,
                      const std::optional<std::string>& before);
  Result<Meta> set_parent(const std::string& id, const std::optional<std::string>& parent);
  // Moves each entry under the parent, last among its new siblings in the order given, as
  // set_parent would one after another, but under one lock and in one write of the index:
  // a move of several entries happens whole or not at all. One result per entry (an entry
  // that cannot go there stays where it is and gets the error).
  std::vector<Result<Meta>> move_entries(const std::vector<std::string>& ids, const std::optional<std::string>& parent);
  Status initialize_manual_order();
  // Whether initialize_manual_order would change nothing: the order was set up once and every
  // entry has its place in it. Looks at the index in memory only.
  bool manual_order_set() const;
  // Converts documents that have sub-documents into folders (older libraries).
  Status migrate_folders();
  // A second store over the same root with a copy of the index only, for
  // tree moves and library undo on a background task.
  Store tree_writer() const;
  // A tree-writer copy that also shares what this store remembers of the
  // documents' files (`loaded`, `copies`), so that it can save documents on
  // another thread with the same conflict check.
  Store save_writer() const;

  // --- File-level history ------------------------------------------------------

  std::optional<file_history::FileState> file_state(const std::string& id) const;
  file_history::FileChanges track_file_changes() const;
  void record_file_change(const std::string& id, const std::optional<file_history::FileState>& before);
  void record_tree_changes(const Index& old);
  Status apply_file_history(const std::vector<file_history::FileDelta>& deltas, bool forward);
  Status accept_file_title(const std::string& id, std::string_view title);

  // --- Operations that stand whole ----------------------------------------------
  // Deleting, restoring, purging and emptying the trash, and library undo and redo write
  // down what they are about to do before their first file moves (detail::IntentFile);
  // opening the library carries out whatever an interruption left half done.

  // An import that stands whole: from begin_import to end_import every entry this store
  // creates is noted before it is made, so that an import cut short by a kill is taken
  // out again at the next open. Other such operations wait meanwhile.
  Status begin_import();
  void end_import();
  // Makes the entries `next` hands over (none: no more) one after another, as create_folder,
  // create_from, create_markdown and then set_parent would, but in steps: each takes the lock
  // once and writes the index once, and lasts at least four times as long as the index's last
  // write took (at least 100 ms), so that the index costs each entry a share that does not
  // grow with the library. A folder takes no place among its siblings; a document under a
  // folder goes last among them, which are numbered again. Each entry is noted before it is
  // made (begin_import). `made` hears every entry's outcome once its step is written: an
  // entry of a step whose index could not be written was not made (its file goes again).
  void import_entries(const std::function<std::optional<ImportEntry>()>& next,
                      const std::function<void(const std::string& id, const Status& made)>& made);

  // --- Fields -------------------------------------------------------------------

  mutable std::vector<std::weak_ptr<file_history::DeltaList>> recorders;
  // Shared with the save writer made from this store.
  mutable LoadedTexts loaded;
  mutable ImageCopies copies;
  ParseCache list_cache;
  fs::path root;
  Index index;
  TrashIndex trash;
  std::vector<std::string> warnings;

 private:
  Store() = default;

  // The last index file content read or written by this store and its map, so
  // that an unchanged file is not parsed again.
  template <class Map>
  struct DiskCopy {
    bool valid = false;
    std::string bytes;
    Map map;
  };

  // "format.json" of a root, read within its bound; one that may say a newer format is
  // taken to say it. An error when it is missing, none, or cannot be read.
  static Result<FormatMarker> read_marker(const fs::path& root);
  // What "format.json" is: a marker (or a text that may name a newer format, taken as that
  // format), missing, plainly none (a text of no marker, a link, a folder...; `why` says
  // what), or unreadable (`why`: the error).
  struct MarkerLook {
    enum Is { Marker, Missing, NotMarker, Unreadable } is;
    FormatMarker marker;
    Error why;
  };
  static MarkerLook look_at_marker(const fs::path& root);
  // Fails when the marker does not read or was written by a newer program.
  Status check_format() const;
  fs::path index_file() const { return root / "index.json"; }
  fs::path trash_file() const { return root / "trash" / "index.json"; }
  // `known`: a parse of the index that another copy of this store holds; taken, not made again,
  // when the file still reads as it did.
  void reread_index(DiskCopy<Index>* known = nullptr);
  void reread_trash();
  // Removes what interrupted atomic writes left in the library's folders and
  // its recovery folder, by name and age (see store::remove_stale_temp_files).
  void remove_stale_temp_files();
  // What a listing shows of a file's bytes (`markdown`: by its name; `text`: valid UTF-8):
  // their parse, else (not text, or damaged) the file's name as the title, with the reason.
  Parsed parse_for_listing(const std::string& id, std::string_view bytes, bool text, std::string_view name,
                           bool markdown) const;
  // The document's file read and parsed as a listing reads it, with the stamp of the bytes
  // read; none when it is no regular file or holds more than `max_bytes`.
  std::optional<CachedParse> read_listed_file(const std::string& id, std::uint64_t max_bytes) const;
  // Fills a listing's row of a document with what its file shows.
  void show_in_row(Entry& row, const std::string& id, const Meta& meta, const Parsed& parsed) const;
  // Whether the document's file is read and written as Markdown.
  bool markdown_file(const std::string& id) const;
  // serialize_with_copies, reusing `cache` for a Markdown document when given.
  Serialized serialize(const std::string& id, const model::Document& doc, const std::optional<std::string>& previous,
                       markdown::KeepCache* cache, const markdown::BlockTokens* tokens,
                       const std::function<void()>& pause = {}) const;
  // What a save writes, put together from the document: the long part of a save, which may
  // give way to input between blocks.
  struct Composed {
    fs::path file;
    bool md = false;
    std::optional<fs::path> base;  // a Markdown document's folder and title as written
    std::string title;
    bool read = false;                   // `current` holds the file as read under the lock held
    std::optional<std::string> current;  // the file's text the Markdown writer kept lines of
    Node seen;                           // the file `current` was read from, as it was then
    std::int64_t seen_at = 0;            // when it was read (nanoseconds of the real-time clock)
    Serialized next;
    std::shared_ptr<const std::string> written;  // a kept write's text, shared with what it keeps
    const std::string& text() const { return written ? *written : next.text; }
  };
  // `pause` is called between blocks. `current`, when given, is the file's text as just
  // read; otherwise a Markdown document's file is read here.
  Result<Composed> compose(const std::string& id, const model::Document& doc, const markdown::BlockTokens* tokens,
                           const docxml::KeptBlocks* blocks, const std::function<void()>& pause,
                           const std::optional<std::string>* current = nullptr);
  // The rest of a save, under the lock: the file looked at (again, unless `composed.read`),
  // the conflict check, and the file replaced.
  Result<Meta> write_composed(const std::string& id, const model::Document& doc, const markdown::BlockTokens* tokens,
                              const docxml::KeptBlocks* blocks, Composed& composed);
  // save: composed, then written under the library lock; a failure logged.
  Result<Meta> save_locked(const std::string& id, const model::Document& doc, const markdown::BlockTokens* tokens,
                           const docxml::KeptBlocks* blocks);
  // What the last save given tokens of a Markdown document learnt, and the text it left in
  // the file; a few ids.
  struct KeptWrite {
    std::string id;
    std::shared_ptr<markdown::KeepCache> cache;
    std::shared_ptr<const std::string> text;
    std::shared_ptr<docxml::KeptParts> parts;  // a native document's
  };
  KeptWrite& kept_write(const std::string& id);
  // The file the last save wrote, and its stamp then; none after a save that wrote nothing.
  std::optional<std::pair<std::string, Stamp>> last_written_;
  std::vector<KeptWrite> kept_writes_;
  // Adds a warning the first time this store meets it (a listing that skips a
  // file says so once, not at every listing); the first time also to the log.
  void warn_once(std::string text);
  void warn_once(const Message& message, std::initializer_list<std::string_view> fields);
  // A warning, also written to the log.
  void warn(const Message& message, std::initializer_list<std::string_view> fields);
  // At open: a "settings.json" that is no file the program writes is set aside and said.
  void set_aside_odd_settings();

  // What carrying out a plan did not do: the entries that stayed where they were, with
  // why, and the last writes of the index files when they failed.
  struct Carried {
    std::vector<std::pair<std::string, Error>> refused;
    Status synced;  // the flush of the folders files moved in and out of
    Status index_saved;
    Status trash_saved;
    bool whole() const { return refused.empty() && synced.ok() && index_saved.ok() && trash_saved.ok(); }
  };
  // Carries out a plan under the lock the caller holds (see detail::Plan): fails, changing
  // nothing, when the trash cannot be used or its first writes fail.
  Result<Carried> carry_out(const detail::Plan& plan);
  // The library's record of intent for an operation of this store, locked; a record a dead
  // process left is carried out first.
  Result<detail::IntentFile> take_intent();
  // Carries out a record an interrupted operation left, says so once and empties it (the
  // caller holds the lock).
  void finish_interrupted(detail::IntentFile& file, const detail::Plan& plan);
  // At open: what an operation cut short left, unless a running one holds it.
  void recover_interrupted();
  // Sets aside a record that is not carried out (unfinished, damaged, too large, naming what
  // is no file of the library), says so once and logs it; false (also said) when it stays.
  bool set_intent_aside(detail::IntentFile& file, const detail::IntentRead& read);
  // The record of the import under way (begin_import), if any.
  std::shared_ptr<detail::IntentFile> importing_;
  // Notes an entry about to be made by the import under way.
  Status note_created(const std::string& id);

  std::uint64_t listing_ = 0;  // counts listings, to prune the parse cache
  // What the last listing visited, in its order: the cache entry kept for
  // each file and the index record its row got. The entries stay valid while
  // list_cache has lost no entry since (its removal count unchanged); the
  // records while the index is still the one that listing ended with. A
  // folder lists in the same order from one listing to the next, so most
  // files find both here without a hash lookup.
  struct Visited {
    ParseCache::Map::value_type* entry = nullptr;
    Meta meta;
  };
  std::vector<Visited> visit_order_;
  std::vector<Visited> visit_spare_;  // the one before, its storage reused
  std::uint64_t visit_order_removals_ = 0;
  bool visit_metas_ = false;            // the records in visit_order_ are set
  std::uint64_t visit_index_gen_ = 0;   // index_disk_gen_ when they were
  std::uint64_t index_disk_gen_ = 0;    // counts replacements of index_disk_
  bool index_is_disk_copy_ = false;     // the last re-read left index equal to index_disk_.map
  DiskCopy<Index> index_disk_;
  std::string index_read_;  // "index.json" as last read, its storage reused
  DiskCopy<TrashIndex> trash_disk_;
  // Whether the trash map matches "trash/index.json" as last read under the
  // lock (read and parsed, or no such file).
  bool trash_fresh_ = false;
  // A tree-writer copy starts with an empty trash map: it must never write it
  // unless it read the trash index under the lock.
  bool writer_copy_ = false;
  std::unordered_set<std::string> reported_;  // the texts warn_once has added
  // The outside files opened in place with this library on this computer.
  ChosenFiles chosen_;
  // Native files of kRememberHashFrom bytes or more that a library undo or redo of this store
  // (or of a copy it took back) retitled: the length and hash of the bytes it replaced, and
  // what it wrote with the title (see accept_file_title).
  struct RetitledFile {
    std::size_t size = 0;
    std::uint64_t hash = 0;
    Remembered wrote;
  };
  std::unordered_map<std::string, RetitledFile> retitled_files_;
  // Whether an index record may be read through its outside path (true for no path).
  bool reachable(const Meta& meta) const { return !meta.path || chosen_.contains(*meta.path); }
};

}  // namespace store
