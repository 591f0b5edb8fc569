/*
 * Supplies the colours and small elements from which the settings pages are assembled. The look
 * functions fetch their colours from the theme at each call, and the builders combine them into
 * elements that hold no state: whether something is on, selected, open or recording is passed in,
 * and a change shows up at the next build. Most builders return an element without a click
 * handler, which the caller chains on, as the pages do with switch_ and button. Rows are built
 * with row and then handed to group, which takes them over and frames them as a card.
 */
#include "settings/widgets.h"

#include "shortcuts/shortcuts.h"
#include "themes/colors.h"
#include "themes/theme.h"
#include "themes/tovik_theme.h"

namespace settings {

using gui::px;

namespace look {

// These getters store nothing, so a colour follows the theme in force when the element is built. A
// value kept from an earlier build can be out of date after a theme change.
gui::Hsla text() { return theme::ink(); }
gui::Hsla secondary() { return colors::text_secondary(); }
gui::Hsla accent() { return colors::control_accent(); }
gui::Hsla white() { return colors::surface_card(); }
gui::Hsla soft_fill() { return colors::fill_soft(); }
gui::Hsla pressed_fill() { return colors::control_pressed(); }
gui::Hsla group_title() { return colors::text_group_title(); }
gui::Hsla danger() { return colors::text_danger(); }
// Gives fills, borders and hover shades their strength through alpha alone; the base shade comes
// from colors, so callers should not mix in a literal black.
gui::Hsla black(float alpha) { return colors::shade_black().alpha(alpha); }
gui::Hsla icon() { return theme::Theme::icon(); }
bool dark() { return theme::dark(); }
gui::Hsla dark_surface() { return colors::surface_dark(); }
gui::Hsla dark_selection() { return colors::surface_dark_selected(); }
// Dark mode switches to a surface of its own here, whereas white() by itself returns the card
// colour from colors in both modes.
gui::Hsla surface() { return dark() ? dark_surface() : white(); }
// The shadow is three times as strong in dark mode, 0.15 against 0.05, since a faint one would
// hardly show on a dark surface.
std::vector<gui::BoxShadow> small_shadow() {
  return {gui::BoxShadow{colors::shade_drop().alpha(dark() ? 0.15f : 0.05f), gui::Point{0, 1}, 1.5f, 0}};
}
// name is the file name without folder or extension: "info" loads icons/info.svg. The colour is
// applied as text colour, and flex_none keeps a tight row from squashing the icon.
gui::Svg icon_el(std::string_view name, gui::Hsla colour, float size) {
  return gui::svg().path("icons/" + std::string(name) + ".svg").size(px(size)).flex_none().text_color(colour);
}

}  // namespace look

// The rows are moved out of the vector into the card, so they cannot be used again afterwards.
// Without a title the card stands alone, with no gap kept for a heading.
gui::Div group(std::optional<std::string> title, std::vector<gui::AnyElement> rows) {
  auto out = gui::div().w_full().flex().flex_col().gap(8);
  if (title)
    out = std::move(out).child(
        gui::div().px_(4).text_size(13).line_height(18).font_weight(600).text_color(look::group_title()).child(*title));
  // overflow_hidden clips the rows to the rounded corners; otherwise a row with its own background
  // would show square edges there.
  auto card = gui::div()
                  .w_full()
                  .flex()
                  .flex_col()
                  .rounded(12)
                  .border(1)
                  .border_color(look::black(0.08f))
                  .bg(look::surface())
                  .overflow_hidden();
  const size_t n = rows.size();
  for (size_t i = 0; i < n; ++i) {
    auto wrap = gui::div().w_full().flex().flex_col();
    // The line is drawn below each row but the last: three rows get lines under the first and
    // second, and a single row gets none.
    if (i + 1 < n) wrap = std::move(wrap).border_b(1).border_color(look::black(0.045f));
    card = std::move(card).child(std::move(wrap).child(std::move(rows[i])));
  }
  return std::move(out).child(std::move(card));
}

// The text side starts from a zero basis, takes the spare width and may shrink, so long
// descriptions wrap while the control keeps its natural size. Title and description are copied
// into the element, so the caller's strings need to last only for this call.
gui::Div row(std::string_view title, std::optional<std::string_view> description, gui::AnyElement control) {
  auto left = gui::div()
                  .flex_grow(1)
                  .flex_shrink(1)
                  .flex_basis(px(0))
                  .min_w(px(0))
                  .flex()
                  .flex_col()
                  .gap(2)
                  .child(gui::div().text_size(13).line_height(20).text_color(look::text()).child(std::string(title)));
  if (description)
    left = std::move(left).child(
        gui::div().text_size(12).line_height(17).text_color(look::secondary()).child(std::string(*description)));
  return gui::div()
      .w_full()
      .min_h(px(48))
      .px_(16)
      .py(10)
      .flex()
      .items_center()
      .justify_between()
      .gap(24)
      .child(std::move(left))
      .child(gui::div().flex_none().flex().items_center().gap(8).child(std::move(control)));
}

// Draws the given state and nothing more: a click has to change the preference, and the next build
// then moves the knob.
gui::Div switch_(gui::ElementId id, bool on) {
  auto knob = gui::div().size(px(15)).rounded_full().bg(colors::surface_white()).shadow(look::small_shadow());
  // The 15 px knob plus 2 px of padding on both sides makes the 19 px height. Across, 32 less 4
  // leaves 28, so the knob moves 13 px between off and on.
  auto track = gui::div()
                   .id(std::move(id))
                   .flex_none()
                   .w(px(32))
                   .h(px(19))
                   .p(2)
                   .rounded(9999)
                   .cursor_pointer()
                   .flex()
                   .items_center()
                   .bg(on ? look::accent() : look::black(0.16f));
  track = on ? std::move(track).justify_end() : std::move(track).justify_start();
  return std::move(track).child(std::move(knob));
}

// A click on the option already selected calls on_pick too, so the callback must tolerate an
// unchanged index. If selected is beyond the last option, none is highlighted.
gui::Div segmented(std::string prefix, const std::vector<std::string>& options, size_t selected,
                   std::function<void(Host&, size_t)> on_pick, Binder bind) {
  // The outer radius of 9 less the 2 px padding gives the options' radius of 7, which keeps the
  // two curves parallel.
  auto box = gui::div().flex_none().h(px(28)).p(2).gap(2).flex().rounded(9).bg(look::black(0.06f));
  for (size_t i = 0; i < options.size(); ++i) {
    auto option = gui::div()
                      .id(gui::ElementId(prefix, int64_t(i)))
                      .h_full()
                      .px_(12)
                      .flex()
                      .items_center()
                      .justify_center()
                      .cursor_pointer()
                      .rounded(7)
                      .text_size(13)
                      .line_height(18)
                      .on_click([i, on_pick, bind](const gui::ClickEvent&, gui::Window&, gui::App& app) {
                        // The outer handler owns copies of i, on_pick and bind because it runs
                        // long after this function returns. The inner one refers to those copies,
                        // which relies on bind running it before returning.
                        bind(app, [&](Host& h) { on_pick(h, i); });
                      })
                      .child(options[i]);
    // The selected option gets a raised surface and full text colour; the others are dimmed and
    // only brighten under the pointer.
    if (i == selected)
      option = std::move(option)
                   .bg(look::dark() ? look::dark_selection() : look::white())
                   .shadow(look::small_shadow())
                   .text_color(look::text());
    else
      option = std::move(option).text_color(look::secondary()).hover([](gui::StyleRefinement& s) {
        s.text_color(look::text());
      });
    box = std::move(box).child(std::move(option));
  }
  return box;
}

// The fixed height and flex_none keep the button's size steady beside a long description; the
// label is copied.
gui::Div button(gui::ElementId id, std::string_view label) {
  return gui::div()
      .id(std::move(id))
      .flex_none()
      .h(px(28))
      .px_(12)
      .flex()
      .items_center()
      .justify_center()
      .cursor_pointer()
      .rounded(8)
      .bg(look::surface())
      .border(1)
      .border_color(look::black(0.075f))
      .shadow(look::small_shadow())
      .hover([](gui::StyleRefinement& s) { s.bg(look::soft_fill()); })
      .active([](gui::StyleRefinement& s) { s.bg(look::pressed_fill()); })
      .text_size(13)
      .line_height(18)
      .text_color(look::text())
      .child(std::string(label));
}

// While open is true the button keeps the fill it otherwise has only under the pointer, which ties
// it visually to its menu.
gui::Div popup_button(gui::ElementId id, std::string label, bool open) {
  return gui::div()
      .id(std::move(id))
      .flex_none()
      .max_w(px(220))
      .h(px(28))
      .pl(12)
      .pr(8)
      .flex()
      .items_center()
      .gap(6)
      .rounded(8)
      .cursor_pointer()
      .bg(open ? look::soft_fill() : look::white())
      .border(1)
      .border_color(look::black(0.075f))
      .shadow(look::small_shadow())
      .hover([](gui::StyleRefinement& s) { s.bg(look::soft_fill()); })
      .active([](gui::StyleRefinement& s) { s.bg(look::pressed_fill()); })
      .text_size(13)
      .line_height(18)
      .text_color(look::text())
      .child(gui::div().min_w(px(0)).truncate().child(std::move(label)))
      .child(look::icon_el("chevron-down", look::icon(), 12));
}

// Has no border or fill at rest, only accent-coloured text, with a light shade under the pointer.
gui::Div link_button(gui::ElementId id, std::string_view label) {
  return gui::div()
      .id(std::move(id))
      .flex_none()
      .h(px(26))
      .px_(10)
      .flex()
      .items_center()
      .rounded(7)
      .cursor_pointer()
      .text_size(12)
      .line_height(16)
      .text_color(look::accent())
      .hover([](gui::StyleRefinement& s) { s.bg(look::black(0.045f)); })
      .child(std::string(label));
}

// Shows a shortcut, or the keys gathered so far while one is being recorded. The minimum width of
// 144 px keeps short and long combinations lined up.
gui::Div keycap(gui::ElementId id, std::string_view keys, bool recording) {
  auto cap = gui::div()
                 .id(std::move(id))
                 .flex_none()
                 .min_w(px(144))
                 .min_h(px(28))
                 .px_(14)
                 .py(4)
                 .flex()
                 .items_center()
                 .justify_center()
                 .cursor_pointer()
                 .rounded(7)
                 .text_size(12)
                 .line_height(16)
                 .border(1);
  // An empty keys during recording means nothing has been pressed yet, so a prompt takes the place
  // of the combination.
  if (recording) {
    std::string shown = keys.empty() ? std::string(localized("按下新的组合键…")) : shortcuts::pretty(keys);
    return std::move(cap).bg(look::surface()).border_color(look::accent()).text_color(look::accent()).child(shown);
  }
  // The idle cap keeps its 1 px border but makes it transparent, so the cap does not change size
  // when recording colours the border.
  return std::move(cap)
      .bg(look::black(0.045f))
      .border_color(gui::transparent_black())
      .text_color(look::text())
      .hover([](gui::StyleRefinement& s) { s.bg(look::black(0.06f)); })
      .child(shortcuts::pretty(keys));
}

}  // namespace settings
