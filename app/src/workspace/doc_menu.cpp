// The document menu of the top bar, its page-width panel and sub-menus, and page widths.
#include "anchored.h"
#include "base/localize.h"
#include "deferred.h"
#include "export/commands.h"
#include "export/print_commands.h"
#include "sidebar/docmenu.h"
#include "themes/colors.h"
#include "themes/theme.h"
#include "themes/tovik_theme.h"
#include "ui/buttons.h"
#include "ui/chrome.h"
#include "workspace/transfer_host.h"
#include "workspace/workspace.h"

namespace app {

using gui::px;
using namespace sidebar::chrome;

namespace {

using Handler = std::function<void(Workspace&, gui::Window&, Workspace::Cx&)>;

using settings::localized;

// The menu and its side panel both pass through here, so "at" is the top right corner of either
// one, and both extend to the left of it.
gui::AnyElement layer(gui::AnyElement el, gui::Point at, gui::AnchoredFit fit) {
  return gui::AnyElement(gui::deferred(gui::AnyElement(gui::anchored().occlude()
                                                           .position(at)
                                                           .anchor(gui::Corner::TopRight)
                                                           .fit(fit)
                                                           .snap_margin(8)
                                                           .child(std::move(el))))
                             .priority(2));
}

// An empty canvas over its parent, border included, that records the parent's rectangle: a
// press on the panel's edge belongs to the panel.
gui::AnyElement record(std::shared_ptr<std::optional<gui::Bounds>> cell) {
  // The cell is shared with the workspace: the rectangle stored while a frame is laid out is the
  // one a later mouse handler reads.
  return gui::canvas([cell](gui::Bounds b, gui::Window&, gui::App&) { *cell = b; },
                     [](gui::Bounds, gui::Window&, gui::App&) {})
      .absolute()
      .inset(px(-1));
}

// False while nothing has been recorded. Both edges count as inside, so a rectangle that starts at
// x 100 and is 238 wide accepts 100 up to and including 338.
bool inside(const std::optional<gui::Bounds>& r, gui::Point p) {
  return r && p.x >= r->origin.x && p.x <= r->origin.x + r->size.w && p.y >= r->origin.y &&
         p.y <= r->origin.y + r->size.h;
}

}  // namespace

// Stores the width first and only then updates the listing entry and the open editor, so that all
// three end up with the same value even if the store refuses the new one.
void Workspace::set_page_width(uint8_t code, Cx& cx) {
  // The three cards of the width panel send 0, 1 and 2. Checking the code before the cast below
  // keeps other numbers from becoming a PageWidth.
  if (!library_.open_id || code > 2) return;
  if (wait_for_library([code](Workspace& ws, gui::Window&, Cx& c) { ws.set_page_width(code, c); }, cx)) return;
  auto width = static_cast<store::PageWidth>(code);
  store::Entry* e = library_.edit_entry(*library_.open_id);
  // Read before the store is asked, since it is the value to fall back on. It is empty when the
  // document has no listing entry.
  const std::optional<store::PageWidth> before = e ? std::optional(e->meta.width) : std::nullopt;
  if (auto stored = library_.store.set_width(*library_.open_id, width); !stored) {
    show_toast_kind(ui::ToastKind::Error, fmt_failure(settings::label("页面宽度保存失败："), stored.message()), cx);
    // The index on disk still holds the width before: the page and the menu show that one.
    if (!before) return;
    width = *before;
  }
  // After a failed write this puts the earlier width back, and the editor below gets that same
  // value.
  if (e) e->meta.width = width;
  if (pages_.editor) {
    pages_.editor->update(cx.app(), [&](editor::view::Editor& ed, editor::view::Editor::Cx& ecx) {
      ed.settings().page_width = width;
      ecx.notify();
    });
  }
  cx.notify();
}

// Gives no layer while the menu is closed or no document is open, otherwise the menu and, if one
// of the rows with a chevron was hovered last, its panel as a second layer. Everything is rebuilt
// from menus_ and the listing entry, so handlers only change that state and notify.
std::vector<gui::AnyElement> Workspace::render_doc_menu(float viewport_width, gui::Window&, Cx& cx) {
  std::vector<gui::AnyElement> out;
  if (!menus_.doc_menu_open || !library_.open_id) return out;
  // Copied because the click handlers below keep it and run after this call has returned.
  const std::string id = *library_.open_id;
  uint8_t width = 0;
  bool pinned = false, starred = false, refs_hidden = false;
  if (const store::Entry* e = library_.entry(id)) {
    width = static_cast<uint8_t>(e->meta.width);
    pinned = e->meta.pinned;
    starred = e->meta.starred != 0;
    refs_hidden = e->meta.refs_hidden;
  }
  // Used until the button's rectangle is known. Once it is, the menu hangs 6 below the button's
  // bottom right corner: a button at (900, 10) that measures 32 by 32 gives (932, 48).
  gui::Point anchor{viewport_width - 120, 60};
  if (*menus_.more_anchor)
    anchor = {(*menus_.more_anchor)->origin.x + (*menus_.more_anchor)->size.w,
              (*menus_.more_anchor)->origin.y + (*menus_.more_anchor)->size.h + 6};
  *menus_.doc_sub_rect = std::nullopt;

  auto on = [&](Handler f) {
    return cx.listener([f = std::move(f)](Workspace& ws, const gui::ClickEvent&, gui::Window& w, Cx& c) { f(ws, w, c); });
  };
  // "sub" is the number of the panel a row opens, 0 to 2, or 255 for a row without one. Hovering
  // stores that number, so moving onto a 255 row takes the open panel away. The highlight also
  // asks for a chevron, as otherwise all 255 rows would light up together.
  auto row = [&](gui::ElementId rid, std::string_view icon_name, std::string_view zh, uint8_t sub, bool chevron, Handler run) {
    gui::Div r =
        docmenu::menu_item(std::move(rid), icon_name, std::string(settings::localize(zh)), chevron, chevron && menus_.doc_menu_hover == sub)
            .on_hover(cx.listener([sub](Workspace& ws, const bool& over, gui::Window&, Cx& c) {
              // Leaving a row is ignored on purpose: the panel must stay while the pointer crosses
              // the gap between the menu and the panel. An event that arrives after the menu was
              // closed changes nothing.
              if (!over || !ws.menus_.doc_menu_open || ws.menus_.doc_menu_hover == sub) return;
              ws.menus_.doc_menu_hover = sub;
              c.notify();
            }));
    // The rows with a chevron pass no handler, so a click on them does nothing; hovering opens
    // their panel.
    if (run) r = std::move(r).on_click(on(std::move(run)));
    return r;
  };
  // Wraps an action so that the menu is closed before it runs; a null action just closes. The row
  // that creates a copy goes without it, since duplicate_doc closes the menus itself.
  auto closing = [](Handler then) {
    return [then = std::move(then)](Workspace& ws, gui::Window& w, Workspace::Cx& c) {
      ws.menus_.close_doc_menu();
      c.notify();
      if (then) then(ws, w, c);
    };
  };

  gui::Div menu =
      ui::popover()
          .id("doc-menu")
          .occlude()
          .w(px(200))
          .py(6)
          .flex_col()
          .shadow(theme::shadow_s4_down())
          .on_mouse_down_out(cx.listener([](Workspace& ws, const gui::MouseDownEvent& e, gui::Window&, Cx& c) {
            // The panel is a separate layer, so a press in it counts as outside the menu. Without
            // this test the menu would close on the press, and the click on a card or a download
            // row would find its panel gone.
            if (inside(*ws.menus_.doc_sub_rect, e.position)) return;
            ws.menus_.close_doc_menu();
            c.notify();
          }))
          .child(row("dm-width", "page-width", "页宽设置", 0, true, nullptr))
          .child(docmenu::divider())
          .child(row("dm-find", "text-search", "查找和替换", 255, false,
                     closing([](Workspace& ws, gui::Window& w, Cx& c) { ws.find_in_doc(false, w, c); })))
          .child(docmenu::divider())
          .child(row("dm-move", "folder-input", "移动到", 255, false,
                     closing([id](Workspace& ws, gui::Window& w, Cx& c) { ws.open_move({id}, w, c); })))
          .child(row("dm-pin", pinned ? "pin-off" : "pin", pinned ? "从“置顶”移除" : "添加到“置顶”", 255,
                     false,
                     [id, closing](Workspace& ws, gui::Window& w, Cx& c) {
                       // The pin is toggled first and the menu closed afterwards, with closing
                       // used for its closing part alone.
                       ws.toggle_pin(id, c);
                       closing(nullptr)(ws, w, c);
                     }))
          .child(row("dm-star", starred ? "star-off" : "star", starred ? "取消收藏" : "添加到收藏", 255,
                     false,
                     [id](Workspace& ws, gui::Window&, Cx& c) { ws.toggle_star(id, c); }))
          .child(docmenu::divider())
          .child(row("dm-copy", "copy", "创建副本", 255, false,
                     [id](Workspace& ws, gui::Window& w, Cx& c) { ws.duplicate_doc(id, w, c); }))
          .child(row("dm-download", "export", "下载为", 1, true, nullptr))
          .child(docmenu::divider())
          .child(row("dm-print", "printer", "打印", 255, false,
                     closing([id](Workspace& ws, gui::Window& w, Cx& c) {
                       // The host is built inside the handler because it refers to the window and
                       // context of this very click.
                       TransferHost t(ws, w, c);
                       transfer::print_doc(t, id);
                     })))
          .child(docmenu::divider())
          .child(row("dm-info", "info", "文档信息", 255, false,
                     closing([](Workspace& ws, gui::Window& w, Cx& c) {
                       TransferHost t(ws, w, c);
                       docinfo::open_doc_info(t);
                     })))
          .child(docmenu::divider())
          .child(row("dm-more", "ellipsis", "更多", 2, true, nullptr))
          .child(row("dm-delete", "bin", "删除", 255, false,
                     [id](Workspace& ws, gui::Window&, Cx& c) { ws.ask_delete(id, c); }))
          .child(docmenu::divider())
          .child(row("dm-shortcuts", "keyboard", "快捷键", 255, false,
                     closing([](Workspace& ws, gui::Window&, Cx& c) {
                       ws.menus_.shortcuts_open = true;
                       c.notify();
                     })));
  out.push_back(layer(gui::AnyElement(std::move(menu)), anchor, gui::AnchoredFit::SwitchAnchor));

  // Besides leaving out the panel for 255, this keeps the index into the three-element array below
  // in range.
  if (menus_.doc_menu_hover > 2) return out;
  // One offset per panel, in the order of the numbers the rows pass. They are fixed and not
  // measured, so they have to be adjusted by hand when rows or dividers above "下载为" or "更多" are
  // added, removed or resized.
  static constexpr float tops[] = {7, 232, 361};
  // The menu is 200 wide and ends at anchor.x, so a right edge at anchor.x - 204 leaves a gap of 4
  // to its left. Vertically the width panel comes out at 7 - 1 - 6 = 0, level with the top of the
  // menu, and the download panel at 232 - 7 = 225 below it.
  const gui::Point at{anchor.x - 204, anchor.y + tops[menus_.doc_menu_hover] - 1 - 6};
  gui::Div panel = gui::div();
  if (menus_.doc_menu_hover == 0) {
    struct Card {
      uint8_t code;
      const char* id;
      const char* label;
      float bar;
    };
    // Three cards of 56 with two gaps of 16 take 200; with 19 on the left, the panel's 238 leave
    // 19 on the right too. Changing a card's width or adding a card upsets this sum.
    gui::Div cards = gui::div().absolute().left(px(19)).top(px(47)).flex_row().gap(16);
    for (const Card& c : {Card{0, "pw-standard", "默认", 20}, Card{1, "pw-wide", "较宽", 28}, Card{2, "pw-full", "全宽", 38}}) {
      const bool selected = c.code == width;
      const gui::Hsla accent_colour = selected ? colors::page_width_accent() : colors::page_width_bar();
      // The picture's 46 plus a padding of 4 and a border of 1 on each side make up the card's
      // width of 56.
      gui::Div picture = gui::div()
                             .w(px(46))
                             .h(px(28))
                             .pt(7)
                             .flex_col()
                             .items_center()
                             .gap(2)
                             .rounded(2)
                             .bg(selected ? colors::page_width_picture_selected() : colors::page_width_picture());
      // Four bars of 2 with three gaps of 2 are 14 high; below the top padding of 7 that leaves 7
      // of the picture's 28 underneath, so the bars sit in the middle.
      for (int i = 0; i < 4; ++i) picture = std::move(picture).child(gui::div().w(px(c.bar)).h(px(2)).flex_none().bg(accent_colour));
      gui::Div card = gui::div()
                          .id(c.id)
                          .w(px(56))
                          .h(px(66))
                          .p(4)
                          .flex_col()
                          .items_center()
                          .rounded(9)
                          .border(1)
                          .border_color(selected ? accent() : black_a(0.08f))
                          .bg(raised_surface())
                          .cursor_pointer()
                          .child(std::move(picture))
                          .child(gui::div()
                                     .mt(6)
                                     .text_size(12)
                                     .line_height(18)
                                     .text_color(selected ? colors::page_width_accent() : theme::ink())
                                     .whitespace_nowrap()
                                     .child(settings::label(c.label)))
                          .on_click(on([code = c.code](Workspace& ws, gui::Window&, Cx& cc) { ws.set_page_width(code, cc); }));
      // The selected card has the accent border already, so only the others change on hover.
      if (!selected) card = std::move(card).hover([](gui::StyleRefinement& s) { s.border_color(accent()); });
      cards = std::move(cards).child(std::move(card));
    }
    panel = ui::popover()
                .id("dm-width-panel")
                .occlude()
                .relative()
                .w(px(238))
                .h(px(136))
                .child(gui::div()
                           .absolute()
                           .left(px(19))
                           .top(px(14))
                           .text_size(12)
                           .line_height(18)
                           .text_color(colors::text_secondary())
                           .whitespace_nowrap()
                           .child(localized("为当前窗口选择合适页宽")))
                .child(std::move(cards));
  } else if (menus_.doc_menu_hover == 1) {
    panel = download_menu("dm", id, cx);
  } else {
    // A switch drawn by hand: the knob of 12 and a padding of 2 on both sides fill the height of
    // 16.
    gui::Div track = gui::div()
                         .w(px(28))
                         .h(px(16))
                         .flex_none()
                         .rounded_full()
                         .p(2)
                         .flex_row()
                         .bg(refs_hidden ? colors::doc_menu_refs_hidden() : accent())
                         .child(gui::div().size(px(12)).rounded_full().bg(raised_surface()));
    // The knob rests at the left while the references are hidden and moves to the right end while
    // they are shown.
    if (!refs_hidden) track = std::move(track).justify_end();
    panel = ui::popover()
                .id("dm-more-menu")
                .occlude()
                .relative()
                .w(px(210))
                .py(6)
                .px_(5)
                .flex_col()
                .child(docmenu::sub_item("dm-refs", localized("显示引用列表"))
                           .justify_between()
                           .child(std::move(track))
                           .on_click(on(closing([refs_hidden](Workspace& ws, gui::Window&, Cx& c) {
                             // The value is the one from when the switch was drawn. Either branch
                             // only raises a question, after closing the menu; the setting itself
                             // is not changed here.
                             if (!refs_hidden) {
                               ws.ask_refs(c);
                             } else {
                               // Showing them again asks first as well.
                               ws.menus_.confirm = Confirm{Confirm::References{true, false}};
                               c.notify();
                             }
                           }))));
  }
  // Adds the canvas that fills in the rectangle tested by the menu's outside-press handler. The
  // cell was emptied at the start of this render, so a panel that is no longer drawn leaves no
  // area behind that would keep the menu open.
  panel = std::move(panel).child(record(menus_.doc_sub_rect));
  out.push_back(layer(gui::AnyElement(std::move(panel)), at, gui::AnchoredFit::SnapToWindow));
  return out;
}

}  // namespace app
