/*
 * Turns tooltip texts into a bubble with an arrow, placed against the element's last known bounds.
 * An invisible canvas over the element stores those bounds in a shared cell during prepaint; when
 * the framework asks for the tooltip, the builder copies the cell and the pointer position into a
 * Tooltip entity. Its render measures the lines, lets place_tip compute bubble and arrow in window
 * coordinates, and draws both. A cell still empty at that moment gives a padded bubble without an
 * arrow.
 */
#include "ui/tip.h"

#include <algorithm>
#include <cmath>

#include "base/localize.h"
#include "text/text_system.h"
#include "themes/colors.h"
#include "themes/theme.h"
#include "ui/ui_text.h"
#include "window.h"

namespace ui {

std::string doc_tip(std::string_view label, std::optional<std::string_view> shortcut,
                    std::optional<std::string_view> markdown) {
  std::string out(settings::localize(label));
  if (shortcut) out += " (" + std::string(*shortcut) + ")";
  if (markdown) out += "\nMarkdown: " + settings::label(*markdown);
  return out;
}

std::string tip_text(std::string_view label, std::optional<std::string_view> shortcut) {
  std::string out(settings::localize(label));
  if (shortcut) out += "（" + std::string(*shortcut) + "）";
  return out;
}

// A trailing break counts: "a\n" gives "a" and "", so the bubble grows by one line.
std::vector<std::string> tip_lines(std::string_view text) {
  std::vector<std::string> out;
  size_t start = 0;
  while (true) {
    size_t nl = text.find('\n', start);
    if (nl == std::string_view::npos) {
      out.emplace_back(text.substr(start));
      return out;
    }
    out.emplace_back(text.substr(start, nl - start));
    start = nl + 1;
  }
}

gui::Hsla tip_color() {
  return theme::dark() ? colors::tip_bg_dark() : colors::tip_bg();
}

TipPlace place_tip(gui::Bounds a, gui::Size bubble, TipPlacement placement, gui::Size window) {
  const float W = bubble.w, H = bubble.h, vw = window.w, vh = window.h;
  constexpr float s = 5, reach = 0.88f * s, flat = 0.8f;
  TipPlace out;
  if (placement == TipPlacement::Beside) {
    // The right side is preferred; the left is taken when the right overflows and left_x is not
    // negative. With room on neither side the bubble stays right.
    float right_x = a.left() + a.size.w + 8, left_x = a.left() - 8 - W;
    bool on_left = right_x + W > vw && !std::signbit(left_x);
    float x = on_left ? left_x : right_x;
    float cy = a.top() + a.size.h / 2;
    // Bottom limit first, top limit second: a bubble taller than the window starts at 0 and loses
    // its lower end, not its first line.
    float y = std::min(cy - H / 2, vh - H);
    if (y <= 0) y = 0;
    // Keeps the arrow 10 px off the bubble's corners: with y 0, H 30 and an element centred at 4,
    // c becomes 10.
    float c = std::min(std::max(cy, y + 10), y + H - 10);
    float b = on_left ? x + W : x;
    float tipx = on_left ? b + reach : b - reach;
    out.top_left = {x, y};
    out.arrow = {gui::Point{b, c - s}, {tipx, c - flat}, {tipx, c + flat}, {b, c + s}};
    return out;
  }
  float above_y = a.top() - 8 - H, below_y = a.top() + a.size.h + 8;
  // Beside has returned, so the second case is Below. In a window 600 high, an element at top 560
  // with height 20 and a bubble of 30 give below_y 588; 618 exceeds 600, so the bubble goes above,
  // at 522.
  bool below = placement == TipPlacement::Above ? std::signbit(above_y) : !(below_y + H > vh);
  float y = below ? below_y : above_y;
  float cx = a.left() + a.size.w / 2;
  float x = std::min(cx - W / 2, vw - W);
  if (x <= 0) x = 0;
  float c = std::min(std::max(cx, x + 10), x + W - 10);
  float b = below ? y : y + H;
  float p = below ? b - s : b + s;
  // Pulls the flat tip back to 4.4 px from the bubble's edge, the same distance as `reach` in the
  // sideways case.
  float q = p + (b - p) * 0.12f;
  out.top_left = {x, y};
  out.arrow = {gui::Point{c - s, b}, {c - flat, q}, {c + flat, q}, {c + s, b}};
  return out;
}

gui::Path arrow_path(const std::array<gui::Point, 4>& pts) {
  gui::Path path;
  path.move_to(pts[0]).line_to(pts[1]).line_to(pts[2]).line_to(pts[3]).close();
  return path;
}

gui::AnyElement Tooltip::render(gui::Window& w, gui::EntityCx<Tooltip>&) {
  std::vector<std::string> lines = tip_lines(text);
  const gui::Hsla colour = tip_color();
  gui::Div bubble = gui::div()
                        .id("tip-bubble")
                        .flex_col()
                        .pt(6)
                        .pb(6)
                        .px_(10)
                        .rounded(7)
                        .bg(theme::dark() ? colors::tip_bubble_dark() : colors::tip_bubble())
                        .text_color(colors::text_on_fill())
                        .font_family(".SystemUIFont")
                        .text_size(TIP_FONT_SIZE)
                        .line_height(TIP_LINE_HEIGHT)
                        .whitespace_nowrap();
  for (auto& l : lines) bubble = std::move(bubble).child(gui::AnyElement(UiText(l)));

  if (!anchor) return gui::div().pl(8).pt(10).child(std::move(bubble));

  gui::TextStyle style = w.text_style();
  style.font_family = ".SystemUIFont";
  gui::TextSystem& ts = gui::text_system(w.app());
  float widest = 0;
  for (const auto& l : lines) {
    // Same runs, font and size as the UiText children, so the measured width is that of the drawn
    // line.
    auto runs = ui_runs(l, style, {}, style.color);
    widest = std::max(widest, ts.shape_line(l, TIP_FONT_SIZE, runs).width());
  }
  // 20 and 12 are the bubble's paddings, twice 10 and twice 6; change them together with px_, pt
  // and pb above.
  gui::Size size{std::max(0.f, widest) + 20, float(lines.size()) * TIP_LINE_HEIGHT + 12};
  TipPlace place = place_tip(*anchor, size, placement, w.viewport_size());
  auto pts = place.arrow;
  // The bubble is laid out relative to this 1 px box, which stands at `origin`, so the origin is
  // subtracted from its window position. The arrow is painted in window coordinates and needs no
  // shift.
  return gui::div()
      .relative()
      .w(gui::px(1))
      .h(gui::px(1))
      .child(gui::div()
                 .absolute()
                 .top(gui::px(place.top_left.y - origin.y))
                 .left(gui::px(place.top_left.x - origin.x))
                 .child(std::move(bubble)))
      .child(gui::canvas([](gui::Bounds, gui::Window&, gui::App&) {},
                         [pts, colour](gui::Bounds, gui::Window& win, gui::App&) {
                           gui::Path path = arrow_path(pts);
                           if (path.valid()) win.paint_path(std::move(path), gui::Background{colour});
                         })
                 .absolute()
                 .top(gui::px(0))
                 .left(gui::px(0))
                 .w(gui::px(1))
                 .h(gui::px(1)));
}

namespace detail {

gui::AnyElement anchor_canvas(const AnchorCell& cell) {
  return gui::canvas([cell](gui::Bounds b, gui::Window&, gui::App&) { *cell = b; },
                     [](gui::Bounds, gui::Window&, gui::App&) {})
      .absolute()
      .top(gui::px(0))
      .right(gui::px(0))
      .bottom(gui::px(0))
      .left(gui::px(0));
}

gui::TooltipBuilder tip_builder(std::string text, AnchorCell cell, TipPlacement placement) {
  // The cell is shared, not copied, so the bounds are those recorded by the time the tooltip is
  // built, not when it was attached.
  return [text = std::move(text), cell, placement](gui::Window& w, gui::App& app) {
    Tooltip t{text, w.mouse_position() + gui::Point{1, 1}, *cell, placement};
    return gui::tooltip_view(app.insert_entity(std::move(t)));
  };
}

}  // namespace detail

}  // namespace ui
