#pragma once
// The menu model as a QMenu popup (F10): one submenu per menu, transient for the window.
#include <QMenu>

#include "menus.h"

namespace gui {

class Window;

// A menu tree for the model; triggering an item dispatches its action.
QMenu* build_menu_popup(App& app, const std::vector<Menu>& menus);
// Opens the model at the window's top-left corner.
void popup_menus(App& app, Window& window);

}  // namespace gui
