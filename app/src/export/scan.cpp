/*
 * Scans a folder for files to import, and turns one Markdown file into a document. scan_folder
 * lists and sorts the entries, asks kind_of about each and calls itself for sub-folders; once a
 * folder's count is over the limit, count_usable walks its remaining sub-folders without building
 * nodes. Both walks share kind_of and the depth limit, so they count by the same rules.
 * markdown_document works apart from the scan: it reads, parses, drops a repeated title and then
 * stores the pictures.
 */
#include <unicode/locid.h>
#include <unicode/unistr.h>

#include <algorithm>

#include "base/utf8.h"
#include "editor/media/images.h"
#include "export/transfer.h"
#include "store/files.h"

namespace transfer {

namespace {

// Changes only the bytes A to Z; the bytes of multi-byte UTF-8 characters lie outside that range
// and stay as they are.
std::string lower_ascii(std::string s) {
  for (char& c : s)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  return s;
}

// Gives "md" for "a.MD", and an empty string for "a", "a." and ".md", since std::filesystem counts
// a leading dot as part of the stem.
std::string extension_of(const fs::path& path) {
  std::string ext = path.extension().string();
  if (!ext.empty()) ext.erase(0, 1);
  if (!store::valid_utf8(ext)) return "";
  return lower_ascii(std::move(ext));
}

// The root locale keeps the order the same whatever the user's language.
std::string sort_key(const std::string& name) {
  std::string out;
  icu::UnicodeString::fromUTF8(name).toLower(icu::Locale::getRoot()).toUTF8String(out);
  return out;
}

constexpr std::string_view BOM = "\xEF\xBB\xBF";

}  // namespace

std::string title_of(const fs::path& path) {
  const std::string stem = path.stem().native();
  return store::valid_utf8(stem) ? std::string(ui::utf8::trim_white(stem)) : std::string();
}

bool is_markdown_path(const fs::path& path) {
  const std::string ext = extension_of(path);
  return ext == "md" || ext == "markdown" || ext == "mdown";
}

bool is_usable_name(const fs::path& path) { return is_markdown_path(path) || extension_of(path) == "xml"; }

namespace {

enum class Kind { Skip, Folder, File };

// What the folder import makes of one entry: hidden entries, links and the folders "target"
// and "node_modules" are skipped, and of files only regular ones it takes (a pipe or device
// named like a document is never read).
Kind kind_of(const std::string& name, const fs::path& path, const fs::file_status& st) {
  if (!name.empty() && name.front() == '.') return Kind::Skip;
  if (fs::is_symlink(st)) return Kind::Skip;
  if (fs::is_directory(st)) return name == "target" || name == "node_modules" ? Kind::Skip : Kind::Folder;
  if (fs::is_regular_file(st) && is_usable_name(path)) return Kind::File;
  return Kind::Skip;
}

// How many files scan_folder would take below `path`, counted only.
size_t count_usable(const fs::path& path, size_t depth) {
  if (depth > SCAN_DEPTH_LIMIT) return 0;
  std::error_code ec;
  fs::directory_iterator it(path, fs::directory_options::skip_permission_denied, ec);
  if (ec) return 0;
  size_t n = 0;
  for (; it != fs::directory_iterator(); it.increment(ec)) {
    if (ec) break;
    std::error_code type_ec;
    const fs::file_status st = fs::symlink_status(it->path(), type_ec);
    if (type_ec) continue;
    const Kind kind = kind_of(store::lossy_utf8(it->path().filename().native()), it->path(), st);
    if (kind == Kind::Folder) n += count_usable(it->path(), depth + 1);
    if (kind == Kind::File) ++n;
  }
  return n;
}

}  // namespace

std::optional<Scanned> scan_folder(const fs::path& path, size_t depth) {
  fs::path last = path.filename();
  if (last.empty()) last = path.parent_path().filename();  // "notes/" names "notes"
  if (last.empty() || last == "." || last == "..") return std::nullopt;
  Scanned node;
  node.name = store::lossy_utf8(last.native());
  // This node has a count of 0, so the caller one level up drops it: depth 32 is the last one
  // read.
  if (depth > SCAN_DEPTH_LIMIT) return node;

  std::error_code ec;
  // With this option a folder that may not be read gives an empty listing instead of an error, so
  // it ends as a node with no files.
  fs::directory_iterator it(path, fs::directory_options::skip_permission_denied, ec);
  if (ec) return std::nullopt;
  struct Item {
    std::string key;
    std::string name;
    fs::path path;
  };
  std::vector<Item> items;
  for (; it != fs::directory_iterator(); it.increment(ec)) {
    if (ec) break;
    std::string name = store::lossy_utf8(it->path().filename().native());
    // A braced list is evaluated from left to right, so the key is made before `name` is moved
    // away.
    items.push_back({sort_key(name), std::move(name), it->path()});
  }
  std::stable_sort(items.begin(), items.end(), [](const Item& a, const Item& b) { return a.key < b.key; });

  for (const Item& item : items) {
    std::error_code type_ec;
    // Looks at the entry itself, not at what a link points to; otherwise kind_of would never see a
    // link, and a link to a folder above could lead the walk round in a loop.
    const fs::file_status st = fs::symlink_status(item.path, type_ec);
    if (type_ec) continue;
    switch (kind_of(item.name, item.path, st)) {
      case Kind::Skip:
        break;
      // A sub-folder counts from 0 on its own: with 1999 files counted here, one holding 5 is
      // still scanned in full and brings the count to 2004; the next sub-folder is then only
      // counted.
      case Kind::Folder:
        // Past the limit the rest is only counted, so the refusal can say how many there are.
        if (node.count > FOLDER_FILE_LIMIT) {
          node.count += count_usable(item.path, depth + 1);
        } else if (auto sub = scan_folder(item.path, depth + 1); sub && sub->count > 0) {
          node.count += sub->count;
          node.folders.push_back(std::move(*sub));
        }
        break;
      case Kind::File:
        // File 2001 is counted but not kept, which is what puts the count above the limit.
        if (node.count < FOLDER_FILE_LIMIT) node.files.push_back(item.path);
        node.count += 1;
        break;
    }
  }
  return node;
}

store::Result<model::Document> markdown_document(const fs::path& path, uint64_t* unstored) {
  auto bytes = store::read_bounded(path, MARKDOWN_LIMIT);
  if (!bytes) return std::move(bytes).error();
  std::string text = store::lossy_utf8(*bytes);
  std::string_view body = text;
  while (body.starts_with(BOM)) body.remove_prefix(BOM.size());

  const std::string title = title_of(path);

  paste::MdOptions options;
  options.file_mode = true;
  std::vector<model::Block> blocks = paste::markdown_to_blocks(body, options);
  // For "Plan.md" a leading "# Plan" is dropped, while "# plan" or "## Plan" stays.
  if (!blocks.empty()) {
    const model::Block& first = blocks.front();
    const auto* heading = first.kind.get_if<model::BlockKind::Heading>();
    if (heading && heading->level == 1 && ui::utf8::trim_white(first.text.text) == title) blocks.erase(blocks.begin());
  }
  model::Document doc;
  doc.title = model::RichText::plain(title);
  // Addresses stay as the file wrote them; only the pictures that get stored change theirs.
  const uint64_t kept =
      store_pictures(blocks, path.has_parent_path() ? std::optional<fs::path>(path.parent_path()) : std::nullopt);
  // Added, not assigned, so that one counter can run over several files.
  if (unstored) *unstored += kept;
  doc.blocks = std::move(blocks);
  if (doc.blocks.empty()) doc.blocks.push_back(model::Block::paragraph(""));
  return doc;
}

}  // namespace transfer
