// Table editing: the cell selection and the cells, blocks and text blocks it
// covers, the caret in cells, Tab between cells, rows and columns, merging,
// cell looks, column widths, header toggles and copying a cell range.

#include "engine/table_ops.h"

#include <algorithm>
#include <cmath>

#include "engine/core.h"
#include "engine/detail.h"

namespace editor::table_ops {

// Turns a cell selection, held as a table id with an anchor and a head position, into ranges,
// cells and blocks, and runs the table commands. cell_range clamps the stored positions to the
// grid and widens them over merged cells; the queries and the commands on cell contents start from
// it. Edits of a table run inside edit_if_changed or after an explicit checkpoint, and end with
// repair on that table. Commands that change the grid read what they need from the old selection
// first and place the caret or a new selection afterwards, since stored rows and columns do not
// follow the change.
model::CellRange CellSel::raw(const model::Table& t) const {
  std::size_t rmax = t.rows.empty() ? 0 : t.rows.size() - 1;
  std::size_t cmax = t.widths.empty() ? 0 : t.widths.size() - 1;
  model::CellRange r;
  // Anchor and head may come in either order and may lie past a grid that has shrunk. With anchor
  // row 5, head row 2 and 4 rows, rmax is 3 and the range is rows 2 to 3.
  r.top = std::min(std::min(anchor_row, head_row), rmax);
  r.bottom = std::min(std::max(anchor_row, head_row), rmax);
  r.left = std::min(std::min(anchor_col, head_col), cmax);
  r.right = std::min(std::max(anchor_col, head_col), cmax);
  if (mode == CellSelMode::Rows) {
    r.left = 0;
    r.right = cmax;
  } else if (mode == CellSelMode::Cols) {
    r.top = 0;
    r.bottom = rmax;
  }
  return r;
}

namespace {

using model::Block;
using Tag = model::BlockKind::Tag;

// Collects in preorder: a block comes before its children, and the children before the cells of a
// table. Child lists and cell lists both add one to the depth, and lists beyond MAX_DEPTH are left
// out silently, which bounds the recursion.
void walk_text(const std::vector<Block>& list, std::vector<model::BlockId>& out, std::size_t depth) {
  if (depth > core::detail::MAX_DEPTH) return;
  for (const Block& b : list) {
    if (b.kind.is_text()) out.push_back(b.id);
    walk_text(b.children, out, depth + 1);
    if (const model::Table* t = core::detail::table_of(b))
      for (const model::CellPos& c : t->cells()) walk_text(t->rows[c.row][c.col].blocks, out, depth + 1);
  }
}

std::optional<model::BlockId> leaf(const std::vector<Block>& list, std::size_t depth) {
  if (list.empty() || depth > core::detail::MAX_DEPTH) return std::nullopt;
  const Block& b = list.front();
  switch (b.kind.tag()) {
    case Tag::Quote:
    case Tag::Callout:
    case Tag::Grid:
    case Tag::Column:
      // A container with nothing inside to hold the caret answers with its own id, so the caret
      // still has a place. A table has no such fallback and gives no result instead.
      if (auto inner = leaf(b.children, depth + 1)) return inner;
      return b.id;
    case Tag::Table: {
      const model::Table& t = *core::detail::table_of(b);
      std::vector<model::CellPos> cells = t.cells();
      if (cells.empty()) return std::nullopt;
      return leaf(t.rows[cells.front().row][cells.front().col].blocks, depth + 1);
    }
    default:
      return b.id;
  }
}

}  // namespace

std::vector<model::BlockId> text_blocks(const std::vector<model::Block>& blocks) {
  std::vector<model::BlockId> out;
  walk_text(blocks, out, 0);
  return out;
}

std::vector<model::BlockId> first_row_text(const model::Table& table) {
  std::vector<model::BlockId> out;
  if (table.rows.empty()) return out;
  // This walks the stored row itself, not the list from cells(), so covered cells have to be
  // skipped here.
  for (const model::TableCell& cell : table.rows.front())
    if (!cell.is_covered()) walk_text(cell.blocks, out, 0);
  return out;
}

std::optional<model::BlockId> first_leaf(const std::vector<model::Block>& blocks) { return leaf(blocks, 0); }

}  // namespace editor::table_ops

