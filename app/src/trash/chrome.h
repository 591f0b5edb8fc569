#pragma once
// Page chrome shared by the trash, home and folder pages: the page header that doubles as the
// window's title bar, and the centred empty-state block.
#include <functional>
#include <string>
#include <string_view>

#include "gui.h"

namespace trash {

// What the header's "show sidebar" button runs on a click, in the window clicked.
using ShowSidebar = std::function<void(gui::App&, gui::Window&)>;

// The 48 px header holding `content` then a spacer; callers append their buttons. `inset`
// is the left padding while the sidebar is shown (92 leaves room for the window buttons);
// while it is hidden the header starts with a button that shows it.
gui::Div page_header_with(bool sidebar_shown, ShowSidebar show_sidebar, gui::AnyElement content, float inset);
// The header with a page title (Chinese, localised here) at 17 px, weight 600.
gui::Div page_header(bool sidebar_shown, ShowSidebar show_sidebar, std::string_view title, float inset);
// An illustration (an embedded asset) with a message below it.
gui::Div empty_state(std::string_view image, std::string_view message);

}  // namespace trash
