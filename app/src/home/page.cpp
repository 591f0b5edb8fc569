/*
 * Builds the element trees of the home page and of a folder's page from the state held by the
 * host, and carries out what their controls ask for. A render reads the listing, the Home record
 * and the batch set, then stacks the header, a tab row or batch bar, and a grid, list or empty
 * state. Handlers change that same state and call notify so that a later render shows it. The code
 * that draws the home entries and the code that selects them share one query, so both work on the
 * same order. Choosing the manual order and dropping a card also change the listing, and those
 * steps depend on their sequence.
 */
#include "home/page.h"

#include <algorithm>

#include "base/localize.h"
#include "file_drag.h"
#include "home/drag.h"
#include "home/page_parts.h"
#include "shortcuts/shortcuts.h"
#include "sidebar/ops.h"
#include "text/text_system.h"
#include "sidebar/view.h"
#include "themes/colors.h"
#include "trash/chrome.h"
#include "ui/buttons.h"

namespace home {

using gui::px;
using namespace sidebar::chrome;
using namespace page_parts;

namespace {

std::string search_hint() { return std::string(shortcuts::hint("workspace::FocusSearch", "Ctrl + J")); }

// Shapes the title at size 17 and weight 600 to get its width, which search_width needs to fit the
// search box beside it. The single run has to cover the whole title, so its length is the byte
// count.
float title_width(Host& host, const std::string& title) {
  gui::TextRun run;
  run.len = title.size();
  run.font.family = host.window().text_style().font_family;
  run.font.weight = 600;
  return gui::text_system(host.app()).shape_line(title, 17, std::span<const gui::TextRun>(&run, 1)).width();
}

// A is the width right of the sidebar and s the width of the box, so the left offset centres it:
// with A = 1000 and s = 300 it starts at 350.
gui::AnyElement search_box(Host& host, float A, float s) {
  std::string hint = search_hint();
  // Shortens the hint drawn inside the box, so "Ctrl + J" becomes "Ctrl J"; the tooltip asks for
  // the hint again and keeps the plus signs.
  for (size_t at = hint.find(" + "); at != std::string::npos; at = hint.find(" + ", at + 1)) hint.replace(at, 3, " ");
  auto box = gui::div()
                 .id("header-search")
                 .absolute()
                 .top(px(8))
                 .left(px((A - s) / 2))
                 .w(px(s))
                 .h(px(32))
                 .flex()
                 .flex_row()
                 .items_center()
                 .gap(8)
                 .px_(10)
                 .rounded(9)
                 .bg(black_a(0.045f))
                 .cursor_pointer()
                 .hover([](gui::StyleRefinement& st) { st.bg(black_a(0.06f)); })
                 .child(icon("search", icon_colour(), 15))
                 .child(gui::div().flex_1().min_w(px(0)).truncate().text_size(13).text_color(colors::text_secondary()).child(
                     std::string(settings::localized("搜索文档…"))))
                 .on_click(on<gui::ClickEvent>(host, [](Host& h, const gui::ClickEvent&, gui::Window&) { h.open_search(); }));
  // A box from 120 to just under 200 wide leaves the shortcut out to keep room for its label, and
  // the tooltip still tells it.
  if (s >= 200)
    box = std::move(box).child(
        gui::div().flex_none().whitespace_nowrap().text_size(11).text_color(colors::text_hint()).child(hint));
  return tip(ui::no_drag(std::move(box)), settings::localized("搜索文档"), search_hint());
}

// The search control depends on the room left: search_width weighs the window, the sidebar and the
// title, and from 120 up the result is drawn as a box, below that as an icon button. Both open the
// same search. A hidden sidebar counts as width 0, so the box is then centred over the full window
// width.
gui::AnyElement header(Host& host) {
  const float W = host.window().viewport_size().w;
  const bool shown = host.sidebar_shown();
  const float S = shown ? sidebar::column_width(host.sidebar_width(), W) : 0;
  const std::string title(settings::localize("主页"));
  const float s = search_width(W, S, shown, title_width(host, title));
  auto head = trash::page_header(shown, sidebar::show_sidebar(host), "主页", 26).relative();
  if (s >= 120) {
    head = std::move(head).child(search_box(host, W - S, s));
  } else {
    auto button = ui::header_icon("home-search", "search").mr(4).on_click(
        on<gui::ClickEvent>(host, [](Host& h, const gui::ClickEvent&, gui::Window&) { h.open_search(); }));
    head = std::move(head).child(tip(std::move(button), settings::localized("搜索文档"), search_hint()));
  }
  if (auto import = host.import_button("home-import")) head = std::move(head).child(std::move(*import));
  auto new_folder = ui::header_icon("home-new-folder", "folder-plus")
                        .on_click(on<gui::ClickEvent>(host, [](Host& h, const gui::ClickEvent&, gui::Window&) {
                          h.new_folder(std::nullopt);
                        }));
  auto new_doc = ui::header_icon("home-new", "plus").on_click(
      on<gui::ClickEvent>(host, [](Host& h, const gui::ClickEvent&, gui::Window&) { h.new_root_doc(); }));
  return std::move(head)
      .child(tip(std::move(new_folder), settings::localized("新建文件夹")))
      .child(tip(std::move(new_doc), settings::localized("新建文档"),
                 shortcuts::hint("workspace::NewDoc", "Ctrl + N")));
}

// The value is what the click stores in home().tab and what home_entries later receives, so it
// must match the numbering used there. The selected tab keeps its click handler but gets a fixed
// background in place of the hover one.
gui::Div tab(Host& host, std::string id, std::string_view label, uint8_t value) {
  const bool selected = host.home().tab == value;
  auto pill = gui::div()
                  .id(std::move(id))
                  .mr(8)
                  .h(px(28))
                  .px_(10)
                  .flex()
                  .flex_row()
                  .items_center()
                  .rounded(9)
                  .cursor_pointer()
                  .text_size(13)
                  .line_height(20)
                  .whitespace_nowrap()
                  .child(settings::label(label))
                  .on_click(on<gui::ClickEvent>(host, [value](Host& h, const gui::ClickEvent&, gui::Window&) {
                    h.home().tab = value;
                    // The order menu must not stay open over a tab it was not opened on.
                    h.home().sort_open = false;
                    h.notify();
                  }));
  if (selected) return std::move(pill).bg(black_a(0.06f)).text_color(ink());
  return std::move(pill).text_color(colors::text_secondary()).hover([](gui::StyleRefinement& st) {
    st.bg(black_a(0.045f));
  });
}

// Shared by the tab row and the batch bar, so that swapping one for the other keeps the height and
// margin and the entries below do not jump.
gui::Div row_container() {
  return gui::div().h(px(28)).mt(12).flex_none().px_(24).flex().flex_row().items_center();
}

gui::AnyElement tab_row(Host& host) {
  Home& home = host.home();
  auto batch = action_button(host, "home-batch", "batch", "批量管理", true,
                             [](Host& h) {
                               // An engaged but empty vector means batch mode with nothing
                               // checked, while nullopt means no batch mode. render_home picks the
                               // bar by this difference, so leaving the mode has to reset the
                               // optional and not just clear the vector.
                               h.batch() = std::vector<std::string>{};
                               h.set_row_menu(std::nullopt);
                               // The order button disappears with the tab row, so its menu is
                               // closed along with the row menu.
                               h.home().sort_open = false;
                               h.notify();
                             })
                   .text_color(colors::text_secondary())
                   .mr(8);
  // The button is relative because home.track adds an absolute canvas that fills it and records
  // its bounds under "home-sort", where Home::anchor can find them.
  auto sort = gui::div()
                  .id("home-sort")
                  .relative()
                  .h(px(28))
                  .px_(10)
                  .flex()
                  .flex_row()
                  .items_center()
                  .gap(6)
                  .rounded(9)
                  .text_size(13)
                  .whitespace_nowrap()
                  .text_color(colors::text_secondary())
                  .cursor_pointer()
                  .hover([](gui::StyleRefinement& st) { st.bg(black_a(0.045f)); })
                  .child(icon("sort-down", icon_colour(), 14))
                  .child(sort_label(home.sort))
                  .child(home.track("home-sort"))
                  .on_click(on<gui::ClickEvent>(host, [](Host& h, const gui::ClickEvent&, gui::Window&) {
                    h.home().sort_open = !h.home().sort_open;
                    h.notify();
                  }));
  if (home.sort_open) sort = std::move(sort).bg(black_a(0.06f));
  return row_container()
      .id("home-tabs")
      .child(tab(host, "home-tab-recent", "我的文档", 0))
      .child(tab(host, "home-tab-star", "收藏", 1))
      .child(gui::div().flex_1())
      .child(std::move(batch))
      .child(std::move(sort))
      .child(gui::div().ml(16).child(view_switch(host)));
}

// Takes ids in display order and stops at BATCH_LIMIT. The "select all" state and the action
// behind it both go through here, so they agree on what "all" means when the page holds more
// entries than a batch may.
std::vector<std::string> first_ids(const EntryRefs& entries) {
  std::vector<std::string> ids;
  for (size_t i = 0; i < entries.size() && i < sidebar::BATCH_LIMIT; ++i) ids.push_back(entries[i]->id);
  return ids;
}

// Dereferences the batch without a check, so it may be called only while batch mode is on;
// render_home tests that first.
gui::AnyElement batch_bar(Host& host) {
  const auto& batch = *host.batch();
  const size_t n = batch.size();
  const bool all = all_checked(batch, first_ids(current_home_entries(host)));
  // The checkbox takes 2 for all, 1 for some and 0 for none: with 3 of 10 entries checked it gets
  // 1.
  auto box = gui::div()
                 .id("home-batch-all")
                 .flex_none()
                 .ml(10)
                 .size(px(14))
                 .cursor_pointer()
                 .child(sidebar::checkbox(all ? 2 : n > 0 ? 1 : 0, false, "home-batch-all"))
                 .on_click(on<gui::ClickEvent>(host, [](Host& h, const gui::ClickEvent&, gui::Window&) {
                   toggle_home_batch_all(h);
                 }));
  const std::string label = settings::filled("已选 {} 项", {std::to_string(n)});
  // Copy, move and delete are disabled while nothing is checked; the exit button is passed true,
  // so the mode can be left at any time.
  const bool some = n > 0;
  return row_container()
      .id("home-batch-bar")
      .child(tip(std::move(box), settings::localized("全选")))
      .child(gui::div().ml(10).text_size(13).line_height(20).whitespace_nowrap().text_color(ink()).child(label))
      .child(gui::div().flex_1())
      .child(action_button(host, "home-batch-copy", "copy", "创建副本", some, [](Host& h) { sidebar::batch_copy(h); }))
      .child(action_button(host, "home-batch-move", "folder-input", "移动到", some,
                           [](Host& h) {
                             // The ids are read when the click arrives, not captured at render
                             // time, and an empty result opens nothing.
                             auto ids = sidebar::checked(h);
                             if (!ids.empty()) h.open_move(std::move(ids));
                           })
                 .ml(4))
      .child(action_button(host, "home-batch-delete", "bin", "删除", some, [](Host& h) { sidebar::ask_batch_delete(h); })
                 .ml(4))
      .child(tip(action_button(host, "home-batch-exit", "x", "退出", true,
                               [](Host& h) {
                                 // Resetting the optional drops the checked ids and ends the mode
                                 // together, which brings the tab row back on the next render.
                                 h.batch().reset();
                                 h.set_row_menu(std::nullopt);
                                 h.notify();
                               })
                     .ml(8),
                 settings::localized("退出批量操作")));
}

// External files dragged over the page area.
template <class D>
D take_file_drops(Host& host, D el) {
  // Both handlers reach the host through the binder when the event arrives, and do nothing if the
  // bound host is not a home Host. The page roots of render_home and render_folder_body are passed
  // through here, so a drag is noticed over the entries as well as over empty space.
  return std::move(el)
      .template on_drag_move<gui::ExternalPaths>(
          [bind = host.binder()](const gui::DragMoveEvent<gui::ExternalPaths>& e, gui::Window& w, gui::App& app) {
            bind(app, w, [&](sidebar::Host& h) {
              if (auto* hh = dynamic_cast<Host*>(&h)) file_drag_moved(*hh, e.value.paths, e.position);
            });
          })
      .template on_drop<gui::ExternalPaths>(
          [bind = host.binder()](const gui::ExternalPaths& e, gui::Window& w, gui::App& app) {
            bind(app, w, [&](sidebar::Host& h) {
              if (auto* hh = dynamic_cast<Host*>(&h)) files_dropped(*hh, e.paths);
            });
          });
}

}  // namespace

// ---- Home record ----

std::optional<gui::Bounds> Home::anchor(const std::string& key) const {
  // Bounds exist for a key only after an element tracked under it has been laid out, so callers
  // must handle nullopt, for instance before the first frame.
  auto it = anchors->find(key);
  if (it == anchors->end()) return std::nullopt;
  return it->second;
}

// Adds an invisible canvas whose first callback stores its bounds. Being absolute with zero insets
// it takes the size of its positioned parent, so the parent needs relative(). The callback
// captures the anchors pointer and not this, because it runs later, during the frame.
gui::AnyElement Home::track(std::string key) const {
  return gui::canvas([cell = anchors, key = std::move(key)](gui::Bounds b, gui::Window&,
                                                            gui::App&) { (*cell)[key] = b; },
                     [](gui::Bounds, gui::Window&, gui::App&) {})
      .absolute()
      .inset(px(0));
}

// The counterpart of save_home. It sets the three stored view fields and leaves the tab, the open
// menu and the scroll positions as they are.
void Home::load_view(const store::Settings& settings) {
  const ViewSettings v = view_from(settings);
  grid = v.grid;
  folders_first = v.folders_first;
  sort = v.sort;
}

// ---- page ----

gui::AnyElement render_home(Host& host) {
  Home& home = host.home();
  auto root = gui::div().id("home").relative().flex_1().min_w(px(0)).h(gui::pct(100)).flex().flex_col();
  root = std::move(root).child(header(host));
  // Tests whether the optional is engaged, not whether ids are checked, so an empty batch still
  // shows the batch bar.
  root = std::move(root).child(host.batch() ? batch_bar(host) : tab_row(host));
  EntryRefs E = current_home_entries(host);
  if (!E.empty() && home.grid) {
    root = std::move(root).child(render_home_grid(host, E, HOME_PAGE));
  } else if (E.empty() && (home.grid || home.tab == 0)) {
    // An empty page shows this picture in grid view, or in list view on tab 0. An empty list on
    // another tab goes on to render_home_list, which therefore has to cope with no entries.
    root = std::move(root).child(trash::empty_state("illus/empty-list.svg", "当前列表暂无内容"));
  } else {
    root = std::move(root).child(render_home_list(host, E, HOME_PAGE));
  }
  // Added last so that it is drawn above the entries; the root is relative to give it something to
  // be placed against.
  if (auto overlay = render_file_drop_overlay(host)) root = std::move(root).child(std::move(*overlay));
  return take_file_drops(host, std::move(root));
}

gui::AnyElement render_folder_page(Host& host, const std::string& folder) {
  // Stays empty when the folder's id is not in the listing, and the page is then drawn with a
  // blank title.
  std::string title;
  for (const store::Entry& e : host.listing())
    if (e.id == folder) title = settings::display_title(e.title);
  auto label = gui::div().text_size(17).line_height(24).font_weight(600).whitespace_nowrap().child(title);
  return gui::div()
      .id("folder-page")
      .flex_1()
      .min_w(px(0))
      .h(gui::pct(100))
      .flex()
      .flex_col()
      .child(trash::page_header_with(host.sidebar_shown(), sidebar::show_sidebar(host), std::move(label), 26)
                 .child(gui::div().mr(8).child(view_switch(host))))
      .child(render_folder_body(host, folder));
}

// Uses the grid, order and folders-first values of the Home record, so a folder looks the way the
// home page is set. FOLDER_PAGE selects its own scroll handles, which keeps its scroll position
// apart from that of the home page.
gui::AnyElement render_folder_body(Host& host, const std::string& folder) {
  const Home& home = host.home();
  EntryRefs E = level_entries(host.listing(), folder, home.sort, home.folders_first);
  // The zero minimum height lets this flex child become smaller than its content, which a
  // scrolling grid or list inside it needs.
  auto root = gui::div().id("folder-body").relative().flex_1().min_h(px(0)).flex().flex_col();
  if (E.empty()) {
    root = std::move(root).child(gui::div()
                                     .id("folder-empty")
                                     .flex_1()
                                     .flex()
                                     .items_center()
                                     .justify_center()
                                     .text_size(14)
                                     .text_color(colors::text_secondary())
                                     .child(std::string(settings::localized("这个文件夹还是空的"))));
  } else if (home.grid) {
    root = std::move(root).child(render_home_grid(host, E, FOLDER_PAGE));
  } else {
    root = std::move(root).child(render_home_list(host, E, FOLDER_PAGE));
  }
  if (auto overlay = render_file_drop_overlay(host)) root = std::move(root).child(std::move(*overlay));
  return take_file_drops(host, std::move(root));
}

// ---- operations ----

EntryRefs current_home_entries(Host& host) {
  // Queries the listing afresh on each call, so a result should not be kept across a change of the
  // listing, the tab or the order.
  const Home& home = host.home();
  return home_entries(host.listing(), home.tab, home.sort, home.folders_first);
}

EntryRefs shown_entries(Host& host) {
  // A folder page without a subject falls through to the home entries.
  if (host.page() == sidebar::Page::Folder) {
    if (auto folder = host.page_subject())
      return level_entries(host.listing(), *folder, host.home().sort, host.home().folders_first);
  }
  return current_home_entries(host);
}

// In batch mode a click never opens an entry. toggle_check returns false when the id could not be
// added, which is reported as reaching the limit, and the page is refreshed in either case.
void home_click(Host& host, const std::string& id) {
  if (host.batch()) {
    if (!sidebar::toggle_check(host, id)) {
      const std::string n = std::to_string(sidebar::BATCH_LIMIT);
      host.show_toast(ui::ToastKind::Error, settings::filled("一次最多选择 {} 项", {n}));
    }
    host.notify();
    return;
  }
  host.try_open(id);
}

void open_row_menu(Host& host, const std::string& key, const std::string& id) {
  // The bounds come from the last layout of the button. If none were recorded under the key there
  // is no place for the menu, and nothing opens.
  auto bounds = host.row_bounds();
  auto it = bounds->find(key);
  if (it == bounds->end()) return;
  const gui::Bounds r = it->second;
  // Anchors the menu at the button's right edge, 2 below its bottom: a 28 by 28 button at (700,
  // 200) gives (728, 230).
  host.set_row_menu(sidebar::RowMenuRequest{id, {r.origin.x + r.size.w, r.origin.y + r.size.h + 2}, false, false, 1});
  host.notify();
}

// Turns batch mode on first if it is off, then lets select_all work out the new set from the
// present one and the capped list of ids.
void toggle_home_batch_all(Host& host) {
  auto& batch = host.batch();
  if (!batch) batch.emplace();
  batch = select_all(*batch, first_ids(current_home_entries(host)));
  host.notify();
}

// Starts from the library's current settings and overwrites the view part, so that the other
// settings survive the write. A failed write is only logged; the view in memory keeps the new
// values.
void save_home(Host& host) {
  store::Settings s = host.library_settings();
  write_view(s, host.home().view());
  if (auto error = host.write_settings(s)) std::fprintf(stderr, "无法保存主页视图：%s\n", error->c_str());
}

// Returns true when the manual order can be switched on. It is refused while a tree move is being
// saved or waits in the queue, since setting up the order would then work beside an unfinished
// move.
bool prepare_manual_order(Host& host) {
  const auto& motion = host.motion();
  if (motion.saving || !motion.pending.empty()) return false;
  // Nothing to write: the listing in hand shows the order already.
  if (host.manual_order_set() || host.set_manual_order_elsewhere()) return true;
  // Recording has to start before the order is initialized, or the file changes made by that step
  // would be missing from the record.
  auto recorder = host.track_file_changes();
  if (auto error = host.initialize_manual_order()) {
    host.show_toast(ui::ToastKind::Error, settings::diagnostic(*error));
    (void)store::file_history::FileChanges::take(std::move(recorder));
    // The recorder is closed on this path too, and its changes are dropped, so a failed attempt
    // adds nothing to the history.
    return false;
  }
  // Brings the new order into the listing before choose_order switches the page to it.
  host.reload_listing();
  auto deltas = store::file_history::FileChanges::take(std::move(recorder));
  if (!deltas.empty())
    host.push_file_record(std::move(deltas), settings::localized("初始化手动排序"));
  return true;
}

// Ignores an order out of range. For the manual order the preparation runs before any field
// changes, so a refusal leaves the order, the saved settings and the open menu as they were.
void choose_order(Host& host, uint8_t sort) {
  if (sort >= SORT_COUNT) return;
  if (sort == SORT_MANUAL && !prepare_manual_order(host)) return;
  Home& home = host.home();
  home.sort = sort;
  // Must follow the assignment, because save_home reads the order back from the Home record.
  save_home(host);
  home.sort_open = false;
  // Another order puts other entries on top, so the home page starts from the top again. Grid and
  // list are both reset because the user may switch between them; the folder page's handles are
  // not touched.
  home.grid_scroll[HOME_PAGE].scroll_to_item(0, gui::ScrollStrategy::Top);
  home.list_scroll[HOME_PAGE].scroll_handle().set_offset({0, 0});
  host.notify();
}

void end_home_drag(Host& host) {
  auto& folders = host.home().folders;
  // Must be worked out before end_drag, while the drag record is still there. It stays false if
  // the dragged entry has left the listing or has a meta.path, and end_drag is told so.
  bool droppable = false;
  if (folders.drag)
    for (const store::Entry& e : host.listing())
      if (e.id == folders.drag->id) droppable = !e.meta.path;
  auto drop = home_folder::end_drag(folders, droppable);
  if (drop) {
    // Copies the rows before apply_tree_move edits the listing in place; remember_tree_move needs
    // the old state to build the record.
    std::vector<store::Entry> before = host.listing().rows();
    sidebar_drag::PendingMove move{drop->doc, drop->folder, std::nullopt, 0};
    sidebar::apply_tree_move(host.listing().edit(), move);
    // The listing changed in place: the sidebar builds its tree again.
    ++host.motion().listing_revision;
    move.record = host.remember_tree_move(std::move(before), settings::localized("拖拽移动"));
    // The move is shown at once and saved afterwards: it joins the queue with its record attached,
    // and the next call starts the saving. While it is queued, prepare_manual_order refuses.
    host.motion().pending.push_back(move);
    sidebar::save_next_tree_move(host);
    host.sync_sub_pages();
  }
  // Runs without a drop as well, so that the dragged card's ghost goes away.
  host.notify();
}

void file_drag_moved(Host& host, const std::vector<std::filesystem::path>& paths, gui::Point position) {
  const auto page = host.page();
  if (page != sidebar::Page::Home && page != sidebar::Page::Folder) return;
  // Hands over the entries the page shows now, so the pointer is matched against what the user
  // sees, together with the app's clock.
  home_folder::file_drag_move(host.home().folders, paths, position, shown_entries(host), host.app().now());
  host.notify();
}

void files_dropped(Host& host, const std::vector<std::filesystem::path>& paths) {
  const auto page = host.page();
  if (page != sidebar::Page::Home && page != sidebar::Page::Folder) return;
  std::optional<std::string> folder;
  // On the home page the folder stays empty; on a folder's page it is the default destination
  // passed to file_dropped.
  if (page == sidebar::Page::Folder) folder = host.page_subject();
  auto plan = home_folder::file_dropped(host.home().folders, paths, folder, host.app().now());
  if (plan) {
    // Files go to the import in one call, while folders are imported one by one; both use the
    // destination from the plan. Without a plan nothing is imported, but the page is still
    // refreshed.
    if (!plan->files.empty()) host.import_paths(plan->files, plan->destination);
    for (const auto& f : plan->folders) host.import_folder(f, plan->destination);
  }
  host.notify();
}

}  // namespace home
