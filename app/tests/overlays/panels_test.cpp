// The slash menu, its size picker, the callout panel, the colour panel and the code-language
// menu, driven through their elements.
#include <gtest/gtest.h>

#include "base/localize.h"
#include "editor/overlay/slash_run.h"
#include "overlays/fixture.h"
#include "store/clock.h"
#include "support/labels.h"

namespace panels_test {

using namespace ov_test;
using ed_test::K;
using ed_test::para;

class Panels : public OverlayTest {
 protected:
  // Opens the insert menu from the handle of an empty document's first block and hovers the
  // menu's item `item` (17 the table, 18 the columns), which shows its size picker.
  void hover_insert_item(size_t item) {
    open(ed_test::doc("T", {para("")}));
    caret(top(0), 0);
    hover(top(0));
    w->click({"handle", int64_t(top(0))});
    t.run_until_parked();
    draw();
    const std::vector<size_t> rows = editor::menus::slash_results(get());
    const auto it = std::find(rows.begin(), rows.end(), item);
    ASSERT_NE(it, rows.end());
    w->move_mouse_to({"slash", int64_t(it - rows.begin())});
    t.run_until_parked();
    draw();
  }
};

TEST_F(Panels, SlashMenuOpensUpwardOnlyNearTheWindowBottom) {
  std::vector<ed_test::Block> blocks = paragraphs(10);
  blocks.push_back(para(""));
  open(ed_test::doc("T", std::move(blocks)), {900, 1200});
  const BlockId last = core().document().blocks.back().id;
  caret(last, 0);
  type("/");
  type("h1");  // one short row, so the window margin never moves the menu
  draw();
  ASSERT_TRUE(get().menus().slash().has_value());
  const auto& lay = get().geometry().layouts->at(last);
  const float line_top = lay.position_for(0).y, line_bottom = line_top + lay.line_height;
  struct Case {
    float below;  // room from the line's bottom to the window's bottom
    bool up;
  };
  for (const Case c : {Case{200, true}, Case{240, false}}) {
    SCOPED_TRACE(c.below);
    w->resize({900, line_bottom + c.below});
    t.run_until_parked();
    auto menu = el("slash-menu");
    ASSERT_TRUE(menu);
    if (c.up) EXPECT_FLOAT_EQ(menu->bottom(), line_top);
    else EXPECT_FLOAT_EQ(menu->top(), line_bottom);
  }
}

TEST_F(Panels, LongListsStopAt349PixelsWithAThumb) {
  open(ed_test::doc("T", {para("")}));
  caret(top(0), 0);
  hover(top(0));
  w->click({"handle", int64_t(top(0))});
  t.run_until_parked();
  ASSERT_TRUE(get().menus().menu() && get().menus().menu()->is(Menu::Kind::Insert));
  draw();
  EXPECT_FLOAT_EQ(el("slash-list")->size.h, 349);
  EXPECT_TRUE(shown("slash-thumb"));

  // A typed query with one match is a single short row and no thumb.
  update([&](Editor& e, Editor::Cx& cx) {
    e.menus().close_menu();
    cx.notify();
  });
  type("/");
  type("h1");
  draw();
  ASSERT_TRUE(shown("slash-menu"));
  EXPECT_LT(el("slash-list")->size.h, 349);
  EXPECT_FALSE(shown("slash-thumb"));
}

// A wheel over the slash menu scrolls its list; at the list's end the menu keeps the wheel, so
// the page does not scroll away under it and carry the menu along.
TEST_F(Panels, TheSlashMenuKeepsTheWheelAtItsEnds) {
  std::vector<ed_test::Block> blocks;
  for (int i = 0; i < 80; ++i) blocks.push_back(para(i == 3 ? "" : "p" + std::to_string(i)));
  open(ed_test::doc("T", std::move(blocks)));
  // The insert menu of an empty paragraph's handle: the slash menu with every item.
  caret(top(3), 0);
  hover(top(3));
  w->click({"handle", int64_t(top(3))});
  t.run_until_parked();
  ASSERT_TRUE(get().menus().menu() && get().menus().menu()->is(Menu::Kind::Insert));
  draw();
  ASSERT_TRUE(shown("slash-thumb")) << "a list that scrolls";
  const gui::ListOffset page = get().geometry().list.logical_scroll_top();
  const float menu_top = el("slash-menu")->top();
  struct Step {
    const char* name;
    float dy;
  } steps[] = {{"down to the end", -2000}, {"past the end", -400}, {"back to the top", 2000}, {"past the top", 400}};
  for (const Step& s : steps) {
    SCOPED_TRACE(s.name);
    w->scroll_wheel("slash-list", gui::Pixels{gui::Point{0, s.dy}});
    t.run_until_parked();
    draw();
    EXPECT_EQ(get().geometry().list.logical_scroll_top(), page);
    ASSERT_TRUE(shown("slash-menu"));
    EXPECT_FLOAT_EQ(el("slash-menu")->top(), menu_top);
  }
}

TEST_F(Panels, TablePickerOfTheInsertMenuReadsColumnsByRowsAndInsertsThatTable) {
  ASSERT_NO_FATAL_FAILURE(hover_insert_item(17));
  ASSERT_TRUE(shown("size-picker"));
  w->move_mouse_to({"size-cell", 2 * 9 + 3});  // row 3, column 4
  t.run_until_parked();
  draw();
  const auto texts = w->texts(gui::ElementId("size-picker"));
  EXPECT_NE(std::find(texts.begin(), texts.end(), "4 x 3"), texts.end());
  w->click({"size-cell", 2 * 9 + 3});
  t.run_until_parked();
  const model::Table* table = nullptr;
  for (const auto& b : core().document().blocks)
    if (auto* tb = b.kind.get_if<model::BlockKind::Table>()) table = tb;
  ASSERT_TRUE(table);
  EXPECT_EQ(table->row_count(), 3u);
  EXPECT_EQ(table->col_count(), 4u);
}

TEST_F(Panels, SizePickerTitlesStayOnOneLineAboveTheGrid) {
  struct Case {
    bool english;
    size_t item;  // the slash row: 17 the table, 18 the columns
    const char* title;
  };
  const Case cases[] = {{true, 18, "Choose number of columns"},
                        {false, 18, "选择栏数"},
                        {true, 17, "Insert a rich text table"},
                        {false, 17, "插入支持富文本的表格"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.title);
    settings::ENGLISH.store(c.english);
    ASSERT_NO_FATAL_FAILURE(hover_insert_item(c.item));
    ASSERT_TRUE(shown("size-picker"));
    EXPECT_TRUE(test_labels::fits(*w, "size-picker-title", c.title));
    EXPECT_LE(el("size-picker-title")->bottom(), el("size-grid")->top());
    EXPECT_LE(el("size-picker-title")->right(), el("size-picker")->right());
  }
  settings::ENGLISH.store(false);
}

// The callout's colour panel opens under its bar, or above it when the window has no room below.
TEST_F(Panels, CalloutPanelOpensAboveItsBarNearTheWindowsBottom) {
  K::Callout look;
  look.emoji = "💡";
  for (bool low : {false, true}) {
    SCOPED_TRACE(low ? "near the bottom" : "near the top");
    std::vector<ed_test::Block> blocks;
    for (int i = 0; i < (low ? 40 : 1); ++i) blocks.push_back(para("p" + std::to_string(i)));
    blocks.push_back(ed_test::of(K{look}, "", {para("inside")}));
    open(ed_test::doc("T", std::move(blocks)), {900, 640});
    const BlockId callout = top(low ? 40 : 1);
    caret(block(callout)->children.at(0).id, 0);
    act([](Editor& e, gui::Window& win, Editor::Cx& cx) { e.changed(win, cx); });
    draw();
    draw();
    open_menu(Menu::Kind::Callout, callout);
    ASSERT_TRUE(shown("callout-panel"));
    const gui::Bounds bar = *el("callout-bar"), panel = *el("callout-panel");
    EXPECT_LE(panel.bottom(), 640.f) << "never cut off by the window's edge";
    if (low) {
      EXPECT_LE(panel.bottom(), bar.top());
    } else {
      EXPECT_GE(panel.top(), bar.bottom());
    }
  }
}

TEST_F(Panels, CalloutPanelChangesOnlyItsCalloutAndRemembersTheLook) {
  K::Callout look;
  look.emoji = "💡";
  look.bg = "light-blue";
  look.border = "blue";
  look.text_color = "red";
  open(ed_test::doc("T", {ed_test::of(K{look}, "", {para("inside")})}));
  open_menu(Menu::Kind::Callout, top(0));
  ASSERT_TRUE(shown("callout-panel"));
  auto kind = [&] { return *block(top(0))->kind.get_if<K::Callout>(); };

  w->click({"cg", 10});  // "medium-red", not canonicalised
  t.run_until_parked();
  EXPECT_EQ(kind().bg, "medium-red");
  EXPECT_TRUE(shown("callout-panel")) << "a choice keeps the panel open";

  // "随机" draws the hue from the id source: fill "light-" + hue, border the hue, text kept.
  store::set_id_source([] { return std::string("00000000-0000-0000-0000-000000000001"); });
  w->click("callout-random");
  t.run_until_parked();
  store::set_id_source({});
  EXPECT_EQ(kind().bg, "light-red");
  EXPECT_EQ(kind().border, "red");
  EXPECT_EQ(kind().text_color, "red");

  w->click("callout-reset");
  t.run_until_parked();
  EXPECT_EQ(kind().bg, "light-orange");
  EXPECT_EQ(kind().border, "orange");
  EXPECT_EQ(kind().text_color, std::nullopt);
  EXPECT_EQ(kind().emoji, "💡");
  const K next = get().new_callout_kind();
  EXPECT_EQ(next.get_if<K::Callout>()->bg, "light-orange");
  EXPECT_EQ(next.get_if<K::Callout>()->border, "orange");
}

// The pointer over a callout's text hovers the paragraph inside it; the bar still belongs to
// the callout (the innermost one around the hovered block), and to no block outside one.
TEST_F(Panels, CalloutBarShowsOverTheCalloutsOwnText) {
  K::Callout look;
  look.emoji = "💡";
  K::Callout inner_look = look;
  open(ed_test::doc("T", {para("before"), ed_test::of(K{look}, "", {para("inside"), ed_test::of(K{inner_look}, "", {para("deep")})})}));
  const BlockId outer = top(1);
  const model::Block& o = *block(outer);
  const BlockId inside = o.children[0].id, inner = o.children[1].id, deep = o.children[1].children[0].id;
  const struct {
    BlockId hovered;
    std::optional<BlockId> bar_of;
  } cases[] = {{top(0), std::nullopt}, {outer, outer}, {inside, outer}, {deep, inner}};
  for (const auto& c : cases) {
    hover(c.hovered);
    ASSERT_EQ(shown("callout-bar"), c.bar_of.has_value()) << c.hovered;
    if (!c.bar_of) continue;
    const auto bar = el("callout-bar");
    ASSERT_TRUE(bar);
    auto box = get().geometry().block_bounds->find(*c.bar_of);
    ASSERT_NE(box, get().geometry().block_bounds->end());
    EXPECT_NEAR(bar->center().x, box->second.center().x, 2.f) << c.hovered;
  }
}

TEST_F(Panels, BlockColourSubmenuColoursTheBlockAndKeepsTheLastBackground) {
  open(ed_test::doc("T", {para("one"), para("two")}));
  const auto last_before = get().last_colors();
  open_menu(Menu::Kind::Block, top(1), Menu::COLOR);
  ASSERT_TRUE(shown("color-panel"));
  w->click({"bc", 2});  // "light-red"
  t.run_until_parked();
  EXPECT_EQ(block(top(1))->bg(), "light-red");
  EXPECT_EQ(block(top(0))->bg(), std::nullopt);
  EXPECT_EQ(get().last_colors().second, last_before.second);
}

TEST_F(Panels, LanguageMenuListsEveryLanguageAndPicksOne) {
  open(ed_test::doc("T", {ed_test::code("x")}));
  act([&](Editor& e, gui::Window& win, Editor::Cx& cx) { editor::menus::open_lang_menu(e, top(0), win, cx); });
  draw();
  ASSERT_TRUE(shown("lang-menu"));
  EXPECT_TRUE(shown({"lang", 70}));
  EXPECT_FALSE(shown({"lang", 71}));
  const auto first = w->texts(gui::ElementId("lang", 0));
  ASSERT_FALSE(first.empty());
  EXPECT_EQ(first.front(), "Plain Text");
  w->click({"lang", 1});
  t.run_until_parked();
  EXPECT_NE(block(top(0))->kind.get_if<K::Code>()->lang, "Plain Text");
  EXPECT_FALSE(shown("lang-menu"));
}

}  // namespace panels_test
