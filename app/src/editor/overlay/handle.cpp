// The block handle beside the block under the pointer, and the block menu it opens (the
// table's own block menu included).
#include "editor/overlay/builders.h"
#include "editor/overlay/layer.h"
#include "editor/overlay/slash_run.h"
#include "editor/view/block_drag.h"
#include "editor/view/overlays.h"
#include "editor/view/probe.h"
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
using Action = menus::BlockMenuAction;

namespace {

// Draws the handle beside one block and the menu that opens from it, both rebuilt from the
// editor's current state. A press on the handle opens or closes the menu stored in the editor's
// menu state. The builders then read that state back to choose the block, the open submenu and the
// tinted rows. Moving over a row changes the open submenu, and pressing a row runs its action on
// the block the menu was built for. Fixed pixel heights tie the submenu positions and the offset
// of the add-below row to the order of the menu's rows.
bool text_kind(Tag t) {
  return t == Tag::Paragraph || t == Tag::Heading || t == Tag::Bulleted || t == Tag::Numbered ||
         t == Tag::Checkbox || t == Tag::Quote;
}

// Gives 0 for every kind but a heading, so callers can pass the result on without testing the kind
// first.
uint8_t heading_level(const model::BlockKind& k) {
  if (auto* h = k.get_if<model::BlockKind::Heading>()) return h->level;
  return 0;
}

// The block whose handle shows this frame, if any.
std::optional<BlockId> handle_block(const Editor& e) {
  // Selecting, an open slash menu or a drag under way hides the handle, even when a block is
  // hovered or a menu is open.
  if (e.interaction().selecting || e.menus().slash() || (drag::ui(e) && drag::ui(e)->moving)) return std::nullopt;
  std::optional<BlockId> b;
  if (e.menus().menu()) {
    // While an insert or block menu is open the handle stays with the menu's block, wherever the
    // pointer goes. Any other menu hides it.
    if (!e.menus().menu()->is(Menu::Kind::Insert) && !e.menus().menu()->is(Menu::Kind::Block)) return std::nullopt;
    b = e.menus().menu()->block;
  } else {
    // With no menu open the hovered block decides, unless its hover is clipped by the page or
    // handles are hidden.
    if (!e.interaction().hovered || e.geometry().page.hover_clipped || e.interaction().handles_hidden) return std::nullopt;
    b = e.interaction().hovered;
  }
  // Blocks inside table cells, grid columns and callouts carry no handle (inside a callout
  // it would lie over the callout's emoji).
  if (e.engine().cell_of(*b)) return std::nullopt;
  if (const model::Block* p = e.engine().parent_of(*b))
    if (p->kind.tag() == Tag::Column) return std::nullopt;
  // Climbs through all ancestors, so a paragraph inside a list item inside a callout is ruled out
  // as well as a direct child.
  for (const model::Block* p = e.engine().parent_of(*b); p; p = e.engine().parent_of(p->id))
    if (p->kind.tag() == Tag::Callout) return std::nullopt;
  return b;
}

// Toggles the menu of one block: a second press on the same handle closes it, while a press on
// another block's handle opens a new menu there. The empty flag picks between the insert menu and
// the block menu.
void press_handle(Editor& e, BlockId id, bool empty, gui::Point p, gui::Window& w, Editor::Cx& cx) {
  // Only a block with content passes the press and its position to the editor, and this happens
  // whether the menu then opens or closes.
  if (!empty) e.press_handle(id, p);
  if (e.menus().menu() && (e.menus().menu()->is(Menu::Kind::Insert) || e.menus().menu()->is(Menu::Kind::Block)) && e.menus().menu()->block == id) {
    e.menus().close_menu();
    // Opening the block menu selected the block, so closing it by the handle takes that selection
    // away again.
    e.edit().clear_block_sel();
  } else {
    // Focus goes to the editor and the slash menu closes before the new menu is stored, since an
    // open slash menu would keep handle_block from showing the handle.
    w.focus(e.focus_handle());
    e.menus().close_slash();
    Menu m;
    m.block = id;
    if (empty) {
      e.edit().clear_block_sel();
      // Puts the caret at offset 0 of the empty paragraph, so the caret is in the block the insert
      // menu belongs to.
      e.edit().collapse(core::Pos{id, 0});
      m.kind = Menu::Kind::Insert;
      m.a = Menu::NO_ROW;
      // The hover size and the scroll position outlive a single menu, so both are reset for the
      // new one.
      overlays::ui(e).size_hover = {0, 0};
      e.menus().scroll_menu_to_top();
    } else {
      // The whole block is selected while its menu is open, which shows what the menu's actions
      // will work on.
      e.edit().select_block(id);
      m.kind = Menu::Kind::Block;
      m.sub = 0;
      m.a = Menu::NO_ROW;
    }
    e.menus().open_menu(m);
  }
  cx.notify();
}

// Opens (or closes, with 0) a submenu of the open block menu; repaints only on a change.
gui::MouseHandler<gui::MouseMoveEvent> set_sub(gui::WeakEntity<Editor> weak, uint8_t sub) {
  return [weak, sub](const gui::MouseMoveEvent&, gui::Window&, gui::App& app) {
    with(weak, app, [&](Editor& e, Editor::Cx& cx) {
      // The handler may run after the menu has closed or given way to another kind, so the state
      // is tested anew. The last test ends the many moves within one row without a repaint.
      if (!e.menus().menu() || !e.menus().menu()->is(Menu::Kind::Block) || e.menus().menu()->sub == sub) return;
      e.menus().open_submenu(sub);
      cx.notify();
    });
  };
}

// The handler keeps its own copy of the block id and the action, and holds the editor weakly, so a
// drawn row does not keep the editor alive.
gui::MouseHandler<gui::MouseDownEvent> run(gui::WeakEntity<Editor> weak, BlockId block, Action action) {
  return [weak, block, action](const gui::MouseDownEvent&, gui::Window& w, gui::App& app) {
    w.stop_propagation();
    with(weak, app, [&](Editor& e, Editor::Cx& cx) { menus::block_menu_action(e, block, action, w, cx); });
  };
}

// Passing over a separator closes the open submenu, just as moving onto a plain action row does.
gui::Div closing_separator(gui::WeakEntity<Editor> weak) { return separator_h().on_mouse_move(set_sub(weak, 0)); }

// Hovering closes any open submenu, because these rows have none of their own; a left press runs
// the action.
gui::Div action_row(gui::WeakEntity<Editor> weak, BlockId block, const char* id, const char* icon, const char* label,
                    Action action) {
  return row(id, icon, label, std::nullopt, false)
      .on_mouse_move(set_sub(weak, 0))
      .on_mouse_down(gui::MouseButton::Left, run(weak, block, std::move(action)));
}

// The two indent rows, enabled as the engine allows.
void indent_rows(gui::Div& sub, const Editor& e, gui::WeakEntity<Editor> weak, BlockId block) {
  struct R {
    const char* id;
    const char* icon;
    const char* label;
    std::optional<const char*> key;
    bool enabled;
    Action::Kind kind;
  };
  // Built on each call rather than static, because the enabled flags depend on the block and its
  // present place in the document.
  const R rows[] = {
      {"in-inc", "indent-increase", "增加缩进", std::nullopt, e.engine().can_indent(block), Action::Kind::Indent},
      {"in-dec", "indent-decrease", "减少缩进", "Shift + Tab", e.engine().can_outdent(block), Action::Kind::Outdent},
  };
  const gui::Hsla grey = colors::menu_disabled();
  for (const R& r : rows) {
    gui::Div d = row_tinted(r.id, r.icon, r.label, std::nullopt, false, r.enabled ? colors::menu_text() : grey,
                            r.enabled ? glyph_colour() : grey);
    if (r.enabled) {
      d = std::move(d).on_mouse_down(gui::MouseButton::Left, run(weak, block, Action::of(r.kind)));
      // Needs both an enabled row and a key, so only the outdent row can get a tip.
      if (r.key) d = ui::tip_label(std::move(d), ui::doc_tip(r.label, *r.key), ui::TipPlacement::Beside);
    } else {
      // A greyed row takes the press but carries no action.
      d = std::move(d).on_mouse_down(gui::MouseButton::Left, ui::swallow_press());
    }
    sub = std::move(sub).child(gui::AnyElement(std::move(d)));
  }
}

// The alignment rows of the indent submenu, the current one tinted.
void align_rows(gui::Div& sub, model::Align current, gui::WeakEntity<Editor> weak, BlockId block) {
  struct R {
    const char* id;
    const char* icon;
    const char* label;
    const char* action;
    const char* key;
    model::Align value;
  };
  // Left is stored as Align::None, so a block that was never aligned shows the left row tinted.
  static const R rows[] = {
      {"al-l", "align-left", "左对齐", "editor::AlignLeft", "Ctrl + Shift + L", model::Align::None},
      {"al-c", "align-center", "居中对齐", "editor::AlignCenter", "Ctrl + Shift + E", model::Align::Center},
      {"al-r", "align-right", "右对齐", "editor::AlignRight", "Ctrl + Shift + R", model::Align::Right},
  };
  for (const R& r : rows) {
    const bool on = r.value == current;
    gui::Div d = row_tinted(r.id, r.icon, r.label, std::nullopt, false,
                            on ? colors::menu_active() : colors::menu_text(),
                            on ? colors::menu_active() : glyph_colour())
                     .on_mouse_down(gui::MouseButton::Left, run(weak, block, Action::aligned(r.value)));
    d = ui::tip_label(std::move(d), ui::doc_tip(r.label, shortcuts::hint(r.action, r.key)), ui::TipPlacement::Beside);
    sub = std::move(sub).child(gui::AnyElement(std::move(d)));
  }
  // Ends the group, because block_menu adds the indent rows to the same submenu right after these.
  sub = std::move(sub).child(gui::AnyElement(separator_h()));
}

// Whether a turn item is the block's current kind (a callout's content counts for its items).
bool turn_current(const model::Block& b, const menus::TurnItem& item) {
  const model::BlockKind k = item.make();
  // For a callout the other items are judged by its children. Two bulleted children tint the
  // bulleted item, a bulleted child and a paragraph tint neither, and the callout item itself is
  // compared with the block's own kind below.
  if (b.kind.tag() == Tag::Callout && k.tag() != Tag::Callout) {
    // Without this test the loop would run zero times and an empty callout would match every item.
    if (b.children.empty()) return false;
    for (const model::Block& c : b.children)
      if (!menus::same_turn_kind(c.kind, k)) return false;
    return true;
  }
  return menus::same_turn_kind(b.kind, k);
}

// Lays the turn items out as 24 px buttons. The pointers in items must be non-null and stay valid
// for the call; the handlers keep no pointer to them.
gui::Div turn_row(const model::Block& b, const std::vector<const menus::TurnItem*>& items,
                  gui::WeakEntity<Editor> weak) {
  gui::Div row_el = gui::div().flex_row().flex_wrap().gap_x(12.5f).gap_y(12).py(4).px_(12);
  for (size_t i = 0; i < items.size(); ++i) {
    const menus::TurnItem& item = *items[i];
    const bool current = turn_current(b, item);
    gui::Div btn = gui::div()
                       .id({"turn", int64_t(i)})
                       .size(gui::px(24))
                       .flex()
                       .items_center()
                       .justify_center()
                       .cursor_pointer()
                       .rounded(4)
                       .hover([](gui::StyleRefinement& s) { s.bg(hover_fill()); });
    if (current) btn = std::move(btn).bg(colors::menu_active_fill());
    btn = std::move(btn).child(
        gui::AnyElement(editor_ui::icon(item.icon, current ? colors::menu_active() : icon_colour(), 18)));
    std::optional<std::string> key;
    // The tip shows a shortcut only when the item has a key and its action text is not empty. The
    // string is held here because doc_tip gets a view into it.
    if (item.key && *item.action) key = std::string(shortcuts::hint(item.action, *item.key));
    std::optional<std::string_view> md;
    if (item.md_hint) md = *item.md_hint;
    btn = ui::tip_label(std::move(btn), ui::doc_tip(item.tip, key ? std::optional<std::string_view>(*key) : std::nullopt, md),
                        ui::TipPlacement::Above);
    // The target kind is made now, while the row is built, so the handler carries a finished
    // value.
    btn = std::move(btn).on_mouse_down(gui::MouseButton::Left, run(weak, b.id, Action::turn_into(item.make())));
    row_el = std::move(row_el).child(gui::AnyElement(std::move(btn)));
  }
  return row_el;
}

// Puts the menu and its submenu in one relative box, so the submenu's left and top count from the
// menu's corner. The box also swallows presses that land between the rows.
gui::AnyElement wrap_menu(gui::Div menu, std::optional<gui::Div> sub, gui::Bounds rect, const Editor& e) {
  gui::Div box = gui::div().relative().on_mouse_down(gui::MouseButton::Left, ui::swallow_press()).child(gui::AnyElement(std::move(menu)));
  if (sub) box = std::move(box).child(gui::AnyElement(std::move(*sub)));
  // The menu starts 4 px under the handle: a handle ending at 200 puts its top at 204.
  // add_below_offset counts this gap too.
  return menu_at(gui::Corner::TopLeft, local(e, {rect.left(), rect.bottom() + 4}), gui::AnyElement(std::move(box)));
}

// The left edge is the 247 px menu width plus a 4 px gap. The top is left to the caller, since it
// depends on the row the submenu belongs to.
gui::Div sub_popover() { return ui::popover().id("bm-indent-sub").occlude().absolute().left(gui::px(251)).w(gui::px(247)).py(6).flex_col(); }

std::optional<gui::AnyElement> table_menu(Editor& e, const model::Block& b, gui::Bounds rect, gui::WeakEntity<Editor> weak) {
  const uint8_t sub = e.menus().menu()->sub;
  // Null if the block is not a table; the switches below test it and then show off. block_menu
  // calls this for tables only.
  const auto* t = b.kind.get_if<model::BlockKind::Table>();
  const BlockId id = b.id;
  gui::Div menu = ui::popover().id("block-menu").w(gui::px(247)).py(6).flex_col();
  menu = std::move(menu)
             .child(gui::AnyElement(row("bm-indent", "indent-align", "缩进", "›", sub == Menu::INDENT_ALIGN)
                                        .on_mouse_move(set_sub(weak, Menu::INDENT_ALIGN))))
             .child(gui::AnyElement(closing_separator(weak)))
             .child(gui::AnyElement(action_row(weak, id, "bm-cut", "scissors", "剪切", Action::of(Action::Kind::Cut))))
             .child(gui::AnyElement(action_row(weak, id, "bm-copy", "copy", "复制", Action::of(Action::Kind::Copy))))
             .child(gui::AnyElement(action_row(weak, id, "bm-del", "trash-2", "删除", Action::of(Action::Kind::Delete))))
             .child(gui::AnyElement(closing_separator(weak)))
             .child(gui::AnyElement(action_row(weak, id, "bm-hrow", "header-row", "标题行", Action::of(Action::Kind::HeaderRow))
                                        .child(gui::AnyElement(toggle_switch(t && t->header_rows > 0)))))
             .child(gui::AnyElement(action_row(weak, id, "bm-hcol", "header-col", "标题列", Action::of(Action::Kind::HeaderCol))
                                        .child(gui::AnyElement(toggle_switch(t && t->header_col)))))
             .child(gui::AnyElement(
                 action_row(weak, id, "bm-dist", "distribute-cols", "均分列宽", Action::of(Action::Kind::Distribute))))
             .child(gui::AnyElement(closing_separator(weak)))
             .child(gui::AnyElement(add_below_row(sub == Menu::ADD_BELOW, weak)));
  std::optional<gui::Div> submenu;
  if (sub == Menu::INDENT_ALIGN) {
    // The indent row comes first in the table menu and both popovers have the same 6 px padding,
    // so a top of 0 lines up their first rows.
    gui::Div s = sub_popover().top(gui::px(0));
    indent_rows(s, e, weak, id);
    submenu = std::move(s);
  }
  return wrap_menu(std::move(menu), std::move(submenu), rect, e);
}

}  // namespace

