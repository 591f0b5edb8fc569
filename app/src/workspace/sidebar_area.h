#pragma once
// The sidebar area of a workspace window: its width and visibility, the folders open in its
// tree, the batch selection, a drag under way and where its rows were drawn.
#include <array>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <unordered_map>
#include <vector>

#include "gui.h"
#include "sidebar/host.h"

namespace app {

struct Sidebar {
  float sidebar_width = 280;
  bool sidebar_shown = true;
  bool sidebar_resizing = false;
  std::set<std::string> expanded_folders;
  std::array<bool, 3> collapsed_sections{};
  std::optional<std::vector<std::string>> batch;
  sidebar_drag::SidebarDrag sidebar_drag;
  gui::ScrollHandle tree_scroll;
  ui::scrollbar::Shared tree_bar = std::make_shared<ui::scrollbar::ScrollbarState>();
  sidebar::RowBounds recorded_bounds = std::make_shared<std::unordered_map<std::string, gui::Bounds>>();
};

// The sidebar width for a viewport: the stored width kept between 240 and
// max(min(viewport - 540, 800), 240) while shown, 0 while hidden.
float sidebar_width_for(bool shown, float stored, float viewport_width);

}  // namespace app
