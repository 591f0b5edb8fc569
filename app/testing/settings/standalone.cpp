/*
 * Shows the settings view over a plain root object: each render wraps that object, its window and
 * its update context in a short-lived host and passes it to the view functions. Callbacks that
 * fire later cannot keep that host, so they hold a binder, which finds the root again by window id
 * and builds a new host for one call. Page changes, toasts and file requests end as fields on the
 * root, and the next render reads them back.
 */
#include "testing/settings/standalone.h"

#include "prefs/prefs.h"
#include "settings/changes.h"
#include "settings/widgets.h"
#include "sidebar/view.h"

namespace settings {

namespace {

// The builder captures the placeholder by reference and moves it into the field, so it can run
// only once and must run before this function returns.
gui::Entity<input::TextField> field(gui::App& app, std::string placeholder) {
  return app.new_entity<input::TextField>([&](gui::EntityCx<input::TextField>& cx) {
    input::TextField f(std::move(placeholder), cx.app());
    f.placeholder_color = search_placeholder_color;
    return f;
  });
}

// The binder captures nothing but the window id, so it may outlive both the host and the root.
// When the downcast finds no Standalone, f is not run and the caller gets false.
Binder binder_of(gui::WindowId id) {
  return [id](gui::App& app, const std::function<void(Host&)>& f) {
    auto handle = gui::AnyWindowHandle(id).downcast<Standalone>(app);
    if (!handle) return false;
    return handle->update(app, [&](Standalone& s, gui::Window& w, gui::EntityCx<Standalone>& cx) {
      // The host lives on the stack for this one call; f must not keep a reference to it.
      StandaloneHost host(s, w, cx);
      f(host);
    });
  };
}

}  // namespace

Standalone::Standalone(gui::App& app)
    : shortcut_search(field(app, std::string(shortcut_search_placeholder()))),
      search(field(app, "搜索")),
      focus(app.focus_handle()) {}

// The fields hold their own colour and placeholder, so an interface change has to write them
// again. Only the shortcut field gets new text, since the other one was built with a fixed string.
void Standalone::refresh_interface(gui::Window&, gui::EntityCx<Standalone>& cx) {
  ++refreshed;
  shortcut_search.update(cx.app(), [](input::TextField& f, gui::EntityCx<input::TextField>& fcx) {
    f.placeholder_color = search_placeholder_color;
    f.placeholder = shortcut_search_placeholder();
    fcx.notify();
  });
  search.update(cx.app(), [](input::TextField& f, gui::EntityCx<input::TextField>& fcx) {
    f.placeholder_color = search_placeholder_color;
    fcx.notify();
  });
}

void Standalone::show_error_toast(std::string text, gui::Window&, gui::EntityCx<Standalone>&) {
  toasts.push_back(std::move(text));
}

gui::AnyElement Standalone::render(gui::Window& window, gui::EntityCx<Standalone>& cx) {
  StandaloneHost host(*this, window, cx);
  auto root = gui::div()
                  .id("root")
                  .size_full()
                  .flex()
                  .bg(look::soft_fill())
                  .text_color(look::text())
                  .key_context("Workspace")
                  .track_focus(focus)
                  .capture_key_down([bind = host.binder()](const gui::KeyDownEvent& e, gui::Window&, gui::App& app) {
                    // The host above ends with this render, so the key handler goes through a
                    // binder and gets a new host for each key.
                    bind(app, [&](Host& h) { window_key_down(h, e); });
                  });
  // Shown::Other, used for home and document, leaves the settings sidebar out even while
  // sidebar_shown is true.
  if (sidebar_shown && shown != Shown::Other) root = std::move(root).child(render_settings_sidebar(host));
  if (shown == Shown::Settings) {
    root = std::move(root).child(render_settings(host));
  } else {
    // A copy: the branches meet as a temporary string, which a view would outlive.
    std::string what = shown == Shown::Trash ? std::string(pick("回收站", "Trash")) : calls.empty() ? "" : calls.back();
    // For Shown::Other the label is the latest recorded call: "home" after show_home, then "reveal
    // <path>" if a folder is revealed next, and blank while nothing has been recorded.
    root = std::move(root).child(gui::div()
                                     .id("other-page")
                                     .flex_1()
                                     .h_full()
                                     .bg(look::white())
                                     .flex()
                                     .items_center()
                                     .justify_center()
                                     .text_color(look::secondary())
                                     .child(std::string(what)));
  }
  if (auto menu = render_theme_menu(host)) root = std::move(root).child(std::move(*menu));
  // Only the newest message is drawn. Nothing in this class clears the list, so it stays up until
  // a later one replaces it.
  if (!toasts.empty())
    root = std::move(root).child(gui::div()
                                     .id("toast")
                                     .absolute()
                                     .top(gui::px(12))
                                     .left(gui::px(300))
                                     .px_(12)
                                     .py(6)
                                     .rounded(8)
                                     .bg(look::surface())
                                     .shadow(look::small_shadow())
                                     .text_size(13)
                                     .text_color(look::danger())
                                     .child(toasts.back()));
  return gui::AnyElement(std::move(root));
}

gui::Entity<Standalone> build_standalone(gui::Window& window, gui::App& app) {
  // This runs before the root exists, so the announcement cannot reach the subscription made
  // below.
  if (reload(app)) interface_changed(app);
  auto entity = app.new_entity<Standalone>([&](gui::EntityCx<Standalone>&) {
    Standalone root(app);
    root.follow = follow_interface<Standalone>(window.id(), app);
    return root;
  });
  // The binder looks the root up when it is called, so it can be handed over before the window has
  // received the entity returned here.
  watch_themes(app, binder_of(window.id()));
  return entity;
}

Binder StandaloneHost::binder() { return binder_of(w_.id()); }

// The qualified name is needed: a plain set_pref would find this member instead of the free
// function.
void StandaloneHost::set_pref(const std::function<void(Preferences&)>& edit) { settings::set_pref(s_, edit, w_, cx_); }

void StandaloneHost::refresh_all() { interface_changed(cx_.app()); }

void StandaloneHost::open_file(const std::filesystem::path& file) {
  s_.calls.push_back("open " + file.string());
  Host::open_file(file);
}

// Ends a shortcut recording and closes the theme menu before the page changes, so neither carries
// over to the next page. The call is recorded each time, even when the page stays the same.
void StandaloneHost::show(Shown where, const char* call) {
  cancel_shortcut_recording(*this);
  s_.state.theme_menu.reset();
  s_.shown = where;
  s_.calls.push_back(call);
  cx_.notify();
}

}  // namespace settings
