// The editor's own toast on the page: it redraws by itself when the fade begins at 2.7 s, is
// gone at 3 s, and a newer toast replaces the older one with its own 3 s.
#include <gtest/gtest.h>

#include <chrono>

#include "render/fixture.h"

namespace toast_test {

using namespace std::chrono_literals;
using ed_test::Editor;

class EditorToast : public render_test::PageTest {
 protected:
  // The opacity of the toast in the last frame drawn; none when it was not drawn.
  std::optional<float> drawn_opacity() {
    for (const auto& e : w->window().elements())
      if (e.id.contains("toast")) return e.opacity;
    return std::nullopt;
  }
  void show(const char* message) {
    update([&](Editor& e, Editor::Cx& cx) { e.toast_kind(ui::ToastKind::Error, message, cx); });
    t.run_until_parked();
  }
};

TEST_F(EditorToast, FadesWithoutInputAndEndsAtThreeSeconds) {
  open(ed_test::doc("T", {ed_test::para("x")}));
  show("first");
  ASSERT_TRUE(drawn_opacity());
  EXPECT_FLOAT_EQ(*drawn_opacity(), 1.f);

  // A newer toast replaces it and counts its own time.
  t.advance_clock(1500ms);
  show("second");
  t.advance_clock(1700ms);  // 3.2 s after the first, 1.7 s after the second
  t.run_until_parked();
  ASSERT_TRUE(get().toast().has_value());
  EXPECT_EQ(get().toast()->message, "second");

  // Nothing but the clock moves: the page redraws by itself when the fade begins (2.7 s after
  // the second), then each animation frame fades it.
  const uint64_t frames = w->frame_count();
  t.advance_clock(1000ms);
  EXPECT_GT(w->frame_count(), frames);
  t.advance_clock(150ms);
  w->draw();
  ASSERT_TRUE(drawn_opacity());
  EXPECT_NEAR(*drawn_opacity(), 0.5f, 0.02f);

  t.advance_clock(200ms);
  w->draw();
  EXPECT_FALSE(drawn_opacity());
  EXPECT_FALSE(get().toast().has_value());
}

}  // namespace toast_test
