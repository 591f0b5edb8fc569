// The column: its parts and sizes, sections, and resizing.
#include <fstream>

#include "fixture.h"

namespace {

using ColumnLayout = SidebarWindow;

// The cases fit one rule: the stored width is cut to the viewport less 540 and to at most 800,
// then raised to at least 240. So 1200 leaves 660 and 1500 would leave 960 but stops at 800, while
// 700 leaves 160 and the lower limit of 240 wins.
TEST(ColumnWidth, KeptBetween240AndTheWindowsShare) {
  struct Case {
    float stored, viewport, width;
  };
  const Case cases[] = {
      {280, 1200, 280}, {900, 1200, 660}, {100, 1200, 240}, {500, 700, 240},
      {500, 780, 240},  {2000, 1500, 800}, {700, 1340, 700},
  };
  for (const Case& c : cases) EXPECT_EQ(sidebar::column_width(c.stored, c.viewport), c.width) << c.stored << " in " << c.viewport;
}

TEST_F(ColumnLayout, PartsAndSizes) {
  doc();
  open();
  // A part that is not drawn fails its check here and yields empty bounds, so the later checks
  // still run.
  auto b = [&](const char* id) {
    auto r = w().bounds(id);
    EXPECT_TRUE(r) << id;
    return r.value_or(gui::Bounds{});
  };
  EXPECT_EQ(b("sidebar").size.w, 280);
  EXPECT_EQ(b("collapse-sidebar").size, (gui::Size{28, 28}));
  EXPECT_EQ(b("nav-home").size.h, 30);
  EXPECT_TRUE(w().exists("section-title-1-false"));
  EXPECT_TRUE(w().exists("ft-settings"));
  // Neither pinned nor outside entries: no spacers, no other sections.
  EXPECT_FALSE(w().exists("spacer-0"));
  EXPECT_FALSE(w().exists("spacer-2"));
  EXPECT_FALSE(w().exists("section-0"));
  EXPECT_FALSE(w().exists("section-2"));
  // The handle straddles the column's right edge.
  EXPECT_EQ(b("sidebar-resize").origin.x, 274);
  // With the column's edge at 280, the handle spans 274 to 289: 6 px inside and 9 px outside.
  EXPECT_EQ(b("sidebar-resize").size.w, 15);

  w().click("collapse-sidebar");
  EXPECT_FALSE(w().exists("sidebar"));
  EXPECT_FALSE(w().exists("sidebar-resize"));
}

// A long tree shows a thumb at the list's right edge, sized by the share in view and moved by
// scrolling; a short one shows none.
TEST_F(ColumnLayout, ALongTreeShowsAScrollbarThumb) {
  // The thumb is found by its shape among the painted quads: at most 6 px wide, at least 32 px
  // high, within 12 px of the list's right edge. It reads the last painted scene, so draw() has to
  // come first.
  auto thumbs = [&] {
    const gui::Bounds list = *w().bounds("doc-list");
    std::vector<gui::Bounds> out;
    for (const auto& item : w().window().scene().items)
      if (const auto* q = std::get_if<gui::Quad>(&item.prim))
        if (q->bounds.right() <= list.right() && q->bounds.left() >= list.right() - 12 && q->bounds.size.h >= 32 &&
            q->bounds.size.w <= 6)
          out.push_back(q->bounds);
    return out;
  };
  doc();
  open();
  w().draw();
  EXPECT_TRUE(thumbs().empty()) << "one row fits";
  for (int i = 0; i < 200; ++i) doc(std::nullopt, "row " + std::to_string(i));
  open();
  w().draw();
  const std::vector<gui::Bounds> before = thumbs();
  ASSERT_EQ(before.size(), 1u);
  EXPECT_LT(before[0].size.h, w().bounds("doc-list")->size.h / 2);
  w().scroll_wheel("doc-list", gui::Pixels{gui::Point{0, -600}});
  w().draw();
  const std::vector<gui::Bounds> after = thumbs();
  ASSERT_EQ(after.size(), 1u);
  EXPECT_GT(after[0].top(), before[0].top());
}

TEST_F(ColumnLayout, PinnedSectionKeepsItsSpacerWhenCollapsed) {
  const std::string id = doc();
  (void)store_->set_pinned(id, true);
  open();
  EXPECT_TRUE(w().exists("pinned-" + id));
  EXPECT_EQ(w().bounds("spacer-0")->size.h, 10);
  // The last part of the title's id is the collapsed state, so the id itself changes with the
  // click.
  w().click("section-title-0-false");
  EXPECT_TRUE(w().exists("section-title-0-true"));
  EXPECT_FALSE(w().exists("pinned-" + id));
  EXPECT_TRUE(w().exists("spacer-0"));
}

TEST_F(ColumnLayout, ResizeReleasedOutsideEndsAtTheNextMoveAndIsStored) {
  doc();
  open();
  const gui::Point handle = w().bounds("sidebar-resize")->center();
  w().mouse_down_at(handle);
  EXPECT_TRUE(state().sidebar_resizing);
  w().move_mouse_to({400, 300});
  // The width follows the pointer's x, not the distance dragged: the press was at 281.5, and
  // adding the distance to 280 would give 398.5.
  EXPECT_EQ(w().bounds("sidebar")->size.w, 400);
  w().move_mouse_to({1190, 300});  // beyond the window's share
  EXPECT_EQ(w().bounds("sidebar")->size.w, 660);
  // The release happens where the window does not see it: the next move without a button ends it.
  w().window().dispatch_input(gui::MouseMoveEvent{{500, 300}, std::nullopt, {}});
  t_.run_until_parked();
  EXPECT_FALSE(state().sidebar_resizing);
  // The move that ends the resize does not count as a resize itself: 660 is stored, not the 500 it
  // points at.
  EXPECT_EQ(store_->settings().sidebar_width, std::optional<float>(660));
  // Read back from disk, since the store's own copy would not show that the file was written.
  std::ifstream in(root_ / "settings.json");
  std::string text((std::istreambuf_iterator<char>(in)), {});
  EXPECT_NE(text.find("\"sidebar_width\""), std::string::npos);
}

TEST_F(ColumnLayout, StoredWidthBelowTheRangeIsBroughtInOnPress) {
  store::Settings s = store_->settings();
  s.sidebar_width = 100;
  ASSERT_TRUE(store_->save_settings(s));
  open();
  EXPECT_EQ(w().bounds("sidebar")->size.w, 240);
  // Only the drawn width is limited at first; the state keeps the stored 100 until the handle is
  // pressed.
  EXPECT_EQ(state().sidebar_width, 100);
  w().mouse_down("sidebar-resize");
  EXPECT_EQ(state().sidebar_width, 240);
}

}  // namespace
