// The rows of the page: the document header with its title, one row per block row of
// the list, and the space below the last block. Each row keeps the page's side margins.
#include "base/localize.h"
#include "editor/media/cover_ui.h"
#include "editor/render/list_items.h"
#include "editor/render/page.h"
#include "editor/text/find.h"
#include "editor/text/links.h"
#include "editor/view/captions.h"
#include "editor/render/rows.h"
#include "editor/view/render.h"
#include "engine/numbering.h"
#include "cached.h"
#include "themes/editor_theme.h"
#include "themes/look.h"
#include "themes/metrics.h"

namespace editor::render {

using view::Editor;
using view::Menu;

namespace {

using render::Item;
using render::Place;
using render::R;

// Starts from the body text spec and replaces only what the title's metrics and style decide. When
// the style has no title.color, the body colour stays.
text::TextSpec title_spec() {
  auto style = editor_theme::style();
  text::TextSpec s = text::TextSpec::body();
  editor_theme::Metrics m = editor_theme::title();
  s.size = m.size;
  s.line_height = m.line;
  s.weight = style->num("title.weight");
  if (auto c = style->color("title.color")) s.color = *c;
  std::string font = style->font("title.font");
  // The family is set, and page_font cleared, only when the title's font differs from the page's;
  // otherwise both keep their body values.
  if (font != style->font("page.font")) {
    s.family = font;
    s.page_font = false;
  }
  return s;
}

// The row is the last one drawn inside the ancestor at `depth` of its path.
bool last_row_of(const std::vector<Item>& rows, size_t ix, const std::vector<uint32_t>& path, size_t depth) {
  // With no row after this one, every ancestor in the path ends here.
  if (ix + 1 >= rows.size()) return true;
  const Item& next = rows[ix + 1];
  // A path of `depth` entries or fewer can't lie inside an ancestor named by depth + 1 entries.
  // This test also keeps std::equal below from reading past the end of next.path.
  if (next.kind != Item::Kind::Block || next.path.size() <= depth) return true;
  // Compares the first depth + 1 entries. For path {2,0,1} and depth 1 that is {2,0}: a next row
  // {2,0,2} is still inside, so the answer is false, while {2,1} has left the ancestor and gives
  // true.
  return !std::equal(path.begin(), path.begin() + ptrdiff_t(depth + 1), next.path.begin());
}

// Stacks the header from top to bottom: entries, then the line with icon and title, then the info
// row. A cover goes outside the header div and above it, so the header's top padding falls between
// the cover and the title.
gui::AnyElement header_row(Editor& e, Rows& r) {
  text::TextSpec spec = title_spec();
  text::RichTextElement title = r.text_el(model::TITLE_ID, e.engine().document().title, spec, model::Align::None,
                                          settings::label("请输入标题"));
  const bool tv = themes::tovik();
  const float font_size = spec.size;
  // The zero minimum width lets the title's cell shrink below its content's width, so a long title
  // can't push the line wider than the page.
  gui::Div cell = gui::div().flex_1().min_w(gui::px(0)).child(gui::AnyElement(std::move(title)));
  gui::Div line = gui::div().flex().flex_row().items_start().w_full();
  if (auto icon = cover::doc_icon_el(e, font_size, r.window, r.cx)) line = std::move(line).child(std::move(*icon));
  line = std::move(line).child(gui::AnyElement(std::move(cell)));
  gui::Div header = gui::div().id("doc-header").relative().w_full().group("doc-header").pt(metrics::page_header_top(tv)).pb(metrics::page_header_bottom(tv));
  if (auto entries = cover::header_entries(e, r.window, r.cx)) header = std::move(header).child(std::move(*entries));
  header = std::move(header).child(gui::AnyElement(std::move(line)));
  if (auto info = cover::info_row_el(e, r.window, r.cx)) header = std::move(header).child(std::move(*info));
  std::optional<gui::AnyElement> cover = cover::cover_el(e, r.window, r.cx);
  if (!cover) return gui::AnyElement(std::move(header));
  return gui::AnyElement(
      gui::div().w_full().flex().flex_col().child(std::move(*cover)).child(gui::AnyElement(std::move(header))));
}

// Builds a row from back to front: the ancestors' background strips, then the block, then the
// selection tint. Children are painted in the order they are added, so moving these steps changes
// what covers what.
gui::AnyElement block_row(Editor& e, Rows& r, size_t ix) {
  const Item& item = e.geometry().items[ix];
  const std::vector<uint32_t>& path = item.path;
  // A path that no longer leads to a block gives an empty row, so the code below can rely on
  // `found` and on every index in the path.
  auto found = render::row_block(e.engine().document().blocks, path);
  if (!found) return gui::AnyElement(gui::div());

  // The ancestors from the top, the row's block last.
  std::optional<size_t> selected_depth;
  std::vector<std::pair<size_t, gui::Hsla>> strips;
  const std::vector<model::Block>* list = &e.engine().document().blocks;
  // Stops one entry short of the path's end, so it visits ancestors only; the row's own block adds
  // neither a strip nor a tint here.
  for (size_t d = 0; d + 1 < path.size(); ++d) {
    const model::Block& a = (*list)[path[d]];
    // Only the outermost selected ancestor counts. Selected blocks nested inside it add no second
    // tint.
    if (!selected_depth && r.selected->count(a.id)) selected_depth = d;
    if (const auto& name = a.bg())
      if (auto c = editor_theme::block_bg(*name)) strips.emplace_back(d, *c);
    list = &a.children;
  }
  const model::Block& b = *found->block;
  // Has to be set before r.block is called below, since that call works on the same Rows object.
  if (render::children_are_rows(b)) r.children_as_rows = b.id;

  const size_t depth = path.size() - 1;
  Place place;
  place.depth = uint32_t(depth);
  // Each level takes 25 from the width, matching the left padding below: at depth 2 a page width
  // of 700 leaves 650, and the row starts at 50.
  place.width = e.geometry().page_layout.width - float(depth) * 25;
  place.top_level = depth == 0;

  // The gap is padding inside the row, not space outside it. Strips and tint reach from the row's
  // top to its bottom, so they cover the gap too and join those of the row above.
  gui::Div row = gui::div().relative().w_full().pt(item.gap).pl(float(depth) * 25);
  for (const auto& [d, color] : strips) {
    // The strip starts 2 left of the ancestor's own indent, so at 23 for depth 1. Strips were
    // collected from the outermost ancestor inwards, so an inner background lies over an outer
    // one.
    gui::Div strip = gui::div()
                         .absolute()
                         .top(gui::px(0))
                         .bottom(gui::px(0))
                         .left(gui::px(float(d) * 25 - 2))
                         .right(gui::px(-2))
                         .bg(color);
    // Only the ancestor's last row gets round bottom corners; on earlier rows they would leave
    // notches in a background that runs on below.
    if (last_row_of(e.geometry().items, ix, path, d)) strip = std::move(strip).rounded_b(3);
    row = std::move(row).child(gui::AnyElement(std::move(strip)));
  }
  row = std::move(row).child(r.block(b, *found->siblings, found->index, place));
  if (selected_depth) {
    // With the insert or block menu open, the selected ancestor is tinted in the hover colour with
    // wider corners. shown_key hashes the same condition, so the two must change together.
    bool handle_menu =
        e.menus().menu() && (e.menus().menu()->is(Menu::Kind::Insert) || e.menus().menu()->is(Menu::Kind::Block));
    gui::Div tint = gui::div()
                        .absolute()
                        .top(gui::px(0))
                        .bottom(gui::px(0))
                        .left(gui::px(float(*selected_depth) * 25 - 2))
                        .right(gui::px(-2))
                        .bg(handle_menu ? text::Tokens::block_hover() : text::Tokens::block_selected());
    if (last_row_of(e.geometry().items, ix, path, *selected_depth)) tint = std::move(tint).rounded_b(handle_menu ? 8 : 6);
    row = std::move(row).child(gui::AnyElement(std::move(tint)));
  }
  return gui::AnyElement(std::move(row));
}

gui::AnyElement footer_row(Editor& ed, Editor::Cx& cx) {
  // The click handler holds a weak handle, so an element that outlives the editor neither keeps it
  // alive nor reaches a dead one.
  gui::WeakEntity<Editor> weak = cx.weak();
  gui::Div footer = gui::div().w_full();
  if (auto refs = links::refs_list(ed, cx)) footer = std::move(footer).child(std::move(*refs));
  return gui::AnyElement(std::move(footer).child(gui::AnyElement(gui::div()
                             .id("below")
                             .w_full()
                             .on_mouse_down(gui::MouseButton::Left,
                                            [weak](const gui::MouseDownEvent& ev, gui::Window& w, gui::App& app) {
                                              weak.update(app, [&](Editor& e, Editor::Cx& c) { e.on_click_below(ev, w, c); });
                                            })
                             .child(gui::AnyElement(gui::div().w_full().h(gui::px(200)))))));
}

const std::string_view OBJECT_CHAR = "\xEF\xBF\xBC";  // U+FFFC, an inline object's character

// The block a row draws; none for the header and the footer.
const model::Block* block_of(const Editor& e, size_t index) {
  // An index past the list's end, a row that is not a block and a path that leads nowhere all give
  // null. The pointer leads into the document's own blocks, so it must not be held across an edit.
  if (index >= e.geometry().items.size()) return nullptr;
  const Item& item = e.geometry().items[index];
  if (item.kind != Item::Kind::Block || item.path.empty()) return nullptr;
  auto found = render::row_block(e.engine().document().blocks, item.path);
  return found ? found->block : nullptr;
}

// Equations and chips keep rectangles of their own in the same coordinates as the bounds, so they
// have to move by the same distance or they would part from the text.
void move_by(text::TextLayout& layout, float dy) {
  layout.bounds.origin.y += dy;
  for (text::Placed& p : layout.eqs) p.rect.origin.y += dy;
  for (text::Placed& p : layout.chips) p.rect.origin.y += dy;
}

}  // namespace

bool keeps_row(const Editor& e, size_t index) {
  const KeptRows& kept = e.geometry().page.kept;
  if (!kept.allowed) return false;
  const model::Block* b = block_of(e, index);
  if (!b) return false;
  // block_of has already ruled out an empty path, so front() is valid.
  const size_t top = e.geometry().items[index].path.front();
  // The touched range counts top-level blocks and leaves its end out: with {2, 5}, rows under
  // blocks 2, 3 and 4 are refused and those under 5 are not. Nested rows go by their top-level
  // ancestor.
  if (kept.touched && top >= kept.touched->first && top < kept.touched->second) return false;
  // Kinds are let in by name, so a newly added kind is built every frame until it is listed here.
  switch (b->kind.tag()) {
    case model::BlockKind::Tag::Paragraph:
    case model::BlockKind::Tag::Heading:
    case model::BlockKind::Tag::Bulleted:
    case model::BlockKind::Tag::Numbered:
    case model::BlockKind::Tag::Checkbox: break;
    default: return false;
  }
  // Children drawn inside the row, inline objects and anything the pointer or the caret is on
  // draw more than the row's text and frame.
  if (!b->children.empty() && !b->folded && !render::children_are_rows(*b)) return false;
  if (b->text.text.find(OBJECT_CHAR) != std::string::npos) return false;
  const core::Selection& sel = e.engine().selection();
  // Only the selection's two ends are tested. A row lying wholly between them passes, and
  // shown_key covers its highlight by hashing the selected range.
  if (sel.anchor.block == b->id || sel.head.block == b->id) return false;
  if (e.interaction().hovered == std::optional<BlockId>(b->id)) return false;
  // row_placed reads all three maps with at(), which throws on a missing id, so a row lacking any
  // of them must not pass.
  return kept.layouts.count(b->id) && kept.bounds.count(b->id) && kept.tops.count(b->id);
}

void row_placed(Editor& e, size_t index, gui::Bounds row, bool kept) {
  const model::Block* b = block_of(e, index);
  if (!b) return;
  PageState& page = e.page_writer().page;
  KeptRows& k = page.kept;
  // Recorded for every block row, freshly built ones included, so it has to come before the early
  // return below.
  k.next_tops[b->id] = row.top();
  // A row in view put back from its last drawing recorded nothing in this frame: it takes the
  // last frame's geometry as a kept row does.
  const bool put_back = !kept && k.shown.count(b->id) && !e.geometry().layouts->count(b->id);
  // A row built in this frame leaves here, because its geometry is already in the layouts.
  if (!kept && !put_back) return;
  // A row whose top was 300 and is now 260 gives -40, and its text and bounds both move up by 40.
  const float dy = row.top() - k.tops.at(b->id);
  // The layout is moved out of the kept map, so that entry is spent afterwards; the bounds below
  // are copied.
  text::TextLayout layout = std::move(k.layouts.at(b->id));
  move_by(layout, dy);
  (*e.geometry().layouts)[b->id] = std::move(layout);
  gui::Bounds bounds = k.bounds.at(b->id);
  bounds.origin.y += dy;
  (*e.geometry().block_bounds)[b->id] = bounds;
  // build_row normally adds a row's blocks to this list, but it did not run for this row.
  page.drawn->push_back(b->id);
  ++(put_back ? page.put_back_rows : page.kept_rows);
}

namespace {

// Runs either directly from render_item or later from the cached element's callback, so it checks
// the index itself and reads all it needs from the editor.
gui::AnyElement build_row(Editor& e, size_t index, gui::Window& window, Editor::Cx& cx) {
  if (index >= e.geometry().items.size()) return gui::AnyElement(gui::div());
  const Frame& frame = e.geometry().frame;
  Rows r{{e, cx, window, frame.units, frame.eq_numbers, frame.selected, e.geometry().layouts, e.geometry().block_bounds, {},
          std::nullopt, frame.focused}};
  gui::AnyElement content;
  switch (e.geometry().items[index].kind) {
    case Item::Kind::Header:
      content = header_row(e, r);
      // make_find_room raises this room when a match would stay under the find bar at the page's
      // top, where scrolling can't help. The padding pushes the header, and the rows after it,
      // down.
      if (const auto& f = find::ui(e); f && f->room > 0)
        content = gui::AnyElement(gui::div().pt(f->room).child(std::move(content)));
      break;
    case Item::Kind::Block:
      // Counts block rows really built; a row put back from its last drawing does not get here.
      ++e.page_writer().page.rows_built;
      content = block_row(e, r, index);
      // The caption fields of the row's code and image blocks exist before anything draws them.
      if (auto found = render::row_block(e.engine().document().blocks, e.geometry().items[index].path))
        e.ensure_captions(caption::captions_in(*found->block), window, cx);
      break;
    case Item::Kind::Footer: content = footer_row(e, cx); break;
  }
  const PageState& page = e.geometry().page;
  page.drawn->insert(page.drawn->end(), r.drawn.begin(), r.drawn.end());
  return gui::AnyElement(gui::div().w_full().pl(e.geometry().page_layout.left).pr(e.geometry().page_layout.right).child(std::move(content)));
}

// What a row in view shows besides its row key, when it may be put back from its last
// drawing: a text block no edit of this frame touched and the caret, the pointer, an input
// method or an inline object are not in. None: the row is built.
std::optional<uint64_t> shown_key(Editor& e, size_t index, gui::App& app) {
  const PageState& page = e.geometry().page;
  // The row keys are indexed by row, so a row without one can't be compared and is built.
  if (!page.kept.allowed || index >= page.row_keys.size()) return std::nullopt;
  const model::Block* b = block_of(e, index);
  // render_item gives the cached element the measured height and reads it unchecked, so a row not
  // yet measured has to be built.
  if (!b || !keeps_row(e, index) || !e.geometry().list.measured_height(index)) return std::nullopt;
  if (const auto& m = e.interaction().marked; m && m->block == std::optional<BlockId>(b->id)) return std::nullopt;
  const Item& item = e.geometry().items[index];
  const core::Core& c = e.engine();
  gui::KeyHasher h;
  // Gap and path length are hashed because they set the row's top padding and its indent, which
  // can change while the text does not.
  h.add(page.row_keys[index]).add(b->id).add(item.gap).add(item.path.size());
  // A selection across the row, and the tint of selected blocks around it.
  // The focus moves the caret alone, which is in no row put back.
  h.add(c.selection().block_sel.has_value()).add(e.reading());
  std::optional<std::pair<size_t, size_t>> range;
  if (!(c.selection().anchor == c.selection().head) && !c.selection().block_sel)
    range = c.range_in(b->id, *e.geometry().frame.units);
  // Whether there is a range goes in before its ends, so a row without a selection is told apart
  // from one with it.
  h.add(range.has_value());
  if (range) h.add(range->first).add(range->second);
  const auto& selected = *e.geometry().frame.selected;
  if (!selected.empty()) {
    // Walks the whole path, the row's own block included, and hashes whether each block is
    // selected. A path that doesn't fit the document gives no key.
    const std::vector<model::Block>* list = &c.document().blocks;
    for (uint32_t at : item.path) {
      if (at >= list->size()) return std::nullopt;
      const model::Block& a = (*list)[at];
      h.add(selected.count(a.id) != 0);
      list = &a.children;
    }
    h.add(e.menus().menu() && (e.menus().menu()->is(Menu::Kind::Insert) || e.menus().menu()->is(Menu::Kind::Block)));
  }
  // The `current` flag is hashed along with each hit's range, so stepping from one match to the
  // next changes the key of both rows.
  for (const text::FindHit& hit : find::find_hits(e, b->id)) h.add(hit.range.first).add(hit.range.second).add(hit.current);
  // An empty paragraph's hint, a list item's number and the fold triangle.
  h.add(bool(e.menus().slash())).add(bool(e.menus().mention())).add(c.document().blocks.size());
  Place place;
  place.depth = uint32_t(item.path.size() - 1);
  place.top_level = place.depth == 0;
  if (b->kind.tag() == model::BlockKind::Tag::Numbered)
    if (auto found = render::row_block(c.document().blocks, item.path)) {
      // A list item's number and its column's width depend on its siblings, so an edit elsewhere
      // in the list can change this row without touching it.
      const float size = Rows::spec_for(model::BlockKind::Tag::Numbered, 0, place).size;
      h.add(core::ordered_number(*found->siblings, found->index))
          .add(number_column(e, *found->siblings, found->index, place.depth, size, app));
    }
  h.add(fold_shown(e, *b, place, false));
  return h.value();
}

}  // namespace

gui::AnyElement render_item(Editor& e, size_t index, gui::Window& window, Editor::Cx& cx) {
  const std::optional<uint64_t> key = shown_key(e, index, cx.app());
  if (!key) return build_row(e, index, window, cx);
  const model::Block* b = block_of(e, index);
  // Tells row_placed that this row may have been put back, in which case its geometry has to come
  // from the last frame.
  e.page_writer().page.kept.shown.insert(b->id);
  gui::WeakEntity<Editor> weak = cx.weak();
  // The element is named by block id, not by index, so a row keeps its identity when rows are
  // added or removed above it.
  return gui::AnyElement(gui::cached("row" + std::to_string(b->id), *key,
                                     [weak, index](gui::Window& w, gui::App& app) {
                                       // Stays an empty element if the editor is gone by the time
                                       // the callback runs.
                                       gui::AnyElement out;
                                       weak.update(app, [&](Editor& ed, Editor::Cx& c) { out = build_row(ed, index, w, c); });
                                       return out;
                                     })
                             .w_full()
                             .h(gui::px(*e.geometry().list.measured_height(index))));
}

}  // namespace editor::render
