#pragma once
// The menu model as a QMenu popup (F10): one submenu per menu, transient for the window.
#include <QMenu>

#include "app.h"
#include "menus.h"

namespace gui {

class Window;

// A menu tree for the model; triggering an item dispatches its action to window `target`
// while it is open, else as dispatch_menu_action does.
QMenu* build_menu_popup(App& app, const std::vector<Menu>& menus, WindowId target = 0);
// Opens the model at the window's top-left corner.
void popup_menus(App& app, Window& window);

}  // namespace gui
