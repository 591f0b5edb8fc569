/*
 * Assembles model blocks and documents in memory, so that a test can state its input in one
 * expression. Most block helpers go through `of`, which pairs a kind with plain text and takes
 * over the children; `table` moves its nested lists into a model::Table instead, because cell
 * blocks do not live in `children`. The other helpers read text back, walk or unfold a tree with
 * its cells, and supply a clock that moves by hand.
 */
#pragma once
// Small builders for engine tests.

#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "engine/core.h"

namespace build {

using model::Block;
using K = model::BlockKind;

inline Block para(const std::string& s = "", std::vector<Block> kids = {}) {
  Block b = Block::paragraph(s);
  b.children = std::move(kids);
  return b;
}

inline Block of(K kind, const std::string& s = "", std::vector<Block> kids = {}) {
  Block b(std::move(kind), model::RichText::plain(s));
  b.children = std::move(kids);
  return b;
}

inline Block heading(uint8_t level, const std::string& s, bool folded = false) {
  Block b = of(K::Heading{level, false}, s);
  b.folded = folded;
  return b;
}
inline Block bullet(const std::string& s, std::vector<Block> kids = {}) { return of(K::Bulleted{}, s, std::move(kids)); }
inline Block todo(const std::string& s, bool done = false) { return of(K::Checkbox{done}, s); }
inline Block code(const std::string& s) { return of(K::Code{}, s); }
inline Block quote(std::vector<Block> kids) { return of(K::Quote{}, "", std::move(kids)); }
inline Block callout(std::vector<Block> kids, const std::string& emoji = "💡") {
  K::Callout c;
  c.emoji = emoji;
  c.bg = "yellow";
  return of(c, "", std::move(kids));
}
inline Block image() { return of(K::Image{"src", "a.png", {}, {}, {}, {}}); }
inline Block divider() { return of(K::Divider{}); }

// rows of cells, each cell a list of blocks.
inline Block table(std::vector<std::vector<std::vector<Block>>> cells) {
  model::Table t;
  // The first row alone sets the column count, so give rows of equal length. Rows of three cells
  // get three widths of 100.
  std::size_t cols = cells.empty() ? 0 : cells.front().size();
  t.widths.assign(cols, 100.0f);
  for (auto& row : cells) {
    std::vector<model::TableCell> r;
    for (auto& c : row) {
      model::TableCell cell;
      cell.blocks = std::move(c);
      r.push_back(std::move(cell));
    }
    t.rows.push_back(std::move(r));
  }
  return of(K{std::move(t)});
}

inline Block column(float ratio, std::vector<Block> kids) { return of(K::Column{ratio}, "", std::move(kids)); }
inline Block grid(std::vector<Block> columns) { return of(K::Grid{}, "", std::move(columns)); }

inline model::Document doc(const std::string& title, std::vector<Block> blocks) {
  model::Document d;
  d.title = model::RichText::plain(title);
  d.blocks = std::move(blocks);
  return d;
}

// A clock the test moves by hand.
struct FakeClock {
  // Each clock handed out copies this pointer, so it follows later calls of advance and stays
  // valid after the FakeClock is gone.
  std::shared_ptr<editor::core::Instant> t = std::make_shared<editor::core::Instant>();
  editor::core::Clock clock() const {
    auto p = t;
    return [p] { return *p; };
  }
  void advance(int ms) { *t += std::chrono::milliseconds(ms); }
};

inline std::string text(const editor::core::Core& c, model::BlockId id) {
  // A block without text, such as a table, gives null here; the marker keeps that apart from an
  // empty text.
  const model::RichText* t = c.text_of(id);
  return t ? t->text : "<none>";
}

// Top-level block texts (kind-less), for quick structure checks.
inline std::vector<std::string> top_texts(const model::Document& d) {
  std::vector<std::string> out;
  for (const Block& b : d.blocks) out.push_back(b.text.text);
  return out;
}

// Every block of a list, tables' cell blocks included, in document order.
inline void all_blocks(const std::vector<model::Block>& list, std::vector<const model::Block*>& out) {
  for (const auto& b : list) {
    // The pointers aim into the caller's vectors, so adding or removing blocks can leave them
    // dangling. A block comes before its children, and those before its cells.
    out.push_back(&b);
    all_blocks(b.children, out);
    if (const auto* t = b.kind.get_if<model::Table>())
      for (const auto& row : t->rows)
        for (const auto& cell : row) all_blocks(cell.blocks, out);
  }
}

// Opens every fold, tables included.
inline void unfold_all(std::vector<model::Block>& list) {
  for (auto& b : list) {
    b.folded = false;
    unfold_all(b.children);
    if (auto* t = b.kind.get_if<model::Table>())
      for (auto& row : t->rows)
        for (auto& cell : row) unfold_all(cell.blocks);
  }
}

}  // namespace build
