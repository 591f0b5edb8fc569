#pragma once
// The application's window-level and application-wide key vocabulary, its menu model, and
// quitting and closing windows without losing an edit.
#include <string_view>
#include <vector>

#include "app.h"
#include "keymap.h"
#include "menus.h"

namespace app {

class Workspace;

// Registers the default bindings (16 + 3, then the mode keys' 4), and the application-wide
// handlers of hide, hide others, show all, close window and quit. Once per process.
void bind_keys(gui::App& app);
// Builds the menu model in the interface language and installs it, replacing the old one.
void set_menus(gui::App& app);
// Makes the menu bar follow interface changes (language); once per application.
void follow_menus(gui::App& app);
// The four menus for one language.
std::vector<gui::Menu> menu_model(bool english);

// Saves every workspace window first and quits only when all of them saved; a window whose
// save failed keeps the quit waiting behind its confirmation. `by_signal`: the end was asked
// by a signal (a logout, kill), which a kill may follow: such a window first writes its
// document to the recovery folder. Library work under way is finished first, the windows
// saying so; a signal's end does not wait for it, and an import stops at a safe point, left
// for the library to take back whole when it next opens.
void quit(gui::App& app, bool by_signal = false);
// A quit waits for library work to finish.
bool quitting(gui::App& app);
// Closes a workspace window once the current event is handled: the remembered sizes are
// written, then the window's save; it goes once nothing is left unsaved, at once or after
// its save-failed confirmation is resolved.
void close_window(gui::App& app, gui::WindowHandle<Workspace> window);
// The close-window action: closes the window it came from (its keys or its menu), else the
// active one; a window that is not a workspace stays.
void close_action_window(gui::App& app);

}  // namespace app

namespace modes {

// The four mode and overview keys, without a context.
void bind_keys(gui::App& app);

}  // namespace modes
