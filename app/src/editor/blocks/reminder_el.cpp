// What a reminder shows besides its chip: the popover with its Sunday-first calendar, the two
// switches and the time and lead-time fields; the list of an open field; and the hover card
// over a chip. All are placed from the geometry recorded in the last frame.
#include <algorithm>
#include <chrono>
#include <cstdio>

#include "anchored.h"
#include "base/localize.h"
#include "deferred.h"
#include "editor/blocks/button_ui.h"
#include "editor/blocks/countdown.h"
#include "editor/blocks/countdown_el.h"
#include "editor/blocks/reminder.h"
#include "editor/blocks/reminder_ui.h"
#include "editor/view/editor.h"
#include "editor/view/overlays.h"
#include "model/time.h"
#include "richtext/text_style.h"
#include "themes/editor_theme.h"
#include "themes/theme.h"
#include "ui/editor_ui.h"
#include "ui/text_field.h"

namespace editor::reminder {

using gui::px;
using view::Editor;
using Cx = view::EditorCx;
using Weak = gui::WeakEntity<Editor>;
using text::Tokens;

namespace {


// Builds a mouse-down handler that runs f on the editor. The closure holds the editor weakly, so
// an element on screen does not keep it alive. By default the event stops here, and handlers of
// enclosing elements do not act on the same press.
template <class F>
auto press(Weak weak, F f, bool stop = true) {
  return [weak, f, stop](const gui::MouseDownEvent&, gui::Window& w, gui::App& app) {
    if (stop) w.stop_propagation();
    weak.update(app, [&](Editor& e, Cx& cx) { f(e, w, cx); });
  };
}

// An invisible canvas stretched over its parent that writes its bounds into the cell. The parent
// has to be positioned, as field_box is through relative(), so that the canvas covers that box and
// not some outer element. The press handler in popover_el and list_el later read the rectangle
// from the cell.
gui::AnyElement track(BoundsCell cell) {
  return gui::AnyElement(gui::canvas([cell](gui::Bounds b, gui::Window&, gui::App&) { *cell = b; },
                                     [](gui::Bounds, gui::Window&, gui::App&) {})
                             .absolute()
                             .top(px(0))
                             .left(px(0))
                             .size_full());
}

// Only the year and month are set, since the pattern prints nothing else.
std::string month_title(int64_t y, uint32_t m) {
  timeutil::Civil c;
  c.year = y;
  c.month = m;
  return settings::dated("y年 M月", c);
}

// The chip's window rectangle from the last frame.
std::optional<gui::Bounds> chip_rect(Editor& e, uint64_t block, size_t offset) {
  // Both callers, card_el and layers, draw nothing for a chip that has no rectangle.
  return overlays::ask(e, overlays::Probe::object(block, offset));
}

// The frame shared by the time field and the lead field. `which` is the list the field opens, and
// `cell` receives the rectangle that list_el later places that list against, so the two must
// belong together: bounds[0] with TIME_LIST, bounds[1] with LEAD_LIST.
gui::AnyElement field_box(const char* id, bool active, BoundsCell cell, gui::AnyElement content, Weak weak,
                          uint8_t which) {
  gui::Div box = gui::div()
                     .id(id)
                     .relative()
                     .w(px(174))
                     .h(px(30))
                     .rounded(9)
                     .pl(10)
                     .pr(8)
                     .flex()
                     .flex_row()
                     .items_center()
                     .cursor_pointer()
                     .border(1)
                     .border_color(active ? Tokens::primary() : Tokens::line_border())
                     .bg(theme::dark() ? countdown::dark_surface() : Tokens::bg_body())
                     .child(track(std::move(cell)))
                     .child(gui::AnyElement(gui::div().flex_1().min_w(px(0)).child(std::move(content))))
                     .child(gui::AnyElement(editor_ui::icon("chevron-down", editor_theme::Theme::icon(), 12)));
  // Only an inactive field reacts to the pointer; otherwise the hover colour would replace the
  // primary border that marks the active one.
  if (!active) box = std::move(box).hover([](auto& s) { s.border_color(Tokens::text_placeholder()); });
  return gui::AnyElement(std::move(box).on_mouse_down(
      gui::MouseButton::Left, press(weak, [which](Editor& ed, gui::Window& w, Cx& cx) { drop(ed, which, w, cx); })));
}

// The whole row is the click target, not just the box. The edit carries only its kind, with 0 as
// an unused value, and the check mark comes from `on`, which the caller reads from the reminder;
// nothing is flipped here.
gui::Div switch_row(const char* id, bool on, const char* label, Weak weak, Edit::Kind kind) {
  return gui::div()
      .id(id)
      .h(px(22))
      .flex()
      .flex_row()
      .items_center()
      .cursor_pointer()
      .on_mouse_down(gui::MouseButton::Left,
                     press(weak, [kind](Editor& ed, gui::Window& w, Cx& cx) { apply(ed, Edit{kind, 0}, w, cx); }))
      .child(gui::AnyElement(countdown::checkbox(on)))
      .child(gui::AnyElement(gui::div().ml(8).line_height(22).whitespace_nowrap().child(
          gui::AnyElement(gui::text(settings::label(label))))));
}

// Builds the popover from the reminder as it is now and the month kept in ReminderUi. The viewed
// month is separate from the chosen date, so paging through months leaves the reminder alone.
// Edits go through apply, and the switches and fields are drawn from the reminder's values, not
// from copies of their own.
gui::AnyElement popover_el(Editor& e, const model::InlineReminder& r, Weak weak, gui::Window& window, gui::App& app) {
  ReminderUi& rm = reminder::ui(e);
  // Records which switch states and which moment this drawing is based on, so the interface state
  // can be compared with what is on screen.
  rm.shown_whole_day = r.is_whole_day;
  rm.shown_notify = r.should_notify;
  rm.drawn_at = timeutil::now_ms();
  // Today and the chosen date are both local day numbers, the same unit as the grid's cells, so
  // they can be compared directly.
  const int64_t today = day_number(rm.drawn_at);
  const int64_t chosen = day_number(r.expire_time);
  const int64_t Y = rm.view_year;
  const uint32_t M = rm.view_month;
  const int64_t first = timeutil::days_from_civil(Y, M, 1);
  // Steps back from the first of the month to the Sunday that opens the grid. weekday counts from
  // Monday as 0, so a month starting on Wednesday (2) gets three leading days, and one starting on
  // Sunday (6) gets none.
  const int64_t start = first - int64_t((timeutil::weekday(Y, M, 1) + 1) % 7);

  // A month arrow; step is -1 or 1.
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
                               .on_mouse_down(gui::MouseButton::Left, press(weak, [step](Editor& ed, gui::Window&, Cx& cx) {
                                                // Reads the month at the time of the press, not the
                                                // Y and M of this drawing, so the step applies to
                                                // the current view. Both results are stored because
                                                // going back from January also changes the year.
                                                auto [y, m] = countdown::shift_month(reminder::ui(ed).view_year,
                                                                                     reminder::ui(ed).view_month, step);
                                                reminder::ui(ed).view_year = y;
                                                reminder::ui(ed).view_month = m;
                                                // Paging does not go through apply, so the redraw
                                                // has to be requested here.
                                                cx.notify();
                                              }))
                               .child(gui::AnyElement(editor_ui::icon(icon, editor_theme::Theme::icon(), 16))));
  };
  gui::Div header = gui::div()
                        .px_(12)
                        .pt(8)
                        .pb(4)
                        .flex()
                        .flex_row()
                        .items_center()
                        .justify_between()
                        .child(gui::AnyElement(gui::div().text_size(13).line_height(22).font_weight(600).child(
                            gui::AnyElement(gui::text(month_title(Y, M))))))
                        .child(gui::AnyElement(gui::div()
                                                   .flex()
                                                   .flex_row()
                                                   .gap(4)
                                                   .child(nav("rm-prev", "chevron-left", -1))
                                                   .child(nav("rm-next", "chevron-right", 1))));
  // Sunday comes first, matching the offset used for `start`; changing one without the other would
  // put dates under the wrong weekday.
  static const char* names[7] = {"日", "一", "二", "三", "四", "五", "六"};
  gui::Div week = gui::div().px_(12).flex().flex_row().justify_between();
  for (const char* n : names)
    week = std::move(week).child(gui::AnyElement(gui::div()
                                                     .size(px(32))
                                                     .flex()
                                                     .items_center()
                                                     .justify_center()
                                                     .text_size(12)
                                                     .text_color(Tokens::text_placeholder())
                                                     .child(gui::AnyElement(gui::text(settings::label(n))))));
  // Six rows are drawn for every month, so the popover keeps its height while paging. The 42 cells
  // suffice in the worst case, 6 leading days plus 31.
  gui::Div grid = gui::div().px_(12).h(px(248)).flex().flex_col().justify_between();
  for (int row = 0; row < 6; ++row) {
    gui::Div line = gui::div().flex().flex_row().justify_between();
    for (int c = 0; c < 7; ++c) {
      // Cells are consecutive day numbers, so the days of neighbouring months need no special
      // case: row 2, column 3 is start + 17.
      const int64_t dn = start + row * 7 + c;
      const countdown::Date dt = countdown::date_of_day(dn);
      gui::Div cell = countdown::day_cell("rm-day", dn, chosen, today, Y, M).on_mouse_down(gui::MouseButton::Left,
                                           press(weak, [dn, dt](Editor& ed, gui::Window& w, Cx& cx) {
                                             // A day of a neighbouring month can be picked too;
                                             // the view then moves to that month so the chosen
                                             // date stays in sight.
                                             reminder::ui(ed).view_year = dt.year;
                                             reminder::ui(ed).view_month = dt.month;
                                             // Closes an open time or lead list but keeps the
                                             // popover. The check for CLOSED prevents a late press
                                             // from reopening a popover that has already gone.
                                             if (reminder::ui(ed).list != CLOSED) reminder::ui(ed).list = OPEN;
                                             // The value of a Date edit is a local day number, not
                                             // an instant in milliseconds.
                                             apply(ed, Edit{Edit::Kind::Date, dn}, w, cx);
                                           }));
      line = std::move(line).child(gui::AnyElement(std::move(cell)));
    }
    grid = std::move(grid).child(gui::AnyElement(std::move(line)));
  }

