#pragma once
// Page chrome shared by the trash, home and folder pages: the page header that doubles as the
// window's title bar, and the centred empty-state block.
#include <string>
#include <string_view>

#include "gui.h"
#include "sidebar/host.h"

namespace trash {

// The 48 px header holding `content` then a spacer; callers append their buttons. `inset`
// is the left padding while the sidebar is shown (92 leaves room for the window buttons).
gui::Div page_header_with(sidebar::Host& host, gui::AnyElement content, float inset);
// The header with a page title (Chinese, localised here) at 17 px, weight 600.
gui::Div page_header(sidebar::Host& host, std::string_view title, float inset);
// An illustration (an embedded asset) with a message below it.
gui::Div empty_state(std::string_view image, std::string_view message);

}  // namespace trash
