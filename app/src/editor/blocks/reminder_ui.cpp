// The reminder popover's state and edits: opening it on a chip, its two lists, the typed
// time, and each edit applied to the reminder as one undo step.
#include "editor/blocks/reminder_ui.h"
#include "editor/blocks/button_ui.h"

#include <chrono>

#include "base/localize.h"
#include "editor/blocks/reminder.h"
#include "editor/blocks/link_ui.h"
#include "editor/view/editor.h"
#include "editor/view/feature.h"
#include "model/time.h"
#include "ui/text_field.h"

namespace editor::reminder {

using view::Editor;
using Cx = view::EditorCx;

namespace {

// Looks the reminder up afresh from the stored block and offset on each call, so a caller holds a
// copy and must handle an empty result when the engine no longer finds a reminder there.
std::optional<model::InlineReminder> current(const Editor& e) {
  return e.engine().reminder_at(reminder::ui(e).block, reminder::ui(e).offset);
}

// Open state lives in two places, ReminderUi and the editor's single menu. Another menu can
// replace ours without touching `list`, so the kind, block and offset must all match before the
// popover counts as open.
bool marker_is_ours(const Editor& e) {
  return e.menus().menu() && e.menus().menu()->is(view::Menu::Kind::Reminder) && e.menus().menu()->block == reminder::ui(e).block &&
         e.menus().menu()->a == reminder::ui(e).offset;
}

// Closes the menu only while it is a reminder menu, so one that opened in its place survives.
// Focus and repaint are left to the caller.
void set_closed(Editor& e) {
  reminder::ui(e).list = CLOSED;
  if (e.menus().menu() && e.menus().menu()->is(view::Menu::Kind::Reminder)) e.menus().close_menu();
}

}  // namespace

void start(Editor& e, gui::Window& window, Cx& cx) {
  ReminderUi& rm = reminder::ui(e);
  rm.field = cx.app().new_entity<input::TextField>([](input::TextField::Cx& fcx) {
    input::TextField f("", fcx.app());
    f.text_size = 13;
    f.line_height = 20;
    return f;
  });
  const gui::WindowId wid = window.id();
  // The callback keeps the window's id and looks it up for each event; if the window is gone the
  // event is dropped instead of reaching a dangling reference.
  rm.field_sub = cx.subscribe(rm.field, [wid](Editor& ed, gui::Entity<input::TextField>,
                                              const input::TextFieldEvent& ev, Cx& c) {
    if (gui::Window* w = c.app().window(wid)) on_time(ed, ev, *w, c);
  });
  // The task is stored in the editor's own state, so it holds the editor weakly; a strong handle
  // would let the two keep each other alive.
  gui::WeakEntity<Editor> weak = cx.weak();
  // The chips' words (today, tomorrow...) follow the clock.
  rm.refresh = cx.app().interval(std::chrono::seconds(30), [weak](gui::App& app) {
    return weak.update(app, [](Editor&, Cx& c) { c.notify(); });
  });
}

void open_reminder(Editor& e, model::BlockId block, size_t offset, Cx& cx) {
  std::optional<model::InlineReminder> r = e.engine().reminder_at(block, offset);
  if (!r) return;
  if (e.reading()) {
    e.toast_kind(ui::ToastKind::Error, settings::label("当前为阅读模式，请切换为编辑模式后重试"), cx);
    return;
  }
  ReminderUi& rm = reminder::ui(e);
  button::ButtonUi& chips = button::ui(e);
  // Chip hover state and the link card are cleared first, so no hover card stays up beside the
  // popover.
  chips.pending.reset();
  chips.card_hovered = false;
  if (chips.hover || chips.card) cx.notify();
  chips.hover.reset();
  chips.card.reset();
  link::close_card(e, cx);
  rm.block = block;
  rm.offset = offset;
  // Milliseconds become seconds rounded down, also before 1970: -1 gives -((1 + 999) / 1000) = -1,
  // where plain division would give 0 and land in the wrong year.
  const timeutil::Civil c = timeutil::civil(r->expire_time >= 0 ? r->expire_time / 1000 : -((-r->expire_time + 999) / 1000));
  rm.view_year = c.year;
  rm.view_month = c.month;
  rm.list = OPEN;
  rm.shown_whole_day = r->is_whole_day;
  rm.shown_notify = r->should_notify;
  rm.drawn_at = timeutil::now_ms();
  sync_time(e, r->expire_time, cx);
  e.menus().close_slash();
  e.menus().close_mention();
  // The marker repeats the block and offset stored above; marker_is_ours compares them, so is_open
  // would be false if they differed.
  view::Menu m;
  m.kind = view::Menu::Kind::Reminder;
  m.block = block;
  m.a = offset;
  e.menus().open_menu(m);
  cx.notify();
}

bool is_open(const Editor& e) { return reminder::ui(e).list != CLOSED && marker_is_ours(e) && current(e).has_value(); }

// Typed text is not applied here; a caller that wants to keep it runs commit_time first, as
// document_press does.
void close(Editor& e, gui::Window& window, Cx& cx) {
  set_closed(e);
  window.focus(e.focus_handle());
  cx.notify();
}

// Overwrites whatever is in the field. The composition and selection are reset with the text
// because their old positions may lie beyond the end of the new one; the caret goes to the end.
void sync_time(Editor& e, int64_t instant, Cx& cx) {
  std::string text = slot_text(time_of_day(instant));
  reminder::ui(e).field.update(cx.app(), [&](input::TextField& tf, input::TextField::Cx& fcx) {
    tf.set_text(std::move(text), fcx);
    tf.composing.reset();
    tf.selection = {tf.text.size(), tf.text.size()};
    fcx.notify();
  });
}

void drop(Editor& e, uint8_t which, gui::Window& window, Cx& cx) {
  ReminderUi& rm = reminder::ui(e);
  if (rm.list == CLOSED) return;
  // Asking for the list that is already open closes the lead list but leaves the time list up, as
  // its field is still in use.
  if (rm.list == which) {
    if (which == LEAD_LIST) rm.list = OPEN;
    cx.notify();
    return;
  }
  rm.list = which;
  // The lead list takes no typing, so the field gives up focus. The time list focuses the field
  // with all its text selected, so the first key typed replaces the old time.
  if (which == LEAD_LIST) {
    window.focus(e.focus_handle());
  } else {
    rm.field.update(cx.app(), [&](input::TextField& tf, input::TextField::Cx& fcx) {
      window.focus(tf.focus_handle);
      tf.select_all(fcx);
    });
    if (auto r = current(e)) rm.scroll.set_offset({0, -time_list_scroll(time_of_day(r->expire_time))});
  }
  cx.notify();
}

void on_time(Editor& e, input::TextFieldEvent ev, gui::Window& window, Cx& cx) {
  ReminderUi& rm = reminder::ui(e);
  using E = input::TextFieldEvent;
  switch (ev) {
    case E::Changed:
      // Typing brings up the time list, also in place of the lead list. CLOSED is left alone, so a
      // late change event cannot reopen the popover.
      if (rm.list == OPEN || rm.list == LEAD_LIST) rm.list = TIME_LIST;
      break;
    case E::Submit:
      commit_time(e, window, cx);
      // commit_time can return with the popover closed; setting OPEN regardless would mark it open
      // again.
      if (rm.list != CLOSED) rm.list = OPEN;
      window.focus(e.focus_handle());
      break;
    case E::Cancel:
      // Cancel goes back one step: an open list closes first and the field returns to the stored
      // time, and only a second cancel closes the popover.
      if (rm.list == OPEN) {
        set_closed(e);
        window.focus(e.focus_handle());
      } else if (rm.list != CLOSED) {
        rm.list = OPEN;
        if (auto r = current(e)) sync_time(e, r->expire_time, cx);
      }
      break;
    default: return;
  }
  cx.notify();
}

void commit_time(Editor& e, gui::Window& window, Cx& cx) {
  ReminderUi& rm = reminder::ui(e);
  if (rm.list == CLOSED) return;
  std::optional<model::InlineReminder> r = current(e);
  if (!r) return;
  const std::string typed = rm.field.read(cx.app()).text;
  // A whole-day reminder has no time to type: its hidden field must not move it off 23:59:59.
  if (r->is_whole_day) return;
  std::optional<int64_t> v = parse_time(typed);
  // Text that does not parse is discarded, and a time equal to the stored one is rewritten in its
  // standard form. Neither reaches apply, so neither makes an undo step.
  if (!v || *v == time_of_day(r->expire_time)) {
    sync_time(e, r->expire_time, cx);
    return;
  }
  apply(e, Edit{Edit::Kind::TimeOfDay, *v}, window, cx);
}

// Each edit is worked out on a copy, and the document is written only if the result differs from
// the stored reminder. If the reminder has gone, the user is told and the popover closes.
void apply(Editor& e, Edit edit, gui::Window& window, Cx& cx) {
  ReminderUi& rm = reminder::ui(e);
  if (rm.list == CLOSED) return;
  std::optional<model::InlineReminder> old = current(e);
  if (!old) {
    e.toast_kind(ui::ToastKind::Error, settings::label("该提醒已被删除。"), cx);
    close(e, window, cx);
    return;
  }
  model::InlineReminder r = *old;
  const int64_t E0 = old->expire_time, N0 = old->notify_time;
  bool differs = false;
  switch (edit.kind) {
    case Edit::Kind::TimeOfDay:
      // The notification moves by the same amount as the due time, so the lead is kept: due 09:00
      // with notice at 08:30, changed to 10:00, gives notice at 09:30.
      r.expire_time = local_midnight(E0) + edit.value;
      r.notify_time = N0 + (r.expire_time - E0);
      differs = r.expire_time != E0;
      break;
    case Edit::Kind::Lead:
      // The value is added to the due time, so a notice half an hour ahead is -1,800,000.
      r.notify_time = E0 + edit.value;
      differs = r.notify_time != N0;
      break;
    case Edit::Kind::Date:
      // Shifts by the difference in day numbers: from day 20000 to 20003 adds three DAY_MS to both
      // the due time and the notification.
      r.expire_time = E0 + (edit.value - day_number(E0)) * DAY_MS;
      r.notify_time = N0 + (r.expire_time - E0);
      differs = r.expire_time != E0;
      break;
    case Edit::Kind::WholeDay:
      // Inverts what the popover showed, not what is stored, so a press does what the user saw
      // even if the reminder changed after drawing. The whole reminder is compared because toggle
      // returns a complete one.
      r = toggle(*old, !rm.shown_whole_day, rm.shown_notify, rm.drawn_at);
      differs = !(r == *old);
      break;
    case Edit::Kind::Notify:
      r = toggle(*old, rm.shown_whole_day, !rm.shown_notify, rm.drawn_at);
      differs = !(r == *old);
      break;
  }
  if (differs) {
    e.edit().set_reminder(rm.block, rm.offset, r);
    e.changed(window, cx);
  }
  // Runs without a change too, so the field drops any unapplied text and shows the resulting time.
  sync_time(e, r.expire_time, cx);
  cx.notify();
}

void document_press(Editor& e, gui::Window& window, Cx& cx) {
  // The menu may have been closed or replaced elsewhere; then only the stale `list` is reset and
  // the typed time is not applied.
  if (reminder::ui(e).list == CLOSED || !e.menus().menu() || !e.menus().menu()->is(view::Menu::Kind::Reminder)) {
    reminder::ui(e).list = CLOSED;
    return;
  }
  // Must come before set_closed: commit_time does nothing once `list` is CLOSED.
  commit_time(e, window, cx);
  set_closed(e);
}

void chip_release(Editor& e, gui::Point p, Cx& cx) {
  if (!button::ui(e).pressed_chip) return;
  // Copies the pair, so block and key stay valid after pressed_chip is reset below.
  const auto [block, key] = *button::ui(e).pressed_chip;
  if (!e.engine().reminder_at(block, key)) return;
  auto it = e.geometry().layouts->find(block);
  if (it == e.geometry().layouts->end()) return;
  for (const text::Placed& chip : it->second.chips)
    if (chip.key == key && chip.rect.contains(p)) {
      button::ui(e).pressed_chip.reset();
      open_reminder(e, block, key, cx);
      return;
    }
}

ReminderUi& ui(view::Editor& e) { return e.slot<ReminderUi>(); }
const ReminderUi& ui(const view::Editor& e) { return e.slot<ReminderUi>(); }

namespace {

// Passes the editor's hooks to the functions above and keeps no state of its own, so one shared
// instance can serve several editors.
class ReminderFeature final : public view::Feature {
 public:
  void start(Editor& e, gui::Window& window, Cx& cx) override { reminder::start(e, window, cx); }
  bool press(Editor& e, const gui::MouseDownEvent&, gui::Window& window, Cx& cx) override {
    document_press(e, window, cx);
    return false;
  }
  // The reminder command: one for tomorrow at this time, its panel open.
  bool key(Editor& e, view::FeatureKey key, gui::Window& window, Cx& cx) override {
    if (key != view::FeatureKey::InsertReminder) return false;
    int64_t t = tomorrow_half_hour();
    model::InlineReminder r;
    r.expire_time = t;
    r.notify_time = t;
    r.should_notify = true;
    r.is_whole_day = false;
    auto at = e.edit().insert_reminder(r);
    // True even when nothing was inserted: the command was recognised, and only other keys return
    // false.
    if (!at) return true;
    e.changed(window, cx);
    open_reminder(e, at->first, at->second, cx);
    return true;
  }

};

}  // namespace

int64_t tomorrow_half_hour() {
  // The local offset is taken for each instant converted, so a daylight-saving change in
  // between still gives the local time of day asked for.
  auto floor_div = [](int64_t a, int64_t b) {
    // C++ division truncates towards zero; one is taken off for a negative inexact quotient, so -1
    // / 1000 gives -1, not 0.
    int64_t q = a / b;
    return (a % b != 0 && (a < 0) != (b < 0)) ? q - 1 : q;
  };
  constexpr int64_t half_hour_ms = 1'800'000;
  int64_t now = timeutil::now_ms();
  int64_t offset = timeutil::local_offset_at(floor_div(now, 1000)) * 1000;
  int64_t local = now + offset;
  int64_t day = floor_div(local, DAY_MS) * DAY_MS;
  // At 14:47 local, 53,220,000 ms have passed since midnight; that holds 29 whole half hours,
  // 52,200,000 ms or 14:30, and DAY_MS moves it to tomorrow.
  int64_t local_target = floor_div(local - day, half_hour_ms) * half_hour_ms + day + DAY_MS;
  // If the offset goes from +1 h today to +2 h tomorrow, 14:30 local becomes 12:30 UTC; today's
  // offset would give 13:30.
  int64_t target_offset = timeutil::local_offset_at(floor_div(local_target - offset, 1000)) * 1000;
  return local_target - target_offset;
}

view::Feature& feature() {
  static ReminderFeature f;
  return f;
}

}  // namespace editor::reminder
