// Two windows that share the preferences: choosing the interface language in either one
// redraws both (search placeholders, labels, key caps, the menu model).
//   settings-example            real windows (the library root is VELTO_MD_HOME as usual)
//   settings-example --png out  both windows headless, after switching to English in the first
#include <QGuiApplication>
#include <cstdio>
#include <string>

#include "gui.h"
#include "menus.h"
#include "qt/qt_platform.h"
#include "settings/changes.h"
#include "shortcuts/shortcuts.h"
#include "testing/test_platform.h"
#include "text/text_element.h"
#include "themes/theme.h"

namespace {

using namespace gui;

// A search field's stored placeholder, as a text field keeps it.
struct Field {
  std::string placeholder;
  Hsla placeholder_color;
};

struct Demo {
  int number = 1;
  Entity<Field> shortcut_search;
  std::string toast;

  void refresh_interface(Window&, EntityCx<Demo>& cx) {
    shortcut_search.update(cx.app(), [](Field& f, EntityCx<Field>& fcx) {
      f.placeholder = settings::shortcut_search_placeholder();
      f.placeholder_color = settings::search_placeholder_color();
      fcx.notify();
    });
  }
  void show_error_toast(std::string text, Window& w, EntityCx<Demo>&) {
    toast = std::move(text);
    w.refresh();
  }

  AnyElement option(const char* id, const char* text, bool english, bool chosen,
                    EntityCx<Demo>& cx) {
    return AnyElement(
        div()
            .id(id)
            .px_(14)
            .py(6)
            .rounded(6)
            .cursor_pointer()
            .bg(chosen ? theme::c(0xFFFFFF) : theme::ca(0x000000, 0))
            .text_color(theme::c(0x1F2225))
            .on_click(
                cx.listener([english](Demo& d, const ClickEvent&, Window& w, EntityCx<Demo>& c) {
                  settings::set_pref(
                      d, [english](settings::Preferences& p) { p.english = english; }, w, c);
                }))
            .child(std::string(text)));
  }

  AnyElement render(Window&, EntityCx<Demo>& cx) {
    const bool en = settings::ENGLISH.load();
    const Field& f = shortcut_search.read(cx.app());
    std::string menus;
    for (const auto& m : gui::menus(cx.app())) menus += (menus.empty() ? "" : ", ") + m.name;
    auto label = [en](std::string_view action) {
      auto i = shortcuts::info(action);
      return std::string(en ? i->english : i->chinese);
    };
    auto line = [](std::string s) {
      return AnyElement(div().text_color(theme::c(0x737477)).child(std::move(s)));
    };
    return AnyElement(
        div()
            .size_full()
            .p(20)
            .flex()
            .flex_col()
            .gap(12)
            .bg(theme::c(0xF7F7F7))
            .text_size(15)
            .child(div()
                       .text_size(20)
                       .font_weight(600)
                       .text_color(theme::c(0x1F2225))
                       .child(std::string(settings::localize("设置")) + " · " +
                              std::to_string(number)))
            .child(div()
                       .flex()
                       .items_center()
                       .gap(12)
                       .child(div()
                                  .text_color(theme::c(0x1F2225))
                                  .child(std::string(en ? "Interface language" : "界面语言")))
                       .child(div()
                                  .flex()
                                  .p(2)
                                  .rounded(8)
                                  .bg(theme::ca(0x000000, 0.06f))
                                  .child(option("lang-zh", "简体中文", false, !en, cx))
                                  .child(option("lang-en", "English", true, en, cx))))
            .child(div()
                       .id("shortcut-search")
                       .w(px(320))
                       .h(px(34))
                       .px_(10)
                       .flex()
                       .items_center()
                       .rounded(8)
                       .border(1)
                       .border_color(theme::ca(0x000000, 0.1f))
                       .bg(theme::c(0xFFFFFF))
                       .text_color(f.placeholder_color)
                       .child(f.placeholder))
            .child(line(label("editor::TurnH1") + "  " + shortcuts::pretty("cmd-alt-1") +
                        "   ·   " + label("editor::Link") + "  " + shortcuts::pretty("")))
            .child(line(settings::diagnostic("无法读取文档索引：Permission denied")))
            .child(line(std::string(en ? "Menus: " : "菜单：") + menus))
            .child_if(!toast.empty(), [&] {
              return AnyElement(div().text_color(theme::c(0xE7000B)).child(toast));
            }));
  }
};

Entity<Demo> build(App& app, int number) {
  Demo d;
  d.number = number;
  d.shortcut_search = app.insert_entity(Field{std::string(settings::shortcut_search_placeholder()),
                                              settings::search_placeholder_color()});
  return app.insert_entity(std::move(d));
}

void start(App& app) {
  install_text_elements();
  settings::load();
  settings::apply_appearance(settings::prefs().appearance);
  settings::sync_dark(app);
  shortcuts::init(app);
  app::set_menus(app);
}

}  // namespace

int main(int argc, char** argv) {
  std::string png;
  for (int i = 1; i + 1 < argc; ++i)
    if (std::string(argv[i]) == "--png") png = argv[i + 1];

  if (!png.empty()) {
    setenv("QT_QPA_PLATFORM", "offscreen", 1);
    QGuiApplication qt(argc, argv);
    testing::TestApp t;
    start(t.app());
    auto a = t.open_window<Demo>({560, 300}, [](Window&, App& app) { return build(app, 1); });
    auto b = t.open_window<Demo>({560, 300}, [](Window&, App& app) { return build(app, 2); });
    a.click("lang-en");
    t.run_until_parked();
    bool ok = a.save_png(png + "-1.png") && b.save_png(png + "-2.png");
    if (!ok) std::fprintf(stderr, "could not write %s\n", png.c_str());
    return ok ? 0 : 1;
  }

  auto platform = std::make_shared<QtPlatform>(argc, argv);
  return App::run(platform, [](App& app) {
    start(app);
    for (int n = 1; n <= 2; ++n) {
      WindowOptions o;
      o.title = "Velto.md settings " + std::to_string(n);
      o.bounds = WindowedBounds{Bounds{Point{20, 20 + float(n - 1) * 340}, Size{560, 300}}};
      auto h = app.open_window<Demo>(o, [n](Window&, App& a) { return build(a, n); });
      if (Window* w = app.window(h.id()))
        w->on_should_close([](Window&, App& a) {
          a.quit();
          return true;
        });
    }
  });
}
