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

// In a run of numbered items the numbers end at one edge and the texts start at one, also
// where the numbers grow wider than the least box (10 and up, "l.", "viii."); a run whose
// numbers all fit the least box keeps it.
TEST_F(Blocks, NumberedRunsEndTheirNumbersAndStartTheirTextsAtOneEdge) {
  auto items = [](const std::string& name, size_t n, std::vector<Block> first_kids = {}) {
    std::vector<Block> out;
    for (size_t i = 0; i < n; ++i)
      out.push_back(numbered(name + std::to_string(i), std::nullopt, i == 0 ? std::move(first_kids) : std::vector<Block>{}));
    return out;
  };
  std::vector<Block> top = items("t", 12, items("c", 12, items("d", 9)));
  top.push_back(ed_test::para("between"));
  for (Block& b : items("s", 3)) top.push_back(std::move(b));
  open(ed_test::doc("L", std::move(top)), {900, 1400});
  draw();
  const auto& blocks = core().document().blocks;
  auto ids = [](const std::vector<Block>& list, size_t from, size_t n) {
    std::vector<model::BlockId> out;
    for (size_t i = from; i < from + n; ++i) out.push_back(list.at(i).id);
    return out;
  };
  auto text_left = [&](model::BlockId id) { return get().geometry().layouts->at(id).position_for(0).x; };
  auto number = [&](model::BlockId id) { return w->bounds(gui::ElementId("ordered-number", int64_t(id))); };
  struct Case {
    const char* what;
    std::vector<model::BlockId> run;
  };
  const Case cases[] = {
      {"decimal, 1 to 12", ids(blocks, 0, 12)},
      {"letters, a to l", ids(blocks[0].children, 0, 12)},
      {"numerals, i to ix", ids(blocks[0].children[0].children, 0, 9)},
      {"a short run", ids(blocks, 13, 3)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const auto first = number(c.run.front());
    ASSERT_TRUE(first);
    for (model::BlockId id : c.run) {
      const auto box = number(id);
      ASSERT_TRUE(box);
      EXPECT_FLOAT_EQ(box->right(), first->right()) << marker(id);
      EXPECT_FLOAT_EQ(text_left(id), text_left(c.run.front())) << marker(id);
      EXPECT_FLOAT_EQ(text_left(id) - box->right(), 6) << marker(id);
    }
    // The column is as wide as its widest number (to the next whole pixel).
    model::BlockId widest = c.run.front();
    for (model::BlockId id : c.run)
      if (number(id)->size.w > number(widest)->size.w) widest = id;
    EXPECT_GE(number(widest)->left(), bounds_of(widest)->left());
    EXPECT_LT(number(widest)->left(), bounds_of(widest)->left() + 1) << "a column no wider than its widest number";
  }
  // The short run keeps the least box: its text starts 24 px after the item's left edge.
  const model::BlockId s0 = blocks.at(13).id;
  EXPECT_FLOAT_EQ(number(s0)->size.w, 18);
  EXPECT_FLOAT_EQ(text_left(s0) - bounds_of(s0)->left(), 24);
  // The longer decimal run starts its texts further in, by what "12." needs beyond the box.
  EXPECT_GT(text_left(blocks[0].id) - bounds_of(blocks[0].id)->left(), 24);
}

// The rows of a run follow its widest number as it changes: a tenth item typed at the end
// widens the column of the nine above it, a start number of 100 on the last item widens it
// again while the rows above keep their numbers, and undoing both narrows it back.
TEST_F(Blocks, TheRowsOfARunFollowItsWidestNumber) {
  std::vector<Block> list;
  for (int i = 1; i <= 9; ++i) list.push_back(numbered("item " + std::to_string(i)));
  list.push_back(ed_test::para("after"));
  open(ed_test::doc("L", std::move(list)));
  draw();
  auto text_left = [&](size_t i) { return get().geometry().layouts->at(top(i)).position_for(0).x; };
  auto aligned = [&](size_t n) {
    for (size_t i = 1; i < n; ++i) EXPECT_FLOAT_EQ(text_left(i), text_left(0)) << i;
  };
  const float nine = text_left(0);
  caret(top(8), text_of(top(8)).size());
  keys("enter");
  type("ten");
  draw();
  ASSERT_EQ(marker(top(9)), "10.");
  const float ten = text_left(0);
  EXPECT_GT(ten, nine);
  aligned(10);

  act([&](ed_test::Editor& e, gui::Window& win, ed_test::Editor::Cx& cx) {
    e.edit().set_ordered_number(top(9), 100, false);
    e.changed(win, cx, false);
  });
  draw();
  ASSERT_EQ(marker(top(9)), "100.");
  EXPECT_GT(text_left(0), ten);
  aligned(10);

  for (int i = 0; i < 3; ++i) keys("cmd-z");
  draw();
  ASSERT_EQ(marker(top(8)), "9.");
  ASSERT_EQ(text_of(top(9)), "after");
  EXPECT_FLOAT_EQ(text_left(0), nine);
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
