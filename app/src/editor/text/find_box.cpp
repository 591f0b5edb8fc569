// The find bar drawn over the page while it is open: the find and replace tabs, the
// query field with its counter, previous and next, and the replace row.
#include <string>

#include "base/localize.h"
#include "editor/text/find.h"
#include "editor/view/editor.h"
#include "themes/colors.h"
#include "themes/theme.h"
#include "ui/editor_ui.h"
#include "ui/text_field.h"
#include "ui/tip.h"

namespace editor::find {

namespace {

using Weak = gui::WeakEntity<view::Editor>;
using Op = void (*)(view::Editor&, gui::Window&, view::EditorCx&);

// A press that runs `op` on the editor and goes no further.
template <class D>
D on_press(D el, Weak weak, Op op) {
  // Acts when the button goes down, not on release. The handler holds the editor weakly, so an
  // element does not keep it alive.
  return std::move(el).on_mouse_down(gui::MouseButton::Left,
                                     [weak, op](const gui::MouseDownEvent&, gui::Window& w, gui::App& app) {
                                       // Stopped before the operation runs, so the press does not
                                       // go on to what lies around or behind the control.
                                       w.stop_propagation();
                                       weak.update(app, [&](view::Editor& e, view::EditorCx& c) { op(e, w, c); });
                                     });
}

// Switches tabs only: the query, the hits and the current hit stay as they are.
void show_find(view::Editor& e, gui::Window& w, view::EditorCx& c) {
  if (!find::ui(e)) return;
  find::ui(e)->replace_shown = false;
  w.focus(find::fields(e).find.read(c.app()).focus_handle);
  c.notify();
}

void show_replace(view::Editor& e, gui::Window& w, view::EditorCx& c) {
  // Tests for read-only again, although find_box leaves the tab out then, because the document may
  // have changed its state since the bar was drawn.
  if (!find::ui(e) || e.reading()) return;
  find::ui(e)->replace_shown = true;
  // The focus goes to the query field on this tab too, not to the replacement field.
  w.focus(find::fields(e).find.read(c.app()).focus_handle);
  c.notify();
}

// An Op is a plain function pointer and cannot carry a direction, so each direction of step gets
// its own function.
void next(view::Editor& e, gui::Window& w, view::EditorCx& c) { step(e, true, w, c); }
void prev(view::Editor& e, gui::Window& w, view::EditorCx& c) { step(e, false, w, c); }

// The label is passed through settings::label, so callers give the source text and not a
// translated one. The operation is attached to the active tab as well; pressing it again just
// focuses the query field.
gui::Div tab(const char* id, std::string_view label, bool active, Weak weak, Op op) {
  gui::Div t = gui::div()
                   .id(id)
                   .relative()
                   .h(gui::px(36))
                   .flex()
                   .items_center()
                   .text_size(14)
                   .line_height(20)
                   .cursor(gui::CursorStyle::PointingHand)
                   .text_color(active ? colors::menu_active() : colors::menu_secondary())
                   .child(settings::label(label));
  if (active) {
    // The underline is positioned absolutely against the tab, which is why the tab is relative. It
    // takes no room in the layout, so switching tabs does not move the label up or down.
    t = std::move(t).font_weight(500).child(gui::AnyElement(gui::div()
                                                              .absolute()
                                                              .left(gui::px(0))
                                                              .right(gui::px(0))
                                                              .bottom(gui::px(0))
                                                              .h(gui::px(2))
                                                              .bg(colors::menu_active())));
  } else {
    // Only an inactive tab reacts to the pointer; the active one keeps its colour.
    t = std::move(t).hover([](gui::StyleRefinement& s) { s.text_color(colors::menu_text()); });
  }
  return on_press(std::move(t), weak, op);
}

// The white box around a field, blue while the field has the focus.
gui::Div field_box(const gui::Entity<input::TextField>& field, bool focused) {
  // The field grows to fill the row and may shrink to nothing, which leaves space for a further
  // child. find_box uses this to put the counter after the query field.
  return gui::div()
      .flex()
      .flex_row()
      .items_center()
      .h(gui::px(30))
      .px_(8)
      .gap(8)
      .rounded(4)
      .bg(colors::surface_card())
      .border(1)
      .border_color(focused ? colors::menu_active() : colors::menu_border())
      .child(gui::AnyElement(gui::div().flex_1().min_w(gui::px(0)).child(gui::AnyElement(field))));
}

// Builds a button in one of four looks, from primary or plain and enabled or not. The look and the
// operation are fixed when it is built, so a change in the hits shows only once the bar is built
// again.
gui::Div button(const char* id, std::string_view label, bool primary, bool enabled, Weak weak, Op op) {
  // 80 wide, or as wide as a longer label needs: the English ones do not fit in 80.
  gui::Div b = gui::div()
                   .id(id)
                   .flex_none()
                   .min_w(gui::px(80))
                   .px_(12)
                   .h(gui::px(30))
                   .flex()
                   .items_center()
                   .justify_center()
                   .rounded(4)
                   .border(1)
                   .text_size(13)
                   .line_height(20)
                   .whitespace_nowrap()
                   .child(settings::label(label));
  if (primary) {
    const gui::Hsla blue = colors::menu_active();
    // A primary button keeps its text colour when disabled and changes only fill and border; a
    // plain one changes only its text colour.
    b = enabled ? std::move(b).bg(blue).border_color(blue).text_color(colors::text_on_accent())
                : std::move(b)
                      .bg(colors::find_button_disabled())
                      .border_color(colors::find_button_disabled_border())
                      .text_color(colors::text_on_accent());
  } else {
    b = std::move(b)
            .bg(colors::surface_card())
            .border_color(colors::find_button_border())
            .text_color(enabled ? colors::menu_text() : colors::menu_disabled());
  }
  // A disabled button gets an operation that does nothing, so a press on it is still stopped
  // there. It returns before the hand cursor is set.
  if (!enabled) return on_press(std::move(b), weak, [](view::Editor&, gui::Window&, view::EditorCx&) {});
  b = std::move(b).cursor(gui::CursorStyle::PointingHand);
  return on_press(std::move(b), weak, op);
}

// The caption above a field, in the same text size and line height as the buttons.
gui::Div row_label(std::string_view label) {
  return gui::div().text_size(13).line_height(20).text_color(colors::menu_text()).child(settings::label(label));
}

}  // namespace

// Builds the whole bar anew from the current state, or gives nothing while it is closed. The
// presses go back through a weak handle to functions that look the state up again, so none of them
// holds on to the reference f taken here.
std::optional<gui::AnyElement> find_box(view::Editor& ed, gui::Window& window, view::EditorCx& cx) {
  if (!find::ui(ed)) return std::nullopt;
  gui::App& app = cx.app();
  const Find& f = *find::ui(ed);
  Weak weak = cx.weak();
  // The replace tab is not offered while the document is read-only.
  const bool replacing = f.replace_shown && !ed.reading();
  // Decides for all four buttons whether they are enabled: without hits there is nothing to step
  // to or replace.
  const bool any = !f.hits.empty();
  // The index counts from 0 and the display from 1, so index 0 of 12 hits reads "1 / 12".
  // refresh_find leaves no current hit when the list is empty, which gives "0 / 0".
  const std::string counter = f.current ? std::to_string(*f.current + 1) + " / " + std::to_string(f.hits.size())
                                        : std::string("0 / 0");

  // The find tab is active whenever the replace row is hidden, so a read-only document shows it as
  // active even if replace_shown is still set.
  gui::Div tabs = gui::div().flex().flex_row().gap(20).child(
      gui::AnyElement(tab("find-tab", "查找", !replacing, weak, show_find)));
  if (!ed.reading())
    tabs = std::move(tabs).child(gui::AnyElement(tab("replace-tab", "替换", replacing, weak, show_replace)));
  // close_find already has the form of an Op and is attached directly. It also selects the current
  // hit and gives the focus back to the editor.
  gui::Div close = on_press(gui::div()
                                .id("find-close")
                                .size(gui::px(24))
                                .flex()
                                .items_center()
                                .justify_center()
                                .rounded(4)
                                .cursor(gui::CursorStyle::PointingHand)
                                .hover([](gui::StyleRefinement& s) { s.bg(colors::find_close_hover()); })
                                .child(gui::AnyElement(editor_ui::icon("x", colors::menu_secondary(), 16))),
                            weak, close_find);
  gui::Div header = gui::div()
                        .flex()
                        .flex_row()
                        .items_center()
                        .justify_between()
                        .border_b(1)
                        .border_color(colors::menu_border())
                        .child(gui::AnyElement(std::move(tabs)))
                        .child(gui::AnyElement(std::move(close)));

  // Read while building, so the blue border shows the focus as it was at that moment and follows a
  // change only when the bar is built again.
  const bool find_focused = find::fields(ed).find.read(app).focus_handle.is_focused(window);
  // The counter sits inside the box and neither shrinks nor wraps, so a longer count takes its
  // width from the field.
  gui::Div find_field = field_box(find::fields(ed).find, find_focused)
                            .child(gui::AnyElement(gui::div()
                                                       .flex_none()
                                                       .text_size(12)
                                                       .line_height(20)
                                                       .whitespace_nowrap()
                                                       .text_color(colors::menu_secondary())
                                                       .child(counter)));
  // The tips name the keys that do the same from the query field, where on_find_event passes them
  // to step.
  gui::Div prev_btn = ui::tip_label(button("find-prev", "上一处", false, any, weak, prev), "Shift + Enter",
                                    ui::TipPlacement::Below);
  gui::Div next_btn = ui::tip_label(button("find-next", "下一处", false, any, weak, next), "Enter",
                                    ui::TipPlacement::Below);
  // Stacks the caption, the field and the two step buttons, the buttons pushed to the right edge.
  // The replace row below repeats this arrangement.
  gui::Div find_row = gui::div()
                          .flex()
                          .flex_col()
                          .gap(8)
                          .child(gui::AnyElement(row_label("查找")))
                          .child(gui::AnyElement(std::move(find_field)))
                          .child(gui::AnyElement(gui::div()
                                                     .flex()
                                                     .flex_row()
                                                     .justify_end()
                                                     .gap(8)
                                                     .child(gui::AnyElement(std::move(prev_btn)))
                                                     .child(gui::AnyElement(std::move(next_btn)))));

  gui::Div body = gui::div().flex().flex_col().gap(12).pt(12).child(gui::AnyElement(std::move(find_row)));
  // The replace row is left out entirely, not just disabled, when its tab is not active or the
  // document is read-only. Its two buttons call replace_one and replace_all, which test for
  // read-only once more themselves.
  if (replacing) {
    const bool rep_focused = find::fields(ed).replace.read(app).focus_handle.is_focused(window);
    body = std::move(body).child(gui::AnyElement(
        gui::div()
            .flex()
            .flex_col()
            .gap(8)
            .child(gui::AnyElement(row_label("替换为")))
            .child(gui::AnyElement(field_box(find::fields(ed).replace, rep_focused)))
            .child(gui::AnyElement(
                gui::div()
                    .flex()
                    .flex_row()
                    .justify_end()
                    .gap(8)
                    .child(gui::AnyElement(button("find-replace", "替换", false, any, weak, replace_one)))
                    .child(gui::AnyElement(button("find-replace-all", "全部替换", true, any, weak, replace_all)))))));
  }

  // The width is fixed at 404, including 16 of padding on either side. The plain arrow is set for
  // the panel, while its tabs and enabled buttons set the hand for themselves.
  gui::Div panel = editor_ui::popover()
                       .id("find-box")
                       .occlude()
                       .w(gui::px(404))
                       .px_(16)
                       .pb(16)
                       .cursor(gui::CursorStyle::Arrow)
                       .child(gui::AnyElement(std::move(header)))
                       .child(gui::AnyElement(std::move(body)));
  // A left press on an empty part of the panel stops here and does not reach the page. The canvas
  // fills the panel, draws nothing and stores the panel's bounds in the state's bar. It captures
  // the shared pointer by value, so the write still has a valid target if the bar is closed in the
  // meantime.
  panel = std::move(panel)
              .relative()
              .on_mouse_down(gui::MouseButton::Left,
                             [](const gui::MouseDownEvent&, gui::Window& w, gui::App&) { w.stop_propagation(); })
              .child(gui::AnyElement(gui::canvas([bar = find::ui(ed)->bar](gui::Bounds b, gui::Window&,
                                                                           gui::App&) { *bar = b; },
                                                 [](gui::Bounds, gui::Window&, gui::App&) {})
                                         .absolute()
                                         .top(gui::px(0))
                                         .left(gui::px(0))
                                         .size_full()));
  // Placed absolutely, 12 from the top and 24 from the right, so opening the bar does not push
  // other content aside by itself.
  return gui::AnyElement(gui::div().absolute().top(gui::px(12)).right(gui::px(24)).child(gui::AnyElement(std::move(panel))));
}

}  // namespace editor::find
