/*
 * Turns the time since an id's first call into linear progress from 0 to 1: 50 ms into 200 ms
 * gives 0.25.
 */
#include "animation.h"

namespace gui::detail {

float animation_progress(Window& w, App& app, Duration duration) {
  GlobalId key = w.global_id();
  key.path.emplace_back("#animation");
  Instant now = app.now();
  Instant start = w.with_element_state<Instant, Instant>(key, [now](std::optional<Instant> s, Window&) {
    Instant st = s.value_or(now);
    return std::pair<Instant, Instant>{st, st};
  });
  // Also keeps zero out of the division below.
  if (duration.count() <= 0) return 1;
  return std::clamp(float(double((now - start).count()) / double(duration.count())), 0.f, 1.f);
}

}  // namespace gui::detail
