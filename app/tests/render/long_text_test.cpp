// A long paragraph of each kind of text, typed into on the editor page: a key shapes what lies
// near it and takes the rest of the line over from the frame before (handed back when the page
// empties its layouts), instead of putting all of the line together again.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "engine/segment.h"
#include "render/fixture.h"
#include "text/text_impl.h"

namespace long_text_test {
namespace {

using render_test::PageTest;

std::string repeated(std::initializer_list<const char*> units, size_t bytes) {
  std::string s;
  uint32_t seed = 17;
  const std::vector<const char*> u(units);
  while (s.size() < bytes) {
    seed = seed * 1103515245u + 12345u;
    s += u[(seed >> 16) % u.size()];
  }
  return s;
}

class LongText : public PageTest {};

TEST_F(LongText, AKeyShapesItsNeighbourhoodAndTakesTheRestOver) {
  struct Case {
    const char* name;
    std::string text;
  };
  const Case cases[] = {
      {"words", repeated({"log ", "entry ", "served ", "in ", "12ms, ", "queue "}, 200000)},
      {"ideographs in clauses", repeated({"长文本", "的段落", "测试中", "国", "\uFF0C", "\u3002"}, 200000)},
      {"emoji, flags and combining marks",
       repeated({"\U0001F44D\U0001F3FD", "\U0001F468\u200D\U0001F469\u200D\U0001F467\u200D\U0001F466",
                 "\U0001F1EF\U0001F1F5", "e\u0301\u0302\u0303"},
                200000)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    open(ed_test::doc("T", {ed_test::para(c.text)}));
    const model::BlockId id = top(0);
    gui::TextSystem& ts = gui::text_system(t.app());
    // A key typed at places along the line (an edit now and then moves a piece's end, and the
    // pieces after it follow for a while: the typical key is what counts here).
    std::vector<uint64_t> shaped, placed;
    size_t glyphs = 0;
    for (double at : {0.1, 0.2, 0.3, 0.4, 0.5, 0.6, 0.7, 0.8, 0.9}) {
      caret(id, editor::core::next_grapheme(text_of(id), size_t(at * double(c.text.size()))));
      type("a");
      const gui::TextSystem::Impl::Work before = ts.impl().work;
      type("b");
      const gui::TextSystem::Impl::Work after = ts.impl().work;
      shaped.push_back(after.shaped_bytes - before.shaped_bytes);
      placed.push_back(after.glyphs_placed - before.glyphs_placed);
      const editor::text::TextLayout* layout = editor::text::layout_of(*get().geometry().layouts, id);
      ASSERT_TRUE(layout);
      ASSERT_EQ(layout->lines.size(), 1u);
      glyphs = layout->lines[0].line.line.layout.glyph_count();
    }
    EXPECT_EQ(text_of(id).size(), c.text.size() + 18);
    std::sort(shaped.begin(), shaped.end());
    // A piece or two shaped and segmented.
    EXPECT_LT(shaped[shaped.size() / 2], 40000u);
    // The glyphs of the pieces kept where they lie: a key copies none, wherever it falls.
    ASSERT_GT(glyphs, 20000u);
    for (size_t i = 0; i < placed.size(); ++i) EXPECT_EQ(placed[i], 0u) << i;
  }
}

}  // namespace
}  // namespace long_text_test
