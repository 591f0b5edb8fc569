// The test window's image is painted over where a frame changed only: after every step on the
// real page it equals the same frame painted whole, and an edit repaints a few rows.
#include <gtest/gtest.h>

#include "raster.h"
#include "render/fixture.h"

namespace repaint_test {

class PageRepaint : public render_test::PageTest {
 protected:
  gui::Size size{900, 700};
  // Rows the window painted for its image; the image must equal a whole repaint.
  size_t check(const std::string& step) {
    QImage got = w->image();
    const size_t rows = w->window().rasterizer().painted_rows();
    gui::Rasterizer fresh;
    QImage want = fresh.render(w->window().scene(), size, 1);
    EXPECT_TRUE(got == want) << step;
    return rows;
  }
};

TEST_F(PageRepaint, EveryStepEqualsAWholeRepaintAndEditsRepaintFewRows) {
  open(ed_test::doc("T", paragraphs(80)), size);
  EXPECT_EQ(check("open"), 700u);
  EXPECT_EQ(check("no new frame"), 0u);
  caret(top(5), 1);
  check("caret placed");
  type("x");
  const size_t typed = check("typing");
  EXPECT_GT(typed, 0u);
  EXPECT_LT(typed, 350u) << "a letter repaints the rows around its line, not the page";
  keys("enter");
  check("enter");
  keys("backspace");
  check("backspace");
  type("more words to wrap the line past the page's width and onto a second row of the block");
  check("wrapping");
  select(top(6), 0, top(8), 1);
  check("selection across blocks");
  keys("ctrl-b");
  check("bold");
  w->move_mouse_to(gui::Point{400, 300});
  t.run_until_parked();
  check("hover");
  w->scroll_wheel("editor-page", gui::Pixels{gui::Point{0, -250}});
  t.run_until_parked();
  check("scroll");
  size = {800, 600};
  w->resize(size);
  t.run_until_parked();
  EXPECT_EQ(check("resize"), 600u);
}

}  // namespace repaint_test
