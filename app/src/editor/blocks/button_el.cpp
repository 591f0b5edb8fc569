// The elements of inline buttons in the overlay layer: the chip's hover card, the edit panel
// and the panel's action type menu.
#include "base/localize.h"
#include "div.h"
#include "editor/blocks/button_ui.h"
#include "editor/view/editor.h"
#include "editor/view/overlays.h"
#include "richtext/text_style.h"
#include "themes/colors.h"
#include "themes/editor_theme.h"
#include "themes/theme.h"
#include "ui/buttons.h"
#include "ui/editor_ui.h"
#include "ui/text_field.h"
#include "ui/tip.h"
#include "ui/surface.h"

namespace editor::button {

using view::Editor;
using view::Menu;
using Tokens = text::Tokens;

namespace {

using Weak = gui::WeakEntity<Editor>;

// Indexed by the numeric value of the button's action. The panel can show all three names, but the
// menu in button_layers offers just the first two.
const char* const ACTION_NAMES[3] = {"打开超链接", "创建副本", "关注文档更新"};

// Adapts a function that takes the editor to a click handler. The handler runs after the build
// that made it has returned, so it holds a weak handle and reaches the editor through update
// instead of keeping an Editor reference. The returned lambda is not mutable, so f must be
// callable as const.
template <class F>
gui::MouseHandler<gui::ClickEvent> clicked(Weak weak, F f) {
  return [weak, f](const gui::ClickEvent&, gui::Window& w, gui::App& app) {
    weak.update(app, [&](Editor& ed, view::EditorCx& c) { f(ed, w, c); });
  };
}

// One fill for the field boxes, the action selector and the plain footer button, so that they
// match in both themes.
gui::Hsla field_fill() { return theme::dark() ? colors::surface_dark() : Tokens::bg_body(); }

// A field box: danger when its check failed, primary while focused, else the border line.
gui::Div field_box(const gui::Entity<input::TextField>& field, bool failed, gui::Window& w, gui::App& app) {
  // Focus is read while the element is built, so the border colour is only as fresh as the last
  // build. A failed check wins over focus: a focused field with an error stays in the danger
  // colour.
  const bool focused = field.read(app).focus_handle.is_focused(w);
  // The inner child has a minimum width of 0, so a long text can shrink inside the row instead of
  // widening the box.
  gui::Div box = gui::div()
                     .h(gui::px(30))
                     .px_(10)
                     .flex_row()
                     .items_center()
                     .rounded(9)
                     .bg(field_fill())
                     .border(1)
                     .border_color(failed ? Tokens::danger() : focused ? Tokens::primary() : Tokens::line_border())
                     .child(gui::AnyElement(gui::div().flex_1().min_w(gui::px(0)).child(gui::AnyElement(field))));
  // The hover border is added only in the plain state; otherwise it would cover the danger or
  // primary colour while the pointer is over the box.
  if (!failed && !focused) box = std::move(box).hover([](gui::StyleRefinement& s) { s.border_color(colors::control_hover_border()); });
  return box;
}

// Takes the source text and localizes it here, unlike error_line, which takes text that its
// callers have already localized.
gui::Div section_label(std::string_view text) {
  return gui::div().text_size(13).line_height(20).pb(6).child(gui::AnyElement(settings::label(text)));
}

gui::Div error_line(std::string text) {
  return gui::div().pt(4).text_size(12).line_height(18).text_color(Tokens::danger()).child(gui::AnyElement(std::move(text)));
}

// Builds the look only. The caller adds on_click to the returned element, as button_panel does for
// both footer buttons.
gui::Div footer_button(const char* id, const char* label, bool primary) {
  const float shadow = theme::dark() ? 0.15f : 0.05f;
  gui::Div b = gui::div()
                   .id(id)
                   .ml(8)
                   .h(gui::px(30))
                   .px_(14)
                   .flex_row()
                   .items_center()
                   .rounded(9)
                   .border(1)
                   .cursor_pointer()
                   .text_size(13)
                   .line_height(20)
                   .shadow({gui::BoxShadow{colors::shade_drop().alpha(shadow), {0, 1}, 1.5f, 0}})
                   .child(gui::AnyElement(settings::label(label)));
  // The primary button's border has the same colour as its fill, so its hover and pressed styles
  // set both; changing the fill alone would leave a ring of the resting colour around it.
  if (primary)
    return std::move(b)
        .bg(Tokens::primary())
        .border_color(Tokens::primary())
        .text_color(colors::text_on_fill())
        .font_weight(600)
        .hover([](gui::StyleRefinement& s) {
          s.bg(colors::control_accent_hover());
          s.border_color(colors::control_accent_hover());
        })
        .active([](gui::StyleRefinement& s) {
          s.bg(colors::control_accent_pressed());
          s.border_color(colors::control_accent_pressed());
        });
  return std::move(b)
      .bg(field_fill())
      .border_color(Tokens::button_border())
      .hover([](gui::StyleRefinement& s) { s.bg(colors::control_hover()); })
      .active([](gui::StyleRefinement& s) { s.bg(colors::control_pressed()); });
}

// One colour cell of the grid. The element id is made from the name, so the names in one grid must
// differ. The click handler carries its own copy of the name.
gui::Div swatch(const char* name, bool selected, Weak weak) {
  const Shades s = shades(name);
  gui::Div sw = gui::div()
                    .id(gui::ElementId(std::string("btn-color-") + name))
                    .relative()
                    .w(gui::px(23))
                    .h(gui::px(23))
                    .rounded(6)
                    .border(1)
                    .border_color(Tokens::swatch_border())
                    .bg(theme::c(s.fill))
                    .cursor_pointer()
                    .on_click(clicked(weak, [n = std::string(name)](Editor& ed, gui::Window&, view::EditorCx& c) {
                      // Changes only the panel's draft. The button in the document keeps its
                      // colour until submit_button runs.
                      set_button_color(ed, n, c);
                    }));
  // The selection ring is 27 px around a 23 px cell and positioned absolutely, so it takes no room
  // in the row and selecting another colour does not shift the grid.
  if (selected)
    sw = std::move(sw).child(gui::AnyElement(gui::div()
                                                 .absolute()
                                                 .top(gui::px(-3))
                                                 .left(gui::px(-3))
                                                 .w(gui::px(27))
                                                 .h(gui::px(27))
                                                 .rounded(8)
                                                 .border(2)
                                                 .border_color(Tokens::primary())));
  return sw;
}

}  // namespace

// Builds the card with the edit button above a hovered inline button. The hover state is shared by
// several kinds of chip, so a card key alone does not mean that there is a button to edit.
std::optional<gui::AnyElement> button_card(Editor& e, gui::Window&, view::EditorCx& cx) {
  // Suppression is tested again at build time because sync_button_card clears the card only after
  // its hide delay. With this test the card vanishes in the first build after a menu opens or a
  // selection starts.
  if (!button::ui(e).card || card_suppressed(e)) return std::nullopt;
  const auto [block, offset] = *button::ui(e).card;
  // The key may belong to a file or reminder chip, or the button may be gone since the hover
  // began; in these cases no card is built.
  if (!e.engine().button_at(block, offset)) return std::nullopt;
  std::optional<gui::Bounds> chip = overlays::ask(e, overlays::Probe::object(block, offset));
  if (!chip) return std::nullopt;
  Weak weak = cx.weak();
  gui::Div edit = gui::div()
                      .id("btn-edit")
                      .w(gui::px(24))
                      .h(gui::px(24))
                      .flex()
                      .items_center()
                      .justify_center()
                      .rounded(4)
                      .cursor_pointer()
                      .hover([](gui::StyleRefinement& s) { s.bg(Tokens::fill_hover_strong()); })
                      .active([](gui::StyleRefinement& s) { s.bg(Tokens::fill_pressed()); })
                      .on_click(clicked(weak, [block, offset](Editor& ed, gui::Window& w, view::EditorCx& c) {
                        // open_button_panel clears the hover card itself, so this handler needs no
                        // further step to hide it.
                        open_button_panel(ed, block, offset, w, c);
                      }))
                      .child(gui::AnyElement(editor_ui::icon("pen-line", editor_theme::Theme::icon(), 18)));
  gui::Div card = editor_ui::popover()
                      .id("btn-card")
                      .occlude()
                      .p(8)
                      .flex_row()
                      .on_hover([weak](bool over, gui::Window&, gui::App& app) {
                        // Reports the pointer entering and leaving the card. While it is inside,
                        // sync_button_card keeps the card as its candidate, which lets the pointer
                        // cross from the chip to the edit button without losing it.
                        weak.update(app, [&](Editor& ed, view::EditorCx& c) { card_hover(ed, over, c); });
                      })
                      .on_mouse_down(gui::MouseButton::Left, ui::swallow_press())
                      .child(gui::AnyElement(ui::tip_label(std::move(edit), settings::label("编辑"), ui::TipPlacement::Above)));
  // The point is the card's bottom left corner. The 24 px button with 8 px padding on both sides
  // is 40 px wide, so 21 is about half the card and centres it. A chip at left 100, top 200 and
  // width 80 gives x = 100 + 40 - 21 = 119 and y = 196, a gap of 4 px.
  const gui::Point at{chip->left() + chip->size.w / 2 - 21, chip->top() - 4};
  return overlays::at(gui::Corner::BottomLeft, overlays::local(e, at), gui::AnyElement(std::move(card)));
}

// Builds the edit panel from the draft in ButtonUi. Handlers never write through the reference p
// used here: they go through the weak handle and look the panel up again, since it may have closed
// by the time they run.
std::optional<gui::AnyElement> button_panel(Editor& e, gui::Window& w, view::EditorCx& cx) {
  // The panel is drawn only while the editor's open menu is the Button menu for the same block and
  // offset, the pair that open_button_panel stored in both places. If another menu takes over, the
  // panel disappears even though its state is still set. The tests for panel and menu come first
  // because the later ones dereference them.
  if (!button::ui(e).panel || !e.menus().menu() || !e.menus().menu()->is(Menu::Kind::Button) || e.menus().menu()->block != button::ui(e).panel->block ||
      e.menus().menu()->a != button::ui(e).panel->offset)
    return std::nullopt;
  const Panel& p = *button::ui(e).panel;
  std::optional<gui::Bounds> chip = overlays::ask(e, overlays::Probe::object(p.block, p.offset));
  if (!chip) return std::nullopt;
  gui::App& app = cx.app();
  Weak weak = cx.weak();
  // Read from the draft, so the address section appears or goes as soon as another action is
  // chosen, before anything is submitted.
  const bool link_shown = p.edited.action == model::ButtonAction::OpenLink;

  gui::Div s1 = gui::div()
                    .mb(16)
                    .child(gui::AnyElement(section_label("按钮文字")))
                    .child(gui::AnyElement(field_box(button::ui(e).text, p.error.has_value(), w, app)));
  if (p.error) s1 = std::move(s1).child(gui::AnyElement(error_line(*p.error)));

  // Normalized so that a button with an old or unknown colour name still has a marked cell:
  // "light-origin" marks light-orange, and an unknown name marks light-blue, the colour that
  // shades gives it.
  const std::string selected = normalize_color(p.edited.bg);
  gui::Div grid = gui::div().flex_col().gap(6);
  for (int row = 0; row < 2; ++row) {
    gui::Div r = gui::div().flex_row().justify_between();
    for (int i = 0; i < 8; ++i) {
      // COLORS lists the eight light shades, then the eight deep ones in the same hue order, so
      // each column holds one hue. Row 1, column 2 is COLORS[10], deep-green, below light-green at
      // index 2.
      const char* name = COLORS[row * 8 + i];
      r = std::move(r).child(gui::AnyElement(swatch(name, selected == name, weak)));
    }
    grid = std::move(grid).child(gui::AnyElement(std::move(r)));
  }
  gui::Div s2 = gui::div().mb(16).child(gui::AnyElement(section_label("按钮颜色"))).child(gui::AnyElement(std::move(grid)));

  // This copies the handle, not the bounds. The canvas in the selector writes the selector's
  // bounds through it, and button_layers reads them from the same place to position the menu.
  auto anchor = button::ui(e).anchor;
  // The canvas covers the whole selector, so the recorded bounds are those of the full box, not of
  // its text. The action is clamped to 2 before it indexes ACTION_NAMES, so a larger stored value
  // shows the last name instead of reading past the array.
  gui::Div selector =
      gui::div()
          .id("btn-action")
          .relative()
          .h(gui::px(30))
          .px_(10)
          .flex_row()
          .items_center()
          .rounded(9)
          .bg(field_fill())
          .border(1)
          .border_color(p.menu_open ? Tokens::primary() : Tokens::line_border())
          .cursor_pointer()
          .on_mouse_down(gui::MouseButton::Left,
                         [weak](const gui::MouseDownEvent&, gui::Window& win, gui::App& a) {
                           win.stop_propagation();
                           weak.update(a, [&](Editor& ed, view::EditorCx& c) {
                             // The panel may have closed between the build that made this handler
                             // and the press, so it is checked before being dereferenced.
                             if (!button::ui(ed).panel) return;
                             button::ui(ed).panel->menu_open = !button::ui(ed).panel->menu_open;
                             c.notify();
                           });
                         })
          .child(gui::AnyElement(gui::div().flex_1().text_size(13).line_height(20).child(gui::AnyElement(
              settings::label(ACTION_NAMES[std::min<uint8_t>(uint8_t(p.edited.action), 2)])))))
          .child(gui::AnyElement(gui::div().ml(8).child(gui::AnyElement(editor_ui::icon("chevron-down", editor_theme::Theme::icon(), 12)))))
          .child(gui::AnyElement(gui::canvas([anchor](gui::Bounds b, gui::Window&, gui::App&) { *anchor = b; },
                                             [](gui::Bounds, gui::Window&, gui::App&) {})
                                     .absolute()
                                     .top(gui::px(0))
                                     .left(gui::px(0))
                                     .size_full()));
  // An open menu already gives the selector the primary border, which the hover border would
  // replace.
  if (!p.menu_open) selector = std::move(selector).hover([](gui::StyleRefinement& s) { s.border_color(colors::control_hover_border()); });
  gui::Div s3 = gui::div().child(gui::AnyElement(section_label("执行操作"))).child(gui::AnyElement(std::move(selector)));
  // The gap below this section is needed only when the address section follows it.
  if (link_shown) s3 = std::move(s3).mb(16);

  // The content may shrink to nothing and scrolls, while the footer has flex_none. When the panel
  // reaches its 500 px limit, the sections scroll and the footer buttons stay in view.
  gui::Div content = gui::div()
                         .id("btn-panel-content")
                         .flex_grow(1)
                         .flex_shrink(1)
                         .min_h(gui::px(0))
                         .overflow_y_scroll()
                         .pt(12)
                         .px_(12)
                         .child(gui::AnyElement(std::move(s1)))
                         .child(gui::AnyElement(std::move(s2)))
                         .child(gui::AnyElement(std::move(s3)));
  if (link_shown) {
    gui::Div s4 = gui::div()
                      .child(gui::AnyElement(section_label("超链接地址")))
                      .child(gui::AnyElement(field_box(button::ui(e).link, p.link_error, w, app)));
    // The flag comes from submit_button and is cleared when the address is edited, so this line
    // does not appear while the user is still typing a first address.
    if (p.link_error) s4 = std::move(s4).child(gui::AnyElement(error_line(settings::label("超链接不合法，请重新输入"))));
    content = std::move(content).child(gui::AnyElement(std::move(s4)));
  }
  gui::Div footer = gui::div()
                        .flex_none()
                        .pt(16)
                        .px_(12)
                        .pb(12)
                        .flex_row()
                        .justify_end()
                        .child(gui::AnyElement(footer_button("btn-cancel", "取消", false).on_click(
                            clicked(weak, [](Editor& ed, gui::Window& win, view::EditorCx& c) { close_button_panel(ed, win, c); }))))
                        .child(gui::AnyElement(footer_button("btn-ok", "确定", true).on_click(
                            clicked(weak, [](Editor& ed, gui::Window& win, view::EditorCx& c) { submit_button(ed, win, c); }))));
  gui::Div panel =
      editor_ui::panel()
          .id("btn-panel")
          .occlude()
          .key_context("ButtonPanel")
          .w(gui::px(270))
          .max_h(gui::px(500))
          .flex_col()
          .text_size(13)
          .capture_mouse_down(gui::MouseButton::Left,
                              [weak](const gui::MouseDownEvent&, gui::Window&, gui::App& a) {
                                // Runs in the capture phase, ahead of the handlers of the controls
                                // inside, so pressing a text field, for instance, also closes an
                                // open action menu.
                                weak.update(a, [&](Editor& ed, view::EditorCx& c) {
                                  if (!button::ui(ed).panel || !button::ui(ed).panel->menu_open) return;
                                  button::ui(ed).panel->menu_open = false;
                                  c.notify();
                                });
                              })
          .on_mouse_down(gui::MouseButton::Left, ui::swallow_press())
          .child(gui::AnyElement(std::move(content)))
          .child(gui::AnyElement(std::move(footer)));

  // Above the chip only when little room is left below and more above.
  const float below = w.viewport_size().h - chip->bottom();
  // Room above is measured from the top of the list's viewport, not from the window's top; without
  // known bounds, 0 stands in for it.
  const float list_top = e.geometry().list.viewport_bounds() ? e.geometry().list.viewport_bounds()->top() : 0.f;
  const float above = chip->top() - list_top;
  // Both conditions must hold. With a window height of 800, the list's top at 60 and a chip from
  // 500 to 524, below is 276 and above is 440, so the panel opens upwards. With a height of 1000
  // and a chip from 560 to 584, above is 500 but below is 416, so it stays below. The bottom left
  // corner is the anchor upwards, so the panel's height need not be known.
  if (below < above && below < 400)
    return overlays::at(gui::Corner::BottomLeft, overlays::local(e, {chip->left(), chip->top() - 4}),
                        gui::AnyElement(std::move(panel)));
  return overlays::at(gui::Corner::TopLeft, overlays::local(e, {chip->left(), chip->bottom() + 4}),
                      gui::AnyElement(std::move(panel)));
}

// Builds the action menu as a layer of its own, since inside the panel's scrolling content it
// would be clipped. It needs an open panel with menu_open set and the selector's bounds, which are
// missing until the selector's canvas has run for the first time.
std::optional<gui::AnyElement> button_layers(Editor& e, gui::Window& w, view::EditorCx& cx) {
  if (!button::ui(e).panel || !button::ui(e).panel->menu_open || !e.menus().menu() || !e.menus().menu()->is(Menu::Kind::Button) ||
      !*button::ui(e).anchor)
    return std::nullopt;
  const gui::Bounds sel = **button::ui(e).anchor;
  Weak weak = cx.weak();
  gui::Div menu = ui::popover().occlude().w(gui::px(sel.size.w)).py(6).flex_col().text_size(13).on_mouse_down(
      gui::MouseButton::Left, ui::swallow_press());
  // Offers actions 0 and 1 only. A button that already has another action keeps it until one of
  // these is picked, and then no row is marked.
  for (uint8_t a = 0; a < 2; ++a) {
    const bool on = uint8_t(button::ui(e).panel->edited.action) == a;
    gui::Div r = gui::div()
                     .id({"btn-action-opt", a})
                     .mx(5)
                     .h(gui::px(26))
                     .px_(8)
                     .flex_row()
                     .items_center()
                     .rounded(6)
                     .line_height(20)
                     .cursor_pointer()
                     .hover([](gui::StyleRefinement& s) { s.bg(Tokens::fill_hover()); })
                     .on_mouse_down(gui::MouseButton::Left,
                                    [weak, a](const gui::MouseDownEvent&, gui::Window& win, gui::App& app) {
                                      // Acts on the press rather than the click and stops it
                                      // there, so the menu's own press handler is not reached.
                                      // set_button_action then closes the menu.
                                      win.stop_propagation();
                                      weak.update(app, [&](Editor& ed, view::EditorCx& c) { set_button_action(ed, a, win, c); });
                                    })
                     .child(gui::AnyElement(gui::div().flex_1().child(gui::AnyElement(settings::label(ACTION_NAMES[a])))));
    if (on)
      r = std::move(r).text_color(Tokens::primary()).child(gui::AnyElement(editor_ui::icon("check", Tokens::primary(), 12)));
    menu = std::move(menu).child(gui::AnyElement(std::move(r)));
  }
  // The height is taken as 66: two 26 px rows and 6 px of padding twice make 64, with 2 px to
  // spare. In an 800 px window with the selector from 700 to 730, the menu would end at 800, past
  // the limit of 792, so its top becomes 700 - 4 - 66 = 630 and it ends 4 px above the selector.
  float top = sel.bottom() + 4;
  if (w.viewport_size().h - 8 < sel.bottom() + 4 + 66) top = sel.top() - 4 - 66;
  return overlays::menu_at(gui::Corner::TopLeft, overlays::local(e, {sel.left(), top}), gui::AnyElement(std::move(menu)));
}

}  // namespace editor::button
