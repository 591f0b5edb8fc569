#pragma once
// Popup menus as QMenus (the menu model on F10): transient for the window, key texts shown
// beside the labels (no Qt shortcuts are registered).
#include <QMenu>
#include <functional>
#include <vector>

#include "platform.h"

namespace gui {

// A menu tree for the items; triggering an action item calls `chosen` with its choice.
QMenu* build_menu_popup(const std::vector<PopupItem>& items, std::function<void(size_t)> chosen);

}  // namespace gui
