// The rows of the page list: which blocks get a row of their own, the space above each,
// the content keys that tell the list which measured heights still hold, and the lookups
// from a block to the row that draws it.
#include <bit>
#include <cmath>
#include <cstring>

#include "editor/view/render.h"
#include "themes/editor_theme.h"
#include "themes/look.h"
#include "themes/themes.h"

namespace editor::render {

namespace {

using Tag = model::BlockKind::Tag;

// Multiplies to 128 bits and folds the high half onto the low, so the upper bits of the product
// count too. A zero factor gives zero, which is why the callers below pass b | 1.
uint64_t fold_mul(uint64_t a, uint64_t b) {
  __uint128_t p = static_cast<__uint128_t>(a) * b;
  return static_cast<uint64_t>(p) ^ static_cast<uint64_t>(p >> 64);
}

// max(a, b), where a value that is not a number gives way to the other.
float larger(float a, float b) {
  if (std::isnan(a)) return b;
  if (std::isnan(b)) return a;
  return std::max(a, b);
}

}  // namespace

uint64_t rotl26(uint64_t x) { return (x << 26) | (x >> 38); }

// Hashes the bit pattern, not the value: 0.0f and -0.0f give different keys.
void RowHash::add_f32(float f) { add(std::bit_cast<uint32_t>(f)); }

// Mixes eight bytes at a time into a, while b changes after each word so that the same word at
// another position multiplies differently. The tail is padded with zeros, and the length goes in
// at the end; without it "a" and "a" followed by a zero byte would hash alike.
void RowHash::add_bytes(std::string_view bytes) {
  uint64_t a = 0x243f6a8885a308d3ull, b = 0x13198a2e03707344ull;
  size_t i = 0;
  for (; i + 8 <= bytes.size(); i += 8) {
    uint64_t w;
    std::memcpy(&w, bytes.data() + i, 8);
    a = fold_mul(a ^ w, b | 1);
    b = (b << 23 | b >> 41) + 0xa4093822299f31d0ull;
  }
  if (i < bytes.size()) {
    uint64_t w = 0;
    std::memcpy(&w, bytes.data() + i, bytes.size() - i);
    a = fold_mul(a ^ w, b | 1);
  }
  add(fold_mul(a, b ^ 0xa4093822299f31d0ull) ^ bytes.size());
}

void RowHash::add_text(std::string_view text) {
  add_bytes(text);
  add(0xff);
}

// The leading 0 or 1 keeps a missing value apart from a present 0.0f: the first adds just 0, the
// second adds 1 and then 0.
void RowHash::add_opt_f32(const std::optional<float>& f) {
  if (!f) {
    add(0);
    return;
  }
  add(1);
  add_f32(*f);
}

uint8_t level_of(const Block& b) {
  if (const auto* h = b.kind.get_if<model::BlockKind::Heading>()) return h->level;
  if (const auto* c = b.kind.get_if<model::BlockKind::Checkbox>()) return c->done ? 1 : 0;
  return 0;
}

// Depends on the order of the kind tags: those up to Checkbox can give their children separate
// rows. hash_block and sync_items::block must both use this test, so that a child is covered
// either by its parent's key or by a key of its own.
bool children_are_rows(const Block& b) {
  return !b.children.empty() && !b.folded && b.kind.index() <= size_t(Tag::Checkbox);
}

namespace {

// The style values the gaps read, taken once per sibling list rather than once per block.
struct GapStyle {
  // Holding the shared_ptr keeps the style alive while the gaps are computed. It must stay
  // declared before p_gap, whose initializer reads it.
  std::shared_ptr<const themes::Style> style = editor_theme::style();
  bool tovik = themes::tovik();
  float p_gap = style->num("p.gap");
};

std::pair<float, float> margins_in(const GapStyle& g, const Block& b, const Place& place) {
  if (place.in_table) return {0.f, 0.f};
  float before, after;
  switch (b.kind.tag()) {
    case Tag::Heading: {
      auto m = editor_theme::heading_metrics(level_of(b));
      before = m.mt;
      after = m.mb;
      break;
    }
    case Tag::Code:
    case Tag::Callout: before = after = 16; break;
    case Tag::Table:
      if (g.tovik) {
        before = 29.5f;
        after = 22;
      } else {
        before = after = 16;
      }
      break;
    default: before = after = g.p_gap; break;
  }
  // Inside a column only the space before a block counts; inside a table cell the early return
  // above has already dropped both.
  if (place.in_column) after = 0;
  return {before, after};
}

}  // namespace

std::pair<float, float> margins(const Block& b, const Place& place) { return margins_in(GapStyle{}, b, place); }

// Carries state from one block to the next, so call it once per sibling, in order. A folded level
// 2 heading is shown itself, then hides paragraphs and level 3 headings until a heading of level 1
// or 2 arrives. That heading is shown and may start a new hidden run if it is folded too.
bool FoldedRuns::shows(const Block& b) {
  const auto* h = b.kind.get_if<model::BlockKind::Heading>();
  if (hiding_) {
    if (!h || h->level > *hiding_) return false;
    hiding_.reset();
  }
  if (h && b.folded) hiding_ = h->level;
  return true;
}

// Neighbouring margins collapse to the larger one instead of adding up: a code block (16 after)
// followed by a table with 29.5 before gives 29.5. The first visible block gets 0. Each pair holds
// the index in the full list, not the position among the visible blocks.
std::vector<std::pair<size_t, float>> visible_with_gaps(const std::vector<Block>& list, const Place& place) {
  std::vector<std::pair<size_t, float>> out;
  out.reserve(list.size());
  const GapStyle style;
  FoldedRuns folds;
  float prev_after = 0;
  for (size_t i = 0; i < list.size(); ++i) {
    const Block& b = list[i];
    // Skipping before prev_after is touched makes the next gap depend on the last visible block,
    // not on a hidden one.
    if (!folds.shows(b)) continue;
    if (place.in_table) {
      out.emplace_back(i, 0.f);
      continue;
    }
    auto [before, after] = margins_in(style, b, place);
    out.emplace_back(i, out.empty() ? 0.f : larger(prev_after, before));
    prev_after = after;
  }
  return out;
}

// Feeds a block's layout inputs into the key. Text and captions enter as sizes, not as content,
// which keeps the key cheap for long blocks.
void hash_block(const Block& b, const std::unordered_map<BlockId, std::string>& heading_numbers, RowHash& h) {
  h.add(b.id);
  h.add(b.kind.index());
  h.add(b.text.text.size());
  h.add(b.text.runs.size());
  h.add(b.folded);
  switch (b.kind.tag()) {
    case Tag::Heading: {
      h.add(level_of(b));
      // The number shown with a heading comes from outside the block, so it is hashed here:
      // renumbering changes the key although the block itself is the same.
      auto it = heading_numbers.find(b.id);
      if (it != heading_numbers.end()) {
        h.add(1);
        h.add_text(it->second);
      } else {
        h.add(0);
      }
      break;
    }
    case Tag::Code: h.add(b.kind.get_if<model::BlockKind::Code>()->wrap); break;
    case Tag::Image: {
      const auto& im = *b.kind.get_if<model::BlockKind::Image>();
      h.add_text(im.src);
      h.add_opt_f32(im.width);
      h.add_opt_f32(im.height);
      h.add(im.caption.has_value());
      if (im.caption) h.add(im.caption->size());
      h.add(im.crop.has_value());
      if (im.crop) {
        h.add(4);
        h.add_bytes(std::string_view(reinterpret_cast<const char*>(im.crop->data()), sizeof(float) * 4));
      }
      break;
    }
    case Tag::Table: {
      const auto& t = *b.kind.get_if<model::BlockKind::Table>();
      for (float w : t.widths) h.add_f32(w);
      h.add(t.header_rows);
      h.add(t.header_col);
      for (const auto& row : t.rows)
        for (const model::TableCell& c : row) {
          h.add(c.colspan);
          h.add(c.rowspan);
          h.add(c.bg.has_value());
          if (c.bg) h.add_text(*c.bg);
          h.add(c.valign.has_value());
          if (c.valign) h.add_text(*c.valign);
          // Cell blocks get no rows of their own, so their whole content belongs to the table's
          // key.
          for (const Block& cb : c.blocks) hash_block(cb, heading_numbers, h);
        }
      break;
    }
    case Tag::Column: h.add_f32(b.kind.get_if<model::BlockKind::Column>()->ratio); break;
    case Tag::File: {
      const auto& f = *b.kind.get_if<model::BlockKind::File>();
      h.add_text(f.src);
      h.add_text(f.name);
      h.add(static_cast<uint64_t>(f.view));
      break;
    }
    default: break;
  }
  h.add(b.children.size());
  // Children with their own rows are left out, so a change inside one of them does not alter the
  // parent's key. The child count above still does.
  if (!children_are_rows(b))
    for (const Block& c : b.children) hash_block(c, heading_numbers, h);
}

namespace sync_items {

// Appends the row for list[index], then the rows of its children, so parents come before children.
// Rows already in out are overwritten up to used, and entries beyond used are left as they were.
// keys grows by one for each row written.
void block(const std::vector<Block>& list, size_t index, float gap,
           const std::unordered_map<BlockId, std::string>& heading_numbers, std::vector<uint32_t>& path, uint64_t seed,
           std::vector<Item>& out, size_t& used, std::vector<uint64_t>& keys) {
  path.push_back(uint32_t(index));
  const Block& b = list[index];
  RowHash h;
  h.add(seed);
  h.add_f32(gap);
  // Only the depth is hashed, not the indices. A block that shifts among its siblings keeps its
  // key as long as its gap and content stay the same.
  h.add(path.size());
  hash_block(b, heading_numbers, h);
  if (used < out.size()) {
    Item& row = out[used];
    row.kind = Item::Kind::Block;
    row.path.assign(path.begin(), path.end());
    row.gap = gap;
  } else {
    out.push_back(Item::block(path, gap));
  }
  ++used;
  keys.push_back(h.finish());
  // The 8 is added above the first visible child only, whose gap would otherwise be 0.
  if (children_are_rows(b)) rows(b.children, heading_numbers, path, seed, out, used, 8, keys);
  // Undoes the push at the top, so the caller finds path as it passed it.
  path.pop_back();
}

void rows(const std::vector<Block>& list, const std::unordered_map<BlockId, std::string>& heading_numbers,
          std::vector<uint32_t>& path, uint64_t seed, std::vector<Item>& out, size_t& used, float base_gap,
          std::vector<uint64_t>& keys) {
  Place fixed;
  fixed.top_level = true;
  bool first = true;
  for (auto [index, gap] : visible_with_gaps(list, fixed)) {
    float g = first ? gap + base_gap : gap;
    first = false;
    block(list, index, g, heading_numbers, path, seed, out, used, keys);
  }
}

// The gap for one block without walking the list. It reads the direct predecessor whether or not a
// fold hides it, and index must lie within the list.
float top_gap(const std::vector<Block>& list, size_t index) {
  if (index == 0) return 0;
  Place fixed;
  fixed.top_level = true;
  const GapStyle style;
  return larger(margins_in(style, list[index - 1], fixed).second, margins_in(style, list[index], fixed).first);
}

}  // namespace sync_items

std::unordered_map<BlockId, std::vector<size_t>> code_rows(const text::LayoutMap& layouts) {
  std::unordered_map<BlockId, std::vector<size_t>> out;
  for (const auto& [id, layout] : layouts)
    if (layout.code) out.emplace(id, layout.rows_per_line());
  return out;
}

// Follows the child indices down from top. An empty path, or a step past the end of a list, gives
// nullopt. The result points into the block tree, so it holds only until those lists change.
std::optional<RowBlock> row_block(const std::vector<Block>& top, const std::vector<uint32_t>& path) {
  if (path.empty()) return std::nullopt;
  const std::vector<Block>* list = &top;
  for (size_t i = 0; i < path.size(); ++i) {
    if (path[i] >= list->size()) return std::nullopt;
    const Block& b = (*list)[path[i]];
    if (i + 1 == path.size()) return RowBlock{&b, list, path[i]};
    list = &b.children;
  }
  return std::nullopt;
}

}  // namespace editor::render

