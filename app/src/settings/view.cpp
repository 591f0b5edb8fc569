/*
 * Builds the settings sidebar and pane, fills in the General, Library and About pages, and handles
 * opening, leaving and key presses. Each render function makes fresh elements from the Host, its
 * State and the preferences; click handlers change those through the Host, and the next build
 * shows the result. open_settings puts the State in order before the view is shown, and
 * render_settings then picks the title, column width and body from st.page. Key-downs enter at
 * window_key_down, which offers them to the shortcut recorder and the theme menu before Escape may
 * reach leave_settings.
 */
#include "settings/view.h"

#include <algorithm>
#include <cstdlib>

#include "base/localize.h"
#include "image.h"
#include "prefs/prefs.h"
#include "settings/widgets.h"
#include "themes/colors.h"
#include "themes/theme.h"
#include "base/assets.h"
#include "base/version.h"
#include "shortcuts/shortcuts.h"
#include "sidebar/view.h"
#include "store/store.h"
#include "ui/buttons.h"
#include "ui/tip.h"

namespace settings {

using gui::px;

namespace {

// One row of the page table. zh is the message key that goes through localized before it is
// displayed, and icon is a bare name that look::icon_el turns into a path such as
// icons/palette.svg.
struct PageInfo {
  Page page;
  const char* zh;
  std::string_view icon;
};
// Entries must stand in the order of the Page enumerators, because info_of indexes by the enum's
// value instead of searching. In the Shortcuts key, the part before \004 is a context in gettext's
// style that sets this label apart from the same words used elsewhere.
constexpr PageInfo PAGES[] = {
    {Page::General, "通用", "view-settings"},  {Page::Appearance, "外观", "palette"},
    {Page::Shortcuts, "settings page\004快捷键", "keyboard"}, {Page::Library, "文档库", "storage"},
    {Page::About, "关于", "info"},
};

// There is no bounds check: a new Page needs its entry in PAGES, and in the NAMES of nav_id,
// before it can be passed here.
const PageInfo& info_of(Page p) { return PAGES[size_t(p)]; }

// Builds one sidebar entry. An empty page stands for the Trash, which has no PAGES entry, so its
// icon and label are supplied here and its click goes to show_trash instead of open_settings.
gui::AnyElement nav_row(Host& host, std::optional<Page> page) {
  const State& st = host.settings_state();
  const bool selected = nav_selected(host.shown(), st.page, page);
  std::string_view icon = page ? info_of(*page).icon : "bin";
  std::string_view label = page ? localized(info_of(*page).zh) : localized("回收站");
  auto row = gui::div()
                 .id(nav_id(page))
                 .h(px(30))
                 .pl(6)
                 .pr(4)
                 .flex()
                 .items_center()
                 .rounded(9)
                 .text_size(13)
                 .line_height(20)
                 .cursor_pointer()
                 .child(gui::div().size(px(20)).flex_none().flex().items_center().justify_center().mr(9).child(
                     look::icon_el(icon, look::icon(), 18)))
                 .child(std::string(label))
                 .on_click(click_on_host(host, [page](Host& h) {
                   // page is captured by value because the click arrives after this function has
                   // returned.
                   if (page)
                     open_settings(h, *page);
                   else
                     h.show_trash();
                 }));
  // The selected row returns early without a hover style, so its stronger fill stays put under the
  // pointer.
  if (selected) return std::move(row).bg(look::black(0.072f)).text_color(look::text());
  return std::move(row)
      .text_color(colors::sidebar_row_text())
      .hover([](gui::StyleRefinement& s) { s.bg(look::black(0.045f)); });
}

// Shared shape of the collapse and home buttons: a 28 px square around a 17 px icon. f is moved
// into the click handler, which outlives this call.
gui::Div nav_button(Host& host, gui::ElementId id, std::string_view icon, std::function<void(Host&)> f) {
  // The buttons sit in the sidebar while it is shown and in the pane's strip otherwise, so the
  // hover shade depends on which of the two is behind them.
  const float hover = host.sidebar_shown() ? 0.045f : 0.06f;
  return ui::no_drag(gui::div()
                         .id(std::move(id))
                         .flex_none()
                         .size(px(28))
                         .flex()
                         .items_center()
                         .justify_center()
                         .rounded(8)
                         .cursor_pointer()
                         .hover([hover](gui::StyleRefinement& s) { s.bg(look::black(hover)); })
                         .child(look::icon_el(icon, look::icon(), 17))
                         .on_click(click_on_host(host, std::move(f))));
}

}  // namespace

// The names are fixed English words, separate from the localized titles, so an entry keeps its id
// when the interface language changes. They follow the same enum order as PAGES.
std::string nav_id(std::optional<Page> page) {
  static constexpr std::string_view NAMES[] = {"General", "Appearance", "Shortcuts", "Library", "About"};
  if (!page) return "settings-nav-None";
  return "settings-nav-Some(" + std::string(NAMES[size_t(*page)]) + ")";
}

// Both the view and the page must match, since State keeps its page while another view is shown.
// With Library as the current page and the Trash on screen, the Library entry gives false and only
// the Trash entry gives true.
bool nav_selected(Shown shown, Page current, std::optional<Page> entry) {
  return entry ? shown == Shown::Settings && current == *entry : shown == Shown::Trash;
}

// The lookup runs on each call and nothing is cached here, so callers ask again whenever they
// build.
std::string_view page_title(Page page) { return localized(info_of(page).zh); }

// The window's limit wins over the chosen width, but neither pushes the result below 240. A 1000
// px window allows 460, so a choice of 500 gives 460 and a choice of 100 gives 240. A 700 px
// window leaves 160, which is raised to 240, so any choice ends at 240. From 1340 px upwards the
// limit stays at 800.
float sidebar_column_width(float chosen, float window_width) {
  const float most = std::clamp(window_width - 540, 240.f, 800.f);
  return std::min(std::max(chosen, 240.f), most);
}

// The comparison is purely lexical: the disk is not consulted and symbolic links are not resolved.
// With home /home/u, the folder /home/u/Notes becomes ~/Notes, while /srv/notes is returned in
// full.
std::string home_relative(const std::filesystem::path& folder, const std::optional<std::filesystem::path>& home) {
  if (home && !home->empty()) {
    auto rel = folder.lexically_relative(*home);
    // An empty result means no relative path exists, and a first component of ".." means the
    // folder lies outside home. Comparing a whole component keeps a folder inside home called
    // "..notes" from being mistaken for a step upwards.
    if (!rel.empty() && *rel.begin() != "..") {
      // The home folder itself comes out as ".", which would otherwise read as "~/.".
      if (rel == ".") return "~/";
      return "~/" + rel.generic_string();
    }
  }
  return folder.string();
}

// Used by the sidebar's header, and by render_settings while the sidebar is hidden, so the button
// that brings the sidebar back remains within reach.
gui::AnyElement header_navigation(Host& host) {
  const bool shown = host.sidebar_shown();
  auto collapse = ui::tip(nav_button(host, "settings-collapse", shown ? "panel-left-close" : "panel-left-open",
                                     [](Host& h) {
                                       // The click flips the value held by the host at that
                                       // moment, not the shown flag read during the build. The
                                       // notify that follows is what asks for a rebuild with the
                                       // other icon and tip.
                                       h.sidebar_shown() = !h.sidebar_shown();
                                       h.notify();
                                     }),
                          shown ? localized("收起侧栏") : localized("展开侧栏"),
                          shortcuts::hint("workspace::ToggleSidebar", "Ctrl + ]"));
  auto home = ui::tip(nav_button(host, "settings-home", "home", [](Host& h) { h.show_home(); }),
                      localized("settings sidebar\004返回主页"), shortcuts::hint("workspace::GoHome", "Ctrl + Alt + Home"));
  return gui::div().flex().items_center().ml(4).gap(4).child(std::move(collapse)).child(std::move(home));
}

// Stacks the header, the entries and a footer with the back button. The stretching spacer before
// the footer takes up the spare height and keeps the footer at the bottom.
gui::AnyElement render_settings_sidebar(Host& host) {
  // The width is recomputed from the current window on each build and not written back, so a
  // narrow window squeezes the column without losing the width the user chose.
  const float width = sidebar_column_width(host.sidebar_width(), host.window().viewport_size().w);
  auto header = ui::title_bar(gui::div()
                                  .id("settings-sidebar-header")
                                  .h(px(48))
                                  .flex_none()
                                  .flex()
                                  .items_center()
                                  .pl(12 + host.window().window_controls_inset())
                                  .pr(12)
                                  .child(header_navigation(host))
                                  .child(gui::div().flex_1()));
  // The pill is added after the header's stretching spacer and therefore lands at the right edge.
  // With no pill to show, the header stays as it is.
  if (auto pill = update_pill(host.app())) header = std::move(header).child(std::move(*pill));
  auto list = gui::div().flex().flex_col().gap(1);
  // The empty optional is the Trash entry, placed between Library and About. This list sets the
  // order on screen, independently of the order of PAGES.
  for (std::optional<Page> p : {std::optional<Page>(Page::General), std::optional<Page>(Page::Appearance),
                                std::optional<Page>(Page::Shortcuts), std::optional<Page>(Page::Library),
                                std::optional<Page>(), std::optional<Page>(Page::About)})
    list = std::move(list).child(nav_row(host, p));
  auto content = gui::div()
                     .flex()
                     .flex_col()
                     .pt(8)
                     .px_(14)
                     .child(gui::div().h(px(34)).pl(4).pt(5).child(gui::div()
                                                                       .px_(4)
                                                                       .text_size(13)
                                                                       .line_height(20)
                                                                       .font_weight(600)
                                                                       .text_color(look::group_title())
                                                                       .child(std::string(localized("设置")))))
                     .child(std::move(list));
  auto back = ui::tip(sidebar::footer_row("ft-back", "arrow-left", localized("返回"))
                          .on_click(click_on_host(host, [](Host& h) { leave_settings(h); })),
                      localized("返回"), "Esc");
  return gui::AnyElement(gui::div()
                             .id("settings-sidebar")
                             .w(px(width))
                             .h_full()
                             .flex_none()
                             .flex()
                             .flex_col()
                             .text_color(look::text())
                             .font_family(".SystemUIFont")
                             .child(std::move(header))
                             .child(std::move(content))
                             .child(gui::div().flex_1())
                             .child(sidebar::footer_slot(gui::AnyElement(std::move(back)))));
}

// Builds the main pane: a fixed 48 px strip on top and, below it, a scrolling area with a centred
// column. The strip keeps its height when it has no buttons, so the content does not jump as the
// sidebar is toggled.
gui::AnyElement render_settings(Host& host) {
  State& st = host.settings_state();
  auto strip = ui::title_bar(gui::div().id("settings-header").h(px(48)).flex_none().flex().items_center());
  if (!host.sidebar_shown())
    strip = std::move(strip).pl(12 + host.window().window_controls_inset()).child(header_navigation(host));
  auto title = gui::div()
                   .flex_1()
                   .min_w(px(0))
                   .px_(4)
                   .text_size(22)
                   .line_height(28)
                   .font_weight(600)
                   .child(std::string(page_title(st.page)));
  auto header_row = gui::div().flex().items_center().gap(16).child(std::move(title));
  if (st.page == Page::Shortcuts) header_row = std::move(header_row).child(shortcut_actions(host));
  gui::AnyElement body;
  // Each page needs a case here, since there is no default: an unhandled one would leave body as
  // an empty element under a correct title.
  switch (st.page) {
    case Page::General: body = general_page(host); break;
    case Page::Appearance: body = appearance_page(host); break;
    case Page::Shortcuts: body = shortcut_settings(host); break;
    case Page::Library: body = library_page(host); break;
    case Page::About: body = about_page(host); break;
  }
  // The column fills the pane up to a maximum, 760 px for Shortcuts and 640 px for the other
  // pages, and is centred by its parent beyond that.
  auto column = gui::div()
                    .id("settings-page")
                    .w_full()
                    .max_w(px(st.page == Page::Shortcuts ? 760 : 640))
                    .flex()
                    .flex_col()
                    .gap(28)
                    .child(std::move(header_row))
                    .child(std::move(body));
  // The zero minimum sizes let the flex items shrink below their content. Without min_h on the
  // content area, a long page would stretch the pane instead of scrolling. The scroll position
  // lives in st.scroll, which is how it survives rebuilds and how open_settings can reset it.
  return gui::AnyElement(
      gui::div()
          .id("settings-pane")
          .flex_1()
          .min_w(px(0))
          .h_full()
          .flex()
          .flex_col()
          .bg(look::white())
          .text_color(look::text())
          .font_family(".SystemUIFont")
          .child(std::move(strip))
          .child(gui::div()
                     .id("settings-content")
                     .flex_1()
                     .min_h(px(0))
                     .overflow_y_scroll()
                     .track_scroll(st.scroll)
                     .child(gui::div().w_full().flex().flex_col().items_center().px_(32).pb(64).child(
                         std::move(column)))));
}

// Each control is drawn from one copy of the preferences, while its handler edits the record that
// set_pref passes in, so a click does not write back stale values of the other settings.
gui::AnyElement general_page(Host& host) {
  const Preferences p = prefs();
  auto bind = host.binder();
  // Index 1 means English in the options, in the selected index and in the handler, so the three
  // must change together. The names are not localized: each language is written in its own script,
  // readable to those who need it.
  auto lang = segmented(
      "lang", {"简体中文", "English"}, p.english ? 1 : 0,
      [](Host& h, size_t i) { h.set_pref([i](Preferences& r) { r.english = i == 1; }); }, bind);
  // The handler negates the stored value instead of capturing the one drawn, so two clicks before
  // a rebuild cancel out as expected.
  auto remote = switch_("pref-remote", p.remote_images).on_click(click_on_host(host, [](Host& h) {
    h.set_pref([](Preferences& r) { r.remote_images = !r.remote_images; });
  }));
  auto update = switch_("pref-update", p.auto_update).on_click(click_on_host(host, [](Host& h) {
    h.set_pref([](Preferences& r) { r.auto_update = !r.auto_update; });
  }));
  std::vector<gui::AnyElement> rows;
  rows.emplace_back(row(localized("界面语言"), std::nullopt, gui::AnyElement(std::move(lang))));
  rows.emplace_back(row(localized("自动下载网络图片"),
                        localized("关闭后不联网，网络图片显示为占位，点击单独加载。"),
                        gui::AnyElement(std::move(remote))));
  rows.emplace_back(row(localized("自动检查更新"),
                        localized("只读取一份版本信息，不发送任何数据；新版本由你决定何时下载安装。"),
                        gui::AnyElement(std::move(update))));
  return gui::AnyElement(gui::div().w_full().flex().flex_col().gap(28).child(group(std::nullopt, std::move(rows))));
}

// Shows where the library is stored and offers the Trash. The reveal button asks for the root
// folder again when clicked and does not reuse the shortened text, which is only for display.
gui::AnyElement library_page(Host& host) {
  std::optional<std::filesystem::path> home;
  // An unset or empty HOME leaves home empty, and home_relative then falls back to the full path.
  if (const char* h = std::getenv("HOME"); h && *h) home = std::filesystem::path(h);
  const std::string shown = home_relative(store::Store::root_dir(), home);
  auto reveal = button("reveal-library", localized("在文件管理器中显示"))
                    .on_click(click_on_host(host, [](Host& h) { h.reveal_folder(store::Store::root_dir()); }));
  auto open = button("open-trash", localized("打开")).on_click(click_on_host(host, [](Host& h) { h.show_trash(); }));
  std::string kept = localized("删除的文档保留 30 天后自动清除。");
  std::vector<gui::AnyElement> rows;
  rows.emplace_back(row(localized("文档库文件夹"), shown, gui::AnyElement(std::move(reveal))));
  rows.emplace_back(row(localized("回收站"), kept, gui::AnyElement(std::move(open))));
  return gui::AnyElement(gui::div().w_full().flex().flex_col().gap(8).child(group(std::nullopt, std::move(rows))));
}

// Shows the icon, name, version and update row. The prepared icon is preferred: at 176 × 176 it
// gives two image pixels for each of the 88 px drawn. If it could not be prepared, the bundled
// asset is drawn at the same size.
gui::AnyElement about_page(Host& host) {
  gui::AnyElement icon;
  if (const auto& prepared = about_icon::ICON())
    icon = gui::AnyElement(gui::img(gui::ImageSource::ready(prepared)).id("about-icon").size(px(88)).flex_none());
  else
    icon = gui::AnyElement(gui::img(gui::ImageSource::asset("branding/icon.png")).id("about-icon").size(px(88)).flex_none());
  auto block = gui::div()
                   .w_full()
                   .flex()
                   .flex_col()
                   .items_center()
                   .pt(24)
                   .gap(10)
                   .child(std::move(icon))
                   .child(gui::div().text_size(20).line_height(26).font_weight(600).child(std::string("Velto.md")))
                   .child(gui::div().text_size(13).line_height(18).text_color(look::secondary()).child(
                       std::string(localized("版本")) + " " + std::string(base::version())))
                   .child(gui::div().text_size(13).line_height(20).text_color(look::secondary()).child(std::string(
                       localized("本地优先的笔记应用：无需账号，文档就是你电脑上的文件。"))));
  std::vector<gui::AnyElement> rows;
  rows.emplace_back(update_row(host.app()));
  return gui::AnyElement(
      gui::div().w_full().flex().flex_col().gap(28).child(std::move(block)).child(group(std::nullopt, std::move(rows))));
}

// Also the way to switch pages while the settings view is already up. The recording is cancelled
// first, before the page it belongs to is replaced in the State.
void open_settings(Host& host, Page page) {
  cancel_shortcut_recording(host);
  State& st = host.settings_state();
  st.page = page;
  st.theme_menu.reset();
  // All pages share one scroll handle, so without this a page would open at the offset left by the
  // previous one.
  st.scroll.set_offset({0, 0});
  st.shortcut_error.reset();
  // When the settings view is already shown only the State has changed, and the notify below is
  // what gets the new page drawn.
  if (host.shown() != Shown::Settings) host.show_settings();
  host.notify();
}

// Switches the view only: the page and the other settings state stay as they are until
// open_settings resets them.
void leave_settings(Host& host) {
  if (host.has_open_document())
    host.show_document();
  else
    host.show_home();
}

// Order matters: an open theme menu takes the key before anything else, and a focused search field
// keeps it, so that Escape there does not close the whole view.
bool escape_key(Host& host) {
  if (host.settings_state().theme_menu) return theme_menu_key(host, "escape");
  auto field = host.shortcut_search();
  if (field.read(host.app()).focus_handle.contains_focused(host.window())) return false;
  leave_settings(host);
  return true;
}

// Recording comes first so that a combination being recorded, Escape included, is not acted on as
// a command. A false result leaves the event free to travel on to other handlers.
bool window_key_down(Host& host, const gui::KeyDownEvent& event) {
  if (record_shortcut(host, event)) return true;
  if (host.settings_state().theme_menu && theme_menu_key(host, event.keystroke.key)) {
    host.window().stop_propagation();
    return true;
  }
  const gui::Modifiers& m = event.keystroke.mods;
  // Escape counts only when no modifier is held, so Shift+Escape and the like pass through.
  const bool plain = !m.function && !m.control && !m.alt && !m.command && !m.shift;
  // escape_key must stay last in this chain, because calling it can already leave the view; the
  // checks before it keep it from running for other keys or other views.
  if (plain && event.keystroke.key == "escape" && host.shown() == Shown::Settings && escape_key(host)) {
    host.window().stop_propagation();
    return true;
  }
  return false;
}

}  // namespace settings
