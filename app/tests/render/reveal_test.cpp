// Reveal: the caret kept 40 px inside the viewport, a block brought 24 px below its top,
// a find hit moved to the middle, and far targets reached through their row first.
#include <gtest/gtest.h>

#include <chrono>

#include "render/fixture.h"

namespace reveal_test {

using ed_test::Editor;
using editor::render::Reveal;
using namespace std::chrono_literals;

class PageReveal : public render_test::PageTest {
 protected:
  // The frames that the reveal asks for.
  void frames() { t.advance_clock(100ms); }
  float caret_top() {
    const auto& layouts = *get().geometry().layouts;
    const auto& c = core();
    return layouts.at(*c.selection().head.block).position_for(c.selection().head.offset).y - viewport().top();
  }
  void reveal(Reveal r) {
    update([&](Editor& e, Editor::Cx& cx) {
      e.page_writer().reveal = r;
      cx.notify();
    });
  }
};

TEST_F(PageReveal, ATallCaretLineKeepsItsTopFortyPixelsBelowTheTop) {
  // A 100 px viewport: every line is taller than the viewport minus 80 px.
  open(ed_test::doc("T", paragraphs(30)), {900, 100});
  caret(top(20), 1);
  act([](Editor& e, gui::Window& win, Editor::Cx& cx) { e.changed(win, cx); });
  frames();
  EXPECT_FLOAT_EQ(caret_top(), 40);
}

TEST_F(PageReveal, ACaretInsideTheMarginsStaysAndOneBelowComesUpJustEnough) {
  open(ed_test::doc("T", paragraphs(30)), {900, 700});
  caret(top(3), 1);
  act([](Editor& e, gui::Window& win, Editor::Cx& cx) { e.changed(win, cx); });
  frames();
  float before = caret_top();
  EXPECT_GT(before, 40);
  EXPECT_EQ(top_row(), (gui::ListOffset{0, 0}));
  EXPECT_FALSE(get().geometry().reveal);

  caret(top(29), 1);
  act([](Editor& e, gui::Window& win, Editor::Cx& cx) { e.changed(win, cx); });
  frames();
  EXPECT_FLOAT_EQ(caret_top() + get().geometry().layouts->at(top(29)).line_height, viewport().size.h - 40);
}

TEST_F(PageReveal, AFarHeadingFirstJumpsToItsRowThenSitsBelowTheTop) {
  auto blocks = paragraphs(100);
  blocks[80] = ed_test::heading(2, "far away");
  open(ed_test::doc("T", std::move(blocks)), {900, 400});
  model::BlockId h = top(80);
  ASSERT_FALSE(bounds_of(h)) << "not laid out before the jump";
  reveal(Reveal{Reveal::Kind::Block, false, h, 0, 0});
  frames();
  ASSERT_TRUE(bounds_of(h));
  EXPECT_FLOAT_EQ(bounds_of(h)->top() - viewport().top(), 24);
  EXPECT_FALSE(get().geometry().reveal);
}

TEST_F(PageReveal, AFindHitNearTheTopMovesToTheMiddle) {
  open(ed_test::doc("T", paragraphs(60)), {900, 600});
  update([](Editor& e, Editor::Cx& cx) {
    e.page_writer().list.scroll_to({20, 0});
    cx.notify();
  });
  // The hit whose line lies about 100 px below the top.
  model::BlockId hit = 0;
  for (size_t i = 0; i < 60 && !hit; ++i)
    if (auto b = bounds_of(top(i)); b && b->top() - viewport().top() > 90) hit = top(i);
  ASSERT_NE(hit, 0u);
  reveal(Reveal{Reveal::Kind::FindHit, false, hit, 1, 0});
  frames();
  const auto& layout = get().geometry().layouts->at(hit);
  EXPECT_FLOAT_EQ(layout.position_for(1).y - viewport().top(), viewport().size.h / 2);

  // A hit in the middle stays.
  reveal(Reveal{Reveal::Kind::FindHit, false, hit, 1, 0});
  frames();
  EXPECT_FLOAT_EQ(get().geometry().layouts->at(hit).position_for(1).y - viewport().top(), viewport().size.h / 2);
}

TEST_F(PageReveal, MissingTargetsEndTheRequest) {
  open(ed_test::doc("T", paragraphs(5)));
  reveal(Reveal{Reveal::Kind::Block, false, 987654321, 0, 0});
  frames();
  EXPECT_FALSE(get().geometry().reveal) << "a block that does not exist has no row";
  EXPECT_EQ(top_row(), (gui::ListOffset{0, 0}));
}

}  // namespace reveal_test
