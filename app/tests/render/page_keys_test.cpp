// The keys a Linux hand reaches for on a long page: Ctrl+Home / Ctrl+End for the document's
// ends, PageUp / PageDown (with Shift to select) a screen at a time.
#include <gtest/gtest.h>

#include <chrono>

#include "render/fixture.h"

namespace page_keys_test {

using ed_test::Editor;
using editor::core::Pos;
using namespace std::chrono_literals;

class PageKeys : public render_test::PageTest {
 protected:
  // Lets the scroll a key asked for settle over the frames it takes.
  void settle() {
    for (int i = 0; i < 4; ++i) {
      t.advance_clock(50ms);
      draw();
    }
  }
  // The index of the top-level block holding the head; -1 for the title.
  long head_index() {
    if (!core().selection().head.block) return -1;
    const auto& blocks = core().document().blocks;
    for (size_t i = 0; i < blocks.size(); ++i)
      if (blocks[i].id == *core().selection().head.block) return long(i);
    return -2;
  }
  bool head_in_view() {
    const auto& layouts = *get().geometry().layouts;
    auto it = layouts.find(core().selection().head.block.value_or(0));
    if (it == layouts.end()) return false;
    const float y = it->second.position_for(core().selection().head.offset).y;
    return y >= viewport().top() && y + it->second.line_height <= viewport().bottom();
  }
};

TEST_F(PageKeys, LinuxKeysMoveByScreensAndToTheEndsOfALongDocument) {
  constexpr size_t N = 10'000;
  open(ed_test::doc("T", paragraphs(N)), {900, 700});
  caret(top(0), 1);
  draw();
  // Rows of one paragraph per screen, from the first frame.
  const float row = bounds_of(top(1))->top() - bounds_of(top(0))->top();
  ASSERT_GT(row, 0);
  const long per_screen = long(viewport().size.h / row);

  struct Case {
    const char* keys;
    long head;       // the head's block afterwards; kSame: a screen's worth from where it was
    int screens;     // with kSame: +1 a screen down, -1 a screen up
    bool extends;    // the anchor stays where it was
    bool last_text;  // the head at the end of the last block's text
  };
  constexpr long kSame = -100;
  const Case cases[] = {
      {"pagedown", kSame, +1, false, false},
      {"pagedown", kSame, +1, false, false},
      {"pageup", kSame, -1, false, false},
      {"shift-pagedown", kSame, +1, true, false},
      {"cmd-end", long(N - 1), 0, false, true},
      {"pagedown", long(N - 1), 0, false, true},   // at the end a page down stays there
      {"shift-pageup", kSame, -1, true, false},
      {"cmd-home", -1, 0, false, false},
      {"pageup", -1, 0, false, false},
      {"cmd-down", long(N - 1), 0, false, true},  // the table's own keys still work
      {"cmd-up", -1, 0, false, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.keys);
    const long before = head_index();
    const Pos anchor = core().selection().anchor;
    keys(c.keys);
    settle();
    if (c.head == kSame) {
      const long moved = (head_index() - before) * c.screens;
      EXPECT_GE(moved, per_screen / 2) << "from " << before << " to " << head_index();
      EXPECT_LE(moved, per_screen + 1) << "from " << before << " to " << head_index();
    } else {
      EXPECT_EQ(head_index(), c.head);
    }
    if (c.last_text) {
      EXPECT_EQ(core().selection().head.offset, core().len_of(top(N - 1)));
    }
    if (c.head == -1) {
      EXPECT_EQ(core().selection().head, (Pos{std::nullopt, 0}));
    }
    if (c.extends) {
      EXPECT_EQ(core().selection().anchor, anchor);
    } else {
      EXPECT_EQ(core().selection().anchor, core().selection().head);
    }
    EXPECT_TRUE(head_in_view()) << "the page shows the caret";
    EXPECT_FALSE(core().selection().block_sel);
  }
  EXPECT_EQ(core().document().blocks.size(), N) << "no key typed or removed anything";
  EXPECT_EQ(changed_events(), 0u);
}

// Ctrl+End from inside a table cell leaves the cell as it was and goes to the document's end;
// Ctrl+Home comes back to the title.
TEST_F(PageKeys, CtrlEndFromATableCellGoesToTheEndWithoutTyping) {
  std::vector<ed_test::Block> blocks;
  blocks.push_back(ed_test::table(3, 3));
  for (ed_test::Block& p : paragraphs(3)) blocks.push_back(std::move(p));
  open(ed_test::doc("T", std::move(blocks)));
  draw();
  const model::BlockId cell = core().table(top(0))->rows[0][0].blocks.at(0).id;
  const std::string cell_text = core().text_of(cell)->text;
  caret(cell, 0);
  keys("cmd-end");
  settle();
  EXPECT_EQ(core().text_of(cell)->text, cell_text);
  EXPECT_EQ(core().selection().head, (Pos{top(3), 2}));
  EXPECT_EQ(core().selection().anchor, core().selection().head);
  keys("cmd-home");
  settle();
  EXPECT_EQ(core().selection().head, (Pos{std::nullopt, 0}));
  EXPECT_EQ(core().text_of(cell)->text, cell_text);
  EXPECT_EQ(changed_events(), 0u);
}

}  // namespace page_keys_test
