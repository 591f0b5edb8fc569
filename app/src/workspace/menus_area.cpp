// The menus area's own operations: the search dialog's query and its list's scrolling.
#include "workspace/menus_area.h"

namespace app {

std::string Menus::search_query(const gui::App& app) const {
  return search::query_of(search_field.read(app).text);
}

void Menus::reveal_search_child(size_t child) {
  const auto viewport = search_list.viewport_bounds();
  const auto bounds = search_list.bounds_for_item(child);
  if (viewport && bounds && bounds->origin.y >= viewport->origin.y &&
      bounds->origin.y + bounds->size.h <= viewport->origin.y + viewport->size.h)
    return;
  if (viewport && bounds && bounds->origin.y > viewport->origin.y) {
    search_list.scroll_by(bounds->origin.y + bounds->size.h - (viewport->origin.y + viewport->size.h));
    return;
  }
  const gui::ListOffset top = search_list.logical_scroll_top();
  if (child <= top.item_ix || !viewport) {
    search_list.scroll_to({child, 0});
    return;
  }
  // Below the rows drawn last frame: its bottom goes to the bottom of the view.
  const float h = search_list.measured_height(child).value_or(search_list.estimated_row_height());
  search_list.scroll_to({child, 0});
  search_list.scroll_by(-(viewport->size.h - h));
}

}  // namespace app
