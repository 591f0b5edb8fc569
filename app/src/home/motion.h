#pragma once
// Damped fades and springs stepped frame by frame by the folder cards, the card drag ghost
// and the file-drop overlay, with the sidebar tree's stepping rules and rest thresholds (and
// its field names, so that one set of types can serve both).
#include <array>
#include <cmath>
#include <cstddef>

namespace home_folder {

// One damped scalar with its own constants.
struct Fade {
  float x = 0;
  float v = 0;
  float target = 0;
  float stiffness = 0;
  float damping = 0;

  // Advances by dt seconds; true while it still moves.
  bool step(float dt) {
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
};

// A damped spring over N channels sharing stiffness 420 and damping 31.
template <size_t N>
struct SpringN {
  std::array<float, N> x{};
  std::array<float, N> v{};
  std::array<float, N> target{};

  // At rest at `p`.
  static SpringN at(const std::array<float, N>& p) { return SpringN{p, {}, p}; }

  // Advances every channel by dt seconds; true while any channel still moves.
  bool step(float dt) {
    bool moving = false;
    const float h = dt * 0.25f;
    for (size_t c = 0; c < N; ++c) {
      for (int i = 0; i < 4; ++i) {
        v[c] += ((target[c] - x[c]) * 420.0f - v[c] * 31.0f) * h;
        x[c] += v[c] * h;
      }
      if (std::fabs(v[c]) < 0.1f && std::fabs(x[c] - target[c]) < 0.05f) {
        x[c] = target[c];
        v[c] = 0;
      } else {
        moving = true;
      }
    }
    return moving;
  }
};

// A fade at rest at 0 with these constants.
inline Fade fade(float stiffness, float damping) { return Fade{0, 0, 0, stiffness, damping}; }

// Seconds to step by since the previous frame: at most 0.032, 1/120 for a first step.
inline float frame_dt(bool has_previous, double seconds_since) {
  if (!has_previous) return 1.0f / 120.0f;
  if (!(seconds_since > 0)) return 0;
  return static_cast<float>(seconds_since < 0.032 ? seconds_since : 0.032);
}

}  // namespace home_folder
