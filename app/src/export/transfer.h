#pragma once
// Moving documents in and out of the library: the folder scan and the reading of Markdown
// and plain-text files, the import of files and folder trees through a store, and the
// Markdown export with its copied images and attachments. Nothing here uses a window; the
// window's import and export commands (export/commands.h) run these and show the outcome.
#include <atomic>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <system_error>
#include <vector>

#include "markdown/markdown.h"
#include "model/model.h"
#include "store/store.h"

namespace transfer {

namespace fs = std::filesystem;

inline constexpr uint64_t MARKDOWN_LIMIT = 33'554'432;    // one imported file
inline constexpr uint64_t COPY_LIMIT = 268'435'456;       // one exported image or attachment
inline constexpr size_t FOLDER_FILE_LIMIT = 2'000;        // usable files of one folder import
inline constexpr size_t SCAN_DEPTH_LIMIT = 32;            // deeper folders are not read

// One folder of a scanned tree.
struct Scanned {
  std::string name;              // the folder's own name (invalid UTF-8 replaced)
  std::vector<Scanned> folders;  // kept sub-folders (each holds a usable file somewhere)
  std::vector<fs::path> files;   // usable files directly inside
  size_t count = 0;              // usable files here and below; above the limit when cut off
};

// The file name without its last extension, white space trimmed; empty when not UTF-8.
std::string title_of(const fs::path& path);
// "md", "markdown" or "mdown", ASCII letter case ignored.
bool is_markdown_path(const fs::path& path);
// A regular file that the folder import takes: Markdown, or the extension "xml" in any case.
bool is_usable_name(const fs::path& path);

// Scans a folder tree: hidden entries, symbolic links and the folders "target" and
// "node_modules" are skipped; entries sort by their lower-cased names; once more than
// FOLDER_FILE_LIMIT files are counted the rest is only counted (the files kept are then not
// all there are, and the tree is not to be imported). None when the path has no last component
// or the folder cannot be listed.
std::optional<Scanned> scan_folder(const fs::path& path, size_t depth = 0);

// Reads a Markdown or plain-text file into a new native document titled after the file,
// without a leading level-1 heading equal to that title, with its images stored in the
// library (store_pictures; the pictures kept unstored are added to `unstored` when given).
// Reads at most MARKDOWN_LIMIT bytes; only a read error fails.
store::Result<model::Document> markdown_document(const fs::path& path, uint64_t* unstored = nullptr);

// Stores the pictures of imported blocks (children and table cells too) in the library, as
// pasted ones are: data addresses and files on this computer, relative addresses read from
// `base`, the imported file's folder. A picture that cannot be stored (its file missing, or
// no picture this program takes) keeps its address as written and its caption, so that it
// shows as broken and the address says what was meant. Returns how many pictures stayed so.
uint64_t store_pictures(std::vector<model::Block>& blocks, const std::optional<std::filesystem::path>& base = std::nullopt);
// The same for a Markdown file opened where it lies, whose picture addresses were read against its
// folder: those become again what the file writes, so that a picture not stored keeps its
// address as written, as an import of the file keeps it.
uint64_t store_local_pictures(std::vector<model::Block>& blocks, const std::filesystem::path& folder);

// Image sources made absolute against the file's folder; "%" escapes decoded.
using markdown::percent_decode;
using markdown::resolve_images;

// ---- import through a store (the workspace passes a writer copy) ----

// What the window knows of an import running on another thread: `done` counts the files
// settled (made or not), and once `stop` is set nothing more is made; the import's record of
// intent then stays, so that the library takes back what it made, whole, when it next opens.
struct ImportControl {
  std::atomic<size_t>* done = nullptr;
  const std::atomic<bool>* stop = nullptr;
};

// One Markdown file in as a Markdown-backed library document, under the parent folder;
// the pictures it kept unstored (store_pictures) are added to `unstored` when given.
store::Result<std::string> import_markdown(store::Store& store, const fs::path& path,
                                           const std::optional<std::string>& parent,
                                           uint64_t* unstored = nullptr);

struct FilesOutcome {
  std::optional<std::string> last;  // the last path imported
  bool failed = false;              // some path failed
  uint64_t unstored = 0;            // pictures kept with their address, not stored
  std::vector<store::file_history::FileDelta> changes;
  bool stopped = false;  // stopped before its end, to be taken back
};
// Markdown (also ".txt" and ".mark") and native document files, in the order given, whole or
// not at all (Store::begin_import).
FilesOutcome import_files(store::Store& store, const std::vector<fs::path>& paths,
                          const std::optional<std::string>& parent, const ImportControl& control = {});

// Creates one scanned folder and everything below it (sub-folders first, then files);
// adds the files that failed to `failures` and the pictures kept unstored to `unstored`
// when given. None when the folder itself cannot be made.
std::optional<std::string> import_tree(store::Store& store, const Scanned& node,
                                       const std::optional<std::string>& parent, uint64_t& failures,
                                       uint64_t* unstored = nullptr);

struct FolderOutcome {
  std::optional<std::string> top;  // the folder made for the chosen folder
  uint64_t failures = 0;
  uint64_t unstored = 0;  // pictures kept with their address, not stored
  std::vector<store::file_history::FileDelta> changes;
  bool stopped = false;  // stopped before its end, to be taken back
};
// The folder tree, whole or not at all (Store::begin_import).
FolderOutcome import_scanned(store::Store& store, const Scanned& tree, const std::optional<std::string>& parent,
                             const ImportControl& control = {});

// ---- Markdown export ----

// The file-name stem of a document: its display title with "/", ":" and "\" made "_".
std::string file_name(const model::Document& doc);

struct ExportOutcome {
  bool failed = false;      // the Markdown file, or a copy's folder, could not be written
  uint64_t not_copied = 0;  // images and attachments left out or not copied
};
// Writes the document as Markdown at `target`, and with `all_content` its library images
// and attachments into "<stem>.assets" beside it; every file is replaced atomically. A
// Markdown file that cannot be written leaves an existing one unchanged and copies nothing;
// a copy's folder that cannot be made ends the export there.
ExportOutcome export_markdown_to(const model::Document& doc, const std::vector<std::string>& sub_pages,
                                 bool all_content, const fs::path& target);

}  // namespace transfer