  // The time field also counts as active when it has the keyboard focus without its list being
  // open.
  const bool time_active = rm.list == TIME_LIST || rm.field.read(app).focus_handle.is_focused(window);
  // The switch reads "set a time", the opposite of the stored whole-day flag, hence the negation.
  // A whole-day reminder gets no time field.
  gui::Div set_row = gui::div().h(px(30)).flex().flex_row().items_center().justify_between().child(
      gui::AnyElement(switch_row("rm-set-time", !r.is_whole_day, "设置时间", weak, Edit::Kind::WholeDay)));
  if (!r.is_whole_day)
    set_row = std::move(set_row).child(field_box("rm-time", time_active, rm.bounds[0], gui::AnyElement(rm.field), weak, TIME_LIST));
  gui::Div notify_row = gui::div().h(px(30)).flex().flex_row().items_center().justify_between().child(
      gui::AnyElement(switch_row("rm-notify", r.should_notify, "提醒", weak, Edit::Kind::Notify)));
  // The lead field is shown only while notification is on. Its text comes from the difference of
  // the two instants, so a lead that is not among the offered rows is still shown, as a number of
  // minutes.
  if (r.should_notify)
    notify_row = std::move(notify_row).child(field_box(
        "rm-jet", rm.list == LEAD_LIST, rm.bounds[1],
        gui::AnyElement(gui::div().text_size(13).line_height(20).whitespace_nowrap().child(
            gui::AnyElement(gui::text(jet_label(r.is_whole_day, r.notify_time - r.expire_time))))),
        weak, LEAD_LIST));
  gui::Div switches = gui::div()
                          .mt(8)
                          .pt(8)
                          .px_(16)
                          .border_t(1)
                          .border_color(Tokens::line_divider())
                          .text_size(13)
                          .flex()
                          .flex_col()
                          .gap(8)
                          .child(gui::AnyElement(std::move(set_row)))
                          .child(gui::AnyElement(std::move(notify_row)));

