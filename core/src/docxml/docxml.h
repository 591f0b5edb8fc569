#pragma once
// The native document text: the library's own storage form of a document,
// an XML-like text of a `title` element followed by one element per block,
// with rich text written as inline markup.
//
// Writing never fails. Reading fails only on malformed markup; everything
// else degrades (unknown elements are kept as raw blocks or raw inline
// objects carrying their markup, unreadable numbers take defaults). Every
// block read gets a fresh identity.

#include <array>
#include <cstddef>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

#include "model/kept_by_token.h"
#include "model/model.h"
#include "model/result.h"

namespace docxml {

// ---------------------------------------------------------------------------
// Results

struct Error {
  std::string message;
};

// A value or an error message.
template <class T>
class Result : public model::ResultBase<T, Error> {
 public:
  using model::ResultBase<T, Error>::ResultBase;

  // The message; empty when the result holds a value.
  const std::string& error() const {
    static const std::string none;
    return this->ok() ? none : std::get<1>(this->v_).message;
  }
};

// ---------------------------------------------------------------------------
// The markup tree (DOM). A `Dom` owns every name, value, text and node of
// one read; the views below stay valid while it lives (moving it is fine).

struct Node;

struct Attr {
  std::string_view name;
  std::string_view value;  // unescaped
};

struct Element {
  std::string_view name;  // as written, namespace prefix included
  std::span<const Attr> attrs;
  std::span<const Node> children;

  // Value of the first attribute with that name.
  std::optional<std::string_view> attr(std::string_view name) const;
};

// An element, or a text (text node or CDATA content, already unescaped).
struct Node {
  const Element* element = nullptr;  // null for a text
  std::string_view text;

  bool is_text() const { return element == nullptr; }
  bool is_element() const { return element != nullptr; }
};

class Dom;
namespace detail {
Result<Dom> build_dom(std::string_view text, bool copy_text);
}

class Dom {
 public:
  Dom();
  ~Dom();
  Dom(Dom&&) noexcept;
  Dom& operator=(Dom&&) noexcept;

  // The top-level nodes.
  std::span<const Node> nodes() const { return top_; }
  // The most elements that were open at once in the text.
  std::size_t depth() const { return depth_; }

  struct Arena;  // storage of one read (markup.cpp)

