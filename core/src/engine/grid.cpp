// Column grids: adding columns, reading and setting their shares of the
// grid's width, and the caret at the end of a column.

#include <cmath>

#include "engine/core.h"
#include "engine/detail.h"

namespace editor::core {

using detail::Tag;
using model::Block;

namespace {

// A grid never gets more columns than this from the engine.
constexpr std::size_t MAX_COLUMNS = 10;
// A column narrower than this after giving up its share keeps its ratio.
constexpr float NARROW = 1.0f / 24.0f;

model::BlockKind::Column* column_of(Block& b) { return b.kind.get_if<model::BlockKind::Column>(); }
const model::BlockKind::Column* column_of(const Block& b) { return b.kind.get_if<model::BlockKind::Column>(); }

}  // namespace

std::pair<bool, BlockId> Core::add_column(BlockId grid, std::size_t index) {
  auto p = path(grid);
  Block* g = p ? block_at_mut(doc_.blocks, *p) : nullptr;
  if (!g || g->kind.tag() != Tag::Grid || g->children.size() >= MAX_COLUMNS) return {false, 0};
  Block para = new_paragraph();
  const BlockId pid = para.id;
  bool added = detail::edit_if_changed(*this, EditKind::Structural, [&] {
    g = block_at_mut(doc_.blocks, *p);
    const std::size_t n = g->children.size();
    for (Block& c : g->children)
      if (column_of(c) && c.children.empty()) c.children.push_back(new_paragraph());
    const float b = 1.0f / static_cast<float>(n + 1);
    auto scalable = [&](const model::BlockKind::Column& c) { return (1.0f - b) * c.ratio > NARROW; };
    float e = 0;
    for (const Block& c : g->children)
      if (const auto* col = column_of(c); col && scalable(*col)) e += col->ratio;
    const float factor = b < e ? 1.0f - b / e : 1.0f;
    for (Block& c : g->children)
      if (auto* col = column_of(c); col && scalable(*col)) col->ratio *= factor;
    Block column(model::BlockKind::Column{b});
    column.children.push_back(std::move(para));
    g->children.insert(g->children.begin() + static_cast<std::ptrdiff_t>(std::min(index, n)), std::move(column));
    collapse(Pos{pid, 0});
  });
  if (!added) return {false, 0};
  return {true, pid};
}

std::vector<float> Core::column_ratios(BlockId grid) const {
  const Block* g = block(grid);
  if (!g || g->kind.tag() != Tag::Grid) return {};
  std::vector<float> out;
  out.reserve(g->children.size());
  for (const Block& c : g->children) {
    const auto* col = column_of(c);
    out.push_back(col ? col->ratio : 0.0f);
  }
  return out;
}

void Core::set_column_ratios(BlockId grid, const std::vector<float>& ratios) {
  std::vector<float> current = column_ratios(grid);
  if (current.empty()) return;
  if (ratios.size() == current.size()) {
    bool same = true;
    for (std::size_t i = 0; i < ratios.size() && same; ++i) same = ratios[i] == current[i];
    if (same) return;
  }
  detail::edit_if_changed(*this, EditKind::Structural, [&] {
    Block* g = block_at_mut(doc_.blocks, *path(grid));
    for (std::size_t i = 0; i < ratios.size() && i < g->children.size(); ++i) {
      // A value that is no share of a width (NaN, infinite, negative) would
      // break the layout of the grid; the column keeps its ratio.
      if (!std::isfinite(ratios[i]) || ratios[i] < 0) continue;
      if (auto* col = column_of(g->children[i])) col->ratio = ratios[i];
    }
  });
}

void Core::focus_column_end(BlockId column) {
  auto p = path(column);
  Block* c = p ? block_at_mut(doc_.blocks, *p) : nullptr;
  if (!c || !column_of(*c)) return;
  if (!c->children.empty()) {
    const Block& last = c->children.back();
    if (last.kind.tag() == Tag::Paragraph && last.text.empty()) {
      collapse(Pos{last.id, 0});
      return;
    }
  }
  detail::edit_if_changed(*this, EditKind::Structural, [&] {
    c = block_at_mut(doc_.blocks, *p);
    Block para = new_paragraph();
    BlockId pid = para.id;
    c->children.push_back(std::move(para));
    collapse(Pos{pid, 0});
  });
}

}  // namespace editor::core