// Gives nothing when no block qualifies, when the id no longer finds a block, or when the block
// has no handle rectangle this frame.
std::optional<gui::AnyElement> handle(Editor& e, gui::Window&, Editor::Cx& cx) {
  std::optional<BlockId> id = handle_block(e);
  if (!id) return std::nullopt;
  const model::Block* b = e.engine().block(*id);
  if (!b) return std::nullopt;
  const bool empty = model::is_empty_paragraph(*b);
  std::optional<gui::Bounds> rect = handle_rect(e, *id, empty);
  if (!rect) return std::nullopt;
  // The open fill marks the handle whose own menu is showing.
  const bool open = e.menus().menu() && e.menus().menu()->block == *id;
  gui::Div h = gui::div()
                   .id({"handle", int64_t(*id)})
                   .w(gui::px(empty ? 28 : 42))
                   .h(gui::px(26))
                   .flex_row()
                   .items_center()
                   .border(1)
                   .border_color(colors::menu_border())
                   .rounded(6)
                   .bg(open ? colors::handle_open_fill() : (theme::dark() ? light_surface() : colors::surface_white()))
                   .hover([](gui::StyleRefinement& s) { s.bg(colors::handle_open_fill()); })
                   .cursor(empty ? gui::CursorStyle::PointingHand : gui::CursorStyle::OpenHand);
  if (empty) {
    h = std::move(h).justify_center().child(gui::AnyElement(editor_ui::icon("plus", icon_colour(), 14)));
  } else {
    const Tag tag = b->kind.tag();
    h = std::move(h)
            .pl(1)
            .child(gui::AnyElement(gui::div().size(gui::px(24)).flex().items_center().justify_center().child(gui::AnyElement(
                editor_ui::icon(kind_icon(tag, heading_level(b->kind)), kind_colour(tag)(), 14)))))
            .child(gui::AnyElement(editor_ui::icon("grip-vertical", icon_colour(), 14)));
  }
  auto weak = cx.weak();
  // A plain copy for the handler, which runs after this function has returned. The empty flag is
  // likewise the value from when the handle was drawn.
  const BlockId block = *id;
  h = std::move(h).on_mouse_down(gui::MouseButton::Left,
                                 [weak, block, empty](const gui::MouseDownEvent& ev, gui::Window& w, gui::App& app) {
                                   // Keeps the press from also reaching the elements around the
                                   // handle.
                                   w.stop_propagation();
                                   with(weak, app, [&](Editor& ed, Editor::Cx& c) {
                                     press_handle(ed, block, empty, ev.position, w, c);
                                   });
                                 });
  return at(gui::Corner::TopLeft, local(e, rect->origin), gui::AnyElement(std::move(h)));
}

