#pragma once
// Reactions to a preference change: the application appearance, dark mode, and the refresh
// of every window's interface objects that kept values of the old language, theme or mode.
//
// Every window's root view follows the change itself (follow_interface): a root view type W
// provides
//   void W::refresh_interface(gui::Window&, gui::EntityCx<W>&);
// the per-window step: the shortcut search field gets search_placeholder_color() and
// shortcut_search_placeholder(), the document search field search_placeholder_color(),
// and an open editor drops its cached text layouts, its row-list key and its open panels.
// set_pref() also needs
//   void W::show_error_toast(std::string text, gui::Window&, gui::EntityCx<W>&);
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "app.h"
#include "prefs/prefs.h"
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
// or dark mode changed. The new window's builder then calls interface_changed(), so that the
// windows open before it follow.
bool reload(gui::App& app);

// Saves an edited copy of the published record and carries out what the change needs:
// the quick-note hotkey, the appearance and dark mode. The outcome tells the window what
// is left to do.
struct ChangeOutcome {
  std::optional<std::string> error;  // the error toast's text: nothing was changed
  bool refresh = false;              // theme, language or dark mode changed
};
ChangeOutcome change_prefs(const std::function<void(Preferences&)>& edit, gui::App& app);

// The interface's language, look or dark mode changed: an App global whose followers (every
// window's root view, the menu bar) refresh themselves once the current update has finished.
struct InterfaceChange {
  uint64_t count = 0;
};
// Tells every follower and redraws every window.
void interface_changed(gui::App& app);

// Makes the root view W of a window follow interface changes: its refresh_interface, a notify
// and a redraw. A window in the middle of its own update cannot be reached and is skipped.
template <class W>
gui::Subscription follow_interface(gui::WindowId window, gui::App& app) {
  return app.observe_global<InterfaceChange>([window](gui::App& a) {
    auto handle = gui::AnyWindowHandle(window).template downcast<W>(a);
    if (!handle || a.leased(handle->root().id())) return;
    handle->update(a, [](W& root, gui::Window& w, gui::EntityCx<W>& cx) {
      root.refresh_interface(w, cx);
      cx.notify();
      w.refresh();
    });
  });
}

// A settings control's change of the preferences, from the window that shows it.
template <class W>
void set_pref(W& self, const std::function<void(Preferences&)>& edit, gui::Window& window,
              gui::EntityCx<W>& cx) {
  ChangeOutcome out = change_prefs(edit, cx.app());
  if (out.error)
    self.show_error_toast(*out.error, window, cx);
  else if (out.refresh)
    interface_changed(cx.app());
  cx.notify();
}

}  // namespace settings
