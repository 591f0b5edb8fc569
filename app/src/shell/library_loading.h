#pragma once
// The window shown while the library opens: a large index takes a while to read, and the
// program answers at once with this window, the library's place and how far the reading has
// come. The workspace replaces it when the library is open.
#include <filesystem>
#include <memory>
#include <string>

#include "gui.h"
#include "store/progress.h"

namespace startup {

struct LibraryLoading {
  std::filesystem::path root;
  std::shared_ptr<const store::ReadProgress> progress;
  gui::Task tick;  // redraws while the reading goes on
  gui::AnyElement render(gui::Window& window, gui::EntityCx<LibraryLoading>& cx);
};

// Opens the window. Closing it ends the program: nothing of the library is open yet.
gui::AnyWindowHandle show_library_loading(gui::App& app, std::filesystem::path root,
                                          std::shared_ptr<const store::ReadProgress> progress);

// The line that says how far the reading has come ("" before any index is begun).
std::string loading_line(const store::ReadProgress& progress);

}  // namespace startup