namespace editor::core {

// A result promises that the id names a table with at least one row and one column. The callers
// rely on this and use the table without checking it again. A selection whose table is gone gives
// no range.
std::optional<std::pair<BlockId, model::CellRange>> Core::cell_range() const {
  if (!sel_.cell_sel) return std::nullopt;
  const model::Block* b = block(sel_.cell_sel->table);
  const model::Table* t = b ? detail::table_of(*b) : nullptr;
  if (!t || t->rows.empty() || t->widths.empty()) return std::nullopt;
  return std::make_pair(sel_.cell_sel->table, t->expand(sel_.cell_sel->raw(*t)));
}

std::vector<model::CellPos> Core::selected_cells() const {
  auto range = cell_range();
  if (!range) return {};
  return detail::table_of(*block(range->first))->cells_in(range->second);
}

std::vector<BlockId> Core::cell_blocks() const {
  auto range = cell_range();
  if (!range) return {};
  const model::Table* t = detail::table_of(*block(range->first));
  std::vector<BlockId> out;
  // Takes just the blocks lying directly in the cells; cell_text_blocks is the one that goes down
  // to nested text.
  for (const model::CellPos& c : t->cells_in(range->second))
    if (c.row < t->rows.size() && c.col < t->rows[c.row].size())
      for (const model::Block& b : t->rows[c.row][c.col].blocks) out.push_back(b.id);
  return out;
}

}  // namespace editor::core

