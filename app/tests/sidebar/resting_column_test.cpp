// A column at rest is drawn from its last drawing; whatever changes what it shows draws it
// afresh, and it then looks as a window that never kept one draws it.
#include <QImage>
#include <chrono>

#include "fixture.h"

namespace resting_column_test {

void settle(gui::testing::TestApp& t, gui::testing::TestWindow& w) {
  for (int i = 0; i < 90; ++i) {
    t.advance_clock(std::chrono::milliseconds(16));
    w.window().refresh();
    w.draw();
  }
}

}  // namespace resting_column_test

class RestingColumn : public SidebarWindow {
 public:
  // A second window over the same library, never drawn before, put in the same state.
  gui::testing::TestWindow fresh(const std::function<void(sidebar::Host&)>& state, std::optional<gui::Point> pointer) {
    auto s = store_;
    auto w2 = t_.open_window<sidebar::Standalone>(
        {1200, 800}, [s](gui::Window&, gui::App& app) { return app.insert_entity(sidebar::Standalone(s)); });
    auto handle = w2.window().handle().downcast<sidebar::Standalone>(t_.app());
    handle->update(t_.app(), [&](sidebar::Standalone& st, gui::Window& win, gui::EntityCx<sidebar::Standalone>& cx) {
      sidebar::StandaloneHost h(st, win, cx);
      state(h);
    });
    if (pointer) w2.move_mouse_to(*pointer);
    resting_column_test::settle(t_, w2);
    return w2;
  }
};

TEST_F(RestingColumn, BuiltOnceThenPutBackWhileNothingChanges) {
  doc(std::nullopt, "One");
  doc(std::nullopt, "Two");
  open();
  resting_column_test::settle(t_, w());
  const size_t elements = w().window().elements().size();
  for (int i = 0; i < 3; ++i) {
    w().window().refresh();
    w().draw();
    EXPECT_EQ(w().window().subtrees_built(), 0u);
    EXPECT_EQ(w().window().subtrees_reused(), 1u);
  }
  EXPECT_EQ(w().window().elements().size(), elements);
  EXPECT_EQ(w().texts(gui::ElementId("sidebar")).size(), fresh([](sidebar::Host&) {}, std::nullopt).texts(gui::ElementId("sidebar")).size());
}

TEST_F(RestingColumn, ShowsWhatChangedAsAFreshWindowDoes) {
  const std::string one = doc(std::nullopt, "One");
  const std::string two = doc(std::nullopt, "Two");
  const std::string f = folder("Box");
  struct Case {
    const char* name;
    std::function<void(sidebar::Host&)> state;  // what the window is told
    bool hover_two = false;                     // the pointer rests on the row of "Two"
    std::function<void()> on_disk = {};
  };
  const Case cases[] = {
      {"a row renamed", [](sidebar::Host& h) { h.reload_listing(); }, false,
       [&] {
         auto d = store_->load(two);
         ASSERT_TRUE(d);
         model::Document doc = d.value();
         doc.title = model::RichText::plain("Two, renamed");
         ASSERT_TRUE(store_->save(two, doc));
       }},
      {"a row hovered", [](sidebar::Host&) {}, true},
      {"a row selected", [&](sidebar::Host& h) { h.try_open(one); }},
      {"a folder opened", [&](sidebar::Host& h) { h.expanded().insert(f); }},
      {"the section folded", [](sidebar::Host& h) { h.collapsed()[1] = true; }},
      // Changed in the window's listing alone, as a save's new title is.
      {"a row retitled in the listing", [&](sidebar::Host& h) {
         for (store::Entry& e : h.listing().edit())
           if (e.id == two) e.title = "Two, retitled";
       }},
      {"a row pinned", [&](sidebar::Host& h) {
         ASSERT_TRUE(store_->set_pinned(two, true));
         h.reload_listing();
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    w_.reset();
    open();
    resting_column_test::settle(t_, w());
    ASSERT_EQ(w().window().subtrees_reused(), 1u);
    const std::string two_row = "frow-" + two;
    std::optional<gui::Point> pointer;
    if (c.hover_two) pointer = w().bounds(two_row).value().center();
    if (c.on_disk) c.on_disk();
    with([&](sidebar::Host& h) {
      c.state(h);
      h.notify();
    });
    if (pointer) w().move_mouse_to(*pointer);
    resting_column_test::settle(t_, w());
    auto other = fresh(c.state, pointer);
    EXPECT_EQ(w().texts(gui::ElementId("sidebar")), other.texts(gui::ElementId("sidebar")));
    EXPECT_TRUE(w().image() == other.image());
    // And at rest again (a row under the pointer stays awake: built every frame).
    if (!c.hover_two) {
      EXPECT_EQ(w().window().subtrees_reused(), 1u);
    }
  }
}
