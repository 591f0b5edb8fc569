// The animated tree: rest on the first frame, drawers, the gap under a drag, scrolling at the
// edge, and the ghost's count badge.
#include "fixture.h"
#include "prefs/prefs.h"
#include "sidebar/frame.h"

namespace {

using TreeAnimation = SidebarWindow;
using namespace std::chrono_literals;
using sidebar_drag::RowFx;

float list_y(gui::testing::TestWindow& w, const std::string& id) {
  return w.bounds("frow-" + id)->origin.y - w.bounds("folder-rows")->origin.y;
}

TEST_F(TreeAnimation, FirstFrameIsAtRest) {
  settings::MOTION_HIGH = true;
  const std::string f = folder("F");
  for (int i = 0; i < 3; ++i) doc(f);
  doc();
  open();
  auto& m = state().motion;
  EXPECT_TRUE(m.drawers.empty());
  EXPECT_TRUE(m.leaving.empty());
  ASSERT_FALSE(m.springs.empty());
  for (const auto& [id, s] : m.springs) {
    EXPECT_EQ(s.x, s.target) << id;
    EXPECT_EQ(m.fx[id][RowFx::Opacity].x, 1.f) << id;
  }
}

// Rows that come into the listing fade in where they can be seen; those out of sight (most of
// a thousand put back at once) take their place at once and are not stepped frame after frame.
TEST_F(TreeAnimation, NewRowsFadeInOnlyWhereTheyCanBeSeen) {
  doc();
  open();
  std::vector<std::string> added;
  for (int i = 0; i < 200; ++i) added.push_back(doc());
  with([&](sidebar::Host& h) {
    h.reload_listing();
    h.notify();
  });
  auto& m = state().motion;
  size_t fading = 0;
  for (const std::string& id : added)
    if (auto fx = m.fx.find(id); fx != m.fx.end() && fx->second[RowFx::Opacity].x < 1.f) ++fading;
  // 800 px show some 26 rows.
  EXPECT_GT(fading, 10u);
  EXPECT_LT(fading, 40u);
  EXPECT_LT(m.awake.size(), 40u);
}

// Rows that leave the listing fade out where they can be seen; those out of sight (most of a
// deleted folder of a thousand) go at once and are not stepped frame after frame.
TEST_F(TreeAnimation, RowsThatLeaveFadeOutOnlyWhereTheyCanBeSeen) {
  std::vector<std::string> going;
  for (int i = 0; i < 200; ++i) going.push_back(doc());
  const std::string stays = doc();
  open();
  for (const std::string& id : going) ASSERT_TRUE(store_->delete_entry(id, std::nullopt));
  with([&](sidebar::Host& h) {
    h.reload_listing();
    h.notify();
  });
  auto& m = state().motion;
  for (const std::string& id : going) {
    EXPECT_FALSE(m.springs.contains(id)) << id;
    EXPECT_FALSE(m.fx.contains(id)) << id;
  }
  // 800 px show some 26 rows.
  EXPECT_GT(m.leaving.size(), 10u);
  EXPECT_LT(m.leaving.size(), 40u);
  EXPECT_TRUE(m.springs.contains(stays));
  // The ones that fade are done within a second.
  for (int i = 0; i < 100 && !state().motion.leaving.empty(); ++i) t_.advance_clock(10ms);
  EXPECT_TRUE(state().motion.leaving.empty());
}

// Motion state is kept for the rows near the view, not for every row of a long list: the first
// frame makes it for the rows it can show, scrolling hands it on, and every row drawn anywhere
// in the list still sits at its place.
TEST_F(TreeAnimation, MotionStateOnlyForRowsNearTheView) {
  for (int i = 0; i < 300; ++i) doc();
  open();
  auto& m = state().motion;
  // 800 px show some 26 rows.
  EXPECT_GT(m.springs.size(), 20u);
  EXPECT_LT(m.springs.size(), 40u);
  EXPECT_EQ(m.fx.size(), m.springs.size());
  for (const float y : {3000.f, 6000.f, 8600.f, 1500.f, 0.f}) {
    SCOPED_TRACE(y);
    with([&](sidebar::Host& h) {
      h.scroll().set_offset({0, -y});
      h.notify();
    });
    for (int i = 0; i < 3; ++i) {
      t_.advance_clock(16ms);
      w().draw();
    }
    const auto& rows = state().motion.rows;
    ASSERT_EQ(rows.size(), 300u);
    int drawn = 0;
    for (size_t i = 0; i < rows.size(); ++i) {
      const auto b = w().bounds("frow-" + rows[i].entry.id);
      if (!b) continue;
      ++drawn;
      EXPECT_EQ(list_y(w(), rows[i].entry.id), static_cast<float>(i) * 31) << i;
      EXPECT_TRUE(m.springs.contains(rows[i].entry.id)) << i;
    }
    EXPECT_GT(drawn, 20);
    EXPECT_LT(m.springs.size(), 40u + 64u);
    EXPECT_TRUE(m.awake.empty());
  }
}

// Opens a folder and returns how long its drawer ran (0 when there was none).
float open_folder_and_time(SidebarWindow& fx, gui::testing::TestApp& t, const std::string& f) {
  fx.with([&](sidebar::Host& h) {
    h.expanded().insert(f);
    h.notify();
  });
  float elapsed = 0;
  while (!fx.state().motion.drawers.empty() && elapsed < 1) {
    t.advance_clock(10ms);
    elapsed += 0.01f;
  }
  return elapsed;
}

TEST_F(TreeAnimation, FolderRowsSlideOpenOnlyWithHighMotion) {
  const std::string f = folder("F");
  std::vector<std::string> kids;
  for (int i = 0; i < 4; ++i) kids.push_back(doc(f));
  open();
  settings::MOTION_HIGH = true;
  const float t = open_folder_and_time(*this, t_, f);
  EXPECT_GE(t, 0.15f);
  EXPECT_LE(t, 0.26f);
  for (const auto& k : kids) EXPECT_TRUE(w().exists("frow-" + k));

  // Closing and opening again at the normal level: at once, no drawer.
  settings::MOTION_HIGH = false;
  with([&](sidebar::Host& h) {
    h.expanded().erase(f);
    h.notify();
  });
  EXPECT_FALSE(w().exists("frow-" + kids[0]));
  with([&](sidebar::Host& h) {
    h.expanded().insert(f);
    h.notify();
  });
  EXPECT_TRUE(state().motion.drawers.empty());
  for (const auto& k : kids) {
    ASSERT_TRUE(w().exists("frow-" + k));
    EXPECT_EQ(state().motion.fx[k][RowFx::Opacity].x, 1.f);
  }
}

// A folder of hundreds opens and closes in drawers that copy no more rows than the view shows:
// an opening one counts the list's own rows, a closing one hands over those near the view.
TEST_F(TreeAnimation, DrawersOfALargeFolderCopyOnlyWhatTheViewShows) {
  constexpr size_t N = 100;
  const std::string f = folder("F");
  std::vector<std::string> kids;
  for (size_t i = 0; i < N; ++i) kids.push_back(doc(f));
  open();
  settings::MOTION_HIGH = true;
  with([&](sidebar::Host& h) {
    h.expanded().insert(f);
    h.notify();
  });
  t_.advance_clock(10ms);
  ASSERT_EQ(state().motion.drawers.size(), 1u);
  EXPECT_TRUE(state().motion.drawers[0].open);
  EXPECT_TRUE(state().motion.drawers[0].rows.empty());
  EXPECT_EQ(state().motion.drawers[0].size(), N);
  for (int i = 0; i < 100 && !state().motion.drawers.empty(); ++i) t_.advance_clock(10ms);
  ASSERT_TRUE(state().motion.drawers.empty());

  with([&](sidebar::Host& h) {
    h.expanded().erase(f);
    h.notify();
  });
  t_.advance_clock(10ms);
  ASSERT_EQ(state().motion.drawers.size(), 1u);
  EXPECT_FALSE(state().motion.drawers[0].open);
  EXPECT_EQ(state().motion.drawers[0].size(), N);
  // 800 px show some 26 rows.
  with([&](sidebar::Host& h) {
    const sidebar::Frame frame = sidebar::update_frame(h);
    EXPECT_GT(frame.closing.size(), 10u);
    EXPECT_LT(frame.closing.size(), 40u);
  });
  const size_t drawn = size_t(std::count_if(kids.begin(), kids.end(), [&](const std::string& k) { return w().exists("fclose-" + k); }));
  EXPECT_GT(drawn, 10u);
  EXPECT_LT(drawn, 40u);
}

TEST_F(TreeAnimation, RowAfterTheSlotSitsOnePitchLower) {
  std::vector<std::string> ids;
  for (int i = 0; i < 4; ++i) ids.push_back(doc());
  open();
  std::vector<std::string> order;
  for (const auto& r : state().motion.rows) order.push_back(r.entry.id);
  const float second = list_y(w(), order[1]);
  EXPECT_EQ(second, 31);
  const gui::Point p = w().bounds("frow-" + order[0])->center();
  w().mouse_down_at(p);
  w().move_mouse_to(p + gui::Point{0, 5});
  t_.advance_clock(1000ms);
  // The dragged row left the list; the row that followed it sits below the open slot.
  EXPECT_FALSE(w().exists("frow-" + order[0]));
  EXPECT_EQ(list_y(w(), order[1]), 31);
  EXPECT_EQ(list_y(w(), order[2]), 62);
  EXPECT_TRUE(w().exists("drop-slot"));
  w().mouse_up_at(p + gui::Point{0, 5});
}

TEST_F(TreeAnimation, ListScrollsNearTheBottomEdgeWhileDragging) {
  for (int i = 0; i < 60; ++i) doc();
  open();
  const std::string first = state().motion.rows[0].entry.id;
  const gui::Bounds area = *w().bounds("doc-list");
  const gui::Point p = w().bounds("frow-" + first)->center();
  w().mouse_down_at(p);
  const gui::Point edge{p.x, area.bottom() - 10};
  w().move_mouse_to(edge);
  const float before = state().scroll.offset().y;
  t_.advance_clock(500ms);
  const float moved = before - state().scroll.offset().y;
  EXPECT_NEAR(moved, 210, 12);
  w().mouse_up_at(edge);
}

TEST_F(TreeAnimation, GhostCountsTheDescendants) {
  const std::string g = folder("G");
  const std::string inner = folder("inner", g);
  doc(g);
  doc(g);
  doc(g);
  doc(inner);
  const std::string plain = doc();
  open();
  const gui::Point p = w().bounds("frow-" + g)->center();
  w().mouse_down_at(p);
  w().move_mouse_to(p + gui::Point{0, 10});
  EXPECT_EQ(w().texts("folder-drag-badge"), std::vector<std::string>{"5"});
  w().mouse_up_at({900, 500});
  const gui::Point q = w().bounds("frow-" + plain)->center();
  w().mouse_down_at(q);
  w().move_mouse_to(q + gui::Point{0, 10});
  EXPECT_TRUE(w().exists("folder-drag-ghost"));
  EXPECT_FALSE(w().exists("folder-drag-badge"));
  w().mouse_up_at({900, 500});
}

}  // namespace
