// The pointer over the page: its shape over links, chips and text, the cards of links, button
// and reminder chips after their delays, and what leaving the page drops.
#include <gtest/gtest.h>

#include <chrono>
#include <functional>

#include "editor/blocks/button_ui.h"
#include "editor/blocks/link_ui.h"
#include "overlays/fixture.h"

namespace hover_test {

namespace eb = editor::button;
using editor::view::Editor;
using std::chrono::milliseconds;

// A linked phrase, a paragraph with a button chip and a reminder chip, and plain text.
class Hover : public ov_test::OverlayTest {
 protected:
  size_t button_at = 0, reminder_at = 0;

  void SetUp() override {
    ov_test::OverlayTest::SetUp();
    open(ed_test::doc("T", {ed_test::para("see the docs here"), ed_test::para("x "), ed_test::para("plain line"),
                            ed_test::para("")}));
    update([&](Editor& e, Editor::Cx& cx) {
      e.edit().text_mut(top(0))->update_marks(4, 12, [](model::Marks& m) { m.set_link("https://example.com/docs"); });
      e.edit().collapse({top(1), 2});
      model::InlineButton b = model::InlineButton::make(model::ButtonAction::OpenLink);
      b.src = "example.com";
      b.label = "Go";
      button_at = e.edit().insert_button(b)->second;
      e.edit().insert_text(" ");
      model::InlineReminder r;
      r.expire_time = r.notify_time = 1741309200000;
      reminder_at = e.edit().insert_reminder(r)->second;
      e.edit().collapse({top(3), 0});
      cx.notify();
    });
    draw();
  }
  gui::Point centre(gui::Bounds b) { return {b.left() + b.size.w / 2, b.top() + b.size.h / 2}; }
  gui::Point on_link() {
    auto rects = get().geometry().layouts->at(top(0)).rects_for(4, 12);
    EXPECT_FALSE(rects.empty());
    return rects.empty() ? gui::Point{} : centre(rects[0]);
  }
  gui::Point on_chip(size_t offset) {
    for (const auto& chip : get().geometry().layouts->at(top(1)).chips)
      if (chip.key == offset) return centre(chip.rect);
    ADD_FAILURE() << "no chip at " << offset;
    return {};
  }
  gui::Point on_text() {
    auto rects = get().geometry().layouts->at(top(2)).rects_for(0, 5);
    EXPECT_FALSE(rects.empty());
    return rects.empty() ? gui::Point{} : centre(rects[0]);
  }
  void move(gui::Point p) {
    w->move_mouse_to(p);
    draw();
  }
  void wait(int ms) {
    t.advance_clock(milliseconds(ms));
    draw();
  }
};

TEST_F(Hover, PointerShapeFollowsWhatIsUnderIt) {
  struct Case {
    const char* what;
    std::function<gui::Point()> at;
    gui::CursorStyle cursor;
  };
  const Case cases[] = {
      {"link", [this] { return on_link(); }, gui::CursorStyle::PointingHand},
      {"text", [this] { return on_text(); }, gui::CursorStyle::IBeam},
      {"button chip", [this] { return on_chip(button_at); }, gui::CursorStyle::PointingHand},
      {"reminder chip", [this] { return on_chip(reminder_at); }, gui::CursorStyle::PointingHand},
      {"unlinked words of a linked line", [this] { return centre(get().geometry().layouts->at(top(0)).rects_for(13, 17).at(0)); }, gui::CursorStyle::IBeam},
      {"link again", [this] { return on_link(); }, gui::CursorStyle::PointingHand},
  };
  for (const Case& c : cases) {
    move(c.at());
    EXPECT_EQ(w->cursor(), c.cursor) << c.what;
  }
  w->mouse_exit();
  draw();
  EXPECT_EQ(w->cursor(), gui::CursorStyle::Arrow) << "outside the window";
}

TEST_F(Hover, CardsShowAfterTheirDelayAndHideAfterThePointerLeft) {
  struct Case {
    const char* card;
    std::function<gui::Point()> at;
    int show_ms, hide_ms;
  };
  const Case cases[] = {
      {"btn-card", [this] { return on_chip(button_at); }, 200, 300},
      {"rm-card", [this] { return on_chip(reminder_at); }, 600, 300},
      {"link-card", [this] { return on_link(); }, 1000, 1000},
  };
  for (const Case& c : cases) {
    // Onto the target, then off the page before the delay: nothing shows.
    move(c.at());
    wait(c.show_ms / 2);
    w->mouse_exit();
    draw();
    wait(c.show_ms * 2);
    EXPECT_FALSE(shown(c.card)) << c.card << ": left before its delay";

    move(c.at());
    wait(c.show_ms - 10);
    EXPECT_FALSE(shown(c.card)) << c.card;
    wait(20);
    ASSERT_TRUE(shown(c.card)) << c.card;

    // Onto the card: it stays, and covers the page (no I-beam, no other card from what lies
    // under it); out of the window: hidden after the hide delay.
    w->move_mouse_to(c.card);
    draw();
    EXPECT_NE(w->cursor(), gui::CursorStyle::IBeam) << c.card;
    wait(1500);
    EXPECT_TRUE(shown(c.card)) << c.card << " keeps itself while hovered";
    for (const Case& other : cases) {
      if (&other == &c) continue;
      EXPECT_FALSE(shown(other.card)) << other.card << " under " << c.card;
    }
    w->mouse_exit();
    draw();
    wait(c.hide_ms - 10);
    EXPECT_TRUE(shown(c.card)) << c.card;
    wait(20);
    EXPECT_FALSE(shown(c.card)) << c.card;
  }
  EXPECT_FALSE(editor::button::ui(get()).hover);
  EXPECT_FALSE(editor::link::ui(get()).hovered);
}

TEST_F(Hover, TheReminderCardFollowsTheSharedChipState) {
  move(on_chip(reminder_at));
  wait(610);
  ASSERT_TRUE(shown("rm-card"));
  EXPECT_EQ(editor::button::ui(get()).card, (eb::ObjKey{top(1), reminder_at}));
  EXPECT_FALSE(shown("btn-card")) << "a reminder gets only its own card";

  // Straight from the reminder to the button: the button's own 200 ms, then its card alone.
  move(on_chip(button_at));
  wait(190);
  EXPECT_TRUE(shown("rm-card"));
  wait(20);
  EXPECT_TRUE(shown("btn-card"));
  EXPECT_FALSE(shown("rm-card"));

  // A selection hides every chip card.
  select(top(2), 0, top(2), 3);
  draw();
  EXPECT_FALSE(shown("btn-card"));
}

}  // namespace hover_test
