#include <unicode/locid.h>
#include <unicode/unistr.h>

#include <algorithm>

#include "base/utf8.h"
#include "editor/media/images.h"
#include "export/transfer.h"
#include "store/files.h"

namespace transfer {

namespace {

std::string lower_ascii(std::string s) {
  for (char& c : s)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  return s;
}

std::string extension_of(const fs::path& path) {
  std::string ext = path.extension().string();
  if (!ext.empty()) ext.erase(0, 1);
  if (!store::valid_utf8(ext)) return "";
  return lower_ascii(std::move(ext));
}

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

std::optional<Scanned> scan_folder(const fs::path& path, size_t depth) {
  fs::path last = path.filename();
  if (last.empty()) last = path.parent_path().filename();  // "notes/" names "notes"
  if (last.empty() || last == "." || last == "..") return std::nullopt;
  Scanned node;
  node.name = store::lossy_utf8(last.native());
  if (depth > SCAN_DEPTH_LIMIT) return node;

  std::error_code ec;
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
    items.push_back({sort_key(name), std::move(name), it->path()});
  }
  std::stable_sort(items.begin(), items.end(), [](const Item& a, const Item& b) { return a.key < b.key; });

  for (const Item& item : items) {
    std::error_code type_ec;
    const fs::file_status st = fs::symlink_status(item.path, type_ec);
    if (type_ec) continue;
    if (!item.name.empty() && item.name.front() == '.') continue;
    if (fs::is_symlink(st)) continue;
    if (fs::is_directory(st)) {
      if (item.name == "target" || item.name == "node_modules") continue;
      auto sub = scan_folder(item.path, depth + 1);
      if (sub && sub->count > 0) {
        node.count += sub->count;
        node.folders.push_back(std::move(*sub));
      }
    } else if (fs::is_regular_file(st) && is_usable_name(item.path)) {
      // Only regular files: a pipe or device named like a document is never read.
      node.files.push_back(item.path);
      node.count += 1;
    }
    if (node.count > FOLDER_FILE_LIMIT) break;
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
  if (unstored) *unstored += kept;
  doc.blocks = std::move(blocks);
  if (doc.blocks.empty()) doc.blocks.push_back(model::Block::paragraph(""));
  return doc;
}

}  // namespace transfer
