/*
 * Adapts a workspace to the interface the settings view draws and acts through. Accessors give
 * direct access to state in the workspace's areas, and page changes and toasts are forwarded to
 * the workspace with the context of the current update. Code that runs later must go through a
 * binder, which builds a new host.
 */
#pragma once
// The settings view's view of a workspace window for the length of one update.
#include "prefs/prefs.h"
#include "settings/host.h"
#include "settings/view.h"
#include "workspace/workspace.h"

namespace app {

class SettingsHost final : public settings::Host {
 public:
  SettingsHost(Workspace& ws, gui::Window& w, Workspace::Cx& cx) : ws_(ws), w_(w), cx_(cx) {}

  settings::State& settings_state() override { return ws_.pages_.settings_view; }
  gui::Entity<input::TextField> shortcut_search() override { return ws_.menus_.shortcut_field; }
  bool& sidebar_shown() override { return ws_.sidebar_.sidebar_shown; }
  float sidebar_width() override { return ws_.sidebar_.sidebar_width; }
  settings::Shown shown() const override;
  // Both are needed: an editor can be there without an open id, and the reverse, and neither alone
  // counts as an open document.
  bool has_open_document() const override { return ws_.pages_.editor && ws_.library_.open_id; }
  gui::Window& window() override { return w_; }
  gui::App& app() override { return cx_.app(); }
  settings::Binder binder() override;
  void notify() override { cx_.notify(); }

  void show_settings() override { ws_.show_view(View::Settings, cx_); }
  void show_trash() override { ws_.show_view(View::Trash, cx_); }
  void show_home() override { ws_.show_view(View::Home, cx_); }
  void show_document() override { ws_.show_view(View::Document, cx_); }
  void set_pref(const std::function<void(settings::Preferences&)>& edit) override;
  void refresh_all() override;
  void show_error_toast(std::string text) override { ws_.show_toast_kind(ui::ToastKind::Error, text, cx_); }
  void focus_self() override { w_.focus(ws_.windows_.focus_handle); }

 private:
  // Borrowed for one update, so a host must not be kept or captured by a callback that outlives
  // it.
  Workspace& ws_;
  gui::Window& w_;
  Workspace::Cx& cx_;
};

// Runs f on the settings host of a window while its workspace lives.
settings::Binder settings_binder(gui::WeakEntity<Workspace> weak, gui::WindowId window);

}  // namespace app