  // The handler below takes copies of the cells, so it reads them without going through the
  // editor's state.
  BoundsCell time_cell = rm.bounds[0], lead_cell = rm.bounds[1];
  // A press inside the popover is handled in two stages. The capture handler sees it first and
  // settles the time field and any open list; then the pressed element acts, and the bubbling
  // handler keeps the press from reaching whatever lies beneath.
  gui::Div pop = editor_ui::panel()
                     .id("rm-popover")
                     .key_context("ReminderPopover")
                     .w(px(314))
                     .pt(5)
                     .pb(10)
                     .text_color(Tokens::text())
                     .capture_mouse_down(gui::MouseButton::Any,
                                         [weak, time_cell, lead_cell](const gui::MouseDownEvent& ev, gui::Window& w,
                                                                      gui::App& a) {
                                           weak.update(a, [&](Editor& ed, Cx& cx) {
                                             // The event position is compared with the rectangles
                                             // recorded at layout. A field without a recorded
                                             // rectangle counts as not hit.
                                             const bool in_time = *time_cell && (*time_cell)->contains(ev.position);
                                             const bool in_lead = *lead_cell && (*lead_cell)->contains(ev.position);
                                             // A typed time is committed before the pressed
                                             // element acts. With "8:15" typed, pressing a day
                                             // first stores the time and then changes the date; in
                                             // the other order the date edit would run with the
                                             // old time.
                                             if (!in_time) commit_time(ed, w, cx);
                                             ReminderUi& s = reminder::ui(ed);
                                             // A press outside a list's own field closes that
                                             // list. A press on the field itself is left to its
                                             // handler, which calls drop; closing here first would
                                             // make drop see a list that is already closed.
                                             if ((s.list == TIME_LIST && !in_time) || (s.list == LEAD_LIST && !in_lead))
                                               s.list = OPEN;
                                             cx.notify();
                                           });
                                         })
                     .on_mouse_down(gui::MouseButton::Left,
                                    [](const gui::MouseDownEvent&, gui::Window& w, gui::App&) { w.stop_propagation(); })
                     .on_key_down([weak](const gui::KeyDownEvent& ev, gui::Window& w, gui::App& a) {
                       // Other keys pass on untouched. Escape stops here, so it closes the popover
                       // without also triggering an outer escape handler.
                       if (ev.keystroke.key != "escape") return;
                       w.stop_propagation();
                       weak.update(a, [&](Editor& ed, Cx& cx) { close(ed, w, cx); });
                     })
                     .child(gui::AnyElement(std::move(header)))
                     .child(gui::AnyElement(std::move(week)))
                     .child(gui::AnyElement(std::move(grid)))
                     .child(gui::AnyElement(std::move(switches)));
  return gui::AnyElement(std::move(pop));
}

