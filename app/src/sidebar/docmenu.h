#pragma once
// Menu rows shared by the document menu and the row menus, and where the row menus go.
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "anchored.h"
#include "fwd.h"
#include "sidebar/host.h"

namespace docmenu {

// A row: icon, label, optionally a chevron; filled while `active`.
gui::Div menu_item(gui::ElementId id, std::string_view icon_name, std::string label, bool chevron, bool active);
// A 1 px separator with 5 px above and below and 13 px at the sides.
gui::Div divider();
// A row of a sub-menu: the label only.
gui::Div sub_item(gui::ElementId id, std::string label);

}  // namespace docmenu

namespace sidebar {

// Which menu a row-menu record means.
enum class MenuKind : uint8_t { None, Batch, Folder, Local, Document };
MenuKind menu_kind(std::span<const store::Entry> listing, const RowMenuRequest& menu);

inline constexpr float ROW_MENU_HEIGHT = 292;  // the document row menu, for placing it
inline constexpr float ROW_MENU_WIDTH = 180;   // its width, when its labels need no more

struct Placement {
  gui::Point at;
  gui::Corner corner = gui::Corner::TopLeft;
  std::optional<gui::Point> sub;  // the download sub-menu's top-left corner, when it shows
};
// Where a menu of that kind goes for the record, in a viewport of that height; `width` is the
// document menu's, which places its sub-menu.
Placement place_row_menu(MenuKind kind, const RowMenuRequest& menu, float viewport_height,
                         float width = ROW_MENU_WIDTH);

}  // namespace sidebar
