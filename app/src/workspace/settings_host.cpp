/*
 * Lets settings code reach a window's workspace again after the update it was built in. A binder
 * keeps only a weak workspace handle and a window id, looks both up on each call and builds a
 * short-lived host for the callback. Preference edits end in either an error toast or an interface
 * refresh.
 */
#include "workspace/settings_host.h"

#include "prefs/prefs.h"
#include "settings/changes.h"

namespace app {

settings::Shown SettingsHost::shown() const {
  if (ws_.pages_.view == View::Settings) return settings::Shown::Settings;
  if (ws_.pages_.view == View::Trash) return settings::Shown::Trash;
  return settings::Shown::Other;
}

settings::Binder settings_binder(gui::WeakEntity<Workspace> weak, gui::WindowId id) {
  return [weak, id](gui::App& app, const std::function<void(settings::Host&)>& f) {
    gui::Window* w = app.window(id);
    // With the window gone, f is not run and the caller gets false.
    if (!w) return false;
    return weak.update(app, [&](Workspace& ws, Workspace::Cx& cx) {
      SettingsHost h(ws, *w, cx);
      f(h);
    });
  };
}

settings::Binder SettingsHost::binder() { return settings_binder(cx_.weak(), w_.id()); }

void SettingsHost::set_pref(const std::function<void(settings::Preferences&)>& edit) {
  settings::ChangeOutcome out = settings::change_prefs(edit, cx_.app());
  // An error takes precedence: the toast is shown and no refresh follows, whatever out.refresh
  // says.
  if (out.error)
    ws_.show_toast_kind(ui::ToastKind::Error, *out.error, cx_);
  else if (out.refresh)
    settings::interface_changed(cx_.app());
  cx_.notify();
}

void SettingsHost::refresh_all() { settings::interface_changed(cx_.app()); }

}  // namespace app
