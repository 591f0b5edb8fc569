// A record of intent is never written larger than the program reads back: a plan past the
// bound is refused before anything moves.
#include "store/intent.h"
#include "test_util.h"

namespace intent_bound_test {

using namespace store_test;

using IntentBound = StoreTest;

TEST_F(IntentBound, APlanPastTheBoundIsRefusedAndNothingMoves) {
  auto s = open();
  auto id = s.create_from(model::Document::make_default());
  ASSERT_TRUE(id.ok());
  auto taken = store::detail::IntentFile::take(root_, true, false);
  ASSERT_TRUE(taken.ok() && *taken);
  store::detail::IntentFile& file = **taken;

  store::detail::Plan plan;
  plan.operation = "undo";
  plan.titles.emplace_back(*id, std::string(store::kIntentBound, 'a'));
  auto refused = file.write(plan);
  ASSERT_FALSE(refused.ok());
  EXPECT_EQ(refused.message(), store::msg::kOperationTooLarge.chinese);
  EXPECT_EQ(slurp(root_ / ".intent"), "");

  // Within the bound it is written and read back; an import's lines stop at the bound too.
  plan.operation = "import";
  plan.titles.clear();
  ASSERT_TRUE(file.write(plan).ok());
  const std::string id_line(store::kIntentBound / 2, 'x');
  EXPECT_TRUE(file.add_created(id_line).ok());
  EXPECT_FALSE(file.add_created(id_line).ok());
  auto read = file.read(store::kIntentBound);
  ASSERT_TRUE(read.ok());
  EXPECT_NE(read->kind, store::detail::IntentRead::Kind::TooLarge);
}

}  // namespace intent_bound_test
