#pragma once
// What the settings view needs of the window that shows it. The window's root view keeps a
// settings::State among its fields and implements Host over it; the example and the tests
// implement it over plain fields. Every call runs on the main thread inside an update of the
// window.
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "fwd.h"
#include "prefs/prefs.h"
#include "ui/text_field.h"

namespace settings {

// The settings pages, in sidebar order.
enum class Page : uint8_t { General, Appearance, Shortcuts, Library, About };

// What the window shows, as the settings view sees it.
enum class Shown : uint8_t { Settings, Trash, Other };

// The theme picker's bounds, written while painting the Appearance page.
using BoundsCell = std::shared_ptr<std::optional<gui::Bounds>>;

// The settings fields of a window's root view.
struct State {
  Page page = Page::General;
  gui::ScrollHandle scroll;
  // Present while the theme menu is open: the highlighted theme id.
  std::optional<std::string> theme_menu;
  BoundsCell theme_picker_bounds = std::make_shared<std::optional<gui::Bounds>>();
  // The action being recorded ("global" for the quick-note hotkey) and its strokes so far.
  std::optional<std::string> recording;
  std::vector<std::string> recorded_keys;
  // The Shortcuts page's message: the action it belongs to ("" for the page) and the text.
  std::optional<std::pair<std::string, std::string>> shortcut_error;
};

class Host;
// Runs f on the host of the window the view was drawn in, inside an update of that window;
// false (and nothing run) once the window is gone.
using Binder = std::function<bool(gui::App&, const std::function<void(Host&)>&)>;

class Host {
 public:
  virtual ~Host() = default;

  // ---- window state ----
  virtual State& settings_state() = 0;
  // The Shortcuts page's search field (placeholder "搜索快捷键").
  virtual gui::Entity<input::TextField> shortcut_search() = 0;
  virtual bool& sidebar_shown() = 0;
  virtual float sidebar_width() = 0;
  virtual Shown shown() const = 0;
  // An editor with an open document: leaving settings returns to it.
  virtual bool has_open_document() const = 0;
  virtual gui::Window& window() = 0;
  virtual gui::App& app() = 0;
  virtual Binder binder() = 0;
  virtual void notify() = 0;

  // ---- operations of the window ----
  // Each show_* is the window's page switch, which also ends any shortcut recording
  // (cancel_shortcut_recording) and closes the window's menus.
  virtual void show_settings() = 0;
  virtual void show_trash() = 0;
  virtual void show_home() = 0;
  virtual void show_document() = 0;
  // settings::set_pref of the window, then the refresh of every window.
  virtual void set_pref(const std::function<void(Preferences&)>& edit) = 0;
  virtual void refresh_all() = 0;
  virtual void show_error_toast(std::string text) = 0;
  // Moves the keyboard focus to the window's own focus handle.
  virtual void focus_self() = 0;
  // Shows the folder in the file manager.
  virtual void reveal_folder(const std::filesystem::path& folder);
  // Hands a file to the system's application for it.
  virtual void open_file(const std::filesystem::path& file);
};

// Asks the file manager over D-Bus to show a folder, else opens the folder itself.
void reveal_folder(gui::App& app, const std::filesystem::path& folder);
// The percent-encoded file URL of a path.
std::string file_url(const std::filesystem::path& path);
// A click handler that runs f on the host of the window clicked.
std::function<void(const gui::ClickEvent&, gui::Window&, gui::App&)> click_on_host(Host& host,
                                                                                   std::function<void(Host&)> f);

}  // namespace settings
