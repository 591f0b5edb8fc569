#pragma once
// Helpers shared by the home page's source files.
#include <functional>
#include <string>
#include <string_view>

#include "base/localize.h"
#include "home/host.h"
#include "themes/colors.h"
#include "ui/chrome.h"

namespace home::page_parts {

// A handler that runs `f(host, event, window)` on the window's home host at event time.
template <class E, class F>
std::function<void(const E&, gui::Window&, gui::App&)> on(Host& host, F f) {
  return [bind = host.binder(), f = std::move(f)](const E& e, gui::Window& w, gui::App& app) {
    bind(app, w, [&](sidebar::Host& h) {
      if (auto* home_host = dynamic_cast<Host*>(&h)) f(*home_host, e, w);
    });
  };
}

// A 28 px button with an icon and a label; disabled ones are faded and take no click.
inline gui::Div action_button(Host& host, std::string id, std::string_view icon_name, std::string_view label,
                              bool enabled, std::function<void(Host&)> click) {
  using namespace sidebar::chrome;
  const gui::Hsla faded = colors::home_faded();
  auto button = gui::div()
                    .id(std::move(id))
                    .flex_none()
                    .h(gui::px(28))
                    .px_(10)
                    .flex()
                    .flex_row()
                    .items_center()
                    .gap(6)
                    .rounded(9)
                    .text_size(13)
                    .line_height(20)
                    .whitespace_nowrap()
                    .text_color(enabled ? ink() : faded)
                    .child(icon(icon_name, enabled ? icon_colour() : faded, 14))
                    .child(settings::label(label));
  if (!enabled) return button;
  return std::move(button)
      .cursor_pointer()
      .hover([](gui::StyleRefinement& s) { s.bg(black_a(0.045f)); })
      .on_click(on<gui::ClickEvent>(host, [click = std::move(click)](Host& h, const gui::ClickEvent&, gui::Window&) {
        click(h);
      }));
}

}  // namespace home::page_parts
