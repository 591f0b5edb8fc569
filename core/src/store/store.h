#pragma once
// The open library: its folder, index, trash records, write lock, and the
// loading, saving and listing of its documents.

#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

#include "markdown/markdown.h"
#include "model/model.h"
#include "store/clock.h"
#include "store/files.h"
#include "store/paths.h"
#include "store/records.h"
#include "store/result.h"

namespace store {

namespace fs = std::filesystem;

namespace file_history {
class FileChanges;
}  // namespace file_history

extern const char* const kNewerFormat;    // the library was made by a newer program
extern const char* const kConflictLocal;  // another instance changed the document
extern const char* const kConflictFile;   // another program changed the outside file
extern const char* const kUnreadable;     // a protected document cannot be read

// What the listing takes from one document file.
struct Parsed {
  std::string title;
  std::optional<std::string> icon;
  std::shared_ptr<const std::string> text;
  std::vector<model::InlineReminder> reminders;
  std::vector<model::DocLink> links;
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
};

// A file's modification time and size, which validate a cached parse.
struct Stamp {
  std::int64_t sec = 0;
  std::int64_t nsec = 0;
  std::uint64_t size = 0;

  bool operator==(const Stamp&) const = default;
};

struct CachedParse {
  Stamp stamp;
  Parsed parsed;
  std::uint64_t seen = 0;  // the last listing that returned this id
};

// A serialised document and the image copies its Markdown text needs
// (source file path, destination relative to the document's folder).
struct Serialized {
  std::string text;
  std::vector<markdown::Copy> copies;
};

// Holds the library's exclusive write lock; dropping it unlocks.
class WriteLock {
 public:
  WriteLock(WriteLock&& other) noexcept : fd_(std::exchange(other.fd_, -1)) {}
  WriteLock& operator=(WriteLock&& other) noexcept;
  WriteLock(const WriteLock&) = delete;
  WriteLock& operator=(const WriteLock&) = delete;
  ~WriteLock();

  // Unlocks now (the guard then holds nothing).
  void release();

 private:
  friend class Store;
  explicit WriteLock(int fd) : fd_(fd) {}
  int fd_ = -1;
};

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
  // The "trash" folder, created when missing (a failure is ignored).
  fs::path trash_dir() const;
  Status save_trash();

  // --- Recovery copies, settings, paths --------------------------------------

  // The recovery folder of a root (not created).
  static fs::path recovery_dir(const fs::path& root);
  // Writes the document as a new native copy into the recovery folder; the
  // next open takes it back in.
  Status recover_later(const model::Document& doc) const;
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

  // --- Loading and saving ------------------------------------------------------

  // The document's file; empty for an id that is not a valid id.
  fs::path path(const std::string& id) const;
  std::string markdown_title(const std::string& id) const;
  Result<model::Document> parse_doc(const std::string& id, std::string_view text) const;
  Result<model::Document> load(const std::string& id) const;
  // Like load; unless keep_remembered, remembers the file's text for the
  // conflict check of later saves.
  Result<model::Document> load_for_edit(const std::string& id, bool keep_remembered) const;
  void forget_loaded(const std::string& id) const;
  Serialized serialize_with_copies(const std::string& id, const model::Document& doc,
                                   const std::optional<std::string>& previous) const;
  // Saves under a lock the caller holds; refuses to overwrite a file changed
  // elsewhere since it was loaded for editing.
  Result<Meta> save_now(const std::string& id, const model::Document& doc);
  Result<Meta> save(const std::string& id, const model::Document& doc);
  Status retitle_markdown(const std::string& id, std::string_view title);

  // --- Creating and converting (used while opening) ----------------------------

  Result<std::string> create_from(const model::Document& doc);
  // Converts documents that have sub-documents into folders (older libraries).
  Status migrate_folders();

  // --- Fields -------------------------------------------------------------------

  std::vector<std::weak_ptr<file_history::FileChanges>> recorders;
  mutable std::unordered_map<std::string, std::string> loaded;
  mutable std::unordered_map<std::string, markdown::Known> copies;
  std::unordered_map<std::string, CachedParse> list_cache;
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

  fs::path index_file() const { return root / "index.json"; }
  fs::path trash_file() const { return root / "trash" / "index.json"; }
  void reread_index();
  void reread_trash();
  Parsed parse_for_listing(const std::string& id, std::string_view text) const;

  std::uint64_t listing_ = 0;  // counts listings, to prune the parse cache
  DiskCopy<Index> index_disk_;
  DiskCopy<TrashIndex> trash_disk_;
  // Whether the trash map was last read successfully from disk under the lock.
  bool trash_fresh_ = false;
};

}  // namespace store
