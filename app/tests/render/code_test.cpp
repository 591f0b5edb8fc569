// Code blocks on the page: line numbers, the wrap and copy chips, folding.
#include <gtest/gtest.h>

#include "editor/render/code.h"
#include "render/fixture.h"
#include "themes/look.h"

namespace code_test {

using ed_test::K;

TEST(CodeGutter, RowsPerLine) {
  const std::vector<size_t> tall = {3, 0, 2, 9};
  struct Case {
    const char* text;
    bool wrap;
    const std::vector<size_t>* stored;
    std::vector<size_t> want;
  } cases[] = {
      {"", false, nullptr, {1}},
      {"a\nb\n", false, nullptr, {1, 1, 1}},
      {"a\nb\nc", false, &tall, {1, 1, 1}},  // no wrap: one row whatever was stored
      {"a\nb\nc", true, &tall, {3, 1, 2}},   // a stored 0 counts as 1; extra entries ignored
      {"a\nb\nc\nd\ne", true, &tall, {3, 1, 2, 9, 1}},
  };
  for (const Case& c : cases) EXPECT_EQ(editor::render::gutter_rows(c.text, c.wrap, c.stored), c.want) << c.text;
}

class CodeBlock : public render_test::PageTest {
 protected:
  bool shown(std::string_view text) {
    for (auto& s : w->texts())
      if (s == text) return true;
    return false;
  }
};

TEST_F(CodeBlock, NumbersWrapChipAndCopyChip) {
  open(ed_test::doc("C", {ed_test::of(K::Code{false, std::nullopt, "Rust"}, "fn main() {\n}\n")}));
  const model::BlockId id = top(0);
  EXPECT_EQ(w->texts(gui::ElementId("code-gutter", int64_t(id))), (std::vector<std::string>{"1", "2", "3"}));

  EXPECT_TRUE(shown("自动换行"));
  w->mouse_down(gui::ElementId("code-wrap", int64_t(id)));
  t.run_until_parked();
  EXPECT_TRUE(block(id)->kind.get_if<K::Code>()->wrap);
  w->draw();
  EXPECT_TRUE(shown("取消换行"));
  keys("cmd-z");
  EXPECT_FALSE(block(id)->kind.get_if<K::Code>()->wrap);
  w->draw();
  EXPECT_TRUE(shown("自动换行"));

  w->mouse_down(gui::ElementId("code-copy", int64_t(id)));
  t.run_until_parked();
  auto item = t.app().read_from_clipboard();
  ASSERT_TRUE(item);
  EXPECT_EQ(item->text(), "fn main() {\n}\n");
}

TEST_F(CodeBlock, FoldingTheCaretsBlockSelectsItAndHidesTheCode) {
  for (bool tv : {false, true}) {
    themes::TOVIK.store(tv);
    open(ed_test::doc("C", {ed_test::para("before"), ed_test::code("x = 1\ny = 2")}));
    const model::BlockId id = top(1);
    caret(id, 2);
    w->draw();
    w->mouse_down(gui::ElementId("code-fold", int64_t(id)));
    t.run_until_parked();
    EXPECT_TRUE(get().geometry().folded_code.count(id));
    EXPECT_TRUE(core().selection().block_sel.has_value());
    EXPECT_FALSE(w->exists(gui::ElementId("code-gutter", int64_t(id))));
    EXPECT_FALSE(w->exists(gui::ElementId("code-wrap", int64_t(id))));
    EXPECT_TRUE(w->exists(gui::ElementId("code-copy", int64_t(id))));
    auto frame = bounds_of(id);
    ASSERT_TRUE(frame);
    EXPECT_FLOAT_EQ(frame->size.h, (tv ? 38.f : 36.f) + 2);  // the spacer inside a 1 px border
    w->mouse_down(gui::ElementId("code-fold", int64_t(id)));
    t.run_until_parked();
    EXPECT_FALSE(get().geometry().folded_code.count(id));
    EXPECT_TRUE(w->exists(gui::ElementId("code-gutter", int64_t(id))));
  }
}

// An unwrapped line wider than the page: the code text scrolls sideways so that what is typed
// at its end shows, comes back with the caret, and follows a sideways or shifted wheel, while a
// plain wheel still scrolls the page.
TEST_F(CodeBlock, UnwrappedCodeKeepsTheCaretInViewAndScrollsSideways) {
  std::vector<ed_test::Block> blocks{ed_test::para("before"), ed_test::code("short\n" + std::string(200, 'x'))};
  for (int i = 0; i < 40; ++i) blocks.push_back(ed_test::para("p" + std::to_string(i)));
  open(ed_test::doc("C", std::move(blocks)));
  const model::BlockId id = top(1);
  const gui::ElementId clip{"code-scroll", int64_t(id)};
  auto x_at = [&](size_t offset) { return get().geometry().layouts->at(id).position_for(offset).x; };
  auto code_box = [&] { return *bounds_of(id); };
  caret(id, 0);
  w->draw();
  keys("down end");
  type("yz");
  w->draw();
  const size_t end = core().selection().head.offset;
  ASSERT_EQ(end, 208u);
  // The caret and the letters before it show inside the code box, past the first letter.
  EXPECT_LT(x_at(end), code_box().right());
  EXPECT_GT(x_at(end), code_box().left());
  EXPECT_LT(x_at(0), code_box().left());

  // Back at the line's start the text lies where it began.
  keys("home");
  w->draw();
  ASSERT_TRUE(w->bounds(clip));
  const float start = x_at(0);
  EXPECT_GE(start, w->bounds(clip)->left());

  struct Wheel {
    const char* name;
    std::variant<gui::Pixels, gui::Lines> delta;
    gui::Modifiers mods;
    float sideways;  // the code text's move to the right
    bool page;       // the page scrolls instead
  };
  const Wheel wheels[] = {
      {"shifted wheel", gui::Lines{0, -3}, gui::Modifiers{.shift = true}, -60, false},
      {"sideways trackpad", gui::Pixels{{-40, 0}}, {}, -40, false},
      {"plain wheel", gui::Lines{0, -3}, {}, 0, true},
  };
  for (const Wheel& wh : wheels) {
    const float before = x_at(0), page_before = get().geometry().list.metrics().offset;
    w->scroll_wheel(clip, wh.delta, wh.mods);
    w->draw();
    EXPECT_FLOAT_EQ(x_at(0) - before, wh.sideways) << wh.name;
    EXPECT_EQ(get().geometry().list.metrics().offset != page_before, wh.page) << wh.name;
  }
}

}  // namespace code_test
