#pragma once
// The Markdown writer: how every block kind, mark and inline object of a
// document looks in Markdown, and the link rules for images and files.

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "markdown/markdown.h"
#include "model/model.h"

namespace markdown {

// One rendered block: its Markdown and the separator written before it
// ("", "\n" or "\n\n").
struct Piece {
  std::string text;
  std::string_view sep;
};

// The formatting key of one inline segment.
struct Md {
  std::optional<std::string> link;
  bool bold = false;
  bool italic = false;
  bool underline = false;
  bool strike = false;
  bool code = false;
  friend bool operator==(const Md&, const Md&) = default;
};

// The Markdown of top-level blocks rendered by one write, by their tokens
// (BlockTokens), for the next write of the same document: a block whose
// token comes again is not rendered again. Blocks whose Markdown depends on
// files (pictures, attachments) are not kept.
struct RenderMemo {
  struct Entry {
    std::uint32_t number = 0;  // what a numbered item printed
    std::string text;
  };
  std::unordered_map<const void*, Entry> entries;
  BlockTokens owners;  // keeps the tokens' addresses from being reused
};

class Writer {
 public:
  explicit Writer(const Setup& setup) : setup(setup) {}

  std::vector<Copy> copies;  // files the caller must copy, in the order met
  const Setup& setup;
  std::uint64_t skipped = 0;  // images left out of an export
  // Counts the link rules asked (keep, image, file_link): a rendering that
  // asked none depends on the block alone.
  std::uint64_t link_calls = 0;

  // Markdown of a block and its children (number: what a numbered item prints).
  std::string block(const model::Block& b, std::uint32_t number);
  // Rendered siblings with numbers and separators; `sources`, when given,
  // receives the index of each piece's block. With `tokens` (one per block)
  // and `memo`, blocks the memo holds are taken from it, and the memo is
  // left holding this rendering.
  std::vector<Piece> pieces(const std::vector<model::Block>& blocks, std::vector<std::size_t>* sources = nullptr,
                            const BlockTokens* tokens = nullptr, RenderMemo* memo = nullptr);
  // sep + text of every piece.
  static std::string blocks(const std::vector<Piece>& pieces);

  // Link for a file object or file figure, when there is one.
  std::optional<std::string> file_link(const model::FileBlock& file);
  // Library-file link rule (Setup::keep): the link text for a source.
  std::string keep(std::string_view src, bool image);
  // Export link rule: the link text for a source; empty when left out.
  std::string image(std::string_view src, std::string_view assets);

 private:
  std::string image_block(const model::BlockKind::Image& img);
  std::filesystem::path root() const;
};

// Inline Markdown of a rich text; never holds a line feed.
std::string inline_md(const model::RichText& text, Writer& w);
// Backslash before * < [ \ ] _ ` ~.
std::string escape(std::string_view text);

// A bulleted, numbered or to-do item.
bool is_list(const model::Block& b);
// Every line prefixed; trailing white space of lines removed.
std::string indent(std::string_view text, std::string_view prefix);
// Spaces, "(" and ")" percent-encoded.
std::string link_target(std::string_view path);
// A link destination as written inside "(...)": spaces and ")" and other
// white space percent-encoded, backslash, backquote and ">" escaped, so that
// it reads back as the same destination.
std::string link_destination(std::string_view link);
std::string table(const model::Table& t, Writer& w);
// Length of s without trailing white space, except the space after the
// marker of an empty list item on the last line.
std::size_t kept_end(std::string_view s);
// Body of a whole document: pieces joined, trailing white space removed, one "\n".
std::string joined(const std::vector<Piece>& pieces);

// The library root used when a setup names none.
std::filesystem::path default_root();
// The canonical path of a source (optionally "file://") that is a regular
// file inside the root; none otherwise.
std::optional<std::filesystem::path> library_file(const std::filesystem::path& root, std::string_view src);

}  // namespace markdown
