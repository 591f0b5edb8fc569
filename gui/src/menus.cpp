#include "menus.h"

#include "app.h"
#include "window.h"

namespace gui {

namespace {
struct MenuModel {
  std::vector<Menu> menus;
};
MenuModel& model(App& app) {
  if (!app.has_global<MenuModel>()) app.set_global(MenuModel{});
  return app.global<MenuModel>();
}
}  // namespace

void set_menus(App& app, std::vector<Menu> m) { model(app).menus = std::move(m); }

const std::vector<Menu>& menus(App& app) { return model(app).menus; }

bool dispatch_menu_action(App& app, ActionId action) {
  App::Batch batch(app);
  if (auto h = app.active_window())
    if (Window* w = app.window(h->id())) return w->dispatch_action(action);
  return app.dispatch_app_action(action);
}

std::string menu_key_text(App& app, ActionId action) {
  auto bindings = app.bindings_for_action(action);
  if (bindings.empty()) return {};
  // For people, with the Linux key names: "Ctrl+Shift+N", strokes apart.
  std::string out;
  for (const Keystroke& k : bindings.front().keystrokes) {
    if (!out.empty()) out += ' ';
    out += k.display();
  }
  return out;
}

}  // namespace gui
