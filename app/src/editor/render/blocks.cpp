// Block dispatch and the block frame: every block at every depth is drawn through R::block,
// which picks the kind's renderer and wraps it in the frame that records the block's
// bounds for the next frame and draws its background, caret ring and selection tint.
#include <algorithm>

#include "editor/blocks/countdown_el.h"
#include "editor/media/file_ui.h"
#include "editor/media/image_ui.h"
#include "editor/view/block_drag.h"
#include "editor/render/rows.h"
#include "editor/text/subpages.h"
#include "editor/view/render.h"
#include "model/palette.h"
#include "themes/colors.h"
#include "themes/metrics.h"
#include "themes/editor_theme.h"
#include "themes/look.h"
#include "themes/tovik_theme.h"

namespace editor::render {

namespace {

using Tag = model::BlockKind::Tag;

// An invisible layer over the whole frame that records its window bounds at prepaint.
gui::AnyElement record_bounds(std::shared_ptr<view::BoundsMap> map, BlockId id) {
  // The closure holds a share of the map because it runs after this function has returned. Being
  // absolute, the layer takes the frame's size without adding to its layout.
  return gui::AnyElement(gui::canvas([map = std::move(map), id](gui::Bounds b, gui::Window&,
                                                                gui::App&) { (*map)[id] = b; },
                                     [](gui::Bounds, gui::Window&, gui::App&) {})
                             .absolute()
                             .top(gui::px(0))
                             .left(gui::px(0))
                             .size_full());
}

// The tint of selected blocks: stronger while a block menu of a handle is open.
std::pair<gui::Hsla, float> block_tint(const view::Editor& e) {
  bool handle_menu = e.menus().menu() && (e.menus().menu()->is(view::Menu::Kind::Insert) || e.menus().menu()->is(view::Menu::Kind::Block));
  // The second value is the corner radius that goes with the colour.
  return handle_menu ? std::pair{text::Tokens::block_hover(), 8.f} : std::pair{text::Tokens::block_selected(), 6.f};
}

// Past this many sibling lists nested in one row, the rest of the row's blocks are drawn one
// below the other, without the indents of their containers: every level adds several elements
// to the tree, each costing stack in every pass over it, and a document at the reader's nesting
// limit would need megabytes of it.
constexpr uint32_t DEEPEST_NEST = 40;

// Gives nothing for a block without a background name and, in the tovik theme, for a name its
// palette lacks; the caller then adds no layer.
std::optional<gui::Hsla> background_of(const Block& b) {
  const auto& name = b.bg();
  if (!name) return std::nullopt;
  if (themes::tovik()) {
    auto rgba = palette::block_bg(*name);
    if (!rgba) return std::nullopt;
    return tovik_theme::hsla(*rgba);
  }
  return editor_theme::block_bg(*name);
}

}  // namespace

// Builds the content alone; block() puts the frame around it. Containers come back through
// blocks(), so this recurses with the document's nesting. A table or countdown whose payload can't
// be read becomes an empty full-width element.
gui::AnyElement Rows::kind_element(const Block& b, const std::vector<Block>& siblings, size_t index,
                                const Place& place) {
  switch (b.kind.tag()) {
    case Tag::Paragraph:
    case Tag::Heading: return text_block(b, place);
    case Tag::Bulleted:
    case Tag::Numbered:
    case Tag::Checkbox: return list_item(b, siblings, index, place);
    case Tag::Quote: return quote(b, place);
    case Tag::Callout: return callout(b, place);
    case Tag::Divider: return divider();
    case Tag::Raw: return raw_element(b);
    case Tag::File: return file_block(*this, b, place.width);
    case Tag::Code: {
      const auto* code = b.kind.get_if<model::BlockKind::Code>();
      return code_block(b, code ? code->lang : std::string("Plain Text"), code && code->wrap);
    }
    case Tag::Table: {
      const auto* t = b.kind.get_if<model::BlockKind::Table>();
      if (!t) return gui::AnyElement(gui::div().w_full());
      return ghost ? ghost_table(b, *t) : table(b, *t, place);
    }
    case Tag::Grid: return grid(b, place);
    // A column adds no element of its own: its children are stacked in the place it was given.
    case Tag::Column: return blocks(b.children, place);
    case Tag::SubPageList: return sub_page_list(*this, b.id);
    case Tag::Image: return image_block(*this, b, place.width);
    case Tag::Countdown: {
      const auto* c = b.kind.get_if<model::Countdown>();
      if (c) return countdown::card(editor, cx, b.id, *c, selected && selected->count(b.id), ghost);
      return gui::AnyElement(gui::div().w_full());
    }
    // The other kinds draw an empty frame until their renderers come.
    default: return gui::AnyElement(gui::div().w_full());
  }
}

// The frame is put together in paint order: background behind the content, then fold button,
// bounds recorder, caret ring, drop flash and selection tint. Moving a step changes what covers
// what.
gui::AnyElement Rows::block(const Block& b, const std::vector<Block>& siblings, size_t index, const Place& place) {
  const Tag tag = b.kind.tag();
  // Recorded before the content is built, so a block comes ahead of the blocks nested in it.
  // Columns, blocks inside tables or callouts, and everything drawn for a ghost are left out.
  if (tag != Tag::Column && !place.in_table && !place.in_callout && !ghost) drawn.push_back(b.id);

  gui::AnyElement kind = kind_element(b, siblings, index, place);

  const core::Core& c = editor.engine();
  const bool collapsed = c.selection().anchor == c.selection().head;
  bool atomic = false, ring = false;
  // Compares positions in the tag order, here and for the background below, so reordering or
  // inserting kinds changes which blocks take these branches.
  if (b.kind.index() > size_t(Tag::Code)) {
    // The engine is asked only when a text range is selected: with a collapsed selection or a
    // block selection, atomic stays false.
    if (!ghost && tag != Tag::Quote && tag != Tag::Callout && tag != Tag::Grid && tag != Tag::Column && !c.selection().block_sel &&
        !collapsed)
      atomic = c.atomic_selected(b.id, *units);
    // These kinds show the caret as a ring around the whole block, when the selection is collapsed
    // and its head is in this block.
    if (tag == Tag::Divider || tag == Tag::SubPageList || tag == Tag::Countdown || tag == Tag::Raw)
      ring = !ghost && collapsed && c.selection().head.block == std::optional<BlockId>(b.id) && !c.selection().block_sel;
  }
  const bool tinted = atomic || selected->count(b.id) != 0;
  // True when this block's children are drawn as rows of their own; the background and tint then
  // keep square bottom corners, as the block goes on in the rows below.
  const bool rows_below = children_as_rows == std::optional<BlockId>(b.id);

  // Relative, so that the absolute layers added below are placed against this frame.
  gui::Div frame = gui::div().relative().w_full();
  if (b.kind.index() <= size_t(Tag::Quote) && b.kind.index() != size_t(Tag::Code)) {
    if (auto bg = background_of(b)) {
      const bool tv = themes::tovik();
      const float r = metrics::block_selected_radius(tv);
      gui::Div layer = gui::div()
                           .absolute()
                           .top(gui::px(metrics::block_selected_inset_y(tv)))
                           .bottom(gui::px(metrics::block_selected_inset_y(tv)))
                           .left(gui::px(metrics::block_selected_inset_x(tv)))
                           .right(gui::px(metrics::block_selected_inset_x(tv)))
                           .bg(*bg);
      layer = rows_below ? std::move(layer).rounded_t(r) : std::move(layer).rounded(r);
      frame = std::move(frame).child(gui::AnyElement(std::move(layer)));
    }
  }
  frame = std::move(frame).child(std::move(kind));
  if (auto fold = fold_button(b, place)) frame = std::move(frame).child(std::move(*fold));
  frame = std::move(frame).child(record_bounds(bounds, b.id));
  // The ring needs focus as well, so it goes away when the editor loses it even though the
  // selection stays.
  if (ring && focused) {
    frame = std::move(frame).child(gui::AnyElement(gui::div()
                                                       .absolute()
                                                       .top(gui::px(0))
                                                       .left(gui::px(0))
                                                       .size_full()
                                                       .rounded(4)
                                                       .border(2)
                                                       .border_color(colors::block_selected_border.or_style(
                                                           text::Tokens::primary_500()))));
  }
  if (!ghost && editor.geometry().drop_flash)
    if (auto flash = editor.drop_flash_el(b.id, cx.app().now())) frame = std::move(frame).child(gui::AnyElement(std::move(*flash)));
  // Blocks being dragged stay in place at half strength while the ghost moves.
  if (!ghost && drag::ui(editor) && drag::ui(editor)->moving) {
    const auto& ids = drag::ui(editor)->ids;
    if (std::find(ids.begin(), ids.end(), b.id) != ids.end()) frame = std::move(frame).opacity(0.5f);
  }
  // Tables and files get no tint from the frame, even when they are selected.
  if (tinted && tag != Tag::Table && tag != Tag::File) {
    auto [color, radius] = block_tint(editor);
    gui::Div tint = gui::div()
                        .absolute()
                        .top(gui::px(0))
                        .bottom(gui::px(0))
                        .left(gui::px(-2))
                        .right(gui::px(-2))
                        .bg(color);
    tint = rows_below ? std::move(tint).rounded_t(radius) : std::move(tint).rounded(radius);
    frame = std::move(frame).child(gui::AnyElement(std::move(tint)));
  }
  return gui::AnyElement(std::move(frame));
}

// Works in two ways. Normally it nests a column of blocks one level deeper. With place.flat set it
// draws nothing: it queues the list for the flat_blocks loop that is running and returns an empty
// element, which ends the recursion there.
gui::AnyElement Rows::blocks(const std::vector<Block>& list, const Place& place) {
  Place inner = place;
  inner.top_level = false;
  inner.nest += 1;
  if (place.flat) {
    queued.emplace_back(&list, inner);
    return gui::AnyElement(gui::div());
  }
  // A list reached with nest 39 becomes level 40 and is still nested; one reached with nest 40
  // becomes 41 and goes to flat_blocks.
  if (inner.nest > DEEPEST_NEST) return flat_blocks(list, inner);
  gui::Div col = gui::div().flex().flex_col().w_full();
  // The index counts in the full list, not among the visible blocks, so renderers that look at
  // siblings get the right position.
  for (auto [index, gap] : visible_with_gaps(list, place))
    col = std::move(col).child(
        gui::AnyElement(gui::div().w_full().mt(gap).child(block(list[index], list, index, inner))));
  return gui::AnyElement(std::move(col));
}

// Walks the tree depth first with its own stack instead of recursion. With A holding A1 and A2,
// followed by B, it draws A, pushes A's list, draws A1 and A2, pops that level and resumes at B.
// All of them end up as direct rows of one column.
gui::AnyElement Rows::flat_blocks(const std::vector<Block>& list, const Place& place) {
  struct Level {
    const std::vector<Block>* list;
    Place place;
    std::vector<std::pair<size_t, float>> visible;
    size_t next = 0;
  };
  Place flat = place;
  flat.flat = true;
  std::vector<Level> stack;
  stack.push_back({&list, flat, visible_with_gaps(list, flat)});
  gui::Div col = gui::div().flex().flex_col().w_full();
  bool first = true;
  float prev_after = 0;
  while (!stack.empty()) {
    // Valid only until the pushes at the end of the loop, which may move the levels in memory;
    // nothing may use it after them.
    Level& top = stack.back();
    if (top.next == top.visible.size()) {
      stack.pop_back();
      continue;
    }
    const std::vector<Block>& siblings = *top.list;
    // Only the index is used. The gap stored beside it was worked out within one list, while here
    // the block drawn before may belong to another.
    const size_t index = top.visible[top.next++].first;
    const Place at = top.place;
    const Block& b = siblings[index];
    const auto [before, after] = margins(b, at);
    // Neighbouring margins overlap rather than add up: 4 after the last block and 10 before this
    // one give 10, not 14. The very first block gets no gap.
    const float gap = first ? 0.f : std::max(prev_after, before);
    first = false;
    prev_after = after;
    // Emptied so that afterwards the queue holds just the lists this block() call added. They are
    // pushed in reverse: for X then Y, Y goes on the stack first and X, on top, is drawn first.
    queued.clear();
    gui::AnyElement el = block(b, siblings, index, at);
    col = std::move(col).child(gui::AnyElement(gui::div().w_full().mt(gap).child(std::move(el))));
    // The block's child lists come next, before its following siblings.
    for (auto it = queued.rbegin(); it != queued.rend(); ++it)
      stack.push_back({it->first, it->second, visible_with_gaps(*it->first, it->second)});
    queued.clear();
  }
  return gui::AnyElement(std::move(col));
}

// Gives an empty element when there are no children, when the block is folded, or when its
// children are drawn as rows of their own and would otherwise appear twice.
gui::AnyElement Rows::children_of(const Block& b, const Place& place) {
  if (b.children.empty() || b.folded || children_as_rows == std::optional<BlockId>(b.id))
    return gui::AnyElement(gui::div());
  const bool tv = themes::tovik();
  const float indent = metrics::page_list_indent.or_style(tv, editor_theme::style()->num("list.indent"));
  const float top = metrics::page_paragraph_gap.or_style(tv, editor_theme::style()->num("p.gap"));
  Place inner = place;
  inner.depth += 1;
  // The children's width shrinks by the same indent that pads them: 600 with an indent of 24
  // leaves 576.
  inner.width -= indent;
  // In flat mode blocks() only queues the list, so the wrapper with its indent and top margin is
  // left out; flat_blocks sets the spacing.
  if (place.flat) return blocks(b.children, inner);
  return gui::AnyElement(gui::div().w_full().pl(indent).mt(top).child(blocks(b.children, inner)));
}

}  // namespace editor::render
