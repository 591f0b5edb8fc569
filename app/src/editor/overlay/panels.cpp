// The code-language menu, the list-numbering menu and the equation editor.
#include "base/localize.h"
#include "editor/overlay/builders.h"
#include "editor/view/numbering.h"
#include "editor/view/overlays.h"
#include "editor/view/probe.h"
#include "themes/colors.h"
#include "themes/theme.h"
#include "themes/tovik_theme.h"
#include "ui/buttons.h"
#include "ui/editor_ui.h"
#include "ui/text_field.h"
#include "ui/surface.h"

namespace editor::overlays {

using view::Menu;

namespace {

// Folds only the letters A to Z, one byte at a time, so "JSON" equals "json" while any other byte,
// such as part of a multi-byte character, has to match exactly. lang_menu uses it to tick the
// block's language however the block spells it.
bool same_ascii_case(std::string_view a, std::string_view b) {
  // Besides ending early, the length test keeps b[i] within bounds in the loop below.
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i) {
    char x = a[i], y = b[i];
    if (x >= 'A' && x <= 'Z') x = char(x - 'A' + 'a');
    if (y >= 'A' && y <= 'Z') y = char(y - 'A' + 'a');
    if (x != y) return false;
  }
  return true;
}

}  // namespace

// Builds the panel only; place_lang_menu anchors it to the block. The menu must be open, since its
// block and highlight are read without a check. The highlight is a position in the filtered names,
// not in the full language list, so it means something only next to the same filter text.
std::optional<gui::AnyElement> lang_menu(Editor& e, gui::Window&, Editor::Cx& cx) {
  const BlockId block = e.menus().menu()->block;
  const uint64_t highlight = e.menus().menu()->a;
  // Stays empty when the block no longer exists or is not a code block; no named row is ticked
  // then.
  std::string current;
  if (const model::BlockKind* k = e.engine().kind_of(block))
    if (auto* code = k->get_if<model::BlockKind::Code>()) current = code->lang;
  // The same filter over the same field text runs in place_lang_menu for the height and in
  // on_field_event for Enter and the arrows. All of them have to agree, or the lit row and the
  // language that Enter picks would differ.
  const std::vector<std::string> names = menus::filter_languages(overlays::ui(e).lang_field.read(cx.app()).text);
  auto weak = cx.weak();

  gui::Div search = gui::div()
                        .h(gui::px(32))
                        .mx(5)
                        .mb(6)
                        .px_(8)
                        .flex_row()
                        .items_center()
                        .gap(6)
                        .rounded(6)
                        .border(1)
                        .border_color(colors::menu_border())
                        .child(gui::AnyElement(editor_ui::icon("search", icon_colour(), 14)))
                        .child(gui::AnyElement(gui::div().flex_1().child(gui::AnyElement(overlays::ui(e).lang_field))));
  // The limit is nine rows of 32; a longer list scrolls. place_lang_menu repeats these numbers to
  // decide whether the menu opens upward: 3 names give 96 + 52 = 148, and 12 names give 384,
  // capped to 288, + 52 = 340. A change to the row height or the limit has to be made there too.
  gui::Div list = gui::div().id("lang-list").flex_col().max_h(gui::px(288)).overflow_y_scroll().track_scroll(e.menus().panel_scroll());
  for (size_t i = 0; i < names.size(); ++i) {
    const std::string name = names[i];
    gui::Div r = gui::div()
                     .id({"lang", int64_t(i)})
                     .flex_none()
                     .h(gui::px(32))
                     .mx(5)
                     .px_(8)
                     .flex_row()
                     .items_center()
                     .justify_between()
                     .rounded(6)
                     .text_size(13)
                     .cursor_pointer()
                     .hover([](gui::StyleRefinement& s) { s.bg(hover_fill()); })
                     .child(gui::AnyElement(name));
    // The fill follows the keyboard highlight and the tick follows the block's language, so the
    // two can sit on different rows. A highlight past the end lights no row.
    if (i == highlight) r = std::move(r).bg(hover_fill());
    if (same_ascii_case(name, current))
      r = std::move(r).child(gui::AnyElement(editor_ui::icon("check", colors::menu_active(), 14)));
    // The handler runs after this function has returned, so it holds its own copies of the block
    // id and the name, and only a weak handle to the editor.
    r = std::move(r).on_mouse_down(gui::MouseButton::Left,
                                   [weak, block, name](const gui::MouseDownEvent&, gui::Window& w, gui::App& app) {
                                     // Ends the press here, before the handlers of the enclosing
                                     // elements see it.
                                     w.stop_propagation();
                                     with(weak, app, [&](Editor& ed, Editor::Cx& c2) { ed.set_lang(block, name, w, c2); });
                                   });
    list = std::move(list).child(gui::AnyElement(std::move(r)));
  }
  // The message is as tall as one row, which is why place_lang_menu counts at least one row. Its
  // padding of 13 equals a row's margin of 5 plus padding of 8, so the text lines up with the
  // names.
  if (names.empty())
    list = std::move(list).child(gui::AnyElement(gui::div()
                                                     .h(gui::px(32))
                                                     .px_(13)
                                                     .flex_row()
                                                     .items_center()
                                                     .text_size(13)
                                                     .text_color(colors::menu_secondary())
                                                     .child(gui::AnyElement(settings::label("无匹配结果")))));
  return gui::AnyElement(ui::popover()
                             .id("lang-menu")
                             .w(gui::px(240))
                             .py(6)
                             .flex_col()
                             .on_mouse_down(gui::MouseButton::Left, ui::swallow_press())
                             .child(gui::AnyElement(std::move(search)))
                             .child(gui::AnyElement(std::move(list))));
}

