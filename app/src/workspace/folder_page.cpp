// A folder's page: the crumb trail with the header's buttons above the folder's entries; the
// row menu of a folder and the small menu that creates a document or a folder.
#include <numeric>

#include "anchored.h"
#include "base/localize.h"
#include "export/view.h"
#include "home/page.h"
#include "library/tree.h"
#include "shortcuts/shortcuts.h"
#include "themes/colors.h"
#include "themes/theme.h"
#include "themes/tovik_theme.h"
#include "trash/chrome.h"
#include "ui/buttons.h"
#include "ui/chrome.h"
#include "workspace/sidebar_host.h"
#include "workspace/transfer_host.h"
#include "workspace/workspace.h"

namespace app {

namespace {

using gui::px;

using settings::localized;
using settings::pick;

// Does not shrink, so that a narrow header takes its room from the names and not from the arrows
// between them.
gui::AnyElement crumb_separator() {
  return gui::AnyElement(gui::div().flex_none().mx(4).flex().items_center().child(
      ui::icon("chevron-right", theme::Theme::icon(), 12)));
}

}  // namespace

// Builds the page anew for each render: the trail first, then the header around it, then the body.
// Click handlers keep their own copy of the folder's id, as they run long after the locals here
// are gone.
gui::AnyElement Workspace::render_folder(gui::Window& window, Cx& cx) {
  const std::string folder = library_.open_folder.value_or("");
  // The folder may have no row in the listing; the page is drawn all the same, under a general
  // title.
  const store::Entry* row = library_.entry(folder);
  const std::string title = row ? settings::display_title(row->title) : localized("文件夹");

  // The crumb trail: the root, the ancestors (the middle ones folded into "…"), the folder.
  // Names are cut only when the trail does not fit, the ancestors' first: they give up their
  // room long before the folder's own name does.
  auto crumb_el = [&](const std::string& key, std::string label) {
    // A short name is never cut; a longer one keeps its first letters.
    const bool short_name = label.size() <= 3;
    // The length is counted in bytes, so in UTF-8 "abc" is still short and so is a single Chinese
    // character, while "我的文档" with its 12 bytes may shrink. A shrink factor of 1000 lets the
    // longer names absorb nearly all of the missing width, down to 40 each.
    return gui::div()
        .id("folder-crumb-" + key)
        .flex_shrink(short_name ? 0.f : 1000.f)
        .min_w(px(short_name ? 0.f : 40.f))
        .truncate()
        .px_(4)
        .rounded(6)
        .cursor_pointer()
        .text_color(colors::text_secondary())
        .whitespace_nowrap()
        .hover([](gui::StyleRefinement& s) { s.bg(ui::black_a(0.045f)); })
        .child(std::move(label));
  };
  // As wide as its crumbs, at most the room the header leaves.
  auto trail = gui::div().id("folder-crumbs").flex_shrink().min_w(px(0)).flex().flex_row().items_center().text_size(17).line_height(24);
  trail = std::move(trail).child(crumb_el("home", localized("我的文档"))
                                     .on_click(cx.listener([](Workspace& ws, const gui::ClickEvent&, gui::Window&, Cx& c) {
                                       ws.show_view(View::Home, c);
                                     })));
  for (const Crumb& c : crumbs_of(tree::ancestors(library_.listing, folder))) {
    trail = std::move(trail).child(crumb_separator());
    // A crumb without an id stands for the folded ancestors. It leads nowhere, so it gets no click
    // handler, and its title is shown as the tooltip.
    if (!c.id) {
      trail = std::move(trail).child(gui::div()
                                         .id("folder-crumb-more")
                                         .flex_none()
                                         .px_(4)
                                         .text_color(colors::text_secondary())
                                         .child(std::string("…"))
                                         .tooltip(sidebar::chrome::tip_builder(c.title)));
      continue;
    }
    // The id is copied into the handler because the crumb itself lives only as long as this loop.
    trail = std::move(trail).child(
        crumb_el(*c.id, c.title).on_click(cx.listener([id = *c.id](Workspace& ws, const gui::ClickEvent&, gui::Window& w, Cx& cx2) {
          ws.try_open(id, w, cx2);
        })));
  }
  // The folder's own name has no click handler, being the page already shown. The minimum width of
  // 0 is what allows it to be cut at all once the ancestors have given up their room.
  trail = std::move(trail)
              .child(crumb_separator())
              .child(gui::div()
                         .id("folder-crumb-current")
                         .min_w(px(0))
                         .px_(4)
                         .font_weight(600)
                         .text_color(theme::ink())
                         .whitespace_nowrap()
                         .truncate()
                         .child(title));

  // The header with the import, new-folder, new-document buttons and the view switch.
  WorkspaceHost host(*this, window, cx);
  // Both hosts wrap this workspace, window and context for the views called below, and last only
  // for this render.
  TransferHost transfer_host(*this, window, cx);
  auto header = trash::page_header_with(host.sidebar_shown(), sidebar::show_sidebar(host),
                                        gui::AnyElement(std::move(trail)), 26);
  // The folder's id goes along so that the import is aimed at this folder.
  header = std::move(header).child(gui::div().flex_none().mr(4).child(transfer::import_button(transfer_host, "folder-import", folder)));
  header = std::move(header).child(sidebar::chrome::tip(
      ui::header_icon("folder-new-folder", "folder-plus")
          .on_click(cx.listener([folder](Workspace& ws, const gui::ClickEvent&, gui::Window& w, Cx& c) {
            ws.new_folder(folder, w, c);
          })),
      "新建文件夹"));
  // The "+" opens the create menu under itself (a second click closes it).
  gui::Div plus =
      ui::header_icon("folder-new-doc", "plus")
          .mr(4)
          .relative()
          .child(gui::canvas([cell = menus_.create_anchor](gui::Bounds b, gui::Window&, gui::App&) { *cell = b; },
                             [](gui::Bounds, gui::Window&, gui::App&) {})
                     .absolute()
                     .inset(px(0)))
          .on_click(cx.listener([folder](Workspace& ws, const gui::ClickEvent& e, gui::Window&, Cx& c) {
            // This depends on the menu's outside-press handler, which leaves a press on this
            // button alone. If that press cleared create_menu, the click that follows it would
            // find no menu and open it again.
            if (ws.menus_.create_menu) {
              ws.menus_.create_menu.reset();
              c.notify();
              return;
            }
            // With the button's rectangle known, the menu's top right corner goes 4 below the
            // button's bottom right one: for a right edge at 600 and a bottom at 40, the menu, 180
            // wide, spans 420 to 600 and starts at 44. Otherwise it opens where the mouse was
            // released.
            if (const auto& b = *ws.menus_.create_anchor)
              ws.open_create_menu(folder, {b->right(), b->bottom() + 4}, c, gui::Corner::TopRight);
            else
              ws.open_create_menu(folder, e.up.position, c);
          }));
  // Keeps the button tinted while its menu is open, not only under the pointer.
  if (menus_.create_menu) plus = std::move(plus).bg(ui::black_a(0.045f));
  header = std::move(header).child(
      sidebar::chrome::tip(std::move(plus), "新建文档", shortcuts::hint("workspace::NewDoc", "Ctrl + N")));
  header = std::move(header).child(gui::div().flex_none().mr(8).child(home::view_switch(host)));

  // The folder's entries, or the empty text.
  return gui::AnyElement(gui::div()
                             .id("folder-page")
                             .flex_1()
                             .min_w(px(0))
                             .h(gui::pct(100))
                             .flex()
                             .flex_col()
                             .child(std::move(header))
                             .child(home::render_folder_body(host, folder)));
}

// Builds the rows from one table, so a new command needs just one more entry there. Which folder
// it acts on is not in the table but is passed in at the click.
gui::AnyElement Workspace::folder_row_menu(const std::string& id, Cx& cx) {
  struct Item {
    const char* row;
    const char* icon;
    const char* chinese;
    void (*click)(Workspace&, const std::string&, gui::Window&, Cx&);
  };
  // Created once and shared by all folders. The functions capture nothing, which is what lets them
  // be stored as plain pointers; anything they need has to come in as an argument.
  static const Item items[] = {
      {"fr-new-doc", "doc", "新建文档",
       [](Workspace& ws, const std::string& id, gui::Window& w, Cx& c) {
         // The id stays valid after this reset, since it belongs to the row's click handler and
         // not to the menu state.
         ws.menus_.row_menu.reset();
         WorkspaceHost h(ws, w, c);
         h.new_child(id);
       }},
      {"fr-new-folder", "folder", "新建文件夹",
       [](Workspace& ws, const std::string& id, gui::Window& w, Cx& c) {
         ws.menus_.row_menu.reset();
         ws.new_folder(id, w, c);
       }},
      {"fr-rename", "square-pen", "重命名",
       [](Workspace& ws, const std::string& id, gui::Window& w, Cx& c) { ws.start_rename(id, w, c); }},
      {"fr-move", "folder-input", "移动到",
       [](Workspace& ws, const std::string& id, gui::Window& w, Cx& c) {
         WorkspaceHost h(ws, w, c);
         h.open_move({id});
       }},
      {"fr-delete", "bin", "删除",
       [](Workspace& ws, const std::string& id, gui::Window&, Cx& c) { ws.ask_delete(id, c); }},
  };
  auto menu = gui::div().id("folder-row-menu").py(6).flex().flex_col();
  for (const Item& it : items) {
    // The text is translated here and not in the static table, so each render uses the language in
    // force at that moment.
    menu = std::move(menu).child(
        ui::menu_row(it.row, "folder-row")
            .child(ui::icon(it.icon, theme::Theme::icon(), 16))
            .child(gui::div().flex_1().whitespace_nowrap().child(settings::localized(it.chinese)))
            .on_click(cx.listener([id, click = it.click](Workspace& ws, const gui::ClickEvent&, gui::Window& w, Cx& c) {
              click(ws, id, w, c);
              c.notify();
            })));
  }
  return gui::AnyElement(
      std::move(menu).on_mouse_down_out(cx.listener([](Workspace& ws, const gui::MouseDownEvent&, gui::Window&, Cx& c) {
        ws.menus_.row_menu.reset();
        c.notify();
      })));
}

// Only stores what to show; render_create_menu draws it on the next render. A menu that is already
// open is replaced. Without a target, a new document goes to the top level.
void Workspace::open_create_menu(std::optional<std::string> target, gui::Point at, Cx& cx, gui::Corner corner) {
  menus_.create_menu = CreateMenu{std::move(target), at, corner};
  cx.notify();
}

// Closes the menu itself, so its callers need not. The target is taken by value and therefore
// outlives the menu state it may have come from.
void Workspace::create_document(std::optional<std::string> target, gui::Window& window, Cx& cx) {
  menus_.create_menu.reset();
  if (target) {
    WorkspaceHost h(*this, window, cx);
    h.new_child(*target);
  } else {
    // Always the top level, also when a save failure makes it wait for a retry.
    new_root_doc(window, cx);
  }
  cx.notify();
}

// Returns nullopt while no menu is open. The position and corner come from open_create_menu, and
// both rows act on the target stored with them.
std::optional<gui::AnyElement> Workspace::render_create_menu(Cx& cx) {
  if (!menus_.create_menu) return std::nullopt;
  // Copied out of the state because the click handlers clear create_menu before the target is
  // used.
  const std::optional<std::string> target = menus_.create_menu->target;
  auto menu = ui::popover().id("create-items").occlude().w(px(180)).py(6).flex().flex_col();
  menu = std::move(menu).child(
      ui::menu_row("create-document", "create-row")
          .child(ui::icon("doc", theme::Theme::icon(), 16))
          .child(gui::div().flex_1().whitespace_nowrap().child(localized("新建文档")))
          .on_click(cx.listener([target](Workspace& ws, const gui::ClickEvent&, gui::Window& w, Cx& c) {
            ws.create_document(target, w, c);
          })));
  menu = std::move(menu).child(
      ui::menu_row("create-folder", "create-row")
          .child(ui::icon("folder", theme::Theme::icon(), 16))
          .child(gui::div().flex_1().whitespace_nowrap().child(localized("新建文件夹")))
          .on_click(cx.listener([target](Workspace& ws, const gui::ClickEvent&, gui::Window& w, Cx& c) {
            // Unlike create_document in the row above, new_folder is not relied on to close the
            // menu, so that happens here first.
            ws.menus_.create_menu.reset();
            ws.new_folder(target, w, c);
          })));
  // The button's rectangle remains stored after the folder page is left, which is why the view is
  // tested as well: on another page a press at the same spot closes the menu like any other press
  // outside it.
  menu = std::move(menu).on_mouse_down_out(cx.listener([](Workspace& ws, const gui::MouseDownEvent& e, gui::Window&, Cx& c) {
    // A press on the "+" that opened the menu is left to its click, which closes it.
    if (const auto& b = *ws.menus_.create_anchor; b && b->contains(e.position) && ws.pages_.view == View::Folder)
      return;
    ws.menus_.create_menu.reset();
    c.notify();
  }));
  return gui::AnyElement(gui::anchored().occlude()
                             .position(menus_.create_menu->at)
                             .anchor(menus_.create_menu->corner)
                             .fit(gui::AnchoredFit::SnapToWindow)
                             .snap_margin(8)
                             .child(std::move(menu)));
}

}  // namespace app
