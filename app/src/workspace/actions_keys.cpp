// The default key table of the workspace and the application, the application-wide handlers,
// the menu model, quitting and the application-level window close.
#include <chrono>
#include <cstdio>
#include <optional>
#include <string>

#include "base/localize.h"
#include "settings/changes.h"
#include "workspace/note_windows.h"
#include "library/shared_store.h"
#include "workspace/actions.h"
#include "workspace/workspace.h"

namespace app {

namespace {

struct Row {
  std::string_view keys;
  std::string_view action;
  std::optional<std::string_view> context;
};

// "cmd" is Ctrl and "ctrl" is Super on Linux (the gui layer maps them).
constexpr Row WINDOW_ROWS[] = {
    {"secondary-z", "editor::Undo", "Workspace"},
    {"secondary-shift-z", "editor::Redo", "Workspace"},
    {"secondary-y", "editor::Redo", "Workspace"},
    {"cmd-n", "workspace::NewDoc", std::nullopt},
    {"cmd-shift-n", "quick_note::QuickNew", std::nullopt},
    {"cmd-,", "workspace::OpenSettings", std::nullopt},
    {"cmd-shift-i", "workspace::ImportDoc", std::nullopt},
    {"cmd-o", "workspace::OpenFile", std::nullopt},
    {"cmd-alt-home", "workspace::GoHome", std::nullopt},
    {"cmd-w", "workspace::CloseWindow", std::nullopt},
    {"cmd-]", "workspace::ToggleSidebar", std::nullopt},
    {"cmd-\\", "workspace::ToggleSidebar", std::nullopt},
    {"cmd-j", "workspace::FocusSearch", std::nullopt},
    {"cmd-f", "workspace::FindInDoc", std::nullopt},
    {"cmd-shift-h", "workspace::ReplaceInDoc", std::nullopt},
    {"cmd-q", "workspace::Quit", std::nullopt},
};

constexpr Row APP_ROWS[] = {
    {"cmd-h", "workspace::HideApp", std::nullopt},
    {"cmd-m", "workspace::Minimize", std::nullopt},
    {"ctrl-cmd-f", "workspace::ToggleFullScreen", std::nullopt},
};

// Linux habits on keys the tables above leave free.
constexpr Row HABIT_ROWS[] = {
    {"cmd-p", "workspace::Print", std::nullopt},
};

constexpr Row MODE_ROWS[] = {
    {"ctrl-alt-e", "workspace::EditMode", std::nullopt},
    {"ctrl-alt-v", "workspace::ReadMode", std::nullopt},
    {"cmd-/", "workspace::ToggleShortcuts", std::nullopt},
    {"cmd-alt-n", "workspace::NewDoc", std::nullopt},
};

template <size_t N>
void bind(gui::App& app, const Row (&rows)[N]) {
  std::vector<gui::KeyBinding> out;
  for (const Row& r : rows) {
    std::optional<std::string> context;
    if (r.context) context = std::string(*r.context);
    // The keystrokes are literals: a failure here is a typo that the key table test catches.
    if (auto b = gui::KeyBinding::parse(r.keys, gui::action(r.action), std::move(context))) out.push_back(std::move(*b));
  }
  app.bind_keys(std::move(out));
}

gui::MenuItem item(bool english, const char* label, std::string_view action, std::string_view role = {}) {
  return gui::MenuItem{gui::ActionItem{settings::localized(label, english), gui::action(action), std::string(role)}};
}
gui::MenuItem separator() { return gui::MenuItem{gui::Separator{}}; }

// The close step of a window: library work under way first, then the sizes, then the save;
// the window goes once nothing is left unsaved, at once or after its save-failed confirmation
// is resolved.
void close_now(Workspace& ws, gui::Window& window, Workspace::Cx& cx) {
  if (ws.finish_library_first(Ending::Close, cx)) return;
  quick_note::persist(cx.app());
  if (ws.save_before([](Workspace&, gui::Window& w, Workspace::Cx&) { w.remove(); }, cx)) window.remove();
}

}  // namespace

void bind_keys(gui::App& app) {
  bind(app, WINDOW_ROWS);
  bind(app, APP_ROWS);
  // HideOthers and ShowAll have no counterpart here: they are accepted and do nothing.
  app.on_action(gui::action("workspace::HideApp"), [](gui::App& a) { a.hide(); });
  app.on_action(gui::action("workspace::HideOthers"), [](gui::App&) {});
  app.on_action(gui::action("workspace::ShowAll"), [](gui::App&) {});
  app.on_action(gui::action("workspace::CloseWindow"), [](gui::App& a) { close_action_window(a); });
  app.on_action(gui::action("workspace::Quit"), [](gui::App& a) { quit(a); });
  modes::bind_keys(app);
  bind(app, HABIT_ROWS);
}

std::vector<gui::Menu> menu_model(bool en) {
  std::vector<gui::Menu> menus;
  menus.push_back(gui::Menu{"Velto.md",
                            {
                                item(en, "关于 Velto.md", "workspace::OpenAbout"),
                                item(en, "检查更新…", "workspace::CheckForUpdates"),
                                separator(),
                                item(en, "设置…", "workspace::OpenSettings"),
                                separator(),
                                gui::MenuItem{gui::SystemServices{}},
                                separator(),
                                item(en, "隐藏 Velto.md", "workspace::HideApp"),
                                item(en, "隐藏其他", "workspace::HideOthers", gui::kRoleHideOthers),
                                item(en, "全部显示", "workspace::ShowAll", gui::kRoleShowAll),
                                separator(),
                                item(en, "退出 Velto.md", "workspace::Quit"),
                            }});
  menus.push_back(gui::Menu{settings::localized("文件", en),
                            {
                                item(en, "menu\004新建文档", "workspace::NewDoc"),
                                item(en, "menu\004新建笔记窗口", "quick_note::QuickNew"),
                                item(en, "打开 Markdown 文件…", "workspace::OpenFile"),
                                item(en, "导入为文档…", "workspace::ImportDoc"),
                                item(en, "导入文件夹…", "workspace::ImportFolder"),
                                separator(),
                                item(en, "menu\004关闭窗口", "workspace::CloseWindow"),
                            }});
  menus.push_back(gui::Menu{settings::localized("编辑", en),
                            {
                                item(en, "撤销", "editor::Undo", "undo"),
                                item(en, "重做", "editor::Redo", "redo"),
                                separator(),
                                item(en, "剪切", "editor::Cut", "cut"),
                                item(en, "拷贝", "editor::Copy", "copy"),
                                item(en, "粘贴", "editor::Paste", "paste"),
                                item(en, "menu\004全选", "editor::SelectAll", "select all"),
                            }});
  menus.push_back(gui::Menu{settings::localized("窗口", en),
                            {
                                item(en, "最小化", "workspace::Minimize"),
                                item(en, "缩放", "workspace::Zoom"),
                                separator(),
                                item(en, "进入 / 退出全屏幕", "workspace::ToggleFullScreen"),
                            }});
  return menus;
}

void set_menus(gui::App& app) { gui::set_menus(app, menu_model(settings::ENGLISH)); }

namespace {
struct MenusFollow {};
}  // namespace

void follow_menus(gui::App& app) {
  if (app.has_global<MenusFollow>()) return;
  app.set_global(MenusFollow{});
  app.observe_global<settings::InterfaceChange>([](gui::App& a) { set_menus(a); }).detach();
}

namespace {

// How often a quit that waits for library work looks whether it is done.
constexpr gui::Duration QUIT_POLL = std::chrono::milliseconds(50);

// A quit waits for library work under way: polled, so that work whose window has gone is
// waited for too.
struct QuitWaits {
  bool on = false;
};

// Every window finishes its library work first, says so and drops what waits for it; true
// while some work still runs. A signal's end stops what can stop at a safe point.
bool finish_library_first(gui::App& app, bool by_signal) {
  bool running = app.has_global<shared_store::SharedStore>() && app.global<shared_store::SharedStore>().working();
  for (const gui::AnyWindowHandle& any : app.windows()) {
    auto handle = any.downcast<Workspace>(app);
    if (!handle || app.leased(handle->root().id())) continue;
    handle->update(app, [&](Workspace& ws, gui::Window&, Workspace::Cx& cx) {
      if (by_signal) ws.stop_library_work();
      running |= ws.finish_library_first(Ending::Quit, cx);
    });
  }
  return running;
}

}  // namespace

bool quitting(gui::App& app) { return app.has_global<QuitWaits>() && app.global<QuitWaits>().on; }

void quit(gui::App& app, bool by_signal) {
  // Library work under way finishes first and nothing that waits for it starts. A signal's end
  // does not wait here: the running work is finished as the program ends, and an import stops.
  if (finish_library_first(app, by_signal) && !by_signal) {
    if (app.has_global<QuitWaits>() && app.global<QuitWaits>().on) return;
    app.set_global(QuitWaits{true});
    std::move(app.interval(QUIT_POLL, [](gui::App& a) {
      if (a.global<shared_store::SharedStore>().working()) return true;
      a.global<QuitWaits>().on = false;
      a.defer([](gui::App& later) { quit(later); });
      return false;
    })).detach();
    return;
  }
  bool ready = true;
  for (const gui::AnyWindowHandle& any : app.windows()) {
    auto handle = any.downcast<Workspace>(app);
    if (!handle) continue;
    // A window in the middle of its own update cannot be asked now: not ready.
    if (app.leased(handle->root().id())) {
      ready = false;
      continue;
    }
    bool saved = false;
    const bool reached = handle->update(app, [&](Workspace& ws, gui::Window&, Workspace::Cx& cx) {
      saved = ws.save_before(
          [](Workspace&, gui::Window&, Workspace::Cx& c) { c.app().defer([](gui::App& a) { quit(a); }); }, cx,
          by_signal);
    });
    if (!reached || !saved) ready = false;
  }
  if (ready) app.quit();
}

void close_window(gui::App& app, gui::WindowHandle<Workspace> window) {
  // Not inside the event that asked: the window may still be handling it.
  app.defer([window](gui::App& a) {
    if (!window.update(a, [](Workspace& ws, gui::Window& w, Workspace::Cx& cx) { close_now(ws, w, cx); }))
      std::fprintf(stderr, "无法关闭笔记窗口：%s\n", "the window is gone");
  });
}

void close_action_window(gui::App& app) {
  std::optional<gui::AnyWindowHandle> target;
  if (auto id = app.action_window()) target = gui::AnyWindowHandle(*id);
  else target = app.active_window();
  if (!target) return;
  if (auto handle = target->downcast<Workspace>(app)) close_window(app, *handle);
}

}  // namespace app

namespace modes {

void bind_keys(gui::App& app) { app::bind(app, app::MODE_ROWS); }

}  // namespace modes