// Builds the list of the open field as a separate layer, placed in window coordinates from the
// field's recorded rectangle. layers calls it only with TIME_LIST or LEAD_LIST in rm.list.
std::optional<gui::AnyElement> list_el(Editor& e, const model::InlineReminder& r, Weak weak, gui::Size vp) {
  ReminderUi& rm = reminder::ui(e);
  const uint8_t which = rm.list;
  const std::optional<gui::Bounds> field = *rm.bounds[which == TIME_LIST ? 0 : 1];
  // Without a recorded rectangle there is nowhere to put the list, so it is left out.
  if (!field) return std::nullopt;
  struct Row {
    std::string label;
    int64_t value;
    bool selected;
  };
  std::vector<Row> rows;
  const int64_t lead = r.notify_time - r.expire_time;
  if (which == LEAD_LIST) {
    // A lead outside the offered rows leaves no row selected.
    for (const Lag& l : jet_lags(r.is_whole_day, lead)) rows.push_back({l.label, l.offset, l.offset == lead});
  } else {
    // time_slots adds the reminder's own time when it is off the half hour, so exactly one row of
    // the time list is selected.
    const int64_t tod = time_of_day(r.expire_time);
    for (int64_t v : time_slots(tod)) rows.push_back({slot_text(v), v, v == tod});
  }
  // The list is as wide as its field, but at least 166 px. The 240 px limit matters for the lead
  // list too: nine timed rows need 300 px, so it also scrolls.
  gui::Div list = editor_ui::popover()
                      .id({"rm-list", int64_t(which)})
                      .w(px(std::max(field->size.w, 166.f)))
                      .max_h(px(240))
                      .pt(6)
                      .pb(6)
                      .flex()
                      .flex_col()
                      .overflow_y_scroll()
                      .on_mouse_down(gui::MouseButton::Left,
                                     [](const gui::MouseDownEvent&, gui::Window& w, gui::App&) { w.stop_propagation(); });
  // Only the time list uses the stored scroll position; sharing it would open the lead list at an
  // offset meant for some fifty rows.
  if (which == TIME_LIST) list = std::move(list).track_scroll(rm.scroll);
  for (size_t i = 0; i < rows.size(); ++i) {
    const Row& row = rows[i];
    gui::Div el = gui::div()
                      .id({"rm-opt", int64_t(i)})
                      .flex_none()
                      .h(px(32))
                      .mx(5)
                      .px_(8)
                      .rounded(4)
                      .flex()
                      .flex_row()
                      .items_center()
                      .text_size(13)
                      .line_height(20)
                      .whitespace_nowrap()
                      .cursor_pointer()
                      .child(gui::AnyElement(gui::text(row.label)));
    // The selected row gets no hover style, so its highlight stays while the pointer is over it.
    if (row.selected) el = std::move(el).bg(Tokens::fill_turninto_active()).text_color(Tokens::primary());
    else el = std::move(el).hover([](auto& s) { s.bg(Tokens::fill_hover()); });
    const int64_t value = row.value;
    // The list is closed before the edit is applied. The row's value is a lead or a time of day
    // depending on `which`, and the edit kind has to match, since both are plain milliseconds.
    el = std::move(el).on_mouse_down(gui::MouseButton::Left, press(weak, [which, value](Editor& ed, gui::Window& w, Cx& cx) {
                                       if (reminder::ui(ed).list != CLOSED) reminder::ui(ed).list = OPEN;
                                       apply(ed, Edit{which == LEAD_LIST ? Edit::Kind::Lead : Edit::Kind::TimeOfDay, value},
                                             w, cx);
                                       // Returns the keyboard focus to the editor, so the time
                                       // field does not stay active after a choice.
                                       w.focus(ed.focus_handle());
                                     }));
    list = std::move(list).child(gui::AnyElement(std::move(el)));
  }
  // Computes the height beforehand, because the side must be chosen before the list is laid out.
  // Row height, padding and limit repeat the styles above and must change with them: four rows
  // give 142, a full time list 242.
  const float H = std::min(float(rows.size()) * 32 + 12, 240.f) + 2;
  float y = field->origin.y + field->size.h + 4;
  // The list hangs 4 px below its field, and moves 4 px above it when its bottom would come closer
  // than 8 px to the window's lower edge.
  if (y + H > vp.h - 8) y = field->origin.y - 4 - H;
  gui::Anchored a = gui::anchored()
                        .occlude()
                        .position({field->origin.x, y})
                        .position_mode(gui::AnchoredPositionMode::Window)
                        .child(gui::AnyElement(std::move(list)));
  // Deferred drawing paints the list after the ordinary content, so the popover does not cover it.
  return gui::AnyElement(gui::deferred(gui::AnyElement(std::move(a))).priority(3));
}

