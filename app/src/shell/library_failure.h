#pragma once
// The window shown instead of the workspace when the library cannot be opened (made by a newer
// version, its path a file, a folder of it that is not a folder): it says why in the interface
// language and where the library is; its button or closing it ends the program, whose exit
// status then says it failed.
#include <filesystem>
#include <string>

#include "fwd.h"

namespace startup {

struct LibraryFailure {
  std::filesystem::path root;
  std::string reason;  // the store's or the system's text, shown in the interface language
  gui::AnyElement render(gui::Window& window, gui::EntityCx<LibraryFailure>& cx);
};

// Opens the window and marks the application as failed.
void show_library_failure(gui::App& app, std::filesystem::path root, std::string reason);
// Whether the library could not be opened in this application.
bool library_failed(gui::App& app);

}  // namespace startup
