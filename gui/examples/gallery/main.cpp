// gallery [page] [--png out.png] [--scale 1|2] [--hover x,y]
// Without --png the page opens in a real window; with it, the page renders headless to a PNG.
#include <QGuiApplication>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "gallery.h"
#include "qt/qt_platform.h"
#include "testing/test_platform.h"

// Picks a registered page from the arguments and shows it in one of two ways: rendered offscreen
// to a PNG, or opened in a real window under the app's event loop. Both run the page's setup
// before opening a window on a PageView holding the page number. Scale and hover only affect the
// PNG. The exit code is 2 for an unknown page and 1 if the PNG can't be written.
int main(int argc, char** argv) {
  int page = 1;
  std::string png;
  float scale = 1;
  std::optional<gui::Point> hover;
  for (int i = 1; i < argc; ++i) {
    std::string a = argv[i];
    if (a == "--png" && i + 1 < argc) {
      png = argv[++i];
    } else if (a == "--scale" && i + 1 < argc) {
      scale = std::stof(argv[++i]);
    } else if (a == "--hover" && i + 1 < argc) {
      float x = 0, y = 0;
      // Both numbers must parse: "120,40" sets the point, while "120" leaves the hover unset.
      if (std::sscanf(argv[++i], "%f,%f", &x, &y) == 2) hover = gui::Point{x, y};
    } else if (!a.empty() && a[0] != '-') {
      // A later page argument replaces an earlier one, and text that isn't a number becomes page
      // 0.
      page = std::atoi(a.c_str());
    }
  }
  const gallery::Page* p = gallery::find_page(page);
  if (!p) {
    std::fprintf(stderr, "no gallery page %d\n", page);
    return 2;
  }

  if (!png.empty()) {
    // Must come before QGuiApplication, which chooses its platform plugin when constructed.
    setenv("QT_QPA_PLATFORM", "offscreen", 1);
    QGuiApplication qt(argc, argv);
    gui::testing::TestApp t;
    if (p->setup) p->setup(t.app());
    auto w = t.open_window<gallery::PageView>(p->size, [page](gui::Window&, gui::App& app) {
      return app.insert_entity(gallery::PageView{page});
    });
    // The hook runs before the pointer moves, so the hover applies to the state the hook leaves
    // behind.
    if (const auto* hook = gallery::find_headless(page)) (*hook)(t, w);
    if (hover) w.move_mouse_to(*hover);
    if (!w.save_png(png, scale)) {
      std::fprintf(stderr, "could not write %s\n", png.c_str());
      return 1;
    }
    return 0;
  }

  auto platform = std::make_shared<gui::QtPlatform>(argc, argv);
  return gui::App::run(platform, [p, page](gui::App& app) {
    if (p->setup) p->setup(app);
    gui::WindowOptions o;
    o.title = "gallery — " + p->title;
    o.bounds = gui::WindowedBounds{gui::Bounds{gui::Point{}, p->size}};
    auto h = app.open_window<gallery::PageView>(o, [page](gui::Window&, gui::App& a) {
      return a.insert_entity(gallery::PageView{page});
    });
    if (gui::Window* w = app.window(h.id())) w->on_should_close([](gui::Window&, gui::App& a) {
      a.quit();
      return true;
    });
  });
}
