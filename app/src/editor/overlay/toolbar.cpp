// The selection toolbar over selected text and the table toolbar over selected cells, with
// their turn-into, alignment and colour drop-downs and the more menu.
#include "editor/blocks/link_rules.h"
#include "editor/blocks/link_ui.h"
#include "editor/blocks/table_ui.h"
#include "editor/overlay/builders.h"
#include "editor/overlay/layer.h"
#include "editor/view/overlays.h"
#include "shortcuts/shortcuts.h"
#include "themes/colors.h"
#include "themes/theme.h"
#include "themes/tovik_theme.h"
#include "ui/buttons.h"
#include "ui/editor_ui.h"
#include "ui/tip.h"
#include "ui/surface.h"

namespace editor::overlays {

using view::Menu;
using Tag = model::BlockKind::Tag;

namespace {

// One mark button, described once for both toolbars. The id is joined to the toolbar's prefix, so
// the same entry gives distinct element ids; action and key feed the shortcut hint of the tip, md
// is its third line of information, and mark is the value that is both tested and applied.
struct Format {
  const char* id;
  const char* icon;
  const char* label;
  const char* action;
  const char* key;
  const char* md;
  uint8_t mark;
};
// B, S, I, U of both toolbars, then inline code.
constexpr Format FORMATS[] = {
    {"b", "bold", "粗体", "editor::Bold", "Ctrl + B", "**文本** 空格", view::MARK_BOLD},
    {"s", "strikethrough", "删除线", "editor::Strike", "Ctrl + Shift + X", "~~文本~~ 空格", view::MARK_STRIKE},
    {"i", "italic", "斜体", "editor::Italic", "Ctrl + I", "*文本* 空格", view::MARK_ITALIC},
    {"u", "underline", "下划线", "editor::Underline", "Ctrl + U", "~文本~ 空格", view::MARK_UNDERLINE},
};
// Kept out of FORMATS because shared_buttons puts the link button between the four marks and this
// one.
constexpr Format CODE_FORMAT = {"code", "code", "代码", "editor::InlineCode", "Ctrl + Super + C", "`代码`", view::MARK_CODE};

// The common 24 px button of both toolbars. The fixed widths matter: the left offsets of the
// drop-downs are sums of these widths, the gaps and the separators.
gui::Div trigger(gui::ElementId id, float width) {
  return gui::div()
      .id(std::move(id))
      .h(gui::px(24))
      .min_w(gui::px(24))
      .w(gui::px(width))
      .flex_row()
      .items_center()
      .justify_center()
      .cursor_pointer()
      .rounded(4)
      .hover([](gui::StyleRefinement& s) { s.bg(hover_tint()); });
}

gui::Div separator() { return gui::div().flex_none().w(gui::px(1)).h(gui::px(20)).bg(colors::toolbar_divider()); }

gui::Svg caret_icon(bool open) { return editor_ui::icon(open ? "caret-up" : "caret-down", icon_colour(), 12); }

// False when no menu is open, so callers need no check of their own.
bool menu_is(const Editor& e, Menu::Kind k) { return e.menus().menu() && e.menus().menu()->is(k); }

// Builds the press handler of a drop-down trigger. It holds the editor weakly, so a handler that
// outlives the editor does not keep it alive. The press stops here, so the text below does not
// also receive it.
gui::MouseHandler<gui::MouseDownEvent> open_menu(gui::WeakEntity<Editor> weak, Menu::Kind k) {
  return [weak, k](const gui::MouseDownEvent&, gui::Window& w, gui::App& app) {
    w.stop_propagation();
    with(weak, app, [&](Editor& e, Editor::Cx& cx) {
      // The turn-into list scrolls with the menus' handle: it opens at its top.
      if (k == Menu::Kind::TurnInto && !menu_is(e, k)) e.menus().scroll_menu_to_top();
      // Only the kind is set: these menus act on the current selection, so they need no block or
      // offset.
      Menu m;
      m.kind = k;
      e.menus().open_menu(m);
      cx.notify();
    });
  };
}

gui::Div format_button(const Editor& e, gui::WeakEntity<Editor> weak, const std::string& prefix, const Format& f) {
  // Read while building, so the button shows the state of this frame; a change of marks appears at
  // the next one.
  const bool active = e.mark_active(f.mark);
  gui::Div d = trigger(prefix + f.id, 24).child(
      gui::AnyElement(editor_ui::icon(f.icon, active ? colors::menu_active() : icon_colour(), 18)));
  if (active) d = std::move(d).bg(colors::menu_active_fill());
  d = ui::tip_label(std::move(d), ui::doc_tip(f.label, shortcuts::hint(f.action, f.key), f.md), ui::TipPlacement::Above);
  // The handler takes its own copy of the mark and so does not depend on the table entry passed by
  // reference.
  const uint8_t mark = f.mark;
  return std::move(d).on_mouse_down(gui::MouseButton::Left,
                                    [weak, mark](const gui::MouseDownEvent&, gui::Window& w, gui::App& app) {
                                      w.stop_propagation();
                                      with(weak, app, [&](Editor& ed, Editor::Cx& cx) {
                                        // An open drop-down is closed before the mark is applied,
                                        // so it does not stay up over text that has changed.
                                        ed.menus().close_menu();
                                        ed.run(view::Action::mark(mark), w, cx);
                                      });
                                    });
}

// Places a drop-down against the toolbar box, which must be positioned relative. The 44 px are the
// 40 px row and a 4 px gap, measured from the top when it opens below and from the bottom when it
// opens above.
gui::Div holder(const char* id, float left, bool above, gui::AnyElement child) {
  gui::Div h = gui::div().id(id).absolute().left(gui::px(left));
  h = above ? std::move(h).bottom(gui::px(44)) : std::move(h).top(gui::px(44));
  return std::move(h).child(std::move(child));
}

// Where the drop-downs of a toolbar can open: flip and room belong to the turn-into list,
// small_flip to the short more menu, which has its own height test.
struct Room {
  bool flip = false;
  float room = 0;
  bool small_flip = false;
};

// The whole turn-into list: 32 px rows, 6 px padding above and below, and the border.
float turn_list_height(bool with_callout) {
  // Without callout one row is left out, which must match the row that turn_menu skips. Ten rows
  // would give 320 + 12 + 2 = 334 px.
  const size_t rows = menus::TURN_ITEMS.size() - (with_callout ? 0 : 1);
  return float(rows) * 32 + 12 + 2;
}

// Room above and below the toolbar at `top`; the turn-into list opens above when its whole
// length does not fit below and there is more room above.
Room room_for(float top, float H, float list) {
  // The 52 px below are the 44 px to the drop-down and 8 px kept free at the window edge. For a
  // 334 px list in a 700 px window, a toolbar at 500 has 148 below and 492 above, so it flips; at
  // 300 it has 348 below and does not.
  const float above = std::max(0.f, top - 8), below = std::max(0.f, H - top - 52);
  Room r;
  r.flip = below < list && above > below;
  r.room = r.flip ? above : below;
  // 78 px is the height of the more menu: two 32 px rows, 12 px of padding and 2 px of border. A
  // row added there has to be added here too.
  r.small_flip = below < 78 && std::max(0.f, top - 10) > below;
  return r;
}

// The turn-into list; `current` is the kind the list marks. It shows every row when the room
// allows, else it scrolls, with a thumb that shows how much is out of sight.
gui::Div turn_menu(const char* id, const char* row_id, bool with_callout, const model::BlockKind& current,
                   float max_h, const gui::ScrollHandle& scroll, gui::WeakEntity<Editor> weak) {
  const float full = turn_list_height(with_callout);
  // The menu is as tall as its rows need, or as the room permits. The 2 px taken off for the inner
  // list are the border of the popover around it.
  const float h = std::min(max_h, full);
  gui::Div list = gui::div()
                      .id(std::string(id) + "-list")
                      .py(6)
                      .flex_col()
                      .max_h(gui::px(std::max(h - 2, 0.f)))
                      .overflow_y_scroll()
                      .track_scroll(scroll);
  for (size_t i = 0; i < menus::TURN_ITEMS.size(); ++i) {
    const menus::TurnItem& item = menus::TURN_ITEMS[i];
    const model::BlockKind kind = item.make();
    // The index still counts the skipped item, so a row has the same id number with and without
    // callout.
    if (!with_callout && kind.tag() == Tag::Callout) continue;
    gui::Div r = row({row_id, int64_t(i)}, item.icon, item.label, std::nullopt, false);
    // The comparison is same_turn_kind rather than plain equality, so that function decides which
    // differences between two kinds still earn the check mark.
    if (menus::same_turn_kind(current, kind))
      r = std::move(r).child(gui::AnyElement(editor_ui::icon("check", colors::menu_active(), 14)));
    // The handler captures the kind by value, since it runs long after this loop's variable is
    // gone.
    r = std::move(r).on_mouse_down(gui::MouseButton::Left,
                                   [weak, kind](const gui::MouseDownEvent&, gui::Window& w, gui::App& app) {
                                     w.stop_propagation();
                                     with(weak, app, [&](Editor& e, Editor::Cx& cx) {
                                       e.menus().close_menu();
                                       e.turn(kind, true, w, cx);
                                     });
                                   });
    list = std::move(list).child(gui::AnyElement(std::move(r)));
  }
  gui::Div menu = ui::popover()
                      .id(id)
                      .relative()
                      .w(gui::px(200))
                      .flex_col()
                      .on_scroll_wheel([weak](const gui::ScrollWheelEvent&, gui::Window& w, gui::App& app) {
                        // Keeps the wheel from also scrolling the document behind the menu.
                        w.stop_propagation();
                        // The thumb follows the offset the list just took.
                        with(weak, app, [](Editor&, Editor::Cx& cx) { cx.notify(); });
                      })
                      .child(gui::AnyElement(std::move(list)));
  // A thumb is needed only when rows are hidden. This condition also keeps the divisor content -
  // inner above zero.
  if (full > h) {
    const float inner = std::max(h - 2, 1.f), content = full - 2;
    // The thumb's share of its track equals the visible share of the content, but never less than
    // 20 px. With full 334 and h 202, inner is 200 and content 332, so L is 200 * 196 / 332, about
    // 118 px.
    const float L = std::max(inner * (inner - 4) / content, 20.f);
    // The offset grows negative as the list scrolls down, hence the sign. In the example above 132
    // px are hidden, so an offset of -66 gives q = 0.5 and puts the thumb about 41 px from the
    // top. The clamp holds it in its track if the offset overshoots.
    const float q = std::clamp(-scroll.offset().y / (content - inner), 0.f, 1.f);
    menu = std::move(menu).child(gui::AnyElement(gui::div()
                                                     .id(std::string(id) + "-thumb")
                                                     .absolute()
                                                     .right(gui::px(3))
                                                     .top(gui::px(2 + q * (inner - 4 - L)))
                                                     .w(gui::px(6))
                                                     .h(gui::px(L))
                                                     .rounded_full()
                                                     .bg(colors::scrollbar_thumb())));
  }
  return menu;
}

// One horizontal alignment choice. The value is compared with the editor's current alignment to
// mark the row and is passed on when the row is pressed.
struct AlignRow {
  const char* id;
  const char* icon;
  const char* label;
  const char* action;
  const char* key;
  uint8_t value;
};
constexpr AlignRow ALIGN_ROWS[] = {
    {"l", "align-left", "左对齐", "editor::AlignLeft", "Ctrl + Shift + L", 0},
    {"c", "align-center", "居中对齐", "editor::AlignCenter", "Ctrl + Shift + E", 1},
    {"r", "align-right", "右对齐", "editor::AlignRight", "Ctrl + Shift + R", 2},
};
// Indexed by the alignment value, so the order must stay that of the values in ALIGN_ROWS.
const char* const ALIGN_ICONS[] = {"align-left", "align-center", "align-right"};

// The active row is tinted in both toolbars; check adds a check mark, which only the table toolbar
// asks for. The tip placement also differs, as the table's menu puts its tips beside the rows.
gui::Div align_row(const AlignRow& a, const std::string& prefix, bool on, bool check, ui::TipPlacement tip,
                   gui::WeakEntity<Editor> weak) {
  const gui::Hsla blue = colors::menu_active();
  gui::Div r = row_tinted(prefix + a.id, a.icon, a.label, std::nullopt, false, on ? blue : colors::menu_text(),
                          on ? blue : glyph_colour());
  if (on && check) r = std::move(r).child(gui::AnyElement(editor_ui::icon("check", blue, 14)));
  r = ui::tip_label(std::move(r), ui::doc_tip(a.label, shortcuts::hint(a.action, a.key)), tip);
  const uint8_t value = a.value;
  return std::move(r).on_mouse_down(gui::MouseButton::Left,
                                    [weak, value](const gui::MouseDownEvent&, gui::Window& w, gui::App& app) {
                                      w.stop_propagation();
                                      with(weak, app, [&](Editor& e, Editor::Cx& cx) {
                                        e.menus().close_menu();
                                        e.run(view::Action::align(value), w, cx);
                                      });
                                    });
}

// The more menu: search the library or the web for the selection.
gui::Div more_menu(gui::WeakEntity<Editor> weak) {
  gui::Div m = ui::popover().id("tb-more-menu").w(gui::px(200)).py(6).flex_col();
  gui::Div library = row("tm-search", "search", "文档库内搜索", std::nullopt, false)
                         .on_mouse_down(gui::MouseButton::Left, [weak](const gui::MouseDownEvent&, gui::Window& w, gui::App& app) {
                           w.stop_propagation();
                           with(weak, app, [&](Editor& e, Editor::Cx& cx) {
                             e.menus().close_menu();
                             // The toolbar does no searching: it emits an event carrying the
                             // selected text and leaves the search to whoever listens to the
                             // editor.
                             cx.emit(view::EditorEvent{view::EditorEvent::Search{e.engine().selected_text()}});
                             cx.notify();
                           });
                         });
  // The query is the selection as it is, untrimmed, percent-encoded into a fixed https address.
  gui::Div web = row("tm-web", "globe", "网页搜索", std::nullopt, false)
                     .on_mouse_down(gui::MouseButton::Left, [weak](const gui::MouseDownEvent&, gui::Window& w, gui::App& app) {
                       w.stop_propagation();
                       with(weak, app, [&](Editor& e, Editor::Cx& cx) {
                         e.menus().close_menu();
                         link::open_address(e, link::web_search_address(e.engine().selected_text()), cx);
                         cx.notify();
                       });
                     });
  m = std::move(m).child(gui::AnyElement(std::move(library))).child(gui::AnyElement(std::move(web)));
  // A press on the padding between the rows ends here instead of going on to what lies behind the
  // menu.
  return std::move(m).on_mouse_down(gui::MouseButton::Left, ui::swallow_press());
}

// The fixed measures here are what the drop-down offsets rest on: 40 px of height, 8 px of side
// padding and 8 px between neighbours. Changing one means recomputing the offsets in both
// toolbars.
gui::Div toolbar_row() { return gui::div().h(gui::px(40)).px_(8).flex_row().items_center().gap(8); }

// A trigger that opens one of the toolbar's drop-downs: its icon and a caret.
gui::Div drop_trigger(const Editor& e, gui::WeakEntity<Editor> weak, const std::string& id, const char* icon, Menu::Kind k) {
  // 44 px holds the 18 px icon, the 6 px gap and the 12 px caret with 4 px to spare on each side.
  gui::Div t = trigger(id, 44).gap(6);
  if (menu_is(e, k)) t = std::move(t).bg(hover_tint());
  return std::move(t)
      .child(gui::AnyElement(editor_ui::icon(icon, icon_colour(), 18)))
      .child(gui::AnyElement(caret_icon(menu_is(e, k))))
      .on_mouse_down(gui::MouseButton::Left, open_menu(weak, k));
}

// The buttons both toolbars share, their ids under `prefix`: turn-into and alignment, the
// marks, the link where there is one, inline code and colour.
gui::Div shared_buttons(gui::Div r, Editor& e, gui::WeakEntity<Editor> weak, const std::string& prefix,
                        const model::BlockKind& kind, bool with_link, Editor::Cx& cx) {
  // A block that is not a heading has no level, so 0 is passed on for its icon.
  const uint8_t level = kind.get_if<model::BlockKind::Heading>() ? kind.get_if<model::BlockKind::Heading>()->level : 0;
  r = std::move(r)
          .child(gui::AnyElement(drop_trigger(e, weak, prefix + "turn", kind_icon(kind.tag(), level), Menu::Kind::TurnInto)))
          .child(gui::AnyElement(separator()));
  // In markdown mode alignment is left out here and the colour button further down, so their menus
  // cannot be opened from the toolbar. The offsets of those two menus can therefore assume that
  // each button is present.
  if (!e.settings().markdown) {
    // The clamp keeps an alignment value above 2 from reading past the three icons.
    const char* icon = ALIGN_ICONS[std::min<uint8_t>(e.current_align(), 2)];
    r = std::move(r)
            .child(gui::AnyElement(drop_trigger(e, weak, prefix + "align", icon, Menu::Kind::Align)))
            .child(gui::AnyElement(separator()));
  }
  for (const Format& f : FORMATS) r = std::move(r).child(gui::AnyElement(format_button(e, weak, prefix, f)));
  // Only the selection toolbar has a link button. Its 32 px, button and gap, shift everything
  // after it, which is one reason the colour menu has a different offset in each toolbar.
  if (with_link) {
    gui::Div l = trigger(prefix + "link", 24).child(gui::AnyElement(editor_ui::icon("link", icon_colour(), 18)));
    l = ui::tip_label(std::move(l), ui::doc_tip("链接", shortcuts::hint("editor::Link", "Ctrl + K")), ui::TipPlacement::Above);
    l = std::move(l).on_mouse_down(gui::MouseButton::Left, [weak](const gui::MouseDownEvent&, gui::Window& win, gui::App& app) {
      win.stop_propagation();
      with(weak, app, [&](Editor& ed, Editor::Cx& c2) { link::link_from_selection(ed, win, c2); });
    });
    r = std::move(r).child(gui::AnyElement(std::move(l)));
  }
  r = std::move(r).child(gui::AnyElement(format_button(e, weak, prefix, CODE_FORMAT)));
  if (!e.settings().markdown) r = std::move(r).child(gui::AnyElement(color_split(e, prefix + "color", menu_is(e, Menu::Kind::Color), cx)));
  return r;
}

// A null pointer, as for a block that is no longer there, gives a default kind, so the toolbar can
// still be drawn.
model::BlockKind kind_or_paragraph(const model::BlockKind* k) { return k ? *k : model::BlockKind{}; }

}  // namespace

// Builds the selection toolbar anew for each frame, or returns nothing when it should not show.
// The checks on state come first and the position probes after them, so no layout is asked for
// when there is no usable selection.
std::optional<gui::AnyElement> toolbar(Editor& e, gui::Window& w, Editor::Cx& cx) {
  // Only the toolbar's own four drop-downs may be open along with it; another menu hides it.
  if (e.menus().menu() && !e.menus().menu()->is(Menu::Kind::TurnInto) && !e.menus().menu()->is(Menu::Kind::Align) &&
      !e.menus().menu()->is(Menu::Kind::Color) && !e.menus().menu()->is(Menu::Kind::More))
    return std::nullopt;
  const core::Core& c = e.engine();
  // A cell selection is left to table_toolbar, which requires one, so the two never show together.
  // While the user is still dragging, selecting is set and the toolbar waits for the release.
  if (c.selection().cell_sel || e.interaction().toolbar_hidden || e.interaction().selecting || c.selection().anchor == c.selection().head || c.selection().block_sel || e.menus().slash()) return std::nullopt;
  if (!e.focused(w)) return std::nullopt;
  auto [start, end] = c.ordered();
  if (!start.block || *start.block == 0) return std::nullopt;
  // Without a position for the start of the selection there is nothing to anchor to, so the
  // toolbar is not shown.
  std::optional<gui::Bounds> s = probed(e, Probe::text(*start.block, start.offset));
  if (!s || !end.block) return std::nullopt;
  auto endp = point_of(e, *end.block, end.offset);
  if (!endp || !c.selection().head.block) return std::nullopt;
  // The head is the end that moves with the user, so the toolbar is centred on it and not on the
  // middle of the selection.
  auto headp = point_of(e, *c.selection().head.block, c.selection().head.offset);
  if (!headp) return std::nullopt;

  // Until the list has a viewport, the whole window serves as the visible area.
  const gui::Bounds vis = e.geometry().list.viewport_bounds().value_or(gui::Bounds{gui::Point{0, 0}, w.viewport_size()});
  // 212.5 is half the toolbar's width. A head at x = 600 puts the left edge at 387.5; at x = 100
  // with the view starting at 0 the result would be -112.5, so the 8 px margin applies.
  const float left = std::max(headp->first.x - 212.5f, vis.left() + 8);
  float top = s->top() - 45;
  // When there is no space above the first line, the toolbar goes 5 px below the line where the
  // selection ends, so it does not cover the selected text.
  if (top < vis.top()) top = endp->first.y + endp->second + 5;
  // Has to follow the choice of top, because the room on either side is measured from the final
  // position.
  const Room room = room_for(top, w.viewport_size().h, turn_list_height(!e.settings().markdown));

  auto weak = cx.weak();
  // For a selection over several blocks, the first one decides the icon and the marked row of the
  // turn-into list.
  const model::BlockKind kind = kind_or_paragraph(c.kind_of(*start.block));
  gui::Div r = shared_buttons(toolbar_row(), e, weak, "tb-", kind, true, cx);
  r = std::move(r).child(gui::AnyElement(gui::div().flex_none().w(gui::px(1)).h(gui::px(40)).mx(4).bg(colors::toolbar_divider())));
  {
    gui::Div m = trigger("tb-more", 24).child(gui::AnyElement(editor_ui::icon("layout-grid", icon_colour(), 18)));
    if (menu_is(e, Menu::Kind::More)) m = std::move(m).bg(hover_tint());
    r = std::move(r).child(gui::AnyElement(std::move(m).on_mouse_down(gui::MouseButton::Left, open_menu(weak, Menu::Kind::More))));
  }

  // The box is positioned relative so that the absolute drop-downs are measured from it. It
  // swallows presses so that a click between the buttons does not reach the text and clear the
  // selection.
  gui::Div box = editor_ui::popover().id("toolbar").relative().on_mouse_down(gui::MouseButton::Left, ui::swallow_press()).child(
      gui::AnyElement(std::move(r)));
  if (menu_is(e, Menu::Kind::TurnInto)) {
    box = std::move(box).child(gui::AnyElement(holder(
        "tb-drop", 8, room.flip, gui::AnyElement(turn_menu("tb-turn-menu", "tt", !e.settings().markdown, kind, room.room, e.menus().menu_scroll(), weak)))));
  } else if (menu_is(e, Menu::Kind::Align)) {
    gui::Div m = ui::popover().id("tb-align-menu").w(gui::px(180)).py(6).flex_col();
    const uint8_t cur = e.current_align();
    for (const AlignRow& a : ALIGN_ROWS)
      m = std::move(m).child(gui::AnyElement(align_row(a, "ta-", a.value == cur, false, ui::TipPlacement::Above, weak)));
    // 69 is the left edge of the alignment button: 8 of padding, the 44 px turn-into button, a gap
    // of 8, the 1 px separator and another gap of 8.
    box = std::move(box).child(gui::AnyElement(holder("tb-drop", 69, false, gui::AnyElement(std::move(m)))));
  } else if (menu_is(e, Menu::Kind::Color)) {
    box = std::move(box).child(
        gui::AnyElement(holder("tb-drop", 322, false, gui::AnyElement(color_panel(e, 0, 0, cx)))));
  } else if (menu_is(e, Menu::Kind::More)) {
    // The more button is the last in the row, so its menu is aligned to the right edge and needs
    // no computed offset.
    gui::Div m = gui::div().absolute().right(gui::px(0));
    m = room.small_flip ? std::move(m).bottom(gui::px(44)) : std::move(m).top(gui::px(44));
    box = std::move(box).child(gui::AnyElement(std::move(m).child(gui::AnyElement(more_menu(weak)))));
  }
  return menu_at(gui::Corner::TopLeft, local(e, {left, top}), gui::AnyElement(std::move(box)));
}

std::optional<gui::AnyElement> table_toolbar(Editor& e, gui::Window& w, Editor::Cx& cx) {
  const core::Core& c = e.engine();
  // The counterpart of the test in toolbar: this one exists only while cells are selected.
  if (!c.selection().cell_sel) return std::nullopt;
  if (e.menus().menu() && !e.menus().menu()->is(Menu::Kind::TurnInto) && !e.menus().menu()->is(Menu::Kind::Align) &&
      !e.menus().menu()->is(Menu::Kind::Color) && !e.menus().menu()->is(Menu::Kind::CellBg))
    return std::nullopt;
  // A row or column move, a resize or a cell drag hides it while it lasts.
  if (e.interaction().toolbar_hidden || e.interaction().selecting || table::ui(e).drag || !e.focused(w)) return std::nullopt;
  auto range = c.cell_range();
  if (!range) return std::nullopt;
  const BlockId T = range->first;
  const model::CellRange cr = range->second;
  // Slots are probed by column when the flag is true and by row when it is false. The four edge
  // slots give the extent of the selection; column 0 is needed only for its vertical position.
  auto c0 = probed(e, Probe::slot(T, true, cr.left));
  auto c1 = probed(e, Probe::slot(T, true, cr.right));
  auto r0 = probed(e, Probe::slot(T, false, cr.top));
  auto r1 = probed(e, Probe::slot(T, false, cr.bottom));
  auto col0 = probed(e, Probe::slot(T, true, 0));
  // One missing slot is enough to hide the toolbar, since the position below reads from several of
  // them.
  if (!c0 || !c1 || !r0 || !r1 || !col0) return std::nullopt;

  const auto mode = c.selection().cell_sel->mode;
  const bool whole = mode != table_ops::CellSelMode::Rect;
  // Whole rows or columns add a delete button: separator, button and two gaps make 41 px, so half
  // the width grows by 20.5, from 212 to 232.5.
  const float half = whole ? 232.5f : 212.f;
  const gui::Bounds vis = e.geometry().list.viewport_bounds().value_or(gui::Bounds{gui::Point{0, 0}, w.viewport_size()});
  const float centre = (c0->left() + c1->right()) / 2;
  const float left = std::max(centre - half, vis.left() + 12);
  // Below the first row the toolbar sits 57 px above the selection. With the first row selected it
  // is placed from the column slot instead, 64 px above that slot's bottom edge.
  float top = cr.top != 0 ? r0->top() - 57 : col0->bottom() - 64;
  // If that is above the visible area, it goes 15 px under the last selected row.
  if (top < vis.top()) top = r1->bottom() + 15;
  const Room room = room_for(top, w.viewport_size().h, turn_list_height(false));

  auto weak = cx.weak();
  // The first selected cell speaks for the whole selection: the menus mark its background and
  // vertical alignment even when other cells differ.
  const model::TableCell* first = c.first_selected_cell();
  std::optional<model::ColorName> cell_bg = first ? first->bg : std::nullopt;
  std::optional<std::string> valign = first ? first->valign : std::nullopt;
  const size_t count = c.selected_cells().size();
  const bool merged = c.merged_selected().has_value();
  model::BlockKind kind;
  {
    std::vector<BlockId> blocks = c.cell_text_blocks();
    // Cells without text blocks leave the default kind in place.
    if (!blocks.empty()) kind = kind_or_paragraph(c.kind_of(blocks.front()));
  }

  gui::Div r = toolbar_row();
  // A merged selection offers splitting; otherwise merging needs at least two cells.
  if (merged || count > 1) {
    gui::Div m = trigger("ttb-merge", 24).child(
        gui::AnyElement(editor_ui::icon(merged ? "split-cells" : "merge-cells", icon_colour(), 18)));
    m = ui::tip_label(std::move(m), ui::doc_tip(merged ? "拆分单元格" : "合并单元格"), ui::TipPlacement::Above);
    m = std::move(m).on_mouse_down(gui::MouseButton::Left, [weak, merged](const gui::MouseDownEvent&, gui::Window& win, gui::App& app) {
      win.stop_propagation();
      with(weak, app, [&](Editor& ed, Editor::Cx& c2) {
        ed.menus().close_menu();
        if (merged) ed.edit().table_unmerge();
        else ed.edit().table_merge();
        ed.changed(win, c2);
      });
    });
    r = std::move(r).child(gui::AnyElement(std::move(m)));
  } else {
    // The disabled button has no handler but keeps the same 24 px, so the buttons after it, and
    // the offsets of their menus, do not move.
    r = std::move(r).child(gui::AnyElement(gui::div().id("ttb-merge").size(gui::px(24)).flex().items_center().justify_center().child(
        gui::AnyElement(editor_ui::icon("merge-cells", colors::menu_disabled(), 18)))));
  }
  r = std::move(r).child(gui::AnyElement(separator()));
  {
    const bool open = menu_is(e, Menu::Kind::CellBg);
    gui::Div b = trigger("ttb-bg", 24).child(gui::AnyElement(editor_ui::icon("palette", icon_colour(), 18)));
    if (open) b = std::move(b).bg(hover_tint());
    else b = ui::tip_label(std::move(b), ui::doc_tip("单元格背景颜色"), ui::TipPlacement::Above);
    b = std::move(b).on_mouse_down(gui::MouseButton::Left, [weak](const gui::MouseDownEvent&, gui::Window& win, gui::App& app) {
      win.stop_propagation();
      with(weak, app, [&](Editor& ed, Editor::Cx& c2) {
        // This trigger toggles: a second press closes the panel, whereas open_menu only ever
        // opens.
        if (ed.menus().menu() && ed.menus().menu()->is(Menu::Kind::CellBg)) {
          ed.menus().close_menu();
        } else {
          Menu m;
          m.kind = Menu::Kind::CellBg;
          ed.menus().open_menu(m);
        }
        c2.notify();
      });
    });
    r = std::move(r).child(gui::AnyElement(std::move(b))).child(gui::AnyElement(separator()));
  }
  r = shared_buttons(std::move(r), e, weak, "ttb-", kind, false, cx);
  if (whole) {
    const bool cols = mode == table_ops::CellSelMode::Cols;
    gui::Div d = trigger("ttb-del", 24).child(gui::AnyElement(
        editor_ui::icon("bin", table::ui(e).delete_hover ? colors::menu_danger() : icon_colour(), 18)));
    d = ui::tip_label(std::move(d), ui::doc_tip(cols ? "删除列" : "删除行"), ui::TipPlacement::Above);
    d = std::move(d)
            .on_hover([weak](bool over, gui::Window&, gui::App& app) {
              with(weak, app, [&](Editor& ed, Editor::Cx& c2) {
                // Returning when nothing changed avoids a redraw for a repeated hover report.
                if (table::ui(ed).delete_hover == over) return;
                table::ui(ed).delete_hover = over;
                c2.notify();
              });
            })
            .on_mouse_down(gui::MouseButton::Left, [weak](const gui::MouseDownEvent&, gui::Window& win, gui::App& app) {
              win.stop_propagation();
              with(weak, app, [&](Editor& ed, Editor::Cx& c2) {
                ed.menus().close_menu();
                // Cleared by hand because the button may disappear with the deleted row or column;
                // otherwise the next toolbar could start with a red bin.
                table::ui(ed).delete_hover = false;
                ed.edit().table_delete_selected();
                ed.changed(win, c2);
              });
            });
    r = std::move(r).child(gui::AnyElement(separator())).child(gui::AnyElement(std::move(d)));
  }

  gui::Div box = editor_ui::popover().id("table-toolbar").relative().on_mouse_down(gui::MouseButton::Left, ui::swallow_press()).child(
      gui::AnyElement(std::move(r)));
  if (menu_is(e, Menu::Kind::TurnInto)) {
    box = std::move(box).child(gui::AnyElement(
        holder("ttb-drop", 90, room.flip, gui::AnyElement(turn_menu("ttb-turn-menu", "ttt", false, kind, room.room, e.menus().menu_scroll(), weak)))));
  } else if (menu_is(e, Menu::Kind::Align)) {
    gui::Div m = ui::popover().id("ttb-align-menu").w(gui::px(232)).py(6).flex_col();
    const uint8_t cur = e.current_align();
    for (const AlignRow& a : ALIGN_ROWS)
      m = std::move(m).child(gui::AnyElement(align_row(a, "tta-", a.value == cur, true, ui::TipPlacement::Beside, weak)));
    m = std::move(m).child(gui::AnyElement(separator_h()));
    struct V {
      const char* id;
      const char* icon;
      const char* label;
      std::optional<std::string> value;
    };
    // Top is stored as no value at all. Comparing the optionals therefore marks it for a cell
    // without a vertical alignment, and choosing it passes an empty value on.
    const V vs[] = {{"tta-t", "valign-top", "顶部对齐", std::nullopt},
                    {"tta-m", "valign-middle", "垂直居中", std::string("middle")},
                    {"tta-b", "valign-bottom", "底部对齐", std::string("bottom")}};
    const gui::Hsla blue = colors::menu_active();
    for (const V& v : vs) {
      const bool on = v.value == valign;
      gui::Div row_el = row_tinted(v.id, v.icon, v.label, std::nullopt, false, on ? blue : colors::menu_text(),
                                   on ? blue : glyph_colour());
      if (on) row_el = std::move(row_el).child(gui::AnyElement(editor_ui::icon("check", blue, 14)));
      // Copied into the handler because the array is local and is gone once the toolbar has been
      // built.
      std::optional<std::string> value = v.value;
      row_el = std::move(row_el).on_mouse_down(gui::MouseButton::Left,
                                               [weak, value](const gui::MouseDownEvent&, gui::Window& win, gui::App& app) {
                                                 win.stop_propagation();
                                                 with(weak, app, [&](Editor& ed, Editor::Cx& c2) {
                                                   ed.menus().close_menu();
                                                   ed.edit().table_set_valign(value);
                                                   ed.changed(win, c2);
                                                 });
                                               });
      m = std::move(m).child(gui::AnyElement(std::move(row_el)));
    }
    // The alignment button follows the turn-into button at 90: 44 px wide, then a gap, the
    // separator and a gap, 90 + 44 + 17 = 151.
    box = std::move(box).child(gui::AnyElement(holder("ttb-drop", 151, false, gui::AnyElement(std::move(m)))));
  } else if (menu_is(e, Menu::Kind::Color)) {
    // With the marks starting at 212 and no link button, four marks and code lead to 212 + 5 * 32
    // = 372.
    box = std::move(box).child(gui::AnyElement(holder("ttb-drop", 372, false, gui::AnyElement(color_panel(e, 0, 0, cx)))));
  } else if (menu_is(e, Menu::Kind::CellBg)) {
    box = std::move(box).child(gui::AnyElement(
        gui::div().absolute().top(gui::px(44)).left(gui::px(49)).child(gui::AnyElement(cell_bg_panel(e, cell_bg, cx)))));
  }
  return menu_at(gui::Corner::TopLeft, local(e, {left, top}), gui::AnyElement(std::move(box)));
}

}  // namespace editor::overlays
