// Batch selection: its limit, order, the header, and what "select all" takes.
#include "base/localize.h"
#include "fixture.h"

namespace {

using BatchSelection = SidebarWindow;

TEST_F(BatchSelection, FiftyFirstIsRefusedAndTheOtherBoxesAreDisabled) {
  for (int i = 0; i < 52; ++i) doc();
  open();
  // Rows in the order they are drawn: the two left unchecked are the top ones, in view.
  std::vector<std::string> ids;
  for (const auto& r : state().motion.rows) ids.push_back(r.entry.id);
  ASSERT_EQ(ids.size(), 52u);
  with([&](sidebar::Host& h) {
    for (size_t i = 2; i < 52; ++i) EXPECT_TRUE(sidebar::toggle_check(h, ids[i]));
    EXPECT_FALSE(sidebar::toggle_check(h, ids[0]));
    EXPECT_EQ(h.batch()->size(), 50u);
    // Unchecking one makes room again.
    EXPECT_TRUE(sidebar::toggle_check(h, ids[2]));
    EXPECT_TRUE(sidebar::toggle_check(h, ids[1]));
    EXPECT_FALSE(sidebar::toggle_check(h, ids[2]));
    h.notify();
  });
  // An unchecked row carries the limit's tooltip on its box.
  w().move_mouse_to("check-" + ids[0]);
  t_.advance_clock(std::chrono::milliseconds(600));
  const auto texts = w().texts();
  EXPECT_NE(std::find(texts.begin(), texts.end(), "无法选中，选择的页面数已到达上限"), texts.end());
}

TEST_F(BatchSelection, CheckedFollowsTheListingOrder) {
  const std::string a = doc(), b = doc(), c = doc();
  open();
  with([&](sidebar::Host& h) {
    sidebar::toggle_check(h, c);
    sidebar::toggle_check(h, a);
    sidebar::toggle_check(h, b);
    h.batch()->push_back("gone");  // an id the listing no longer has
    std::vector<std::string> listing_order;
    for (const auto& e : h.listing()) listing_order.push_back(e.id);
    EXPECT_EQ(sidebar::checked(h), listing_order);
  });
}

TEST_F(BatchSelection, ShiftPressOutsideBatchModeStartsItWithThatRow) {
  const std::string a = doc();
  doc();
  open();
  EXPECT_FALSE(state().batch);
  w().mouse_down("doc-" + a, gui::MouseButton::Left, {.shift = true});
  ASSERT_TRUE(state().batch);
  EXPECT_EQ(*state().batch, std::vector<std::string>{a});
  EXPECT_TRUE(w().exists("batch-all"));
  EXPECT_TRUE(w().exists("bt-copy"));
  EXPECT_FALSE(w().exists("ft-settings"));
}

TEST_F(BatchSelection, HeaderCountsInBothLanguages) {
  const std::string a = doc(), b = doc(), c = doc();
  open();
  with([&](sidebar::Host& h) {
    for (const auto& id : {a, b, c}) sidebar::toggle_check(h, id);
    h.notify();
  });
  EXPECT_EQ(w().texts("batch-label"), std::vector<std::string>{"已选 3 项"});
  settings::ENGLISH = true;
  with([](sidebar::Host& h) { h.notify(); });
  EXPECT_EQ(w().texts("batch-label"), std::vector<std::string>{"Selected: 3"});
}

TEST_F(BatchSelection, SelectAllTakesTreeRowsOnlyAndClearsWhenFull) {
  const std::string a = doc(), f = folder("F");
  open();
  with([&](sidebar::Host& h) {
    // A file outside the library, first in listing order.
    store::Entry local;
    local.id = "outside";
    local.meta.path = "/elsewhere/outside.md";
    local.meta.modified = ~0ull;
    std::vector<store::Entry>& rows = h.listing().edit();
    rows.insert(rows.begin(), local);
    h.batch() = std::vector<std::string>{};
    h.notify();
  });
  w().click("batch-all");
  {
    auto batch = *state().batch;
    std::sort(batch.begin(), batch.end());
    std::vector<std::string> want{a, f};
    std::sort(want.begin(), want.end());
    EXPECT_EQ(batch, want);
  }
  with([&](sidebar::Host& h) { EXPECT_TRUE(sidebar::batch_all(h)); });
  w().click("batch-all");
  ASSERT_TRUE(state().batch);  // still in batch mode
  EXPECT_TRUE(state().batch->empty());
}

TEST_F(BatchSelection, ActionsRunOnTheCheckedEntriesOnly) {
  const std::string a = doc(), b = doc();
  open();
  w().click("section-batch");
  // Nothing checked: the bar's buttons do nothing.
  w().click("bt-move");
  w().click("bt-delete");
  EXPECT_TRUE(state().calls.empty());
  w().mouse_down("doc-" + b);
  w().click("bt-move");
  w().click("bt-delete");
  EXPECT_EQ(state().calls, (std::vector<std::string>{"move " + b, "delete-batch " + b}));
  w().click("batch-exit");
  EXPECT_FALSE(state().batch);
  (void)a;
}

}  // namespace
