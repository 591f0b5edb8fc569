#pragma once
// Clipboard HTML to document blocks.
//
// The HTML is parsed as a whole document (invalid UTF-8 replaced first), the
// tree is walked from the body, and every element becomes blocks, inline
// formatting or nothing. Plain text runs are finally re-read as inline
// Markdown unless the HTML came from this program (class "vozi-doc").
//
// The conversion is a pure function: no files, no settings, no state. Hostile
// input is bounded: the walk flattens elements nested deeper than
// MAX_HTML_DEPTH to their text, and a pasted table holds at most
// MAX_PASTED_CELLS grid slots.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "model/model.h"
#include "model/palette.h"
#include "paste/html_dom.h"

namespace paste {

inline constexpr unsigned MAX_HTML_DEPTH = 256;
inline constexpr std::size_t MAX_PASTED_CELLS = 100'000;

// Alignment in force during the walk: none when no element on the way set one.
using HtmlAlign = std::optional<model::Align>;

// The conversion context, passed down by value.
struct Ctx {
  model::Marks marks;  // formatting of new text; the object is always absent
  HtmlAlign align;
  unsigned depth = 0;  // elements entered on the way down
};

// The whole conversion. Never fails; the list may be empty.
std::vector<model::Block> html_to_blocks(std::string_view html);
// The text of the blocks the conversion makes, for places that take text alone.
std::string html_plain_text(std::string_view html);

// ---- Tree helpers --------------------------------------------------------

// An element's lower-cased local name; none for other nodes.
std::optional<std::string_view> tag(const Node& node);
// The value of the element's first attribute named exactly `name`.
std::optional<std::string> attr(const Node& node, std::string_view name);
// Whether the "class" attribute, split at white space, holds `cls`.
bool has_own_class(const Node& node, std::string_view cls);
// Whether the node or any node below it has the class "vozi-doc".
bool has_class(const Node& node);
// First node in depth-first pre-order (the node itself first) named `name`.
const Node* find(const Node& node, std::string_view name);

// ---- The walk ------------------------------------------------------------

// Converts the children of `node` with a pending text of its own, flushed at
// the end with the context's alignment.
void container(const Node& node, const Ctx& ctx, std::vector<model::Block>& out);
// Converts one node: inline content to `pending`, blocks to `out`.
void node(const Node& node, const Ctx& ctx, std::vector<model::Block>& out, model::RichText& pending);
// Turns the pending text into paragraphs (one per line) and empties it.
void flush(model::RichText& pending, HtmlAlign align, std::vector<model::Block>& out);
// Removes trailing U+0020 characters from the pending text.
void trim_end_spaces(model::RichText& pending);
// The image block of an "img" element with an acceptable source.
std::optional<model::Block> image(const Node& node);
// Re-reads the plain runs of text blocks (recursively) as inline Markdown.
void reparse_markdown(std::vector<model::Block>& blocks);

// ---- Inline formatting and CSS values --------------------------------------

// (key, value), both trimmed and ASCII-lower-cased, in declaration order.
using Style = std::vector<std::pair<std::string, std::string>>;

Style style(const Node& node);
// The context for the children of an inline element (and "sup", "sub").
Ctx inline_ctx(const Node& node, std::string_view tag, const Style& style, const Ctx& ctx);
std::optional<palette::Rgba> parse_color(std::string_view value);
using PaletteLookup = std::optional<palette::Rgba> (*)(std::string_view);
// The name whose palette colour is nearest to `target` (squared RGB
// distance); the earliest name wins a tie. None when no name has a colour.
std::optional<std::string> nearest_name(std::span<const std::string_view> names, PaletteLookup lookup,
                                        const palette::Rgba& target);
HtmlAlign align_of(const Node& node, const Style& style);
std::optional<float> font_px(const Style& style);
std::optional<float> width_px(const Node& node);
std::optional<float> height_px(const Node& node);

// Colour-name lists of callouts, in tie-breaking order.
extern const std::span<const std::string_view> CALLOUT_BG_NAMES;
extern const std::span<const std::string_view> CALLOUT_BORDER_NAMES;

// ---- Tables --------------------------------------------------------------

// One table block for a "table" element, or none when no row places a cell.
// Cells are walked with default marks at `depth` + 1.
std::optional<model::Block> table(const Node& node, HtmlAlign align, unsigned depth = 0);
// Appends the "tr" elements below `node` (through thead, tbody and tfoot)
// with their from-head flag.
void rows_of(const Node& node, std::vector<std::pair<const Node*, bool>>& rows, bool header);
// One width per column (pixels, at least 50; 100 where nothing says).
std::vector<float> col_widths(const Node& table, const Node* first_row, std::size_t columns);

// ---- Lists and preformatted text ------------------------------------------

void list(const Node& node, const Ctx& ctx, std::vector<model::Block>& out, bool ordered);
model::Block item(const Node& node, const Ctx& ctx, bool ordered, bool explicit_number, std::uint32_t number);
// None without a check box; otherwise whether it is checked.
std::optional<bool> checkbox(const Node& node);
model::Block code(const Node& node);
std::optional<std::string> code_lang(const Node& node);
// Appends the preformatted text of the subtree.
void raw_text(const Node& node, std::string& text);
// The "pre" rule of the walk: a code block, or one paragraph per line.
void pre(const Node& node, const Ctx& ctx, HtmlAlign align, std::vector<model::Block>& out);

}  // namespace paste
