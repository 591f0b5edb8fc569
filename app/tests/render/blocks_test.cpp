// Lists, quotes, callouts, dividers and raw elements on the page: markers and their
// numbers, presses on numbers and boxes, divider drawings, callout geometry.
#include <gtest/gtest.h>

#include "base/localize.h"
#include "editor/render/containers.h"
#include "editor/render/list_items.h"
#include "editor/render/reading.h"
#include "render/fixture.h"

namespace blocks_test {

using ed_test::Block;
using ed_test::K;
using editor::render::callout_border_width;
using editor::render::callout_emoji_top;
using editor::render::divider_rects;

Block numbered(const std::string& s, std::optional<uint32_t> seq = std::nullopt, std::vector<Block> kids = {}) {
  return ed_test::of(K::Numbered{seq}, s, std::move(kids));
}

class Blocks : public render_test::PageTest {
 protected:
  std::string marker(model::BlockId id) {
    auto t = w->texts(gui::ElementId("ordered-number", int64_t(id)));
    std::string out;
    for (auto& s : t) out += s;
    return out;
  }
  bool shown(std::string_view text) {
    for (auto& s : w->texts())
      if (s.find(text) != std::string::npos) return true;
    return false;
  }
};

TEST_F(Blocks, NumberedMarkersFollowDepthRunsAndStartNumbers) {
  // Depth 0: 1 2 3; under the first, a b c; under its first, i ii iii.
  Block d1 = numbered("c0", std::nullopt, {numbered("d0"), numbered("d1"), numbered("d2")});
  Block top = numbered("t0", std::nullopt, {std::move(d1), numbered("c1"), numbered("c2")});
  open(ed_test::doc("L", {std::move(top), numbered("t1"), numbered("t2"), ed_test::para("between"), numbered("r0"),
                          numbered("s0", 4294967295u), numbered("s1"), numbered("s2")}));
  const auto& blocks = core().document().blocks;
  const auto& c = blocks[0].children;
  const auto& d = c[0].children;
  struct Case {
    model::BlockId id;
    const char* want;
  } cases[] = {
      {blocks[0].id, "1."}, {blocks[1].id, "2."}, {blocks[2].id, "3."},  // depth 0
      {c[0].id, "a."},      {c[1].id, "b."},      {c[2].id, "c."},       // depth 1
      {d[0].id, "i."},      {d[1].id, "ii."},     {d[2].id, "iii."},     // depth 2
      {blocks[4].id, "1."},                                               // after a paragraph
      {blocks[5].id, "4294967295."}, {blocks[6].id, "4294967295."}, {blocks[7].id, "4294967295."},
  };
  for (const Case& k : cases) EXPECT_EQ(marker(k.id), k.want) << k.id;
}

TEST_F(Blocks, NumberPressOpensTheMenuOnlyWhileEditing) {
  open(ed_test::doc("L", {numbered("one"), numbered("two")}));
  const model::BlockId id = top(1);
  for (bool reading : {true, false}) {
    update([&](ed_test::Editor& e, ed_test::Editor::Cx& cx) {
      editor::reading::set_read_only(e, reading, cx);
      e.menus().close_menu();
      e.testing().toolbar_hidden = false;
    });
    w->draw();
    w->mouse_down(gui::ElementId("ordered-number", int64_t(id)));
    t.run_until_parked();
    const auto& overlay = get().menus().menu();
    if (reading) {
      EXPECT_FALSE(overlay.has_value());
    } else {
      ASSERT_TRUE(overlay.has_value());
      EXPECT_TRUE(overlay->is(editor::view::Menu::Kind::Numbering));
      EXPECT_EQ(overlay->block, id);
      EXPECT_TRUE(get().interaction().toolbar_hidden);
    }
  }
}

TEST_F(Blocks, TodoPressTicksAndUndoesButIsRefusedInReadingMode) {
  open(ed_test::doc("L", {ed_test::of(K::Checkbox{false}, "task")}));
  const model::BlockId id = top(0);
  auto done = [&] { return block(id)->kind.get_if<K::Checkbox>()->done; };

  update([&](ed_test::Editor& e, ed_test::Editor::Cx& cx) { editor::reading::set_read_only(e, true, cx); });
  w->draw();
  const size_t undo = core().undo_stack().size(), redo = core().redo_stack().size();
  w->mouse_down(gui::ElementId("todo", int64_t(id)));
  t.run_until_parked();
  EXPECT_FALSE(done());
  EXPECT_EQ(core().undo_stack().size(), undo);
  EXPECT_EQ(core().redo_stack().size(), redo);
  ASSERT_TRUE(get().toast().has_value());
  EXPECT_EQ(get().toast()->message, "当前为阅读模式，请切换为编辑模式后重试");

  update([&](ed_test::Editor& e, ed_test::Editor::Cx& cx) { editor::reading::set_read_only(e, false, cx); });
  w->draw();
  w->mouse_down(gui::ElementId("todo", int64_t(id)));
  t.run_until_parked();
  EXPECT_TRUE(done());
  keys("cmd-z");
  EXPECT_FALSE(done());
}

TEST_F(Blocks, ContainersDrawTheirChildrenAndRawElementsTheirTag) {
  Block raw = ed_test::of(K::Raw{"mindmap", "<mindmap><b>x</b></mindmap>"});
  K::Callout callout{"💡", std::string("no-such-colour"), std::string("no-such-colour"), std::nullopt};
  for (bool english : {false, true}) {
    settings::ENGLISH.store(english);
    open(ed_test::doc("C", {ed_test::of(K::Quote{}, "", {ed_test::para("quoted")}),
                            ed_test::of(K{callout}, "", {ed_test::para("called out")}), ed_test::of(K::Divider{}),
                            raw}));
    EXPECT_TRUE(shown("quoted"));
    EXPECT_TRUE(shown("called out"));
    EXPECT_TRUE(shown("💡"));
    EXPECT_TRUE(shown(english ? "<mindmap> Editing is not supported; original content is preserved"
                              : "<mindmap> 本地版暂不支持编辑，已原样保留"));
    EXPECT_FALSE(shown("<b>x</b>"));
  }
  settings::ENGLISH.store(false);
}

TEST(BlockGeometry, DividerDrawings) {
  struct Case {
    uint8_t style;
    float width;
    std::vector<float> widths;  // of each rectangle
  } cases[] = {
      {0, 4.9f, {}},                      // dotted, too narrow for one dot
      {0, 12, {1.5f, 1.5f}},              // dotted: floor(12 / 5) dots of the thickness
      {1, 50, {50}},                      // solid
      {2, 13, {6, 3}},                    // dashed
      {2, 20, {6, 6}},
  };
  for (const Case& c : cases) {
    auto rects = divider_rects(c.style, gui::Bounds{{10, 100}, {c.width, 20}}, 1.5f);
    ASSERT_EQ(rects.size(), c.widths.size()) << int(c.style) << " " << c.width;
    for (size_t i = 0; i < rects.size(); ++i) {
      EXPECT_FLOAT_EQ(rects[i].size.w, c.widths[i]);
      EXPECT_FLOAT_EQ(rects[i].origin.y + rects[i].size.h / 2, 110);  // on the centre line
    }
  }
  // Dots are centred: 2 dots span 5 + 1.5 in a 12 px box starting at 10.
  auto dots = divider_rects(0, gui::Bounds{{10, 0}, {12, 20}}, 1.5f);
  EXPECT_FLOAT_EQ(dots[0].origin.x, 10 + (12 - 6.5f) / 2);
}

TEST(BlockGeometry, CalloutBorderAndEmojiMargin) {
  for (auto [n, want] : std::vector<std::pair<float, float>>{{-1, 0}, {0.4f, 0}, {0.5f, 1}, {1, 1}, {1.6f, 2}, {7, 2}})
    EXPECT_EQ(callout_border_width(n), want) << n;
  auto with_first = [](Block first) { return ed_test::of(K{K::Callout{}}, "", {std::move(first)}); };
  struct Case {
    Block first;
    float top;
  } cases[] = {
      {ed_test::heading(1, "h"), 6}, {ed_test::heading(2, "h"), 3}, {ed_test::heading(3, "h"), 2},
      {ed_test::heading(4, "h"), 0}, {ed_test::heading(5, "h"), 1}, {ed_test::para("p"), 1},
  };
  for (Case& c : cases) EXPECT_EQ(callout_emoji_top(with_first(c.first)), c.top);
  EXPECT_EQ(callout_emoji_top(ed_test::of(K{K::Callout{}})), 1);
}

TEST(BlockGeometry, TickSide) {
  for (auto [box, tick] : std::vector<std::pair<float, float>>{{17, 13}, {20, 15}, {16, 12}})
    EXPECT_EQ(editor::render::tick_size(box), tick) << box;
}

}  // namespace blocks_test
