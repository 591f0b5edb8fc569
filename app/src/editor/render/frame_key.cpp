// The frame key and the row-list resync: the rows and their keys are rebuilt only when
// something that shapes them changed, and the list is told exactly which range of rows
// changed, so every other row keeps its measured height and the view does not jump.
#include <algorithm>

#include "editor/blocks/table_ui.h"
#include "editor/media/cover_ui.h"
#include "editor/media/file_ui.h"
#include "editor/media/image_ui.h"
#include "editor/render/grid_ui.h"
#include "editor/text/links.h"
#include "editor/text/outline.h"
#include "editor/view/long_table.h"
#include "editor/render/rows.h"
#include "editor/view/render.h"
#include "engine/numbering.h"
#include "math/numbers.h"
#include "themes/themes.h"

namespace editor::render {

namespace {

using Salt = std::pair<BlockId, uint64_t>;

// Transient editor state that changes how a block is laid out without changing the document.
std::vector<Salt> salts(const view::Editor& e, gui::Instant now) {
  std::vector<Salt> out;
  // Tables and grids whose widths move with a drag or an animation.
  if (table::ui(e).drag)
    if (const auto* r = table::ui(e).drag->get<table::Resize>()) {
      RowHash h;
      h.add(r->column);
      h.add_f32(r->width);
      out.emplace_back(r->table, h.finish() | 1);
    }
  if (grid::ui(e).col_drag) {
    RowHash h;
    for (float v : grid::ui(e).col_drag->live) h.add_f32(v);
    out.emplace_back(grid::ui(e).col_drag->grid, h.finish() | 1);
  }
  for (const auto& [grid, anim] : grid::ui(e).animations) {
    RowHash h;
    h.add(uint64_t((now - anim.second).count()));
    out.emplace_back(grid, h.finish() | 1);
  }
  std::vector<BlockId> folded(e.geometry().folded_code.begin(), e.geometry().folded_code.end());
  std::sort(folded.begin(), folded.end());
  for (BlockId id : folded) out.emplace_back(id, (id * 0x9e3779b97f4a7c15ull) | 1);
  if (image::ui(e).crop_edit) {
    BlockId id = image::ui(e).crop_edit->block;
    out.emplace_back(id, ((id | 1) * 0x9e3779b9ull) ^ 0xc0ffee);
  }
  return out;
}


// Edits spanning more top-level blocks than this are redone by a full walk.
constexpr size_t MAX_PARTIAL = 64;
const std::string_view OBJECT = "\xEF\xBF\xBC";  // U+FFFC, an inline object's character

// The block holds a heading or an inline object: heading numbers, the outline or equation
// numbers of other blocks may depend on it.
bool numbered_in(const Block& b, size_t depth) {
  if (depth > 64) return true;
  if (b.kind.tag() == model::BlockKind::Tag::Heading || b.text.text.find(OBJECT) != std::string::npos) return true;
  for (const Block& c : b.children)
    if (numbered_in(c, depth + 1)) return true;
  if (const auto* t = b.kind.get_if<model::BlockKind::Table>())
    for (const auto& row : t->rows)
      for (const model::TableCell& cell : row)
        for (const Block& cb : cell.blocks)
          if (numbered_in(cb, depth + 1)) return true;
  return false;
}

bool folded_heading(const Block& b) { return b.folded && b.kind.tag() == model::BlockKind::Tag::Heading; }

// The splices of several edits as one, in the coordinates before the first and after the last.
core::TopSplice combined(const std::vector<core::TopSplice>& splices) {
  core::TopSplice acc = splices.front();
  for (size_t k = 1; k < splices.size(); ++k) {
    const core::TopSplice& s = splices[k];
    const size_t lo = std::min(acc.at, s.at);
    const size_t hi = std::max(acc.at + acc.inserted, s.at + s.removed);
    acc = core::TopSplice{lo, hi - lo + acc.removed - acc.inserted, hi - lo + s.inserted - s.removed};
  }
  return acc;
}

// A table too long to hash for each key typed into it: its row key is renewed instead.
bool long_table(const Block& b) {
  const auto* t = b.kind.get_if<model::BlockKind::Table>();
  return t && view::long_table_rows(t->row_count());
}

// Every edit since `since` changed one block's text alone, and no such text holds an object.
bool text_edits_unnumbered(const core::Core& c, uint64_t since) {
  const auto edited = c.text_edits_since(since);
  if (!edited) return false;
  for (BlockId id : *edited) {
    const Block* b = c.block(id);
    if (!b || b->text.text.find(OBJECT) != std::string::npos) return false;
  }
  return true;
}

}  // namespace

std::optional<core::TopSplice> plain_reach(const view::Editor& e) {
  const core::Core& c = e.engine();
  if (!e.geometry().page.rows_base || e.geometry().page.derived_version != e.geometry().page.rows_base->version) return std::nullopt;
  const RowsBase& base = *e.geometry().page.rows_base;
  auto splices = c.splices_since(base.version);
  if (!splices) return std::nullopt;
  if (splices->empty()) return core::TopSplice{0, 0, 0};
  const core::TopSplice sp = combined(*splices);
  const std::vector<Block>& top = c.document().blocks;
  if (sp.removed > MAX_PARTIAL || sp.inserted > MAX_PARTIAL || sp.at + sp.removed > base.tops.size() ||
      base.tops.size() - sp.removed + sp.inserted != top.size())
    return std::nullopt;
  for (size_t i = sp.at; i < sp.at + sp.removed; ++i)
    if (base.tops[i].numbered) return std::nullopt;
  // Edits of text alone leave kinds where they were: only an object typed into the edited text
  // can number anything, so a long table is not walked for each key.
  const bool text_only = text_edits_unnumbered(c, base.version);
  for (size_t i = sp.at; i < sp.at + sp.inserted; ++i)
    if (folded_heading(top[i]) || (!text_only && numbered_in(top[i], 0))) return std::nullopt;
  return sp;
}

namespace {

// A document longer than this many top-level blocks gets its rows a slice at a time: the
// first frame makes the rows in view and around them, later turns the rest.
constexpr size_t SLICE_ROWS = 16384;

// The block is one of the top-level blocks before `end`, or inside one of them.
bool within(const std::vector<Block>& top, size_t end, std::optional<BlockId> id) {
  if (!id) return true;  // the title
  for (size_t i = 0; i < end && i < top.size(); ++i)
    if (grid::contains(top[i], *id)) return true;
  return false;
}

// Writes the rows, keys and row counts of the top-level blocks from `from` on until about
// `budget` rows are made (at least `least` blocks); appends their caret stops. Returns the
// first block left without rows.
size_t make_rows(const std::vector<Block>& top, size_t from, size_t least, size_t budget,
                 const std::unordered_map<BlockId, std::string>& heading_numbers, uint64_t seed, std::vector<Item>& rows,
                 size_t& used, std::vector<uint64_t>& keys, std::vector<TopRows>& tops, std::vector<core::Unit>& units) {
  std::vector<uint32_t> path;
  size_t made = 0, i = from;
  for (; i < top.size() && (i < least || made < budget); ++i) {
    const size_t before = used, units_before = units.size();
    sync_items::block(top, i, sync_items::top_gap(top, i), heading_numbers, path, seed, rows, used, keys);
    core::append_units(top[i], units);
    tops[i] = TopRows{uint32_t(used - before), uint32_t(units.size() - units_before), numbered_in(top[i], 0)};
    made += used - before;
  }
  return i;
}

// Every row again, with the units and equation numbers when the version is new. A long
// document without salts or folded top-level headings gets the rows of the blocks up to the
// view and the caret, and a slice beyond, now; `PageState::tail` says where the rest begins.
void full_rebuild(view::Editor& e, uint64_t seed, uint64_t k0, uint64_t kr, const std::vector<Salt>& salt,
                  std::vector<uint64_t>& keys) {
  const core::Core& c = e.engine();
  view::Editor::PageWriter w = e.page_writer();
  const std::vector<Block>& top = c.document().blocks;
  if (w.page.numbers_version != c.version()) {
    w.heading_numbers = core::heading_orders(top);
    w.page.numbers_version = c.version();
  }
  const bool splittable = salt.empty() && std::none_of(top.begin(), top.end(), folded_heading);
  // The top-level block the view stands at, from the rows it was drawn with.
  size_t view_at = 0;
  if (const size_t ix = w.list.logical_scroll_top().item_ix; ix < w.items.size()) {
    const Item& at = w.items[ix];
    if (at.kind == Item::Kind::Block && !at.path.empty()) view_at = at.path.front();
    else if (at.kind == Item::Kind::Footer) view_at = top.size();
  }
  const bool sliced = splittable && top.size() > SLICE_ROWS && view_at + SLICE_ROWS < top.size();
  // The rows are written over the previous ones: a keystroke then allocates no index paths.
  std::vector<Item> rows = std::move(w.items);
  if (rows.empty()) rows.push_back(Item::header());
  else rows[0] = Item::header();
  size_t used = 1;
  keys.assign(1, k0);
  // A list made for this document on another thread had its memory paged in there: filling
  // it again here costs little.
  std::vector<TopRows> spare = std::move(w.page.spare_tops);
  w.page.spare_tops = {};
  auto tops_for = [&](size_t n) {
    if (spare.size() != n) return std::vector<TopRows>(n);
    std::fill(spare.begin(), spare.end(), TopRows{});
    return std::move(spare);
  };
  const bool derive = w.page.derived_version != c.version();
  if (derive) w.page.eq_numbers = std::make_shared<const EquationNumbers>(equation_numbers(c.document()));
  // Stops made a slice at a time are those of some blocks only: made again in full.
  const bool derive_units = derive || w.page.tail.has_value();
  w.page.tail.reset();
  w.page.tail_units.reset();
  if (sliced) {
    RowsBase base{c.version(), seed, tops_for(top.size())};
    // Room for the rows, keys and stops of every block: the slices append without moving them.
    rows.reserve(top.size() + 2);
    keys.reserve(top.size() + 2);
    auto units = std::make_shared<std::vector<core::Unit>>();
    units->reserve(top.size() + 1);
    units->push_back(core::Unit{std::nullopt, std::nullopt, true});
    size_t end = make_rows(top, 0, view_at + 1, view_at > 0 ? 2 * SLICE_ROWS : SLICE_ROWS, w.heading_numbers, seed,
                           rows, used, keys, base.tops, *units);
    // The caret, the anchor and a block to be revealed are drawn from the first frame on.
    const auto& sel = c.selection();
    const bool in_reach = within(top, end, sel.head.block) && within(top, end, sel.anchor.block) &&
                          (!w.reveal || w.reveal->block == 0 || within(top, end, w.reveal->block));
    if (!in_reach) end = make_rows(top, end, top.size(), 0, w.heading_numbers, seed, rows, used, keys, base.tops, *units);
    // Blocks without rows yet count as numbered: an edit that reaches them redoes every row.
    for (size_t i = end; i < top.size(); ++i) base.tops[i].numbered = true;
    if (end < top.size()) {
      w.page.tail = end;
      w.page.tail_units = units;
    }
    w.page.units = std::move(units);
    w.page.rows_base = std::move(base);
  } else {
    keys.reserve(rows.size() + 2);
    std::vector<uint32_t> path;
    sync_items::rows(top, w.heading_numbers, path, seed, rows, used, 0, keys);
  }
  rows.resize(used);
  rows.push_back(Item::footer());
  keys.push_back(kr);
  for (const auto& [id, v] : salt)
    if (auto row = grid::item_containing(rows, top, id)) keys[*row] ^= v;
  ++w.page.row_walks;

  if (sliced) {
    // Made above.
  } else if (!splittable) {
    w.page.rows_base.reset();
    if (derive_units) w.page.units = std::make_shared<const std::vector<core::Unit>>(c.units());
  } else {
    RowsBase base{c.version(), seed, tops_for(top.size())};
    for (size_t r = 1; r + 1 < rows.size(); ++r) ++base.tops[rows[r].path.front()].rows;
    auto units = std::make_shared<std::vector<core::Unit>>();
    if (derive_units) {
      units->reserve(top.size() + 1);
      units->push_back(core::Unit{std::nullopt, std::nullopt, true});
    }
    for (size_t i = 0; i < top.size(); ++i) {
      const Block& b = top[i];
      base.tops[i].numbered = numbered_in(b, 0);
      // Without a folded top-level heading the stops of the document are those of its blocks in turn.
      const size_t before = units->size();
      core::append_units(b, *units);
      base.tops[i].units = uint32_t(units->size() - before);
      if (!derive_units) units->resize(before);
    }
    if (derive_units) w.page.units = std::move(units);
    w.page.rows_base = std::move(base);
  }
  w.page.derived_version = c.version();
  w.items = std::move(rows);
  // The page took the outline's count from a reach this rebuild could not use.
  if (w.page.outline_version == c.version() && catalogue::ui(e).version != c.version()) catalogue::refresh(e);
}

// The row keys a rebuild leaves: a new list, or the page's own changed in place, with the
// first and last row whose key differs (none: no key differs).
struct NewKeys {
  std::vector<uint64_t> list;
  bool in_place = false;
  std::optional<std::pair<size_t, size_t>> changed;
};

// Redoes the rows of the top-level blocks that the edits since the last rebuild touched, with
// the block after them (its gap), when the edits told their reach and changed nothing that
// other rows depend on (headings, inline objects, folded headings). False: nothing changed,
// a full rebuild is needed.
bool partial_rebuild(view::Editor& e, uint64_t seed, uint64_t k0, NewKeys& keys) {
  const core::Core& c = e.engine();
  view::Editor::PageWriter w = e.page_writer();
  const std::optional<core::TopSplice> reach = plain_reach(e);
  if (!reach || w.page.rows_base->seed != seed) return false;
  RowsBase& base = *w.page.rows_base;
  const core::TopSplice sp = *reach;
  const std::vector<Block>& top = c.document().blocks;
  const size_t n = top.size();
  if (w.items.size() < 2 || w.page.row_keys.size() != w.items.size()) return false;
  // The edit and the block after it have rows: the blocks still without any stay after them.
  if (w.page.tail && sp.at + sp.removed >= *w.page.tail) return false;

  // The block right after the edit keeps its content but may get another gap.
  size_t old_end = sp.at + sp.removed, new_end = sp.at + sp.inserted;
  if (new_end < n) {
    ++old_end;
    ++new_end;
  }
  size_t row_begin = 1, unit_begin = 1;
  for (size_t i = 0; i < sp.at; ++i) {
    row_begin += base.tops[i].rows;
    unit_begin += base.tops[i].units;
  }
  size_t old_rows = 0, old_units = 0;
  for (size_t i = sp.at; i < old_end; ++i) {
    old_rows += base.tops[i].rows;
    old_units += base.tops[i].units;
  }
  const std::vector<core::Unit>& units = *w.page.units;
  if (row_begin + old_rows + 1 > w.items.size() || unit_begin + old_units > units.size()) return false;

  std::vector<Item> seg;
  std::vector<uint64_t> seg_keys;
  std::vector<TopRows> seg_tops(new_end - sp.at);
  std::vector<core::Unit> seg_units;
  std::vector<uint32_t> path;
  size_t used = 0;
  // Edits of text alone keep every caret stop, gap and kind: the touched blocks keep their
  // part of the unit list, an untouched block its rows and keys, and a long table that holds
  // an edited text a key renewed from its old one and that text's size instead of one hashed
  // from all its cells (it differs from the key a full rebuild gives, which costs that row
  // one more measuring then).
  std::optional<std::vector<BlockId>> edited;
  std::vector<std::pair<size_t, BlockId>> edited_at;
  if (sp.removed == sp.inserted) edited = c.text_edits_since(base.version);
  if (edited)
    for (BlockId id : *edited) {
      const std::optional<size_t> at = c.top_index(id);
      if (!at) {
        edited.reset();
        break;
      }
      edited_at.emplace_back(*at, id);
    }
  const bool same_units = edited.has_value();
  if (!same_units) seg_units.reserve(old_units);
  size_t old_row = row_begin;
  for (size_t i = sp.at; i < new_end; ++i) {
    // Only with text edits alone is block i the block the old rows had at i; otherwise the
    // old list may end before the new blocks do.
    const TopRows was = same_units ? base.tops[i] : TopRows{};
    const bool touched = std::any_of(edited_at.begin(), edited_at.end(), [&](const auto& p) { return p.first == i; });
    if (same_units && (!touched || (was.rows == 1 && long_table(top[i])))) {
      for (size_t r = old_row; r < old_row + was.rows; ++r) {
        seg.push_back(w.items[r]);
        uint64_t key = w.page.row_keys[r];
        if (touched) {
          RowHash h;
          h.add(key);
          for (const auto& [at, id] : edited_at)
            if (at == i)
              if (const Block* b = c.block(id)) {
                h.add(id);
                h.add(b->text.text.size());
                h.add(b->text.runs.size());
              }
          key = h.finish();
        }
        seg_keys.push_back(key);
      }
      used += was.rows;
      seg_tops[i - sp.at] = was;
      old_row += was.rows;
      continue;
    }
    old_row += was.rows;
    const size_t before = used, units_before = seg_units.size();
    sync_items::block(top, i, sync_items::top_gap(top, i), w.heading_numbers, path, seed, seg, used, seg_keys);
    if (!same_units) core::append_units(top[i], seg_units);
    const uint32_t unit_count = same_units ? was.units : uint32_t(seg_units.size() - units_before);
    seg_tops[i - sp.at] = TopRows{uint32_t(used - before), unit_count,
                                  i + 1 == new_end && new_end > sp.at + sp.inserted ? base.tops[old_end - 1].numbered
                                                                                    : false};
  }

  // Units: the same shared list when the touched blocks give the same stops.
  if (!same_units && (seg_units.size() != old_units ||
                      !std::equal(seg_units.begin(), seg_units.end(), units.begin() + std::ptrdiff_t(unit_begin)))) {
    auto next = std::make_shared<std::vector<core::Unit>>();
    next->reserve(units.size() - old_units + seg_units.size());
    next->insert(next->end(), units.begin(), units.begin() + std::ptrdiff_t(unit_begin));
    next->insert(next->end(), seg_units.begin(), seg_units.end());
    next->insert(next->end(), units.begin() + std::ptrdiff_t(unit_begin + old_units), units.end());
    w.page.units = std::move(next);
  }
  // Equation numbers name every block after the first numbered formula.
  if (!w.page.eq_numbers->empty())
    w.page.eq_numbers = std::make_shared<const EquationNumbers>(equation_numbers(c.document()));

  // The rows after the edit move by the difference of top-level blocks. When the touched
  // blocks keep their number of rows (a key typed into a paragraph) the rows and keys are
  // written where they stand: nothing is moved, copied or compared beyond them.
  const auto row_at = std::ptrdiff_t(row_begin);
  const std::ptrdiff_t shift = std::ptrdiff_t(sp.inserted) - std::ptrdiff_t(sp.removed);
  std::vector<Item>& items = w.items;
  if (seg.size() == old_rows && shift == 0) {
    std::move(seg.begin(), seg.end(), items.begin() + row_at);
  } else {
    items.erase(items.begin() + row_at, items.begin() + row_at + std::ptrdiff_t(old_rows));
    items.insert(items.begin() + row_at, std::make_move_iterator(seg.begin()), std::make_move_iterator(seg.end()));
    if (shift != 0)
      for (size_t r = row_begin + seg.size(); r + 1 < items.size(); ++r)
        items[r].path.front() = uint32_t(std::ptrdiff_t(items[r].path.front()) + shift);
  }
  if (seg.size() == old_rows) {
    std::vector<uint64_t>& row_keys = w.page.row_keys;
    keys.in_place = true;
    auto note = [&](size_t r) {
      if (!keys.changed) keys.changed = {r, r};
      keys.changed->first = std::min(keys.changed->first, r);
      keys.changed->second = std::max(keys.changed->second, r);
    };
    if (row_keys[0] != k0) note(0);
    row_keys[0] = k0;
    for (size_t j = 0; j < seg_keys.size(); ++j) {
      if (row_keys[row_begin + j] != seg_keys[j]) note(row_begin + j);
      row_keys[row_begin + j] = seg_keys[j];
    }
  } else {
    keys.list = w.page.row_keys;
    keys.list[0] = k0;
    keys.list.erase(keys.list.begin() + row_at, keys.list.begin() + row_at + std::ptrdiff_t(old_rows));
    keys.list.insert(keys.list.begin() + row_at, seg_keys.begin(), seg_keys.end());
  }
  if (old_end - sp.at == seg_tops.size()) {
    std::copy(seg_tops.begin(), seg_tops.end(), base.tops.begin() + std::ptrdiff_t(sp.at));
  } else {
    base.tops.erase(base.tops.begin() + std::ptrdiff_t(sp.at), base.tops.begin() + std::ptrdiff_t(old_end));
    base.tops.insert(base.tops.begin() + std::ptrdiff_t(sp.at), seg_tops.begin(), seg_tops.end());
  }

  // The outline names no touched block; the page rows of the headings after them moved.
  const std::ptrdiff_t row_shift = std::ptrdiff_t(seg.size()) - std::ptrdiff_t(old_rows);
  if (catalogue::ui(e).version == base.version) {
    if (row_shift != 0) {
      auto entries = std::make_shared<std::vector<catalogue::CatEntry>>(*catalogue::ui(e).entries);
      for (catalogue::CatEntry& entry : *entries)
        if (entry.row >= row_begin + old_rows) entry.row = size_t(std::ptrdiff_t(entry.row) + row_shift);
      catalogue::ui(e).entries = std::move(entries);
    }
    catalogue::ui(e).version = c.version();
  }
  if (w.page.outline_version == base.version) w.page.outline_version = c.version();

  base.version = c.version();
  w.page.derived_version = c.version();
  if (w.page.tail) *w.page.tail = *w.page.tail - sp.removed + sp.inserted;
  ++w.page.partial_rebuilds;
  // Edits of text alone changed the edited blocks only, not the gap of the one after them.
  if (same_units && !edited_at.empty()) {
    const auto [lo, hi] = std::minmax_element(edited_at.begin(), edited_at.end());
    w.page.kept.touched = {lo->first, hi->first + 1};
  } else {
    w.page.kept.touched = {sp.at, new_end};
  }
  return true;
}

}  // namespace

void resync_rows(view::Editor& e, gui::Window& window) {
  const core::Core& c = e.engine();
  view::Editor::PageWriter w = e.page_writer();
  const PageLayout& L = e.geometry().page_layout;

  // Style hash.
  RowHash style;
  style.add_f32(L.left);
  style.add_f32(L.right);
  style.add_opt_f32(page_width_of(e.settings().page_width));
  style.add(image::ui(e).download_generation);  // picture reloads
  style.add(file::ui(e).layout_revision);       // thumbnails that arrived
  style.add(themes::GENERATION.load(std::memory_order_relaxed));
  style.add(e.sub_pages().size());
  for (const view::SubPage& p : e.sub_pages()) {
    style.add_text(p.id);
    style.add_text(p.title);
    style.add(p.icon.has_value());
    if (p.icon) style.add_text(*p.icon);
  }
  style.add(links::ui(e).docs_version);  // titles shown by document links
  const uint64_t seed = rotl26(style.h);

  // Header key.
  RowHash header = style;
  header.add(c.document().title.text.size());
  header.add(c.document().icon.has_value());
  std::optional<float> cover;
  if (c.document().cover) cover = std::min(0.27f * window.viewport_size().h, 400.f);
  header.add_opt_f32(cover);
  header.add(e.settings().info_row.hidden);
  header.add(e.settings().info_row.created);
  header.add(e.settings().info_row.modified);
  // The row's dates as they read now ("just now" turns into minutes).
  header.add_text(cover::info_row_text(e));
  const uint64_t k0 = header.finish();

  // References key (the area below the blocks holds no references yet).
  RowHash refs;
  refs.add(0);
  const uint64_t kr = refs.finish() | 1;

  // 4-5. Salts and the frame key.
  std::vector<Salt> salt = salts(e, window.app().now());
  RowHash fk;
  fk.add(c.version());
  fk.add(seed);
  fk.add(k0);
  fk.add(kr);
  fk.add(salt.size());
  for (const auto& [id, v] : salt) {
    fk.add(id);
    fk.add(v);
  }
  const uint64_t key = fk.finish();
  w.page.kept.rebuilt = false;
  w.page.kept.touched.reset();
  if (w.frame_key == key) return;

  // Rebuild: only the rows of the top-level blocks the edits touched when they say which,
  // otherwise every row.
  w.frame_key = key;
  NewKeys keys;
  if (!(salt.empty() && partial_rebuild(e, seed, k0, keys))) {
    full_rebuild(e, seed, k0, kr, salt, keys.list);
    w.page.kept.rebuilt = true;
  }

  // Splice the changed range into the list: the rows before the first changed key and after
  // the last one keep their measured heights.
  const std::vector<uint64_t>& old = w.page.row_keys;
  size_t p = 0, s = 0, m = old.size(), n = keys.list.size();
  bool changed = true;
  if (keys.in_place) {
    n = m;
    changed = keys.changed.has_value();
    if (changed) {
      p = keys.changed->first;
      s = m - 1 - keys.changed->second;
    }
  } else {
    while (p < m && p < n && old[p] == keys.list[p]) ++p;
    changed = !(p == m && m == n);
    const size_t room = std::min(m, n) - p;
    while (changed && s < room && old[m - 1 - s] == keys.list[n - 1 - s]) ++s;
  }
  if (changed) {
    gui::ListOffset top = w.list.logical_scroll_top();
    w.list.splice(p, m - s, n - s - p);
    w.page.last_splice = Splice{p, m - s, n - s - p};
    if (m == 0) {
      // The first rows of the page: it opens at the top.
      w.list.scroll_to({0, 0});
    } else if (p <= top.item_ix && top.item_ix < m - s) {
      if (n - s == p)
        w.list.scroll_to({p, 0});
      else
        w.list.scroll_to({std::min(top.item_ix, n - s - 1), top.offset_in_item});
    }
  }

  // Store.
  if (!keys.in_place) w.page.row_keys = std::move(keys.list);
}

bool extend_rows(view::Editor& e) {
  const core::Core& c = e.engine();
  view::Editor::PageWriter w = e.page_writer();
  w.page.tail_queued = false;
  if (!w.page.tail) return false;
  // After an edit the next frame's resync moves the tail first (or makes every row again).
  if (!w.page.rows_base || w.page.rows_base->version != c.version() || w.page.derived_version != c.version() ||
      !w.frame_key || w.page.row_keys.size() != w.items.size() || w.items.size() < 2)
    return true;
  RowsBase& base = *w.page.rows_base;
  const std::vector<Block>& top = c.document().blocks;
  const size_t from = *w.page.tail;
  if (base.tops.size() != top.size() || from >= top.size()) {
    w.page.tail.reset();
    return false;
  }
  // The stops are appended in place unless an edit gave the page another list meanwhile.
  if (!w.page.tail_units || w.page.tail_units != w.page.units) {
    auto units = std::make_shared<std::vector<core::Unit>>();
    units->reserve(w.page.units->size() + (top.size() - from) + 1);
    units->insert(units->end(), w.page.units->begin(), w.page.units->end());
    if (w.frame.version == c.version() && w.frame.units == w.page.units) w.frame.units = units;
    w.page.units = units;
    w.page.tail_units = std::move(units);
  }
  std::vector<Item> seg;
  std::vector<uint64_t> seg_keys;
  size_t used = 0;
  const size_t end = make_rows(top, from, from + 1, SLICE_ROWS, w.heading_numbers, base.seed, seg, used, seg_keys,
                               base.tops, *w.page.tail_units);
  // Before the footer: the rows already there keep their places and measured heights.
  const size_t at = w.items.size() - 1;
  w.items.insert(w.items.begin() + std::ptrdiff_t(at), std::make_move_iterator(seg.begin()), std::make_move_iterator(seg.end()));
  w.page.row_keys.insert(w.page.row_keys.begin() + std::ptrdiff_t(at), seg_keys.begin(), seg_keys.end());
  w.list.splice(at, at, seg.size());
  if (end < top.size()) {
    w.page.tail = end;
  } else {
    w.page.tail.reset();
    w.page.tail_units.reset();
  }
  ++w.page.tail_slices;
  return w.page.tail.has_value();
}

void refresh_frame_data(view::Editor& e, bool focused) {
  const core::Core& c = e.engine();
  view::Editor::PageWriter w = e.page_writer();
  Frame f;
  if (w.frame.version == c.version()) {
    f.units = w.frame.units;
    f.eq_numbers = w.frame.eq_numbers;
  } else if (w.page.derived_version == c.version()) {
    f.units = w.page.units;
    f.eq_numbers = w.page.eq_numbers;
  } else {
    f.units = std::make_shared<const std::vector<core::Unit>>(c.units());
    f.eq_numbers = std::make_shared<const std::unordered_map<BlockId, uint32_t>>(equation_numbers(c.document()));
  }
  f.version = c.version();
  std::vector<BlockId> sel = c.block_sel_ids();
  f.selected = std::make_shared<const std::unordered_set<BlockId>>(sel.begin(), sel.end());
  f.focused = focused;
  w.frame = std::move(f);
  w.page.drawn->clear();
}

}  // namespace editor::render