// Must be called only while a menu is open, as the menu state is read without a test.
std::optional<gui::AnyElement> block_menu(Editor& e, gui::Window&, Editor::Cx& cx) {
  const BlockId id = e.menus().menu()->block;
  // Asks for the wide handle's rectangle, because press_handle opens this menu only for blocks
  // that are not empty.
  std::optional<gui::Bounds> rect = handle_rect(e, id, false);
  const model::Block* b = e.engine().block(id);
  if (!rect || !b) return std::nullopt;
  auto weak = cx.weak();
  const Tag tag = b->kind.tag();
  if (tag == Tag::Table) return table_menu(e, *b, *rect, weak);

  const uint8_t sub = e.menus().menu()->sub;
  std::vector<const menus::TurnItem*> items = menus::turn_items(menus::block_menu_shape(b->kind));
  // Markdown documents offer no callout item. add_below_offset repeats this filter, and the two
  // must agree or its offset will be wrong when the callout was the only item.
  if (e.settings().markdown)
    std::erase_if(items, [](const menus::TurnItem* t) { return t->make().tag() == Tag::Callout; });
  // Decides the alignment rows and the colour row together: text kinds outside Markdown documents
  // get both.
  const bool rich = text_kind(tag) && !e.settings().markdown;

  gui::Div menu = ui::popover().id("block-menu").w(gui::px(247)).py(6).flex_col();
  if (!items.empty())
    menu = std::move(menu).child(gui::AnyElement(turn_row(*b, items, weak))).child(gui::AnyElement(closing_separator(weak)));
  menu = std::move(menu).child(gui::AnyElement(
      row("bm-indent", rich ? "indent-align" : "indent-increase", rich ? "缩进和对齐" : "缩进", "›", sub == Menu::INDENT_ALIGN)
          .on_mouse_move(set_sub(weak, Menu::INDENT_ALIGN))));
  if (rich)
    menu = std::move(menu).child(
        gui::AnyElement(row("bm-color", "palette", "颜色", "›", sub == Menu::COLOR).on_mouse_move(set_sub(weak, Menu::COLOR))));
  menu = std::move(menu)
             .child(gui::AnyElement(closing_separator(weak)))
             .child(gui::AnyElement(action_row(weak, id, "bm-cut", "scissors", "剪切", Action::of(Action::Kind::Cut))))
             .child(gui::AnyElement(action_row(weak, id, "bm-copy", "copy", "复制", Action::of(Action::Kind::Copy))))
             .child(gui::AnyElement(action_row(weak, id, "bm-del", "trash-2", "删除", Action::of(Action::Kind::Delete))))
             .child(gui::AnyElement(closing_separator(weak)))
             .child(gui::AnyElement(add_below_row(sub == Menu::ADD_BELOW, weak)));

  // Rows are 32 px; the first row after the turn row starts 83 px below the menu's top.
  const float first_row = items.empty() ? 6.f : 83.f;
  std::optional<gui::Div> submenu;
  if (sub == Menu::INDENT_ALIGN) {
    // Taking off the submenu's own 6 px padding puts its first row level with the indent row: 83 -
    // 6 = 77 with a turn row, 6 - 6 = 0 without.
    gui::Div s = sub_popover().top(gui::px(first_row - 6));
    if (rich) align_rows(s, b->align, weak, id);
    indent_rows(s, e, weak, id);
    submenu = std::move(s);
  } else if (sub == Menu::COLOR && rich) {
    submenu = gui::div()
                  .absolute()
                  .left(gui::px(251))
                  .top(gui::px(first_row + 32 - 6))
                  .child(gui::AnyElement(color_panel(e, 1, id, cx)));
  }
  return wrap_menu(std::move(menu), std::move(submenu), *rect, e);
}

