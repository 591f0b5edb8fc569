#pragma once
// The editor fixture with the wall clock tied to the test clock (so countdowns and reminders
// move only when the test moves time) and the local offset pinned to UTC+8.
#include <chrono>

#include "editor/blocks/countdown_ui.h"
#include "editor/blocks/reminder_ui.h"
#include "editor/fixture.h"
#include "model/time.h"
#include "ui/text_field.h"

namespace timers_test {

using ed_test::BlockId;
using ed_test::Editor;
using ed_test::EditorEvent;

// 2025-03-07 09:00 at UTC+8 when a test starts.
inline constexpr int64_t START_MS = 1741309200000;

class TimerTest : public ed_test::EditorTest {
 protected:
  gui::Instant t0;

  void SetUp() override {
    EditorTest::SetUp();
    input::bind_keys(t.app());
    t0 = t.now();
    timeutil::set_fixed_offset(8 * 3600);
    timeutil::set_clock([this] {
      return std::chrono::system_clock::time_point(std::chrono::milliseconds(START_MS)) +
             std::chrono::duration_cast<std::chrono::system_clock::duration>(t.now() - t0);
    });
  }

  void advance(int ms) {
    t.advance_clock(std::chrono::milliseconds(ms));
    t.run_until_parked();
  }
  size_t toasts(const std::string& message) {
    size_t n = 0;
    for (const auto& e : events)
      if (e.is<EditorEvent::Toast>()) ++n;
    return get().toast() && get().toast()->message == message ? n : 0;
  }
  std::string field_text(const gui::Entity<input::TextField>& f) { return f.read(t.app()).text; }
  void set_field(const gui::Entity<input::TextField>& f, const std::string& text) {
    auto copy = f;
    copy.update(t.app(), [&](input::TextField& tf, input::TextField::Cx& cx) { tf.set_text(text, cx); });
    t.run_until_parked();
  }
  static int64_t local(int64_t y, int64_t mo, int64_t d, int64_t h, int64_t mi, int64_t s = 0) {
    return timeutil::local_to_unix(y, mo, d, h, mi) * 1000 + s * 1000;
  }
  size_t undo_depth() { return core().undo_stack().size(); }
};

}  // namespace timers_test