// Builds the hover card with the reminder's date. It depends on the pointer, not on the popover's
// state.
std::optional<gui::AnyElement> card_el(Editor& e, Weak weak, gui::Size vp) {
  // The chips' shared card timing decides when it shows.
  const std::optional<button::ObjKey>& shown = button::ui(e).card;
  if (!shown || button::card_suppressed(e)) return std::nullopt;
  // The position is looked up anew each time; if no reminder is found there, no card is drawn.
  auto r = e.engine().reminder_at(shown->first, shown->second);
  if (!r) return std::nullopt;
  auto chip = chip_rect(e, shown->first, shown->second);
  if (!chip) return std::nullopt;
  const std::string label = reminder_label(*r, settings::localized("，"));
  gui::Div card = editor_ui::popover()
                      .id("rm-card")
                      .occlude()
                      .w(px(280))
                      .pt(5)
                      .pb(10)
                      .on_hover([weak](bool in, gui::Window&, gui::App& app) {
                        // Reports the pointer over the card itself to the shared card state, which
                        // would otherwise only know about the chip.
                        weak.update(app, [&](Editor& ed, Cx& cx) { button::card_hover(ed, in, cx); });
                      })
                      .on_mouse_down(gui::MouseButton::Left,
                                     [](const gui::MouseDownEvent&, gui::Window& w, gui::App&) { w.stop_propagation(); })
                      .child(gui::AnyElement(gui::div()
                                                 .h(px(40))
                                                 .mx(16)
                                                 .flex()
                                                 .flex_row()
                                                 .items_center()
                                                 .justify_center()
                                                 .text_size(13)
                                                 .line_height(20)
                                                 .text_color(Tokens::text())
                                                 .whitespace_nowrap()
                                                 .child(gui::AnyElement(gui::text(label)))));
  // Centres the 280 px card on the chip; 140 is half its width.
  const float x = chip->origin.x + chip->size.w / 2 - 140;
  const float bottom = chip->origin.y + chip->size.h;
  // Flips the card above the chip when it would not fit below. In a window 800 px high, a chip
  // bottom of 743 still keeps it below, and 744 moves it above.
  if (5 + bottom + 42 + 10 > vp.h)
    return overlays::at(gui::Corner::BottomLeft, overlays::local(e, {x, chip->origin.y}), gui::AnyElement(std::move(card)));
  return overlays::at(gui::Corner::TopLeft, overlays::local(e, {x, bottom}), gui::AnyElement(std::move(card)));
}

}  // namespace

