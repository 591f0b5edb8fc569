// Rows out of view that nothing touched keep their last drawing: after every edit the geometry
// the page recorded (text layouts, block bounds) must be what drawing every row afresh gives,
// and a row an edit touched out of view is drawn again.
#include <gtest/gtest.h>

#include <functional>
#include <map>

#include "render/fixture.h"

namespace kept_rows_test {

using ed_test::Editor;

// What one block's row recorded: its frame's bounds and, for text, where its layout stands,
// its visual rows and its lines' text.
struct Drawn {
  std::optional<gui::Bounds> bounds;
  std::optional<gui::Bounds> text;
  size_t rows = 0;
  std::vector<std::string> lines;
  bool operator==(const Drawn&) const = default;
};

class KeptRows : public render_test::PageTest {
 protected:
  // Paragraphs that wrap once or twice, so rows differ in height.
  void SetUp() override {
    PageTest::SetUp();
    std::vector<ed_test::Block> blocks;
    for (size_t i = 0; i < 240; ++i) {
      std::string s = "Paragraph " + std::to_string(i) + " with words enough to wrap";
      for (size_t k = 0; k < i % 3; ++k) s += " and then some more words that make it longer";
      blocks.push_back(ed_test::para(s));
    }
    open(ed_test::doc("Kept", std::move(blocks)));
    update([](Editor& e, Editor::Cx& cx) {
      e.scroll_page_to({100, 0});
      cx.notify();
    });
    caret_in(103, 5);
    draw();
  }
  model::BlockId block(size_t i) { return core().document().blocks.at(i).id; }
  void caret_in(size_t i, size_t offset) {
    act([&](Editor& e, gui::Window& win, Editor::Cx& cx) {
      e.edit().collapse(editor::core::Pos{e.engine().document().blocks.at(i).id, offset});
      e.changed(win, cx);
    });
  }
  std::map<model::BlockId, Drawn> drawn() {
    std::map<model::BlockId, Drawn> out;
    for (const auto& [id, b] : *get().geometry().block_bounds) out[id].bounds = b;
    for (const auto& [id, l] : *get().geometry().layouts) {
      Drawn& d = out[id];
      d.text = l.bounds;
      d.rows = l.rows.size();
      for (const auto& line : l.lines) d.lines.push_back(line.line.line.text);
    }
    return out;
  }
  // Every row of the list drawn again from nothing.
  std::map<model::BlockId, Drawn> drawn_afresh() {
    update([](Editor& e, Editor::Cx& cx) {
      e.refresh_interface();
      cx.notify();
    });
    draw();
    return drawn();
  }
};

TEST_F(KeptRows, GeometryOfKeptRowsIsWhatDrawingThemAfreshGives) {
  struct Case {
    const char* name;
    std::function<void()> edit;
  };
  const Case cases[] = {
      {"a word that wraps the paragraph once more", [this] { type(" with a word or two that make it wrap"); }},
      {"a new paragraph", [this] { keys("enter"); }},
      {"paragraphs joined", [this] {
         caret_in(104, 0);
         keys("backspace");
       }},
      {"a letter", [this] { type("x"); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const uint64_t kept = page().kept_rows;
    c.edit();
    draw();
    EXPECT_GT(page().kept_rows, kept);
    const auto after = drawn();
    EXPECT_EQ(after, drawn_afresh());
    // A block a few rows below the view is among them.
    EXPECT_TRUE(after.count(block(118)) && after.at(block(118)).text);
  }
}

TEST_F(KeptRows, AnEditOfARowOutOfViewDrawsItAgain) {
  // The paragraph lies in the rows drawn below the view; the caret goes back where it was
  // before the frame, and the new text has the old one's length (its row key stays).
  const model::BlockId below = block(116);
  ASSERT_TRUE(drawn().count(below));
  act([&](Editor& e, gui::Window& win, Editor::Cx& cx) {
    e.edit().collapse(editor::core::Pos{below, 0});
    e.edit().set_head(editor::core::Pos{below, 9});
    e.edit().insert_text("PARAGRAPH");
    e.edit().collapse(editor::core::Pos{e.engine().document().blocks.at(103).id, 5});
    e.changed(win, cx, false);
  });
  draw();
  ASSERT_TRUE(drawn().count(below));
  EXPECT_EQ(drawn().at(below).lines.front().substr(0, 12), "PARAGRAPH 11");
  EXPECT_EQ(drawn(), drawn_afresh());
}

}  // namespace kept_rows_test
