#pragma once
// Reactions to a preference change: the application appearance, dark mode, and the refresh
// of every window's interface objects that kept values of the old language, theme or mode.
//
// A root view type W takes part in the refresh by providing
//   void W::refresh_interface(gui::Window&, gui::EntityCx<W>&);
// the per-window step: the shortcut search field gets search_placeholder_color() and
// shortcut_search_placeholder(), the document search field search_placeholder_color(),
// and an open editor drops its cached text layouts, its row-list key and its open panels.
// set_pref() also needs
//   void W::show_error_toast(std::string text, gui::Window&, gui::EntityCx<W>&);
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "app.h"
#include "prefs/prefs.h"
#include "workspace/actions.h"
#include "window.h"

namespace settings {

// Sets the application's own appearance: "dark", "light", or anything else to follow the
// system. Linux windows keep the desktop's frames; the interface colours follow
// theme::DARK, which sync_dark() computes.
void apply_appearance(std::string_view appearance);
// The appearance last set with apply_appearance ("" when following the system).
std::string app_appearance();

// Recomputes theme::DARK from the published "appearance" and the platform's appearance;
// true when it changed.
bool sync_dark(gui::App& app);

// Placeholder colour of the search fields: #1F2225 at 30 % through the dark-mode mapping.
gui::Hsla search_placeholder_color();
// Placeholder of the shortcut search field in the interface language.
std::string_view shortcut_search_placeholder();

// Reloads the file as a new window does; true when the theme id, the interface language
// or dark mode changed. The new window's builder then defers
// refresh_windows<W>(app, std::nullopt), so that the windows open before it follow.
bool reload(gui::App& app);

// Saves an edited copy of the published record and carries out what the change needs:
// the quick-note hotkey, the appearance and dark mode. The outcome tells the window what
// is left to do.
struct ChangeOutcome {
  std::optional<std::string> error;  // the error toast's text: nothing was changed
  bool refresh = false;              // theme, language or dark mode changed
};
ChangeOutcome change_prefs(const std::function<void(Preferences&)>& edit, gui::App& app);

// Steps 2 to 4 of the refresh: every other window whose root view is a W and which can be
// updated now, then the menu bar, then a redraw of every window.
template <class W>
void refresh_windows(gui::App& app, std::optional<gui::WindowId> skip) {
  for (const gui::AnyWindowHandle& any : app.windows()) {
    if (skip && any.id() == *skip) continue;
    auto handle = any.template downcast<W>(app);
    // A window in the middle of its own update cannot be reached.
    if (!handle || app.leased(handle->root().id())) continue;
    handle->update(app, [](W& root, gui::Window& window, gui::EntityCx<W>& cx) {
      root.refresh_interface(window, cx);
      cx.notify();
      window.refresh();
    });
  }
  app::set_menus(app);
  app.refresh_windows();
}

// Refreshes the calling window's root view, every other window and the menu bar.
template <class W>
void refresh_all(W& self, gui::Window& window, gui::EntityCx<W>& cx) {
  self.refresh_interface(window, cx);
  cx.notify();
  window.refresh();
  refresh_windows<W>(cx.app(), window.id());
}

// A settings control's change of the preferences, from the window that shows it.
template <class W>
void set_pref(W& self, const std::function<void(Preferences&)>& edit, gui::Window& window,
              gui::EntityCx<W>& cx) {
  ChangeOutcome out = change_prefs(edit, cx.app());
  if (out.error)
    self.show_error_toast(*out.error, window, cx);
  else if (out.refresh)
    refresh_all(self, window, cx);
  cx.notify();
}

}  // namespace settings
