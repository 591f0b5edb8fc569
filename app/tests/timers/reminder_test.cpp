// The reminder popover in a real editor: opening from the chip, typed times, lists, switches,
// the calendar, and edits that reach a reminder already gone.
#include <algorithm>

#include "editor/blocks/reminder.h"
#include "editor/render/reading.h"
#include "fixture.h"
#include "editor/blocks/reminder_ui.h"

namespace timers_test {
namespace reminder_test {

namespace rm = editor::reminder;
// One hour in ms, the unit of expire, notify and lead values.
constexpr int64_t H = 3600000;

// host and off, the block and the offset inside it, locate the one chip under test. open_with sets
// both, and the other helpers rely on them and on a drawn frame.
class Reminder : public TimerTest {
 protected:
  BlockId host = 0;
  size_t off = 0;

  // A paragraph holding one reminder chip; `expire`/`notify` as Unix ms.
  void open_with(int64_t expire, int64_t notify, bool whole_day = false, bool should_notify = true) {
    open(ed_test::doc("t", {ed_test::para("ab"), ed_test::para("below")}));
    host = top(0);
    // Behind "ab", so the chip ends the paragraph.
    caret(host, 2);
    update([&](Editor& e, Editor::Cx&) {
      model::InlineReminder r;
      r.expire_time = expire;
      r.notify_time = notify;
      r.is_whole_day = whole_day;
      r.should_notify = should_notify;
      auto at = e.edit().insert_reminder(r);
      // The insertion reports where the chip ended up; reminder() looks it up by this offset.
      off = at->second;
      // Closes the insertion's undo group, so that the next edit counts as a step of its own in
      // the undo_depth() checks.
      e.edit().stop_coalescing();
    });
    // Chip rectangles come from the layout, so a draw is needed before chip_centre() can find one.
    w->draw();
  }
  // Returns a copy, so call it again after each edit. The reminder must still exist at off.
  model::InlineReminder reminder() { return *core().reminder_at(host, off); }
  gui::Point chip_centre() {
    const auto& chips = get().geometry().layouts->at(host).chips;
    EXPECT_FALSE(chips.empty());
    const gui::Bounds& b = chips.front().rect;
    return {b.origin.x + b.size.w / 2, b.origin.y + b.size.h / 2};
  }
  void click_chip() {
    w->click_at(chip_centre());
    t.run_until_parked();
  }
  // Sends press and release, then lets pending work finish, so state can be read right after. A
  // new popover still needs a draw before its elements are looked up.
  void press(const gui::ElementId& id) {
    w->mouse_down(id);
    w->mouse_up(id);
    t.run_until_parked();
  }
  std::string time_field() { return field_text(editor::reminder::ui(get()).field); }
};

// A chip in a table cell narrower than the chip ellipsises its label and stays inside the cell.
TEST_F(Reminder, ChipInANarrowCellStaysInsideIt) {
  settings::ENGLISH.store(true);
  struct Case {
    const char* name;
    float column;
  };
  const std::vector<Case> cases = {{"wide", 300}, {"narrow", 90}, {"very narrow", 60}};
  for (const auto& c : cases) {
    ed_test::Block table = ed_test::table(1, 2);
    // Inside this loop t is the table and hides the fixture's t.
    auto& t = *table.kind.get_if<model::BlockKind::Table>();
    t.widths = {c.column, 300};
    // Empties the cell, so the chip is its whole content and the column width alone decides
    // whether it fits.
    t.rows[0][0].blocks[0].text = model::RichText::plain("");
    open(ed_test::doc("t", {std::move(table)}));
    // Read from the opened document, as the local table was moved into it.
    const BlockId cell = core().document().blocks.at(0).kind.get_if<model::BlockKind::Table>()->rows[0][0].blocks[0].id;
    caret(cell, 0);
    update([&](Editor& e, Editor::Cx&) {
      model::InlineReminder r;
      // Both times lie two hours ahead on the test clock; the date does not matter here.
      r.expire_time = r.notify_time = timeutil::now_ms() + 2 * H;
      ASSERT_TRUE(e.edit().insert_reminder(r)) << c.name;
    });
    w->draw();
    const auto& layout = get().geometry().layouts->at(cell);
    ASSERT_EQ(layout.chips.size(), 1u) << c.name;
    const gui::Bounds chip = layout.chips.front().rect;
    // Half a unit of slack for rounding. The right edge and the width are both checked, so a chip
    // shifted to the left cannot hide being too wide.
    EXPECT_LE(chip.right(), layout.bounds.right() + 0.5f) << c.name;
    EXPECT_LE(chip.size.w, layout.bounds.size.w + 0.5f) << c.name;
  }
  settings::ENGLISH.store(false);
}

TEST_F(Reminder, ChipClickOpensThePopoverExceptInReadingMode) {
  // In April while the test clock stands in March, so the month check at the end can tell the
  // reminder's month from today's.
  const int64_t nine = local(2025, 4, 2, 9, 0);
  open_with(nine, nine);
  update([](Editor& e, Editor::Cx& cx) { editor::reading::set_read_only(e, true, cx); });
  click_chip();
  EXPECT_EQ(get().toast()->message, "当前为阅读模式，请切换为编辑模式后重试");
  EXPECT_FALSE(w->exists("rm-popover"));

  // The same chip and the same click now work, so reading mode alone had held the popover back.
  update([](Editor& e, Editor::Cx& cx) { editor::reading::set_read_only(e, false, cx); });
  click_chip();
  w->draw();
  ASSERT_TRUE(w->exists("rm-popover"));
  EXPECT_EQ(time_field(), "09:00");
  EXPECT_EQ(editor::reminder::ui(get()).view_month, 4u);  // the reminder's month, not today's
}

TEST_F(Reminder, TypedTimeKeepsTheLeadAsOneUndoStep) {
  const int64_t nine = local(2025, 3, 10, 9, 0);
  open_with(nine, nine - H);
  click_chip();
  w->draw();
  ASSERT_TRUE(w->exists("rm-jet"));
  EXPECT_TRUE(std::ranges::count(w->texts("rm-jet"), std::string("提前 1 小时")));
  // Taken after the popover opened, so what follows counts the edits made in it.
  const size_t depth = undo_depth();

  // 9:00 typed on a 09:00 reminder changes nothing.
  press("rm-time");
  EXPECT_EQ(editor::reminder::ui(get()).list, rm::TIME_LIST);
  w->simulate_input("9:0");
  keys("enter");
  EXPECT_EQ(reminder().expire_time, nine);
  // The field is rewritten in its normal form even though the time, and with it the document, did
  // not change.
  EXPECT_EQ(time_field(), "09:00");
  EXPECT_EQ(undo_depth(), depth);

  press("rm-time");
  // Typing has to replace the 09:00 in the field: added to it, the text would not read as a time.
  w->simulate_input("7:30pm");
  keys("enter");
  EXPECT_EQ(reminder().expire_time, local(2025, 3, 10, 19, 30));
  // Expire moves from 09:00 to 19:30 and notify follows from 08:00 to 18:30, keeping the hour
  // between them.
  EXPECT_EQ(reminder().notify_time, local(2025, 3, 10, 18, 30));
  EXPECT_EQ(editor::reminder::ui(get()).list, rm::OPEN);
  EXPECT_EQ(undo_depth(), depth + 1);
  update([](Editor& e, Editor::Cx& cx) {
    e.edit().undo();
    cx.notify();
  });
  // One undo brings back both times, so they were written in the same step.
  EXPECT_EQ(reminder().expire_time, nine);
  EXPECT_EQ(reminder().notify_time, nine - H);
}

TEST_F(Reminder, UnreadableTimeIsDroppedOnAClickElsewhere) {
  const int64_t nine = local(2025, 3, 10, 9, 0);
  open_with(nine, nine);
  click_chip();
  w->draw();
  press("rm-time");
  w->simulate_input("abc");
  t.run_until_parked();
  // The click does its own work too: it drops the unreadable text and turns the calendar to April.
  press("rm-next");
  EXPECT_EQ(time_field(), "09:00");
  EXPECT_EQ(reminder().expire_time, nine);
  EXPECT_EQ(editor::reminder::ui(get()).list, rm::OPEN);
  EXPECT_EQ(editor::reminder::ui(get()).view_month, 4u);
}

TEST_F(Reminder, WholeDayPopoverKeepsItsEndOfDay) {
  const int64_t end = local(2025, 3, 10, 23, 59, 59);
  // The lead is negative and counted from 23:59:59, which puts the notification at 18:00 that day.
  open_with(end, end + rm::LEAD_18, true);
  click_chip();
  w->draw();
  // Without a time field there is no typed time to commit when another control is pressed.
  EXPECT_FALSE(w->exists("rm-time"));
  const size_t depth = undo_depth();
  // The reminder's own day and the lead-time field: no time commit, no step.
  press(gui::ElementId{"rm-day", timeutil::days_from_civil(2025, 3, 10)});
  press("rm-jet");
  // A commit of the displayed minute would have cut 23:59:59 to 23:59:00.
  EXPECT_EQ(reminder().expire_time, end);
  EXPECT_EQ(undo_depth(), depth);
  // Its lead-time list: five rows, the 18:00 one first and selected.
  ASSERT_TRUE(w->exists(gui::ElementId{"rm-list", 1}));
  // Rows count from 0, so 4 present and 5 absent means five rows.
  EXPECT_TRUE(w->exists(gui::ElementId{"rm-opt", 4}));
  EXPECT_FALSE(w->exists(gui::ElementId{"rm-opt", 5}));
  EXPECT_EQ(w->texts(gui::ElementId{"rm-opt", 0}), std::vector<std::string>{"当天 (18:00)"});
  // The notification switch is one step and leaves the day's end alone.
  press("rm-notify");
  EXPECT_FALSE(reminder().should_notify);
  EXPECT_EQ(reminder().expire_time, end);
  EXPECT_EQ(undo_depth(), depth + 1);
}

TEST_F(Reminder, SundayFirstCalendarAndDayPicks) {
  // March 2025 starts on a Saturday: six days of February lead the grid.
  const int64_t nine = local(2025, 3, 10, 9, 0);
  open_with(nine, nine - H);
  click_chip();
  w->draw();
  EXPECT_TRUE(w->exists(gui::ElementId{"rm-day", timeutil::days_from_civil(2025, 2, 23)}));
  // 22 February is the Saturday before the first cell. From Sunday 23 February to Saturday 5 April
  // the grid has 42 cells, six weeks.
  EXPECT_FALSE(w->exists(gui::ElementId{"rm-day", timeutil::days_from_civil(2025, 2, 22)}));
  EXPECT_TRUE(w->exists(gui::ElementId{"rm-day", timeutil::days_from_civil(2025, 4, 5)}));
  // A day of the next month from the last row keeps the time and the lead, and shows April.
  press(gui::ElementId{"rm-day", timeutil::days_from_civil(2025, 4, 2)});
  EXPECT_EQ(reminder().expire_time, local(2025, 4, 2, 9, 0));
  // The hour of lead moves along with the day: 08:00 for 09:00.
  EXPECT_EQ(reminder().notify_time, local(2025, 4, 2, 8, 0));
  EXPECT_EQ(editor::reminder::ui(get()).view_month, 4u);
}

// A picked day changes the chip's text and so its width: the open popover stays where it opened.
TEST_F(Reminder, ThePopoverStaysPutWhenThePickedDayChangesTheChip) {
  const int64_t nine = local(2025, 3, 10, 9, 0);
  open_with(nine, nine - H);
  click_chip();
  w->draw();
  // Copied before the picks, as the position all later frames are compared with.
  const gui::Bounds before = *w->bounds("rm-popover");
  const float chip_before = get().geometry().layouts->at(host).chips.front().rect.size.w;
  // Ends on the original day, so the popover is also checked after the chip gets its first text
  // back.
  for (const auto& [y, m, d] : {std::tuple{2025, 4, 2}, std::tuple{2025, 3, 31}, std::tuple{2025, 3, 10}}) {
    SCOPED_TRACE(std::to_string(m) + "-" + std::to_string(d));
    press(gui::ElementId{"rm-day", timeutil::days_from_civil(y, m, d)});
    w->draw();
    ASSERT_TRUE(w->exists("rm-popover"));
    EXPECT_EQ(w->bounds("rm-popover")->left(), before.left());
    EXPECT_EQ(w->bounds("rm-popover")->top(), before.top());
  }
  // The loop left the chip on 10 March, at its first width. Another day is picked so the next
  // check can show that the width really varies; otherwise the position checks would prove
  // nothing.
  press(gui::ElementId{"rm-day", timeutil::days_from_civil(2025, 3, 31)});
  EXPECT_NE(get().geometry().layouts->at(host).chips.front().rect.size.w, chip_before) << "the chip's text did change";
}

TEST_F(Reminder, TimeListOpensNearTheCurrentTime) {
  const int64_t t1017 = local(2025, 3, 10, 10, 17);
  open_with(t1017, t1017);
  click_chip();
  w->draw();
  press("rm-jet");
  EXPECT_EQ(editor::reminder::ui(get()).list, rm::LEAD_LIST);
  press("rm-jet");  // a second press closes it
  EXPECT_EQ(editor::reminder::ui(get()).list, rm::OPEN);
  press("rm-time");
  // The same 584 that time_list_scroll gives for 10:17, negative as an offset.
  EXPECT_FLOAT_EQ(editor::reminder::ui(get()).scroll.offset().y, -584);
  // Row 48 exists because 10:17 adds a 49th row to the 48 half hours.
  EXPECT_TRUE(w->exists(gui::ElementId{"rm-opt", 48}));
  press("rm-time");  // a second press leaves the list open
  EXPECT_EQ(editor::reminder::ui(get()).list, rm::TIME_LIST);
}

TEST_F(Reminder, EditsAfterTheReminderWasUndoneAway) {
  const int64_t nine = local(2025, 3, 10, 9, 0);
  open(ed_test::doc("t", {ed_test::para("ab")}));
  host = top(0);
  caret(host, 2);
  act([&](Editor& e, gui::Window& win, Editor::Cx& cx) {
    // The checkpoint makes the insertion an undo step of its own, so the undo below removes the
    // chip and leaves "ab". open_with sets none, hence the insertion by hand.
    e.edit().checkpoint(editor::core::EditKind::Structural);
    model::InlineReminder r;
    r.expire_time = r.notify_time = nine;
    r.should_notify = true;
    off = e.edit().insert_reminder(r)->second;
    e.changed(win, cx);
  });
  w->draw();
  click_chip();
  w->draw();
  ASSERT_TRUE(w->exists("rm-popover"));
  update([](Editor& e, Editor::Cx& cx) {
    e.edit().undo();
    cx.notify();
  });
  EXPECT_FALSE(w->exists("rm-popover"));
  // Applied directly, as the popover is gone and has no control left to press. It stands for an
  // edit that arrives late.
  act([](Editor& e, gui::Window& win, Editor::Cx& cx) { rm::apply(e, rm::Edit{rm::Edit::Kind::Lead, -H}, win, cx); });
  EXPECT_EQ(get().toast()->message, "该提醒已被删除。");
  // CLOSED, not OPEN: OPEN is the popover showing without a list, and here the popover itself has
  // to go.
  EXPECT_EQ(editor::reminder::ui(get()).list, rm::CLOSED);
}

}  // namespace reminder_test
}  // namespace timers_test
