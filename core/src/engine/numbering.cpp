// List and heading numbering.

#include "engine/numbering.h"

#include <algorithm>
#include <limits>

#include "engine/core.h"
#include "engine/detail.h"

namespace editor::core {

using detail::MAX_DEPTH;
using detail::Tag;
using model::Block;

namespace {

// Works out list numbers, their markers and heading outline numbers from the block tree, and
// serves the menu that changes a list's number. ordered_number counts backwards through siblings,
// and the menu options are built on it. set_ordered_number first requires those options and then
// stores at most an explicit start. heading_orders empties a stack of scopes that collect keeps
// filling, and each scope counts from 1 by itself. List counts stop at the largest 32-bit value
// instead of wrapping.
constexpr uint32_t U32_MAX = std::numeric_limits<uint32_t>::max();

// Compares with the room left before adding, since the sum itself could wrap: with a one below the
// maximum and b = 3, the result is the maximum.
uint32_t add_sat(uint32_t a, uint32_t b) { return b > U32_MAX - a ? U32_MAX : a + b; }

const model::BlockKind::Numbered* numbered(const Block& b) { return b.kind.get_if<model::BlockKind::Numbered>(); }

std::string letters(uint32_t n) {
  std::string out;
  while (n > 0) {
    // There is no zero digit, so one is subtracted at each step: 26 gives "z", and 27 gives "a"
    // with 1 left over, hence "aa". Zero gives an empty string.
    uint32_t r = n - 1;
    out.push_back(static_cast<char>('a' + r % 26));
    n = r / 26;
  }
  std::reverse(out.begin(), out.end());
  return out;
}

std::string roman(uint32_t n) {
  static constexpr std::pair<uint32_t, const char*> table[] = {
      {1000, "m"}, {900, "cm"}, {500, "d"}, {400, "cd"}, {100, "c"}, {90, "xc"}, {50, "l"},
      {40, "xl"},  {10, "x"},   {9, "ix"},  {5, "v"},    {4, "iv"},  {1, "i"}};
  std::string out;
  // Values fall and include the subtractive pairs, so taking the largest that fits is enough: 94
  // gives "xc", then "iv".
  for (const auto& [value, text] : table)
    while (n >= value) {
      out += text;
      n -= value;
    }
  return out;
}

// One scope's headings in document order; the lists that number their
// headings on their own are queued in `scopes`.
void collect(const std::vector<Block>& list, std::size_t depth, std::vector<std::pair<BlockId, uint8_t>>& out,
             std::vector<std::pair<const std::vector<Block>*, std::size_t>>& scopes) {
  if (depth > MAX_DEPTH) return;
  for (const Block& b : list) {
    if (const auto* h = b.kind.get_if<model::BlockKind::Heading>(); h && h->auto_number)
      out.emplace_back(b.id, h->level);
    Tag t = b.kind.tag();
    if (t == Tag::Callout || t == Tag::Column) {
      // Queued rather than walked, so these headings stay out of the current count. Children of
      // other kinds, quotes included, count with their surroundings.
      scopes.emplace_back(&b.children, depth + 1);
    } else {
      collect(b.children, depth + 1, out, scopes);
    }
    if (const model::Table* tb = detail::table_of(b))
      for (const auto& row : tb->rows)
        for (const auto& cell : row)
          if (!cell.is_covered()) scopes.emplace_back(&cell.blocks, depth + 1);
  }
}

}  // namespace

uint32_t ordered_number(const std::vector<Block>& list, std::size_t index) {
  if (index >= list.size()) return 0;
  uint32_t count = 0;
  for (std::size_t i = index + 1; i-- > 0;) {
    const auto* n = numbered(list[i]);
    if (!n) break;
    // An explicit number ends the walk. For items with none, 5, none, none, the last counts two
    // steps and then adds 5, showing 7.
    if (n->seq) return add_sat(count, *n->seq);
    count = add_sat(count, 1);
  }
  return count;
}

std::string ordered_marker(uint32_t n, std::size_t depth) {
  std::string body;
  // Item 4 shows as "4.", "d." and "iv." at depths 0, 1 and 2, and as "4." again at depth 3.
  switch (depth % 3) {
    case 0:
      body = std::to_string(n);
      break;
    case 1:
      body = letters(n);
      break;
    default:
      body = n > MAX_ROMAN_MARKER ? std::to_string(n) : roman(n);
      break;
  }
  return body + ".";
}

std::unordered_map<BlockId, std::string> heading_orders(const std::vector<Block>& blocks) {
  std::unordered_map<BlockId, std::string> out;
  std::vector<std::pair<const std::vector<Block>*, std::size_t>> scopes{{&blocks, 0}};
  std::vector<std::pair<BlockId, uint8_t>> found;
  while (!scopes.empty()) {
    // Copied out before the pop, because collect may add to the same stack.
    auto [list, depth] = scopes.back();
    scopes.pop_back();
    found.clear();
    collect(*list, depth, found, scopes);
    if (found.empty()) continue;
    // Headings are ranked by the levels that occur in the scope, so levels 2 and 4 alone number
    // like first and second level.
    std::vector<uint8_t> levels;
    for (const auto& f : found) levels.push_back(f.second);
    std::sort(levels.begin(), levels.end());
    levels.erase(std::unique(levels.begin(), levels.end()), levels.end());
    std::vector<uint64_t> counters;
    for (const auto& [id, level] : found) {
      std::size_t k = static_cast<std::size_t>(std::lower_bound(levels.begin(), levels.end(), level) - levels.begin());
      if (k < counters.size()) {
        // Deeper counters are dropped so that they restart under the next heading. Skipped ranks
        // begin at 1: levels 1, 3, 2 give "1.", "1.1.1", "1.2".
        counters.resize(k + 1);
        ++counters[k];
      } else {
        counters.resize(k + 1, 1);
      }
      std::string text = std::to_string(counters[0]);
      if (k == 0) {
        text += ".";
      } else {
        for (std::size_t i = 1; i <= k; ++i) text += "." + std::to_string(counters[i]);
      }
      out[id] = std::move(text);
    }
  }
  return out;
}

// ---- Core: the number menu ----

std::optional<Core::OrderedNumberOptions> Core::ordered_number_options(BlockId id) const {
  auto p = path(id);
  if (!p) return std::nullopt;
  auto place = siblings_at(doc_.blocks, *p);
  if (!place || place->second >= place->first->size()) return std::nullopt;
  const std::vector<Block>& list = *place->first;
  std::size_t i = place->second;
  if (!numbered(list[i])) return std::nullopt;
  OrderedNumberOptions out;
  out.number = ordered_number(list, i);
  // Looks past other blocks for the nearest numbered item in this list. After an item 3 and a
  // paragraph, a new item shows 1 but is offered 4.
  for (std::size_t j = i; j-- > 0;)
    if (numbered(list[j])) {
      out.has_previous = true;
      out.continue_number = add_sat(ordered_number(list, j), 1);
      break;
    }
  return out;
}

void Core::set_ordered_number(BlockId id, uint32_t number, bool continue_list) {
  // Having options proves that the block exists and is a numbered item, so the lookups below need
  // no checks.
  if (number == 0 || !ordered_number_options(id)) return;
  auto p = path(id);
  auto place = siblings_at(doc_.blocks, *p);
  std::size_t i = place->second;
  bool follows_item = i > 0 && numbered((*place->first)[i - 1]);
  std::optional<uint32_t> seq;
  // Directly after a numbered item, continuing needs no stored number and the argument is ignored.
  // With another block between, ordered_number would stop there, so the number must be stored.
  if (!(continue_list && follows_item)) seq = number;
  if (numbered((*place->first)[i])->seq == seq) return;
  checkpoint(EditKind::Structural);
  block_at_mut(doc_.blocks, *p)->kind = model::BlockKind::Numbered{seq};
  last_checkpoint_.reset();
}

}  // namespace editor::core
