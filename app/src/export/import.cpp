#include <sys/stat.h>

#include "docxml/docxml.h"
#include "editor/media/images.h"
#include "export/transfer.h"
#include "store/files.h"

namespace transfer {

namespace {

std::string lower_ext(const fs::path& path) {
  std::string ext = path.extension().string();
  if (!ext.empty()) ext.erase(0, 1);
  if (!store::valid_utf8(ext)) return "";
  for (char& c : ext)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  return ext;
}

// A native document file, read within the same bound as Markdown.
store::Result<std::string> import_native(store::Store& store, const fs::path& path) {
  auto bytes = store::read_bounded(path, MARKDOWN_LIMIT);
  if (!bytes) return std::move(bytes).error();
  if (!store::valid_utf8(*bytes)) return store::Error{"stream did not contain valid UTF-8"};
  auto doc = docxml::parse(*bytes);
  if (!doc) return store::Error{doc.error()};
  return store.create_from(*doc);
}

store::Result<std::string> under(store::Store& store, store::Result<std::string> made,
                                 const std::optional<std::string>& parent) {
  if (!made || !parent) return made;
  if (auto moved = store.set_parent(*made, parent); !moved) return std::move(moved).error();
  return made;
}

// The file a picture's address names on this computer: an absolute path, a file URL, or a
// path relative to the imported file's folder ("%" escapes decoded); none for other addresses.
std::optional<fs::path> picture_file(const std::string& src, const std::optional<fs::path>& base) {
  if (src.starts_with("file://")) return fs::path(markdown::percent_decode(src.substr(7)));
  if (src.find("://") != std::string::npos) return std::nullopt;
  if (src.starts_with("/")) return fs::path(src);
  if (!base) return std::nullopt;
  return *base / fs::path(markdown::percent_decode(src));
}

// Stores one picture; false when it stays with its address, which is then kept as written.
bool store_picture(model::BlockKind::Image& img, const std::optional<fs::path>& base) {
  const std::string& src = img.src;
  if (src.empty() || src.starts_with("http://") || src.starts_with("https://")) return true;
  std::optional<std::string> stored;
  if (src.starts_with("data:")) {
    model::BlockKind::Image only;
    only.src_key = img.src_key;
    only.src = src;
    model::Block b{model::BlockKind(std::move(only))};
    if (editor::image::localize_pasted_images(b)) stored = b.kind.get_if<model::BlockKind::Image>()->src;
  } else if (std::optional<fs::path> file = picture_file(src, base)) {
    // A missing file is not looked for further: its address is what brings it back.
    struct stat st;
    if (::stat(file->c_str(), &st) == 0 && S_ISREG(st.st_mode))
      if (auto block = editor::image::image_block_from_file(file->string()))
        stored = block->kind.get_if<model::BlockKind::Image>()->src;
  } else {
    return true;  // nothing this computer holds: a relative address without a folder
  }
  if (!stored) return false;
  img.src_key = "src";
  img.src = std::move(*stored);
  return true;
}

uint64_t store_in(std::vector<model::Block>& blocks, const std::optional<fs::path>& base, int depth) {
  uint64_t kept = 0;
  if (depth > 512) return kept;  // readers bound nesting far below this
  for (model::Block& b : blocks) {
    if (auto* img = b.kind.get_if<model::BlockKind::Image>(); img && !store_picture(*img, base)) ++kept;
    if (auto* t = b.kind.get_if<model::Table>())
      for (auto& row : t->rows)
        for (auto& cell : row) kept += store_in(cell.blocks, base, depth + 1);
    kept += store_in(b.children, base, depth + 1);
  }
  return kept;
}

}  // namespace

uint64_t store_pictures(std::vector<model::Block>& blocks, const std::optional<fs::path>& base) {
  return store_in(blocks, base, 0);
}

namespace {

// Addresses read relative to `folder` (its path and a "/" before them) back as the file wrote them.
void as_written(std::vector<model::Block>& blocks, const std::string& folder, int depth) {
  if (depth > 512) return;
  for (model::Block& b : blocks) {
    if (auto* img = b.kind.get_if<model::BlockKind::Image>(); img && img->src.starts_with(folder))
      img->src.erase(0, folder.size());
    if (auto* t = b.kind.get_if<model::Table>())
      for (auto& row : t->rows)
        for (auto& cell : row) as_written(cell.blocks, folder, depth + 1);
    as_written(b.children, folder, depth + 1);
  }
}

}  // namespace

uint64_t store_local_pictures(std::vector<model::Block>& blocks, const fs::path& folder) {
  as_written(blocks, (folder / "").string(), 0);
  return store_in(blocks, folder, 0);
}

store::Result<std::string> import_markdown(store::Store& store, const fs::path& path,
                                           const std::optional<std::string>& parent, uint64_t* unstored) {
  auto bytes = store::read_bounded(path, MARKDOWN_LIMIT);
  if (!bytes) return std::move(bytes).error();
  std::string text = store::lossy_utf8(*bytes);
  std::string_view body = text;
  while (body.starts_with("\xEF\xBB\xBF")) body.remove_prefix(3);

  // Addresses stay as the file wrote them; only the pictures that get stored change theirs.
  model::Document doc = markdown::parse_file(body, title_of(path));
  const uint64_t kept =
      store_pictures(doc.blocks, path.has_parent_path() ? std::optional<fs::path>(path.parent_path()) : std::nullopt);
  if (unstored) *unstored += kept;
  if (doc.blocks.empty()) doc.blocks.push_back(model::Block::paragraph(""));
  const std::string front(markdown::front_matter(body).first);
  return under(store, store.create_markdown(doc, front), parent);
}

FilesOutcome import_files(store::Store& store, const std::vector<fs::path>& paths,
                          const std::optional<std::string>& parent) {
  FilesOutcome out;
  auto recorder = store.track_file_changes();
  for (const fs::path& path : paths) {
    const std::string ext = lower_ext(path);
    store::Result<std::string> made = store::Error{"unsupported"};
    if (is_markdown_path(path)) {
      made = import_markdown(store, path, parent, &out.unstored);
    } else if (ext == "txt" || ext == "mark") {
      auto doc = markdown_document(path, &out.unstored);
      made = doc ? under(store, store.create_from(*doc), parent) : store::Result<std::string>(std::move(doc).error());
    } else if (ext == "xml") {
      made = under(store, import_native(store, path), parent);
    }
    if (made)
      out.last = *made;
    else
      out.failed = true;
  }
  out.changes = store::file_history::FileChanges::take(std::move(recorder));
  return out;
}

std::optional<std::string> import_tree(store::Store& store, const Scanned& node,
                                       const std::optional<std::string>& parent, uint64_t& failures,
                                       uint64_t* unstored) {
  auto folder = store.create_folder(node.name, parent);
  if (!folder) {
    failures += node.count;
    return std::nullopt;
  }
  const std::optional<std::string> here = *folder;
  for (const Scanned& sub : node.folders) import_tree(store, sub, here, failures, unstored);
  for (const fs::path& file : node.files) {
    auto made = is_markdown_path(file) ? import_markdown(store, file, here, unstored)
                                       : under(store, import_native(store, file), here);
    if (!made) failures += 1;
  }
  return *folder;
}

FolderOutcome import_scanned(store::Store& store, const Scanned& tree, const std::optional<std::string>& parent) {
  FolderOutcome out;
  auto recorder = store.track_file_changes();
  // Whole or not at all: an import cut short is taken out again when the library next opens.
  if (auto whole = store.begin_import(); !whole) {
    out.failures = tree.count;
    return out;
  }
  out.top = import_tree(store, tree, parent, out.failures, &out.unstored);
  store.end_import();
  out.changes = store::file_history::FileChanges::take(std::move(recorder));
  return out;
}

}  // namespace transfer
