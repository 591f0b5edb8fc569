#pragma once
// The row context: what drawing one page row needs (where a block is drawn, the rows of the
// page list with their keys and gaps). The page draws its blocks with it (editor/render/rows.h);
// pictures and files (editor/media/) and sub-page lists (editor/text/) draw theirs with their
// own functions, which the page calls.
#include <cstddef>
#include <array>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <unordered_set>
#include <utility>
#include <vector>

#include "editor/view/editor.h"
#include "editor/view/types.h"
#include "element.h"
#include "richtext/rich_text_element.h"
#include "richtext/text_layout.h"

namespace editor::render {

using model::Block;
using model::BlockId;

// Where one block is drawn; containers hand a changed copy to their contents.
struct Place {
  uint32_t depth = 0;
  std::optional<gui::Hsla> color;  // text colour inherited from a quote or callout
  float width = 0;                 // width available to the block
  bool in_table = false;
  bool in_callout = false;
  bool top_level = false;
  bool in_column = false;
  bool in_quote = false;
  uint32_t nest = 0;   // sibling lists this block is drawn inside of within its row
  bool flat = false;   // drawn by a flat walk: the block's child lists are queued, not drawn
};

// The render context of one page row in one frame.
struct R {
  view::Editor& editor;
  view::Editor::Cx& cx;
  gui::Window& window;
  std::shared_ptr<const std::vector<core::Unit>> units;
  std::shared_ptr<const std::unordered_map<BlockId, uint32_t>> eq_numbers;
  std::shared_ptr<const std::unordered_set<BlockId>> selected;
  text::SharedLayouts layouts;
  std::shared_ptr<view::BoundsMap> bounds;
  std::vector<BlockId> drawn;
  std::optional<BlockId> children_as_rows;
  bool focused = false;
  bool ghost = false;
  // The child lists the blocks of a flat walk asked for, with the place each is drawn at.
  std::vector<std::pair<const std::vector<Block>*, Place>> queued{};
};

// The first byte of a block's own fields: a heading's level, a to-do's done flag.
uint8_t level_of(const Block& b);
// Paragraphs, headings and list items with children that are not folded: their children
// are rows of the page list of their own.
bool children_are_rows(const Block& b);

// ---- rows of the page list ----

// The visible blocks of one sibling list (none hidden under a folded heading), each with
// the space above it.
std::vector<std::pair<size_t, float>> visible_with_gaps(const std::vector<Block>& list, const Place& place);

// Tells, walking a list's blocks in order, which the page shows: none from a folded heading's
// follower up to the next heading of its level or a higher one.
class FoldedRuns {
 public:
  bool shows(const Block& b);

 private:
  std::optional<uint8_t> hiding_;  // the level of the folded heading whose run is hidden
};
// The space (before, after) of one block as placed.
std::pair<float, float> margins(const Block& b, const Place& place);

// The 64-bit multiply-add hash of row keys and the frame key.
struct RowHash {
  uint64_t h = 0;
  void add(uint64_t x) { h = (h + x) * 0xf1357aea2e62a9c5ull; }
  void add_f32(float f);
  void add_bytes(std::string_view bytes);
  void add_text(std::string_view text);  // the bytes, then 0xff
  void add_opt_f32(const std::optional<float>& f);
  uint64_t finish() const { return (h << 26) | (h >> 38); }
};
uint64_t rotl26(uint64_t x);

// Feeds one block's content into a row key: identity, kind, text length and run count,
// the kind's layout fields, and the children that are not rows of their own.
void hash_block(const Block& b, const std::unordered_map<BlockId, std::string>& heading_numbers, RowHash& h);

namespace sync_items {
// Writes the rows of one sibling list, and of the children that are rows of their own, from
// `out[used]` on (the rows already there are overwritten in place, so their index paths keep
// their storage), advancing `used`; appends their keys. `path` is the working index path,
// restored on return.
void rows(const std::vector<Block>& list, const std::unordered_map<BlockId, std::string>& heading_numbers,
          std::vector<uint32_t>& path, uint64_t seed, std::vector<Item>& out, size_t& used, float base_gap,
          std::vector<uint64_t>& keys);
// The same for the one visible block at `index` of `list`, `gap` above it.
void block(const std::vector<Block>& list, size_t index, float gap,
           const std::unordered_map<BlockId, std::string>& heading_numbers, std::vector<uint32_t>& path, uint64_t seed,
           std::vector<Item>& out, size_t& used, std::vector<uint64_t>& keys);
// The space above the top-level block at `index` when every block before it shows.
float top_gap(const std::vector<Block>& list, size_t index);
}  // namespace sync_items

// Visual rows of each hard line of every code text in the layouts.
std::unordered_map<BlockId, std::vector<size_t>> code_rows(const text::LayoutMap& layouts);

// The block a row shows, with its sibling list and index; none for other rows and stale paths.
struct RowBlock {
  const Block* block = nullptr;
  const std::vector<Block>* siblings = nullptr;
  size_t index = 0;
};
std::optional<RowBlock> row_block(const std::vector<Block>& top, const std::vector<uint32_t>& path);

}  // namespace editor::render

namespace editor::grid {

// The row whose block path is the longest prefix of the block's path (table cells end the
// path); none when the block does not exist or lies in no row.
std::optional<size_t> item_containing(const std::vector<render::Item>& rows, const std::vector<model::Block>& blocks,
                                      model::BlockId id);
// The block is `id` or holds it among its children (table cells are not searched).
bool contains(const model::Block& b, model::BlockId id);

}  // namespace editor::grid
