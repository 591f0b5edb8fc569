#include "richtext/long_text.h"

#include <algorithm>
#include <string_view>
#include <utility>
#include <vector>

#include "engine/segment.h"

namespace editor::text {

namespace {

// Where the part of t that starts at `start` ends (the text's end when the rest fits).
size_t part_end(std::string_view t, size_t start, size_t part) {
  if (t.size() - start <= part) return t.size();
  const size_t hi = start + part, lo = start + part / 2;
  // A line break, else a space, in the second half of the part: a person reads parts that
  // end there as the text would have wrapped anyway.
  const std::string_view half = t.substr(lo, hi - lo);
  for (char c : {'\n', ' '})
    if (const size_t at = half.rfind(c); at != std::string_view::npos) return lo + at + 1;
  // Between two grapheme clusters: the last boundary at or before hi.
  const size_t before = core::prev_grapheme(t, hi);
  const size_t after = core::next_grapheme(t, before);
  const size_t cut = after <= hi ? after : before;
  if (cut > start) return cut;
  // One cluster longer than a part (marks upon marks): between two characters of it.
  size_t at = hi;
  while (at > start + 1 && (static_cast<unsigned char>(t[at]) & 0xC0) == 0x80) --at;
  return at;
}

struct Splitter {
  size_t limit, part;
  size_t longest = 0;

  void list(std::vector<model::Block>& blocks) {
    std::vector<model::Block> out;
    bool any = false;
    for (model::Block& b : blocks) {
      list(b.children);
      if (model::Table* t = b.kind.get_if<model::Table>())
        for (auto& row : t->rows)
          for (model::TableCell& cell : row) list(cell.blocks);
      if (b.text.size() > limit) any = true;
    }
    if (!any) return;
    out.reserve(blocks.size());
    for (model::Block& b : blocks) {
      if (b.text.size() <= limit) {
        out.push_back(std::move(b));
        continue;
      }
      longest = std::max(longest, b.text.size());
      const std::string_view t = b.text.text;
      for (size_t start = 0; start < t.size();) {
        const size_t end = part_end(t, start, part);
        model::Block piece(b.kind, b.text.slice(start, end));
        piece.align = b.align;
        piece.set_bg(b.bg());
        out.push_back(std::move(piece));
        start = end;
      }
      out.back().children = std::move(b.children);
    }
    blocks = std::move(out);
  }
};

}  // namespace

size_t split_long_texts(model::Document& doc, size_t limit, size_t part) {
  Splitter s{limit, std::max<size_t>(part, 16)};
  s.list(doc.blocks);
  return s.longest;
}

}  // namespace editor::text
