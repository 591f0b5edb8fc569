// Tables of the HTML paste: cells placed on a grid honouring their spans.

#include <algorithm>
#include <cmath>
#include <limits>

#include "paste/html.h"
#include "paste/html_internal.h"
#include "paste/html_text.h"

namespace paste {

namespace {

// Wider spans are cut to this before the area checks: a colspan of 1000 is treated as 64.
constexpr std::uint64_t kMaxColspan = 64;
// Placing spans costs their area; past this budget further spans count as 1.
constexpr std::uint64_t kSpanWorkBudget = 4 * MAX_PASTED_CELLS;

// None covers a missing attribute as well as a negative, overflowing or non-numeric one. Zero is
// passed on, since the callers treat it differently: a cell counts it as 1, a col element is
// skipped.
std::optional<std::uint64_t> span_attr(const Node& n, std::string_view name) {
  const std::optional<std::string> v = attr(n, name);
  if (!v) return std::nullopt;
  return text::parse_u64(text::trim(*v));
}

// Comparing with max - b detects the overflow without causing it. Column positions need this
// because a span attribute can be as large as the type allows.
std::uint64_t saturating_add(std::uint64_t a, std::uint64_t b) {
  return a > std::numeric_limits<std::uint64_t>::max() - b ? std::numeric_limits<std::uint64_t>::max() : a + b;
}

bool is_cell(const Node& n) { return n.is_element() && (n.name == "td" || n.name == "th"); }

// `pending` carries inline text from one child to the next, so the flush has to follow the loop or
// trailing text would be lost. Tables among the resulting blocks are removed, and a cell left with
// nothing gets an empty paragraph, so the list is not empty.
std::vector<model::Block> cell_blocks(const Node& cell, HtmlAlign align, unsigned depth) {
  Ctx ctx;  // formatting around the table does not reach its cells
  ctx.align = align;
  ctx.depth = depth;
  std::vector<model::Block> blocks;
  model::RichText pending;
  for (const Node* child : cell.children) node(*child, ctx, blocks, pending);
  flush(pending, align, blocks);
  std::erase_if(blocks, [](const model::Block& b) { return b.kind.is<model::Table>(); });
  if (blocks.empty()) blocks.push_back(model::Block::paragraph(""));
  return blocks;
}

}  // namespace

// Appends rows in document order and descends into table sections but not into cells, so the rows
// of a nested table stay out. The flag is true for rows under a thead.
void rows_of(const Node& node, std::vector<std::pair<const Node*, bool>>& rows, bool header) {
  for (const Node* child : node.children) {
    if (!child->is_element()) continue;
    const std::string_view name = child->name;
    if (name == "tr") {
      rows.emplace_back(child, header);
    } else if (name == "thead") {
      rows_of(*child, rows, true);
    } else if (name == "tbody" || name == "tfoot") {
      rows_of(*child, rows, header);
    }
  }
}

// Places cells row by row at the first free column, then fills holes and works out header rows and
// widths. If the first cell of row 0 has rowspan 2, the first cell of row 1 lands in column 1.
// Returns none when there are no rows or no cells.
std::optional<model::Block> table(const Node& node, HtmlAlign align, unsigned depth) {
  std::vector<std::pair<const Node*, bool>> rows;
  rows_of(node, rows, false);
  if (rows.empty()) return std::nullopt;
  // A grid has at least one slot per row.
  if (rows.size() > MAX_PASTED_CELLS) rows.resize(MAX_PASTED_CELLS);
  const std::size_t row_count = rows.size();

  std::vector<std::vector<model::TableCell>> grid(row_count);
  std::vector<std::vector<bool>> occupied(row_count);
  std::vector<bool> header_row(row_count, false);
  std::size_t columns = 0;
  std::uint64_t span_work = 0;

  for (std::size_t r = 0; r < row_count; ++r) {
    std::size_t c = 0;
    bool all_header = true;
    for (const Node* cell : rows[r].first->children) {
      if (!is_cell(*cell)) continue;
      while (c < occupied[r].size() && occupied[r][c]) ++c;

      std::uint64_t colspan = span_attr(*cell, "colspan").value_or(1);
      if (colspan == 0) colspan = 1;
      colspan = std::min(colspan, kMaxColspan);
      std::uint64_t rowspan = span_attr(*cell, "rowspan").value_or(1);
      if (rowspan == 0) rowspan = 1;
      // Clipped to the rows left, so the fill loop stays inside the grid: at row 3 of 5, a rowspan
      // of 10 becomes 2.
      rowspan = std::min<std::uint64_t>(rowspan, row_count - r);

      // The grid stays within the cell limit: wide spans count as 1, and a
      // row that cannot take even one more column drops its remaining cells.
      const auto area = [&](std::uint64_t cs) {
        // The size of the full rectangle if this cell took `cs` columns: with 10 rows, 4 columns
        // so far and c = 3, a span of 2 gives 10 * 5 = 50.
        return static_cast<std::uint64_t>(row_count) * std::max<std::uint64_t>(columns, c + cs);
      };
      if (area(colspan) > MAX_PASTED_CELLS || span_work + colspan * rowspan > kSpanWorkBudget) {
        colspan = 1;
        rowspan = 1;
      }
      // Checked before the grid grows. Later rows still get their turn, as they may have free
      // slots within the present width.
      if (area(1) > MAX_PASTED_CELLS) break;
      span_work += colspan * rowspan;

      const std::size_t cs = static_cast<std::size_t>(colspan);
      const std::size_t rs = static_cast<std::size_t>(rowspan);
      // Slots under the span become both covered and occupied. The padding step later tells them
      // from holes, which are covered but not occupied.
      for (std::size_t rr = r; rr < r + rs; ++rr) {
        if (grid[rr].size() < c + cs) grid[rr].resize(c + cs, model::TableCell::covered());
        if (occupied[rr].size() < c + cs) occupied[rr].resize(c + cs, false);
        std::fill(occupied[rr].begin() + static_cast<std::ptrdiff_t>(c),
                  occupied[rr].begin() + static_cast<std::ptrdiff_t>(c + cs), true);
      }
      columns = std::max(columns, c + cs);

      const HtmlAlign own = align_of(*cell, style(*cell));
      const HtmlAlign cell_align = own ? own : align;
      model::TableCell placed;
      placed.blocks = cell_blocks(*cell, cell_align, depth + 1);
      placed.colspan = static_cast<std::uint32_t>(cs);
      placed.rowspan = static_cast<std::uint32_t>(rs);
      // Only the top-left slot receives the cell; the rest of its span stays covered.
      grid[r][c] = std::move(placed);

      if (cell->name != "th") all_header = false;
      c += cs;
    }
    // c > 0 keeps a row without cells from counting as a header.
    header_row[r] = all_header && c > 0;
  }

  if (columns == 0) return std::nullopt;
  for (std::size_t r = 0; r < row_count; ++r) {
    // Makes the rows equally long. A row with 2 cells in a 3-column table gets an empty third
    // cell, unless a span from above lies there.
    grid[r].resize(columns, model::TableCell::covered());
    for (std::size_t c = 0; c < columns; ++c) {
      const bool occ = c < occupied[r].size() && occupied[r][c];
      if (!occ && grid[r][c].is_covered()) grid[r][c] = model::TableCell::empty();
    }
  }

  // Counts the unbroken run of thead rows at the top. Without one, a first row made up of th cells
  // serves as a single header row.
  std::size_t header_rows = 0;
  while (header_rows < row_count && rows[header_rows].second) ++header_rows;
  if (header_rows == 0 && header_row[0]) header_rows = 1;

  model::Table t;
  t.widths = col_widths(node, rows.front().first, columns);
  t.rows = std::move(grid);
  t.header_rows = header_rows;
  t.header_col = false;
  t.repair();
  return html::make_block(std::move(t), {}, std::nullopt);
}

std::vector<float> col_widths(const Node& table, const Node* first_row, std::size_t columns) {
  std::vector<std::optional<float>> widths(columns);

  std::vector<const Node*> cols;
  for (const Node* child : table.children) {
    if (!child->is_element()) continue;
    if (child->name == "col") {
      cols.push_back(child);
    } else if (child->name == "colgroup") {
      for (const Node* g : child->children) {
        if (g->is_element() && g->name == "col") cols.push_back(g);
      }
    }
  }
  std::uint64_t index = 0;
  for (const Node* col : cols) {
    const std::uint64_t span = span_attr(*col, "span").value_or(1);
    if (span == 0) continue;
    const std::optional<float> w = width_px(*col);
    // Capping at `columns` keeps the writes in bounds; `index` itself may run past it, and then
    // the loop does nothing.
    const std::uint64_t end = std::min<std::uint64_t>(saturating_add(index, span), columns);
    for (std::uint64_t k = index; k < end; ++k) widths[static_cast<std::size_t>(k)] = w;
    index = saturating_add(index, span);
  }

  if (first_row != nullptr) {
    std::uint64_t at = 0;
    for (const Node* cell : first_row->children) {
      if (!is_cell(*cell)) continue;
      std::uint64_t span = span_attr(*cell, "colspan").value_or(1);
      if (span == 0) span = 1;
      // A cell across several columns does not tell how its width divides, so it just advances the
      // position.
      if (span == 1 && at < columns && !widths[static_cast<std::size_t>(at)]) {
        widths[static_cast<std::size_t>(at)] = width_px(*cell);
      }
      at = saturating_add(at, span);
    }
  }

  std::vector<float> out;
  out.reserve(columns);
  for (const std::optional<float>& w : widths) out.push_back(w ? std::max(std::round(*w), 50.0f) : 100.0f);
  return out;
}

}  // namespace paste
