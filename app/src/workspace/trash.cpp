// The trash page, its row menu and the three operations its confirmations lead to.
#include <algorithm>

#include "anchored.h"
#include "base/localize.h"
#include "library/tree.h"
#include "sidebar/search.h"
#include "store/clock.h"
#include "themes/colors.h"
#include "themes/theme.h"
#include "trash/chrome.h"
#include "ui/buttons.h"
#include "ui/chrome.h"
#include "ui/tip.h"
#include "workspace/sidebar_host.h"

namespace app {

using gui::px;
using namespace sidebar::chrome;

namespace {



// Emptying the trash left entries it refused: how many, and why the first stayed.
std::string trash_left_message(std::size_t left, const std::string& why) {
  // The Chinese text is the same for one entry and for several; the "one" prefix with \004 makes
  // the singular a key of its own, so that a translation can word it differently. The placeholders
  // are filled in order: with 1 and a reason the first key is used, with 2 or more the second.
  return settings::filled(left == 1 ? "one\004回收站中有 {} 项未能删除：{}" : "回收站中有 {} 项未能删除：{}",
                          {std::to_string(left), why});
}

// The width is left to the caller, which chains it on the returned cell: the title stretches, the
// other two are fixed.
gui::Div header_cell(std::string_view label) {
  return gui::div().pl(20).text_size(13).line_height(24).text_color(colors::text_faint()).whitespace_nowrap().child(
      settings::label(label));
}

}  // namespace

// Builds the page from library_.trash as the last library operation left it; nothing is read from
// the store here. With no rows it returns early, with the header and a placeholder in place of the
// columns and the list.
gui::AnyElement Workspace::render_trash(gui::Window& window, Cx& cx) {
  WorkspaceHost host(*this, window, cx);
  gui::Div header = trash::page_header(host.sidebar_shown(), sidebar::show_sidebar(host), "回收站", 26);
  // Offered only while there are rows, so the question about emptying is not asked of an empty
  // trash.
  if (!library_.trash.empty()) {
    header = std::move(header).child(
        ui::no_drag(gui::div()
                        .id("trash-empty")
                        .flex_none()
                        .mr(8)
                        .h(px(28))
                        .px_(10)
                        .flex_row()
                        .items_center()
                        .gap(6)
                        .rounded(9)
                        .cursor_pointer()
                        .hover([](gui::StyleRefinement& s) { s.bg(black_a(0.045f)); })
                        .active([](gui::StyleRefinement& s) { s.bg(black_a(0.09f)); })
                        .text_size(13)
                        .line_height(20)
                        .text_color(theme::ink())
                        .child(icon("bin", icon_colour(), 14))
                        .child(gui::div().whitespace_nowrap().child(settings::label("清空回收站"))))
            .on_click(cx.listener([](Workspace& ws, const gui::ClickEvent&, gui::Window&, Cx& c) {
              // Nothing is deleted by the click: it closes the menus and raises the question.
              // EmptyTrash carries no ids; empty_trash() collects them from the rows when it runs.
              ws.menus_.trash_menu.reset();
              ws.menus_.row_menu.reset();
              ws.menus_.confirm = Confirm{Confirm::EmptyTrash{}};
              c.notify();
            })));
  }
  // The click needs nothing of the workspace, so it is a plain callback that dispatches the search
  // action instead of a listener.
  gui::Div search = ui::no_drag(ui::header_icon("trash-search", "search"))
                        .on_click([](const gui::ClickEvent&, gui::Window& w, gui::App&) {
                          w.dispatch_action(gui::action("workspace::FocusSearch"));
                        });
  header = std::move(header).child(
      ui::tip_label(std::move(search), settings::label("搜索(Ctrl + J)"), ui::TipPlacement::Below));

  gui::Div page = gui::div().id("trash-page").flex_1().min_w(px(0)).h_full().flex_col().child(std::move(header));
  if (library_.trash.empty()) {
    return gui::AnyElement(std::move(page).child(trash::empty_state("illus/empty-trash.svg", "回收站暂无内容")));
  }
  // These widths are repeated in the cells of each row below and have to change together with
  // them, as does the 24 px inset, a margin here and padding on the list. On a page 900 px wide,
  // 852 remain inside the insets; the fixed columns take 168 + 168 + 48 = 384 and the title gets
  // 468.
  gui::Div columns = gui::div()
                         .flex_none()
                         .h(px(33))
                         .mx(24)
                         .flex_row()
                         .items_center()
                         .border_b(1)
                         .border_color(black_a(0.045f))
                         .child(header_cell("标题").flex_1().flex_basis(px(0)).min_w(px(0)))
                         .child(header_cell("位置").w(px(168)).flex_none())
                         .child(header_cell("剩余时间").w(px(168)).flex_none())
                         .child(gui::div().w(px(48)).flex_none());
  // Read once before the loop, so that the remaining times of all rows are counted from the same
  // instant.
  const uint64_t now = store::now();
  // The zero minimum height lets the list shrink below the height of its rows and scroll; without
  // it the rows would push the list past the page's bottom.
  gui::Div list = gui::div().id("trash-list").flex_1().min_h(px(0)).overflow_y_scroll().px_(24).pb(24).flex_col();
  for (size_t i = 0; i < library_.trash.size(); ++i) {
    const store::TrashEntry& t = library_.trash[i];
    // True for the row whose menu is up, whether the dots or a right click opened it; it keeps the
    // highlight while the pointer is over the menu.
    const bool open = menus_.trash_menu && menus_.trash_menu->id == t.id;
    // The folder test comes first, so a folder shows the folder icon even when it has an icon of
    // its own. A document without an icon, or with an empty one, gets the plain document icon;
    // otherwise the icon is drawn as text.
    gui::Div icon_box = t.folder                      ? search::doc_icon_named("folder")
                        : !t.icon || t.icon->empty() ? search::doc_icon_named("doc")
                            : gui::div()
                                  .size(px(24))
                                  .flex_none()
                                  .mr(10)
                                  .flex_row()
                                  .items_center()
                                  .justify_center()
                                  .text_size(18)
                                  .child(*t.icon);
    // Starts as the top level's name and is replaced only when the entry has a parent that
    // library_ still finds. A parent that is gone leaves the name as it is, in line with the
    // restore message about documents whose old place no longer exists.
    std::string place(settings::localize("我的文档"));
    if (t.parent) {
      if (const store::Entry* p = library_.entry(*t.parent)) place = settings::display_title(p->title);
    }
    // The handlers of a row hold a copy of its id, not a reference to `t`: library_.trash is
    // replaced as a whole after a restore or a purge, while the handlers outlive this loop.
    gui::Div more = gui::div()
                        .id("trash-more-" + t.id)
                        .size(px(24))
                        .flex_none()
                        .flex_row()
                        .items_center()
                        .justify_center()
                        .cursor_pointer()
                        .rounded(6)
                        .hover([](gui::StyleRefinement& s) { s.bg(black_a(0.06f)); })
                        .child(icon("ellipsis", icon_colour(), 16))
                        .on_click(cx.listener([id = t.id](Workspace& ws, const gui::ClickEvent& e, gui::Window& w, Cx& c) {
                          w.stop_propagation();
                          // The dots sit at the right end of the row, so the menu hangs from its
                          // top right corner and opens leftwards, into the page.
                          ws.menus_.trash_menu = trash::TrashMenu{id, e.up.position, true};
                          c.notify();
                        }));
    if (open) more = std::move(more).bg(black_a(0.06f));
    gui::Div row =
        gui::div()
            .id("trash-row-" + t.id)
            .flex_none()
            .h(px(56))
            .flex_row()
            .items_center()
            .hover([](gui::StyleRefinement& s) { ui::row_hover(s); })
            .on_mouse_down(gui::MouseButton::Right,
                           cx.listener([id = t.id](Workspace& ws, const gui::MouseDownEvent& e, gui::Window&, Cx& c) {
                             // A right click can fall anywhere on the row: the menu's top left
                             // corner goes to the pointer.
                             ws.menus_.trash_menu = trash::TrashMenu{id, e.position, false};
                             c.notify();
                           }))
            .child(gui::div()
                       .flex_1()
                       .flex_basis(px(0))
                       .min_w(px(0))
                       .pl(24)
                       .flex_row()
                       .items_center()
                       .child(std::move(icon_box))
                       .child(gui::div().min_w(px(0)).text_size(15).line_height(22).truncate().child(
                           settings::display_title(t.title))))
            .child(gui::div()
                       .w(px(168))
                       .flex_none()
                       .pl(16)
                       .flex_row()
                       .items_center()
                       .gap(4)
                       .child(icon("library", icon_colour(), 16))
                       .child(gui::div()
                                  .min_w(px(0))
                                  .text_size(13)
                                  .text_color(colors::text_secondary())
                                  .truncate()
                                  .child(std::move(place))))
            .child(gui::div()
                       .w(px(168))
                       .flex_none()
                       .pl(20)
                       .text_size(13)
                       .text_color(colors::text_secondary())
                       .whitespace_nowrap()
                       .child(trash::remaining(t.deleted, now)))
            .child(gui::div().w(px(48)).flex_none().flex_row().justify_end().pr(12).child(std::move(more)));
    // The first row has no line of its own, as the column heading's bottom border is already above
    // it: three rows draw two lines.
    if (i > 0) row = std::move(row).border_t(1).border_color(black_a(0.045f));
    // Has to follow the divider step, whose colour it overrides. The border keeps its 1 px width
    // and only turns transparent, so the row's content does not shift when the menu opens.
    if (open) row = std::move(row).bg(black_a(0.045f)).border_color(gui::transparent_black()).rounded(6);
    list = std::move(list).child(std::move(row));
  }
  return gui::AnyElement(std::move(page).child(std::move(columns)).child(std::move(list)));
}

// Gives nothing unless a menu is set and the trash page is in view, so a menu state left over from
// that page is not drawn on another. Both items only raise a confirmation; the library is not
// touched from here.
std::optional<gui::AnyElement> Workspace::render_trash_menu(Cx& cx) {
  if (!menus_.trash_menu || pages_.view != View::Trash) return std::nullopt;
  // The items are temporaries of the loop below, so the click handler copies the one field it
  // needs, `restore`. The texts are literals and outlast them.
  struct Item {
    const char* id;
    const char* icon;
    const char* label;
    gui::Hsla colour;
    bool restore;
  };
  gui::Div menu =
      ui::popover()
          .id("trash-menu")
          .occlude()
          .min_w(px(160))
          .py(6)
          .flex_col()
          .on_mouse_down_out(cx.listener([](Workspace& ws, const gui::MouseDownEvent&, gui::Window&, Cx& c) {
            ws.menus_.trash_menu.reset();
            c.notify();
          }));
  for (const Item& it : {Item{"tm-restore", "restore", "恢复", theme::ink(), true},
                         Item{"tm-purge", "bin", "彻底删除", colors::text_danger(), false}}) {
    const gui::Hsla colour = it.colour;
    menu = std::move(menu).child(
        ui::menu_row(it.id, "trash-menu")
            .text_color(colour)
            .child(icon(it.icon, colour, 16))
            .child(ui::menu_label(settings::localize(it.label)))
            .on_click(cx.listener([restore = it.restore](Workspace& ws, const gui::ClickEvent&, gui::Window&, Cx& c) {
              // The menu may have been closed between the frame that drew this row and the click.
              if (!ws.menus_.trash_menu) return;
              // The id is moved out before the reset, which destroys the menu state holding it.
              std::string id = std::move(ws.menus_.trash_menu->id);
              ws.menus_.trash_menu.reset();
              if (restore)
                ws.menus_.confirm.emplace(Confirm{Confirm::Restore{std::move(id)}});
              else
                ws.menus_.confirm.emplace(Confirm{Confirm::Purge{std::move(id)}});
              c.notify();
            })));
  }
  // The position is where the pointer was at the opening click; near an edge the menu is pushed
  // back to stay 8 px inside the window.
  return gui::AnyElement(gui::anchored().occlude()
                             .position(menus_.trash_menu->at)
                             .anchor(menus_.trash_menu->top_right ? gui::Corner::TopRight : gui::Corner::TopLeft)
                             .fit(gui::AnchoredFit::SnapToWindow)
                             .snap_margin(8)
                             .child(std::move(menu)));
}

// Works in two steps: the first lambda uses only the store's writer and gathers its results in
// Outcome, the lambda it returns then puts them into the workspace. Keep workspace state out of
// the first and store reads out of the second.
void Workspace::restore_doc(const std::string& id, gui::Window& window, Cx& cx) {
  // True means the call was put off: the whole method runs again later, with its own copy of the
  // id, since the caller's reference may be gone by then.
  if (wait_for_library([id](Workspace& ws, gui::Window& w, Cx& c) { ws.restore_doc(id, w, c); }, cx)) return;
  struct Outcome {
    // A value of true means that some documents went to the top level because their old place is
    // gone; a failure is the error state, not false. The initial false is overwritten by the
    // restore.
    store::Result<bool> restored = false;
    std::vector<store::file_history::FileDelta> deltas;
    std::vector<store::Entry> fresh;
    std::vector<store::TrashEntry> trash;
  };
  // The documents come back as a group; the listing after it is read there too.
  run_library_op("正在恢复…", 0, true, {}, [id](store::Store& writer, std::atomic<size_t>&) -> LibraryApply {
    auto out = std::make_shared<Outcome>();
    // Recording has to start before the restore and is taken before the lists are read, so the
    // deltas hold what the restore changed in the files.
    auto recorder = writer.track_file_changes();
    out->restored = writer.restore(id);
    out->deltas = store::file_history::FileChanges::take(std::move(recorder));
    // Both lists are read whether or not the restore succeeded, so the window ends up showing what
    // the store holds either way.
    out->fresh = writer.list();
    tree::sort_newest_first(out->fresh);
    out->trash = writer.list_trash();
    return [out](Workspace& ws, gui::Window&, Cx& c) {
      if (!out->restored) {
        const std::string text =
            settings::filled("恢复失败：{}", {settings::diagnostic(out->restored.message())});
        ws.show_toast_kind(ui::ToastKind::Error, text, c);
        ws.saving_.save_status = SaveStatus::failed(text);
      } else {
        ws.show_toast_kind(ui::ToastKind::Success,
                           settings::localize(out->restored.value()
                                                  ? "恢复成功。部分文档由于原位置不存在，已恢复到“我的文档”"
                                                  : "恢复成功"),
                           c);
      }
      // Newer than a first listing still being read.
      ws.library_.listing_task = gui::Task();
      ws.library_.listing_pending = false;
      ws.library_.listing = std::move(out->fresh);
      // The rows are replaced as a whole, so the revision moves; sort() then replays pending drag
      // moves on the new rows and orders them again if needed.
      ++ws.sidebar_.sidebar_drag.listing_revision;
      ws.sort();
      ws.sync_sub_pages(c.app());
      ws.library_.trash = std::move(out->trash);
      // Comes after the result's toast on purpose of order: a store warning replaces that toast
      // and also marks the save status as failed, even after a successful restore.
      ws.show_store_warnings(c);
      ws.library_.push_file_record(std::move(out->deltas), settings::localized("恢复"));
      c.notify();
    };
  }, window, cx);
}

// Same two steps as restore_doc, but without a recorder or a file record, so the purge leaves no
// entry in the file history. Only the trash list is read again, not the listing.
void Workspace::purge_doc(const std::string& id, gui::Window& window, Cx& cx) {
  if (wait_for_library([id](Workspace& ws, gui::Window& w, Cx& c) { ws.purge_doc(id, w, c); }, cx)) return;
  struct Outcome {
    store::Status purged;
    std::vector<store::TrashEntry> trash;
  };
  run_library_op("正在彻底删除…", 0, false, {}, [id](store::Store& writer, std::atomic<size_t>&) -> LibraryApply {
    auto out = std::make_shared<Outcome>();
    out->purged = writer.purge(id);
    // Read after the purge, and after a failed one too, so an entry that could not be deleted
    // stays on the page.
    out->trash = writer.list_trash();
    return [out](Workspace& ws, gui::Window&, Cx& c) {
      if (!out->purged) {
        const std::string text =
            settings::filled("删除失败：{}", {settings::diagnostic(out->purged.message())});
        ws.saving_.save_status = SaveStatus::failed(text);
        // Seen from the trash page too, where no top bar shows the status.
        ws.show_toast_kind(ui::ToastKind::Error, text, c);
      } else {
        ws.show_toast_kind(ui::ToastKind::Success, settings::localize("已彻底删除"), c);
      }
      ws.library_.trash = std::move(out->trash);
      ws.show_store_warnings(c);
      c.notify();
    };
  }, window, cx);
}

// Kept apart from purge_trash so that the ids are fixed before any waiting: a put-off call repeats
// purge_trash with the same ids and does not read library_.trash again.
void Workspace::empty_trash(gui::Window& window, Cx& cx) {
  // Exactly the rows the question counted: nothing trashed since the page was read goes too,
  // also when the purge waits for other library work first.
  std::vector<std::string> ids;
  for (const store::TrashEntry& t : library_.trash) ids.push_back(t.id);
  purge_trash(std::move(ids), window, cx);
}

void Workspace::purge_trash(std::vector<std::string> ids, gui::Window& window, Cx& cx) {
  // The ids are copied into the retry, not moved, because this call still needs them when there is
  // nothing to wait for.
  if (wait_for_library([ids](Workspace& ws, gui::Window& w, Cx& c) { ws.purge_trash(ids, w, c); }, cx)) return;
  struct Outcome {
    store::Result<store::EmptiedTrash> emptied;
    std::vector<store::TrashEntry> trash;
  };
  // Taken before the ids are moved into the work below; it serves both as the operation's total
  // and as the final value of its counter.
  const size_t total = ids.size();
  run_library_op("正在清空回收站…", total, false, {},
                 [ids = std::move(ids), total](store::Store& writer, std::atomic<size_t>& done) -> LibraryApply {
                   // One lock for the whole purge: the count moves once, at its end.
                   auto out = std::make_shared<Outcome>(Outcome{writer.empty_trash(ids), {}});
                   // With 40 ids the counter goes from 0 straight to 40, also when the purge
                   // fails. Relaxed order is enough for a bare number: the results travel in
                   // `out`, not through it.
                   done.store(total, std::memory_order_relaxed);
                   out->trash = writer.list_trash();
                   return [out](Workspace& ws, gui::Window&, Cx& c) {
                     const auto& emptied = out->emptied;
                     // Three endings: the purge failed as a whole, it ran but refused some
                     // entries, or it removed all it was asked to. `left` can be read only once
                     // the first is ruled out.
                     if (!emptied) {
                       const std::string text = settings::filled("删除失败：{}", {settings::diagnostic(emptied.message())});
                       ws.saving_.save_status = SaveStatus::failed(text);
                       ws.show_toast_kind(ui::ToastKind::Error, text, c);
                     } else if (!emptied->left.empty()) {
                       // What could go went; the rest is named with the first reason.
                       const std::string text = trash_left_message(
                           emptied->left.size(), settings::diagnostic(emptied->left.front().reason));
                       ws.saving_.save_status = SaveStatus::failed(text);
                       ws.show_toast_kind(ui::ToastKind::Error, text, c);
                     } else {
                       ws.show_toast_kind(ui::ToastKind::Success, settings::localize("已清空回收站"), c);
                     }
                     // Replaced in all three endings. If 2 of 5 entries were refused, the message
                     // counts 2 and the page lists those, along with anything trashed since the
                     // ids were collected.
                     ws.library_.trash = std::move(out->trash);
                     ws.show_store_warnings(c);
                     c.notify();
                   };
                 },
                 window, cx);
}

}  // namespace app
