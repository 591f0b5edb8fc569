#pragma once
// Markdown text to document blocks: the line-oriented block reader and the
// inline reader used by paste, by Markdown files and by import.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "model/model.h"
#include "model/rich_text.h"

namespace paste {

// Flags of the block reader. The first five describe where pasted text lands;
// file_mode and image_captions are set when reading Markdown files.
struct MdOptions {
  bool in_bullet = false;
  bool in_numbered = false;
  bool in_checkbox = false;
  bool in_quote = false;
  bool in_callout = false;
  bool file_mode = false;       // blank lines make no blocks; image lines become image blocks
  bool image_captions = false;  // image captions come from the alternative text
};

// Half-open range of source line indexes [first, end) of one top-level block.
using LineSpan = std::pair<std::size_t, std::size_t>;

// Normalises line ends (CR LF and lone CR become LF, trailing LFs dropped) and
// reads the lines as blocks. Every block has a fresh identity.
std::vector<model::Block> markdown_to_blocks(std::string_view text, const MdOptions& options = {});

// The same, also returning one line span per top-level block, in block order.
std::pair<std::vector<model::Block>, std::vector<LineSpan>> markdown_to_blocks_with_lines(
    std::string_view text, const MdOptions& options = {});

// One paragraph per line, inline Markdown only. Never empty.
std::vector<model::Block> markdown_inline_lines(std::string_view text);

// The block grammar over already normalised lines; spans, when given, receive
// the line span of every block emitted at this level.
std::vector<model::Block> md_blocks(const std::vector<std::string_view>& lines, const MdOptions& options,
                                    std::vector<LineSpan>* spans = nullptr);

// One line of inline Markdown to rich text.
model::RichText md_inline(std::string_view text);

// A picture written inside a line of text: "![alt](target)".
struct InlinePicture {
  std::string_view alt;     // as written
  std::string_view target;  // up to the first space or tab, angle brackets removed
};
// A line of inline Markdown cut at the pictures written in it, outside code
// spans, formulas, links and emphasis: one text more than pictures, in order.
struct PictureSplit {
  std::vector<model::RichText> texts;
  std::vector<InlinePicture> pictures;
};
PictureSplit md_inline_pictures(std::string_view text);

// Whether a link target is acceptable: http, https, mailto or ftp (letter case ignored).
bool link_ok(std::string_view target);

// Offset of the first occurrence of run (made of c) that is not at offset 0 and
// does not touch another c on either side.
std::optional<std::size_t> find_run(std::string_view haystack, std::string_view run, char c);

// Cells of one pipe-table line.
std::vector<std::string> table_cells(std::string_view line);

// Whether a text is a divider line ("---", "***", "___", or 4-5 hyphens, spaces ignored).
bool divider(std::string_view text);

// Collapses every run of tabs into one tab, then turns each tab into a space.
std::string tabs(std::string_view text);

}  // namespace paste
