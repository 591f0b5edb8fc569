#pragma once
// The calls that start-up makes into other areas, one function each, in the order the launch
// callback makes them (see startup.cpp). Each starts empty or with a stand-in and is filled
// by the area named beside it; the launch order itself stays in startup.cpp.
#include "gui.h"
#include "workspace/local_files.h"

namespace startup::calls {

// Math: serve the generated formula images through the asset source and register the fonts
// editor::math::load_fonts selects with the text system (read when a formula first needs
// them); a failure is ignored.
void register_math_fonts(gui::App& app);
// Pictures: editor::image::init_pictures(app).
void init_pictures(gui::App& app);
// UI kit: input::bind_keys(app), the text field's key table.
void bind_text_field_keys(gui::App& app);
// Editor input: editor::keymap::bind_keys(app).
void bind_editor_keys(gui::App& app);
// Pictures: editor::image::bind_keys(app), the image viewer's key table.
void bind_viewer_keys(gui::App& app);
// Workspace actions: app::bind_keys(app) (application actions and mode keys).
void bind_app_keys(gui::App& app);
// Preferences and themes: settings::load; settings::apply_appearance with the preferences'
// appearance; settings::sync_dark; themes::load with Preferences::theme_id.
void load_preferences(gui::App& app);
// Updater and changelog: changelog::startup(existing).
void changelog_startup(gui::App& app, bool existing);
// Shortcuts: shortcuts::init(app).
void init_shortcuts(gui::App& app);
// Quick-note hotkey and note windows: quick_note::install(app) with quick_note::openers().
void install_hotkeys(gui::App& app);
// Workspace actions: app::set_menus(app).
void set_menus(gui::App& app);
// Updater and changelog: install update::Updater in its initial state, start update::init.
void start_updater(gui::App& app);
// Workspace window core: open the window with app::Workspace::build_window as its root view
// (a main window, no document).
gui::AnyWindowHandle open_root_window(gui::App& app, gui::WindowOptions options);
// Workspace library operations: start local_files::Incoming::deliver with the queue, detached.
void start_delivery(gui::App& app, local_files::Incoming incoming);

}  // namespace startup::calls
