/*
 * Stores the application's menu model and shows it as a platform popup. The nested menus become a
 * tree of popup items plus one flat list of actions, and the index the popup reports back selects
 * the action to dispatch. The popup opens and answers later than the call that asks for it, so
 * windows are looked up again by id at each step.
 */
#include "menus.h"

#include "app.h"
#include "div.h"
#include "window.h"

namespace gui {

namespace {
struct MenuModel {
  std::vector<Menu> menus;
};
// Creates an empty model on first use, so menus() works before set_menus().
MenuModel& model(App& app) {
  if (!app.has_global<MenuModel>()) app.set_global(MenuModel{});
  return app.global<MenuModel>();
}
}  // namespace

// Absolute with zero insets, the canvas covers its positioned parent, so the bounds it reports as
// the anchor are the button's. It paints nothing.
AnyElement menu_button_mark() {
  return AnyElement(canvas([](Bounds b, Window& w, App&) { w.set_menu_anchor(b); }, [](Bounds, Window&, App&) {})
                        .absolute()
                        .inset(px(0)));
}

void set_menus(App& app, std::vector<Menu> m) { model(app).menus = std::move(m); }

const std::vector<Menu>& menus(App& app) { return model(app).menus; }

bool dispatch_menu_action(App& app, ActionId action) {
  App::Batch batch(app);
  // An open active window's answer is final, even when it is false; the app-wide handlers are
  // tried directly only without such a window.
  if (auto h = app.active_window())
    if (Window* w = app.window(h->id())) return w->dispatch_action(action);
  return app.dispatch_app_action(action);
}

namespace {

// Recursion passes the same `actions` down, so choices are unique across all submenus.
void add_items(App& app, const Menu& m, std::vector<PopupItem>& out, std::vector<ActionId>& actions) {
  for (const auto& item : m.items) {
    std::visit(
        [&](const auto& it) {
          using T = std::decay_t<decltype(it)>;
          if constexpr (std::is_same_v<T, ActionItem>) {
            if (it.os_role == kRoleHideOthers || it.os_role == kRoleShowAll) return;
            PopupItem p;
            p.label = it.label;
            p.keys = menu_key_text(app, it.action);
            // Taken before the push, the size is the index the action is about to get: the third
            // action gets 2. Separators and submenus carry a 0 that selects nothing.
            p.choice = actions.size();
            actions.push_back(it.action);
            out.push_back(std::move(p));
          } else if constexpr (std::is_same_v<T, Separator>) {
            out.push_back(PopupItem{PopupItem::Kind::Separator, {}, {}, 0, {}});
          } else if constexpr (std::is_same_v<T, Submenu>) {
            if (!it.menu) return;
            PopupItem p{PopupItem::Kind::Submenu, it.menu->name, {}, 0, {}};
            add_items(app, *it.menu, p.children, actions);
            out.push_back(std::move(p));
          }
        },
        item.v);
  }
}

}  // namespace

std::vector<PopupItem> popup_items(App& app, const std::vector<Menu>& model, std::vector<ActionId>& actions) {
  std::vector<PopupItem> out;
  for (const Menu& m : model) {
    PopupItem p{PopupItem::Kind::Submenu, m.name, {}, 0, {}};
    add_items(app, m, p.children, actions);
    out.push_back(std::move(p));
  }
  return out;
}

void show_menu_popup(App& app, Window& window) {
  const WindowId id = window.id();
  // Opening the popup makes the platform deliver leave and focus events: never inside an update.
  app.show_modal([id](App& a) {
    Window* w = a.window(id);
    if (!w || !w->platform_window()) return;
    // Shared with the callback, which may run after this function has returned.
    auto actions = std::make_shared<std::vector<ActionId>>();
    std::vector<PopupItem> items = popup_items(a, menus(a), *actions);
    // Held weakly so that a late choice neither keeps the application alive nor touches one that
    // has ended.
    std::weak_ptr<detail::AppLife> life = a.life();
    a.platform().popup_menu(*w->platform_window(), w->menu_anchor().value_or(Bounds{}), items,
                            [life, id, actions](size_t choice) {
      auto l = life.lock();
      if (!l || choice >= actions->size()) return;
      ActionId chosen = (*actions)[choice];
      // The answer is an ordinary event: the window the popup was opened for, while it is open
      // (a popup holding the keyboard may leave it inactive), else as the menu bar would.
      l->app->post([id, chosen](App& app) {
        if (Window* target = app.window(id)) {
          target->dispatch_action(chosen);
          return;
        }
        dispatch_menu_action(app, chosen);
      });
    });
  });
}

std::string menu_key_text(App& app, ActionId action) {
  auto bindings = app.bindings_for_action(action);
  // Only the first binding is shown; an unbound action gives empty text.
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