namespace editor::grid {

// Searches the block itself and its children at any depth, but not the blocks held in table cells.
bool contains(const model::Block& b, model::BlockId id) {
  if (b.id == id) return true;
  for (const model::Block& c : b.children)
    if (contains(c, id)) return true;
  return false;
}

// Finds the deepest row whose path is a prefix of the block's path. With steps {2, 0, 1} and rows
// {2} and {2, 0}, the second wins. Gives nullopt when the id is not found or no row encloses it.
std::optional<size_t> item_containing(const std::vector<render::Item>& rows, const std::vector<model::Block>& blocks,
                                      model::BlockId id) {
  auto path = core::find_path(blocks, id);
  if (!path) return std::nullopt;
  std::vector<uint32_t> steps;
  for (const core::Seg& s : *path) {
    // Row paths hold child indices only, so the walk stops at the first step of another sort and
    // the search settles for an enclosing row.
    if (!s.is_child()) break;
    steps.push_back(uint32_t(s.index));
  }
  std::optional<size_t> best;
  size_t best_len = 0;
  for (size_t i = 0; i < rows.size(); ++i) {
    const render::Item& r = rows[i];
    // The length test also keeps std::equal below from reading past the end of steps.
    if (r.kind != render::Item::Kind::Block || r.path.size() > steps.size()) continue;
    if (!std::equal(r.path.begin(), r.path.end(), steps.begin())) continue;
    if (!best || r.path.size() > best_len) {
      best = i;
      best_len = r.path.size();
    }
  }
  return best;
}

}  // namespace editor::grid
