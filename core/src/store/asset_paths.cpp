// Library assets in files and in memory: relative to the library on disk,
// full paths in this library in memory.

#include "store/asset_paths.h"

#include <sys/stat.h>

#include <type_traits>
#include <vector>

#include "docxml/docxml.h"
#include "store/paths.h"

namespace store {

namespace {

// The components of p after those of dir, when p lies below dir (compared
// component by component, a trailing separator of dir ignored).
std::optional<fs::path> below(const fs::path& p, const fs::path& dir) {
  auto d = dir.begin(), q = p.begin();
  for (; d != dir.end(); ++d, ++q) {
    if (d->empty()) continue;
    if (q == p.end() || *q != *d) return std::nullopt;
  }
  fs::path rest;
  for (; q != p.end(); ++q)
    if (!q->empty()) rest /= *q;
  if (rest.empty()) return std::nullopt;
  return rest;
}

// "assets/" and the rest with "/" separators: the written form.
std::string written(const fs::path& rest) { return "assets/" + rest.generic_string(); }

bool regular_file(const fs::path& p) {
  struct stat st;
  return ::stat(p.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

// Absolute paths only, "file://" dropped.
std::optional<fs::path> absolute_path(std::string_view source) {
  std::string_view p = strip_file_scheme(source);
  if (p.empty() || p[0] != '/') return std::nullopt;
  return fs::path(p).lexically_normal();
}

// Calls `f` on every source of a picture, attachment or cover: f takes the
// source and returns its replacement, or none. A walk over a const document
// only looks: it stops at the first source that would change.
template <class Doc, class F>
class Walk {
 public:
  static constexpr bool kWrite = !std::is_const_v<Doc>;
  using Block = std::conditional_t<kWrite, model::Block, const model::Block>;
  using Text = std::conditional_t<kWrite, model::RichText, const model::RichText>;

  explicit Walk(const F& f) : f_(f) {}

  // Writing: whether a source changed. Looking: whether one would.
  bool doc(Doc& d) {
    if ((d.cover && visit(d.cover->src)) || text(d.title) || blocks(d.blocks)) return true;
    return changed_;
  }
  bool one(Block& b) {
    if (block(b)) return true;
    return changed_;
  }

 private:
  const F& f_;
  bool changed_ = false;

  // The functions below return true only when a look finds a change.
  template <class S>
  bool visit(S& src) {
    auto to = f_(src);
    if (!to) return false;
    if constexpr (kWrite) {
      src = std::move(*to);
      changed_ = true;
      return false;
    } else {
      return true;
    }
  }

  template <class Blocks>
  bool blocks(Blocks& list) {
    for (Block& b : list)
      if (block(b)) return true;
    return false;
  }

  bool block(Block& b) {
    if (auto* img = b.kind.template get_if<model::BlockKind::Image>()) {
      if (visit(img->src)) return true;
    } else if (auto* file = b.kind.template get_if<model::BlockKind::File>(); file && file->src_key == "path") {
      if (visit(file->src)) return true;
    } else if (auto* table = b.kind.template get_if<model::Table>()) {
      for (auto& row : table->rows)
        for (auto& cell : row)
          if (blocks(cell.blocks)) return true;
    }
    return text(b.text) || blocks(b.children);
  }

  // Attachments inside text.
  bool text(Text& t) {
    for (auto& run : t.runs) {
      const model::Inline* obj = run.marks.object();
      const model::FileBlock* file = obj ? obj->kind.template get_if<model::InlineKind::File>() : nullptr;
      if (!file || file->src_key != "path") continue;
      auto to = f_(file->src);
      if (!to) continue;
      if constexpr (kWrite) {
        model::FileBlock moved = *file;
        moved.src = std::move(*to);
        run.marks.set_object(docxml::to_inline(model::InlineKind{std::move(moved)}));
        changed_ = true;
      } else {
        return true;
      }
    }
    return false;
  }
};

template <class Doc, class F>
bool walk(Doc& doc, const F& f) {
  return Walk<Doc, F>(f).doc(doc);
}

// The root as an absolute path, so that memory forms are full paths.
fs::path full(const fs::path& root) {
  std::error_code ec;
  fs::path abs = fs::absolute(root, ec);
  return (ec ? root : abs).lexically_normal();
}

}  // namespace

std::optional<std::string> asset_in_memory(const fs::path& root, std::string_view source) {
  const fs::path assets = full(root) / "assets";
  if (source.starts_with("assets/")) {
    fs::path rel = fs::path(source).lexically_normal();
    // Only a path that stays inside the assets folder.
    if (auto rest = below(rel, "assets")) return (assets / *rest).string();
    return std::nullopt;
  }
  auto path = absolute_path(source);
  if (!path) return std::nullopt;
  if (below(*path, assets)) {
    // Already the memory form, unless written as a "file://" address.
    if (source.starts_with("file://")) return path->string();
    return std::nullopt;
  }
  // Another place's assets folder: the last "assets" component with
  // something after it whose file this library holds.
  std::vector<fs::path> parts(path->begin(), path->end());
  for (std::size_t k = parts.size(); k-- > 1;) {
    if (parts[k] != "assets" || k + 1 >= parts.size()) continue;
    fs::path rest;
    for (std::size_t i = k + 1; i < parts.size(); ++i) rest /= parts[i];
    if (regular_file(assets / rest)) return (assets / rest).string();
  }
  return std::nullopt;
}

std::optional<std::string> asset_on_disk(const fs::path& root, std::string_view source) {
  auto path = absolute_path(source);
  if (!path) return std::nullopt;
  if (auto rest = below(*path, full(root) / "assets")) return written(*rest);
  // The same folder through a linked root or linked parents.
  std::error_code ec;
  fs::path croot = fs::weakly_canonical(root, ec);
  if (ec) return std::nullopt;
  fs::path cpath = fs::weakly_canonical(*path, ec);
  if (ec) return std::nullopt;
  if (auto rest = below(cpath, croot / "assets")) return written(*rest);
  return std::nullopt;
}

bool assets_in_memory(model::Document& doc, const fs::path& root) {
  return walk(doc, [&](const std::string& s) { return asset_in_memory(root, s); });
}

std::optional<model::Document> assets_on_disk(const model::Document& doc, const fs::path& root) {
  auto f = [&](const std::string& s) { return asset_on_disk(root, s); };
  if (!walk(doc, f)) return std::nullopt;
  model::Document copy = doc;
  walk(copy, f);
  return copy;
}

bool block_assets_on_disk(model::Block& block, const fs::path& root) {
  auto f = [&](const std::string& s) { return asset_on_disk(root, s); };
  return Walk<model::Document, decltype(f)>(f).one(block);
}

}  // namespace store
