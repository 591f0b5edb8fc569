// The outline: entries of a document, the page layout beside it, the panel and its clicks.
#include <gtest/gtest.h>

#include "base/localize.h"
#include "editor/fixture.h"
#include "editor/text/outline.h"
#include "editor/render/rows.h"
#include "editor/view/render.h"

namespace outline_test {

using editor::catalogue::CatEntry;
using ed_test::heading;
using ed_test::para;
using K = model::BlockKind;

// One expected outline entry. Row 0 is the title, so the first block of a document is row 1.
struct Want {
  std::string text;
  uint32_t depth;
  size_t row;
};

// Keeps only the three compared fields of each entry, so the cases can be written as plain values.
// It dereferences the text, so each entry must have one.
std::vector<Want> summary(const std::vector<CatEntry>& es) {
  std::vector<Want> out;
  for (const CatEntry& e : es) out.push_back({*e.text, e.depth, e.row});
  return out;
}

// Both operators sit in the namespace of Want because gtest finds them by argument-dependent
// lookup when it compares and prints the vectors.
bool operator==(const Want& a, const Want& b) { return a.text == b.text && a.depth == b.depth && a.row == b.row; }
std::ostream& operator<<(std::ostream& o, const Want& w) { return o << "{" << w.text << ", " << w.depth << ", " << w.row << "}"; }

TEST(OutlineEntries, TitleHeadingsDepthsAndRows) {
  // The flag is global, and the case with an empty title expects the Chinese fallback, so English
  // must be off before any entry is built.
  settings::ENGLISH.store(false);
  model::Block numbered = ed_test::of(K::Heading{2, true}, "Auto");
  model::Block folded = heading(1, "Folded");
  folded.folded = true;
  struct Case {
    const char* name;
    model::Document doc;
    std::vector<Want> want;
  };
  // A container takes one row however much it holds: in the third case the paragraph is row 1, the
  // callout 2 and the quote 3, so "in quote" gets 3. In the last case "hidden" and "x" take no
  // row, so "hidden" reports row 1 and "next" is row 2.
  const std::vector<Case> cases{
      {"no headings: nothing, not even the title", ed_test::doc("T", {para("a"), para("b")}), {}},
      {"levels 3 and 5 are depths 1 and 2",
       ed_test::doc("T", {heading(3, "a"), para("x"), heading(5, "b")}),
       {{"T", 1, 0}, {"a", 1, 1}, {"b", 2, 3}}},
      {"a heading in a callout or table is left out, one in a quote takes the quote's row",
       ed_test::doc("", {para("p"), ed_test::of(K::Callout{}, "", {heading(1, "in callout")}),
                         ed_test::of(K::Quote{}, "", {para("q"), heading(2, "in quote")})}),
       {{"未命名文档", 1, 0}, {"in quote", 1, 3}}},
      {"an auto-numbered heading shows its number; a line feed becomes a blank",
       ed_test::doc("T", {numbered, heading(2, "two\nlines")}),
       {{"T", 1, 0}, {"1. Auto", 1, 1}, {"two lines", 1, 2}}},
      {"headings under a folded heading take the last visible row",
       ed_test::doc("T", {folded, heading(2, "hidden"), para("x"), heading(1, "next")}),
       {{"T", 1, 0}, {"Folded", 1, 1}, {"hidden", 2, 1}, {"next", 1, 2}}},
  };
  for (const Case& c : cases) EXPECT_EQ(summary(editor::catalogue::entries(c.doc)), c.want) << c.name;
}

TEST(OutlineEntries, FoldingInThePanelHidesDeeperEntriesUpToTheNextOfTheSameDepth) {
  model::Document d = ed_test::doc("T", {heading(1, "a"), heading(2, "a1"), heading(3, "a11"), heading(1, "b")});
  const auto es = editor::catalogue::entries(d);
  // The set holds block ids, while the result holds indexes into the entries: title 0, a 1, a1 2,
  // a11 3, b 4. Folding a drops 2 and 3, and b ends the fold because its depth equals that of a.
  const std::set<model::BlockId> folded{d.blocks[0].id};
  EXPECT_EQ(editor::catalogue::visible_entries(es, folded), (std::vector<size_t>{0, 1, 4}));
  EXPECT_EQ(editor::catalogue::visible_entries(es, {}), (std::vector<size_t>{0, 1, 2, 3, 4}));
}

class OutlinePanel : public ed_test::EditorTest {
 protected:
  // Sets the flag directly instead of clicking the pin, then draws, since bounds exist only for
  // drawn elements. A document must be open first.
  void show() {
    update([](auto& e, auto&) { e.settings().outline_shown = true; });
    w->draw();
  }
};

TEST_F(OutlinePanel, FloatsOnNarrowWindowsAndDocksOnWideOnes) {
  // 795 is just under the 796 px at which the expected mode changes to docked.
  for (float width : {795.f, 1200.f}) {
    open(ed_test::doc("T", {heading(1, "a"), para("x")}), {width, 700});
    show();
    ASSERT_TRUE(w->bounds("catalogue")) << width;
    EXPECT_TRUE(w->bounds("cat-pin-true")) << width;
    EXPECT_TRUE(w->bounds({"cat-row", 1})) << width;
    EXPECT_EQ(get().geometry().page_layout.outline,
              width < 796 ? editor::render::OutlineMode::Floating : editor::render::OutlineMode::Docked);
  }
}

TEST_F(OutlinePanel, PinFlipsTheShownStateAndTellsTheWorkspace) {
  open(ed_test::doc("T", {heading(1, "a")}));
  w->draw();
  // The element's id carries the current state, so a hidden panel offers "cat-pin-false" and a
  // shown one "cat-pin-true".
  ASSERT_TRUE(w->bounds("cat-pin-false"));
  EXPECT_FALSE(w->bounds({"cat-row", 0}));
  w->click("cat-pin-false");
  t.run_until_parked();
  EXPECT_TRUE(get().settings().outline_shown);
  ASSERT_FALSE(events.empty());
  const auto* o = events.back().get<editor::view::EditorEvent::Outline>();
  ASSERT_TRUE(o);
  EXPECT_TRUE(o->shown);
  EXPECT_EQ(settings::localize("收起目录", true), "Hide table of contents");
  EXPECT_EQ(settings::localize("展开目录", true), "Show table of contents");
}

TEST_F(OutlinePanel, ClickingAHiddenHeadingUnfoldsRevealsAndMarksItActive) {
  model::Block top_heading = heading(1, "top");
  top_heading.folded = true;
  std::vector<model::Block> blocks{top_heading, heading(2, "inner")};
  // The fillers make the page much longer than the 600 px window, which leaves room to scroll the
  // second block up to the viewport's top.
  for (int i = 0; i < 40; ++i) blocks.push_back(para("filler " + std::to_string(i)));
  blocks.push_back(heading(1, "last"));
  open(ed_test::doc("T", std::move(blocks)), {1200, 600});
  show();
  const model::BlockId inner = top(1);
  ASSERT_TRUE(core().is_hidden(inner));
  w->click({"cat-row", 2});  // title, top, inner, last
  t.run_until_parked();
  for (int i = 0; i < 4; ++i) w->draw();
  EXPECT_FALSE(core().is_hidden(inner));
  // Unfolding counts as a single document change; scrolling to the heading and marking it add no
  // more.
  EXPECT_EQ(changed_events(), 1u);
  ASSERT_TRUE(editor::catalogue::ui(get()).active);
  EXPECT_EQ(*editor::catalogue::ui(get()).active, std::optional<model::BlockId>(inner));
  const auto b = get().geometry().block_bounds->find(inner);
  ASSERT_NE(b, get().geometry().block_bounds->end());
  const auto vp = get().geometry().list.viewport_bounds();
  ASSERT_TRUE(vp);
  // The revealed heading stops 24 px below the viewport's top, give or take a pixel, not flush
  // with it.
  EXPECT_NEAR(b->second.top() - vp->top(), 24, 1);
}

}  // namespace outline_test
