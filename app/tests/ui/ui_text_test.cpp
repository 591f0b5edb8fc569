// Interface text elements: punctuation runs, highlights, and the cut with an ellipsis.
#include <gtest/gtest.h>

#include "text/text_system.h"
#include "ui/ui_text.h"
#include "ui_test_util.h"

namespace {

// Run lengths are in UTF-8 bytes, so one Chinese character counts 3.
std::vector<size_t> lengths(const std::vector<gui::TextRun>& runs) {
  std::vector<size_t> out;
  for (const auto& r : runs) out.push_back(r.len);
  return out;
}

TEST(UiRuns, PunctuationAloneInItsOwnFamilyAndHighlightsRecolour) {
  gui::TextStyle style;
  style.font_family = ".SystemUIFont";
  style.color = gui::rgb(0x111111);
  const gui::Hsla red = gui::rgb(0xFF0000);
  struct Case {
    const char* text;
    std::vector<ui::Range> ranges;
    std::vector<size_t> lens;
    std::vector<bool> punct;
    std::vector<bool> red;
  };
  // Each punctuation mark gets its own run, even two in a row: "a。」b" splits into 1, 3, 3 and 1
  // bytes. A highlight splits runs as well, and {1, 99} on "hello" is clamped to bytes 1 to 5.
  // Empty text has no runs, even with a highlight.
  const Case cases[] = {
      {"abc", {}, {3}, {false}, {false}},
      {"ab，cd", {}, {2, 3, 2}, {false, true, false}, {false, false, false}},
      {"a。」b", {}, {1, 3, 3, 1}, {false, true, true, false}, {false, false, false, false}},
      {"hello", {{1, 99}}, {1, 4}, {false, false}, {false, true}},
      {"ab，cd", {{0, 5}}, {2, 3, 2}, {false, true, false}, {true, true, false}},
      {"中文字", {}, {9}, {false}, {false}},
      {"", {{0, 1}}, {}, {}, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    auto runs = ui::ui_runs(c.text, style, c.ranges, red);
    EXPECT_EQ(lengths(runs), c.lens);
    // Also bounded by the expected count, so a wrong number of runs fails above instead of reading
    // past the row's vectors.
    for (size_t i = 0; i < runs.size() && i < c.lens.size(); ++i) {
      EXPECT_EQ(runs[i].font.family == "PingFang SC", c.punct[i]) << i;
      EXPECT_EQ(runs[i].color == red, c.red[i]) << i;
    }
  }
}

struct UiTextFixture : ::testing::Test {
  gui::testing::TestApp t;

  // Measures with the same runs and the size 13 that shown uses; if the two differed, the
  // half-pixel cases below would mean nothing.
  float width_of(const std::string& text) {
    gui::TextStyle style;
    style.font_size = 13;
    auto runs = ui::ui_runs(text, style, {}, style.color);
    return gui::text_system(t.app()).shape_line(text, 13, runs).width();
  }
  // The painted text of a UiText in a box of the given width.
  std::string shown(const std::string& text, float box, bool truncate) {
    auto w = ui_test::open(t, {600, 100}, [&](gui::Window&) -> gui::AnyElement {
      gui::Div d = gui::div().id("box").w(gui::px(box)).text_size(13);
      if (truncate) d = std::move(d).truncate();
      return std::move(d).child(gui::AnyElement(ui::UiText(text)));
    });
    auto texts = w.texts("box");
    // An empty result covers a box that painted no text at all.
    return texts.empty() ? "" : texts.front();
  }
};

TEST_F(UiTextFixture, CutsOnlyWhenMoreThanHalfAPixelTooNarrow) {
  const std::string text = "Settings and shortcuts";
  float full = width_of(text);
  // 0.4 px short is within the half pixel allowed for rounding, so nothing is cut.
  EXPECT_EQ(shown(text, full - 0.4f, true), text);
  std::string cut = shown(text, full - 1, true);
  EXPECT_TRUE(cut.ends_with("…")) << cut;
  // The ellipsis is 3 bytes, so a size below text + 3 proves that part of the text was removed and
  // not just the ellipsis added.
  EXPECT_LT(cut.size(), text.size() + 3);
  // Without the truncation style the text keeps its full width.
  EXPECT_EQ(shown(text, 20, false), text);
  // When not even the first character fits beside the ellipsis, only the ellipsis shows.
  EXPECT_EQ(shown(text, 3, true), "…");
}

TEST_F(UiTextFixture, ParagraphWraps) {
  auto w = ui_test::open(t, {600, 200}, [](gui::Window&) -> gui::AnyElement {
    return gui::div().id("para").w(gui::px(60)).text_size(13).line_height(20).child(
        gui::AnyElement(ui::UiPara("one two three four，five")));
  });
  auto b = w.bounds("para");
  ASSERT_TRUE(b);
  EXPECT_GE(b->size.h, 60);
}

}  // namespace
