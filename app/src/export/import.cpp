#include <sys/stat.h>

#include <unordered_map>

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

namespace {

// What a Markdown file becomes: a Markdown document of the library, its front matter kept.
store::Result<store::ImportEntry> markdown_entry(const fs::path& path, uint64_t* unstored) {
  auto bytes = store::read_bounded(path, MARKDOWN_LIMIT);
  if (!bytes) return std::move(bytes).error();
  std::string text = store::lossy_utf8(*bytes);
  std::string_view body = text;
  while (body.starts_with("\xEF\xBB\xBF")) body.remove_prefix(3);

  store::ImportEntry e;
  // Addresses stay as the file wrote them; only the pictures that get stored change theirs.
  e.doc = markdown::parse_file(body, title_of(path));
  const uint64_t kept =
      store_pictures(e.doc.blocks, path.has_parent_path() ? std::optional<fs::path>(path.parent_path()) : std::nullopt);
  if (unstored) *unstored += kept;
  if (e.doc.blocks.empty()) e.doc.blocks.push_back(model::Block::paragraph(""));
  e.markdown = true;
  e.front = std::string(markdown::front_matter(body).first);
  return e;
}

store::Result<store::ImportEntry> native_entry(const fs::path& path) {
  auto bytes = store::read_bounded(path, MARKDOWN_LIMIT);
  if (!bytes) return std::move(bytes).error();
  if (!store::valid_utf8(*bytes)) return store::Error{"stream did not contain valid UTF-8"};
  auto doc = docxml::parse(*bytes);
  if (!doc) return store::Error{doc.error()};
  store::ImportEntry e;
  e.doc = std::move(*doc);
  return e;
}

// What one file of a file import becomes, by its extension.
store::Result<store::ImportEntry> file_entry(const fs::path& path, uint64_t* unstored) {
  const std::string ext = lower_ext(path);
  if (is_markdown_path(path)) return markdown_entry(path, unstored);
  if (ext == "txt" || ext == "mark") {
    auto doc = markdown_document(path, unstored);
    if (!doc) return std::move(doc).error();
    store::ImportEntry e;
    e.doc = std::move(*doc);
    return e;
  }
  if (ext == "xml") return native_entry(path);
  return store::Error{"unsupported"};
}

bool stopped(const ImportControl& control) { return control.stop && control.stop->load(std::memory_order_relaxed); }

void settled(const ImportControl& control) {
  if (control.done) control.done->fetch_add(1, std::memory_order_relaxed);
}

// One entry to make: a scanned folder, or a file that goes into the folder made before it.
struct Job {
  std::string id;
  std::optional<std::string> parent;
  const Scanned* folder = nullptr;
  const fs::path* file = nullptr;
};

// The folder and everything below it, in the order they are made: sub-folders first, then
// files; every folder with the id its contents name.
void plan_tree(const Scanned& node, const std::optional<std::string>& parent, std::vector<Job>& jobs) {
  jobs.push_back(Job{store::new_id(), parent, &node, nullptr});
  const std::string here = jobs.back().id;
  for (const Scanned& sub : node.folders) plan_tree(sub, here, jobs);
  for (const fs::path& file : node.files) jobs.push_back(Job{store::new_id(), here, nullptr, &file});
}

// Makes the planned tree; what the top folder became.
std::optional<std::string> make_tree(store::Store& store, const std::vector<Job>& jobs, uint64_t& failures,
                                     uint64_t* unstored, const ImportControl& control) {
  if (jobs.empty()) return std::nullopt;
  std::unordered_map<std::string, const Job*> by_id;
  for (const Job& j : jobs) by_id.emplace(j.id, &j);
  size_t at = 0;
  std::optional<std::string> top;
  store.import_entries(
      [&]() -> std::optional<store::ImportEntry> {
        while (at < jobs.size() && !stopped(control)) {
          const Job& j = jobs[at++];
          store::Result<store::ImportEntry> e = store::Error{""};
          if (j.folder) {
            store::ImportEntry folder;
            folder.folder = j.folder->name;
            e = std::move(folder);
          } else {
            e = is_markdown_path(*j.file) ? markdown_entry(*j.file, unstored) : native_entry(*j.file);
          }
          if (!e) {
            failures += 1;
            settled(control);
            continue;
          }
          e->id = j.id;
          e->parent = j.parent;
          return std::move(*e);
        }
        return std::nullopt;
      },
      [&](const std::string& id, const store::Status& made) {
        const Job& j = *by_id.at(id);
        if (j.folder) {
          if (made && &j == &jobs.front()) top = id;
          return;
        }
        if (!made) failures += 1;
        settled(control);
      });
  // What was never handed over (stopped) counts as not imported.
  for (; at < jobs.size(); ++at)
    if (jobs[at].file) failures += 1;
  return top;
}

}  // namespace

store::Result<std::string> import_markdown(store::Store& store, const fs::path& path,
                                           const std::optional<std::string>& parent, uint64_t* unstored) {
  auto e = markdown_entry(path, unstored);
  if (!e) return std::move(e).error();
  return under(store, store.create_markdown(e->doc, e->front), parent);
}

FilesOutcome import_files(store::Store& store, const std::vector<fs::path>& paths,
                          const std::optional<std::string>& parent, const ImportControl& control) {
  FilesOutcome out;
  auto recorder = store.track_file_changes();
  // Whole or not at all: an import cut short is taken out again when the library next opens.
  if (auto whole = store.begin_import(); !whole) {
    out.failed = true;
    return out;
  }
  size_t at = 0;
  store.import_entries(
      [&]() -> std::optional<store::ImportEntry> {
        while (at < paths.size() && !stopped(control)) {
          auto e = file_entry(paths[at++], &out.unstored);
          if (!e) {
            out.failed = true;
            settled(control);
            continue;
          }
          e->id = store::new_id();
          e->parent = parent;
          return std::move(*e);
        }
        return std::nullopt;
      },
      [&](const std::string& id, const store::Status& made) {
        if (made)
          out.last = id;
        else
          out.failed = true;
        settled(control);
      });
  if (stopped(control)) {
    // Left for the library to take back whole when it next opens.
    out.stopped = true;
    out.failed = out.failed || at < paths.size();
    return out;
  }
  store.end_import();
  out.changes = store::file_history::FileChanges::take(std::move(recorder));
  return out;
}

std::optional<std::string> import_tree(store::Store& store, const Scanned& node,
                                       const std::optional<std::string>& parent, uint64_t& failures,
                                       uint64_t* unstored) {
  std::vector<Job> jobs;
  plan_tree(node, parent, jobs);
  return make_tree(store, jobs, failures, unstored, {});
}

FolderOutcome import_scanned(store::Store& store, const Scanned& tree, const std::optional<std::string>& parent,
                             const ImportControl& control) {
  FolderOutcome out;
  auto recorder = store.track_file_changes();
  // Whole or not at all: an import cut short is taken out again when the library next opens.
  if (auto whole = store.begin_import(); !whole) {
    out.failures = tree.count;
    return out;
  }
  std::vector<Job> jobs;
  plan_tree(tree, parent, jobs);
  out.top = make_tree(store, jobs, out.failures, &out.unstored, control);
  if (stopped(control)) {
    // Left for the library to take back whole when it next opens.
    out.stopped = true;
    return out;
  }
  store.end_import();
  out.changes = store::file_history::FileChanges::take(std::move(recorder));
  return out;
}

}  // namespace transfer