 private:
  friend Result<Dom> detail::build_dom(std::string_view, bool);
  std::unique_ptr<Arena> arena_;
  std::span<const Node> top_;
  std::size_t depth_ = 0;
};

// Reads markup into its top-level nodes. Fails with "unclosed element <x>"
// or the tokenizer's message; never returns a partial tree.
Result<Dom> parse_dom(std::string_view text);

// The attributes of a start tag's attribute part (as the tokenizer gives it),
// names as written and values unescaped.
Result<std::vector<std::pair<std::string, std::string>>> attrs_of(std::string_view tag_body);

// An element written back as markup: attributes in order, values escaped,
// no indentation or line feeds; "/>" when it has no children.
std::string serialize_el(const Element& el);

// Reads inline markup, appending to `out` under the marks in force.
void walk_inline(std::span<const Node> nodes, const model::Marks& marks, model::RichText& out);

// The inline object an element stands for; its xml is serialize_el(el).
model::Inline inline_of(const Element& el);

// The file of a `source` element's attributes.
model::FileBlock file_of(std::span<const Attr> attrs, model::FileView view);

// Text content: texts unchanged, `br` as a line feed, other elements' content.
std::string code_text(std::span<const Node> nodes);

// A kept raw element shown as a text and an optional link.
std::pair<std::string, std::optional<std::string>> raw_summary(std::string_view markup);

// ---------------------------------------------------------------------------
// Reading documents and blocks

// Reads a native document text. An empty text gives an empty title and one
// empty paragraph.
Result<model::Document> parse(std::string_view text);

// The title and the first `blocks` top-level blocks of a native document text (or of its
// first part), to show the start of a long document while the whole is read. Markup that
// does not read ends it, without the top-level block it stood in; the whole text's read
// reports it. Blocks get fresh identities, as in parse.
model::Document parse_start(std::string_view text, std::size_t blocks);

bool is_block_tag(std::string_view name);

// left, top, right, bottom; absent unless four numbers make a real crop.
std::optional<std::array<float, 4>> parse_crop(std::string_view text);

// The blocks, or one new empty paragraph when there are none.
std::vector<model::Block> non_empty(std::vector<model::Block> blocks);

// The first element named `source`.
const Element* figure_source(std::span<const Node> nodes);

// ---------------------------------------------------------------------------
// Writing

std::string serialize(const model::Document& doc);

// A document's top-level blocks as a kept write takes them: a token per block (see
// model::KeptByToken), which `owner` keeps alive, and block `i`, asked for only when its text
// is not kept.
struct KeptBlocks {
  std::vector<const void*> tokens;
  std::shared_ptr<const void> owner;
  std::function<model::Block(std::size_t)> block;
  // Called between steps of the write (a block written, a stretch read back): work on another
  // thread may wait there for a while.
  std::function<void()> pause;
};

// What the last kept write of a document wrote: its text, and where in it each top-level
// block's part lies.
struct KeptPart {
  std::size_t at = 0;
  std::size_t size = 0;
  std::size_t list = 0;  // a list item's kind index + 1: the items of one list share it
  bool numbered = false;
  bool fresh = false;  // while a write runs: `at` is in what it wrote afresh
};
struct KeptParts {
  model::KeptByToken<KeptPart> parts;
  std::shared_ptr<const std::string> text;
};

// The text serialize writes for `head` (its title, icon and cover) with `blocks`, writing
// only the blocks whose token `kept` holds no part for and copying the others' from the last
// text. Reads back what it wrote afresh, so that a text which would not open again is never
// returned: the reader's error instead. A write of a document saved before costs the blocks
// that changed, not the document. Leaves in `kept` this text and its parts.
Result<std::shared_ptr<const std::string>> serialize_kept(const model::Document& head, const KeptBlocks& blocks,
                                                          KeptParts& kept);

// Appends blocks at a nesting depth (2 spaces per level); groups list items.
void write_blocks(const std::vector<model::Block>& blocks, std::string& out, std::size_t depth);

// Appends one block that is not a list item.
void write_block(const model::Block& block, std::string& out, std::size_t depth);

void write_inline(const model::RichText& text, std::string& out);

// "&", "<", ">" escaped (and line feeds inside table cells).
std::string esc(std::string_view text);

// ` background-color="..."` for the kinds that carry a block background.
std::string bg_attr(const model::Block& block);

// The `source` element of a file.
std::string source_xml(const model::FileBlock& file);

// Makes an inline object with its normalised markup.
model::Inline to_inline(model::InlineKind kind);

// ---------------------------------------------------------------------------
// Nesting
//
// The reader accepts at most kMaxDepth open elements (xml_tokenizer.h).
// Whatever builds documents keeps their written form within that: the engine
// refuses an edit that would nest deeper, and the conversions flatten deeper
// content into text. Texts count with room for the inline elements that
// formatting may add later, so that formatting never takes a document there.

// Inline elements formatting adds at most: span, a, b, em, u, del, code.
inline constexpr std::size_t kInlineRoom = 7;
// Elements between a table and the blocks of its cells: table, tbody, tr, td.
inline constexpr std::size_t kCellLevels = 4;

// Open elements at the deepest point of a text's inline markup.
std::size_t inline_depth(const model::RichText& text);
// Open elements at the deepest point of blocks written at depth 0 (list
// wrappers, table rows and cells, raw markup counted); each text counts at
// least `room` deep.
std::size_t written_depth(const std::vector<model::Block>& blocks, std::size_t room = 0);
// The same for a whole document, title included.
std::size_t written_depth(const model::Document& doc, std::size_t room = 0);
// Elements a block opens around its children: 2 for a list item (the list
// and the item), 1 otherwise; a table's cells are kCellLevels deeper.
std::size_t child_levels(const model::Block& parent);
// Makes the blocks fit in `budget` open elements with room for formatting:
// a block whose structure would go deeper keeps what fits and takes in the
// text of the rest, or becomes one paragraph of its text. A budget too small
// for a paragraph with that room leaves plain paragraphs; 0 leaves nothing.
void flatten(std::vector<model::Block>& blocks, std::size_t budget);

}  // namespace docxml
