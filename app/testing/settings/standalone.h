#pragma once
// A window that shows the settings view on its own, over plain fields: the example program and
// the tests drive it. Pages that belong to other parts of the window (home, document, trash)
// are drawn as plain placeholders, and calls to them are recorded in `calls`.
#include <filesystem>
#include <string>
#include <vector>

#include "prefs/prefs.h"
#include "settings/host.h"
#include "settings/view.h"

namespace settings {

class Standalone {
 public:
  Standalone(gui::App& app);

  State state;
  gui::Entity<input::TextField> shortcut_search;
  gui::Entity<input::TextField> search;  // stands for the window's document search field
  gui::FocusHandle focus;
  bool sidebar_shown = true;
  float sidebar_width = 260;
  Shown shown = Shown::Settings;
  bool has_document = false;
  std::vector<std::string> calls;  // "home", "document", "trash", "reveal <path>", "open <path>"
  std::vector<std::string> toasts;
  int refreshed = 0;
  gui::Subscription follow;  // interface changes

  // What settings::set_pref and follow_interface need of a root view.
  void refresh_interface(gui::Window& window, gui::EntityCx<Standalone>& cx);
  void show_error_toast(std::string text, gui::Window& window, gui::EntityCx<Standalone>& cx);

  gui::AnyElement render(gui::Window& window, gui::EntityCx<Standalone>& cx);
};

// Builds the window's root view and starts its theme watcher, as a new window does.
gui::Entity<Standalone> build_standalone(gui::Window& window, gui::App& app);

// The Host over a Standalone window for the length of one update.
class StandaloneHost final : public Host {
 public:
  StandaloneHost(Standalone& s, gui::Window& w, gui::EntityCx<Standalone>& cx) : s_(s), w_(w), cx_(cx) {}

  State& settings_state() override { return s_.state; }
  gui::Entity<input::TextField> shortcut_search() override { return s_.shortcut_search; }
  bool& sidebar_shown() override { return s_.sidebar_shown; }
  float sidebar_width() override { return s_.sidebar_width; }
  Shown shown() const override { return s_.shown; }
  bool has_open_document() const override { return s_.has_document; }
  gui::Window& window() override { return w_; }
  gui::App& app() override { return cx_.app(); }
  Binder binder() override;
  void notify() override { cx_.notify(); }

  void show_settings() override { show(Shown::Settings, "settings"); }
  void show_trash() override { show(Shown::Trash, "trash"); }
  void show_home() override { show(Shown::Other, "home"); }
  void show_document() override { show(Shown::Other, "document"); }
  void set_pref(const std::function<void(Preferences&)>& edit) override;
  void refresh_all() override;
  void show_error_toast(std::string text) override { s_.toasts.push_back(std::move(text)); }
  void focus_self() override { w_.focus(s_.focus); }
  void reveal_folder(const std::filesystem::path& folder) override { s_.calls.push_back("reveal " + folder.string()); }
  void open_file(const std::filesystem::path& file) override;

 private:
  void show(Shown where, const char* call);
  Standalone& s_;
  gui::Window& w_;
  gui::EntityCx<Standalone>& cx_;
};

}  // namespace settings
