// Filled by the areas named in launch_calls.h; keep one function per area call.
#include "shell/launch_calls.h"

#include "base/assets.h"
#include "editor/media/doc_images.h"
#include "editor/media/lightbox.h"
#include "editor/view/editor_keys.h"
#include "math/math.h"
#include "prefs/prefs.h"
#include "settings/changes.h"
#include "workspace/note_windows.h"
#include "shortcuts/shortcuts.h"
#include "store/store.h"
#include "text/text_system.h"
#include "themes/themes.h"
#include "ui/text_field.h"
#include "update/changelog.h"
#include "update/update.h"
#include "workspace/actions.h"
#include "workspace/workspace.h"

namespace startup::calls {

// ---- Math ----
static_assert(assets::GENERATED_PREFIX == editor::math::SVG_PREFIX);
void register_math_fonts(gui::App& app) {
  assets::set_generated_lookup(editor::math::svg_asset);
  // Read when a formula first asks for them; a face that does not load is skipped.
  gui::text_system(app).add_fonts_on_demand(editor::math::font_families(), editor::math::font_data);
}

// ---- Pictures ----
void init_pictures(gui::App& app) { editor::image::init_pictures(app); }

// ---- UI kit ----
void bind_text_field_keys(gui::App& app) { input::bind_keys(app); }

// ---- Editor input ----
void bind_editor_keys(gui::App& app) { editor::keymap::bind_keys(app); }

// ---- Pictures ----
void bind_viewer_keys(gui::App& app) { editor::image::bind_keys(app); }

// ---- Workspace actions ----
void bind_app_keys(gui::App& app) { app::bind_keys(app); }

// ---- Preferences and themes ----
void load_preferences(gui::App& app) {
  settings::load();
  settings::apply_appearance(settings::prefs().appearance);
  settings::sync_dark(app);
  themes::load(settings::prefs().theme_id(), false, themes::folder(store::Store::root_dir()),
               [&app] { return gui::text_system(app).all_font_names(); });
}

// ---- Updater and changelog ----
void changelog_startup(gui::App&, bool existing) { changelog::startup(existing); }

// ---- Shortcuts ----
void init_shortcuts(gui::App& app) { shortcuts::init(app); }

// ---- Quick-note hotkey and note windows ----
void install_hotkeys(gui::App& app) { (void)quick_note::install(app, quick_note::openers()); }

// ---- Workspace actions ----
void set_menus(gui::App& app) { app::set_menus(app); }

// ---- Updater and changelog ----
void start_updater(gui::App& app) {
  update::set_announcer([](gui::AnyWindowHandle target, const std::string& text, gui::App& a) {
    if (auto ws = target.downcast<app::Workspace>(a))
      ws->update(a, [&](app::Workspace& w, gui::Window&, app::Workspace::Cx& cx) {
        w.show_toast_kind(ui::ToastKind::Info, text, cx);
      });
  });
  update::init(app);
}

// ---- Workspace window core ----
gui::AnyWindowHandle open_root_window(gui::App& app, gui::WindowOptions options) {
  return app.open_window<app::Workspace>(std::move(options), [](gui::Window& window, gui::App& a) {
    return app::Workspace::build_window(false, std::nullopt, window, a);
  });
}

// ---- Workspace library operations ----
void start_delivery(gui::App& app, local_files::Incoming incoming) {
  local_files::Incoming::deliver(std::move(incoming), app);
}

}  // namespace startup::calls
