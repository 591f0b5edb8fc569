// Code blocks on the page: line numbers, the wrap and copy chips, folding.
#include <gtest/gtest.h>

#include "editor/render/code.h"
#include "render/fixture.h"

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
    settings::TOVIK.store(tv);
    open(ed_test::doc("C", {ed_test::para("before"), ed_test::code("x = 1\ny = 2")}));
    const model::BlockId id = top(1);
    caret(id, 2);
    w->draw();
    w->mouse_down(gui::ElementId("code-fold", int64_t(id)));
    t.run_until_parked();
    EXPECT_TRUE(get().folded_code.count(id));
    EXPECT_TRUE(core().block_sel.has_value());
    EXPECT_FALSE(w->exists(gui::ElementId("code-gutter", int64_t(id))));
    EXPECT_FALSE(w->exists(gui::ElementId("code-wrap", int64_t(id))));
    EXPECT_TRUE(w->exists(gui::ElementId("code-copy", int64_t(id))));
    auto frame = bounds_of(id);
    ASSERT_TRUE(frame);
    EXPECT_FLOAT_EQ(frame->size.h, (tv ? 38.f : 36.f) + 2);  // the spacer inside a 1 px border
    w->mouse_down(gui::ElementId("code-fold", int64_t(id)));
    t.run_until_parked();
    EXPECT_FALSE(get().folded_code.count(id));
    EXPECT_TRUE(w->exists(gui::ElementId("code-gutter", int64_t(id))));
  }
}

}  // namespace code_test
