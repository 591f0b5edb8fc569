// The table carried by a block drag: a plain grid of its cells under the pointer, with the
// header fill and merged cells, nothing to press and no bars.
#include <algorithm>

#include "editor/blocks/table_ui.h"
#include "editor/render/rows.h"
#include "editor/view/render.h"
#include "themes/colors.h"
#include "themes/editor_theme.h"
#include "themes/tovik_theme.h"

namespace editor::render {

// Settles the column widths first, then turns each stored cell into a box pinned to explicit grid
// lines. The cell's own content is drawn by blocks() with the width left inside the box, so nested
// blocks wrap as they would in a cell of that size.
gui::AnyElement Rows::ghost_table(const Block& block, const model::Table& t) {
  const view::Editor& e = editor;
  const size_t n = t.col_count(), m = t.row_count();
  std::vector<float> widths(t.widths.begin(), t.widths.end());
  // Missing widths become 0 and surplus ones are dropped, so widths[col] is valid for every col
  // below n.
  widths.resize(n, 0.f);
  // The negated test also catches NaN, which would otherwise spread into the total.
  for (float& w : widths)
    if (!(w > 0)) w = 0;
  // A column resize still in progress overrides the stored width, provided it belongs to this
  // block and its column exists.
  const table::Resize* resize = table::ui(e).drag ? table::ui(e).drag->get<table::Resize>() : nullptr;
  if (resize && resize->table == block.id && resize->column < n) widths[resize->column] = std::max(resize->width, 0.f);
  float total = 0;
  for (float w : widths) total += w;

  std::vector<gui::TrackSize> tracks;
  for (float w : widths) tracks.push_back(gui::track_px(w));
  gui::Div grid = gui::div().grid().grid_cols(std::move(tracks)).w(gui::px(total));
  const gui::Hsla line = colors::ghost_table_line(), header_fill = colors::ghost_table_header();
  for (size_t r = 0; r < m && r < t.rows.size(); ++r) {
    const auto& row = t.rows[r];
    for (size_t col = 0; col < row.size() && col < n; ++col) {
      const model::TableCell& cell = row[col];
      // A cell with colspan 0 draws nothing, but the loop still advances, so the cells after it
      // keep their column.
      if (cell.colspan == 0) continue;
      // A span is cut at the right edge: colspan 3 at column 2 of 4 becomes 2. Without the cut,
      // the width sum below would read past the end of widths.
      const size_t cs = std::min<size_t>(cell.colspan, n - col), rs = std::max<uint32_t>(cell.rowspan, 1);
      float width = 0;
      for (size_t i = col; i < col + cs; ++i) width += widths[i];
      gui::Div box = gui::div()
                         .row_start(int(r + 1))
                         .row_end(int(r + rs + 1))
                         .col_start(int(col + 1))
                         .col_end(int(col + cs + 1))
                         .w(gui::px(width))
                         .flex()
                         .flex_col()
                         .pt(8)
                         .pr(8)
                         .pb(9)
                         .pl(8)
                         .border_r(1)
                         .border_b(1)
                         .border_color(line);
      // Each box draws only its right and bottom edge, so neighbours share one line; the outer top
      // and left edges are added here.
      if (r == 0) box = std::move(box).border_t(1);
      if (col == 0) box = std::move(box).border_l(1);
      const bool header = r < t.header_rows || (col == 0 && t.header_col);
      // A cell's own background wins over the header fill. A stored background that block_bg
      // resolves to nothing falls back to the header fill.
      std::optional<gui::Hsla> own = cell.bg ? editor_theme::block_bg(*cell.bg) : std::nullopt;
      if (own) box = std::move(box).bg(*own);
      else if (header) box = std::move(box).bg(header_fill);
      Place inner;
      // The 17 px are the two 8 px side paddings and the 1 px right border; a 10 px column gives
      // 0, not a negative width.
      inner.width = std::max(width - 17.f, 0.f);
      inner.in_table = true;
      box = std::move(box).child(blocks(cell.blocks, inner));
      grid = std::move(grid).child(gui::AnyElement(std::move(box)));
    }
  }
  return gui::AnyElement(std::move(grid));
}

}  // namespace editor::render