namespace editor::core {

using detail::table_of;
using model::Block;
using table_ops::CellAt;
using table_ops::CellSel;
using table_ops::CellSelMode;

namespace {

// The table reached by the steps before `k`.
const Block* table_before(const std::vector<Block>& blocks, const Path& p, std::size_t k) {
  // The steps [0, k) lead to the table itself, because step k, when it is a cell step, already
  // points into one of its cells.
  const Block* b = block_at(blocks, Path(p.begin(), p.begin() + static_cast<std::ptrdiff_t>(k)));
  return b && table_of(*b) ? b : nullptr;
}

// The innermost cell step of the path and its table.
std::optional<CellAt> cell_at_path(const std::vector<Block>& blocks, const Path& p) {
  // Runs from the last step down to step 1, so the innermost table wins. Step 0 is left out
  // because no table can precede it: a path of 4 steps is tried at 3, 2 and 1.
  for (std::size_t k = p.size(); k-- > 1;)
    if (p[k].is_cell()) {
      const Block* t = table_before(blocks, p, k);
      if (!t) return std::nullopt;
      return CellAt{t->id, p[k].row, p[k].col};
    }
  return std::nullopt;
}

// The tables around the block at the path, outermost first.
std::vector<BlockId> tables_around(const std::vector<Block>& blocks, const Path& p) {
  std::vector<BlockId> out;
  for (std::size_t k = 1; k < p.size(); ++k)
    if (p[k].is_cell())
      if (const Block* t = table_before(blocks, p, k)) out.push_back(t->id);
  return out;
}

// A cell holding nothing but one empty paragraph with no looks of its own:
// clearing it would only renew that paragraph's identity.
bool is_clear(const model::TableCell& cell) {
  if (cell.blocks.size() != 1) return false;
  const Block& b = cell.blocks.front();
  return b.kind.tag() == detail::Tag::Paragraph && b.text == model::RichText{} && b.children.empty() &&
         !b.bg() && b.align == model::Align::None;
}

// Applies `f` to every selected visible cell and repairs the grid; takes a
// checkpoint only when something changed.
template <class F>
void edit_selected_cells(Core& core, F&& f) {
  // Range and span are worked out before the edit starts. The table is looked up again by id
  // inside it, so no table pointer is held across the edit.
  auto range = core.cell_range();
  if (!range) return;
  const auto span = detail::top_span(core, range->first, range->first);
  detail::edit_if_changed(core, EditKind::Structural, [&] {
    model::Table* t = core.table_mut(range->first);
    for (const model::CellPos& p : t->cells_in(range->second)) f(t->rows[p.row][p.col]);
    t->repair();
  }, detail::reach_over(core, span));
}

// Edits one table, taking a checkpoint only when something changed.
template <class F>
bool edit_table(Core& core, BlockId id, F&& f) {
  if (!core.table(id)) return false;
  const auto span = detail::top_span(core, id, id);
  return detail::edit_if_changed(core, EditKind::Structural, [&] {
    model::Table* t = core.table_mut(id);
    f(*t);
    t->repair();
  }, detail::reach_over(core, span));
}

}  // namespace

// ---- Queries ----

const model::Table* Core::table(BlockId id) const {
  const Block* b = block(id);
  return b ? table_of(*b) : nullptr;
}

// Takes no checkpoint of its own. Callers use it inside edit_if_changed or after calling
// checkpoint, otherwise the change could not be undone.
model::Table* Core::table_mut(BlockId id) {
  auto p = path(id);
  Block* b = p ? block_at_mut(doc_.blocks, *p) : nullptr;
  return b ? table_of(*b) : nullptr;
}

std::optional<CellAt> Core::cell_of(BlockId id) const {
  auto p = path(id);
  if (!p) return std::nullopt;
  return cell_at_path(doc_.blocks, *p);
}

std::optional<BlockId> Core::table_scope_at(const Path& p) const {
  auto at = cell_at_path(doc_.blocks, p);
  if (!at) return std::nullopt;
  return at->table;
}

std::optional<BlockId> Core::enclosing_table_in(BlockId id, bool inner, BlockId within) const {
  auto p = path(id);
  if (!p) return std::nullopt;
  std::vector<BlockId> around = tables_around(doc_.blocks, *p);
  if (around.empty()) return std::nullopt;
  // Without `inner`, the outermost table is the answer and `within` plays no part. With it, the
  // answer is the table one level deeper than `within`: for tables A, B, C from outside in,
  // `within` B gives C, and `within` C gives nothing.
  if (!inner) return around.front();
  for (std::size_t i = around.size(); i-- > 1;)
    if (around[i - 1] == within) return around[i];
  return std::nullopt;
}

const model::TableCell* Core::first_selected_cell() const {
  auto range = cell_range();
  if (!range) return nullptr;
  const model::Table* t = table(range->first);
  std::vector<model::CellPos> cells = t->cells_in(range->second);
  if (cells.empty()) return nullptr;
  return &t->rows[cells.front().row][cells.front().col];
}

// The range is already widened, so a merged cell counts as one visible cell however much of it was
// selected. A single cell without spans is not a merged one and gives nothing.
std::optional<CellAt> Core::merged_selected() const {
  auto range = cell_range();
  if (!range) return std::nullopt;
  const model::Table* t = table(range->first);
  std::vector<model::CellPos> cells = t->cells_in(range->second);
  if (cells.size() != 1) return std::nullopt;
  const model::TableCell& cell = t->rows[cells[0].row][cells[0].col];
  if (cell.colspan <= 1 && cell.rowspan <= 1) return std::nullopt;
  return CellAt{range->first, cells[0].row, cells[0].col};
}

std::vector<BlockId> Core::cell_text_blocks() const {
  auto range = cell_range();
  if (!range) return {};
  const model::Table* t = table(range->first);
  std::vector<BlockId> out;
  for (const model::CellPos& c : t->cells_in(range->second)) {
    std::vector<BlockId> part = table_ops::text_blocks(t->rows[c.row][c.col].blocks);
    out.insert(out.end(), part.begin(), part.end());
  }
  return out;
}

// ---- Caret and selection ----

bool Core::caret_in_cell(BlockId id, std::size_t row, std::size_t col) {
  const model::Table* t = table(id);
  if (!t || t->rows.empty() || t->widths.empty()) return false;
  // Callers may pass an index past the end, as after deleting the last rows, and get the nearest
  // cell. The test for an empty grid must come first, or size() - 1 would wrap around.
  row = std::min(row, t->rows.size() - 1);
  col = std::min(col, t->widths.size() - 1);
  model::CellPos o = t->origin(row, col);
  if (o.row >= t->rows.size() || o.col >= t->rows[o.row].size()) return false;
  auto leaf = table_ops::first_leaf(t->rows[o.row][o.col].blocks);
  if (!leaf) return false;
  collapse(Pos{*leaf, 0});
  return true;
}

void Core::select_cells(const CellSel& sel) {
  sel_.block_sel.reset();
  sel_.cell_sel = sel;
  // The result is not looked at: the cell selection stands even when the anchor cell offers no
  // place for the caret.
  caret_in_cell(sel.table, sel.anchor_row, sel.anchor_col);
}

// True means the step was dealt with, even if the caret stayed where it was; false means the caret
// is not in a visible cell of a table. In an unmerged table of 2 rows and 3 columns, going forward
// from (0, 2) leads to (1, 0), and from (1, 2) a row is added and the caret goes to (2, 0).
bool Core::cell_step(bool forward) {
  if (!sel_.head.block) return false;
  auto p = path(*sel_.head.block);
  if (!p) return false;
  auto at = cell_at_path(doc_.blocks, *p);
  if (!at) return false;
  std::vector<model::CellPos> cells = table(at->table)->cells();
  auto it = std::find(cells.begin(), cells.end(), model::CellPos{at->row, at->col});
  if (it == cells.end()) return false;
  std::size_t j = static_cast<std::size_t>(it - cells.begin());
  model::CellPos target;
  if (!forward) {
    if (j == 0) return true;
    target = cells[j - 1];
  } else if (j + 1 < cells.size()) {
    target = cells[j + 1];
  } else {
    // The old row count serves twice: as the place to insert the row, and afterwards as the index
    // of the new row.
    std::size_t rows = table(at->table)->rows.size();
    edit_table(*this, at->table, [&](model::Table& t) { t.insert_row(rows); });
    // At the size bound of tables no row is added and there is nowhere to go.
    if (table(at->table)->rows.size() <= rows) return true;
    target = model::CellPos{rows, 0};
  }
  const model::TableCell& cell = table(at->table)->rows[target.row][target.col];
  std::vector<BlockId> roots;
  for (const Block& b : cell.blocks) roots.push_back(b.id);
  auto inside = inside_of(path_index(doc_.blocks), roots);
  std::vector<Unit> stops = units();
  // Searching the caret stops from the end finds the last one inside the target cell, at any
  // depth. In a cell with the paragraphs "ab" and "cde" the caret lands in the second one at
  // offset 3.
  for (std::size_t i = stops.size(); i-- > 0;)
    if (stops[i].block && inside(*stops[i].block)) {
      collapse(Pos{stops[i].block, len_of(stops[i].block)});
      last_checkpoint_.reset();
      return true;
    }
  return true;
}

// ---- Rows and columns ----

void Core::table_insert(BlockId id, bool column, std::size_t index) {
  if (!table(id)) return;
  edit_table(*this, id, [&](model::Table& t) {
    if (column) t.insert_col(index);
    else t.insert_row(index);
  });
  // The stored positions belong to the grid before the insertion and would now name other cells.
  sel_.cell_sel.reset();
  caret_in_cell(id, column ? 0 : index, column ? index : 0);
}

void Core::table_delete_selected() {
  if (!sel_.cell_sel || sel_.cell_sel->mode == CellSelMode::Rect) return;
  const model::Table* t = table(sel_.cell_sel->table);
  if (!t || t->rows.empty() || t->widths.empty()) return;
  // Copied because the selection is cleared before the deletion, while its table id is still
  // needed after it.
  const CellSel sel = *sel_.cell_sel;
  const bool rows = sel.mode == CellSelMode::Rows;
  // The raw range is used on purpose of exactness: a merged cell reaching out of the selected rows
  // or columns does not widen what is deleted.
  const model::CellRange r = sel.raw(*t);
  const bool whole = rows ? r.top == 0 && r.bottom + 1 >= t->rows.size()
                          : r.left == 0 && r.right + 1 >= t->widths.size();
  sel_.cell_sel.reset();
  if (!whole) {
    edit_table(*this, sel.table, [&](model::Table& m) {
      // The end is exclusive here, while a CellRange includes its last row: rows 1 to 2 are
      // deleted as (1, 3).
      if (rows) m.delete_rows(r.top, r.bottom + 1);
      else m.delete_cols(r.left, r.right + 1);
    });
    // The caret goes to what moved up into the gap. If rows 2 and 3 of 4 were deleted, row 2 no
    // longer exists and caret_in_cell falls back to row 1.
    caret_in_cell(sel.table, rows ? r.top : 0, rows ? 0 : r.left);
    return;
  }
  // The whole table goes, and no id inside it will survive, so the place is remembered as the
  // number of its first caret stop. If the cells began at stop 2, stop 2 afterwards is what
  // followed the table; with nothing after it, the last stop is taken.
  std::optional<std::size_t> w;
  std::vector<model::CellPos> cells = t->cells();
  if (!cells.empty())
    if (auto leaf = table_ops::first_leaf(t->rows[cells[0].row][cells[0].col].blocks))
      w = stop_index(units(), *leaf);
  delete_block(sel.table);
  std::vector<Unit> stops = units();
  std::size_t i = w && *w < stops.size() ? *w : stops.size() - 1;
  collapse(Pos{stops[i].block, 0});
}

bool Core::table_move_selected(std::size_t target) {
  if (!sel_.cell_sel || sel_.cell_sel->mode == CellSelMode::Rect) return false;
  // Unlike deletion, moving works on the widened range, so that a merged cell travels as a whole.
  auto range = cell_range();
  if (!range) return false;
  const model::Table* t = table(range->first);
  const bool rows = sel_.cell_sel->mode == CellSelMode::Rows;
  const std::size_t count = rows ? t->rows.size() : t->widths.size();
  const std::size_t s = rows ? range->second.top : range->second.left;
  const std::size_t e = rows ? range->second.bottom : range->second.right;
  // A gap index past the end is the gap after the last row or column.
  const std::size_t to = std::min(target, count);
  // The target is a gap between rows or columns, and the gaps touching the moved part change
  // nothing. For rows 1 to 2 these are gaps 1, 2 and 3; gap 0 or 4 is a real move.
  if (s <= to && to <= e + 1) return false;
  // The version must be read before the checkpoint, as the state the noted reach starts from. The
  // splice replaces one top-level block by one, since a move inside a table leaves their number
  // alone.
  const uint64_t since = version_;
  const auto top = top_index(range->first);
  checkpoint(EditKind::Structural);
  if (top) note_reach(since, TopSplice{*top, 1, 1});
  model::Table* m = table_mut(range->first);
  if (rows) m->move_rows(s, e + 1, to);
  else m->move_cols(s, e + 1, to);
  m->repair();
  // Moving towards the end shifts the target by the length of the moved part, which has left its
  // old place. Rows 1 to 2 moved to gap 4 start at 4 - 2 = 2; moved to gap 0 they start at 0.
  const std::size_t f = to < s ? to : to - (e - s + 1);
  CellSel sel = *sel_.cell_sel;
  sel.anchor_row = rows ? f : 0;
  sel.anchor_col = rows ? 0 : f;
  sel.head_row = rows ? f + (e - s) : 0;
  sel.head_col = rows ? 0 : f + (e - s);
  sel_.block_sel.reset();
  sel_.cell_sel = sel;
  caret_in_cell(sel.table, sel.anchor_row, sel.anchor_col);
  return true;
}

// ---- Merging and splitting ----

void Core::table_merge() {
  auto range = cell_range();
  if (!range) return;
  if (table(range->first)->cells_in(range->second).size() <= 1) return;
  const BlockId id = range->first;
  const model::CellRange r = range->second;
  edit_table(*this, id, [&](model::Table& t) { t.merge(r); });
  sel_.block_sel.reset();
  // One position is enough, because cell_range widens it over the merged cell.
  sel_.cell_sel = CellSel{id, r.top, r.left, r.top, r.left, CellSelMode::Rect};
  caret_in_cell(id, r.top, r.left);
}

void Core::table_unmerge() {
  auto at = merged_selected();
  if (!at) return;
  const model::TableCell& cell = table(at->table)->rows[at->row][at->col];
  // The spans must be copied before the edit, which takes them from the cell. A cell at (1, 1)
  // with rowspan 2 and colspan 3 leaves the cells (1, 1) to (2, 3) selected.
  const std::size_t rs = cell.rowspan, cs = cell.colspan;
  edit_table(*this, at->table, [&](model::Table& t) { t.unmerge(at->row, at->col); });
  sel_.block_sel.reset();
  sel_.cell_sel = CellSel{at->table, at->row, at->col, at->row + rs - 1, at->col + cs - 1, CellSelMode::Rect};
  caret_in_cell(at->table, at->row, at->col);
}

// ---- Cell contents and looks ----

void Core::table_set_bg(const std::optional<model::ColorName>& bg) {
  edit_selected_cells(*this, [&](model::TableCell& c) { c.bg = bg; });
}

void Core::table_set_valign(const std::optional<std::string>& valign) {
  edit_selected_cells(*this, [&](model::TableCell& c) { c.valign = valign; });
}

void Core::table_clear_cells() {
  if (!cell_range()) return;
  edit_selected_cells(*this, [](model::TableCell& c) {
    // A new paragraph has a new id, so without this skip clearing clear cells would count as a
    // change and cost an undo step.
    if (is_clear(c)) return;
    c.blocks.clear();
    c.blocks.push_back(new_paragraph());
  });
  // The caret may have been in a paragraph that was just replaced, so it is set anew.
  caret_in_cell(sel_.cell_sel->table, sel_.cell_sel->anchor_row, sel_.cell_sel->anchor_col);
}

// ---- Column widths and headers ----

bool Core::table_set_width(BlockId id, std::size_t col, float width) {
  const model::Table* t = table(id);
  if (!t || col >= t->widths.size()) return false;
  // Non-finite widths would break the layout; they count as the narrowest.
  const float w = std::isfinite(width) ? std::round(std::max(width, 50.0f)) : 50.0f;
  if (t->widths[col] == w) return false;
  const uint64_t since = version_;
  const auto top = top_index(id);
  checkpoint(EditKind::Structural);
  if (top) note_reach(since, TopSplice{*top, 1, 1});
  model::Table* m = table_mut(id);
  m->widths[col] = w;
  m->repair();
  return true;
}

void Core::table_distribute(BlockId id) {
  const model::Table* t = table(id);
  if (!t) return;
  double sum = 0;
  for (float w : t->widths) sum += w;
  // Rounding may change the total a little: 100, 150 and 201 become three times 150. An empty list
  // gets 0 here to avoid dividing by zero.
  const float mean = t->widths.empty() ? 0 : static_cast<float>(std::round(sum / static_cast<double>(t->widths.size())));
  // A width that is no number would spread to every column.
  if (!std::isfinite(mean)) return;
  edit_table(*this, id, [&](model::Table& m) { std::fill(m.widths.begin(), m.widths.end(), mean); });
}

void Core::table_toggle_header_row(BlockId id) {
  // Several header rows are switched off together, and switching on again gives one: 2 becomes 0,
  // then 1.
  edit_table(*this, id, [](model::Table& t) { t.header_rows = t.header_rows == 0 ? 1 : 0; });
}

void Core::table_toggle_header_col(BlockId id) {
  edit_table(*this, id, [](model::Table& t) { t.header_col = !t.header_col; });
}

// ---- Copying a cell range ----

std::vector<Block> Core::selected_cells_content() const {
  auto range = cell_range();
  if (!range) return {};
  const model::Table& src = *table(range->first);
  const model::CellRange r = range->second;
  model::Table copy;
  for (std::size_t c = r.left; c <= r.right && c < src.widths.size(); ++c) copy.widths.push_back(src.widths[c]);
  for (std::size_t row = r.top; row <= r.bottom && row < src.rows.size(); ++row) {
    std::vector<model::TableCell> line;
    // Covered cells are copied too, which keeps the columns of the copy aligned. The widened range
    // holds merged cells whole.
    for (std::size_t c = r.left; c <= r.right && c < src.rows[row].size(); ++c) line.push_back(src.rows[row][c]);
    copy.rows.push_back(std::move(line));
  }
  // Header marks go along just when the range starts at the first row or column, as a header
  // elsewhere would turn plain cells into headings.
  copy.header_rows = r.top == 0 ? src.header_rows : 0;
  copy.header_col = r.left == 0 && src.header_col;
  copy.repair();
  std::vector<Block> out;
  // The originals stay in the document, so the copy needs ids of its own.
  out.push_back(Block(model::BlockKind{std::move(copy)}).fresh_ids());
  return out;
}

}  // namespace editor::core
