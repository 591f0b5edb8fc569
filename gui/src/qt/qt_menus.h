#pragma once
// Popup menus as QMenus (the menu model, from its button or F10): transient for the window,
// under the button, key texts shown beside the labels (no Qt shortcuts are registered).
#include <QMenu>
#include <functional>
#include <vector>

#include "platform.h"

namespace gui {

// A menu tree for the items; triggering an action item calls `chosen` with its choice.
QMenu* build_menu_popup(const std::vector<PopupItem>& items, std::function<void(size_t)> chosen);
// Where, in window coordinates, a menu of size `menu` opens under `anchor`.
QPoint menu_popup_origin(Bounds anchor, QSize menu, int window_width);

}  // namespace gui
