// Buttons and surfaces, toasts, continuous corners and relative-time texts.
#include <gtest/gtest.h>

#include <chrono>

#include "base/localize.h"
#include "model/time.h"
#include "text/text_system.h"
#include "themes/theme.h"
#include "ui/buttons.h"
#include "ui/editor_ui.h"
#include "ui/surface.h"
#include "ui/time_text.h"
#include "ui/toast.h"
#include "ui_test_util.h"

namespace {

using namespace std::chrono_literals;

// The quads and shadows painted inside a box in the last frame.
struct Painted {
  std::vector<gui::Quad> quads;
  std::vector<gui::Shadow> shadows;
};
// Boxes are compared exactly, so `box` should come from the same frame's bounds. A box that
// matches nothing gives empty lists, which is why callers use at(0) or assert the size first.
Painted painted_in(const gui::Window& w, gui::Bounds box) {
  Painted out;
  for (const auto& item : w.scene().items) {
    // Children of another size inside the box are left out, since only a quad with these very
    // bounds counts.
    if (auto* q = std::get_if<gui::Quad>(&item.prim); q && q->bounds == box) out.quads.push_back(*q);
    // A shadow is tied to its box through clip_bounds; its own bounds are not looked at.
    if (auto* s = std::get_if<gui::Shadow>(&item.prim); s && s->clip_bounds == box) out.shadows.push_back(*s);
  }
  return out;
}
// The quad must have a solid colour background: std::get throws for another kind of fill, and an
// empty background must not be dereferenced.
gui::Hsla fill_of(const gui::Quad& q) { return std::get<gui::Hsla>(*q.background); }

// Sets the global look for one scope and restores the former value on the way out, also when a
// failed ASSERT returns early.
struct Dark {
  bool old;
  explicit Dark(bool on) : old(theme::DARK.exchange(on)) {}
  ~Dark() { theme::DARK.store(old); }
};

struct KitWindow : ::testing::Test {
  // Labels are checked in the Chinese interface.
  KitWindow() { settings::ENGLISH = false; }
  ~KitWindow() override { settings::ENGLISH = english_before; }
  // Initialised before the constructor body runs, so it still holds the language from before the
  // switch to Chinese.
  bool english_before = settings::ENGLISH.load();
  gui::testing::TestApp t;
};

TEST_F(KitWindow, PrimaryButtonMetricsAndStateFills) {
  auto w = ui_test::open(t, {400, 200}, [](gui::Window&) -> gui::AnyElement {
    return gui::div().p(20).flex_row().child(ui::primary_button("ok", "确定"));
  });
  // The same box is used for the hovered and pressed frames, since those states change the fill
  // and not the size.
  gui::Bounds b = *w.bounds("ok");
  EXPECT_FLOAT_EQ(b.size.h, 30);
  auto p = painted_in(w.window(), b);
  ASSERT_EQ(p.quads.size(), 1u);
  EXPECT_EQ(p.quads[0].radii, gui::Corners<float>::all(9));
  EXPECT_EQ(fill_of(p.quads[0]), gui::rgb(0x3A85F7));
  ASSERT_EQ(p.shadows.size(), 1u);
  EXPECT_FLOAT_EQ(p.shadows[0].color.a, 0.05f);
  // The label sits between 16 px of padding on either side.
  gui::TextRun run;
  // The length counts bytes, 6 for these two characters in UTF-8, and must cover the whole label.
  run.len = std::string("确定").size();
  run.font.weight = 600;
  // Shapes the label at 13 px and weight 600, as the button has to, and adds 2 × 16 = 32 px of
  // padding. A different size or weight on either side would break the match.
  EXPECT_NEAR(b.size.w, gui::text_system(t.app()).shape_line("确定", 13, std::span(&run, 1)).width() + 32, 0.01);
  EXPECT_EQ(w.texts("ok"), (std::vector<std::string>{"确定"}));
  w.move_mouse_to("ok");
  // The hover fill appears in the next frame, so the app has to settle before the scene is read;
  // the same goes for the press below.
  t.run_until_parked();
  EXPECT_EQ(fill_of(painted_in(w.window(), b).quads.at(0)), gui::rgb(0x2F74E0));
  w.mouse_down("ok");
  t.run_until_parked();
  EXPECT_EQ(fill_of(painted_in(w.window(), b).quads.at(0)), gui::rgb(0x2660C0));
  w.mouse_up("ok");
}

TEST_F(KitWindow, ForcedLightBuildersStayLightWhileDark) {
  Dark dark(true);
  // Both windows share this builder, so any difference between them comes from the guard alone.
  auto build = [](gui::Window&) -> gui::AnyElement {
    return gui::div().p(20).flex_row().gap(10).child(ui::secondary_button("cancel", "取消")).child(
        ui::dialog("dlg").size(gui::px(40)));
  };
  {
    // The guard must live through both the opening and the drawing of this window; theme::DARK
    // stays true all the while.
    theme::ForceLight light;
    auto w = ui_test::open(t, {400, 200}, build);
    auto p = painted_in(w.window(), *w.bounds("cancel"));
    ASSERT_FALSE(p.quads.empty());
    EXPECT_EQ(fill_of(p.quads[0]), gui::hsla(0, 0, 1, 1));
    EXPECT_FLOAT_EQ(p.shadows.at(0).color.a, 0.05f);
    EXPECT_EQ(fill_of(painted_in(w.window(), *w.bounds("dlg")).quads.at(0)), gui::hsla(0, 0, 1, 1));
  }
  // Opened after the guard's scope has ended, so the same builder now gives the dark surface and
  // the stronger shadow, 0.15 instead of 0.05.
  auto w = ui_test::open(t, {400, 200}, build);
  auto p = painted_in(w.window(), *w.bounds("cancel"));
  EXPECT_EQ(fill_of(p.quads.at(0)), ui::dark_surface());
  EXPECT_FLOAT_EQ(p.shadows.at(0).color.a, 0.15f);
}

// The window moves only when the pointer moves with the button held after a press on empty
// title-bar space: a tap (press and release at once) leaves it, and so does a press on a button.
TEST_F(KitWindow, TitleBarMovesTheWindowOnADragButNotOnATapOrFromANoDragButton) {
  auto w = ui_test::open(t, {400, 200}, [](gui::Window&) -> gui::AnyElement {
    return ui::title_bar(gui::div().id("bar").flex_row().h(gui::px(40)).w_full().child(
        ui::header_icon("home", "check")));
  });
  const gui::Bounds bar = *w.bounds("bar");
  // 300 px along the bar is well clear of the icon, which is its only child.
  const gui::Point empty = bar.origin + gui::Point{300, 20};
  const gui::Point button = w.bounds("home")->center();
  struct Case {
    const char* name;
    gui::Point at;
    std::vector<gui::Point> held;   // moves with the button held, from the press
    std::vector<gui::Point> after;  // moves after the release
    // Counts requests to move the window, not mouse moves: a whole drag is one request.
    size_t moves;
  };
  // In the drag the first step of 1 px stays within the slop, the step to (12, 4) starts the move,
  // and the step to (30, 9) must not start a second one. The tap moves the pointer far enough too,
  // but after the release.
  const Case cases[] = {
      {"a tap", empty, {}, {empty + gui::Point{40, 30}}, 0},
      {"a press that shakes less than the slop", empty, {empty + gui::Point{1, 1}}, {}, 0},
      {"a drag", empty, {empty + gui::Point{1, 0}, empty + gui::Point{12, 4}, empty + gui::Point{30, 9}}, {}, 1},
      {"a drag from a button", button, {button + gui::Point{20, 10}}, {}, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const size_t before = w.surface().moves_;
    w.mouse_down_at(c.at, gui::MouseButton::Left, {}, 1);
    for (gui::Point p : c.held) w.move_mouse_to(p);
    // The release happens where the pointer last was, so it adds no movement of its own.
    w.mouse_up_at(c.held.empty() ? c.at : c.held.back());
    for (gui::Point p : c.after) w.move_mouse_to(p);
    EXPECT_EQ(w.surface().moves_ - before, c.moves);
    // Leaves the 40 px bar, so the next case does not begin with the pointer over it.
    w.move_mouse_to({1, 100});
  }
  // A double press toggles the maximised state and moves nothing.
  const size_t before = w.surface().moves_;
  // The pointer then travels 20 px with the button held, which would move the window after a
  // single press; the click count of 2 has to prevent that.
  w.mouse_down_at(empty, gui::MouseButton::Left, {}, 2);
  w.move_mouse_to(empty + gui::Point{20, 0});
  w.mouse_up_at(empty + gui::Point{20, 0});
  EXPECT_TRUE(w.surface().maximized_);
  EXPECT_EQ(w.surface().moves_, before);
}

TEST_F(KitWindow, ToastFadesOutFromTwoPointSevenSeconds) {
  gui::Instant shown = t.now();
  // `shown` is captured by value because the builder runs again for each frame; the toast's age is
  // the clock minus this fixed instant.
  auto w = ui_test::open(t, {500, 300}, [shown](gui::Window& win) -> gui::AnyElement {
    gui::Div root = gui::div().size_full();
    // toast_el returns nothing once the toast is over, and the root is then drawn without a child.
    if (auto el = ui::toast_el(ui::ToastKind::Success, "已删除", shown, win)) root = std::move(root).child(std::move(*el));
    return root;
  });
  // Empty when no element of the last frame has "toast" in its id, which is how the test sees that
  // the toast is gone.
  auto opacity = [&]() -> std::optional<float> {
    for (const auto& e : w.window().elements())
      if (e.id.contains("toast")) return e.opacity;
    return std::nullopt;
  };
  struct Step {
    std::chrono::milliseconds at;
    std::optional<float> opacity;
    // A further frame is requested only while the fade is running; before and after it the window
    // may rest.
    bool frame;
  };
  // The fade lasts from 2700 to 3000 ms, so 2850 is halfway and gives 0.5. At 2700 sharp the toast
  // is still opaque and asks for no frame.
  const Step steps[] = {{0ms, 1, false}, {2700ms, 1, false}, {2850ms, 0.5f, true}, {3000ms, std::nullopt, false}};
  for (const Step& s : steps) {
    SCOPED_TRACE(s.at.count());
    // Each time is set from `shown`, not added to the step before. Moving the clock draws nothing
    // by itself, hence the refresh and the draw.
    t.platform().clock_.set(shown + s.at);
    w.window().refresh();
    w.draw();
    auto o = opacity();
    // An ASSERT, because the comparison below dereferences the expected opacity whenever a toast
    // was found.
    ASSERT_EQ(o.has_value(), s.opacity.has_value());
    if (o) {
      EXPECT_NEAR(*o, *s.opacity, 1e-3);
    }
    EXPECT_EQ(w.window().animation_frame_requested(), s.frame);
  }
}

TEST_F(KitWindow, AToastOfWorkUnderWayStaysAndItsButtonStopsTheWork) {
  gui::Instant shown = t.now();
  int stopped = 0;
  // The builder below refers to this object by address each time it runs, so it is declared before
  // the window and outlives it.
  const ui::ToastAction stop{"toast-stop", "取消", [&](gui::App&) { ++stopped; }};
  auto w = ui_test::open(t, {500, 300}, [shown, &stop](gui::Window& win) -> gui::AnyElement {
    gui::Div root = gui::div().size_full();
    // The `true` marks the toast as lasting, and the pointer adds the button.
    if (auto el = ui::toast_el(ui::ToastKind::Info, "正在导出文档", shown, win, true, &stop))
      root = std::move(root).child(std::move(*el));
    return root;
  });
  // At 2850 ms an ordinary toast is half faded and at a minute it is long gone; this one has to
  // look the same at all three times.
  for (auto at : {0ms, 2850ms, 60'000ms}) {
    SCOPED_TRACE(at.count());
    t.platform().clock_.set(shown + at);
    w.window().refresh();
    w.draw();
    ASSERT_TRUE(w.exists("toast")) << "it lasts until its owner drops it";
    EXPECT_FALSE(w.window().animation_frame_requested()) << "and never fades";
    EXPECT_EQ(w.texts("toast"), (std::vector<std::string>{"正在导出文档", "取消"}));
  }
  // Clicked after the minute has passed, so the button must still work then, and run its callback
  // once.
  w.click("toast-stop");
  EXPECT_EQ(stopped, 1);
}

TEST_F(KitWindow, ToastSitsCentredBelowTheTop) {
  gui::Instant shown = t.now();
  auto w = ui_test::open(t, {500, 300}, [shown](gui::Window& win) -> gui::AnyElement {
    // Dereferenced without a check, as a toast at the very instant it is shown is sure to exist.
    return gui::div().size_full().p(40).child(*ui::toast_el(ui::ToastKind::Info, "未知的消息", shown, win));
  });
  gui::Bounds row = *w.bounds("toast");
  // The root's 40 px of padding would put an ordinary child at (40, 40). The toast ignores it and
  // starts at the left edge, 32 px down, over the full 500 px.
  EXPECT_EQ(row.origin, (gui::Point{0, 32}));
  EXPECT_FLOAT_EQ(row.size.w, 500);
  EXPECT_FLOAT_EQ(row.size.h, 42);
  EXPECT_EQ(w.texts("toast"), (std::vector<std::string>{"未知的消息"}));
}

TEST(Surfaces, ContinuousCornersClampTheRadius) {
  // A radius of 40 does not fit a height of 50, so it is cut to half the shorter side, 25. The
  // straight part of the top edge then runs from 25 to 75.
  gui::Path p = ui::continuous_path({{0, 0}, {100, 50}}, 40);
  ASSERT_TRUE(p.valid());
  const auto& seg = p.segments();
  EXPECT_EQ(seg[0].verb, gui::Path::Verb::Move);
  EXPECT_EQ(seg[0].p[0], (gui::Point{25, 0}));
  EXPECT_EQ(seg[1].p[0], (gui::Point{75, 0}));
  // Top-right corner: control points on the edge, the 45° point, then down the right edge.
  EXPECT_EQ(seg[2].verb, gui::Path::Verb::Cubic);
  // 0.2928932 is 1 - √2/2, the distance of the 45° point from each edge for a radius of 1; this
  // control point lies half a radius further back along the top edge.
  EXPECT_NEAR(seg[2].p[0].x, 100 - 0.7928932f * 25, 1e-4);
  EXPECT_NEAR(seg[2].p[2].x, 100 - 0.2928932f * 25, 1e-4);
  EXPECT_NEAR(seg[2].p[2].y, 0.2928932f * 25, 1e-4);
  EXPECT_EQ(seg[3].p[2], (gui::Point{100, 25}));
  // A negative radius is a plain rectangle.
  gui::Path rect = ui::continuous_path({{10, 10}, {30, 20}}, -1);
  for (const auto& s : rect.segments())
    for (int i = 0; i < (s.verb == gui::Path::Verb::Cubic ? 3 : s.verb == gui::Path::Verb::Close ? 0 : 1); ++i) {
      // A cubic has three points, a close none and the other verbs one. With each of them on x 10
      // or 40 and y 10 or 30, no corner can be rounded.
      EXPECT_TRUE(s.p[i].x == 10 || s.p[i].x == 40) << s.p[i];
      EXPECT_TRUE(s.p[i].y == 10 || s.p[i].y == 30) << s.p[i];
    }
  EXPECT_EQ(rect.bounds(), (gui::Bounds{{10, 10}, {30, 20}}));
  // The mask pieces stay in their corners.
  auto mask = ui::corner_mask_paths({{0, 0}, {100, 50}}, 10);
  // Piece 0 is the top-right corner and piece 3 the top-left; each is a square as wide as the
  // radius, so the first starts at 100 - 10 = 90.
  EXPECT_EQ(mask[0].bounds(), (gui::Bounds{{90, 0}, {10, 10}}));
  EXPECT_EQ(mask[3].bounds(), (gui::Bounds{{0, 0}, {10, 10}}));
}

TEST(Surfaces, WaveFillLevels) {
  const gui::Bounds capsule{{0, 0}, {120, 24}};
  // An empty or negative level gives no path at all, so callers have to test the result before
  // using it.
  EXPECT_FALSE(ui::wave_path(capsule, 0, 0));
  EXPECT_FALSE(ui::wave_path(capsule, -1, 0));
  EXPECT_FALSE(ui::wave_path({{0, 0}, {20, 24}}, 0.5f, 0));  // narrower than tall
  // A level above 1 counts as full: the path covers exactly the capsule, whatever the last
  // argument is.
  auto full = ui::wave_path(capsule, 2, 1.3f);
  ASSERT_TRUE(full);
  EXPECT_EQ(full->bounds(), capsule);
  auto half = ui::wave_path(capsule, 0.5f, 0);
  ASSERT_TRUE(half);
  // The wavy edge stays within ±2 px of the middle.
  float right = half->bounds().right();
  // Half of 120 is 60, and the crest adds up to 2 px. The upper bound leaves room for rounding;
  // the lower one makes sure the edge really is wavy and not a straight line at 60.
  EXPECT_LE(right, 62.0001f);
  EXPECT_GE(right, 61.9f);
}

struct Times : ::testing::Test {
  // Wednesday 2025-06-18 12:00 local time, at UTC+8.
  static constexpr int64_t kOffset = 8 * 3600;
  // Worked out before the offset is pinned, so SetUp computes it again.
  int64_t now = timeutil::local_to_unix(2025, 6, 18, 12, 0);
  void SetUp() override {
    // Has to come before local_to_unix, whose result depends on the offset in force.
    timeutil::set_fixed_offset(kOffset);
    now = timeutil::local_to_unix(2025, 6, 18, 12, 0);
    // The clock reads `now` through the fixture at each call, so a test can move time just by
    // assigning it.
    timeutil::set_clock([this] { return std::chrono::system_clock::time_point(std::chrono::seconds(now)); });
  }
  void TearDown() override {
    // The installed clock holds a pointer to this fixture and must be dropped before the fixture
    // is destroyed.
    timeutil::set_clock({});
    timeutil::set_offset({});
  }
  uint64_t at(int64_t y, int64_t mo, int64_t d, int64_t h, int64_t mi) {
    return uint64_t(timeutil::local_to_unix(y, mo, d, h, mi));
  }
  // A negative argument gives a time in the future: ago(-1) is one second ahead of the clock.
  uint64_t ago(int64_t secs) { return uint64_t(now - secs); }
};

TEST_F(Times, ThreeFormsInBothLanguages) {
  struct Case {
    std::string (*fn)(uint64_t);
    uint64_t t;
    const char* zh;
    const char* en;
  };
  // Units round down, so 7199 s is still 1 hour and 7200 s is 2. format_relative goes by elapsed
  // time and turns to the date at exactly 86400 s, while the other two go by calendar day: 23:30
  // on the 17th is only 12.5 hours back but reads as yesterday.
  const Case cases[] = {
      {ui::format_relative, ago(3600), "1 小时前", "1 hour ago"},
      {ui::format_relative, ago(7199), "1 小时前", "1 hour ago"},
      {ui::format_relative, ago(7200), "2 小时前", "2 hours ago"},
      {ui::format_relative, ago(86399), "23 小时前", "23 hours ago"},
      {ui::format_relative, ago(86400), "2025年6月17日", "2025-06-17"},
      {ui::format_relative, ago(60), "1 分钟前", "1 min ago"},
      {ui::format_relative, ago(3599), "59 分钟前", "59 min ago"},
      {ui::format_ago, at(2025, 6, 18, 9, 5), "今天 09:05", "Today 09:05"},
      {ui::format_ago, at(2025, 6, 17, 23, 30), "昨天 23:30", "Yesterday 23:30"},
      {ui::format_ago, at(2025, 3, 7, 14, 2), "3月7日", "03-07"},
      {ui::format_ago, at(2024, 3, 7, 14, 2), "2024年3月7日", "2024-03-07"},
      {ui::format_visit, at(2025, 3, 7, 14, 2), "3月7日 14:02", "03-07 14:02"},
      {ui::format_visit, at(2024, 3, 7, 14, 2), "2024年3月7日", "2024-03-07"},
      {ui::format_visit, at(2025, 6, 16, 8, 0), "前天 08:00", "Two days ago 08:00"},
      {ui::format_visit, at(2025, 6, 17, 8, 0), "昨天 08:00", "Yesterday 08:00"},
      {ui::format_visit, ago(-1), "刚刚", "just now"},
  };
  for (bool english : {false, true}) {
    // Sets the language for this pass only; each case then picks the matching column.
    ui_test::Language lang(english);
    for (const Case& c : cases) EXPECT_EQ(c.fn(c.t), english ? c.en : c.zh) << c.zh;
  }
  ui_test::Language zh(false);
  // A time slightly ahead of the clock reads as just now, not as a negative age.
  EXPECT_EQ(ui::format_ago(ago(-1)), "刚刚");
  EXPECT_EQ(ui::format_relative(ago(59)), "几秒前");
}

TEST_F(Times, MinutesBeforeTheDayRulesJustAfterMidnight) {
  ui_test::Language zh(false);
  // The clock now says 00:10, so 30 minutes back is 23:40 on the 17th. By calendar day that would
  // be yesterday, but the minutes rule comes first.
  now = timeutil::local_to_unix(2025, 6, 18, 0, 10);
  EXPECT_EQ(ui::format_ago(ago(30 * 60)), "30 分钟前");
  EXPECT_EQ(ui::format_visit(ago(30 * 60)), "30 分钟前");
}

TEST_F(KitWindow, EditorCardsDifferOnlyInTheirShadows) {
  auto w = ui_test::open(t, {400, 200}, [](gui::Window&) -> gui::AnyElement {
    // Both cards are 40 px squares set 60 px apart, so painted_in can tell them apart by their
    // boxes.
    return gui::div().p(40).flex_row().gap(60).child(editor_ui::panel().id("panel").size(gui::px(40))).child(
        editor_ui::popover().id("pop").size(gui::px(40)));
  });
  auto panel = painted_in(w.window(), *w.bounds("panel"));
  auto pop = painted_in(w.window(), *w.bounds("pop"));
  EXPECT_EQ(fill_of(panel.quads.at(0)), fill_of(pop.quads.at(0)));
  EXPECT_EQ(panel.quads[0].border_color, pop.quads[0].border_color);
  // Compares the first shadow of each card; at(0) fails the test with an exception if a card has
  // none.
  EXPECT_FLOAT_EQ(panel.shadows.at(0).color.a, 0.1f);
  EXPECT_GT(panel.shadows[0].blur, pop.shadows.at(0).blur);
}

}  // namespace
