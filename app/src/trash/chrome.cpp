/*
 * Builds the title-bar header and the empty-state block that several pages share. page_header only
 * makes a styled title and hands it to page_header_with, which lays out the row from left to
 * right: the optional sidebar button, the content, then a spacer. The callbacks and elements are
 * moved along this path, so each is consumed once.
 */
#include "trash/chrome.h"

#include "base/localize.h"
#include "shortcuts/shortcuts.h"
#include "themes/colors.h"
#include "ui/buttons.h"
#include "ui/chrome.h"

namespace trash {

using gui::px;
using namespace sidebar::chrome;

gui::Div page_header_with(bool sidebar_shown, ShowSidebar show_sidebar, gui::AnyElement content, float inset) {
  const bool open = sidebar_shown;
  // With the sidebar hidden the inset is ignored and 92 px is used, keeping the sidebar button
  // clear of the window buttons.
  auto header = ui::title_bar(gui::div().id("page-header").h(px(48)).flex_none().flex().flex_row().items_center().pl(
                                  open ? inset : 92).pr(8));
  if (!open) {
    auto button = gui::div()
                      .id("open-sidebar")
                      .size(px(28))
                      .flex_none()
                      .ml(4)
                      .mr(12)
                      .flex()
                      .items_center()
                      .justify_center()
                      .cursor_pointer()
                      .rounded(8)
                      .hover([](gui::StyleRefinement& s) { s.bg(black_a(0.06f)); })
                      .child(icon("panel-left-open", icon_colour(), 17))
                      .on_click([show = std::move(show_sidebar)](const gui::ClickEvent&, gui::Window& w,
                                                                 gui::App& app) { show(app, w); });
    // The header is also the window's title bar, so the button is wrapped in no_drag to take
    // clicks of its own.
    button = tip(ui::no_drag(std::move(button)), settings::localized("展开侧栏"),
                 shortcuts::hint("workspace::ToggleSidebar", "Ctrl + ]"));
    header = std::move(header).child(std::move(button));
  }
  // The spacer takes up the free width, so whatever a caller appends lands at the right end,
  // before the 8 px padding.
  return std::move(header).child(std::move(content)).child(gui::div().flex_1());
}

gui::Div page_header(bool sidebar_shown, ShowSidebar show_sidebar, std::string_view title, float inset) {
  auto label = gui::div().text_size(17).line_height(24).font_weight(600).whitespace_nowrap().child(
      settings::label(title));
  return page_header_with(sidebar_shown, std::move(show_sidebar), std::move(label), inset);
}

// Fills the space left in a flex parent and centres its content; the 64 px bottom padding lifts it
// 32 px above the true middle.
gui::Div empty_state(std::string_view image, std::string_view message) {
  return gui::div()
      .flex_1()
      .flex_basis(px(0))
      .flex()
      .flex_col()
      .items_center()
      .justify_center()
      .pb(64)
      .child(gui::svg().path(std::string(image)).size(px(120)).flex_none())
      .child(gui::div().mt(16).text_size(13).line_height(20).text_color(colors::text_secondary()).child(
          settings::label(message)));
}

}  // namespace trash
