// The row menus of the sidebar and the home cards: one record, four menus, and where they go.
#include <algorithm>
#include <cmath>

#include "anchored.h"
#include "base/localize.h"
#include "deferred.h"
#include "themes/colors.h"
#include "workspace/note_windows.h"
#include "sidebar/docmenu.h"
#include "sidebar/ops.h"
#include "text/text_element.h"
#include "text/text_system.h"
#include "themes/theme.h"
#include "ui/buttons.h"
#include "ui/chrome.h"
#include "workspace/sidebar_host.h"
#include "workspace/transfer_host.h"

namespace app {

using gui::px;
using namespace sidebar::chrome;

namespace {

using settings::localized;

using Handler = std::function<void(Workspace&, gui::Window&, Workspace::Cx&)>;

// A row of the document row menu and the batch menu.
gui::Div item(gui::ElementId id, std::string_view icon_name, std::string label, gui::Hsla ink_colour, gui::Hsla icon_ink) {
  // The label's box grows to fill the row and may shrink to nothing, so a long label gives way
  // instead of pushing the row wider than its menu.
  return ui::menu_row(std::move(id), "row-menu")
      .mx(0)
      .text_color(ink_colour)
      .child(icon(icon_name, icon_ink, 16))
      .child(gui::div().flex_1().min_w(px(0)).child(ui::menu_label(label)));
}

// A row menu's width: `base`, or what its longest label needs beside the icon (and the
// sub-menu chevron), as rows of `item` lay it out in a popover of 5 px padding.
float menu_width(gui::App& app, float base, std::initializer_list<std::string_view> labels) {
  // Measured in the system font at 13 px, which has to match how the rows draw their labels or the
  // width comes out wrong. The fixed parts add up to 70 px, so a widest label of 130.4 px needs
  // 200.4, rounded up to 201; a `base` of 201 or more would win instead.
  gui::TextStyle style;
  style.font_family = ".SystemUIFont";
  style.font_size = 13;
  gui::TextSystem& ts = gui::text_system(app);
  float widest = 0;
  for (std::string_view l : labels) {
    const std::string s(l);
    widest = std::max(widest, ts.shape_line(s, 13, gui::runs_for_style(style, s.size(), {})).layout.width);
  }
  // Border, padding, row padding, icon and gap, the label, a gap and the 10 px chevron.
  return std::max(base, std::ceil(2 * 1 + 2 * 5 + 2 * 8 + 16 + 8 + widest + 8 + 10));
}

// Takes 11 px of the menu's height: the 1 px line and 5 px on either side.
gui::Div divider() { return gui::div().flex_none().h(px(1)).my(5).mx(8).bg(black_a(0.08f)); }

// `corner` names the corner of the menu that sits at `at`. A menu that would run over the window's
// edge is moved back in, leaving 8 px.
gui::AnyElement layer(gui::AnyElement menu, gui::Point at, gui::Corner corner) {
  return gui::AnyElement(gui::deferred(gui::AnyElement(gui::anchored().occlude()
                                                           .position(at)
                                                           .anchor(corner)
                                                           .fit(gui::AnchoredFit::SnapToWindow)
                                                           .snap_margin(8)
                                                           .child(std::move(menu))))
                             .priority(2));
}

}  // namespace

// Returns the layers to draw: none without a request or for a kind of None, one for an open menu,
// and a second when the document menu shows its download sub-menu. It works from a copy of the
// request, while the handlers read `menus_` afresh when they run, since the request may have
// changed or gone by then.
std::vector<gui::AnyElement> Workspace::render_row_menu(float viewport_height, gui::Window& window, Cx& cx) {
  std::vector<gui::AnyElement> out;
  if (!menus_.row_menu) return out;
  const sidebar::RowMenuRequest menu = *menus_.row_menu;
  const sidebar::MenuKind kind = sidebar::menu_kind(library_.listing, menu);
  if (kind == sidebar::MenuKind::None) return out;
  // The document menu's labels; the menu widens for the longest.
  const store::Entry* e = kind == sidebar::MenuKind::Document ? library_.entry(menu.id) : nullptr;
  // `e` is null for the other kinds and for an id the library has no entry for; both flags are
  // then false and the labels offer to add.
  const bool pinned = e && e->meta.pinned;
  const bool starred = e && e->meta.starred != 0;
  // Held as locals because `menu_width` takes views of them, and the rows are then built from the
  // same strings that were measured. The \004 puts a context before the message, in the gettext
  // manner, so this short word can be translated for the menu apart from its other uses.
  const std::string l_window(settings::localize("在新窗口中打开")), l_copy(settings::localize("创建副本")),
      l_move(settings::localize("移动到")), l_pin(settings::localize(pinned ? "从“置顶”移除" : "添加到“置顶”")),
      l_star(starred ? localized("取消收藏") : localized("row menu\004收藏")),
      l_download(settings::localize("下载")), l_rename(settings::localize("重命名")), l_delete(settings::localize("删除"));
  // Only the document menu is measured. The other kinds hand the constant to the placement and set
  // their own widths where they are built.
  const float doc_width = kind == sidebar::MenuKind::Document
                              ? menu_width(cx.app(), sidebar::ROW_MENU_WIDTH,
                                           {l_window, l_copy, l_move, l_pin, l_star, l_download, l_rename, l_delete})
                              : sidebar::ROW_MENU_WIDTH;
  const sidebar::Placement place = sidebar::place_row_menu(kind, menu, viewport_height, doc_width);
  const std::string id = menu.id;
  // Turns a plain handler into a click listener. The listener owns `f`, as it runs long after this
  // function's locals are gone.
  auto on = [&](Handler f) {
    return cx.listener([f = std::move(f)](Workspace& ws, const gui::ClickEvent&, gui::Window& w, Cx& c) { f(ws, w, c); });
  };
  // `keep_sub` is for the document menu, whose sub-menu is a separate layer: a press there counts
  // as outside this surface and would otherwise close both before the click arrived.
  auto close_on_press_out = [&](gui::Div surface, bool keep_sub) {
    return std::move(surface).on_mouse_down_out(
        cx.listener([keep_sub](Workspace& ws, const gui::MouseDownEvent& e, gui::Window&, Cx& c) {
          // The rectangle is read at the time of the press, not when the listener is made, because
          // it is filled in only once the sub-menu has been laid out. Empty means no sub-menu, and
          // the press closes the menu.
          if (keep_sub && *ws.menus_.row_sub_rect) {
            const gui::Bounds r = **ws.menus_.row_sub_rect;
            const gui::Point p = e.position;
            // Edges count as inside: a sub-menu at (300, 200) of 160 by 120 keeps presses from x
            // 300 to 460 and y 200 to 320.
            if (p.x >= r.origin.x && p.x <= r.origin.x + r.size.w && p.y >= r.origin.y && p.y <= r.origin.y + r.size.h)
              return;
          }
          // Dropping the request closes the sub-menu too, as `download_open` lives in it.
          ws.menus_.row_menu.reset();
          c.notify();
        }));
  };
  const gui::Hsla ink_colour = theme::ink();

  if (kind == sidebar::MenuKind::Batch) {
    const size_t count = sidebar_.batch ? sidebar_.batch->size() : 0;
    gui::Div m = ui::popover().id("batch-menu").occlude().w(px(180)).py(6).px_(5).flex_col();
    m = std::move(m).child(gui::div()
                               .h(px(32))
                               .flex_row()
                               .items_center()
                               .px_(8)
                               .text_size(12)
                               .text_color(colors::text_hint())
                               .child(settings::filled("已选 {} 项", {std::to_string(count)})));
    m = std::move(m)
            .child(item("bm-copy", "copy", settings::label("创建副本"), ink_colour, icon_colour())
                       .on_click(on([](Workspace& ws, gui::Window& w, Cx& c) {
                         WorkspaceHost h(ws, w, c);
                         sidebar::batch_copy(h);
                       })))
            .child(item("bm-move", "folder-input", settings::label("移动到"), ink_colour, icon_colour())
                       .on_click(on([](Workspace& ws, gui::Window& w, Cx& c) {
                         WorkspaceHost h(ws, w, c);
                         // The checked rows are read at the click, not at the render, and with
                         // none checked nothing opens.
                         std::vector<std::string> ids = sidebar::checked(h);
                         if (!ids.empty()) ws.open_move(std::move(ids), w, c);
                       })))
            .child(item("bm-delete", "bin", settings::label("删除"), ink_colour, icon_colour())
                       .on_click(on([](Workspace& ws, gui::Window& w, Cx& c) {
                         WorkspaceHost h(ws, w, c);
                         sidebar::ask_batch_delete(h);
                       })));
    out.push_back(layer(gui::AnyElement(close_on_press_out(std::move(m), false)), place.at, place.corner));
    return out;
  }

  if (kind == sidebar::MenuKind::Folder || kind == sidebar::MenuKind::Local) {
    const bool folder = kind == sidebar::MenuKind::Folder;
    gui::Div m = ui::popover()
                     .occlude()
                     .w(px(folder ? 190 : 200))
                     .child(folder ? folder_row_menu(id, cx) : local_row_menu(id, cx));
    out.push_back(layer(gui::AnyElement(std::move(m)), place.at, place.corner));
    return out;
  }

  // The document row menu.
  *menus_.row_sub_rect = std::nullopt;
  // Entering the download row opens the sub-menu and entering another row closes it. Leaving a row
  // does nothing, so the pointer can cross to the sub-menu without losing it.
  auto hover = [&](bool download) {
    return cx.listener([download](Workspace& ws, const bool& over, gui::Window&, Cx& c) {
      // The request may have been dropped since the render, and an unchanged state needs no
      // redraw.
      if (!over || !ws.menus_.row_menu || ws.menus_.row_menu->download_open == download) return;
      ws.menus_.row_menu->download_open = download;
      c.notify();
    });
  };
  auto row = [&](gui::ElementId rid, std::string_view icon_name, std::string label, bool download, Handler run,
                 bool danger = false) {
    const gui::Hsla colour = danger ? colors::text_danger() : ink_colour;
    gui::Div r = item(std::move(rid), icon_name, std::move(label), colour, danger ? colour : icon_colour())
                     .on_hover(hover(download));
    // The download row passes no handler: it answers to hover alone.
    if (run) r = std::move(r).on_click(on(std::move(run)));
    return r;
  };
  // The chevron follows the label; `menu_width` counts its 10 px and the gap before it for the
  // whole menu.
  gui::Div download = row("rm-download", "export", l_download, true, nullptr)
                          .child(icon("chevron-right", icon_colour(), 10));
  // Keeps the row marked while the pointer is over in the sub-menu.
  if (menu.download_open) download = std::move(download).bg(black_a(0.045f));
  gui::Div m = ui::popover()
                   .id("row-menu")
                   .occlude()
                   .w(px(doc_width))
                   .py(6)
                   .px_(5)
                   .flex_col()
                   .child(row("rm-window", "copy", l_window, false,
                              [id](Workspace& ws, gui::Window&, Cx& c) {
                                // The menu closes first and the document opens once this update is
                                // over. `id` is the lambda's own copy, so dropping the request
                                // does not take it away.
                                ws.menus_.row_menu.reset();
                                c.notify();
                                c.app().defer([id](gui::App& a) { quick_note::open_document(id, a); });
                              }))
                   .child(row("rm-copy", "copy", l_copy, false,
                              [id](Workspace& ws, gui::Window& w, Cx& c) { ws.duplicate_doc(id, w, c); }))
                   .child(row("rm-move", "folder-input", l_move, false,
                              [id](Workspace& ws, gui::Window& w, Cx& c) { ws.open_move({id}, w, c); }))
                   .child(row("rm-pin", pinned ? "pin-off" : "pin", l_pin, false,
                              [id](Workspace& ws, gui::Window&, Cx& c) { ws.toggle_pin(id, c); }))
                   .child(row("rm-star", starred ? "star-off" : "star", l_star, false,
                              [id](Workspace& ws, gui::Window&, Cx& c) { ws.toggle_star(id, c); }))
                   .child(divider())
                   .child(std::move(download))
                   .child(row("rm-rename", "square-pen", l_rename, false,
                              [id](Workspace& ws, gui::Window& w, Cx& c) { ws.start_rename(id, w, c); }))
                   .child(divider())
                   .child(row(
                       "rm-del", "bin", l_delete, false,
                       [id](Workspace& ws, gui::Window&, Cx& c) { ws.ask_delete(id, c); }, true));
  out.push_back(layer(gui::AnyElement(close_on_press_out(std::move(m), true)), place.at, place.corner));
  if (menu.download_open && place.sub) {
    // The same cell the press listener reads. It was emptied at the start of this render, so a
    // closed sub-menu leaves no old rectangle behind to swallow presses.
    auto cell = menus_.row_sub_rect;
    gui::Div sub =
        download_menu("rm", id, cx)
            // Over the border too: a press on the sub-menu's edge belongs to it.
            .child(gui::canvas([cell](gui::Bounds b, gui::Window&, gui::App&) { *cell = b; },
                               [](gui::Bounds, gui::Window&, gui::App&) {})
                       .absolute()
                       .inset(px(-1)));
    out.push_back(layer(gui::AnyElement(std::move(sub)), *place.sub, gui::Corner::TopLeft));
  }
  (void)window;
  return out;
}

}  // namespace app
