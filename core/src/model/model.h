#pragma once
// The in-memory document: a title, an optional icon and cover, and a tree of
// blocks. Plain data with value semantics: a copy never changes with the
// original. The fields few blocks and runs have are held out of line and
// shared by copies until one of them changes (cow.h).
//
// Block identities (BlockId) live only in the running process: every
// construction of a block takes a fresh one from NEXT_ID (first value 1), a
// plain copy keeps them, Block::fresh_ids() renews them. They are never
// written to files. Identities start at 1, so BlockId 0 (TITLE_ID) never names
// a block; caret positions use it to stand for the document title.

#include <array>
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "model/rich_text.h"
#include "model/table.h"

namespace model {

using BlockId = uint64_t;

// 0 is never a block's identity; it stands for the title in caret positions.
inline constexpr BlockId TITLE_ID = 0;

// Process-wide identity counter; taken with one atomic fetch-and-add.
inline std::atomic<uint64_t> NEXT_ID{1};
inline BlockId next_id() {
  return NEXT_ID.fetch_add(1, std::memory_order_relaxed);
}

enum class Align : uint8_t { None = 0, Center = 1, Right = 2 };

struct Cover {
  std::string src;  // image source as stored in the library
  float x = 0;      // horizontal focal offset
  float y = 0;      // vertical focal offset
  friend bool operator==(const Cover&, const Cover&) = default;
};

enum class CountdownTiming : uint8_t { Duration = 0, Date = 1 };

// Payload of a countdown block; default-constructed values are the defaults.
struct Countdown {
  double duration = 0;      // seconds
  uint64_t start_time = 0;  // Unix milliseconds when started
  bool notify = true;
  std::string color = "#FF8800";
  CountdownTiming timing = CountdownTiming::Duration;
  uint32_t days = 0;
  uint32_t hours = 0;
  uint32_t minutes = 0;
  uint32_t seconds = 0;
  std::string date;  // end date as entered
  std::string time;  // end time as entered

  static Countdown make_default() { return Countdown{}; }
  friend bool operator==(const Countdown&, const Countdown&) = default;
};

// Own fields of each block kind. Text kinds are tags 0 to 5.
namespace kind {
struct Paragraph {
  friend bool operator==(const Paragraph&, const Paragraph&) = default;
};
struct Heading {
  uint8_t level = 1;  // 1 to 9
  bool auto_number = false;
  friend bool operator==(const Heading&, const Heading&) = default;
};
struct Bulleted {
  friend bool operator==(const Bulleted&, const Bulleted&) = default;
};
struct Numbered {
  std::optional<uint32_t> seq;  // explicit item number
  friend bool operator==(const Numbered&, const Numbered&) = default;
};
struct Checkbox {
  bool done = false;
  friend bool operator==(const Checkbox&, const Checkbox&) = default;
};
struct Code {
  bool wrap = false;
  std::optional<std::string> caption;
  std::string lang = "Plain Text";  // display name (lang.h)
  friend bool operator==(const Code&, const Code&) = default;
};
struct Quote {
  friend bool operator==(const Quote&, const Quote&) = default;
};
struct Callout {
  std::string emoji;
  std::optional<ColorName> bg;
  std::optional<ColorName> border;
  std::optional<ColorName> text_color;
  friend bool operator==(const Callout&, const Callout&) = default;
};
struct Divider {
  friend bool operator==(const Divider&, const Divider&) = default;
};
struct Image {
  std::string src_key;  // attribute that held the source: "path", "href" or "src"
  std::string src;
  std::optional<float> width;
  std::optional<float> height;
  std::optional<std::string> caption;
  std::optional<std::array<float, 4>> crop;  // left, top, right, bottom (0..1)
  friend bool operator==(const Image&, const Image&) = default;
};
struct Grid {
  friend bool operator==(const Grid&, const Grid&) = default;
};
struct Column {
  float ratio = 1;  // share of the grid's width
  friend bool operator==(const Column&, const Column&) = default;
};
struct SubPageList {
  friend bool operator==(const SubPageList&, const SubPageList&) = default;
};
struct Raw {
  std::string tag;  // element name
  std::string xml;  // whole markup, written back verbatim
  friend bool operator==(const Raw&, const Raw&) = default;
};
}  // namespace kind

namespace detail {
// Kinds with large fields are boxed: most blocks are text blocks.
using BlockVariant =
    std::variant<kind::Paragraph, kind::Heading, kind::Bulleted, kind::Numbered, kind::Checkbox,
                 Boxed<kind::Code>, kind::Quote, Boxed<kind::Callout>, kind::Divider, Boxed<kind::Image>,
                 Boxed<Table>, kind::Grid, kind::Column, kind::SubPageList, Boxed<Countdown>,
                 Boxed<FileBlock>, Boxed<kind::Raw>>;
}

// A block's kind with the kind's own fields. The variant index is the tag.
// Use it through the helpers:
//   b.kind.tag() == BlockKind::Tag::Heading
//   if (auto* h = b.kind.get_if<BlockKind::Heading>()) h->level = 2;
//   b.kind = BlockKind::Checkbox{true};
struct BlockKind : detail::VariantKind<detail::BlockVariant> {
  using Paragraph = kind::Paragraph;
  using Heading = kind::Heading;
  using Bulleted = kind::Bulleted;
  using Numbered = kind::Numbered;
  using Checkbox = kind::Checkbox;
  using Code = kind::Code;
  using Quote = kind::Quote;
  using Callout = kind::Callout;
  using Divider = kind::Divider;
  using Image = kind::Image;
  using Table = model::Table;
  using Grid = kind::Grid;
  using Column = kind::Column;
  using SubPageList = kind::SubPageList;
  using Countdown = model::Countdown;
  using File = FileBlock;
  using Raw = kind::Raw;

