#pragma once
// The settings view: its sidebar, its pane with the General, Appearance, Shortcuts, Library and
// About pages, the theme menu, the shortcut recorder, theme management, the update controls and
// the theme preview. The window places render_settings_sidebar in its sidebar slot while it
// shows the settings view or the Trash page, render_settings in its main area while it shows
// the settings view, and render_theme_menu above everything; its key-down handler passes
// every key-down to record_shortcut first, then to theme_menu_key while the menu is open, and
// Escape to escape_key.
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/guarded.h"
#include "fwd.h"
#include "settings/host.h"
#include "themes/themes.h"
#include "update/update.h"

namespace settings {

// ---- the view ----

gui::AnyElement render_settings(Host& host);
gui::AnyElement render_settings_sidebar(Host& host);
// The collapse and home buttons.
gui::AnyElement header_navigation(Host& host);
gui::AnyElement general_page(Host& host);
gui::AnyElement library_page(Host& host);
gui::AnyElement about_page(Host& host);

// The sidebar entry id of an optional page: "settings-nav-Some(General)", "settings-nav-None".
std::string nav_id(std::optional<Page> page);
// Whether a sidebar entry is highlighted: a page entry while its page is shown in the settings
// view, the Trash entry (no page) on the Trash page.
bool nav_selected(Shown shown, Page current, std::optional<Page> entry);
// "通用" / "General" and the other page titles.
std::string_view page_title(Page page);
// The width of the settings and library sidebars for a chosen width and the window's width.
float sidebar_column_width(float chosen, float window_width);
// A folder as the Library page shows it: "~/…" inside the home folder, else in full.
std::string home_relative(const std::filesystem::path& folder, const std::optional<std::filesystem::path>& home);

// Opens a page: ends recording, closes the theme menu, scrolls to the top, clears the
// shortcut message and shows the settings view.
void open_settings(Host& host, Page page);
// Back to the open document, else home.
void leave_settings(Host& host);
// Escape while the window shows the settings view (theme menu and recorder come first);
// false when the key belongs to someone else (the shortcut search field has the focus).
bool escape_key(Host& host);

// The window root's key-down step, in order: the recorder, the theme menu, then Escape while
// the settings view is shown. True when the key was used (its propagation is then stopped).
bool window_key_down(Host& host, const gui::KeyDownEvent& event);

// Full Unicode lower-casing.
std::string lower(std::string_view text);

// ---- Shortcuts page ----

gui::AnyElement shortcut_settings(Host& host);
gui::AnyElement shortcut_actions(Host& host);
gui::AnyElement shortcut_recorder(Host& host);
void start_recording(Host& host, std::string action);
// True when a recording was in progress (the event is then used up).
bool record_shortcut(Host& host, const gui::KeyDownEvent& event);
void save_recorded_shortcut(Host& host);
void cancel_shortcut_recording(Host& host);
// The same for a window's state outside an update of its view (page switches, closing).
void cancel_shortcut_recording(State& state, gui::App& app);
void clear_shortcut(Host& host, const std::string& action);
void reset_shortcut(Host& host, const std::string& action);
void reset_all_shortcuts(Host& host);

// ---- Appearance page and themes ----

gui::AnyElement appearance_page(Host& host);
// The theme menu, anchored below the picker, while it is open on the Appearance page.
std::optional<gui::AnyElement> render_theme_menu(Host& host);
void toggle_theme_menu(Host& host);
bool theme_menu_key(Host& host, std::string_view key);
void apply_theme(Host& host, std::string id);
void edit_theme(Host& host, const std::string& id);
void duplicate_theme(Host& host, const std::string& id);
void remove_theme(Host& host, const std::string& id);
void reload_themes(Host& host);
// The themes folder of the library root.
std::filesystem::path themes_dir();
// Starts the window's watcher of the themes folder: a listing every 800 ms, a reload when it
// changed. It ends once the window is gone.
void watch_themes(gui::App& app, Binder bind);
// The listing all watchers compare against.
extern base::Guarded<std::optional<std::vector<themes::Stamp>>> WATCH_LAST;

// The preview of a theme at a scale.
gui::AnyElement sample_page(const themes::Theme& theme, float scale);

// ---- update controls ----

gui::AnyElement update_row(gui::App& app);
std::optional<gui::AnyElement> update_pill(gui::App& app);
// "42%" for a manifest's download.
std::string percent(const update::Manifest& m);

namespace about_icon {
// The application icon prepared once at 176 × 176 (BGRA); none when it cannot be.
const std::shared_ptr<const gui::RenderImage>& ICON();
// Lanczos-3 resampling of an RGBA image.
QImage lanczos3(const QImage& rgba, int width, int height);
}  // namespace about_icon

}  // namespace settings