// Gives the distance from the handle's bottom edge down to the add-below row, worked out from
// fixed heights rather than measured. Any change to the rows, their order or the gap in wrap_menu
// must be carried over here.
float add_below_offset(const Editor& e, BlockId block) {
  const model::Block* b = e.engine().block(block);
  // Without a block only the 4 px gap under the handle is left.
  if (!b) return 4;
  const Tag tag = b->kind.tag();
  // The 4 px gap, 6 px padding, seven rows of 32 px and 27 px for three separators: 4 + 6 + 224 +
  // 27 = 261.
  if (tag == Tag::Table) return 261;
  // The part common to all other kinds: the 4 px gap, three action rows (96) and 18 px for the two
  // separators around them.
  float y = 118;
  std::vector<const menus::TurnItem*> items = menus::turn_items(menus::block_menu_shape(b->kind));
  if (e.settings().markdown)
    std::erase_if(items, [](const menus::TurnItem* t) { return t->make().tag() == Tag::Callout; });
  // Adds everything down to the end of the indent row: 6 + 32 = 38 without a turn row, 83 + 32 =
  // 115 with one. A paragraph with turn items outside Markdown comes to 118 + 115 + 32 = 265.
  y += items.empty() ? 38 : 115;
  // The colour row is there only for text kinds outside Markdown documents.
  if (text_kind(tag) && !e.settings().markdown) y += 32;
  return y;
}

}  // namespace editor::overlays