  enum class Tag : uint8_t {
    Paragraph = 0,
    Heading = 1,
    Bulleted = 2,
    Numbered = 3,
    Checkbox = 4,
    Code = 5,
    Quote = 6,
    Callout = 7,
    Divider = 8,
    Image = 9,
    Table = 10,
    Grid = 11,
    Column = 12,
    SubPageList = 13,
    Countdown = 14,
    File = 15,
    Raw = 16,
  };

  using VariantKind::VariantKind;
  using VariantKind::operator=;
  BlockKind() = default;  // Paragraph

  Tag tag() const { return static_cast<Tag>(index()); }
  // Paragraph, Heading, Bulleted, Numbered, Checkbox and Code: the caret edits
  // their text.
  bool is_text() const { return index() <= 5; }

  friend bool operator==(const BlockKind& a, const BlockKind& b);
};

struct Block {
  BlockId id;
  BlockKind kind;
  RichText text;  // empty for kinds without own text
  Align align = Align::None;
  bool folded = false;
  std::vector<Block> children;

  // The background colour; few blocks have one, so it is held out of line.
  const std::optional<ColorName>& bg() const;
  void set_bg(std::optional<ColorName> bg);

  // Every constructed block takes a fresh identity; copies keep theirs.
  Block() : id(next_id()) {}
  explicit Block(BlockKind k, RichText t = {})
      : id(next_id()), kind(std::move(k)), text(std::move(t)) {}

  // A new Paragraph holding the plain text.
  static Block paragraph(std::string_view s);
  // b with exactly the given children; everything else, the identity
  // included, unchanged.
  static Block with_children(Block b, std::vector<Block> children);
  // Deep copy with new identities: the block, its children (recursively, in
  // order), then for a table the blocks of every cell, row by row.
  Block fresh_ids() const;

  bool is_text_kind() const { return kind.is_text(); }

  // Compares every field, the identity included; NaN never equals anything.
  friend bool operator==(const Block& a, const Block& b);

 private:
  Cow<std::optional<ColorName>> bg_;  // null when there is none
};

// A paragraph with no text and no children: what a new document or line starts as.
inline bool is_empty_paragraph(const Block& b) {
  return b.kind.tag() == BlockKind::Tag::Paragraph && b.text.empty() && b.children.empty();
}

// One piece of a link context: plain text (no doc_id) or a link to a document.
struct LinkPiece {
  std::string text;
  std::optional<std::string> doc_id;
  friend bool operator==(const LinkPiece&, const LinkPiece&) = default;
};

// A link from a document to another one.
struct DocLink {
  std::string doc_id;
  std::vector<LinkPiece> context;  // the whole text of the holding block
  size_t block = 0;                // visiting-order number of the holding block
  friend bool operator==(const DocLink&, const DocLink&) = default;
};

struct Document {
  RichText title;
  std::optional<std::string> icon;
  std::optional<Cover> cover;
  std::vector<Block> blocks;

  // Note: a default-constructed Document has no blocks; make_default() gives
  // the new-document form (empty title, one empty paragraph).
  static Document make_default();

  // Block texts joined by line feeds in visiting order; title excluded.
  std::string plain_text() const;
  // Depth first, parents before children; a table's cell blocks come after
  // its children, row by row, covered cells included. The title is not visited.
  template <class F>
  void for_each_block(F&& f) const {
    visit_blocks(blocks, f);
  }
  template <class F>
  void for_each_block_mut(F&& f) {
    visit_blocks_mut(blocks, f);
  }
  std::vector<DocLink> doc_links() const;
  std::vector<InlineReminder> reminders() const;
  // Image sources, library file paths of file blocks and file objects.
  std::vector<std::string> asset_sources() const;

  friend bool operator==(const Document&, const Document&) = default;

 private:
  template <class F>
  static void visit_blocks(const std::vector<Block>& list, F& f) {
    for (const Block& b : list) {
      f(b);
      visit_blocks(b.children, f);
      if (const Table* t = b.kind.get_if<Table>())
        for (const auto& row : t->rows)
          for (const TableCell& c : row) visit_blocks(c.blocks, f);
    }
  }
  template <class F>
  static void visit_blocks_mut(std::vector<Block>& list, F& f) {
    for (Block& b : list) {
      f(b);
      visit_blocks_mut(b.children, f);
      if (Table* t = b.kind.get_if<Table>())
        for (auto& row : t->rows)
          for (TableCell& c : row) visit_blocks_mut(c.blocks, f);
    }
  }
};

// The title with white space trimmed, or "未命名文档" when nothing remains.
std::string display_title(std::string_view title);

}  // namespace model
