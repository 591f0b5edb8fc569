// The selection toolbar: when it shows, where it goes, what a Markdown document leaves out,
// and its buttons acting on the selection.
#include <gtest/gtest.h>

#include "overlays/fixture.h"

namespace toolbar_test {

using namespace ov_test;
using ed_test::para;

class Toolbar : public OverlayTest {
 protected:
  // The window point of a text position in the last frame.
  gui::Point point(BlockId id, size_t offset) { return get().geometry().layouts->at(id).position_for(offset); }
  float line(BlockId id) { return get().geometry().layouts->at(id).line_height; }
};

TEST_F(Toolbar, ShowsOverASelectionAndNotOverOneStartingInTheTitle) {
  open(ed_test::doc("Title", {para("alpha beta gamma"), para("delta")}));
  select(std::nullopt, 1, top(0), 3);
  draw();
  EXPECT_FALSE(shown("toolbar"));

  select(top(0), 6, top(0), 10);
  draw();
  auto bar = el("toolbar");
  ASSERT_TRUE(bar);
  const gui::Bounds vis = viewport();
  EXPECT_FLOAT_EQ(bar->top(), point(top(0), 6).y - 45);
  EXPECT_FLOAT_EQ(bar->left(), std::max(point(top(0), 10).x - 212.5f, vis.left() + 8));

  // Typing hides it until the caret moves with the selection.
  type("x");
  draw();
  EXPECT_FALSE(shown("toolbar"));
  keys("shift-left");
  EXPECT_TRUE(shown("toolbar"));
}

TEST_F(Toolbar, GoesBelowTheLastLineWhenTheFirstIsNearTheTop) {
  open(ed_test::doc("T", paragraphs(40)), {900, 500});
  update([&](Editor& e, Editor::Cx& cx) {
    e.page_writer().list.scroll_to(gui::ListOffset{10, 20});
    cx.notify();
  });
  draw();
  // The first paragraph whose first line lies less than 45 px below the visible top.
  const gui::Bounds vis = viewport();
  std::optional<BlockId> near_top;
  for (const auto& b : core().document().blocks) {
    auto it = get().geometry().layouts->find(b.id);
    if (it == get().geometry().layouts->end()) continue;
    const float y = it->second.position_for(0).y;
    if (y >= vis.top() && y - 45 < vis.top()) {
      near_top = b.id;
      break;
    }
  }
  ASSERT_TRUE(near_top);
  select(*near_top, 0, *near_top, 2);
  draw();
  auto bar = el("toolbar");
  ASSERT_TRUE(bar);
  EXPECT_FLOAT_EQ(bar->top(), point(*near_top, 2).y + line(*near_top) + 5);
}

TEST_F(Toolbar, MarkdownDocumentsLeaveOutAlignmentColourAndCallout) {
  open(ed_test::doc("T", {para("alpha beta")}));
  update([&](Editor& e, Editor::Cx& cx) {
    e.settings().markdown = true;
    cx.notify();
  });
  select(top(0), 0, top(0), 5);
  update([&](Editor& e, Editor::Cx& cx) {
    Menu m;
    m.kind = Menu::Kind::TurnInto;
    e.menus().open_menu(m);
    cx.notify();
  });
  draw();
  for (const char* id : {"tb-turn", "tb-b", "tb-s", "tb-i", "tb-u", "tb-link", "tb-code", "tb-more"})
    EXPECT_TRUE(shown(id)) << id;
  EXPECT_FALSE(shown("tb-align"));
  EXPECT_FALSE(shown("tb-color"));
  size_t rows = 0;
  for (int i = 0; i < 12; ++i) rows += shown({"tt", i});
  EXPECT_EQ(rows, 11u);
  EXPECT_FALSE(shown({"tt", 11})) << "no callout row";
  // The turn list hangs below its trigger, which keeps its place without the alignment control.
  EXPECT_FLOAT_EQ(el("tb-turn-menu")->left(), el("tb-turn")->left());
}

TEST_F(Toolbar, TheTurnListShowsEveryRowOrScrollsWithAThumb) {
  struct Case {
    float window_h;
    bool all;  // every row fits, no thumb
  };
  for (const Case c : {Case{900, true}, Case{420, false}}) {
    SCOPED_TRACE(c.window_h);
    open(ed_test::doc("T", {para("alpha beta")}), {900, c.window_h});
    select(top(0), 0, top(0), 5);
    draw();
    w->click("tb-turn");
    t.run_until_parked();
    draw();
    const auto menu = el("tb-turn-menu");
    ASSERT_TRUE(menu);
    auto inside = [&](int i) {
      const auto r = el({"tt", i});
      return r && r->top() >= menu->top() && r->bottom() <= menu->bottom();
    };
    if (c.all) {
      for (int i = 0; i < 12; ++i) EXPECT_TRUE(inside(i)) << i;
      EXPECT_FALSE(shown("tb-turn-menu-thumb"));
      continue;
    }
    // Quote and callout are out of sight at first, and the thumb says so.
    EXPECT_TRUE(inside(0));
    EXPECT_FALSE(inside(11));
    const auto thumb = el("tb-turn-menu-thumb");
    ASSERT_TRUE(thumb);
    EXPECT_LT(thumb->size.h, menu->size.h - 4);
    w->scroll_wheel("tb-turn-menu-list", gui::Pixels{gui::Point{0, -400}});
    t.run_until_parked();
    draw();
    EXPECT_TRUE(inside(11));
    EXPECT_GT(el("tb-turn-menu-thumb")->top(), thumb->top());
    EXPECT_TRUE(shown("toolbar")) << "the wheel scrolls the list, not the page";
  }
}

TEST_F(Toolbar, ButtonsActOnTheSelectionAndKeepIt) {
  open(ed_test::doc("T", {para("alpha beta")}));
  select(top(0), 0, top(0), 5);
  draw();
  w->click("tb-b");
  t.run_until_parked();
  EXPECT_TRUE(get().mark_active(editor::view::MARK_BOLD));
  EXPECT_TRUE(shown("toolbar"));

  // A turn-into row closes the drop-down and turns the block.
  w->click("tb-turn");
  t.run_until_parked();
  ASSERT_TRUE(shown({"tt", 1}));
  w->click({"tt", 1});
  t.run_until_parked();
  EXPECT_EQ(block(top(0))->kind.tag(), model::BlockKind::Tag::Heading);
  EXPECT_FALSE(get().menus().menu().has_value());
}

// The more menu hands the selection as it is (untrimmed) to the library search or to the web
// search address, and closes.
TEST_F(Toolbar, MoreMenuSearchesTheLibraryOrTheWebForTheSelection) {
  open(ed_test::doc("T", {para("say a b&c")}));
  auto open_more = [&] {
    select(top(0), 3, top(0), 9);
    draw();
    w->click("tb-more");
    t.run_until_parked();
    ASSERT_TRUE(shown("tb-more-menu"));
  };
  open_more();
  events.clear();
  w->click("tm-search");
  t.run_until_parked();
  EXPECT_FALSE(shown("tb-more-menu"));
  ASSERT_EQ(events.size(), 1u);
  const auto* search = events[0].get<editor::view::EditorEvent::Search>();
  ASSERT_TRUE(search);
  EXPECT_EQ(search->text, " a b&c");

  open_more();
  auto& urls = t.platform().opened_urls_;
  urls.clear();
  w->click("tm-web");
  t.run_until_parked();
  EXPECT_FALSE(shown("tb-more-menu"));
  ASSERT_EQ(urls.size(), 1u);
  EXPECT_EQ(urls[0], "https://www.baidu.com/s?wd=%20a%20b%26c");
}

}  // namespace toolbar_test
