/*
 * Advances the sidebar tree's motion by one frame's time and finds rows by id. Fades, drawers and
 * leaving rows each take the frame's dt; fades and leaving rows answer whether they need more
 * frames, while a drawer raises its done flag. A reset drops the row animation but leaves the
 * queued moves and the current drag alone.
 */
#include "sidebar/motion.h"

#include <algorithm>
#include <functional>

namespace sidebar_drag {

void RowIndex::assign(const std::vector<tree::Row>& rows) {
  // The table stays at most half full, so probing always meets a free slot and the search for an
  // absent id ends. A power of two lets the mask pick the slot: nine rows need 18, which gives 32.
  size_t capacity = 16;
  while (capacity < 2 * rows.size()) capacity *= 2;
  slots_.assign(capacity, value_type{});
  size_ = 0;
  const size_t mask = capacity - 1;
  for (size_t i = 0; i < rows.size(); ++i) {
    const std::string_view id = rows[i].entry->id;
    size_t at = std::hash<std::string_view>{}(id) & mask;
    // The first row of an id keeps it, as a map's emplace would.
    while (slots_[at].first.data() && slots_[at].first != id) at = (at + 1) & mask;
    if (slots_[at].first.data()) continue;
    slots_[at] = {id, i};
    ++size_;
  }
}

RowIndex::const_iterator RowIndex::find(std::string_view id) const {
  if (slots_.empty()) return end();
  const size_t mask = slots_.size() - 1;
  for (size_t at = std::hash<std::string_view>{}(id) & mask; slots_[at].first.data(); at = (at + 1) & mask)
    if (slots_[at].first == id) return &slots_[at];
  return end();
}

bool Fade::step(float dt) {
  if (x == target && v == 0) return false;
  const float h = dt * 0.25f;
  for (int i = 0; i < 4; ++i) {
    v += ((target - x) * stiffness - v * damping) * h;
    x += v * h;
  }
  if (std::fabs(x - target) < 0.002f && std::fabs(v) < 0.02f) {
    x = target;
    v = 0;
    return false;
  }
  return true;
}

bool RowFx::step(float dt) {
  bool moving = false;
  // The step stands before the or, so a fade that moves cannot keep later ones from being stepped.
  for (Fade& fade : f) moving = fade.step(dt) || moving;
  return moving;
}

void Drawer::step(float dt, float room, float full) {
  const float lo = std::min(full, PITCH), hi = std::max(full, 0.f);
  float t = room;
  if (!std::isnan(t)) t = std::clamp(t, std::min(lo, hi), hi);
  const float end = open ? t : 0.f;
  if (!duration) {
    start = std::isnan(t) ? height : std::min(height, t);
    // Opening ten rows (310 px) from nothing takes 0.12 + 0.13 = 0.25 s, closing them 0.2 s.
    float d = std::fabs(end - start) * 0.012f / PITCH + 0.13f;
    if (std::isnan(d)) d = 0.15f;
    d = std::clamp(d, 0.15f, 0.25f);
    if (!open) d *= 0.8f;
    duration = d;
  }
  elapsed += dt;
  const float p = std::min(elapsed / *duration, 1.f);
  const float q = 1 - p;
  height = start + (end - start) * (1 - q * q * q);
  if (p >= 1) {
    done = true;
    if (open) height = full;
  }
}

bool Leaving::step(float dt) {
  spring.step(dt);
  const bool fading = fade.step(dt);
  return fading && fade.x > 0.01f;
}

void SidebarDrag::reset() {
  springs.clear();
  fx.clear();
  rows.clear();
  rows_generation = 0;
  leaving.clear();
  awake.clear();
  laid_out.reset();
  pill_id.reset();
  drawers.clear();
  was_reset = true;
}

std::vector<gui::BoxShadow> faded(std::vector<gui::BoxShadow> shadows, float factor) {
  const float f = std::clamp(factor, 0.f, 1.f);
  for (gui::BoxShadow& s : shadows) s.color.a *= f;
  return shadows;
}

}  // namespace sidebar_drag
