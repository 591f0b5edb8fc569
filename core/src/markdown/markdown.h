#pragma once
// Markdown files: reading into a document, front matter, writing back while
// keeping the source of unchanged blocks, and export with assets.

#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

#include "markdown/paste_markdown.h"
#include "model/model.h"

namespace markdown {

// Source path -> link relative to the Markdown file's folder ("/" separators).
using Known = std::unordered_map<std::string, std::string>;

// One file to copy: source file path, destination relative to the Markdown file's folder.
using Copy = std::pair<std::string, std::string>;

// What a caller tells the writer about the destination.
struct Setup {
  std::vector<std::string> sub_pages;          // titles of the document's sub-pages
  std::optional<std::filesystem::path> root;   // library root; default root when absent
  std::optional<std::string> assets;           // assets folder name of an export
  std::optional<std::filesystem::path> base;   // folder of the Markdown file
  std::optional<std::string> title;            // names the assets folder of a library file
  const Known* known = nullptr;                // asset links the document already used
  std::optional<std::string> previous;         // previous content of the file being rewritten
  bool keep = false;                           // library file (true) or export (false)
  std::function<void()> pause;                 // called between blocks: a write on another thread may wait there
};

// One token per top-level block of a document: two writes given the same
// token for a block promise that the block did not change in between. The
// tokens are owned (a shared block, say), so an address is not reused while
// a cache holds it.
using BlockTokens = std::vector<std::shared_ptr<const void>>;

// What one write of a library Markdown file learnt, for the next write of
// the same file: the rendering of the blocks and the file as read back.
struct KeepCache;
std::shared_ptr<KeepCache> make_keep_cache();

// The result of a write.
struct Export {
  std::string text;
  std::vector<Copy> copies;
  std::uint64_t skipped = 0;  // images left out of an export
};

// Reads a Markdown file's text (leading BOMs and front matter skipped) into a
// document titled `title`; relative image sources resolve against `base`.
// Never fails; an empty body gives one empty paragraph.
model::Document parse_file(std::string_view text, std::string_view title,
                           const std::optional<std::filesystem::path>& base = std::nullopt);

// Splits off a leading front-matter block: (front matter, rest). Both are views
// into `text`; the front matter is empty when there is none.
std::pair<std::string_view, std::string_view> front_matter(std::string_view text);

// Writes a document as a new Markdown file (no previous text); copies are dropped.
std::string write_file(const model::Document& doc, std::string_view front_matter,
                       const std::optional<std::filesystem::path>& base = std::nullopt);

// Writes a library Markdown file, keeping the source text of blocks unchanged
// since setup.previous. Uses setup.root, base, title, known and previous.
Export write_file_with(const model::Document& doc, std::string_view front_matter, const Setup& setup);
// The same, reusing what the cache holds from an earlier write of this file
// and leaving in it what this write learnt; the text written is the same as
// without the cache. `tokens` (one per top-level block, or null) say which
// blocks are unchanged since that write.
Export write_file_with(const model::Document& doc, std::string_view front_matter, const Setup& setup,
                       KeepCache& cache, const BlockTokens* tokens);

// Stand-alone export: "# title" first, images copied into setup.assets.
Export export_md(const model::Document& doc, const Setup& setup);

// Decodes %XX escapes; returns the input unchanged when the result is not UTF-8.
std::string percent_decode(std::string_view text);

// Turns relative and file:// image sources of the blocks (recursively) into paths under base.
void resolve_images(std::vector<model::Block>& blocks, const std::filesystem::path& base);
// resolve_images when there is a base; without one, relative and file://
// sources are only percent-decoded (the writer encodes spaces and parentheses).
void resolve_sources(std::vector<model::Block>& blocks, const std::optional<std::filesystem::path>& base);

}  // namespace markdown