// Draws one of two pages, chosen by the menu's sub: at 0 the list of three actions, otherwise the
// number field with its confirm button. When the engine has no numbering options for the block,
// nothing is drawn, though the menu stays open in the editor's state.
std::optional<gui::AnyElement> ordered_number_menu(Editor& e, gui::Window&, Editor::Cx& cx) {
  if (!e.engine().ordered_number_options(e.menus().menu()->block)) return std::nullopt;
  auto weak = cx.weak();
  const gui::Hsla on = colors::menu_text(), off = colors::menu_disabled();
  if (e.menus().menu()->sub == 0) {
    // The position of a label is the row number handed to numbering::row_enabled and
    // numbering::choose, so a label can't be moved without changing what those two do for its row.
    static const char* const labels[3] = {"继续之前的编号", "开始新列表", "修改编号值"};
    gui::Div menu = ui::popover().id("ordered-number-menu").w(gui::px(184)).py(6).flex_col().on_mouse_down(
        gui::MouseButton::Left, ui::swallow_press());
    for (size_t row = 0; row < 3; ++row) {
      // Asked again on every build. A disabled row keeps its place in grey, so the other rows
      // don't shift.
      const bool enabled = numbering::row_enabled(e, row);
      gui::Div r = gui::div()
                       .id({"ordered-number-action", int64_t(row)})
                       .flex_none()
                       .h(gui::px(32))
                       .mx(5)
                       .px_(8)
                       .flex_row()
                       .items_center()
                       .rounded(6)
                       .text_size(13)
                       .text_color(enabled ? on : off)
                       .child(gui::AnyElement(settings::label(labels[row])));
      // Only an enabled row gets the pointer, the hover fill and a handler; a press on a disabled
      // one goes on to the popover's own handler.
      if (enabled)
        r = std::move(r)
                .cursor_pointer()
                .hover([](gui::StyleRefinement& s) { s.bg(hover_fill()); })
                .on_mouse_down(gui::MouseButton::Left, [weak, row](const gui::MouseDownEvent&, gui::Window& w, gui::App& app) {
                  w.stop_propagation();
                  with(weak, app, [&](Editor& ed, Editor::Cx& c2) { numbering::choose(ed, row, w, c2); });
                });
      menu = std::move(menu).child(gui::AnyElement(std::move(r)));
    }
    return gui::AnyElement(std::move(menu));
  }
  // Parsed from the field's text on every build, with the menu's b as the second argument. It is
  // current after each keystroke because on_field_event asks for a repaint when the number field
  // changes.
  const bool valid = numbering::parse_number(numbering::number_field(e).read(cx.app()).text, e.menus().menu()->b).has_value();
  gui::Div confirm = gui::div()
                         .id("ordered-number-confirm")
                         .h(gui::px(32))
                         .flex()
                         .items_center()
                         .justify_center()
                         .rounded(4)
                         .text_size(14)
                         .bg(valid ? colors::menu_active() : hover_fill())
                         .text_color(valid ? colors::text_on_fill() : off)
                         .child(gui::AnyElement(settings::label("确定")));
  // The button gets a handler only while the text parses. It ends in the same
  // submit_ordered_number call as Enter in the field, so both routes share one way of applying the
  // number.
  if (valid)
    confirm = std::move(confirm).cursor_pointer().on_mouse_down(
        gui::MouseButton::Left, [weak](const gui::MouseDownEvent&, gui::Window& w, gui::App& app) {
          w.stop_propagation();
          with(weak, app, [&](Editor& ed, Editor::Cx& c2) { numbering::submit_ordered_number(ed, w, c2); });
        });
  return gui::AnyElement(ui::popover()
                             .id("ordered-number-menu")
                             .w(gui::px(240))
                             .flex_col()
                             .p(8)
                             .gap(8)
                             .on_mouse_down(gui::MouseButton::Left, ui::swallow_press())
                             .child(gui::AnyElement(gui::div().text_size(14).child(gui::AnyElement(settings::label("新编号为")))))
                             .child(gui::AnyElement(gui::div()
                                                        .h(gui::px(32))
                                                        .px_(8)
                                                        .flex_row()
                                                        .items_center()
                                                        .border(1)
                                                        .border_color(colors::menu_active())
                                                        .rounded(4)
                                                        .child(gui::AnyElement(gui::div().flex_1().child(gui::AnyElement(numbering::number_field(e)))))))
                             .child(gui::AnyElement(std::move(confirm))));
}

