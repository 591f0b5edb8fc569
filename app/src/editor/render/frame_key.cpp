// The frame key and the row-list resync: the rows and their keys are rebuilt only when
// something that shapes them changed, and the list is told exactly which range of rows
// changed, so every other row keeps its measured height and the view does not jump.
#include <algorithm>

#include "editor/math/numbers.h"
#include "editor/numbering.h"
#include "editor/render/render.h"
#include "themes/themes.h"

namespace editor::render {

namespace {

using Salt = std::pair<BlockId, uint64_t>;

// Transient editor state that changes how a block is laid out without changing the document.
std::vector<Salt> salts(const view::Editor& e, gui::Instant now) {
  std::vector<Salt> out;
  // Tables and grids whose widths move with a drag or an animation.
  if (e.table.drag)
    if (const auto* r = e.table.drag->get<table::Resize>()) {
      RowHash h;
      h.add(r->column);
      h.add_f32(r->width);
      out.emplace_back(r->table, h.finish() | 1);
    }
  if (e.col_drag) {
    RowHash h;
    for (float v : e.col_drag->live) h.add_f32(v);
    out.emplace_back(e.col_drag->grid, h.finish() | 1);
  }
  for (const auto& [grid, anim] : e.grid_anims) {
    RowHash h;
    h.add(uint64_t((now - anim.second).count()));
    out.emplace_back(grid, h.finish() | 1);
  }
  std::vector<BlockId> folded(e.folded_code.begin(), e.folded_code.end());
  std::sort(folded.begin(), folded.end());
  for (BlockId id : folded) out.emplace_back(id, (id * 0x9e3779b97f4a7c15ull) | 1);
  if (e.image.crop_edit) {
    BlockId id = e.image.crop_edit->block;
    out.emplace_back(id, ((id | 1) * 0x9e3779b9ull) ^ 0xc0ffee);
  }
  return out;
}

}  // namespace

void resync_rows(view::Editor& e, gui::Window& window) {
  const core::Core& c = e.core;
  const PageLayout& L = e.page_layout;

  // 1. Style hash.
  RowHash style;
  style.add_f32(L.left);
  style.add_f32(L.right);
  style.add_opt_f32(page_width_of(e.page_width));
  style.add(e.image.download_generation);  // picture reloads
  style.add(e.file.layout_revision);       // thumbnails that arrived
  style.add(themes::GENERATION.load(std::memory_order_relaxed));
  style.add(e.sub_pages.size());
  for (const view::SubPage& p : e.sub_pages) {
    style.add_text(p.id);
    style.add_text(p.title);
    style.add(p.icon.has_value());
    if (p.icon) style.add_text(*p.icon);
  }
  style.add(e.links.docs_version);  // titles shown by document links
  const uint64_t seed = rotl26(style.h);

  // 2. Header key.
  RowHash header = style;
  header.add(c.doc.title.text.size());
  header.add(c.doc.icon.has_value());
  std::optional<float> cover;
  if (c.doc.cover) cover = std::min(0.27f * window.viewport_size().h, 400.f);
  header.add_opt_f32(cover);
  header.add(e.info_row.hidden);
  header.add(e.info_row.created);
  header.add(e.info_row.modified);
  const uint64_t k0 = header.finish();

  // 3. References key (the area below the blocks holds no references yet).
  RowHash refs;
  refs.add(0);
  const uint64_t kr = refs.finish() | 1;

  // 4-5. Salts and the frame key.
  std::vector<Salt> salt = salts(e, window.app().now());
  RowHash fk;
  fk.add(c.version);
  fk.add(seed);
  fk.add(k0);
  fk.add(kr);
  fk.add(salt.size());
  for (const auto& [id, v] : salt) {
    fk.add(id);
    fk.add(v);
  }
  const uint64_t key = fk.finish();
  if (e.frame_key == key) return;

  // 6. Rebuild.
  e.frame_key = key;
  e.heading_numbers = core::heading_orders(c.doc.blocks);
  // The rows are written over the previous ones: a keystroke then allocates no index paths.
  std::vector<Item> rows = std::move(e.items);
  if (rows.empty()) rows.push_back(Item::header());
  else rows[0] = Item::header();
  size_t used = 1;
  std::vector<uint64_t> keys{k0};
  keys.reserve(rows.size() + 2);
  std::vector<uint32_t> path;
  sync_items::rows(c.doc.blocks, e.heading_numbers, path, seed, rows, used, 0, keys);
  rows.resize(used);
  rows.push_back(Item::footer());
  keys.push_back(kr);
  for (const auto& [id, v] : salt)
    if (auto row = grid::item_containing(rows, c.doc.blocks, id)) keys[*row] ^= v;
  ++e.page.row_walks;

  // 7. Splice the changed range into the list.
  const std::vector<uint64_t>& old = e.page.row_keys;
  const size_t m = old.size(), n = keys.size();
  size_t p = 0;
  while (p < m && p < n && old[p] == keys[p]) ++p;
  if (!(p == m && m == n)) {
    size_t s = 0;
    const size_t room = std::min(m, n) - p;
    while (s < room && old[m - 1 - s] == keys[n - 1 - s]) ++s;
    gui::ListOffset top = e.list.logical_scroll_top();
    e.list.splice(p, m - s, n - s - p);
    e.page.last_splice = Splice{p, m - s, n - s - p};
    if (m == 0) {
      // The first rows of the page: it opens at the top.
      e.list.scroll_to({0, 0});
    } else if (p <= top.item_ix && top.item_ix < m - s) {
      if (n - s == p)
        e.list.scroll_to({p, 0});
      else
        e.list.scroll_to({std::min(top.item_ix, n - s - 1), top.offset_in_item});
    }
  }

  // 8. Store.
  e.items = std::move(rows);
  e.page.row_keys = std::move(keys);
}

void refresh_frame_data(view::Editor& e, bool focused) {
  const core::Core& c = e.core;
  Frame f;
  if (e.frame.version == c.version) {
    f.units = e.frame.units;
    f.eq_numbers = e.frame.eq_numbers;
  } else {
    f.units = std::make_shared<const std::vector<core::Unit>>(c.units());
    f.eq_numbers = std::make_shared<const std::unordered_map<BlockId, uint32_t>>(equation_numbers(c.doc));
  }
  f.version = c.version;
  std::vector<BlockId> sel = c.block_sel_ids();
  f.selected = std::make_shared<const std::unordered_set<BlockId>>(sel.begin(), sel.end());
  f.focused = focused;
  e.frame = std::move(f);
  e.page.drawn->clear();
}

}  // namespace editor::render
