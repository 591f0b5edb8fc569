#include "settings/changes.h"

#include <mutex>

#include "base/localize.h"
#include "dialogs.h"
#include "prefs/prefs.h"
#include "shortcuts/global_hotkey.h"
#include "themes/look.h"
#include "themes/theme.h"

namespace settings {

namespace {

std::mutex& appearance_mutex() {
  static std::mutex mu;
  return mu;
}
std::string& appearance_value() {
  static std::string v;
  return v;
}

// The dark look the platform's own popups were last given.
struct DarkPopups {
  bool dark = false;
};

// Qt's menus and dialogs take the dark colours while the look is dark, and back.
void follow_dark_popups(gui::App& app) {
  const bool dark = theme::dark();
  if (app.has_global<DarkPopups>() && app.global<DarkPopups>().dark == dark) return;
  app.set_global(DarkPopups{dark});
  gui::set_dark_popups(app, dark);
}

// The language the platform's own dialogs were last given.
struct ToolkitLanguage {
  bool english = true;
};

// The toolkit's file and print dialogs speak the interface language, and follow a switch.
void follow_toolkit_language(gui::App& app) {
  const bool english = ENGLISH.load();
  if (app.has_global<ToolkitLanguage>() && app.global<ToolkitLanguage>().english == english) return;
  app.set_global(ToolkitLanguage{english});
  gui::set_toolkit_language(app, english ? "en" : "zh_CN");
}

}  // namespace

void apply_appearance(std::string_view appearance) {
  std::lock_guard lock(appearance_mutex());
  appearance_value() =
      appearance == "dark" || appearance == "light" ? std::string(appearance) : std::string();
}

std::string app_appearance() {
  std::lock_guard lock(appearance_mutex());
  return appearance_value();
}

bool sync_dark(gui::App& app) {
  Preferences p = prefs();
  bool system_dark = false;
  if (p.appearance != "dark" && p.appearance != "light")
    system_dark = app.platform().appearance() == gui::Appearance::Dark;
  const bool changed = themes::sync_dark(p.appearance, system_dark);
  follow_dark_popups(app);
  follow_toolkit_language(app);
  return changed;
}

gui::Hsla search_placeholder_color() {
  return theme::ca(theme::INK, 0.3f);
}

std::string_view shortcut_search_placeholder() {
  return localized("搜索快捷键");
}

bool reload(gui::App& app) {
  Preferences old = prefs();
  load();
  Preferences now = prefs();
  if (now.appearance != old.appearance) apply_appearance(now.appearance);
  bool changed = now.theme_id() != old.theme_id() || now.english != old.english;
  // Dark mode is recomputed in any case: the file may have changed "appearance".
  return sync_dark(app) || changed;
}

ChangeOutcome change_prefs(const std::function<void(Preferences&)>& edit, gui::App& app) {
  Preferences old = prefs();
  Preferences now = old;
  edit(now);
  if (auto saved = save(now); !saved) {
    std::string label = localized("设置保存失败");
    return {label + ": " + saved.error(), false};
  }
  if (now.quick_hotkey != old.quick_hotkey) {
    if (now.quick_hotkey)
      quick_note::register_hotkeys(app);
    else
      quick_note::suspend_hotkey();
  }
  if (now.appearance != old.appearance) apply_appearance(now.appearance);
  ChangeOutcome out;
  if (now.theme_id() != old.theme_id())
    out.refresh = true;
  else if (now.english != old.english)
    out.refresh = true;
  else
    out.refresh = sync_dark(app);
  return out;
}

void interface_changed(gui::App& app) {
  if (app.has_global<InterfaceChange>())
    app.update_global<InterfaceChange>([](InterfaceChange& c, gui::App&) { ++c.count; });
  else
    app.set_global(InterfaceChange{1});
  follow_dark_popups(app);
  follow_toolkit_language(app);
  app.refresh_windows();
}

}  // namespace settings