// Draws the shared equation field and never looks at the open menu: place_equation finds the
// formula and places the panel, and on_field_event carries what is typed into the document.
std::optional<gui::AnyElement> equation_editor(Editor& e, gui::Window& w, Editor::Cx& cx) {
  // Read on every build so that the border shows the focus. Hovering gives the same blue, so the
  // frame of an unfocused field lights up under the mouse.
  const bool focused = overlays::ui(e).equation_field.read(cx.app()).focus_handle.is_focused(w);
  const gui::Hsla blue = colors::menu_field_focus();
  // The box grows with the formula up to 500 and clips what lies beyond.
  gui::Div input = gui::div()
                       .id("equation-input")
                       .rounded(6)
                       .border(1)
                       .border_color(focused ? blue : colors::menu_field_border())
                       .hover([blue](gui::StyleRefinement& s) { s.border_color(blue); })
                       .py(8)
                       .px_(12)
                       .max_h(gui::px(500))
                       .overflow_hidden()
                       .child(gui::AnyElement(overlays::ui(e).equation_field));
  // The paddings, the gap and the hint line here are part of the height that place_equation takes
  // as 96 for a one-line formula when it scrolls the page to make room. A taller layout needs that
  // constant raised as well.
  return gui::AnyElement(editor_ui::panel()
                             .id("equation-editor")
                             .w(gui::px(400))
                             .pt(16)
                             .px_(16)
                             .pb(8)
                             .flex_col()
                             .on_mouse_down(gui::MouseButton::Left, ui::swallow_press())
                             .child(gui::AnyElement(std::move(input)))
                             .child(gui::AnyElement(gui::div()
                                                        .mt(8)
                                                        .text_size(12)
                                                        .line_height(20)
                                                        .text_color(colors::menu_field_hint())
                                                        .child(gui::AnyElement(settings::label("按 ESC 完成输入"))))));
}

}  // namespace editor::overlays
