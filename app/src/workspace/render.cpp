// The root view of a window, rebuilt every frame: per-frame upkeep, the sidebar, the page
// column with the page of the current view, and the layers above them; the document page
// with its top bar.
#include "base/localize.h"
#include "deferred.h"
#include "editor/media/doc_images.h"
#include "home/page.h"
#include "library/tree.h"
#include "menus.h"
#include "shortcuts/shortcuts.h"
#include "sidebar/view.h"
#include "themes/colors.h"
#include "themes/editor_theme.h"
#include "themes/theme.h"
#include "ui/buttons.h"
#include "ui/tip.h"
#include "workspace/native_header.h"
#include "workspace/settings_host.h"
#include "workspace/sidebar_host.h"
#include "workspace/transfer_host.h"

namespace app {

namespace {

using settings::localized;

// Writes the element's bounds into a cell while the frame is laid out.
gui::AnyElement record_bounds(std::shared_ptr<std::optional<gui::Bounds>> cell) {
  // Writes through the shared cell, so code outside the element tree can place a popover by it.
  // The canvas fills its parent, which must be positioned (`relative`) for the bounds to be the
  // parent's own. The cell is written during layout, after the tree was built: whoever reads it
  // while building gets the bounds of an earlier frame, or nothing before the first.
  return gui::canvas([cell](gui::Bounds b, gui::Window&, gui::App&) { *cell = b; },
                     [](gui::Bounds, gui::Window&, gui::App&) {})
      .absolute()
      .inset(gui::px(0));
}

gui::Div chevron() {
  return gui::div().mx(3).flex_none().flex_row().items_center().child(
      ui::icon("chevron-right", colors::text_secondary(), 12));
}

}  // namespace

// Besides building the tree this changes state: it moves the keyboard focus, records the drawn
// page and, through the top bar, clears the flags of the save message. The order matters: focus is
// settled before the key handling below looks at it, and the page is built before the layers that
// depend on those flags.
gui::AnyElement Workspace::render(gui::Window& window, Cx& cx) {
  gui::App& app = cx.app();
  // Pictures requested from here on count as drawn in this window's latest frame.
  editor::image::stamp_frame(window.id(), app.now());
  // A document that is open but not shown never keeps the keyboard.
  if (pages_.view != View::Document && pages_.editor && pages_.editor->read(app).focus_handle().is_focused(window))
    window.focus(windows_.focus_handle);
  // And one shown again after a page that stood in its place (settings, the trash, home) gets
  // it back, its caret where it was.
  const bool returned = pages_.view == View::Document && pages_.drawn != View::Document;
  // Set only after `returned` was worked out; set earlier, the two views would be equal and the
  // editor would never get the keyboard back.
  pages_.drawn = pages_.view;
  // `returned` holds for a single frame, so the focus is moved once and not seized again on each
  // redraw. An open search keeps the keyboard.
  if (returned && pages_.editor && !menus_.search_open) window.focus(pages_.editor->read(app).focus_handle());

  WorkspaceHost host(*this, window, cx);
  // Called on each frame with the width worked out from the shown flag, the stored width and the
  // window's width, so a toggle or a resize reaches the header in the frame that shows it.
  native_header::sync(window,
                      sidebar_width_for(sidebar_.sidebar_shown, sidebar_.sidebar_width, window.viewport_size().w));
  gui::Hsla root_bg = colors::window_root_bg();
  gui::Div root = gui::div()
                      .id("workspace")
                      .key_context("Workspace")
                      .track_focus(windows_.focus_handle)
                      .relative()
                      .size_full()
                      .flex_row()
                      .bg(theme::adapt(root_bg))
                      .font_family(".SystemUIFont")
                      .text_color(theme::ink())
                      .on_mouse_move([bind = host.binder()](const gui::MouseMoveEvent& e, gui::Window& w, gui::App& a) {
                        // The host built above lives only as long as this call, while the listener
                        // runs later. It therefore keeps a binder, which supplies a host for the
                        // window and app of the event.
                        bind(a, w, [&](sidebar::Host& h) { sidebar::root_mouse_move(h, e); });
                      })
                      .on_mouse_up(gui::MouseButton::Left,
                                   [bind = host.binder()](const gui::MouseUpEvent&, gui::Window& w, gui::App& a) {
                                     // Listened for on the root, like the moves, so a drag begun
                                     // in the sidebar can also end over the page column.
                                     bind(a, w, [&](sidebar::Host& h) { sidebar::root_mouse_up(h); });
                                   });

  // The builders take the root by value and give it back. Each step has to assign the result, or
  // the children added so far are lost.
  root = window_listeners(std::move(root), cx);
  // Keys that nothing else takes go to the shown document (see the key listener): its text
  // handler stands ready for them.
  if (keys_fall_to_editor(window, app) && !pages_.editor->read(app).reading()) {
    // `keys_fall_to_editor` must be false when there is no editor, since the condition
    // dereferences it right afterwards. A document open for reading gets no text handler. The
    // canvas draws nothing; it is there for its paint callback, and spans the root so that the
    // handler has bounds.
    root = std::move(root).child(
        gui::canvas([](gui::Bounds, gui::Window&, gui::App&) {},
                    [weak = pages_.editor->downgrade(), focus = pages_.editor->read(app).focus_handle()](
                        gui::Bounds b, gui::Window& w, gui::App&) {
                      // The handler is set again with each painted frame. It holds the editor
                      // weakly, so a tree left from an earlier frame doesn't keep a closed editor
                      // alive.
                      w.handle_input(focus, gui::entity_input_handler(weak), b);
                    })
            .absolute()
            .inset(gui::px(0)));
  }
  root = transfer_actions(std::move(root), cx);

  // Sidebar: the settings sidebar serves the trash and settings views.
  SettingsHost settings_host(*this, window, cx);
  // Here the shown flag is tested before the call; `render_sidebar` in the other branch decides
  // for itself and returns nothing when there is no sidebar to draw.
  if (pages_.view == View::Trash || pages_.view == View::Settings) {
    if (sidebar_.sidebar_shown) root = std::move(root).child(settings::render_settings_sidebar(settings_host));
  } else if (auto side = sidebar::render_sidebar(host)) {
    root = std::move(root).child(std::move(*side));
  }

  // Page column
  gui::Hsla page_bg = pages_.view == View::Document ? editor_theme::Theme::bg_body() : colors::surface_card();
  // A flex child doesn't shrink below the width of its content by default; the zero minimum lets a
  // long line or title give way instead of pushing the column out of the window.
  gui::Div note_column = gui::div().id("note").flex_1().h_full().min_w(gui::px(0)).flex_col().bg(page_bg);
  // The view has one value, so at most one of these pages is added, and the top bar, built inside
  // `document_page`, exists only in the document view.
  if (pages_.view == View::Document) note_column = std::move(note_column).child(document_page(window, cx));
  if (pages_.view == View::Settings)
    note_column = std::move(note_column).child(settings::render_settings(settings_host));
  if (pages_.view == View::Home) note_column = std::move(note_column).child(home::render_home(host));
  // The folder view without an open folder leaves the column empty rather than rendering a folder
  // that isn't there.
  if (pages_.view == View::Folder && library_.open_folder)
    note_column = std::move(note_column).child(render_folder(window, cx));
  if (pages_.view == View::Trash) note_column = std::move(note_column).child(render_trash(window, cx));
  // Pages without the menu button: F10 opens the menu under the top bar at the page's left edge.
  if (pages_.view != View::Document)
    note_column = std::move(note_column)
                      .relative()
                      .child(gui::AnyElement(gui::div()
                                                 .absolute()
                                                 .top(gui::px(0))
                                                 .left(gui::px(0))
                                                 .w(gui::px(0))
                                                 .h(gui::px(48))
                                                 .child(gui::menu_button_mark())));
  root = std::move(root).child(std::move(note_column));

  // Resize handle
  if (auto handle = sidebar::render_resize_handle(host)) root = std::move(root).child(std::move(*handle));

  // Layers, in the order that breaks ties between equal priorities.
  root = transfer_layers(std::move(root), *this, window, cx);
  // Added as it is, without a priority from here, like the mode, row and document menus below; the
  // other layers are wrapped in `deferred` with a number.
  if (auto menu = settings::render_theme_menu(settings_host)) root = std::move(root).child(std::move(*menu));
  if (auto menu = render_mode_menu(window, cx)) root = std::move(root).child(std::move(*menu));
  // A higher priority lies above a lower one: 2 for this menu and the full save message, 3 for
  // dialogs and the create and home menus, 4 for the resize overlay, 5 for what is being dragged.
  // Equal numbers go by the order of these lines, so moving one can change what covers what.
  if (auto menu = render_trash_menu(cx)) root = std::move(root).child(gui::deferred(std::move(*menu)).priority(2));
  if (auto dialog = render_move_dialog(window, cx))
    root = std::move(root).child(gui::deferred(std::move(*dialog)).priority(3));
  const gui::Size viewport = window.viewport_size();
  // The row menu may consist of several elements or none, hence the loop. It is given the window's
  // height, while the document menu below gets the width.
  for (gui::AnyElement& menu : render_row_menu(viewport.h, window, cx)) root = std::move(root).child(std::move(menu));
  for (gui::AnyElement& menu : render_doc_menu(viewport.w, window, cx)) root = std::move(root).child(std::move(menu));
  // Has to come after the page column: `top_bar` clears the hover and open flags once saving works
  // again, and this call reads them.
  if (auto full = render_status_full(viewport, cx)) root = std::move(root).child(gui::deferred(std::move(*full)).priority(2));
  if (auto dialog = render_search(window, cx)) root = std::move(root).child(gui::deferred(std::move(*dialog)).priority(3));
  if (auto mask = render_confirm(cx)) root = std::move(root).child(gui::deferred(std::move(*mask)).priority(3));
  if (auto overlay = sidebar::render_resize_overlay(host))
    root = std::move(root).child(gui::deferred(std::move(*overlay)).priority(4));
  if (auto menu = render_create_menu(cx)) root = std::move(root).child(gui::deferred(std::move(*menu)).priority(3));
  // Asked for in each view, with no test here; the home page's code returns nothing when it has no
  // menu open.
  if (auto menus = home::render_home_menus(host))
    root = std::move(root).child(gui::deferred(std::move(*menus)).priority(3));
  if (auto overlay = sidebar::render_drag_overlay(host))
    root = std::move(root).child(gui::deferred(std::move(*overlay)).priority(5));
  if (auto overlay = home::render_home_drag_overlay(host))
    root = std::move(root).child(gui::deferred(std::move(*overlay)).priority(5));
  // `text` is dereferenced, so a toast must be stored with its text set. When `toast_el` returns
  // nothing, the toast stays in `windows_` all the same; rendering doesn't clear it.
  if (windows_.toast) {
    const WindowToast& toast = *windows_.toast;
    if (auto el = ui::toast_el(toast.kind, *toast.text, toast.shown_at, window, toast.lasting, toast.action.get()))
      root = std::move(root).child(std::move(*el));
  }
  return gui::AnyElement(std::move(root));
}

// Without an editor the body column stays empty but keeps its place, so the top bar and its
// buttons remain usable.
gui::AnyElement Workspace::document_page(gui::Window& window, Cx& cx) {
  gui::Div body_column = gui::div().flex_1().h_full().min_w(gui::px(0)).flex_col();
  if (pages_.editor) body_column = std::move(body_column).child(gui::AnyElement(*pages_.editor));
  // The zero minimum height keeps the body to what is left under the top bar, however tall the
  // document is.
  gui::Div body = gui::div().flex_1().min_h(gui::px(0)).flex_row().child(std::move(body_column));
  // The shortcuts panel is a sibling of the editor's column, not a layer over it: the column gives
  // up the width the panel takes.
  if (menus_.shortcuts_open) body = std::move(body).child(render_shortcuts(cx));
  return gui::AnyElement(gui::div()
                             .flex_1()
                             .h_full()
                             .min_h(gui::px(0))
                             .flex_col()
                             .child(top_bar(window, cx))
                             .child(std::move(body)));
}

// Fills the bar from left to right: the sidebar and home buttons when the sidebar is hidden, the
// trail and title, a stretching gap, then the buttons. It also resets the state of the save
// message when no save has failed, so it is more than a pure builder.
gui::AnyElement Workspace::top_bar(gui::Window&, Cx& cx) {
  gui::App& app = cx.app();
  // The height of 48 is also that of the invisible menu mark `render` puts on the other pages, so
  // F10 opens the menu at the same level everywhere; change both together. With the sidebar hidden
  // the bar reaches the window's left edge, and its content then starts 92 px in instead of 18.
  gui::Div bar = ui::title_bar(gui::div()
                                   .id("top-bar")
                                   .h(gui::px(48))
                                   .flex_none()
                                   .flex_row()
                                   .items_center()
                                   .pr(8)
                                   .pl(sidebar_.sidebar_shown ? 18 : 92));
  if (!sidebar_.sidebar_shown) {
    std::string toggle_tip(localized("展开侧栏"));
    gui::Div open_sidebar = ui::no_drag(gui::div()
                                            .id("open-sidebar")
                                            .size(gui::px(28))
                                            .flex_none()
                                            .rounded(8)
                                            .mr(4)
                                            .flex_row()
                                            .items_center()
                                            .justify_center()
                                            .cursor_pointer()
                                            .hover([](gui::StyleRefinement& s) { s.bg(ui::black_a(0.045f)); })
                                            .child(ui::icon("panel-left-open", theme::Theme::icon(), 17)))
                                .on_click(cx.listener([](Workspace& ws, const gui::ClickEvent&, gui::Window&, Cx& c) {
                                  // The button is built only while the sidebar is hidden, so this
                                  // sets the flag instead of flipping it: a second click before
                                  // the next frame does no harm.
                                  ws.sidebar_.sidebar_shown = true;
                                  c.notify();
                                }));
    bar = std::move(bar).child(ui::tip_label(
        std::move(open_sidebar),
        ui::tip_text(toggle_tip, shortcuts::hint("workspace::ToggleSidebar", "Ctrl + ]")), ui::TipPlacement::Below));
    gui::Div home = ui::no_drag(gui::div()
                                    .id("header-home")
                                    .size(gui::px(28))
                                    .flex_none()
                                    .rounded(8)
                                    .flex_row()
                                    .items_center()
                                    .justify_center()
                                    .cursor_pointer()
                                    .hover([](gui::StyleRefinement& s) { s.bg(ui::black_a(0.045f)); })
                                    .active([](gui::StyleRefinement& s) { s.bg(ui::black_a(0.09f)); })
                                    .child(ui::icon("home", theme::Theme::icon(), 18)))
                        .on_click(cx.listener([](Workspace& ws, const gui::ClickEvent&, gui::Window&, Cx& c) {
                          ws.show_view(View::Home, c);
                        }));
    bar = std::move(bar)
              .child(ui::tip(std::move(home), "返回主页"))
              .child(gui::div().id("top-bar-divider").w(gui::px(1)).h(gui::px(18)).mx(12).flex_none().bg(ui::black_a(0.06f)));
  }

  // Location and title.
  gui::Div place = gui::div().flex_row().items_center().min_w(gui::px(0)).flex_shrink();
  if (library_.open_id) {
    std::vector<Crumb> crumbs = crumbs_of(tree::ancestors(library_.listing, *library_.open_id));
    // A document without ancestors gets no trail at all, so no stray chevron stands before its
    // title.
    if (!crumbs.empty()) {
      gui::Div trail = gui::div()
                           .id("crumbs")
                           .flex_row()
                           .items_center()
                           .flex_none()
                           .h(gui::px(20))
                           .text_size(13)
                           .line_height(20)
                           .text_color(colors::text_secondary());
      for (Crumb& c : crumbs) {
        // A crumb without an id isn't a single document that could be opened. It is drawn as "…",
        // takes no click, and its title serves as the tip.
        if (!c.id) {
          gui::Div more = ui::no_drag(gui::div()
                                          .id("crumb-more")
                                          .size(gui::px(20))
                                          .flex_none()
                                          .rounded(4)
                                          .flex_row()
                                          .items_center()
                                          .justify_center()
                                          .child(std::string("…")));
          trail = std::move(trail).child(ui::tip_label(std::move(more), c.title, ui::TipPlacement::Below));
        } else {
          // The document's id makes the element id unique within the trail, so hover and click
          // state stay with their own crumb. A long title is cut at 200 px in all, padding and
          // icon included.
          gui::Div crumb = ui::no_drag(gui::div()
                                           .id("crumb-" + *c.id)
                                           .min_w(gui::px(28))
                                           .max_w(gui::px(200))
                                           .px_(4)
                                           .rounded(4)
                                           .flex_row()
                                           .items_center()
                                           .cursor_pointer()
                                           .hover([](gui::StyleRefinement& s) { s.bg(ui::black_a(0.045f)); }));
          // An icon that is missing or an empty string gets no box, so the title doesn't start
          // behind a 24 px gap.
          if (c.icon && !c.icon->empty()) {
            crumb = std::move(crumb).child(
                gui::div().size(gui::px(20)).mr(4).flex_none().flex_row().items_center().justify_center().child(*c.icon));
          }
          // The title is moved out, as the list is local and each crumb is drawn once. The id is
          // copied into the listener, because the click comes long after the list is gone.
          crumb = std::move(crumb)
                      .child(gui::div().min_w(gui::px(0)).truncate().child(std::move(c.title)))
                      .on_click(cx.listener([id = *c.id](Workspace& ws, const gui::ClickEvent&, gui::Window& w, Cx& cc) {
                        ws.try_open(id, w, cc);
                      }));
          trail = std::move(trail).child(std::move(crumb));
        }
        // After the last crumb too, where it parts the trail from the document's title.
        trail = std::move(trail).child(chevron());
      }
      place = std::move(place).child(std::move(trail));
    }
  }
  // Taken from the editor's document and not from the listing, so the bar follows the title as it
  // is typed, before it is stored.
  std::string title =
      pages_.editor ? settings::display_title(pages_.editor->read(app).engine().document().title.plain_text()) : std::string();
  place = std::move(place).child(gui::div()
                                     .id("doc-title")
                                     .min_w(gui::px(0))
                                     .text_size(14)
                                     .line_height(20)
                                     .font_weight(600)
                                     .text_color(theme::ink())
                                     .truncate()
                                     .child(std::move(title)));
  if (saving_.save_status.is_failed()) {
    // The message is cut to 220 px, the same number being passed to `header_message`; keep the two
    // equal. Its bounds go into `status_anchor`, from which `render_status_full` places the whole
    // text.
    place = std::move(place).child(
        ui::no_drag(gui::div()
                        .id("save-failed")
                        .relative()
                        .ml(8)
                        .flex_shrink()
                        .min_w(gui::px(0))
                        .max_w(gui::px(220))
                        .text_size(12)
                        .line_height(18)
                        .text_color(colors::text_error())
                        .cursor_pointer()
                        .truncate()
                        .child(native_header::header_message(saving_.save_status.text, 220))
                        .child(record_bounds(menus_.status_anchor))
                        .on_hover(cx.listener([](Workspace& ws, const bool& over, gui::Window&, Cx& c) {
                          // Redraws only on a real change of the hover state, not on repeated
                          // reports of the same one.
                          if (ws.menus_.status_hovered == over) return;
                          ws.menus_.status_hovered = over;
                          c.notify();
                        }))
                        .on_click(cx.listener([](Workspace& ws, const gui::ClickEvent&, gui::Window&, Cx& c) {
                          // A click pins the full text, which hovering alone shows only for as
                          // long as the pointer stays. A second click unpins it, and it vanishes
                          // once the pointer has left too.
                          ws.menus_.status_full_open = !ws.menus_.status_full_open;
                          c.notify();
                        }))));
  } else {
    // With the message gone no leave event would come to clear the hover flag. Left set, either
    // flag would make the next failed save open its full text unasked.
    menus_.status_full_open = false;
    menus_.status_hovered = false;
  }
  // The empty filler takes the width left over and pushes the buttons to the right edge; it keeps
  // at least 16 px between them and a long title.
  bar = std::move(bar).child(std::move(place)).child(gui::div().flex_1().min_w(gui::px(16)));

  // Buttons.
  gui::Div buttons = gui::div().h(gui::px(32)).flex_none().flex_row().items_center().gap(4);
  if (library_.open_id) buttons = std::move(buttons).child(mode_button(cx));
  if (library_.open_id) {
    gui::Div more = ui::header_icon("doc-more", "ellipsis")
                        .relative()
                        .child(record_bounds(menus_.more_anchor))
                        .on_click(cx.listener([](Workspace& ws, const gui::ClickEvent&, gui::Window&, Cx& c) {
                          ws.menus_.doc_menu_open = !ws.menus_.doc_menu_open;
                          // Forgets the row highlighted last time, so the menu doesn't reopen with
                          // it.
                          ws.menus_.doc_menu_hover = 255;
                          c.notify();
                        }));
    // While its menu is open the button stays tinted and gets no tip.
    if (menus_.doc_menu_open) {
      buttons = std::move(buttons).child(std::move(more).bg(ui::black_a(0.045f)));
    } else {
      buttons = std::move(buttons).child(ui::tip_label(std::move(more), std::string(localized("更多")),
                                                       ui::TipPlacement::Below));
    }
  }
  gui::Div search = ui::header_icon("doc-search", "search")
                        .on_click([](const gui::ClickEvent&, gui::Window& w, gui::App&) {
                          // Goes through the action rather than a method of the workspace, so the
                          // button does the same as any key bound to it.
                          w.dispatch_action(gui::action("workspace::FocusSearch"));
                        });
  buttons = std::move(buttons).child(
      ui::tip_label(std::move(search), settings::label("搜索(Ctrl + J)"), ui::TipPlacement::Below));
  gui::Div add = ui::header_icon("doc-new", "plus")
                     .on_click(cx.listener([](Workspace& ws, const gui::ClickEvent&, gui::Window& w, Cx& c) {
                       ws.new_doc(w, c);
                     }));
  buttons = std::move(buttons).child(
      ui::tip_label(std::move(add), std::string(localized("新建文档")), ui::TipPlacement::Below));
  // The menu bar's model, as F10 shows it.
  gui::Div menu = ui::header_icon("app-menu", "menu")
                      .relative()
                      .child(gui::menu_button_mark())
                      .on_click([](const gui::ClickEvent&, gui::Window& w, gui::App& a) { gui::show_menu_popup(a, w); });
  // This button carries the menu mark in the document view. `render` adds its own in the other
  // views only, so the two are never in the same frame.
  buttons = std::move(buttons).child(ui::tip_label(std::move(menu), std::string(localized("菜单 (F10)")),
                                                   ui::TipPlacement::Below));
  return gui::AnyElement(std::move(bar).child(std::move(buttons)));
}

std::optional<gui::AnyElement> Workspace::render_status_full(gui::Size viewport, Cx& cx) {
  // The text shows when it is pinned or hovered. The anchor is still empty when the message has
  // not been laid out yet; the popover then waits for a later frame.
  if (pages_.view != View::Document || !saving_.save_status.is_failed() ||
      !(menus_.status_full_open || menus_.status_hovered) || !*menus_.status_anchor)
    return std::nullopt;
  // These are the bounds of the last layout, so after a resize the popover can trail the message
  // by a frame.
  const gui::Bounds at = **menus_.status_anchor;
  // As wide as the window less 8 px on each side, but between 160 and 480: a window of 400 gives
  // 384, one of 1000 gives 480.
  const float width = std::max(160.f, std::min(480.f, viewport.w - 16));
  // Starts under the message unless that would pass the right margin: at x 700 in a window of 1000
  // it moves to 1000 - 480 - 8 = 512. The outer `max` has the last word, so in a very narrow
  // window the left margin of 8 is kept and the right side runs over.
  const float left = std::max(8.f, std::min(at.origin.x, viewport.w - width - 8));
  return gui::AnyElement(
      ui::popover()
          .id("save-failed-full")
          .occlude()
          .absolute()
          .top(gui::px(at.origin.y + at.size.h + 6))
          .left(gui::px(left))
          .w(gui::px(width))
          .px_(12)
          .py(8)
          .shadow(theme::shadow_s4_down())
          .text_size(12)
          .line_height(18)
          .text_color(colors::text_error())
          .child(saving_.save_status.text)
          .on_mouse_down_out(cx.listener([](Workspace& ws, const gui::MouseDownEvent& e, gui::Window&, Cx& c) {
            // A press on the message itself is its own click, which closes it.
            if (!ws.menus_.status_full_open ||
                (*ws.menus_.status_anchor && (*ws.menus_.status_anchor)->contains(e.position)))
              return;
            // Only the pin is undone; the hover flag belongs to the message's own listener. Were
            // presses on the message not let through above, this would clear the pin and the click
            // that follows would set it again, so clicking could never close the text.
            ws.menus_.status_full_open = false;
            c.notify();
          })));
}

}  // namespace app
