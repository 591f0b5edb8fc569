#pragma once
// STAND-IN root view of the main window until the workspace window lands: the library's
// titles as a plain list, in tree order, read once when the window opens.
#include <string>
#include <vector>

#include "gui.h"
#include "store/store.h"

namespace title_list {

struct Row {
  std::string title;  // as displayed (empty titles read "Untitled")
  std::string icon;
  bool folder = false;
  int depth = 0;
};

// Top-level entries by their root position, each followed by its children by their order;
// entries whose parent is not listed count as top level, and entries caught in a parent
// cycle follow at the end.
std::vector<Row> rows_of(const std::vector<store::Entry>& entries);

struct TitleList {
  std::vector<Row> rows;
  gui::AnyElement render(gui::Window& window, gui::EntityCx<TitleList>& cx);
};

// Lists the library through the application's shared store handle.
gui::Entity<TitleList> build(gui::Window& window, gui::App& app);

}  // namespace title_list
