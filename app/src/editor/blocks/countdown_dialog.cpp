// The countdown settings dialog over the window, its number and time lists and its
// Monday-first calendar, each placed from the geometry its control recorded last frame.
#include <cmath>
#include <cstdio>
#include <functional>

#include "anchored.h"
#include "base/localize.h"
#include "deferred.h"
#include "editor/blocks/countdown.h"
#include "editor/blocks/countdown_el.h"
#include "editor/blocks/countdown_ui.h"
#include "editor/view/editor.h"
#include "model/time.h"
#include "richtext/text_style.h"
#include "themes/colors.h"
#include "themes/editor_theme.h"
#include "themes/theme.h"
#include "themes/tovik_theme.h"
#include "ui/buttons.h"
#include "ui/editor_ui.h"
#include "ui/text_field.h"

namespace editor::countdown {

using gui::px;
using view::Editor;
using Cx = view::EditorCx;
using Weak = gui::WeakEntity<Editor>;

namespace {

using text::Tokens;

gui::Hsla body_bg() { return theme::dark() ? dark_surface() : Tokens::bg_body(); }
gui::Hsla hover_border() { return Tokens::text_placeholder(); }

// Shared by the closed time text and the rows of the time list, so 9 reads "09" in both.
std::string fmt2(uint32_t v) {
  char b[16];
  std::snprintf(b, sizeof b, "%02u", v);
  return b;
}

// The year is padded to four digits but not cut. Even a 64-bit year of 20 characters with two
// 10-digit numbers fits the 48 bytes. The cast matches %lld on platforms where int64_t is a plain
// long.
std::string date_text(const CdDialog& d) {
  char b[48];
  std::snprintf(b, sizeof b, "%04lld-%02u-%02u", (long long)d.year, d.month, d.day);
  return b;
}

// A left press that runs `f` on the editor.
template <class F>
auto press(Weak weak, F f, bool stop = false) {
  // The handler holds a weak handle, not a reference, because it runs after the frame that built
  // it. With stop set, the press ends at this element: a nested control needs that when an
  // enclosing one has its own press handler that would run next and undo the choice.
  return [weak, f, stop](const gui::MouseDownEvent&, gui::Window& w, gui::App& app) {
    if (stop) w.stop_propagation();
    weak.update(app, [&](Editor& e, Cx& cx) { f(e, w, cx); });
  };
}

// A canvas over its parent that records the parent's bounds under `name`.
gui::AnyElement track(std::shared_ptr<Anchors> anchors, std::string name) {
  // The canvas is absolute and fills its container, so that container has to be positioned, which
  // is why the tracked boxes call relative(). The map is shared by pointer, so the callback can
  // still write to it at layout time, after the building function has returned. The name is the
  // key place looks up later; both sides must use the same string.
  return gui::AnyElement(gui::canvas([anchors, name](gui::Bounds b, gui::Window&, gui::App&) { (*anchors)[name] = b; },
                                     [](gui::Bounds, gui::Window&, gui::App&) {})
                             .absolute()
                             .top(px(0))
                             .left(px(0))
                             .size_full());
}

// Returns the card unfinished so that the caller can append its controls and the press handler
// that picks the mode. The pointer cursor and hover border appear just on the unselected card, the
// one a press would switch to.
gui::Div option_card(const char* id, bool selected, const char* label) {
  gui::Div card = gui::div().id(id).p(16).border(1).rounded(10).border_color(selected ? Tokens::primary() : Tokens::line_border());
  if (!selected) card = std::move(card).cursor_pointer().hover([](auto& s) { s.border_color(hover_border()); });
  return std::move(card).child(gui::AnyElement(
      gui::div()
          .flex()
          .flex_row()
          .items_center()
          .child(gui::AnyElement(ui::radio(selected)))
          .child(gui::AnyElement(gui::div().ml(8).line_height(22).child(
              gui::AnyElement(gui::text(settings::label(label))))))));
}

// The index i must be below 4: it selects the element name, the text field and the unit label. The
// name doubles as the anchor key, so the table here and the one in dropdown have to stay in the
// same order, or a list would open under another field.
gui::AnyElement duration_box(Editor& e, Weak weak, uint8_t i, bool date_mode) {
  static const char* names[4] = {"cd-d", "cd-h", "cd-m", "cd-s"};
  CountdownUi& cd = countdown::ui(e);
  const bool open = cd.dialog && cd.dialog->drop == std::optional<CdDrop>(CdDrop::of_field(i));
  gui::Div box = gui::div()
                     .id(names[i])
                     .relative()
                     .w(px(50))
                     .h(px(30))
                     .pl(12)
                     .flex()
                     .flex_row()
                     .items_center()
                     .overflow_hidden()
                     .border(1)
                     .rounded(8)
                     .cursor_pointer()
                     .child(gui::AnyElement(gui::div().w_full().child(gui::AnyElement(cd.fields[i]))))
                     .child(track(cd.anchors, names[i]));
  if (date_mode) {
    box = std::move(box).bg(colors::countdown_field_fill()).border_color(Tokens::line_border());
    // In date mode the text field is covered by a transparent layer, added last so that it lies on
    // top. It occludes the field, so a press switches back to duration mode instead of placing a
    // caret in an inactive field. The second id part, 1, keeps its id apart from that of the box.
    box = std::move(box).child(gui::AnyElement(
        gui::div()
            .id({names[i], int64_t(1)})
            .absolute()
            .top(px(0))
            .left(px(0))
            .size_full()
            .occlude()
            .on_mouse_down(gui::MouseButton::Left,
                           press(weak, [](Editor& ed, gui::Window&, Cx& cx) { set_mode(ed, false, cx); }))));
  } else {
    box = std::move(box).bg(body_bg()).border_color(open ? Tokens::primary() : Tokens::line_border());
    if (!open) box = std::move(box).hover([](auto& s) { s.border_color(hover_border()); });
    // The press opens the list for this field in addition to reaching the text field inside the
    // box, so the number can be typed or picked. The index is captured by value because the
    // handler outlives this call.
    box = std::move(box).on_mouse_down(
        gui::MouseButton::Left,
        press(weak, [i](Editor& ed, gui::Window&, Cx& cx) { open_drop(ed, CdDrop::of_field(i), cx); }));
  }
  return gui::AnyElement(
      gui::div()
          .flex()
          .flex_row()
          .items_center()
          .child(gui::AnyElement(std::move(box)))
          .child(gui::AnyElement(gui::div().ml(8).line_height(22).child(
              gui::AnyElement(gui::text(settings::label(UNIT_LABELS[i])))))));
}

// Draws the date or the time inside the stamp. The same id serves as anchor key, and dropdown
// places the time list by "cd-time".
gui::AnyElement stamp_text(Editor& e, Weak weak, const char* id, std::string text, bool date_mode, bool open, CdDrop drop) {
  gui::Div el = gui::div().id(id).relative().h(px(20)).line_height(20).rounded(3).child(gui::AnyElement(gui::text(std::move(text))))
                    .child(track(countdown::ui(e).anchors, id));
  // Without a handler of its own, a press in duration mode goes on to the date card around it,
  // which switches to date mode.
  if (!date_mode) return gui::AnyElement(std::move(el).bg(colors::countdown_field_fill()));
  if (open) el = std::move(el).bg(Tokens::fill_turninto_active());
  // The press must stop here. The stamp around both texts opens the calendar on a press, so
  // without the stop a press on the time would open the time list and then have it replaced by the
  // calendar.
  return gui::AnyElement(std::move(el)
                             .hover([](auto& s) { s.bg(Tokens::fill_turninto_active()); })
                             .on_mouse_down(gui::MouseButton::Left,
                                            press(weak, [drop](Editor& ed, gui::Window&, Cx& cx) { open_drop(ed, drop, cx); }, true)));
}

// Only the look is set here; the caller attaches on_click. The shadow is stronger in the dark
// theme, 0.15 against 0.05.
gui::Div button(const char* id, const char* label, bool primary) {
  const bool dark = theme::dark();
  gui::Div b = gui::div()
                   .id(id)
                   .ml(8)
                   .h(px(30))
                   .px_(14)
                   .flex()
                   .flex_row()
                   .items_center()
                   .rounded(9)
                   .border(1)
                   .cursor_pointer()
                   .line_height(20)
                   .shadow({gui::BoxShadow{colors::shade_drop().alpha(dark ? 0.15f : 0.05f), {0, 1}, 1.5f, 0}})
                   .child(gui::AnyElement(gui::text(settings::label(label))));
  if (primary)
    return std::move(b)
        .bg(Tokens::primary())
        .border_color(Tokens::primary())
        .text_color(colors::text_on_fill())
        .font_weight(600)
        .hover([](auto& s) { s.bg(colors::control_accent_hover()).border_color(colors::control_accent_hover()); })
        .active([](auto& s) { s.bg(colors::control_accent_pressed()).border_color(colors::control_accent_pressed()); });
  return std::move(b)
      .bg(dark ? dark_surface() : colors::surface_white())
      .border_color(Tokens::button_border())
      .hover([](auto& s) { s.bg(colors::control_hover()); })
      .active([](auto& s) { s.bg(colors::control_pressed()); });
}

// Needs an open dialog, which dialog_layers checks before calling. The reference d is used just
// while building; the handlers go back to the editor's state instead, because the dialog may have
// been closed by the time they run. The tree is built from the inside out: the two option cards,
// the footer, the dialog panel, then the mask that holds it.
gui::AnyElement dialog_el(Editor& e, Weak weak, gui::Size viewport) {
  CountdownUi& cd = countdown::ui(e);
  const CdDialog& d = *cd.dialog;
  // True means a target date and time, false a typed duration; it decides which of the two cards
  // is active.
  const bool date_mode = d.mode;

  gui::Div dur_row = gui::div().mt(12).flex().flex_row();
  for (uint8_t i = 0; i < 4; ++i) {
    gui::Div cell = gui::div().flex().flex_row().items_center();
    if (i > 0) cell = std::move(cell).ml(16);
    dur_row = std::move(dur_row).child(gui::AnyElement(std::move(cell).child(duration_box(e, weak, i, date_mode))));
  }
  // The handler sits on the whole card, so a press on its label or empty area selects the mode
  // too.
  gui::Div dur_card = option_card("cd-opt-dur", !date_mode, "输入倒计时时长")
                          .on_mouse_down(gui::MouseButton::Left,
                                         press(weak, [](Editor& ed, gui::Window&, Cx& cx) { set_mode(ed, false, cx); }))
                          .child(gui::AnyElement(std::move(dur_row)));

  // Either list lights up the stamp's border, since the date and time texts share that one frame.
  const bool any_open = d.drop.has_value();
  gui::Div stamp = gui::div()
                       .id("cd-stamp")
                       .relative()
                       .w(px(278))
                       .h(px(30))
                       .px_(12)
                       .flex()
                       .flex_row()
                       .items_center()
                       .border(1)
                       .rounded(8)
                       .cursor_pointer()
                       .child(track(cd.anchors, "cd-stamp"))
                       .child(gui::AnyElement(
                           gui::div()
                               .flex()
                               .flex_row()
                               .items_center()
                               .flex_grow(1)
                               .flex_shrink(1)
                               .flex_basis(px(0))
                               .child(stamp_text(e, weak, "cd-date",
                                                 date_text(d),
                                                 date_mode, d.drop == std::optional<CdDrop>(CdDrop::date()), CdDrop::date()))
                               .child(gui::AnyElement(gui::div().w(px(10))))
                               .child(stamp_text(e, weak, "cd-time", fmt2(d.hour) + ":" + fmt2(d.minute), date_mode,
                                                 d.drop == std::optional<CdDrop>(CdDrop::time()), CdDrop::time()))))
                       .child(gui::AnyElement(gui::div().ml(10).flex().child(
                           gui::AnyElement(editor_ui::icon("calendar", editor_theme::Theme::icon(), 16)))));
  if (date_mode) {
    stamp = std::move(stamp).bg(body_bg()).border_color(any_open ? Tokens::primary() : Tokens::line_border());
    if (!any_open) stamp = std::move(stamp).hover([](auto& s) { s.border_color(hover_border()); });
    // Covers what the two texts leave free, such as the padding and the calendar icon; a press
    // there opens the calendar.
    stamp = std::move(stamp).on_mouse_down(
        gui::MouseButton::Left, press(weak, [](Editor& ed, gui::Window&, Cx& cx) { open_drop(ed, CdDrop::date(), cx); }));
  } else {
    stamp = std::move(stamp).bg(colors::countdown_field_fill()).border_color(Tokens::line_border()).text_color(colors::countdown_stamp_text());
  }
  gui::Div date_card = option_card("cd-opt-date", date_mode, "选择具体日期")
                           .mt(16)
                           .on_mouse_down(gui::MouseButton::Left,
                                          press(weak, [](Editor& ed, gui::Window&, Cx& cx) { set_mode(ed, true, cx); }))
                           .child(gui::AnyElement(gui::div().mt(12).flex().flex_row().child(gui::AnyElement(std::move(stamp)))));

  gui::Div notify = gui::div()
                        .id("cd-notify")
                        .flex()
                        .flex_row()
                        .items_center()
                        .cursor_pointer()
                        .on_mouse_down(gui::MouseButton::Left, press(weak, [](Editor& ed, gui::Window&, Cx& cx) {
                                         // The dialog is looked up again and tested because the
                                         // press arrives later than the build. The flag changes in
                                         // the dialog's own state, and notify asks for the redraw
                                         // that shows the new tick.
                                         if (countdown::ui(ed).dialog) countdown::ui(ed).dialog->notify = !countdown::ui(ed).dialog->notify;
                                         cx.notify();
                                       }))
                        .child(gui::AnyElement(checkbox(d.notify)))
                        .child(gui::AnyElement(gui::div().ml(8).line_height(22).child(
                            gui::AnyElement(gui::text(settings::label("倒计时结束时显示气泡提醒"))))));
  gui::Div footer =
      gui::div()
          .mt(24)
          .flex()
          .flex_row()
          .items_center()
          .justify_between()
          .child(gui::AnyElement(std::move(notify)))
          .child(gui::AnyElement(
              gui::div()
                  .flex()
                  .flex_row()
                  .child(gui::AnyElement(button("cd-cancel", "取消", false).on_click(
                      [weak](const gui::ClickEvent&, gui::Window& w, gui::App& app) {
                        weak.update(app, [&](Editor& ed, Cx& cx) { close_dialog(ed, w, cx); });
                      })))
                  .child(gui::AnyElement(button("cd-ok", "确定", true).on_click(
                      [weak](const gui::ClickEvent&, gui::Window& w, gui::App& app) {
                        weak.update(app, [&](Editor& ed, Cx& cx) { confirm(ed, w, cx); });
                      })))));

  const bool dark = theme::dark();
  gui::Div dialog =
      gui::div()
          .id("cd-dialog")
          .relative()
          .w(px(600))
          .rounded(16)
          .bg(dark ? dark_surface() : Tokens::bg_body())
          .shadow(theme::shadow_dialog())
          .text_size(13)
          .text_color(Tokens::text())
          .occlude()
          .capture_mouse_down(gui::MouseButton::Any,
                              [weak](const gui::MouseDownEvent&, gui::Window&, gui::App& app) {
                                weak.update(app, [&](Editor& ed, Cx& cx) {
                                  // This runs in the capture phase, before the handlers of the
                                  // controls inside. The fields are normalized and an open list is
                                  // closed first, then the pressed control may open its own list.
                                  // In the bubble phase the order would reverse, and the list just
                                  // opened would be closed again by the same press. The lists are
                                  // separate layers and not children of the dialog, so picking a
                                  // row does not come through here.
                                  normalize(ed, cx);
                                  if (countdown::ui(ed).dialog) countdown::ui(ed).dialog->drop.reset();
                                  cx.notify();
                                });
                              })
          .on_mouse_down(gui::MouseButton::Left,
                         [](const gui::MouseDownEvent&, gui::Window& w, gui::App&) { w.stop_propagation(); })
          .child(gui::AnyElement(gui::div().pt(24).pr(56).pb(24).pl(24).text_size(15).line_height(24).font_weight(600).child(
              gui::AnyElement(gui::text(settings::label("倒计时设置"))))))
          .child(gui::AnyElement(gui::div()
                                     .id("cd-close")
                                     .absolute()
                                     .top(px(22))
                                     .right(px(20))
                                     .size(px(28))
                                     .flex()
                                     .items_center()
                                     .justify_center()
                                     .rounded(8)
                                     .cursor_pointer()
                                     .hover([](auto& s) { s.bg(Tokens::fill_hover_strong()); })
                                     .active([](auto& s) { s.bg(Tokens::fill_pressed()); })
                                     .on_click([weak](const gui::ClickEvent&, gui::Window& w, gui::App& app) {
                                       weak.update(app, [&](Editor& ed, Cx& cx) { close_dialog(ed, w, cx); });
                                     })
                                     .child(gui::AnyElement(editor_ui::icon("x", editor_theme::Theme::icon(), 18)))))
          .child(gui::AnyElement(gui::div()
                                     .px_(24)
                                     .pb(24)
                                     .child(gui::AnyElement(std::move(dur_card)))
                                     .child(gui::AnyElement(std::move(date_card)))
                                     .child(gui::AnyElement(std::move(footer)))));

  // The mask spans the window, centres the dialog and occludes the editor below, so the pointer
  // can't reach the text while the dialog is open. It tracks the dialog's focus handle, which is
  // what makes its key handler receive keys while that handle or something within it is focused.
  gui::Div mask = gui::div()
                      .id("cd-mask")
                      .w(px(viewport.w))
                      .h(px(viewport.h))
                      .flex()
                      .flex_row()
                      .items_center()
                      .justify_center()
                      .bg(colors::countdown_scrim())
                      .font_family(".SystemUIFont")
                      .occlude()
                      .track_focus(cd.focus)
                      .key_context("CountdownDialog")
                      .on_key_down([weak](const gui::KeyDownEvent& ev, gui::Window& w, gui::App& app) {
                        // Other keys pass on untouched, so typing in the duration fields still
                        // works.
                        if (ev.keystroke.key != "escape") return;
                        // Escape ends here, so that handlers further out do not act on the same
                        // key press.
                        w.stop_propagation();
                        weak.update(app, [&](Editor& ed, Cx& cx) { escape(ed, w, cx); });
                      })
                      .on_mouse_down(gui::MouseButton::Left, press(weak, [](Editor& ed, gui::Window& w, Cx& cx) {
                                       // Reached just by presses beside the dialog, because the
                                       // dialog stops its own.
                                       close_dialog(ed, w, cx);
                                     }))
                      .child(gui::AnyElement(std::move(dialog)));
  return gui::AnyElement(std::move(mask));
}

// A layer above the dialog at a window point; left presses end there.
gui::AnyElement list_layer(gui::Point at, gui::AnyElement child) {
  // Priority 11 is drawn after the dialog's 10, which puts the list on top. The wrapper occludes
  // what lies beneath and stops left presses after the rows inside have handled them.
  gui::Anchored a = gui::anchored()
                        .position(at)
                        .position_mode(gui::AnchoredPositionMode::Window)
                        .child(gui::AnyElement(gui::div().occlude().on_mouse_down(
                                   gui::MouseButton::Left,
                                   [](const gui::MouseDownEvent&, gui::Window& w, gui::App&) { w.stop_propagation(); })
                                   .child(std::move(child))));
  return gui::AnyElement(gui::deferred(gui::AnyElement(std::move(a))).priority(11));
}

// The popover's size is passed in because it has to be known before the popover is laid out; a
// change to a list's width or height must be repeated in its call. Without recorded bounds there
// is no position, and the caller shows no list in that frame.
std::optional<gui::Point> place(const Anchors& anchors, const std::string& name, gui::Size popover, gui::Size vp) {
  auto it = anchors.find(name);
  if (it == anchors.end()) return std::nullopt;
  const gui::Bounds& b = it->second;
  // Keeps 8 px free at the right edge: in a window 400 wide, a 64 px list under a control at x =
  // 350 moves left to 328. The left margin is applied afterwards, so it wins when the window is
  // too narrow for both.
  float x = std::min(b.origin.x, vp.w - popover.w - 8);
  if (std::isnan(x)) x = b.origin.x;
  x = std::max(x, 8.f);
  // Prefers the place 4 px below the control and flips above when the list would come within 8 px
  // of the bottom. With a window 600 high and a control at y = 400, 30 high, below is 434; 434 +
  // 240 passes 592, so the list starts at 400 - 4 - 240 = 156.
  const float below = b.origin.y + b.size.h + 4;
  const float y = below + popover.h > vp.h - 8 ? b.origin.y - 4 - popover.h : below;
  return gui::Point{x, y};
}

using RowText = std::function<std::string(uint32_t)>;
using Pick = std::function<void(Editor&, uint32_t, gui::Window&, Cx&)>;

// The 240 px height, 6 px paddings and 32 px rows are the numbers scroll_for calculates with;
// changing one side alone would scroll to the wrong row. Text and pick are supplied by the caller,
// so one builder serves the number list and both time columns. A highlight that is empty or not
// below rows marks no row: 150 days is a valid field value, but that list ends at 99.
gui::Div cd_list(Weak weak, uint64_t id, uint32_t rows, std::optional<uint32_t> highlight, const RowText& text,
                 gui::ScrollHandle scroll, bool strong_highlight, Pick pick) {
  // The id separates the lists, 0 for a duration field, 1 for hours and 2 for minutes, while the
  // rows reuse the same name with their number.
  gui::Div list = gui::div().id({"cd-list", int64_t(id)}).h(px(240)).pt(6).pb(6).flex().flex_col().overflow_y_scroll().track_scroll(scroll);
  for (uint32_t n = 0; n < rows; ++n) {
    const bool hi = highlight == std::optional<uint32_t>(n);
    gui::Div row = gui::div()
                       .id({"cd-item", int64_t(n)})
                       .flex_none()
                       .mx(5)
                       .h(px(32))
                       .px_(8)
                       .flex()
                       .flex_row()
                       .items_center()
                       .rounded(4)
                       .line_height(20)
                       .text_size(13)
                       .cursor_pointer()
                       .text_color(hi ? Tokens::primary() : Tokens::text())
                       .child(gui::AnyElement(gui::text(text(n))));
    // With a strong highlight the chosen row keeps its fill and gets no hover style; otherwise it
    // differs from the rest by its text colour alone.
    if (hi && strong_highlight) row = std::move(row).bg(Tokens::fill_turninto_active());
    else row = std::move(row).hover([](auto& s) { s.bg(Tokens::fill_hover()); });
    row = std::move(row).on_mouse_down(gui::MouseButton::Left,
                                       [weak, pick, n](const gui::MouseDownEvent&, gui::Window& w, gui::App& app) {
                                         weak.update(app, [&](Editor& ed, Cx& cx) {
                                           // Redraw is requested here after every pick, so the
                                           // pick functions need not do it themselves. Each row
                                           // keeps its own copy of pick and n.
                                           pick(ed, n, w, cx);
                                           cx.notify();
                                         });
                                       });
    list = std::move(list).child(gui::AnyElement(std::move(row)));
  }
  return list;
}

// Expects both the dialog and its drop to be set. The Date kind is sent to calendar by
// dialog_layers, so whatever is not a field here is the time list.
std::optional<gui::AnyElement> dropdown(Editor& e, Weak weak, gui::Size vp, gui::App& app) {
  CountdownUi& cd = countdown::ui(e);
  const CdDrop drop = *cd.dialog->drop;
  if (drop.kind == CdDrop::Kind::Field) {
    static const char* names[4] = {"cd-d", "cd-h", "cd-m", "cd-s"};
    // Limits the index to the last field, so the lookups below stay inside their four entries.
    const uint8_t i = drop.field < 4 ? drop.field : 3;
    auto at = place(*cd.anchors, names[i], {64, 240}, vp);
    if (!at) return std::nullopt;
    // Reads the field's current text, so the marked row follows what is being typed: "07" marks 7,
    // and an empty or unreadable text marks none.
    auto n = parse_u32(cd.fields[i].read(app).text);
    gui::Div list = cd_list(weak, 0, FIELD_ROWS[i], n, [](uint32_t v) { return std::to_string(v); }, cd.field_scroll, false,
                            [i](Editor& ed, uint32_t v, gui::Window& w, Cx& cx) {
                              countdown::ui(ed).fields[i].update(cx.app(), [&](input::TextField& tf, input::TextField::Cx& fcx) {
                                // Replaces the whole text, not just the selection. The caret is
                                // set afterwards because the end position depends on the new
                                // length.
                                tf.replace({0, tf.text.size()}, std::to_string(v), fcx);
                                tf.selection = {tf.text.size(), tf.text.size()};
                              });
                              // A field takes one number, so the pick closes the list. Focus then
                              // moves from the text field to the dialog itself, where Escape is
                              // handled.
                              if (countdown::ui(ed).dialog) countdown::ui(ed).dialog->drop.reset();
                              w.focus(countdown::ui(ed).focus);
                            });
    return list_layer(*at, gui::AnyElement(editor_ui::popover().w(px(64)).child(gui::AnyElement(std::move(list)))));
  }
  // Two 56 px columns and a 1 px divider take 113 of the 115 px used for placing.
  auto at = place(*cd.anchors, "cd-time", {115, 242}, vp);
  if (!at) return std::nullopt;
  // Captures by reference, which is fine as it is called just within this function; the pick
  // handler that outlives it holds hours by value.
  auto column = [&](uint64_t id, uint32_t rows, uint32_t hi, gui::ScrollHandle scroll, bool hours) {
    return gui::AnyElement(gui::div().w(px(56)).child(gui::AnyElement(
        cd_list(weak, id, rows, hi, [](uint32_t v) { return fmt2(v); }, scroll, true,
                [hours](Editor& ed, uint32_t v, gui::Window&, Cx&) {
                  // The list stays open after a pick, so the hour and the minute can be chosen in
                  // one visit. A press on the dialog closes it.
                  if (!countdown::ui(ed).dialog) return;
                  (hours ? countdown::ui(ed).dialog->hour : countdown::ui(ed).dialog->minute) = v;
                }))));
  };
  gui::Div pop = editor_ui::popover()
                     .flex()
                     .flex_row()
                     .overflow_hidden()
                     .child(column(1, 24, cd.dialog->hour, cd.hour_scroll, true))
                     .child(gui::AnyElement(gui::div().w(px(1)).h(px(240)).bg(Tokens::line_divider())))
                     .child(column(2, 60, cd.dialog->minute, cd.minute_scroll, false));
  return list_layer(*at, gui::AnyElement(std::move(pop)));
}

// Hangs below the whole stamp and not below the date text; both are 278 px wide, so their edges
// line up when nothing has to be shifted.
std::optional<gui::AnyElement> calendar(Editor& e, Weak weak, gui::Size vp) {
  CountdownUi& cd = countdown::ui(e);
  auto at = place(*cd.anchors, "cd-stamp", {278, 316}, vp);
  if (!at) return std::nullopt;
  const CdDialog& d = *cd.dialog;
  // The month shown is kept apart from the chosen date, so paging through months leaves the choice
  // as it was.
  const int64_t Y = d.view_year;
  const uint32_t M = d.view_month;
  // Today, the chosen date and the cells are compared as day numbers on one scale, which saves
  // comparing year, month and day one by one.
  const timeutil::Civil now = timeutil::civil(timeutil::now_ms() / 1000);
  const int64_t today = timeutil::days_from_civil(now.year, now.month, now.day);
  const int64_t selected = timeutil::days_from_civil(d.year, d.month, d.day);
  const int64_t start = monday_grid_start(Y, M);
  // The title's pattern uses the year and month only, so the other fields keep their defaults.
  timeutil::Civil month_of;
  month_of.year = Y;
  month_of.month = M;
  const std::string title = settings::dated("y年 M月", month_of);

  auto nav = [&](const char* id, const char* icon, int64_t step) {
    return gui::AnyElement(gui::div()
                               .id(id)
                               .size(px(24))
                               .flex()
                               .items_center()
                               .justify_center()
                               .rounded(4)
                               .cursor_pointer()
                               .hover([](auto& s) { s.bg(Tokens::fill_hover_strong()); })
                               .on_mouse_down(gui::MouseButton::Left,
                                              press(weak, [step](Editor& ed, gui::Window&, Cx& cx) {
                                                if (!countdown::ui(ed).dialog) return;
                                                // Reads the view at the time of the press, not the
                                                // one captured when the button was built. Both
                                                // results are computed before either is stored, so
                                                // the year and month come from the same old pair:
                                                // December 2024 with step 1 gives January 2025.
                                                auto [y, m] = shift_month(countdown::ui(ed).dialog->view_year,
                                                                          countdown::ui(ed).dialog->view_month, step);
                                                countdown::ui(ed).dialog->view_year = y;
                                                countdown::ui(ed).dialog->view_month = m;
                                                cx.notify();
                                              }))
                               .child(gui::AnyElement(editor_ui::icon(icon, editor_theme::Theme::icon(), 16))));
  };
  gui::Div header = gui::div()
                        .pt(15)
                        .pr(15)
                        .pb(10)
                        .pl(23)
                        .flex()
                        .flex_row()
                        .items_center()
                        .justify_between()
                        .child(gui::AnyElement(gui::div().text_size(13).line_height(22).font_weight(600).child(
                            gui::AnyElement(gui::text(title)))))
                        .child(gui::AnyElement(gui::div()
                                                   .flex()
                                                   .flex_row()
                                                   .gap(4)
                                                   .child(nav("cd-prev", "chevron-left", -1))
                                                   .child(nav("cd-next", "chevron-right", 1))));
  // Starts with Monday to match the first cell from monday_grid_start; the labels and the grid
  // have to change together.
  static const char* days[7] = {"一", "二", "三", "四", "五", "六", "日"};
  gui::Div week = gui::div().flex().flex_row().justify_between().mb(4);
  for (const char* wd : days)
    week = std::move(week).child(gui::AnyElement(gui::div()
                                                     .size(px(32))
                                                     .flex()
                                                     .items_center()
                                                     .justify_center()
                                                     .text_size(12)
                                                     .text_color(Tokens::text_placeholder())
                                                     .child(gui::AnyElement(gui::text(settings::label(wd))))));
  gui::Div body = gui::div().px_(15).pb(16).flex().flex_col().gap(4).child(gui::AnyElement(std::move(week)));
  // A 31-day month starting on a Sunday needs 6 + 31 = 37 cells, more than five weeks hold.
  // Drawing six rows for every month also keeps the popover's height constant, which place relies
  // on.
  for (int r = 0; r < 6; ++r) {
    gui::Div row = gui::div().flex().flex_row().justify_between();
    for (int c = 0; c < 7; ++c) {
      // For May 2024 the grid starts on Monday 29 April, so row 1, column 2 is nine days later:
      // Wednesday 8 May.
      const int64_t dn = start + 7 * r + c;
      const Date dt = date_of_day(dn);
      // Cells of the neighbouring months can be chosen too: each carries its full date, so
      // pressing 30 April in the May grid stores April, not May. The pick also clears the drop,
      // which closes the calendar. Hour and minute stay as they are.
      gui::Div cell = day_cell("cd-day", dn, selected, today, Y, M).on_mouse_down(gui::MouseButton::Left,
                                           press(weak, [dt](Editor& ed, gui::Window&, Cx& cx) {
                                             if (!countdown::ui(ed).dialog) return;
                                             CdDialog& dd = *countdown::ui(ed).dialog;
                                             dd.year = dt.year;
                                             dd.month = dt.month;
                                             dd.day = dt.day;
                                             dd.drop.reset();
                                             cx.notify();
                                           }));
      row = std::move(row).child(gui::AnyElement(std::move(cell)));
    }
    body = std::move(body).child(gui::AnyElement(std::move(row)));
  }
  gui::Div pop = editor_ui::popover().w(px(278)).child(gui::AnyElement(std::move(header))).child(gui::AnyElement(std::move(body)));
  return list_layer(*at, gui::AnyElement(std::move(pop)));
}

}  // namespace

gui::Hsla dark_surface() { return colors::surface_dark(); }

// Draws the state and handles no press; in this dialog the row around it does the toggling, so the
// label works as well as the box.
gui::Div checkbox(bool on) {
  gui::Div box = gui::div().size(px(16)).flex_none().flex().items_center().justify_center().rounded(4);
  if (on)
    return std::move(box).bg(Tokens::primary()).child(
        gui::AnyElement(editor_ui::icon("check", colors::text_on_fill(), 12)));
  return std::move(box).border(1).border_color(Tokens::todo_box()).bg(theme::dark() ? dark_surface() : colors::surface_white());
}

// Leaves the press handler to the caller. The arguments chosen and today are day numbers, while
// year and month name the month being shown and serve to grey out cells outside it.
gui::Div day_cell(const char* id, int64_t day, int64_t chosen, int64_t today, int64_t year, uint32_t month) {
  const Date dt = date_of_day(day);
  gui::Div cell = gui::div()
                      .id({id, day})
                      .size(px(32))
                      .flex()
                      .items_center()
                      .justify_center()
                      .rounded(8)
                      .text_size(13)
                      .cursor_pointer()
                      .child(gui::AnyElement(gui::text(std::to_string(dt.day))));
  // Chosen is tested before today, so today's cell gets the filled look once picked. It returns
  // early and therefore has no hover fill that would cover the accent.
  if (day == chosen) return std::move(cell).bg(Tokens::primary()).text_color(colors::text_on_fill()).font_weight(600);
  // Tested before the month, so today keeps its accent even when it shows as a neighbouring
  // month's cell.
  if (day == today) cell = std::move(cell).text_color(Tokens::primary()).font_weight(600);
  else if (dt.year == year && dt.month == month) cell = std::move(cell).text_color(Tokens::text());
  else cell = std::move(cell).text_color(Tokens::text_placeholder());
  return std::move(cell).hover([](auto& s) { s.bg(Tokens::fill_hover()); });
}

// Entry point for drawing: appends nothing without a dialog, otherwise the dialog and, if one is
// open, a single list. Since drop holds one value, two lists can't be open together. This also
// establishes what dialog_el, calendar and dropdown take for granted when they dereference the
// dialog and its drop.
void dialog_layers(Editor& e, gui::Window& window, Cx& cx, std::vector<gui::AnyElement>& out) {
  if (!countdown::ui(e).dialog) return;
  const Weak weak = cx.weak();
  const gui::Size vp = window.viewport_size();
  gui::Anchored a = gui::anchored()
                        .position({0, 0})
                        .position_mode(gui::AnchoredPositionMode::Window)
                        .child(dialog_el(e, weak, vp));
  // Deferred so that it is drawn over the editor's content; anchoring at the window's origin lets
  // the mask cover the whole viewport wherever the editor itself is placed.
  out.push_back(gui::AnyElement(gui::deferred(gui::AnyElement(std::move(a))).priority(10)));
  if (!countdown::ui(e).dialog->drop) return;
  std::optional<gui::AnyElement> list = countdown::ui(e).dialog->drop->kind == CdDrop::Kind::Date
                                            ? calendar(e, weak, vp)
                                            : dropdown(e, weak, vp, cx.app());
  // Empty while the control's bounds have not been recorded yet; the dialog is then shown without
  // its list.
  if (list) out.push_back(std::move(*list));
}

}  // namespace editor::countdown
