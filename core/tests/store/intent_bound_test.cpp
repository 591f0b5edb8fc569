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

  // Just within the bound it is written; an import's lines stop at the bound too.
  plan.titles[0].second.resize(store::kIntentBound - 4096);
  ASSERT_TRUE(file.write(plan).ok());
  const auto size = fs::file_size(root_ / ".intent");
  EXPECT_LE(size, store::kIntentBound);
  EXPECT_TRUE(file.add_created(std::string(store::kIntentBound - size - 3, 'x')).ok());
  EXPECT_FALSE(file.add_created("y").ok());
  EXPECT_EQ(fs::file_size(root_ / ".intent"), store::kIntentBound);
}

}  // namespace intent_bound_test
