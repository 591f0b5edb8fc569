// Creating, importing and renaming documents.

#include <sys/stat.h>

#include "docxml/docxml.h"
#include "markdown/text.h"
#include "store/asset_paths.h"
#include "store/store.h"
#include "store/text_util.h"
#include "store/rooted.h"

namespace store {

// Adds documents to the store, from a default document, a parsed file or an outside Markdown file,
// and renames them. Changes to the index are made under the lock from begin_write(). create() and
// import() both end in create_from(), which writes through save_now(), while create_markdown() and
// open_local() build the index entry themselves and take it out again if saving fails. An outside
// file is one whose entry has a path; opening or renaming it is not recorded as a file change.
Result<std::pair<std::string, model::Document>> Store::create() {
  model::Document doc = model::Document::make_default();
  auto id = create_from(doc);
  if (!id) return std::move(id).error();
  return std::pair<std::string, model::Document>(std::move(*id), std::move(doc));
}

Result<std::string> Store::create_from(const model::Document& doc) {
  std::string id = new_id();
  auto lock = begin_write();
  if (!lock) return std::move(lock).error();
  if (auto st = note_created(id); !st) return std::move(st).error();
  auto saved = save_now(id, doc);
  if (!saved) return std::move(saved).error();
  // With no state before, the change is recorded as a creation.
  record_file_change(id, std::nullopt);
  return id;
}

Result<std::string> Store::create_markdown(const model::Document& doc, std::string_view prefix) {
  std::string id = new_id();
  auto lock = begin_write();
  if (!lock) return std::move(lock).error();
  if (auto st = require_markdown_format(root); !st) return std::move(st).error();
  if (auto st = note_created(id); !st) return std::move(st).error();
  Meta rec = Meta::fresh(now());
  rec.markdown = true;
  rec.name = std::string(detail::trim(doc.title.text));
  // The entry must be in the index before path() is asked: without one marked as Markdown, a new
  // id would get the .xml name.
  index[id] = rec;
  auto disk = assets_on_disk(doc, root);
  std::string text = std::string(prefix) + markdown::write_file(disk ? *disk : doc, "", std::nullopt);
  Status st = rooted::write(root, path(id), text);
  if (st) st = save_index();
  if (!st) {
    index.erase(id);
    return std::move(st).error();
  }
  record_file_change(id, std::nullopt);
  return id;
}

// The source is only read: the document gets a new id and a file of its own, so later saves leave
// the source alone.
Result<std::string> Store::import(const fs::path& file) {
  auto text = read_text(file, Links::Follow);
  if (!text) return std::move(text).error();
  auto doc = docxml::parse(*text);
  if (!doc) return Error{doc.error()};
  return create_from(*doc);
}

Result<std::string> Store::open_local(const fs::path& file) {
  std::error_code ec;
  // One file may be named in several ways, through links or "..": the canonical path lets the
  // search below find its entry whichever was used. A missing file fails here.
  fs::path canon = fs::canonical(file, ec);
  if (ec) return file_error(file, ec.value());
  struct stat st;
  if (::stat(canon.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) return Error{std::string(msg::kNoSuchFile.chinese)};
  auto lock = begin_write();
  if (!lock) return std::move(lock).error();
  std::string text = lossy_utf8(canon.native());
  // Chosen by the person on this computer: from now on read, written and renamed.
  if (auto aside = chosen_.add(text)) warn(msg::kChosenSetAside, {aside->native()});
  // A file opened before keeps its id; only its time of opening changes.
  for (auto& [id, meta] : index) {
    if (meta.path != text) continue;
    meta.opened = now();
    if (auto saved = save_index(); !saved) return std::move(saved).error();
    list_cache.erase(id);
    return id;
  }
  if (auto raised = require_markdown_format(root); !raised) return std::move(raised).error();
  std::string id = new_id();
  Meta rec = Meta::fresh(now());
  rec.opened = rec.created;
  rec.markdown = true;
  rec.path = text;
  index[id] = rec;
  if (auto saved = save_index(); !saved) {
    index.erase(id);
    return std::move(saved).error();
  }
  return id;
}

// Gives the path even when the file is not reachable now, where path() gives an empty one.
std::optional<fs::path> Store::local_path(const std::string& id) const {
  auto it = index.find(id);
  if (it == index.end() || !it->second.path) return std::nullopt;
  return fs::path(*it->second.path);
}

// Goes by the index alone; markdown_file() also accepts a .md file the index does not know yet.
bool Store::is_markdown(const std::string& id) const {
  auto it = index.find(id);
  return it != index.end() && it->second.markdown;
}

std::string Store::front_matter_of(const std::string& id) const {
  if (!is_markdown(id) || !valid_id(id)) return {};
  auto text = local_path(id) ? read_text(path(id), Links::Follow) : rooted::read(root, path(id), true);
  if (!text) return {};
  return std::string(markdown::front_matter(markdown::text::skip_boms(*text)).first);
}

Result<Meta> Store::rename(const std::string& id, std::string_view title) {
  auto lock = begin_write();
  if (!lock) return std::move(lock).error();
  // Taken before anything changes, since record_file_change() reads the later state itself.
  auto before = file_state(id);
  auto it = index.find(id);
  if (it != index.end() && it->second.folder) {
    Index kept = index;
    it->second.folder = std::string(title);
    it->second.modified = now();
    Meta copy = it->second;
    if (auto st = save_index(); !st) {
      index = std::move(kept);
      return std::move(st).error();
    }
    record_file_change(id, before);
    return copy;
  }
  if (it != index.end() && it->second.markdown) {
    // For an outside file this renames the file: "..a/b" turns notes.md into a_b.md. If that name
    // is taken the file keeps its old one, and this still succeeds.
    if (auto st = retitle_markdown(id, title); !st) return std::move(st).error();
    Meta& rec = index.at(id);
    rec.modified = now();
    Meta copy = rec;
    if (auto st = save_index(); !st) return std::move(st).error();
    if (!copy.path) record_file_change(id, before);
    return copy;
  }
  auto read = document_read(id).run();
  if (!read) return std::move(read).error();
  // The new title goes into the document as this program last read or wrote it: a file
  // changed elsewhere since is refused whatever title it holds, or the save below, finding
  // the file already as it would write it, would take the change for this program's own.
  if (auto remembered = loaded.find(id); remembered && !remembered->is(read->text)) return Error{kConflictLocal};
  read->doc.title = model::RichText::plain(title);
  // save_now() takes no lock of its own; the one held here covers both the read and the write.
  auto saved = save_now(id, read->doc);
  if (!saved) return std::move(saved).error();
  record_file_change(id, before);
  return saved;
}

}  // namespace store
