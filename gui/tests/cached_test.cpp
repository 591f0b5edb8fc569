// Cached subtrees: put back while their key and surroundings stay, built again when what they
// show changes, and their listeners, hover and state alive in frames that did not build them.
#include <gtest/gtest.h>

#include "cached.h"
#include "support/test_util.h"

using namespace gui_test;

namespace cached_test {

struct Model {
  std::vector<std::string> names{"alpha", "beta", "gamma", "delta"};
  int page = 0;             // what the rest of the window shows: not part of the key
  bool always_build = false;
  bool animate = false;
  int builds = 0;
  std::vector<std::string> clicked;
  uint64_t key() const {
    KeyHasher k;
    for (const auto& n : names) k.add(n);
    return k.value();
  }
};

const Hsla kHover = rgb(0xFF0000);
const Hsla kPressed = rgb(0x0000FF);

AnyElement side(Model& m) {
  ++m.builds;
  auto rows = div().id("rows").flex_col().h(px(60)).overflow_y_scroll();
  for (size_t i = 0; i < m.names.size(); ++i)
    rows = std::move(rows).child(div()
                                     .id({"row", int64_t(i)})
                                     .h(px(20))
                                     .flex_none()
                                     .hover([](StyleRefinement& s) { s.bg(kHover); })
                                     .active([](StyleRefinement& s) { s.bg(kPressed); })
                                     .on_click([&m, i](const ClickEvent&, Window&, App&) { m.clicked.push_back(m.names[i]); })
                                     .child(m.names[i]));
  auto col = div().id("side").size_full().flex_col().child(std::move(rows));
  // An element without an id that reacts to hover: its key is counted within the subtree.
  col = std::move(col).child(div().h(px(20)).hover([](StyleRefinement& s) { s.bg(kHover); }));
  if (m.animate)
    col = std::move(col).child(canvas([](Bounds, Window&, App&) {}, [](Bounds, Window& w, App&) { w.request_animation_frame(); }));
  return AnyElement(std::move(col));
}

struct Fixture {
  TestApp t;
  Model m;
  std::optional<TestWindow> w;
  uint64_t frame = 0;
  explicit Fixture(bool always_build = false) {
    m.always_build = always_build;
    w.emplace(open_fn(t, {300, 200}, [this](Window&, App&) {
      const uint64_t key = m.always_build ? ++frame : m.key();
      return AnyElement(div()
                            .size_full()
                            .flex_row()
                            .child(cached("side", key, [this](Window&, App&) { return side(m); }).w(px(100)).h_full().flex_none())
                            .child(div().id("page").flex_1().child("page " + std::to_string(m.page))));
    }));
    w->draw();
  }
  void draw() {
    w->window().refresh();
    w->draw();
  }
  uint32_t at(Point p) { return pixel(w->image(), int(p.x), int(p.y)); }
};

TEST(CachedSubtree, BuiltOnceWhileItsKeyStaysAndDrawnTheSame) {
  Fixture f;
  Fixture fresh(true);
  const int fresh_builds = fresh.m.builds;
  for (int page = 1; page <= 3; ++page) {
    f.m.page = fresh.m.page = page;
    f.draw();
    fresh.draw();
    EXPECT_EQ(f.w->window().subtrees_reused(), 1u);
    EXPECT_EQ(f.w->window().subtrees_built(), 0u);
  }
  EXPECT_EQ(f.m.builds, 1);
  EXPECT_EQ(fresh.m.builds, fresh_builds + 3);
  // What was put back is what a build draws: paint, texts, element records.
  EXPECT_TRUE(f.w->image() == fresh.w->image());
  EXPECT_EQ(f.w->texts(), fresh.w->texts());
  EXPECT_EQ(f.w->dump(), fresh.w->dump());
  EXPECT_EQ(f.w->window().hitbox_count(), fresh.w->window().hitbox_count());
}

TEST(CachedSubtree, BuiltAgainWhenWhatItShowsChanges) {
  struct Case {
    const char* name;
    std::function<void(Fixture&)> change;
    std::function<void(Fixture&)> check;
  };
  const Case cases[] = {
      {"a row renamed", [](Fixture& f) { f.m.names[1] = "beta two"; },
       [](Fixture& f) { EXPECT_EQ(f.w->texts(ElementId("side")), (std::vector<std::string>{"alpha", "beta two", "gamma", "delta"})); }},
      {"a row hovered", [](Fixture& f) { f.w->move_mouse_to(ElementId{"row", 1}); },
       [](Fixture& f) {
         EXPECT_TRUE(f.w->is_hovered(ElementId{"row", 1}));
         EXPECT_EQ(f.at({50, 30}), 0xFF0000FFu);
       }},
      {"the hover leaves", [](Fixture& f) {
         f.w->move_mouse_to(ElementId{"row", 1});
         f.draw();
         f.w->move_mouse_to(Point{200, 100});
       },
       [](Fixture& f) { EXPECT_NE(f.at({50, 30}), 0xFF0000FFu); }},
      {"an element without an id hovered", [](Fixture& f) { f.w->move_mouse_to(Point{50, 70}); },
       [](Fixture& f) { EXPECT_EQ(f.at({50, 70}), 0xFF0000FFu); }},
      {"a row pressed", [](Fixture& f) { f.w->mouse_down(ElementId{"row", 0}); },
       [](Fixture& f) { EXPECT_EQ(f.at({50, 10}), 0x0000FFFFu); }},
      {"the window resized", [](Fixture& f) { f.w->resize({300, 50}); },
       [](Fixture& f) { EXPECT_EQ(f.w->bounds("side")->size.h, 50.f); }},
      {"its scroll state moved by the wheel", [](Fixture& f) { f.w->scroll_wheel("rows", Pixels{{0, -20}}); },
       [](Fixture& f) { EXPECT_EQ(f.w->bounds(ElementId{"row", 0})->origin.y, -20.f); }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Fixture f;
    f.draw();
    ASSERT_EQ(f.w->window().subtrees_reused(), 1u);
    const int builds = f.m.builds;
    // Input draws its frame at once: the change is built there or in the next frame.
    c.change(f);
    f.draw();
    EXPECT_GT(f.m.builds, builds);
    c.check(f);
    // And it is what a window that builds every frame shows.
    Fixture fresh(true);
    fresh.m.names = f.m.names;
    c.change(fresh);
    fresh.draw();
    EXPECT_TRUE(f.w->image() == fresh.w->image());
  }
}

TEST(CachedSubtree, PutBackDrawingKeepsItsListenersAndHover) {
  Fixture f;
  for (int i = 0; i < 3; ++i) f.draw();
  ASSERT_EQ(f.m.builds, 1);
  f.w->click(ElementId{"row", 2});
  f.w->click(ElementId{"row", 0});
  EXPECT_EQ(f.m.clicked, (std::vector<std::string>{"gamma", "alpha"}));
  // Hover reaches a put-back row, and the frame that shows it builds the subtree again.
  f.w->move_mouse_to(ElementId{"row", 2});
  f.draw();
  EXPECT_TRUE(f.w->is_hovered(ElementId{"row", 2}));
  EXPECT_EQ(f.at({50, 50}), 0xFF0000FFu);
  // Once it rests under the pointer, it is put back again, hover and all.
  const int builds = f.m.builds;
  f.draw();
  EXPECT_EQ(f.m.builds, builds);
  EXPECT_EQ(f.at({50, 50}), 0xFF0000FFu);
}

// A drawing put back frame after frame is moved on from the last frame, not copied: what its
// listeners hold is copied while it is built and never again, however many frames follow.
TEST(CachedSubtree, PutBackDrawingIsNotCopiedEachFrame) {
  struct Counted {
    int* copies;
    explicit Counted(int* c) : copies(c) {}
    Counted(const Counted& o) : copies(o.copies) { ++*copies; }
    Counted& operator=(const Counted&) = default;
  };
  int copies = 0;
  int clicks = 0;
  TestApp t;
  auto w = open_fn(t, {300, 200}, [&](Window&, App&) {
    return AnyElement(div().size_full().child(
        cached("side", 1, [&](Window&, App&) {
          return AnyElement(div().id("row").h(px(20)).on_click([held = Counted(&copies), &clicks](const ClickEvent&, Window&, App&) {
            (void)held;
            ++clicks;
          }));
        }).w(px(100)).h_full()));
  });
  w.draw();
  w.window().refresh();
  w.draw();
  ASSERT_EQ(w.window().subtrees_reused(), 1u);
  const int after_build = copies;
  for (int i = 0; i < 20; ++i) {
    w.window().refresh();
    w.draw();
  }
  EXPECT_EQ(w.window().subtrees_reused(), 1u);
  EXPECT_EQ(copies, after_build);
  // And the listener still answers.
  w.click(ElementId("row"));
  EXPECT_EQ(clicks, 1);
}

TEST(CachedSubtree, NotKeptWhileItAsksForFrames) {
  Fixture f;
  f.m.animate = true;
  f.m.names.push_back("epsilon");
  f.draw();
  const int builds = f.m.builds;
  for (int i = 0; i < 3; ++i) f.draw();
  EXPECT_EQ(f.m.builds, builds + 3);
  EXPECT_EQ(f.w->window().subtrees_reused(), 0u);
  EXPECT_TRUE(f.w->window().animation_frame_requested());
}

TEST(CachedSubtree, GoneFromAFrameStartsAfresh) {
  bool shown = true;
  TestApp t;
  int builds = 0;
  auto w = open_fn(t, {200, 100}, [&](Window&, App&) {
    auto root = div().size_full();
    if (shown)
      root = std::move(root).child(cached("c", 7, [&](Window&, App&) {
                                     ++builds;
                                     return AnyElement(div().size_full().child("x"));
                                   }).size_full());
    return AnyElement(std::move(root));
  });
  w.draw();
  shown = false;
  w.window().refresh();
  w.draw();
  shown = true;
  w.window().refresh();
  w.draw();
  EXPECT_EQ(builds, 2);
}

}  // namespace cached_test
