// The fold triangle beside headings and text blocks: when it shows, where, how it turns.
#include <gtest/gtest.h>

#include "editor/fixture.h"
#include "editor/render/reading.h"
#include "editor/render/rows.h"
#include "editor/view/render.h"

namespace fold_test {

using ed_test::heading;
using ed_test::para;
using K = model::BlockKind;

TEST(FoldTurn, QuarterTurnEasedOverAFifthOfASecond) {
  struct Case {
    bool folded;
    std::optional<float> seconds;
    float turn;
  };
  const std::vector<Case> cases{
      {false, std::nullopt, 0},  // at rest: down
      {true, std::nullopt, 1},   // at rest: right
      {true, 0.f, 0},            // folding starts pointing down
      {true, 0.1f, 0.875f},      // ease-out cubic at half time
      {false, 0.1f, 0.125f},
      {true, 0.2f, 1},
      {true, 5.f, 1},
  };
  for (const Case& c : cases)
    EXPECT_NEAR(editor::render::fold_turn(c.folded, c.seconds), c.turn, 1e-5) << c.folded << " " << c.seconds.value_or(-1);
}

class FoldButton : public ed_test::EditorTest {};

TEST_F(FoldButton, FoldedBlocksShowItOutsideCalloutsAndQuotesMoveItFurtherLeft) {
  model::Block folded = heading(1, "top");
  folded.folded = true;
  model::Block in_quote = heading(2, "quoted");
  in_quote.folded = true;
  model::Block in_callout = heading(2, "in callout");
  in_callout.folded = true;
  // The second level-1 heading ends the run the first one hides.
  open(ed_test::doc("", {folded, para("hidden"), heading(1, "next"), ed_test::of(K::Quote{}, "", {in_quote, para("q")}),
                         ed_test::of(K::Callout{}, "", {in_callout, para("c")})}));
  w->draw();
  const model::BlockId top_id = top(0);
  const model::BlockId quoted = core().document().blocks[3].children[0].id;
  const model::BlockId callout_h = core().document().blocks[4].children[0].id;
  struct Case {
    model::BlockId id;
    std::optional<float> inset;  // button left minus block left; none: no button
  };
  for (const Case& c : {Case{top_id, -20.f}, Case{quoted, -34.f}, Case{callout_h, std::nullopt}}) {
    const auto button = w->bounds({"unfold", int64_t(c.id)});
    ASSERT_EQ(button.has_value(), c.inset.has_value()) << c.id;
    if (!c.inset) continue;
    const auto block = get().geometry().block_bounds->at(c.id);
    EXPECT_FLOAT_EQ(button->left() - block.left(), *c.inset);
    EXPECT_FLOAT_EQ(button->size.w, 18);
  }
  // Unfolded blocks show it only for the hovered block.
  EXPECT_FALSE(w->bounds({"fold", int64_t(top(2))}));
}

TEST_F(FoldButton, APressUnfoldsAlsoInReadingModeAndTurnsBack) {
  model::Block h = heading(1, "top");
  h.folded = true;
  open(ed_test::doc("", {h, para("hidden")}));
  update([](auto& e, auto& cx) { editor::reading::set_read_only(e, true, cx); });
  w->draw();
  const model::BlockId id = top(0);
  w->click({"unfold", int64_t(id)});
  t.run_until_parked();
  EXPECT_FALSE(core().document().blocks[0].folded);
  ASSERT_TRUE(get().testing().reading_copy);
  EXPECT_FALSE(get().testing().reading_copy->blocks[0].folded);  // not taken for an edit
  ASSERT_TRUE(get().geometry().fold_anim);
  EXPECT_EQ(get().geometry().fold_anim->first, id);
  EXPECT_TRUE(core().undo_stack().empty());
}

}  // namespace fold_test
