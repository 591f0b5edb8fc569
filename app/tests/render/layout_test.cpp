// Page geometry: margins, content width and outline placement for viewport widths, page
// widths and outline states, and the page of a real editor window.
#include <gtest/gtest.h>

#include "render/fixture.h"
#include "editor/render/page.h"
#include "engine/test_access.h"

namespace layout_test {

using render_test::PageLayout;

using editor::render::OutlineMode;
using editor::render::page_layout;

// A page of nullopt means full width. In every row the width is the viewport less both margins,
// and a docked outline lies inside the left margin: left is 66 plus outline_width, as in 66 +
// 236.5 = 302.5.
struct Case {
  const char* what;
  float viewport;
  std::optional<float> page;
  bool has_outline, open;
  OutlineMode mode;
  float left, right, width, outline_width;
};

TEST(PageLayout, MarginsAndOutlinePlacement) {
  // A docked outline gives way before the text does. At 850 px a 236.5 px outline would leave
  // 481.5 px of content, so it shrinks to 198 and the content keeps 520. At 796 px it is down to
  // 144, and one pixel less makes it float over the page. With room to spare it grows instead: at
  // 1600 px the centred margin is 440, which leaves the outline 374.
  const Case cases[] = {
      {"no outline, standard width", 1000, 720, false, false, OutlineMode::None, 140, 140, 720, 0},
      {"narrow viewport keeps 66 px", 600, 720, false, false, OutlineMode::None, 66, 66, 468, 0},
      {"full width without outline", 1000, std::nullopt, false, false, OutlineMode::None, 66, 66, 868, 0},
      {"closed outline centres the page", 1000, 720, true, false, OutlineMode::Collapsed, 140, 140, 720, 0},
      {"docked, full width", 1200, std::nullopt, true, true, OutlineMode::Docked, 302.5f, 66, 831.5f, 236.5f},
      {"docked, wide page in 900 px", 900, 1020, true, true, OutlineMode::Docked, 302.5f, 66, 531.5f, 236.5f},
      {"docked, 850 px keeps 520 content", 850, 720, true, true, OutlineMode::Docked, 264, 66, 520, 198},
      {"docked, room to centre", 1600, 720, true, true, OutlineMode::Docked, 440, 440, 720, 374},
      {"open below 796 px floats", 790, 720, true, true, OutlineMode::Floating, 66, 66, 658, 0},
      {"795 px still floats", 795, 720, true, true, OutlineMode::Floating, 66, 66, 663, 0},
      {"796 px docks", 796, 720, true, true, OutlineMode::Docked, 210, 66, 520, 144},
  };
  for (const Case& c : cases) {
    PageLayout L = page_layout(c.viewport, c.page, c.has_outline, c.open);
    EXPECT_EQ(L.outline, c.mode) << c.what;
    EXPECT_FLOAT_EQ(L.left, c.left) << c.what;
    EXPECT_FLOAT_EQ(L.right, c.right) << c.what;
    EXPECT_FLOAT_EQ(L.width, c.width) << c.what;
    // The outline's width is compared only when it is docked; the zeros in the other rows are not
    // checked.
    if (c.mode == OutlineMode::Docked) {
      EXPECT_FLOAT_EQ(L.outline_width, c.outline_width) << c.what;
    }
  }
}

class PageGeometry : public render_test::PageTest {};

// Checks that a real window arrives at the same numbers as the table, and that the rows are placed
// by them: (1000 - 720) / 2 = 140.
TEST_F(PageGeometry, TheEditorWindowLaysTheRowsOutWithTheMargins) {
  open(ed_test::doc("T", {ed_test::para("body")}), {1000, 600});
  const PageLayout& L = get().geometry().page_layout;
  EXPECT_FLOAT_EQ(L.left, 140);
  EXPECT_FLOAT_EQ(L.right, 140);
  EXPECT_FLOAT_EQ(L.width, 720);
  auto b = bounds_of(top(0));
  ASSERT_TRUE(b);
  EXPECT_FLOAT_EQ(b->left(), 140);
  EXPECT_FLOAT_EQ(b->size.w, 720);

  // A full-width document with a heading and the outline open docks the outline.
  update([](ed_test::Editor& e, ed_test::Editor::Cx& cx) {
    cx.notify();
    e.settings().page_width = store::PageWidth::Full;
    // Asking for the outline is not enough by itself, since the document has no heading yet.
    e.settings().outline_shown = true;
  });
  w->resize({1200, 600});
  t.run_until_parked();
  EXPECT_EQ(get().geometry().page_layout.outline, OutlineMode::None) << "no headings, no outline";
  update([](ed_test::Editor& e, ed_test::Editor::Cx& cx) {
    cx.notify();
    // This changes the block list directly, past the editing functions, so the change has to be
    // counted by hand on the next line.
    editor::core::TestAccess::blocks(e.edit()).push_back(ed_test::heading(1, "H"));
    editor::core::TestAccess::count_change(e.edit());
  });
  // The same numbers as the table's docked, full width row at 1200 px.
  EXPECT_EQ(get().geometry().page_layout, (PageLayout{OutlineMode::Docked, 236.5f, 302.5f, 66, 831.5f}));
}


// A document opened in a window lays its first frame out at that window's width, even when
// another window of another width drew last.
TEST_F(PageGeometry, AFirstFrameTakesItsOwnWindowsWidth) {
  open(ed_test::doc("Narrow", {ed_test::para("body")}), {700, 600});
  const PageLayout narrow = get().geometry().page_layout;
  // Moved out of the fixture because the next open puts its own window into w. The narrow window
  // has to stay alive to be rendered into below.
  gui::testing::TestWindow narrow_window = std::move(*w);
  open(ed_test::doc("Wide", {ed_test::para("body")}), {1400, 600});
  // If both windows had the same layout, the last check would pass whichever window the width came
  // from. At 700 px the content is 700 - 2 * 66 = 568, at 1400 px it is 720.
  ASSERT_NE(get().geometry().page_layout, narrow);

  // A second document in the narrow window, rendered before its list was ever laid out.
  gui::Entity<ed_test::Editor> second = t.app().new_entity<ed_test::Editor>([&](ed_test::Editor::Cx& cx) {
    return ed_test::Editor(ed_test::doc("Next", {ed_test::para("body")}), store::PageWidth::Standard,
                           editor::render::all_features(), narrow_window.window(), cx);
  });
  // Renders by a direct call rather than a window draw, so the layout is read before any list of
  // this editor has a size. It has to come from the window passed in.
  second.update(t.app(), [&](ed_test::Editor& e, ed_test::Editor::Cx& cx) {
    (void)editor::render::render_editor(e, narrow_window.window(), cx);
    EXPECT_EQ(e.geometry().page_layout, narrow);
  });
}

}  // namespace layout_test
