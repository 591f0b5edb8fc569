// The countdown operations of the editor: the tick, the colour and its palette, and the
// settings dialog's opening, fields, lists and confirmation.
#include "editor/blocks/countdown_ui.h"

#include <chrono>
#include <cstdio>

#include "base/localize.h"
#include "editor/blocks/countdown.h"
#include "editor/view/editor.h"
#include "editor/view/feature.h"
#include "model/time.h"
#include "richtext/text_style.h"
#include "themes/colors.h"
#include "themes/tovik_theme.h"
#include "ui/text_field.h"

namespace editor::countdown {

using view::Editor;
using Cx = view::EditorCx;

namespace {

// Two-digit form for the stored time of day: 7 gives "07".
std::string two(uint32_t v) {
  char b[16];
  std::snprintf(b, sizeof b, "%02u", v);
  return b;
}

// Null both when the block no longer exists and when it is of another kind, so callers have to
// test the result. The pointer leads into the engine's own block and should not be kept across an
// edit.
const model::Countdown* countdown_of(const Editor& e, uint64_t block) {
  const model::Block* b = e.engine().block(block);
  return b ? b->kind.get_if<model::Countdown>() : nullptr;
}

// Replaces the text and drops any composition in progress. The selection is set after the text
// because it is measured on the new string; it ends up empty, with the cursor at the end.
void set_field_text(gui::App& app, gui::Entity<input::TextField>& f, std::string text) {
  f.update(app, [&](input::TextField& tf, input::TextField::Cx& fcx) {
    tf.set_text(std::move(text), fcx);
    tf.composing.reset();
    tf.selection = {tf.text.size(), tf.text.size()};
    fcx.notify();
  });
}

}  // namespace

// Creates the fields and the focus handle that open_countdown() relies on, so it must run before
// any dialog opens. Subscriptions are appended to cd.subs, so it is meant to run once per editor.
void start(Editor& e, gui::Window& window, Cx& cx) {
  CountdownUi& cd = countdown::ui(e);
  gui::App& app = cx.app();
  for (uint8_t i = 0; i < 4; ++i) {
    cd.fields[i] = app.new_entity<input::TextField>([&](input::TextField::Cx& fcx) {
      input::TextField f("", fcx.app());
      f.digits_only = true;
      f.max_chars = FIELD_CHARS[i];
      f.text_size = 13;
      f.line_height = 20;
      return f;
    });
    // The handler keeps the window's id and looks the window up when an event arrives; if the
    // window is gone the event is dropped.
    const gui::WindowId wid = window.id();
    cd.subs.push_back(cx.subscribe(cd.fields[i], [i, wid](Editor& ed, gui::Entity<input::TextField>,
                                                          const input::TextFieldEvent& ev, Cx& c) {
      gui::Window* w = c.app().window(wid);
      if (w) on_field(ed, i, ev, *w, c);
    }));
  }
  cd.focus = app.focus_handle();
  gui::WeakEntity<Editor> weak = cx.weak();
  // Four ticks a second mean that a new value is picked up about a quarter of a second late at
  // worst, while tick() asks for a redraw only when a value has changed.
  cd.tick = app.interval(std::chrono::milliseconds(250), [weak](gui::App& a) {
    return weak.update(a, [](Editor& ed, Cx& c) { tick(ed, c); });
  });
}

// Works in a loop with card(): a draw stamps the block, the tick sees its time change and asks for
// another draw, which stamps it again. Once the value stays at zero the tick stops asking.
void tick(Editor& e, Cx& cx) {
  CountdownUi& cd = countdown::ui(e);
  const gui::Instant now = cx.app().now();
  const int64_t now_ms = timeutil::now_ms();
  std::vector<uint64_t> recent;
  for (auto it = cd.seen.begin(); it != cd.seen.end();) {
    const auto age = now - it->second;
    // Entries aged 5 seconds or more are removed; those between 1.5 and 5 seconds stay but are not
    // looked at. erase() returns the next iterator, so this branch must skip the ++it below.
    if (age >= std::chrono::seconds(5)) {
      it = cd.seen.erase(it);
      continue;
    }
    if (age < std::chrono::milliseconds(1500)) recent.push_back(it->first);
    ++it;
  }
  bool changed = false, finished = false;
  for (uint64_t id : recent) {
    const model::Countdown* c = countdown_of(e, id);
    if (!c) continue;
    const uint64_t r = remaining(*c, now_ms);
    auto old = cd.remaining.find(id);
    // A block without an earlier value counts as changed, so its first tick asks for a redraw.
    if (old == cd.remaining.end() || old->second != r) changed = true;
    // Needs an earlier value above zero, so a countdown that had already run out when first seen
    // raises no toast, and one that stays at zero raises no second one. The old value must be read
    // before it is overwritten below.
    if (old != cd.remaining.end() && old->second > 0 && r == 0 && c->notify) finished = true;
    cd.remaining[id] = r;
  }
  // One toast covers all the countdowns that end in the same tick.
  if (finished) e.toast_kind(ui::ToastKind::Success, settings::label("倒计时已结束"), cx);
  if (changed) cx.notify();
}

void set_color(Editor& e, model::BlockId block, std::string color, gui::Window& window, Cx& cx) {
  // Choosing the current colour again leaves before the checkpoint, so it adds no undo step.
  if (const model::Countdown* c = countdown_of(e, block); c && c->color == color) return;
  e.edit().checkpoint(core::EditKind::Structural);
  if (model::Block* b = e.edit().block_mut(block))
    if (auto* c = b->kind.get_if<model::Countdown>()) {
      c->color = std::move(color);
      e.edit().mark_changed();
    }
  e.changed(window, cx);
}

// Opens at once but closes after 120 ms, giving the pointer time to cross from the button to the
// palette. For example, leaving the button as call 5 schedules a close, entering the palette is
// call 6, and the task finds 6 instead of 5 and does nothing.
void palette_hover(Editor& e, model::BlockId block, bool palette, bool inside, Cx& cx) {
  CountdownUi& cd = countdown::ui(e);
  const uint64_t gen = ++cd.palette_gen;
  (palette ? cd.palette_hover : cd.color_btn_hover) = inside;
  if (cd.color_btn_hover || cd.palette_hover) {
    cd.palette_block = block;
    cx.notify();
    return;
  }
  cd.palette_task = cx.spawn_after(std::chrono::milliseconds(120), [gen](Editor& ed, Cx& c) {
    CountdownUi& s = countdown::ui(ed);
    if (s.palette_gen != gen || s.color_btn_hover || s.palette_hover) return;
    s.palette_block.reset();
    c.notify();
  });
}

void open_countdown(Editor& e, model::BlockId block, gui::Window& window, Cx& cx) {
  const model::Countdown* found = countdown_of(e, block);
  if (!found) return;
  // A copy, because the pointer leads into the engine's block while the lines below change editor
  // state.
  const model::Countdown c = *found;
  CountdownUi& cd = countdown::ui(e);
  const timeutil::Civil now = timeutil::civil(timeutil::now_ms() / 1000);
  // A stored date or time that does not parse falls back to the current one, each on its own.
  const Date date = parse_date(c.date).value_or(Date{now.year, now.month, now.day});
  const Time time = parse_time(c.time).value_or(Time{now.hour, now.minute});
  const uint32_t values[4] = {c.days, c.hours, c.minutes, c.seconds};
  for (size_t i = 0; i < 4; ++i) set_field_text(cx.app(), cd.fields[i], std::to_string(values[i]));
  e.menus().close_menu();
  e.menus().close_slash();
  cd.palette_block.reset();
  // Both flags are cleared along with the palette. A flag left true would make the next
  // palette_hover() call open the palette again even when it reports the pointer leaving.
  cd.color_btn_hover = cd.palette_hover = false;
  CdDialog d;
  d.block = block;
  d.year = date.year;
  d.month = date.month;
  d.day = date.day;
  d.hour = time.hour;
  d.minute = time.minute;
  d.view_year = date.year;
  d.view_month = date.month;
  d.mode = c.timing == model::CountdownTiming::Date;
  d.notify = c.notify;
  // The dialog must be in place before set_mode(), which writes the mode only into an existing
  // one.
  cd.dialog = d;
  set_mode(e, d.mode, cx);
  window.focus(cd.focus);
  cx.notify();
}

// Switching mode recolours the four fields but keeps their numbers, so changing back loses
// nothing.
void set_mode(Editor& e, bool date_mode, Cx& cx) {
  CountdownUi& cd = countdown::ui(e);
  if (cd.dialog) cd.dialog->mode = date_mode;
  const input::FieldColour colour =
      date_mode ? input::FieldColour(colors::countdown_stamp_text) : input::FieldColour(text::Tokens::text);
  for (auto& f : cd.fields)
    f.update(cx.app(), [&](input::TextField& tf, input::TextField::Cx& fcx) {
      tf.text_color = colour;
      fcx.notify();
    });
  cx.notify();
}

// Rewrites only fields whose text differs from its normalised number, since setting the text moves
// the cursor to the end. The reference points at the field's own string and must not be read after
// that.
void normalize(Editor& e, Cx& cx) {
  for (size_t i = 0; i < 4; ++i) {
    auto& f = countdown::ui(e).fields[i];
    const std::string& text = f.read(cx.app()).text;
    std::string wanted = std::to_string(normalized(i, text));
    if (wanted != text) set_field_text(cx.app(), f, std::move(wanted));
  }
}

void open_drop(Editor& e, CdDrop drop, Cx& cx) {
  CountdownUi& cd = countdown::ui(e);
  if (!cd.dialog) return;
  cd.dialog->drop = drop;
  switch (drop.kind) {
    case CdDrop::Kind::Field: {
      const uint8_t i = drop.field < 4 ? drop.field : 3;
      const uint32_t rows = FIELD_ROWS[i];
      auto n = parse_u32(cd.fields[i].read(cx.app()).text);
      // Numbers past the list's end are capped at the last row: in a list of 60 rows, 75 scrolls
      // to row 59. Text that does not parse shows the top. Offsets are negative because the
      // content moves up.
      const float y = n ? scroll_for(std::min(rows - 1, *n), rows) : 0.f;
      cd.field_scroll.set_offset({0, -y});
      break;
    }
    case CdDrop::Kind::Date:
      // Reopening the calendar returns to the chosen date's month, whatever month was browsed
      // before.
      cd.dialog->view_year = cd.dialog->year;
      cd.dialog->view_month = cd.dialog->month;
      break;
    case CdDrop::Kind::Time:
      cd.hour_scroll.set_offset({0, -scroll_for(cd.dialog->hour, 24)});
      cd.minute_scroll.set_offset({0, -scroll_for(cd.dialog->minute, 60)});
      break;
  }
  cx.notify();
}

void close_dialog(Editor& e, gui::Window& window, Cx& cx) {
  const bool was_open = countdown::ui(e).dialog.has_value();
  countdown::ui(e).dialog.reset();
  // With no dialog open the focus is left alone, so a stray call cannot pull it into the editor.
  if (!was_open) return;
  window.focus(e.focus_handle());
  cx.notify();
}

// Goes back one level at a time: the first call closes an open list, the next one the dialog.
void escape(Editor& e, gui::Window& window, Cx& cx) {
  CountdownUi& cd = countdown::ui(e);
  if (cd.dialog && cd.dialog->drop) {
    cd.dialog->drop.reset();
    cx.notify();
    return;
  }
  close_dialog(e, window, cx);
}

void on_field(Editor& e, uint8_t i, input::TextFieldEvent ev, gui::Window& window, Cx& cx) {
  CountdownUi& cd = countdown::ui(e);
  using E = input::TextFieldEvent;
  switch (ev) {
    case E::Cancel: escape(e, window, cx); return;
    case E::Submit:
      normalize(e, cx);
      if (cd.dialog) cd.dialog->drop.reset();
      window.focus(cd.focus);
      cx.notify();
      return;
    case E::Changed:
      // Typing scrolls the list only if it belongs to this field. A number beyond the list leaves
      // the scroll as it is, and the text is not normalised yet, so a half-typed or empty field is
      // left alone until Submit or confirm().
      if (cd.dialog && cd.dialog->drop == std::optional<CdDrop>(CdDrop::of_field(i))) {
        auto v = parse_u32(cd.fields[i].read(cx.app()).text);
        if (v && *v < FIELD_ROWS[i]) cd.field_scroll.set_offset({0, -scroll_for(*v, FIELD_ROWS[i])});
      }
      cx.notify();
      return;
    default: return;
  }
}

void confirm(Editor& e, gui::Window& window, Cx& cx) {
  normalize(e, cx);
  CountdownUi& cd = countdown::ui(e);
  if (!cd.dialog) return;
  // A copy, so the values outlive close_dialog(), which resets the original.
  const CdDialog d = *cd.dialog;
  const int64_t now = timeutil::now_ms();
  uint32_t v[4];
  for (size_t i = 0; i < 4; ++i) v[i] = normalized(i, cd.fields[i].read(cx.app()).text);
  double length = 0;
  if (d.mode) {
    const int64_t target = timeutil::local_to_unix(d.year, d.month, d.day, d.hour, d.minute);
    // The target is in seconds and now in milliseconds. Targets are whole minutes, so at 10:30:20
    // choosing 10:30 is refused. The return leaves the dialog open and the block untouched.
    if (target * 1000 < now) {
      e.toast_kind(ui::ToastKind::Error, settings::label("设置的倒计时时间必须晚于当前 GMT+8 的时间"), cx);
      return;
    }
    length = double(target * 1000 - now) / 1000.0;
  } else {
    // 1 day, 2 hours, 3 minutes and 4 seconds give 86400 + 7200 + 180 + 4 = 93784.
    length = double(v[0]) * 86400 + double(v[1]) * 3600 + double(v[2]) * 60 + double(v[3]);
  }
  e.edit().checkpoint(core::EditKind::Structural);
  if (model::Block* b = e.edit().block_mut(d.block))
    if (auto* c = b->kind.get_if<model::Countdown>()) {
      // The stored length is one second more than what was set: 5 minutes become 301. It therefore
      // does not equal the sum of the units, which are stored separately below for the dialog to
      // show again.
      c->duration = length + 1;
      // A negative clock value is raised to 0 first, as the cast to unsigned would turn it into a
      // huge one.
      c->start_time = uint64_t(std::max<int64_t>(now, 0));
      c->notify = d.notify;
      c->timing = d.mode ? model::CountdownTiming::Date : model::CountdownTiming::Duration;
      // The units, date and time are all stored in either mode, so the dialog reopens with both
      // sets filled in.
      c->days = v[0];
      c->hours = v[1];
      c->minutes = v[2];
      c->seconds = v[3];
      char date[48];
      std::snprintf(date, sizeof date, "%04lld-%02u-%02u", (long long)d.year, d.month, d.day);
      c->date = date;
      c->time = two(d.hour) + ":" + two(d.minute);
      e.edit().mark_changed();
    }
  // Forgets the previous run's value, so the next tick treats the block as newly seen and does not
  // compare the new run with the old one.
  cd.remaining.erase(d.block);
  close_dialog(e, window, cx);
  e.changed(window, cx);
}

CountdownUi& ui(view::Editor& e) { return e.slot<CountdownUi>(); }
const CountdownUi& ui(const view::Editor& e) { return e.slot<CountdownUi>(); }

namespace {

// Ties the countdown to the editor's feature hooks. It holds no state of its own; while a list is
// open it reports that it holds the keys.
class CountdownFeature final : public view::Feature {
 public:
  void start(Editor& e, gui::Window& window, Cx& cx) override { countdown::start(e, window, cx); }
  bool holds_keys(const Editor& e) const override { return countdown::ui(e).drop_open(); }
};

}  // namespace

view::Feature& feature() {
  // One instance, built on the first call, serves every caller. Anything that belongs to a single
  // editor has to go into its CountdownUi slot instead.
  static CountdownFeature f;
  return f;
}

}  // namespace editor::countdown
