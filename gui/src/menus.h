#pragma once
// The menu model. Linux has no application-wide menu bar: the Qt platform shows the model as a
// popup (qt/qt_menus). Choosing an item dispatches its action like a key binding.
#include <memory>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "actions.h"
#include "platform.h"

namespace gui {

class App;
class AnyElement;
struct Menu;

struct ActionItem {
  std::string label;
  ActionId action;
  std::string os_role;  // ignored on Linux, but for the roles below
};
// Roles of items that act on other applications' windows, which a Linux program cannot do:
// the popup leaves them out.
inline constexpr std::string_view kRoleHideOthers = "hide others";
inline constexpr std::string_view kRoleShowAll = "show all";
struct Separator {};
struct Submenu {
  std::shared_ptr<const Menu> menu;
};
struct SystemServices {};  // left out on Linux

struct MenuItem {
  std::variant<ActionItem, Separator, Submenu, SystemServices> v;
};

struct Menu {
  std::string name;
  std::vector<MenuItem> items;
};

// The child of a relatively placed button that marks it as the one the menu model opens from:
// the popup, from the button or from F10, opens under it.
AnyElement menu_button_mark();

// Replaces the whole model.
void set_menus(App& app, std::vector<Menu> menus);
const std::vector<Menu>& menus(App& app);
// To the active window's focused path, or only to the app-wide handlers when no window is
// active. True when something handled it.
bool dispatch_menu_action(App& app, ActionId action);
// "Ctrl+K Ctrl+B"-style text of the first binding of an action, shown beside menu items.
std::string menu_key_text(App& app, ActionId action);
// The model as popup items; `actions` gets each item's action at the index of its choice.
// System services and the items of the roles above are left out.
std::vector<PopupItem> popup_items(App& app, const std::vector<Menu>& model, std::vector<ActionId>& actions);

}  // namespace gui
