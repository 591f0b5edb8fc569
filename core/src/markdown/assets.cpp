// Image and file links of written Markdown: the rule for library Markdown
// files (paths relative to the file, library assets copied beside it) and
// the rule for exports (library files copied into an assets folder), and the
// export of a whole document.
//
// Every "inside this folder" test compares canonical paths component by
// component, so ".." and symbolic links cannot lead a copy out of the library.

#include <cstdlib>
#include <system_error>

#include "markdown/text.h"
#include "markdown/writer.h"

namespace markdown {

namespace fs = std::filesystem;

namespace {

// The path need not exist: weakly_canonical resolves symbolic links in the part that does and
// tidies the rest by text alone. An error gives nullopt, which callers must treat as "not inside".
std::optional<fs::path> canonical_of(const fs::path& p) {
  std::error_code ec;
  fs::path c = fs::weakly_canonical(p, ec);
  if (ec) return std::nullopt;
  return c;
}

// Whether p lies inside dir (both canonical), compared component by component.
bool inside(const fs::path& p, const fs::path& dir) {
  auto pi = p.begin();
  for (auto di = dir.begin(); di != dir.end(); ++di, ++pi) {
    // A directory written "/lib/" iterates as "/", "lib" and an empty last component, which p need
    // not match. A path equal to dir counts as inside too, so callers that need something below it
    // test for that themselves.
    if (di->empty() && std::next(di) == dir.end()) break;  // trailing separator
    if (pi == p.end() || *pi != *di) return false;
  }
  return true;
}

// Comparing components makes "/a//b" equal to "/a/b". A trailing separator adds an empty
// component, so "/a/" and "/a" differ.
bool same_path(const fs::path& a, const fs::path& b) {
  return std::equal(a.begin(), a.end(), b.begin(), b.end());
}

// Links use "/" on every platform, whatever separator the path itself has.
std::string slash_join(const fs::path& rel) {
  std::string out;
  for (const auto& c : rel) {
    if (c.empty()) continue;
    if (!out.empty()) out.push_back('/');
    out += c.string();
  }
  return out;
}

// The link itself is looked at, not its target, so a dangling symbolic link still counts as
// occupying the name.
bool exists_no_follow(const fs::path& p) {
  std::error_code ec;
  return fs::symlink_status(p, ec).type() != fs::file_type::not_found && !ec;
}

// A stem of 8 hex digits or hyphens, a hyphen, and more: the generated
// prefix of pasted assets, dropped from the copy's name.
std::optional<std::string> strip_generated_prefix(const std::string& stem) {
  auto hexish = [](char c) {
    return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F') || c == '-';
  };
  // Something must follow the hyphen: "1a2b3c4d-cat" gives "cat", while "1a2b3c4d-" gives nullopt.
  if (stem.size() <= 9 || stem[8] != '-') return std::nullopt;
  for (std::size_t i = 0; i < 8; ++i)
    if (!hexish(stem[i])) return std::nullopt;
  // A stem of 36 hex digits and hyphens is an identifier throughout; cutting it would leave only
  // its tail as a name.
  if (stem.size() == 36 && std::all_of(stem.begin(), stem.end(), hexish)) return std::nullopt;
  return stem.substr(9);
}

}  // namespace

fs::path default_root() {
  // This variable names the root itself; the fallbacks below append a folder name to theirs.
  if (const char* home = std::getenv("VELTO_MD_HOME")) return fs::path(home);
  if (const char* docs = std::getenv("XDG_DOCUMENTS_DIR"); docs && *docs) return fs::path(docs) / "Velto.md";
  if (const char* home = std::getenv("HOME"); home && *home) return fs::path(home) / "Documents" / "Velto.md";
  return fs::path(".") / "Velto.md";
}

std::optional<fs::path> library_file(const fs::path& root, std::string_view src) {
  std::error_code ec;
  fs::path croot = fs::canonical(root, ec);
  if (ec) return std::nullopt;
  if (src.size() >= 7 && src.starts_with("file://")) src.remove_prefix(7);
  fs::path p(src);
  if (!p.is_absolute()) p = croot / p;
  // Unlike weakly_canonical, canonical fails when the file is missing. Links are resolved before
  // the inside test, so a link within the library that points out of it is refused.
  fs::path c = fs::canonical(p, ec);
  if (ec) return std::nullopt;
  if (!inside(c, croot) || !fs::is_regular_file(c, ec)) return std::nullopt;
  return c;
}

fs::path Writer::root() const { return setup.root ? *setup.root : default_root(); }

// Tries in turn: the source unchanged, a path relative to the base, a copy beside the file, and
// last the plain path. Copies are only recorded in `copies`, not made here.
std::string Writer::keep(std::string_view src, bool image_name) {
  ++link_calls;
  if ((src.find("://") != std::string_view::npos && !src.starts_with("file://")) || src.starts_with("data:") ||
      src.empty() || !setup.base)
    return std::string(src);
  if (src.starts_with("file://")) src.remove_prefix(7);
  fs::path path(src);
  // Relative sources start at the library root, not at the base. With root "/lib" and base
  // "/lib/notes", "notes/img/a.png" becomes the link "img/a.png".
  if (!path.is_absolute()) path = root() / path;

  auto cpath = canonical_of(path);
  auto cbase = canonical_of(*setup.base);
  if (cpath && cbase && inside(*cpath, *cbase)) {
    std::error_code ec;
    fs::path rel = cpath->lexically_relative(*cbase);
    // A source that is the base folder itself gives "." and is no use as a relative link, so it
    // falls through.
    if (!rel.empty() && rel != ".") return slash_join(rel);
  }

  std::error_code ec;
  auto cassets = canonical_of(root() / "assets");
  if (setup.title && cpath && cassets && inside(*cpath, *cassets) && !same_path(*cpath, *cassets) &&
      fs::is_regular_file(fs::symlink_status(*cpath, ec)) && cbase) {
    std::string key = cpath->string();
    if (setup.known) {
      // A copy already known keeps its link, looked up by canonical path first and then by the
      // path before links were resolved.
      if (auto it = setup.known->find(key); it != setup.known->end()) return it->second;
      if (auto it = setup.known->find(path.string()); it != setup.known->end()) return it->second;
    }
    for (const auto& [s, d] : copies)
      if (same_path(fs::path(s), *cpath)) return d;

    std::string folder = *setup.title;
    // The title has to stay one folder name: "a/b" gives "a_b.assets".
    for (char& c : folder)
      if (c == '/') c = '_';
    folder = text::to_valid_utf8(folder) + ".assets";
    std::string ext = cpath->has_extension() ? text::to_valid_utf8(cpath->extension().string()) : "";
    std::string stem = cpath->has_stem() ? text::to_valid_utf8(cpath->stem().string()) : "file";
    std::optional<std::string> name = strip_generated_prefix(stem);
    // Files keep their own stem, while images without a generated prefix are numbered after the
    // title. For the title "Trip", the image "cat.png" becomes "Trip-1.png", but
    // "1a2b3c4d-cat.png" becomes "cat.png", then "cat-2.png" if that is taken.
    if (!name && !image_name) name = stem;
    // A copy is always one plain file name inside the assets folder.
    if (name && (name->empty() || *name == "." || *name == "..")) name.reset();
    for (std::uint64_t n = 1;; ++n) {
      std::string cand;
      if (name)
        cand = n == 1 ? *name + ext : *name + "-" + std::to_string(n) + ext;
      else
        cand = *setup.title + "-" + std::to_string(n) + ext;
      for (char& c : cand)
        if (c == '/') c = '_';
      if (cand == "." || cand == "..") continue;
      std::string dest = folder + "/" + cand;
      bool taken = exists_no_follow(*cbase / folder / cand);
      // Recorded copies may not be on disk yet, so the disk test alone would hand out the same
      // name twice.
      for (const auto& [s, d] : copies) taken = taken || d == dest;
      if (!taken) {
        copies.emplace_back(key, dest);
        return dest;
      }
    }
  }
  return path.string();
}

// Returns the link for an export, or an empty string when the source is not a regular file in the
// library; callers test for that, and `skipped` counts it.
std::string Writer::image(std::string_view src, std::string_view assets) {
  ++link_calls;
  if (src.starts_with("http://") || src.starts_with("https://")) return std::string(src);
  auto file = library_file(root(), src);
  if (!file) {
    ++skipped;
    return "";
  }
  // A file used several times is recorded once and shares one link.
  for (const auto& [s, d] : copies)
    if (same_path(fs::path(s), *file)) return d;
  std::string stem = file->stem().string();
  if (!text::valid_utf8(stem)) stem = "image";
  std::string ext = file->extension().string();
  if (!text::valid_utf8(ext)) ext.clear();
  std::string dest = std::string(assets) + "/" + stem + ext;
  // Different files with the same name are told apart by number: "a.png", "a-2.png", "a-3.png".
  for (std::uint64_t n = 2;; ++n) {
    bool taken = false;
    for (const auto& [s, d] : copies) taken = taken || d == dest;
    if (!taken) break;
    dest = std::string(assets) + "/" + stem + "-" + std::to_string(n) + ext;
  }
  copies.emplace_back(file->string(), dest);
  return dest;
}

std::optional<std::string> Writer::file_link(const model::FileBlock& file) {
  ++link_calls;
  if (setup.keep) {
    if (file.src.empty()) return std::nullopt;
    return link_target(keep(file.src, false));
  }
  // Only a source stored under "path" is exported as a file; nullopt tells the caller there is no
  // link to write.
  if (setup.assets && file.src_key == "path") {
    std::string link = image(file.src, *setup.assets);
    if (link.empty()) return std::nullopt;
    return link_target(link);
  }
  return std::nullopt;
}

std::string Writer::image_block(const model::BlockKind::Image& img) {
  // The caption is written as inline text (line breaks as "<br>", "$"
  // escaped), which is how the reader takes the alternative text back.
  std::string caption = img.caption ? inline_md(model::RichText::plain(*img.caption), *this) : "";
  if (setup.keep) return "![" + caption + "](" + link_target(keep(img.src, true)) + ")";
  if (!setup.assets) return "";
  std::string link = image(img.src, *setup.assets);
  std::string target;
  // The reader ends a link target at the first space, so "my cat.png" is written "my%20cat.png".
  for (char c : link) target += c == ' ' ? std::string("%20") : std::string(1, c);
  return "![" + caption + "](" + target + ")";
}

Export export_md(const model::Document& doc, const Setup& setup) {
  Writer w(setup);
  std::string out;
  std::string_view title = text::trim(doc.title.text);
  if (!title.empty() && !setup.keep) out = "# " + escape(title) + "\n\n";
  out += Writer::blocks(w.pieces(doc.blocks));
  out.resize(kept_end(out));
  out.push_back('\n');
  // `copies` and `skipped` fill up while links are written, so they are taken only after the
  // blocks are done. Carrying out the copies is left to the caller.
  return Export{std::move(out), std::move(w.copies), w.skipped};
}

}  // namespace markdown
