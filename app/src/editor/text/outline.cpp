/*
 * Builds a table of contents from a document's headings, tracks which entry the reader is at, and
 * draws it as a panel at the left of the page. A walk over the block tree gathers headings with
 * their page rows; these become entries with a nesting depth, led by the document title, and are
 * cached in the editor's Outline slot with the engine version they belong to. Drawing, clicking
 * and tracking all read that cache as it stands, so refresh or take_headings has to run first
 * after an edit. A click goes through jump_to, which marks its entry pending so that update_active
 * leaves it active while the page scrolls there.
 */
#include "editor/text/outline.h"

#include <algorithm>
#include <cmath>
#include <iterator>

#include "base/localize.h"
#include "editor/view/editor.h"
#include "editor/view/feature.h"
#include "editor/view/render.h"
#include "engine/numbering.h"
#include "text/text_system.h"
#include "themes/colors.h"
#include "themes/theme.h"
#include "themes/tovik_theme.h"
#include "ui/editor_ui.h"
#include "ui/tip.h"

namespace editor::catalogue {

namespace {

using model::Block;
using Tag = model::BlockKind::Tag;

// `text` points into the document's block, so a Found must not outlive the document or an edit to
// it; heading_entries copies the text before it returns. Rows count from 1 for the first visible
// block, which leaves 0 to the title entry.
struct Found {
  model::BlockId id;
  const std::string* text;
  uint8_t level;
  size_t row;
};

// The kinds whose children walk counts as page rows of their own. Under other kinds headings are
// still gathered, but they take the row of the block that holds them.
bool text_kind(const Block& b) {
  const Tag t = b.kind.tag();
  return t == Tag::Paragraph || t == Tag::Heading || t == Tag::Bulleted || t == Tag::Numbered || t == Tag::Checkbox;
}

// Every visible block is one page row; a heading gets the row showing it or holding it.
void walk(const std::vector<Block>& list, bool visibility, size_t& counter, std::vector<Found>& out) {
  // Each list of siblings gets its own instance, and it is not asked at all inside a list that is
  // already hidden.
  render::FoldedRuns folds;
  for (const Block& b : list) {
    const bool visible = visibility && folds.shows(b);
    // The counter is shared by the whole recursion, so rows rise in document order. A hidden block
    // does not raise it: a heading folded away under row 3 is recorded with row 3 too, and jumps
    // and comparisons still have a row to work with.
    if (visible) ++counter;
    const Tag t = b.kind.tag();
    // These blocks take up a row, but nothing inside them enters the outline.
    if (t == Tag::Callout || t == Tag::Table) continue;
    if (const auto* h = b.kind.get_if<model::BlockKind::Heading>()) out.push_back({b.id, &b.text.text, h->level, counter});
    // Children have rows only if the parent is visible, of a text kind and not folded. The walk
    // goes on even when they have none, so that folded headings stay in the outline.
    if (!b.children.empty()) walk(b.children, visible && text_kind(b) && !b.folded, counter, out);
  }
}

bool dark_colours() { return theme::dark(); }

// The outline's icon colour.
gui::Hsla icon_colour() { return dark_colours() ? colors::menu_glyph_dark() : theme::Theme::icon(); }

// An empty key finds the title entry, since two empty optionals compare equal. Callers hold an
// optional of a key, where the outer one empty means no entry at all.
std::optional<size_t> index_of(const std::vector<CatEntry>& es, const EntryKey& key) {
  for (size_t i = 0; i < es.size(); ++i)
    if (es[i].block == key) return i;
  return std::nullopt;
}

}  // namespace

// Numbers are passed in so that a caller who has them already need not compute them again; a
// heading without one keeps its bare text.
std::vector<CatEntry> heading_entries(const model::Document& doc, const std::unordered_map<model::BlockId, std::string>& numbers) {
  std::vector<Found> found;
  size_t counter = 0;
  walk(doc.blocks, true, counter, found);
  std::vector<CatEntry> out;
  if (found.empty()) return out;
  std::vector<uint8_t> levels;
  for (const Found& f : found) levels.push_back(f.level);
  std::sort(levels.begin(), levels.end());
  levels.erase(std::unique(levels.begin(), levels.end()), levels.end());
  out.reserve(found.size());
  for (const Found& f : found) {
    std::string text = *f.text;
    if (auto it = numbers.find(f.id); it != numbers.end()) text = it->second + " " + text;
    // An entry is drawn and measured as a single line, so line breaks inside a heading become
    // spaces.
    std::replace(text.begin(), text.end(), '\n', ' ');
    // Depth is the rank of the level among the levels in use, not the level itself. With only
    // levels 1 and 3 present, level 3 has index 1 and gets depth 2, so a skipped level leaves no
    // gap in the indentation.
    const auto depth = uint32_t(std::lower_bound(levels.begin(), levels.end(), f.level) - levels.begin()) + 1;
    // The last field goes by the real level, not the depth: in a document whose highest heading is
    // level 2, those entries have depth 1 but are not drawn bold.
    out.push_back(CatEntry{std::make_shared<const std::string>(std::move(text)), f.id, depth, f.row, f.level == 1});
  }
  return out;
}

// Without headings the list stays empty rather than holding the title alone; update_active and
// outline_panel take an empty list to mean there is no outline. The title shares depth 1 with the
// highest headings and has no block, which is how the other functions tell it apart.
std::vector<CatEntry> with_title(const model::Document& doc, std::vector<CatEntry> headings) {
  if (headings.empty()) return headings;
  std::string title = settings::display_title(doc.title.text);
  if (doc.icon && !doc.icon->empty()) title = *doc.icon + " " + title;
  std::vector<CatEntry> out;
  out.reserve(headings.size() + 1);
  out.push_back(CatEntry{std::make_shared<const std::string>(std::move(title)), std::nullopt, 1, 0, false});
  std::move(headings.begin(), headings.end(), std::back_inserter(out));
  return out;
}

std::vector<CatEntry> entries(const model::Document& doc) {
  return with_title(doc, heading_entries(doc, core::heading_orders(doc.blocks)));
}

// For headings computed elsewhere, so that the next refresh need not walk the document again. They
// must belong to the engine's current version, because they are stamped with it: older ones would
// pass as current until the next edit.
void take_headings(view::Editor& e, std::vector<CatEntry> headings) {
  // A new list replaces the old one instead of changing it in place, since row builders from an
  // earlier frame may still hold the old one.
  catalogue::ui(e).entries = std::make_shared<const std::vector<CatEntry>>(with_title(e.engine().document(), std::move(headings)));
  catalogue::ui(e).version = e.engine().version();
}

// Rebuilds only when the version differs or has been reset. The returned reference lasts until the
// cached list is next replaced.
const std::vector<CatEntry>& refresh(view::Editor& e) {
  if (catalogue::ui(e).version != e.engine().version()) {
    catalogue::ui(e).entries = std::make_shared<const std::vector<CatEntry>>(entries(e.engine().document()));
    catalogue::ui(e).version = e.engine().version();
  }
  return *catalogue::ui(e).entries;
}

// Returns indices into `es`, not entries. For depths 1, 2, 3, 1 with the first folded, the result
// is 0 and 3.
std::vector<size_t> visible_entries(const std::vector<CatEntry>& es, const std::set<model::BlockId>& folded) {
  std::vector<size_t> out;
  std::optional<uint32_t> hiding;  // depth of the folded entry whose deeper entries are hidden
  for (size_t i = 0; i < es.size(); ++i) {
    // Only strictly deeper entries are hidden; the first at the same depth or above ends the fold
    // and is then tested for its own.
    if (hiding && es[i].depth > *hiding) continue;
    hiding.reset();
    out.push_back(i);
    if (es[i].block && folded.count(*es[i].block)) hiding = es[i].depth;
  }
  return out;
}

// Returns whether the active entry changed. A scroll decides by what is at the top of the page, a
// caret move without a scroll by the caret, and an entry just clicked holds until the page has
// come to rest.
bool update_active(view::Editor& e) {
  Outline& o = catalogue::ui(e);
  const std::vector<CatEntry>& es = *o.entries;
  const std::optional<EntryKey> before = o.active;
  if (es.empty()) {
    o.active.reset();
    o.pending.reset();
    return before.has_value();
  }
  const gui::ListOffset top = e.geometry().list.logical_scroll_top();
  const EntryKey caret = e.engine().selection().head.block;
  // On the first call there is nothing to compare with, so neither flag is set, and the choice
  // falls to the scroll position unless the active entry is still in the list.
  const bool scrolled = o.last_top && *o.last_top != top;
  const bool moved = o.last_caret && *o.last_caret != caret;
  o.last_top = top;
  o.last_caret = caret;

  auto by_caret = [&]() -> std::optional<EntryKey> {
    size_t row = 0;
    if (caret)
      if (auto r = grid::item_containing(e.geometry().items, e.engine().document().blocks, *caret)) row = *r;
    std::optional<EntryKey> pick;
    // Rows never fall along the list, so the last match is the nearest heading at or above the
    // caret, and among entries sharing a row the last one wins. With no caret row found, row 0
    // picks the title.
    for (const CatEntry& c : es)
      if (c.row <= row) pick = c.block;
    return pick;
  };
  auto by_scroll = [&]() -> std::optional<EntryKey> {
    const std::optional<gui::Bounds> vp = e.geometry().list.viewport_bounds();
    for (size_t i = es.size(); i-- > 0;) {
      const CatEntry& c = es[i];
      // Searching from the end, the first heading whose row is above the top item has been
      // scrolled past and is the current one. The title has no block and ends the search when no
      // heading qualifies.
      if (!c.block || c.row < top.item_ix) return c.block;
      auto it = e.geometry().block_bounds->find(*c.block);
      // A heading at or below the top item counts once it is within 90 px of the viewport's top:
      // with the viewport starting at 50, one at 130 counts and one at 150 does not. Headings
      // without recorded bounds are passed over.
      if (vp && it != e.geometry().block_bounds->end() && it->second.top() <= vp->top() + 90) return c.block;
    }
    return std::nullopt;
  };

  if (o.pending && index_of(es, *o.pending)) {
    if (moved) {
      o.pending.reset();
      // Moving the caret ends the hold of a clicked entry at once, even if the page is still
      // scrolling.
      o.active = scrolled ? by_scroll() : by_caret();
    } else if (!e.geometry().reveal && !scrolled) {
      // The page has carried out the scroll to the clicked heading and come to rest.
      o.pending.reset();
    }
  } else {
    // Reached with nothing pending, or with a pending heading that has since left the document.
    o.pending.reset();
    if (!scrolled && moved)
      o.active = by_caret();
    else if (!scrolled && o.active && index_of(es, *o.active))
      ;  // stays
    else
      o.active = by_scroll();
  }
  return o.active != before;
}

// `index` counts in the full entry list, not in the rows left after folding. The bounds test
// covers a click on a row built before the list became shorter.
void jump_to(view::Editor& e, size_t index, gui::Window& window, view::EditorCx& cx) {
  const std::vector<CatEntry>& es = *catalogue::ui(e).entries;
  if (index >= es.size()) return;
  const EntryKey key = es[index].block;
  // For the title the key is empty, yet both fields become set: they hold an empty key, which
  // differs from holding none.
  catalogue::ui(e).active = key;
  catalogue::ui(e).pending = key;
  if (key) {
    // A heading inside a folded part has no row of its own, so its ancestors are opened before the
    // reveal is requested. That may change the document, hence the report that follows.
    e.edit().unfold_to(*key);
    if (e.engine().changed()) e.report_change(cx);
    e.request_reveal(render::Reveal{render::Reveal::Kind::Block, false, *key, 0});
  } else {
    e.scroll_page_to({0, 0});
  }
  window.refresh();
  cx.notify();
}

// With the layout mode None nothing is drawn; docked and floating modes draw the list; any other
// mode draws only the button that opens it.
std::optional<gui::AnyElement> outline_panel(view::Editor& e, gui::Window& window, view::EditorCx& cx) {
  const render::PageLayout& L = e.geometry().page_layout;
  if (L.outline == render::OutlineMode::None) return std::nullopt;
  Outline& o = catalogue::ui(e);
  // Sharing ownership keeps this list alive for the row builder below, even if a refresh replaces
  // the cached one.
  const Entries es_ptr = o.entries;
  const std::vector<CatEntry>& es = *es_ptr;
  if (es.empty()) return std::nullopt;
  gui::WeakEntity<view::Editor> weak = cx.weak();
  const bool shown = L.outline == render::OutlineMode::Docked || L.outline == render::OutlineMode::Floating;

  // Below the cover while the header row shows it.
  float top = 54;
  if (e.engine().document().cover) {
    const gui::ListOffset lt = e.geometry().list.logical_scroll_top();
    if (lt.item_ix == 0) {
      // The cover is 27% of the window height, at most 400 px. In a window 1000 px high it is 270;
      // scrolled by 100, 170 px remain and the panel starts at 224. Once it has scrolled past, the
      // panel stays at 54.
      const float cover = std::min(0.27f * window.viewport_size().h, 400.f);
      top += std::max(0.f, cover - lt.offset_in_item);
    }
  }

  const bool pin_shown = e.settings().outline_shown;
  gui::Div pin = gui::div()
                     .id(std::string("cat-pin-") + (pin_shown ? "true" : "false"))
                     .group("cat-pin")
                     .absolute()
                     .top(gui::px(10))
                     .left(gui::px(14))
                     .size(gui::px(24))
                     .flex()
                     .items_center()
                     .justify_center()
                     .rounded(4)
                     .cursor(gui::CursorStyle::PointingHand)
                     .hover([](gui::StyleRefinement& s) { s.bg(colors::outline_row_hover()); })
                     .active([](gui::StyleRefinement& s) { s.bg(colors::outline_row_pressed()); })
                     .child(gui::AnyElement(editor_ui::icon(pin_shown ? "catalogue-collapse" : "catalogue-list",
                                                            icon_colour(), 16)
                                                .group_hover("cat-pin", [](gui::StyleRefinement& s) {
                                                  s.text_color(colors::outline_toggle_hover());
                                                })))
                     .on_mouse_down(gui::MouseButton::Left,
                                    [weak](const gui::MouseDownEvent&, gui::Window& w, gui::App& app) {
                                      w.stop_propagation();
                                      weak.update(app, [&](view::Editor& ed, view::EditorCx& c) {
                                        ed.settings().outline_shown = !ed.settings().outline_shown;
                                        // Sent after the flip, so the event carries the new value.
                                        c.emit(view::EditorEvent{view::EditorEvent::Outline{ed.settings().outline_shown}});
                                        c.notify();
                                      });
                                    });
  pin = ui::tip_label(std::move(pin), settings::label(pin_shown ? "收起目录" : "展开目录"),
                      ui::TipPlacement::Below);

  gui::Div panel = gui::div()
                       .id("catalogue")
                       .absolute()
                       .top(gui::px(top))
                       .left(gui::px(0))
                       .occlude()
                       .cursor(gui::CursorStyle::Arrow)
                       .on_mouse_down(gui::MouseButton::Left,
                                      [](const gui::MouseDownEvent&, gui::Window& w, gui::App&) { w.stop_propagation(); });
  if (!shown) {
    // Just large enough for the button, which ends at 38 px across and 34 px down.
    panel = std::move(panel).w(gui::px(42)).h(gui::px(40));
    return gui::AnyElement(std::move(panel).child(gui::AnyElement(std::move(pin))));
  }

  const float room = L.outline == render::OutlineMode::Docked ? L.outline_width : 236.5f;
  // A docked room of 300 is cut to 265, which gives a width of 261 and rows of 250; the 4 px come
  // back as the panel's left padding.
  const float width = std::min(room, 265.f) - 4;
  const float row_w = std::max(width - 11, 0.f);
  const std::vector<size_t> rows = visible_entries(es, o.folded);
  const std::optional<gui::Bounds> vp = e.geometry().list.viewport_bounds();
  const float vp_h = vp ? vp->size.h : window.viewport_size().h;
  // 30 px for each row plus the 22 px bottom padding, limited to what the viewport leaves. With a
  // viewport of 600 and the panel at 54, 466 px are free: 10 rows need 322 and fit, while 20 need
  // 622 and scroll. The limit never drops below 30.
  const float list_h = std::min(float(rows.size()) * 30 + 22, std::max(30.f, vp_h - top - 80));

  // The list follows a newly active entry.
  if (o.active && o.scrolled_to != o.active) {
    // Recorded even if the entry is hidden in a fold, so the list scrolls once for each change of
    // the active entry and does not pull the reader back on every frame.
    o.scrolled_to = o.active;
    if (auto ix = index_of(es, *o.active)) {
      auto pos = std::find(rows.begin(), rows.end(), *ix);
      if (pos != rows.end()) o.scroll.scroll_to_item(size_t(pos - rows.begin()));
    }
  }

  const std::optional<EntryKey> active = o.active;
  // The active entry and the folds are copied for the row builder, which then draws the state of
  // this frame without reaching into the editor.
  const std::set<model::BlockId> folded = o.folded;
  auto render_rows = [weak, es_ptr, rows, active, folded, row_w](gui::IndexRange r, gui::Window& w, gui::App& app) {
    std::vector<gui::AnyElement> out;
    const std::vector<CatEntry>& list = *es_ptr;
    gui::TextSystem& ts = gui::text_system(app);
    for (size_t i = r.start; i < r.end && i < rows.size(); ++i) {
      const size_t ix = rows[i];
      const CatEntry& c = list[ix];
      // Looks at the next entry of the full list rather than of the visible rows; otherwise a
      // folded entry would lose the triangle needed to open it again.
      const bool has_children = c.block && ix + 1 < list.size() && list[ix + 1].depth > c.depth;
      const bool is_folded = c.block && folded.count(*c.block);
      const bool is_active = active && *active == c.block;
      const std::string group = "cat-row-" + std::to_string(i);
      const float indent = float(c.depth - 1) * 14;
      const bool strong = !c.block || c.top_level;
      const float size = c.block ? 13.f : 14.f;

      gui::Div row = gui::div()
                         .id(gui::ElementId("cat-row", int64_t(i)))
                         .group(group)
                         .flex()
                         .flex_row()
                         .items_center()
                         .h(gui::px(30))
                         .pl(indent)
                         .pb(8)
                         .cursor(gui::CursorStyle::PointingHand);
      if (has_children) {
        gui::Svg icon = editor_ui::icon(is_folded ? "triangle-right" : "triangle-down", icon_colour(), 10)
                            .hover([](gui::StyleRefinement& s) { s.text_color(colors::menu_text()); });
        // An open triangle appears only while the row is hovered; a folded one is always shown, as
        // the sign that entries are hidden.
        if (!is_folded)
          icon = std::move(icon).opacity(0).group_hover(group, [](gui::StyleRefinement& s) { s.opacity(1); });
        const model::BlockId b = *c.block;
        row = std::move(row).child(gui::AnyElement(
            gui::div()
                .id(gui::ElementId("cat-fold", int64_t(i)))
                .flex_none()
                .w(gui::px(16))
                .h(gui::px(22))
                .py(6)
                .px_(3)
                .child(gui::AnyElement(std::move(icon)))
                .on_mouse_down(gui::MouseButton::Left,
                               [weak, b](const gui::MouseDownEvent&, gui::Window& win, gui::App& a) {
                                 // Keeps the press from the row's own handler, which would jump to
                                 // the heading as well.
                                 win.stop_propagation();
                                 weak.update(a, [&](view::Editor& ed, view::EditorCx& cx2) {
                                   // A toggle: erase returns 0 when the block was not folded, and
                                   // only then is it inserted.
                                   if (!catalogue::ui(ed).folded.erase(b)) catalogue::ui(ed).folded.insert(b);
                                   cx2.notify();
                                 });
                               })));
      } else {
        // An empty column as wide as the triangle's, so that labels of one depth line up.
        row = std::move(row).child(gui::AnyElement(gui::div().flex_none().w(gui::px(16))));
      }
      gui::Div label = gui::div()
                           .flex_1()
                           .min_w(gui::px(0))
                           .truncate()
                           .text_size(size)
                           .line_height(22)
                           .font_weight(strong ? 600 : 400)
                           .text_color(is_active ? colors::menu_text() : colors::menu_secondary())
                           .group_hover(group, [](gui::StyleRefinement& s) { s.text_color(colors::menu_text()); })
                           .child(*c.text);
      row = std::move(row).child(gui::AnyElement(std::move(label)));
      // A cut title shows its whole text as a tooltip.
      gui::Font font;
      // Weight and size must match the label's, or the measured width would not tell whether the
      // drawn text is cut.
      font.weight = strong ? 600 : 400;
      gui::TextRun run;
      run.len = c.text->size();
      run.font = font;
      const float text_w = ts.shape_line(*c.text, size, std::span<const gui::TextRun>(&run, 1)).width();
      // The label's room is the row less its indent and the 16 px triangle column: a 250 px row at
      // depth 2 leaves 250 - 14 - 16 = 220.
      if (text_w > row_w - indent - 16) row = ui::tip_label(std::move(row), *c.text, ui::TipPlacement::Beside);
      row = std::move(row).on_mouse_down(gui::MouseButton::Left,
                                         [weak, ix](const gui::MouseDownEvent&, gui::Window& win, gui::App& a) {
                                           win.stop_propagation();
                                           weak.update(a, [&](view::Editor& ed, view::EditorCx& cx2) {
                                             jump_to(ed, ix, win, cx2);
                                           });
                                         });
      out.push_back(gui::AnyElement(std::move(row)));
    }
    (void)w;
    return out;
  };
  gui::UniformList list = gui::uniform_list("catalogue-list", rows.size(), std::move(render_rows))
                              .track_scroll(o.scroll)
                              .w(gui::px(row_w))
                              .h(gui::px(list_h))
                              .pb(22);
  panel = std::move(panel).w(gui::px(width + 4)).pl(4).pt(40).child(gui::AnyElement(std::move(pin))).child(
      gui::AnyElement(std::move(list)));
  if (L.outline == render::OutlineMode::Floating)
    panel = std::move(panel).bg(colors::outline_panel_bg()).rounded(8);
  return gui::AnyElement(std::move(panel));
}

// The outline's state lives in the editor's slot, so folds, scroll position and active entry are
// separate for each editor.
Outline& ui(view::Editor& e) { return e.slot<Outline>(); }
const Outline& ui(const view::Editor& e) { return e.slot<Outline>(); }

namespace {

class OutlineFeature final : public view::Feature {
 public:
  // Another window's engine: the outline is built again.
  void received(view::Editor& e, view::EditorCx&) override { catalogue::ui(e).version.reset(); }
};

}  // namespace

view::Feature& feature() {
  // Shared by every editor and holding no data of its own.
  static OutlineFeature f;
  return f;
}

}  // namespace editor::catalogue
