// Countdown blocks in a real editor: the card's numbers as time passes, the end notice, and
// the settings dialog with its lists, keys and confirmation.
#include <algorithm>

#include "editor/blocks/countdown.h"
#include "fixture.h"
#include "editor/blocks/countdown_ui.h"
#include "themes/colors.h"
#include "themes/theme.h"

namespace timers_test {
namespace countdown_test {

namespace cd = editor::countdown;

// The duration is in seconds and the start in Unix ms. A start of 0 stands for a countdown that
// was never started, so the defaults give an idle card.
model::Block countdown_block(double duration = 0, uint64_t start = 0, bool notify = true) {
  model::Countdown c;
  c.duration = duration;
  c.start_time = start;
  c.notify = notify;
  return model::Block(model::BlockKind(c));
}

// Helpers act on cdb, the first block of the opened document, so open_with has to run before any
// of them.
class Countdown : public TimerTest {
 protected:
  BlockId cdb = 0;

  void open_with(std::vector<model::Block> blocks) {
    blocks.push_back(ed_test::para("after"));
    open(ed_test::doc("t", std::move(blocks)));
    cdb = top(0);
  }
  // Dereferences the payload without a check: id must name a countdown block.
  const model::Countdown& payload(BlockId id) { return *block(id)->kind.get_if<model::Countdown>(); }
  std::vector<std::string> card_texts(BlockId id) { return w->texts(gui::ElementId{"countdown", int64_t(id)}); }
  // Compares whole texts, not substrings: "59" has to be a number box's full content. It does not
  // tell which box shows it.
  bool shows(BlockId id, const std::string& s) {
    auto v = card_texts(id);
    return std::find(v.begin(), v.end(), s) != v.end();
  }
  void open_dialog() {
    act([&](Editor& e, gui::Window& win, Editor::Cx& cx) { cd::open_countdown(e, cdb, win, cx); });
  }
  // Order is days, hours, minutes, seconds, the same index that "cd-list" ids use.
  void set_fields(const std::array<std::string, 4>& v) {
    for (size_t i = 0; i < 4; ++i) set_field(editor::countdown::ui(get()).fields[i], v[i]);
  }
  // Offsets are negative once scrolled down: a list moved by 1440 reads -1440.
  float scroll_of(const gui::ScrollHandle& h) { return h.offset().y; }
};

TEST_F(Countdown, ConfirmedDurationStoresOneSecondMoreAndUndoesInOneStep) {
  open_with({countdown_block()});
  const size_t depth = undo_depth();
  open_dialog();
  ASSERT_TRUE(w->exists("cd-dialog"));
  set_fields({"1", "2", "3", "4"});
  w->click("cd-ok");
  t.run_until_parked();
  EXPECT_FALSE(editor::countdown::ui(get()).dialog);
  EXPECT_TRUE(get().focused(w->window()));
  const model::Countdown& c = payload(cdb);
  // 1 day 2 h 3 min 4 s is 93784 s, stored as 93785. A second counts as elapsed as soon as it
  // starts, so without the extra one the card would never show the full length.
  EXPECT_DOUBLE_EQ(c.duration, 86400 + 7200 + 180 + 4 + 1);
  // Exact equality works because the wall clock follows the test clock, which this test does not
  // advance.
  EXPECT_EQ(c.start_time, uint64_t(START_MS));
  EXPECT_EQ((std::array<uint32_t, 4>{c.days, c.hours, c.minutes, c.seconds}), (std::array<uint32_t, 4>{1, 2, 3, 4}));
  EXPECT_EQ(c.timing, model::CountdownTiming::Duration);
  // Date and time are written for a duration countdown too; here they are the fixture's start
  // moment at UTC+8.
  EXPECT_EQ(c.date, "2025-03-07");
  EXPECT_EQ(c.time, "09:00");
  EXPECT_EQ(undo_depth(), depth + 1);
  update([](Editor& e, Editor::Cx& cx) {
    e.edit().undo();
    cx.notify();
  });
  // Compares the whole payload, so the undo must also take back the date, the time and the unit
  // fields. This relies on countdown_block() with no arguments equalling a default Countdown.
  EXPECT_EQ(payload(cdb), model::Countdown{});
}

TEST_F(Countdown, OneMinuteShowsItsFullLengthThenCountsDown) {
  open_with({countdown_block()});
  open_dialog();
  set_fields({"0", "0", "1", "0"});
  w->click("cd-ok");
  t.run_until_parked();
  // 500 ms in, one second has started: 61 - 1 = 60, shown as 1 min 0 s.
  advance(500);
  EXPECT_TRUE(shows(cdb, "01"));
  EXPECT_FALSE(shows(cdb, "59"));
  // Two seconds have started by now: 61 - 2 = 59, so the minutes box drops from 01 to 00.
  advance(1000);  // 1500 ms after the confirmation
  EXPECT_TRUE(shows(cdb, "59"));
  EXPECT_FALSE(shows(cdb, "01"));
}

TEST_F(Countdown, EndNoticeOncePerTickAndNeverForCountdownsFoundFinished) {
  struct Case {
    const char* name;
    std::vector<std::pair<double, bool>> blocks;  // (seconds left when opened, notify)
    size_t notices;
  };
  const Case cases[] = {
      {"two end in one tick", {{2, true}, {2, true}}, 1},
      {"notify off", {{2, false}}, 0},
      {"already over when opened", {{0, true}}, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Read anew for each case, since the cases before it have moved the clock.
    const uint64_t now = uint64_t(timeutil::now_ms());
    std::vector<model::Block> blocks;
    // A running block gets the usual extra second: 2 s left is stored as 3 s from now. A finished
    // one is a 61 s countdown begun an hour ago.
    for (auto [left, notify] : c.blocks)
      blocks.push_back(countdown_block(left > 0 ? left + 1 : 61, left > 0 ? now : now - 3'600'000, notify));
    open_with(std::move(blocks));
    // Lets the cards tick once with their opening values before events are dropped, so a notice
    // counted below comes from the time that follows.
    advance(250);
    events.clear();
    // 16 steps of 250 ms bring the total to 4250 ms, past the 3 s duration. Small steps let the
    // ticks run one after another instead of in a single jump.
    for (int i = 0; i < 16; ++i) advance(250);
    // toasts() counts the toast events since the clear and returns 0 if the current toast has
    // another text. A toast still up from an earlier case adds nothing, as its event is gone.
    EXPECT_EQ(toasts("倒计时已结束"), c.notices);
    EXPECT_EQ(editor::countdown::ui(get()).remaining.at(cdb), 0u);
  }
}

TEST_F(Countdown, EscapeClosesTheListThenTheDialog) {
  open_with({countdown_block()});
  open_dialog();
  w->mouse_down("cd-d");
  t.run_until_parked();
  // Must hold before the first Escape, or that key would go to the dialog itself and the test
  // would check the wrong step.
  ASSERT_TRUE(editor::countdown::ui(get()).drop_open());
  EXPECT_TRUE(w->exists(gui::ElementId{"cd-list", 0}));
  keys("escape");
  EXPECT_TRUE(editor::countdown::ui(get()).dialog);
  EXPECT_FALSE(editor::countdown::ui(get()).drop_open());
  keys("escape");
  EXPECT_FALSE(editor::countdown::ui(get()).dialog);
  EXPECT_TRUE(get().focused(w->window()));
}

TEST_F(Countdown, NumberListsScrollToTheFieldsValue) {
  open_with({countdown_block()});
  open_dialog();
  set_field(editor::countdown::ui(get()).fields[0], "150");
  w->mouse_down("cd-d");
  t.run_until_parked();
  // 150 is beyond the last row, 99, so the list stops at its end. Rows are 32 high and the end
  // lies 228 short of the full height: 100 * 32 - 228 = 2972.
  EXPECT_FLOAT_EQ(scroll_of(editor::countdown::ui(get()).field_scroll), -2972);
  EXPECT_TRUE(w->exists(gui::ElementId{"cd-item", 99}));

  // Typing into the minutes field with its own list open scrolls the list; 75 does not.
  w->mouse_up("cd-d");
  w->mouse_down("cd-m");
  t.run_until_parked();
  // Emptied first so that the typed digits are the field's whole text.
  set_field(editor::countdown::ui(get()).fields[2], "");
  w->simulate_input("45");
  t.run_until_parked();
  EXPECT_EQ(field_text(editor::countdown::ui(get()).fields[2]), "45");
  // Row 45 comes to the top: 45 * 32 = 1440.
  EXPECT_FLOAT_EQ(scroll_of(editor::countdown::ui(get()).field_scroll), -1440);
  set_field(editor::countdown::ui(get()).fields[2], "");
  w->simulate_input("75");
  t.run_until_parked();
  // 75 has no row in a list ending at 59, so the offset stays where 45 left it, although leaving
  // the field would turn 75 into 59.
  EXPECT_FLOAT_EQ(scroll_of(editor::countdown::ui(get()).field_scroll), -1440);

  // A picked row (in view: the list shows 45 on top) writes the field and closes the list.
  w->mouse_down(gui::ElementId{"cd-item", 47});
  t.run_until_parked();
  // The field still held 75; the pick replaces the text instead of adding to it.
  EXPECT_EQ(field_text(editor::countdown::ui(get()).fields[2]), "47");
  EXPECT_FALSE(editor::countdown::ui(get()).drop_open());
}

TEST_F(Countdown, MaskPressesAndPastTargets) {
  open_with({countdown_block()});
  open_dialog();
  // A right press on the dimmed area does nothing; a left one closes without writing.
  w->mouse_down_at({4, 4}, gui::MouseButton::Right);
  t.run_until_parked();
  EXPECT_TRUE(editor::countdown::ui(get()).dialog);

  // A target a minute ago is refused and the dialog stays open.
  w->mouse_down("cd-opt-date");
  t.run_until_parked();
  ASSERT_TRUE(editor::countdown::ui(get()).dialog->mode);
  // Set directly in the dialog state: 08:59 on the dialog's initial date, with the clock at 09:00.
  update([](Editor& e, Editor::Cx&) { editor::countdown::ui(e).dialog->minute = 59, editor::countdown::ui(e).dialog->hour = 8; });
  w->click("cd-ok");
  t.run_until_parked();
  EXPECT_EQ(get().toast()->message, "设置的倒计时时间必须晚于当前 GMT+8 的时间");
  EXPECT_TRUE(editor::countdown::ui(get()).dialog);
  // A start of 0 shows that the refused target wrote nothing to the block.
  EXPECT_EQ(payload(cdb).start_time, 0u);

  // The next day at 09:00 is accepted as a date countdown of one day.
  w->mouse_down("cd-date");
  t.run_until_parked();
  ASSERT_TRUE(w->exists("cd-prev"));
  // Day cells are keyed by days since 1970-01-01, so a cell is found by its date and not by its
  // position in the grid.
  const int64_t tomorrow = timeutil::days_from_civil(2025, 3, 8);
  w->mouse_down(gui::ElementId{"cd-day", tomorrow});
  t.run_until_parked();
  // Back to 09:00, which puts the target exactly 24 hours after now.
  update([](Editor& e, Editor::Cx&) { editor::countdown::ui(e).dialog->minute = 0, editor::countdown::ui(e).dialog->hour = 9; });
  w->click("cd-ok");
  t.run_until_parked();
  EXPECT_FALSE(editor::countdown::ui(get()).dialog);
  // Date countdowns carry the extra second as well: 86400 + 1.
  EXPECT_DOUBLE_EQ(payload(cdb).duration, 86400 + 1);
  EXPECT_EQ(payload(cdb).date, "2025-03-08");

  open_dialog();
  w->mouse_down_at({4, 4});
  t.run_until_parked();
  EXPECT_FALSE(editor::countdown::ui(get()).dialog);
}

TEST_F(Countdown, CalendarStartsOnMondayAndStepsAcrossYears) {
  open_with({countdown_block()});
  open_dialog();
  w->mouse_down("cd-opt-date");
  t.run_until_parked();
  w->mouse_down("cd-date");
  t.run_until_parked();
  // March 2025: first cell Monday 24 February, last Sunday 6 April.
  EXPECT_TRUE(w->exists(gui::ElementId{"cd-day", timeutil::days_from_civil(2025, 2, 24)}));
  // 23 February is a Sunday; its absence shows that the week starts on Monday.
  EXPECT_FALSE(w->exists(gui::ElementId{"cd-day", timeutil::days_from_civil(2025, 2, 23)}));
  EXPECT_TRUE(w->exists(gui::ElementId{"cd-day", timeutil::days_from_civil(2025, 4, 6)}));
  // March back to February, January, then December of the year before.
  for (int i = 0; i < 3; ++i) {
    w->mouse_down("cd-prev");
    t.run_until_parked();
  }
  EXPECT_EQ(editor::countdown::ui(get()).dialog->view_year, 2024);
  EXPECT_EQ(editor::countdown::ui(get()).dialog->view_month, 12u);
}

// The progress band lightens the four number boxes alone; on a dark page a band across the
// whole row would show between them. At any stage of the countdown, in both looks.
TEST_F(Countdown, TheProgressBandLiesOnTheNumberBoxesAlone) {
  // The scene has no element names, so bands and boxes are recognised by their fill colour.
  const gui::Hsla band = colors::countdown_ticker_shade();
  const uint64_t now = uint64_t(timeutil::now_ms());
  struct Case {
    bool dark;
    // Out of a 100 s countdown: 10, 50 and 99 percent gone.
    uint64_t elapsed_ms;
  } cases[] = {{true, 10'000}, {true, 50'000}, {true, 99'000}, {false, 50'000}};
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.dark ? "dark" : "light") + " after " + std::to_string(c.elapsed_ms) + " ms");
    // The flag is global, so the old value is kept and put back once the scene has been read.
    const bool was = theme::DARK.exchange(c.dark);
    open_with({countdown_block(100, now - c.elapsed_ms)});
    w->draw();
    const gui::Hsla box = cd::hex(payload(cdb).color);
    std::vector<gui::Bounds> boxes, bands;
    for (const gui::PaintItem& it : w->window().scene().items)
      if (const auto* q = std::get_if<gui::Quad>(&it.prim); q && q->background)
        if (const auto* fill = std::get_if<gui::Hsla>(&*q->background)) {
          // The height of 52 sets number boxes apart from other quads filled with the same colour.
          if (*fill == box && q->bounds.size.h == 52) boxes.push_back(q->bounds);
          // Takes the visible part of a band: one drawn wider than its box but clipped to it is
          // fine.
          if (*fill == band) bands.push_back(it.mask ? it.mask->bounds.intersect(q->bounds) : q->bounds);
        }
    theme::DARK.store(was);
    EXPECT_EQ(boxes.size(), 4u);
    EXPECT_EQ(bands.size(), 4u);
    for (const gui::Bounds& b : bands) {
      // An intersection equal to the band itself means the band lies wholly inside that box.
      const bool on_a_box = std::any_of(boxes.begin(), boxes.end(), [&](const gui::Bounds& x) { return x.intersect(b) == b; });
      EXPECT_TRUE(on_a_box) << b.origin.x << "," << b.origin.y << " " << b.size.w << "x" << b.size.h;
    }
  }
}

}  // namespace countdown_test
}  // namespace timers_test
