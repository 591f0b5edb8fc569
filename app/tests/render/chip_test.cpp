// The word-count chip of a selection, in both interface languages.
#include <gtest/gtest.h>

#include <regex>

#include "base/localize.h"
#include "render/fixture.h"

namespace chip_test {

using ed_test::Editor;

class WordChip : public render_test::PageTest {
 protected:
  // The painted texts that look like the chip's.
  std::vector<std::string> chips() {
    std::vector<std::string> out;
    static const std::regex chip("[0-9]+ (字|words?)");
    for (const std::string& s : w->texts())
      if (std::regex_match(s, chip)) out.push_back(s);
    return out;
  }
  void select_blocks(model::BlockId a, model::BlockId b) {
    update([&](Editor& e, Editor::Cx& cx) {
      e.edit().set_block_sel(editor::core::BlockSel{a, b});
      cx.notify();
    });
  }
};

TEST_F(WordChip, CountsTheSelection) {
  open(ed_test::doc("T", {ed_test::para("two words"), ed_test::para("three more words"), ed_test::para(""),
                          ed_test::para("after")}));
  struct Case {
    bool english;
    std::vector<std::string> expected;
  };
  for (const Case& c : {Case{false, {"5 字"}}, Case{true, {"5 words"}}}) {
    settings::ENGLISH.store(c.english);
    select_blocks(top(0), top(2));
    EXPECT_EQ(chips(), c.expected);
  }

  // One selected word takes the singular.
  settings::ENGLISH.store(true);
  select(top(1), 0, top(1), 5);
  update([](Editor& e, Editor::Cx& cx) {
    e.edit().clear_block_sel();
    cx.notify();
  });
  EXPECT_EQ(chips(), (std::vector<std::string>{"1 word"}));

  // A collapsed caret shows none.
  caret(top(1), 2);
  update([](Editor&, Editor::Cx& cx) { cx.notify(); });
  EXPECT_TRUE(chips().empty());
  settings::ENGLISH.store(false);
}

// Beside the text column, never over it: 34 px from the edge while the margin has room for
// that, nearer the edge when it has not.
TEST_F(WordChip, StaysOutOfTheTextColumn) {
  struct Case {
    bool english;
    float window_w;
    bool moved;  // nearer the edge than 34 px
  };
  for (const Case c : {Case{false, 1200, false}, Case{true, 1200, false}, Case{false, 920, false}, Case{true, 920, true}}) {
    SCOPED_TRACE(testing::Message() << (c.english ? "English " : "Chinese ") << c.window_w);
    settings::ENGLISH.store(c.english);
    open(ed_test::doc("T", {ed_test::para("one two three four five six seven eight nine ten eleven twelve "
                                          "thirteen fourteen fifteen sixteen seventeen eighteen nineteen twenty")}),
         {c.window_w, 600});
    select(top(0), 0, top(0), 40);
    draw();
    const auto chip = w->bounds("word-chip");
    ASSERT_TRUE(chip);
    const float right = c.window_w - chip->right();
    if (c.moved) EXPECT_LT(right, 34.f);
    else EXPECT_FLOAT_EQ(right, 34.f);
    EXPECT_GE(right, 8.f);
    EXPECT_GE(chip->left(), c.window_w - get().geometry().page_layout.right) << "the column ends there";
  }
  settings::ENGLISH.store(false);
}

}  // namespace chip_test
