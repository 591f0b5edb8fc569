/*
 * Marks the application as failed, then opens a window whose root view is built from the given
 * place and reason. The mark is a global on the application, so it does not depend on the window,
 * and library_failed only tests whether it is there. The page, place line, window options and
 * close handler are free functions because the loading window is put together from the same
 * pieces.
 */
#include "shell/library_failure.h"

#include "base/localize.h"
#include "themes/colors.h"
#include "themes/theme.h"
#include "ui/buttons.h"

namespace startup {

namespace {

// The mark on the application that its library could not be opened.
struct Failed {};

using settings::localized;

constexpr float WIDTH = 520, HEIGHT = 300;

}  // namespace

gui::AnyElement LibraryFailure::render(gui::Window&, gui::EntityCx<LibraryFailure>&) {
  gui::Div quit = ui::primary_button("library-failure-quit", localized("library failure\004退出"))
                      .on_click([](const gui::ClickEvent&, gui::Window&, gui::App& app) { app.quit(); });
  // The empty flex_1 child takes up the spare height, which pushes the row with the button to the
  // bottom edge.
  gui::Div page = start_page("library-failure", localized("无法打开文档库"))
      .child(gui::div()
                 .id("library-failure-reason")
                 .mt(10)
                 .text_size(13)
                 .line_height(20)
                 .child(settings::diagnostic(reason)))
      .child(library_place("library-failure-path", root))
      .child(gui::div().flex_1())
      .child(gui::div().flex_row().justify_end().child(std::move(quit)));
  return gui::AnyElement(std::move(page));
}

void show_library_failure(gui::App& app, std::filesystem::path root, std::string reason) {
  // Set before the window is opened, so library_failed already answers true while the view is
  // being built.
  app.set_global(Failed{});
  auto handle = app.open_window<LibraryFailure>(
      start_window(app, WIDTH, HEIGHT), [root = std::move(root), reason = std::move(reason)](gui::Window&, gui::App& a) {
        // The lambda is not mutable, so its captures are const here and both values are copied
        // into the view.
        return a.insert_entity(LibraryFailure{root, reason});
      });
  // Closing the window is the same as its button.
  quit_on_close(app, handle);
}

bool library_failed(gui::App& app) { return app.has_global<Failed>(); }

gui::Div start_page(const std::string& id, std::string title) {
  return gui::div()
      .id(id)
      .size_full()
      .flex_col()
      .pt(28)
      .pb(24)
      .px_(28)
      .bg(ui::surface_fill())
      .font_family(".SystemUIFont")
      .text_color(theme::ink())
      .child(gui::div().id(id + "-title").text_size(16).line_height(24).font_weight(600).child(std::move(title)));
}

gui::Div library_place(const std::string& id, const std::filesystem::path& root) {
  return gui::div()
      .id(id)
      .mt(10)
      .text_size(12)
      .line_height(18)
      .text_color(colors::text_secondary())
      .child(std::string(localized("文档库位置：")) + root.string());
}

gui::WindowOptions start_window(gui::App& app, float width, float height) {
  gui::WindowOptions o;
  o.bounds = gui::WindowedBounds{gui::centered(gui::Size{width, height}, std::nullopt, app)};
  o.title = "Velto.md";
  o.focus = true;
  o.show = true;
  o.kind = gui::WindowKind::Normal;
  return o;
}

// Does nothing when the handle no longer leads to a window. Otherwise the handler returns true to
// let the close go ahead, and the quit is deferred so that it does not run inside the handler
// itself.
void quit_on_close(gui::App& app, gui::AnyWindowHandle handle) {
  if (gui::Window* w = app.window(handle.id())) {
    w->on_should_close([](gui::Window&, gui::App& a) {
      a.defer([](gui::App& later) { later.quit(); });
      return true;
    });
  }
}

}  // namespace startup