// Appends this feature's layers in stacking order: the hover card, then the popover, then the open
// list. rm.list holds the popover's state: CLOSED, OPEN without a list, or the list that is open.
// The popover also needs the editor's menu to name the same block and offset, so it disappears
// when another menu takes over.
void layers(Editor& e, gui::Window& window, Cx& cx, std::vector<gui::AnyElement>& out) {
  const Weak weak = cx.weak();
  const gui::Size vp = window.viewport_size();
  if (auto card = card_el(e, weak, vp)) out.push_back(std::move(*card));

  ReminderUi& rm = reminder::ui(e);
  if (rm.list == CLOSED || !e.menus().menu() || !e.menus().menu()->is(view::Menu::Kind::Reminder) || e.menus().menu()->block != rm.block ||
      e.menus().menu()->a != rm.offset) {
    // Forgets the horizontal distance, so the next opening is centred on the chip again, even on
    // the same one.
    rm.popover_dx.reset();
    return;
  }
  // The reminder is read again on each call, so the popover shows the values left by the latest
  // edit.
  std::optional<model::InlineReminder> r = e.engine().reminder_at(rm.block, rm.offset);
  if (!r) return;
  std::optional<gui::Bounds> chip = chip_rect(e, rm.block, rm.offset);
  if (!chip) return;
  // Centred on the chip when it opens; then kept at that distance from the chip's left edge.
  if (!rm.popover_dx || std::get<0>(*rm.popover_dx) != rm.block || std::get<1>(*rm.popover_dx) != rm.offset)
    rm.popover_dx = std::tuple{rm.block, rm.offset, chip->size.w / 2 - 157};
  // The text area's visible rectangle limits the popover on the left and gives the room above the
  // chip. Without it, both are measured from the window's edge.
  const std::optional<gui::Bounds> scroll = e.geometry().list.viewport_bounds();
  // Never over the sidebar or whatever lies left of the page.
  const float x = std::max(chip->origin.x + std::get<2>(*rm.popover_dx), (scroll ? scroll->left() : 0.f) + 8);
  // An estimate of the popover's height, needed before layout. A timed reminder with notification
  // counts as 520 px, a whole-day one without as 460; a change to the popover's rows has to be
  // carried over here.
  const float expected = (r->is_whole_day ? 460.f : 490.f) + (r->should_notify ? 30.f : 0.f);
  const float below = vp.h - (chip->origin.y + chip->size.h);
  const float above = chip->origin.y - (scroll ? scroll->origin.y : 0.f);
  gui::AnyElement pop = popover_el(e, *r, weak, window, cx.app());
  // Opens upward only if the room below is too small and there is more above. With 520 px expected
  // and 400 below, 450 above moves it up, while 300 above leaves it below.
  if (expected > below && above > below)
    out.push_back(overlays::at(gui::Corner::BottomLeft, overlays::local(e, {x, chip->origin.y}), std::move(pop)));
  else
    out.push_back(overlays::at(gui::Corner::TopLeft, overlays::local(e, {x, chip->origin.y + chip->size.h}), std::move(pop)));
  // The list is added after the popover and uses the field rectangles of an earlier layout, since
  // the popover built just now has not been laid out yet.
  if (rm.list == TIME_LIST || rm.list == LEAD_LIST)
    if (auto l = list_el(e, *r, weak, vp)) out.push_back(std::move(*l));
}

}  // namespace editor::reminder
