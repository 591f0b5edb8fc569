// Rows the frame leaves alone while at rest still end where they belong: after a change that
// moves rows out of view, every row drawn at any scroll position sits at its place in the list.
#include <chrono>
#include <functional>

#include "fixture.h"
#include "prefs/prefs.h"

namespace resting_rows_test {

using namespace std::chrono_literals;

void settle(gui::testing::TestApp& t, gui::testing::TestWindow& w) {
  // A fixed 120 frames of 16 ms, about 1.9 s of test time, drawn one by one so that animations
  // advance as they would on screen.
  for (int i = 0; i < 120; ++i) {
    t.advance_clock(16ms);
    w.draw();
  }
}

class RestingRows : public SidebarWindow {
 public:
  void scroll_to(float y) {
    with([&](sidebar::Host& h) {
      // Scrolling down is a negative offset. The single draw that follows advances no time, so
      // rows must be in place in the first frame at the new position.
      h.scroll().set_offset({0, -y});
      h.notify();
    });
    w().draw();
  }
  // Every drawn tree row sits at its index in the list times the pitch; returns how many were drawn.
  int expect_rows_in_place(const std::string& where) {
    const auto& rows = state().motion.rows;
    const auto list = w().bounds("folder-rows");
    int drawn = 0;
    for (size_t i = 0; i < rows.size(); ++i) {
      const auto b = w().bounds("frow-" + rows[i].entry.id);
      // Rows out of view have no bounds and are skipped, so callers must check the returned count
      // or the test could pass on nothing.
      if (!b) continue;
      ++drawn;
      // Measured from the list's own origin, which cancels the scroll offset. Row 3 at depth 1
      // belongs at y 93 and x 18, exactly, with no remainder of a slide.
      EXPECT_EQ(b->origin.y - list->origin.y, static_cast<float>(i) * 31) << where << ", row " << i;
      EXPECT_EQ(b->origin.x - list->origin.x, static_cast<float>(rows[i].depth) * 18) << where << ", row " << i;
    }
    return drawn;
  }
};

}  // namespace resting_rows_test

using resting_rows_test::RestingRows;
using namespace std::chrono_literals;

TEST_F(RestingRows, EveryDrawnRowEndsInPlaceAfterAChangeOutOfView) {
  const std::string top = folder("Top");
  for (int i = 0; i < 6; ++i) doc(top);
  // With the folder closed that makes 71 rows, 2201 px at 31 each, far more than the 800 px window
  // can show.
  for (int i = 0; i < 70; ++i) doc();
  struct Case {
    const char* name;
    bool high_motion;
    std::function<void(RestingRows&)> change;
  };
  const Case cases[] = {
      {"a folder opened above the view while scrolled", false,
       [&](RestingRows& t) {
         // Scrolled first, so the folder and the rows it reveals lie above the view when they
         // change.
         t.scroll_to(1500);
         t.with([&](sidebar::Host& h) {
           h.expanded().insert(top);
           h.notify();
         });
       }},
      {"a folder opened above the view, sliding", true,
       [&](RestingRows& t) {
         t.scroll_to(1500);
         t.with([&](sidebar::Host& h) {
           h.expanded().insert(top);
           h.notify();
         });
       }},
      {"a row dragged down past the view's edge and dropped", true,
       [&](RestingRows& t) {
         const std::string first = t.state().motion.rows[0].entry.id;
         const gui::Bounds area = *t.w().bounds("doc-list");
         const gui::Point p = t.w().bounds("frow-" + first)->center();
         t.w().mouse_down_at(p);
         const gui::Point edge{p.x, area.bottom() - 10};
         t.w().move_mouse_to(edge);
         // The pointer is held 10 px inside the bottom edge for 1.5 s, then nudged by 1 px so that
         // a move arrives after the wait and before the drop.
         t.t_.advance_clock(1500ms);
         t.w().move_mouse_to(edge + gui::Point{0, 1});
         t.w().mouse_up_at(edge + gui::Point{0, 1});
       }},
      {"the column made wider", false,
       [&](RestingRows& t) {
         t.with([&](sidebar::Host& h) {
           h.sidebar_width() = 320;
           h.notify();
         });
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Set before the window opens, so the whole case runs with it; TearDown restores the value.
    settings::MOTION_HIGH = c.high_motion;
    // Cases share one store, so a new order left by the drag may carry over. This does no harm,
    // because places are checked against the window's own row order.
    open();
    resting_rows_test::settle(t_, w());
    c.change(*this);
    resting_rows_test::settle(t_, w());
    // Positions are one window height apart, so rows that were hidden during the change come into
    // view and are checked too.
    for (const float y : {0.f, 800.f, 1600.f}) {
      scroll_to(y);
      EXPECT_GT(expect_rows_in_place(std::string(c.name) + " at " + std::to_string(int(y))), 10);
    }
  }
}
