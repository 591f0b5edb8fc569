#pragma once
// The window shown instead of the workspace when the library cannot be opened (made by a newer
// version, its path a file, a folder of it that is not a folder): it says why in the interface
// language and where the library is; its button or closing it ends the program, whose exit
// status then says it failed.
#include <filesystem>
#include <string>

#include "fwd.h"

namespace gui {
struct WindowOptions;
}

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

// What the windows shown before the workspace (this one and the one shown while the library
// opens) share: the page with its title, the line naming the library's place, and a small
// centred window whose closing ends the program, since nothing else of it runs yet.
gui::Div start_page(const std::string& id, std::string title);
gui::Div library_place(const std::string& id, const std::filesystem::path& root);
gui::WindowOptions start_window(gui::App& app, float width, float height);
void quit_on_close(gui::App& app, gui::AnyWindowHandle handle);

}  // namespace startup
