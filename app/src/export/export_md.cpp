#include "base/library_files.h"
#include "base/localize.h"
#include "export/transfer.h"
#include "markdown/text.h"
#include "store/files.h"
#include "store/confined.h"
#include "store/paths.h"
#include "store/store.h"

namespace transfer {

namespace {

// A copy's place relative to the Markdown file must stay below its folder.
bool stays_below(const fs::path& rel) {
  if (rel.empty() || rel.is_absolute()) return false;
  for (const fs::path& part : rel)
    if (part == "..") return false;
  return true;
}

// A document that opens with a level-1 heading saying its title (a Markdown file read as it was
// written, its title taken from the file name) has that heading as its title line already.
bool opens_with_title(const model::Document& doc) {
  if (doc.blocks.empty()) return false;
  const model::Block& first = doc.blocks.front();
  const auto* heading = first.kind.get_if<model::BlockKind::Heading>();
  const std::string_view title = markdown::text::trim(doc.title.text);
  return heading && heading->level == 1 && !title.empty() && markdown::text::trim(first.text.text) == title;
}

}  // namespace

std::string file_name(const model::Document& doc) {
  std::string name = settings::display_title(doc.title.text);
  for (char& c : name)
    if (c == '/' || c == ':' || c == '\\') c = '_';
  return name;
}

ExportOutcome export_markdown_to(const model::Document& doc, const std::vector<std::string>& sub_pages,
                                 bool all_content, const fs::path& target) {
  ExportOutcome out;
  const std::string stem_text = target.stem().native();
  const std::string stem = !stem_text.empty() && store::valid_utf8(stem_text) ? stem_text : "doc";

  markdown::Setup setup;
  setup.sub_pages = sub_pages;
  if (all_content) setup.assets = stem + ".assets";
  markdown::Export written;
  if (opens_with_title(doc)) {
    model::Document untitled = doc;  // the writer then leaves out its own title line
    untitled.title = model::RichText{};
    written = markdown::export_md(untitled, setup);
  } else {
    written = markdown::export_md(doc, setup);
  }

  // The Markdown file where the person chose it, from its folder's descriptor; the copies
  // below that folder, no link followed on the way; the library's files read from the
  // library's root, never through a link.
  auto chosen = store::Confined::chosen(target);
  if (!chosen || !chosen->folder.write(chosen->name, written.text)) {
    out.failed = true;
    return out;
  }
  out.not_copied = written.skipped;
  const store::Confined& folder = chosen->folder;
  const fs::path root = store::Store::root_dir();
  auto library = library_files::open(root);
  for (const auto& [source, relative] : written.copies) {
    const fs::path rel(relative);
    if (!stays_below(rel) || !store::Confined::valid_path(rel.generic_string())) {
      out.not_copied += 1;
      continue;
    }
    if (rel.has_parent_path() && !folder.make_folder(rel.parent_path().generic_string())) {
      out.failed = true;
      return out;
    }
    const std::string text = store::lossy_utf8(source);
    const std::string_view rest = store::strip_file_scheme(text);
    const fs::path path = !rest.empty() && rest[0] == '/' ? fs::path(rest) : root / fs::path(rest);
    const std::optional<std::string> name = library_files::name_in(root, path);
    if (!name || !library) {
      out.not_copied += 1;
      continue;
    }
    if (!folder.copy_from(*library, *name, rel.generic_string(), COPY_LIMIT)) out.not_copied += 1;
  }
  return out;
}

}  // namespace transfer
