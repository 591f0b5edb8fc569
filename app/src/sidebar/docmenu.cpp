/*
 * Builds the rows that menus are made of, and decides for a row-menu record which menu it means
 * and where that menu goes. menu_kind() comes first, as its answer selects the placement rule in
 * place_row_menu(). Both work only from their arguments.
 */
#include "sidebar/docmenu.h"

#include <cmath>

#include "ui/buttons.h"
#include "ui/chrome.h"

namespace docmenu {

using gui::px;
using namespace sidebar::chrome;

// The zero minimum width lets a long label shrink and be clipped; a flex item otherwise keeps its
// content width and would push the chevron out.
gui::Div menu_item(gui::ElementId id, std::string_view icon_name, std::string label, bool chevron, bool active) {
  gui::Div row = ui::menu_row(std::move(id), "doc-menu")
                     .child(icon(icon_name, icon_colour(), 16))
                     .child(gui::div().flex_1().min_w(px(0)).overflow_hidden().child(ui::menu_label(label)));
  if (active) row = std::move(row).bg(black_a(0.045f));
  if (chevron) row = std::move(row).child(icon("chevron-right", icon_colour(), 10));
  return row;
}

gui::Div divider() { return gui::div().flex_none().h(px(1)).my(5).mx(13).bg(black_a(0.08f)); }

gui::Div sub_item(gui::ElementId id, std::string label) {
  return ui::menu_row(std::move(id), "sub-menu").mx(0).child(ui::menu_label(label));
}

}  // namespace docmenu

namespace sidebar {

// The order of the tests is the precedence: a record whose entry has left the listing means no
// menu, even for a batch, and a folder wins over an entry with an outside path.
MenuKind menu_kind(std::span<const store::Entry> listing, const RowMenuRequest& menu) {
  bool any = false;
  for (const store::Entry& e : listing) any = any || e.id == menu.id;
  if (!any) return MenuKind::None;
  if (menu.batch) return MenuKind::Batch;
  for (const store::Entry& e : listing) {
    if (e.id == menu.id && e.meta.folder) return MenuKind::Folder;
  }
  for (const store::Entry& e : listing) {
    if (e.id == menu.id && e.meta.path) return MenuKind::Local;
  }
  return MenuKind::Document;
}

Placement place_row_menu(MenuKind kind, const RowMenuRequest& menu, float viewport_height, float width) {
  static constexpr gui::Corner corners[] = {gui::Corner::TopLeft, gui::Corner::TopRight, gui::Corner::BottomLeft,
                                            gui::Corner::BottomRight};
  // The sign of at.x is a flag: a negative value marks a menu opened from its opener, and the
  // magnitude is the real position. Zero counts as not negative.
  const float x = std::abs(menu.at.x), y = menu.at.y;
  const bool opener = menu.at.x < 0;
  // Codes 0 and 1 are the top corners, 2 and 3 the bottom ones; anything larger falls back to top
  // left.
  const uint8_t code = menu.corner < 4 ? menu.corner : 0;
  Placement p;
  if (kind == MenuKind::Folder || kind == MenuKind::Local) {
    p.at = {x, opener ? y + 22 : y};
    return p;
  }
  if (kind == MenuKind::Batch) {
    p.at = menu.at;
    p.corner = corners[code];
    return p;
  }
  float top = 0;
  uint8_t used = code;
  if (!opener) {
    p.at = {x, y};
    p.corner = corners[code];
    // With a bottom corner y is the menu's lower edge, so its top lies a full menu height above.
    top = code < 2 ? y : y - ROW_MENU_HEIGHT;
  } else if (y + 20 + 2 + ROW_MENU_HEIGHT > viewport_height - 8) {
    // Too little room below, so the menu opens upwards. With y = 500 and a viewport of 800, 500 +
    // 22 + 292 = 814 exceeds 792; the lower edge goes to 498 and the top to 206.
    p.at = {x, y - 2};
    p.corner = gui::Corner::BottomLeft;
    top = y - 2 - ROW_MENU_HEIGHT;
    used = 2;
  } else {
    p.at = {x, y + 22};
    p.corner = gui::Corner::TopLeft;
    top = y + 22;
    used = 0;
  }
  // Codes 0 and 2 put x at the menu's left edge, so the sub-menu starts past its width: x = 100
  // and width = 180 give 284. Otherwise x is already the right edge.
  if (menu.download_open) p.sub = gui::Point{(used == 0 || used == 2) ? x + width + 4 : x + 4, top + 139};
  return p;
}

}  // namespace sidebar
