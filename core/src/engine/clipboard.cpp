// What the engine hands to the clipboard and how pasted content comes in.

#include <string>
#include <unordered_map>

#include "engine/core.h"
#include "engine/detail.h"
#include "markdown/paste_markdown.h"

namespace editor::core {

using detail::edit_if_changed;
using detail::is_nestable;
using detail::MAX_DEPTH;
using detail::table_of;
using detail::Tag;
using model::Block;
using model::BlockKind;
using model::RichText;

namespace {

// The notice set when tables are dropped from a paste into a table cell.
constexpr std::string_view TABLE_REFUSED = "当前位置不支持粘贴表格";

// Line ends as LF only. Plain text cannot carry inline objects, so object
// characters without an object behind them are dropped.
std::string clean_pasted(std::string_view in) {
  std::string out;
  out.reserve(in.size());
  for (std::size_t i = 0; i < in.size(); ++i) {
    if (in[i] == '\r') {
      // Each CR becomes one LF, and an LF directly behind it is skipped, so that "a\r\nb\rc"
      // becomes "a\nb\nc".
      out += '\n';
      if (i + 1 < in.size() && in[i + 1] == '\n') ++i;
    } else if (in.compare(i, model::OBJECT_CHAR.size(), model::OBJECT_CHAR) == 0) {
      // One less than the length, because the loop adds the last step itself.
      i += model::OBJECT_CHAR.size() - 1;
    } else {
      out += in[i];
    }
  }
  return out;
}

// The text of pasted blocks inside a code block: two spaces of indentation
// per nesting level under text blocks; table cells at their table's level.
void flatten(const std::vector<Block>& list, std::size_t level, std::string& out, bool& first,
             std::size_t depth) {
  // Bounds the recursion; content nested below this depth is left out.
  if (depth > MAX_DEPTH) return;
  for (const Block& b : list) {
    if (b.kind.is_text()) {
      std::string text = b.text.plain_text();
      std::size_t from = 0;
      while (true) {
        std::size_t nl = text.find('\n', from);
        // The line break goes in front of each line but the first, so the text does not end with
        // an extra one. The flag is shared through all levels of the recursion.
        if (!first) out += '\n';
        first = false;
        // A block with several lines has each of them indented: at level 1, "a" and "b" both get
        // two spaces.
        out.append(2 * level, ' ');
        out.append(text, from, nl == std::string::npos ? std::string::npos : nl - from);
        if (nl == std::string::npos) break;
        from = nl + 1;
      }
    } else if (const model::Table* t = table_of(b)) {
      for (const auto& row : t->rows)
        for (const auto& cell : row)
          if (!cell.is_covered()) flatten(cell.blocks, level, out, first, depth + 1);
    }
    flatten(b.children, b.kind.is_text() ? level + 1 : level, out, first, depth + 1);
  }
}

// Elements the written document opens above the block at the path: what
// the blocks around it add (lists and items, containers, table cells).
std::size_t host_levels(const std::vector<Block>& top, const Path& p) {
  // Counts what lies above the block and not the block itself, so a top-level block gives 0.
  // Callers subtract the result from MAX_DEPTH to learn how deep pasted content may still nest.
  std::size_t levels = 0;
  const Block* cur = nullptr;
  for (std::size_t k = 0; k < p.size(); ++k) {
    const Seg& s = p[k];
    const std::vector<Block>* list = &top;
    if (k > 0) {
      const model::Table* t = s.is_cell() ? table_of(*cur) : nullptr;
      // A path that no longer fits the document ends the walk with the levels counted so far.
      if (s.is_cell() && (!t || s.row >= t->rows.size() || s.col >= t->rows[s.row].size())) break;
      levels += s.is_cell() ? docxml::kCellLevels : docxml::child_levels(*cur);
      list = s.is_cell() ? &t->rows[s.row][s.col].blocks : &cur->children;
    }
    if (s.index >= list->size()) break;
    cur = &(*list)[s.index];
  }
  return levels;
}

bool in_table_cell(const Path& p) {
  for (const Seg& s : p)
    if (s.is_cell()) return true;
  return false;
}

// The table and cell slot of the innermost cell on the path.
std::optional<table_ops::CellAt> innermost_cell(const std::vector<Block>& blocks, const Path& p) {
  // The loop leaves out step 0, since a cell step needs a table in front of it. The path cut
  // before the cell step names that table.
  for (std::size_t k = p.size(); k-- > 1;) {
    if (!p[k].is_cell()) continue;
    const Block* t = block_at(blocks, Path(p.begin(), p.begin() + static_cast<std::ptrdiff_t>(k)));
    if (!t) return std::nullopt;
    return table_ops::CellAt{t->id, p[k].row, p[k].col};
  }
  return std::nullopt;
}

// The kind for text split off from a block: it stays a list item, but it does not repeat an
// explicit number and does not start out ticked.
BlockKind continued_kind(const BlockKind& k) {
  BlockKind out = k;
  if (auto* n = out.get_if<BlockKind::Numbered>()) n->seq.reset();
  if (auto* c = out.get_if<BlockKind::Checkbox>()) c->done = false;
  return out;
}

}  // namespace

// ---- Copying ----

std::string Core::selected_text() const {
  auto [s, e] = ordered();
  std::vector<Unit> stops = units();
  auto i = stop_index(stops, s.block);
  auto j = stop_index(stops, e.block);
  if (!i || !j) return {};
  std::string out;
  for (std::size_t k = *i; k <= *j; ++k) {
    if (!stops[k].is_text) continue;
    const RichText* t = text_of(stops[k].block);
    if (!t) continue;
    // The end is worked out first and the start is capped by it, so that b - a cannot wrap below
    // zero. Stops between the two ends contribute their whole text.
    std::size_t b = k == *j ? model::clamp_offset(t->text, e.offset) : t->size();
    std::size_t a = k == *i ? std::min(model::clamp_offset(t->text, s.offset), b) : 0;
    // The separator depends on the text gathered so far, so empty blocks at the start of the
    // selection add no blank lines.
    if (!out.empty()) out += '\n';
    out.append(t->text, a, b - a);
  }
  return out;
}

std::vector<Block> Core::selected_blocks_content() const {
  std::vector<Block> out;
  // Selected blocks are copied whole, with their children; the cutting further down applies to
  // text selections.
  if (sel_.block_sel) {
    for (BlockId id : block_sel_ids())
      if (const Block* b = block(id)) out.push_back(*b);
    return out;
  }
  auto [s, e] = ordered();
  if (s.block == e.block) {
    if (const RichText* t = text_of(s.block)) {
      // Text from within one block, or from the title, is handed out as a plain paragraph, so that
      // a few copied words do not carry a heading or list item with them.
      Block p = new_paragraph();
      auto [a, b] = t->clamp(s.offset, e.offset);
      p.text = t->slice(a, b);
      out.push_back(std::move(p));
    } else if (s.block) {
      if (const Block* b = block(*s.block)) out.push_back(*b);
    }
    return out;
  }
  std::vector<Unit> stops = units();
  auto i = stop_index(stops, s.block);
  auto j = stop_index(stops, e.block);
  if (!i || !j || !e.block) return out;
  std::unordered_map<BlockId, std::size_t> position;
  for (std::size_t k = 0; k < stops.size(); ++k)
    if (stops[k].block) position.emplace(*stops[k].block, k);
  for (BlockId id : selected_blocks()) {
    const Block* b = block(id);
    if (!b) continue;
    // The copy sits in a list of its own because prune_after works on a list. What it leaves there
    // is handed out.
    std::vector<Block> one{*b};
    Block& copy = one.front();
    // The first block is cut at the start offset and the last at the end offset. A block that is
    // no stop, or lies outside the range, keeps its text whole.
    if (auto it = position.find(id); it != position.end() && it->second >= *i && it->second <= *j) {
      std::size_t from = it->second == *i ? s.offset : 0;
      std::size_t to = it->second == *j ? e.offset : copy.text.size();
      auto [a, z] = copy.text.clamp(from, to);
      copy.text = copy.text.slice(a, z);
    }
    // selected_blocks returns outermost blocks with their whole subtrees, so a copy may reach past
    // the end of the selection. The end stop and offset tell where it has to be trimmed.
    prune_after(one, *j, *e.block, e.offset, position);
    for (Block& kept : one) out.push_back(std::move(kept));
  }
  return out;
}

// ---- Pasting ----

void Core::paste_text(std::string_view raw) {
  std::string text = clean_pasted(raw);
  // Text on one line joins the text at the caret, and a code block keeps line breaks in its own
  // text. Anything else becomes one paragraph per line.
  if (text.find('\n') == std::string::npos || (sel_.head.block && is_code(*sel_.head.block))) {
    last_checkpoint_.reset();
    insert_text(text);
    last_checkpoint_.reset();
    return;
  }
  std::vector<Block> lines;
  std::size_t from = 0;
  while (true) {
    std::size_t nl = text.find('\n', from);
    // The last line has no line break after it, so npos is passed and the rest is taken. "a\n"
    // gives two paragraphs, the second one empty.
    lines.push_back(Block::paragraph(std::string_view(text).substr(from, nl == std::string::npos ? nl : nl - from)));
    if (nl == std::string::npos) break;
    from = nl + 1;
  }
  paste_blocks(std::move(lines));
}

void Core::paste_blocks(std::vector<Block> blocks) {
  if (blocks.empty()) return;

  // One table and nothing else of substance goes into the cells.
  const Block* only = nullptr;
  bool several = false;
  for (const Block& b : blocks) {
    // Empty paragraphs around a table do not count, so a table copied with blank lines about it is
    // still treated as a lone table.
    if (is_empty_paragraph(b)) continue;
    if (only) several = true;
    only = &b;
  }
  if (only && !several) {
    const model::Table* t = table_of(*only);
    if (t && t->row_count() > 0 && t->col_count() > 0) {
      const Block* sel = sel_.cell_sel ? block(sel_.cell_sel->table) : nullptr;
      auto hp = sel_.head.block ? path(*sel_.head.block) : std::nullopt;
      // A lone table fills cells when cells are selected or the caret is in one. Elsewhere it goes
      // in as a block like other content.
      if ((sel && table_of(*sel)) || (hp && in_table_cell(*hp))) {
        paste_table_matrix(*t);
        return;
      }
    }
  }

  // A paste leaves a collapsed caret and no block or cell selection.
  sel_.block_sel.reset();
  sel_.cell_sel.reset();
  // The edit stays in the top-level blocks from one caret end to the other,
  // with the pasted ones among them.
  const auto span = detail::top_span(*this, sel_.anchor.block, sel_.head.block);
  edit_if_changed(*this, EditKind::Structural, [&] {
    // Deleting the selection is part of the same edit, so one undo brings back the replaced text
    // as well.
    Pos at = delete_selection_inner();
    std::vector<Block> list;
    list.reserve(blocks.size());
    // Ids must be unique within the document, and the copied blocks may still be in it or be
    // pasted twice.
    for (const Block& b : blocks) list.push_back(b.fresh_ids());

    if (!at.block) {
      const Block& first = list.front();
      std::string line = first.kind.is_text() ? first.text.plain_text() : std::string();
      // The title takes a single line. Each line break is replaced by one space, so the length is
      // unchanged and o + line.size() is the right caret offset. The remaining blocks go to the
      // top of the document.
      for (char& ch : line)
        if (ch == '\n') ch = ' ';
      std::size_t o = model::clamp_offset(doc_.title.text, at.offset);
      doc_.title.replace(o, o, RichText::plain(line));
      collapse(Pos{std::nullopt, o + line.size()});
      if (list.size() > 1) {
        BlockId last = list.back().id;
        doc_.blocks.insert(doc_.blocks.begin(), std::make_move_iterator(list.begin() + 1),
                          std::make_move_iterator(list.end()));
        normalize();
        caret_to_end_of(last);
      }
      return;
    }

    const BlockId bid = *at.block;
    auto bp = path(bid);
    if (!bp) return;
    // What would nest deeper than the document can be written becomes text.
    const std::size_t host = host_levels(doc_.blocks, *bp);
    // The depth still free at the caret: with 4 levels around it, MAX_DEPTH - 4 remain for the
    // pasted blocks. A host already at the limit leaves 0.
    docxml::flatten(list, host < MAX_DEPTH ? MAX_DEPTH - host : 0);
    if (list.empty()) return;
    const Block* target = block_at(doc_.blocks, *bp);
    if (target->kind.tag() == Tag::Code) {
      // Code holds plain text, so the pasted blocks are written out as indented lines and inserted
      // at the caret.
      std::string flat;
      bool first = true;
      flatten(list, 0, flat, first, 0);
      RichText* t = text_mut(bid);
      std::size_t o = model::clamp_offset(t->text, at.offset);
      t->replace(o, o, RichText::plain(flat));
      collapse(Pos{bid, o + flat.size()});
      return;
    }

    if (in_table_cell(*bp)) {
      std::size_t before = list.size();
      // Tables do not go inside table cells. The other blocks are still pasted, and the notice
      // tells that something was left out.
      std::erase_if(list, [](const Block& b) { return b.kind.tag() == Tag::Table; });
      if (list.size() != before) notice_ = std::string(TABLE_REFUSED);
      if (list.empty()) return;
    }

    // Inserts the blocks one after another right after `after`, in one go.
    auto insert_chain = [&](BlockId after, std::vector<Block>& items) {
      // Read before the blocks are moved out of the list.
      BlockId last = items.back().id;
      auto p = path(after);
      auto place = p ? container_mut(doc_.blocks, *p) : std::nullopt;
      if (!place || place->second >= place->first->size()) return last;
      auto& into = *place->first;
      into.insert(into.begin() + static_cast<std::ptrdiff_t>(place->second) + 1, std::make_move_iterator(items.begin()),
                  std::make_move_iterator(items.end()));
      return last;
    };

    // A target that takes no indented children is not split at the caret; the blocks follow it
    // whole.
    if (!is_nestable(target->kind.tag())) {
      BlockId last = insert_chain(bid, list);
      normalize();
      caret_to_end_of(last);
      return;
    }

    // A copy, because the insertion below can move the target in memory while its kind is needed
    // afterwards.
    const BlockKind kind = target->kind;
    RichText* bt = text_mut(bid);
    std::size_t o = model::clamp_offset(bt->text, at.offset);
    // The text behind the caret is set aside and put back after the pasted content. With "abcd",
    // the caret at 2 and paragraphs "X" and "Y", the result is "abX" and "Ycd" with the caret
    // behind Y.
    RichText tail = bt->split_off(o);
    std::size_t joined = 0;
    // Joining a heading, a list item or a paragraph with children to the caret's text would lose
    // its kind or its children, so these stay blocks of their own.
    if (list.front().kind.tag() == Tag::Paragraph && list.front().children.empty()) {
      joined = list.front().text.size();
      bt->append(list.front().text);
      list.erase(list.begin());
    }
    // Everything fitted into the caret's block, so the tail goes back directly: "ab", "X" and "cd"
    // give "abXcd" with the caret at 2 + 1 = 3.
    if (list.empty()) {
      bt->append(tail);
      collapse(Pos{bid, o + joined});
      normalize();
      return;
    }
    BlockId last = insert_chain(bid, list);
    // Looked up again, since the insertion may have moved the blocks.
    Block* z = block_mut(last);
    if (z && is_nestable(z->kind.tag())) {
      // Measured before the tail is appended, so that the caret lands between the pasted text and
      // the tail.
      std::size_t end = z->text.size();
      z->text.append(tail);
      collapse(Pos{last, end});
    } else {
      // The last pasted block, such as a table, takes no running text, so the tail gets a block of
      // the original kind behind it.
      if (!tail.empty()) {
        Block rest(continued_kind(kind), std::move(tail));
        insert_after(last, std::move(rest));
      }
      caret_to_end_of(last);
    }
    // An empty paragraph left at the caret is replaced by the paste. It goes last because the
    // blocks were inserted relative to it.
    if (const Block* b = block(bid); b && is_empty_paragraph(*b)) remove_subtree(bid);
    normalize();
  }, detail::reach_over(*this, span));
  last_checkpoint_.reset();
}

void Core::paste_table_matrix(const model::Table& source) {
  model::Table pasted = source;
  // The copy is repaired before it is measured, and the source stays unchanged.
  pasted.repair();
  const std::size_t rows = pasted.row_count(), cols = pasted.col_count();
  if (rows == 0 || cols == 0) return;

  BlockId tid = 0;
  std::size_t sr = 0, sc = 0;
  const model::Table* sel = nullptr;
  if (sel_.cell_sel)
    if (const Block* b = block(sel_.cell_sel->table)) sel = table_of(*b);
  if (sel) {
    // With cells selected, the paste starts at the upper left corner of the widened range;
    // otherwise at the caret's innermost cell.
    model::CellRange range = sel->expand(sel_.cell_sel->raw(*sel));
    tid = sel_.cell_sel->table;
    sr = range.top;
    sc = range.left;
  } else {
    auto hp = sel_.head.block ? path(*sel_.head.block) : std::nullopt;
    auto at = hp ? innermost_cell(doc_.blocks, *hp) : std::nullopt;
    if (!at) return;
    tid = at->table;
    sr = at->row;
    sc = at->col;
  }
  const Block* tb = block(tid);
  const model::Table* cur = tb ? table_of(*tb) : nullptr;
  if (!cur) return;
  // The grid grows just as far as the paste needs. A source of 3 by 2 pasted at row 1, column 1 of
  // a 2 by 2 table needs max(2, 1 + 3) = 4 rows and max(2, 1 + 2) = 3 columns.
  const std::size_t need_rows = std::max(cur->row_count(), sr + rows);
  const std::size_t need_cols = std::max(cur->col_count(), sc + cols);
  // A grid grown beyond the table bound would take memory without limit.
  if (need_rows * need_cols > model::MAX_TABLE_CELLS && need_rows * need_cols > cur->row_count() * cur->col_count())
    return;

  // host_levels stops at the table, so the levels of the cell are added before the remaining depth
  // is worked out.
  const std::size_t host = host_levels(doc_.blocks, *path(tid)) + docxml::kCellLevels;
  const std::size_t budget = host < MAX_DEPTH ? MAX_DEPTH - host : 0;
  const auto span = detail::top_span(*this, tid, tid);
  bool pasted_in = edit_if_changed(*this, EditKind::Structural, [&] {
    model::Table* t = table_of(*block_mut(tid));
    // Rows and columns appended at the end cross no span.
    while (t->rows.size() < need_rows) {
      std::vector<model::TableCell> row;
      row.reserve(t->widths.size());
      for (std::size_t c = 0; c < t->widths.size(); ++c) row.push_back(model::TableCell::empty());
      t->rows.push_back(std::move(row));
    }
    // Each row, the new ones included, gets a cell for each new width, so that rows and widths
    // keep the same length.
    while (t->widths.size() < need_cols) {
      t->widths.push_back(100.0f);
      for (auto& row : t->rows) row.push_back(model::TableCell::empty());
    }
    for (std::size_t r = 0; r < rows; ++r) {
      for (std::size_t c = 0; c < cols && c < pasted.rows[r].size(); ++c) {
        const model::TableCell& from = pasted.rows[r][c];
        // Covered cells are skipped on both sides: in the source they are hidden under a merge,
        // and in the target the content would vanish under one.
        if (from.is_covered()) continue;
        model::TableCell& to = t->rows[sr + r][sc + c];
        if (to.is_covered()) continue;
        to.blocks.clear();
        for (const Block& b : from.blocks) to.blocks.push_back(b.fresh_ids());
        docxml::flatten(to.blocks, budget);
        // A cell keeps at least one block, so that the caret can enter it.
        if (to.blocks.empty()) to.blocks.push_back(new_paragraph());
        if (from.bg) to.bg = from.bg;
      }
    }
    t->repair();
  }, detail::reach_over(*this, span));
  if (!pasted_in) return;
  sel_.block_sel.reset();
  // Selects the pasted area. The head is inclusive, hence the - 1: 3 rows from row 1 end at row 3.
  sel_.cell_sel = table_ops::CellSel{tid, sr, sc, sr + rows - 1, sc + cols - 1, table_ops::CellSelMode::Rect};
  caret_in_cell(tid, sr, sc);
}

void Core::paste_markdown(std::string_view raw) {
  std::string text = clean_pasted(raw);
  // The title and code blocks take the text as it is, without reading it as Markdown.
  if (!sel_.head.block || is_code(*sel_.head.block)) {
    paste_text(text);
    return;
  }
  const Block* hb = block(*sel_.head.block);
  // Where text or a selection is already present, the lines are read for inline marks. Block
  // structure is built in an empty block alone.
  if (sel_.anchor != sel_.head || sel_.block_sel || !hb || !hb->text.empty()) {
    paste_blocks(paste::markdown_inline_lines(text));
    return;
  }
  // The converter is told which list kind or container surrounds the caret, since the result will
  // be placed there.
  paste::MdOptions options;
  options.in_bullet = hb->kind.tag() == Tag::Bulleted;
  options.in_numbered = hb->kind.tag() == Tag::Numbered;
  options.in_checkbox = hb->kind.tag() == Tag::Checkbox;
  const Block* parent = parent_of(hb->id);
  options.in_quote = parent && parent->kind.tag() == Tag::Quote;
  options.in_callout = parent && parent->kind.tag() == Tag::Callout;
  std::vector<Block> blocks = paste::markdown_to_blocks(text, options);
  // When the conversion yields no blocks, the text is pasted plainly rather than lost.
  if (blocks.empty()) paste_text(text);
  else paste_blocks(std::move(blocks));
}

void Core::caret_to_end_of(BlockId id) {
  auto xp = path(id);
  if (!xp) return;
  std::vector<Unit> stops = units();
  PathIndex index = path_index(doc_.blocks);
  // Going backwards, the first stop inside the block is the last one in the document's order. Stop
  // 0 is left out, and the block of each other stop is read without a test.
  for (std::size_t k = stops.size(); k-- > 1;) {
    auto it = index.find(*stops[k].block);
    if (it != index.end() && detail::starts_with(it->second, *xp)) {
      collapse(Pos{stops[k].block, len_of(stops[k].block)});
      return;
    }
  }
  // Nothing inside is a caret stop, as under a folded heading: the last
  // block inside that can hold the caret, so that revealing the caret
  // unfolds to it. A table or container itself never holds the caret.
  BlockId target = id;
  // Walks the full order, hidden blocks included. Each match overwrites the target, so the last
  // one remains.
  for (BlockId b : block_order(false)) {
    auto it = index.find(b);
    if (it == index.end() || !detail::starts_with(it->second, *xp)) continue;
    const Block* blk = block_at(doc_.blocks, it->second);
    Tag t = blk->kind.tag();
    if (blk->kind.is_text() || !(detail::is_container(t) || t == Tag::Table || t == Tag::Grid || t == Tag::Column))
      target = b;
  }
  collapse(Pos{target, len_of(target)});
}

}  // namespace editor::core
