#pragma once
// The damped fades and springs of the folder cards, the card drag ghost and the file-drop
// overlay are the sidebar tree's own, with its stepping rules and rest thresholds.
#include <cstddef>

#include "sidebar/motion.h"

namespace home_folder {

using sidebar_drag::Fade;
using sidebar_drag::SpringN;

// A fade at rest at 0 with these constants.
inline Fade fade(float stiffness, float damping) { return Fade{0, 0, 0, stiffness, damping}; }

// Seconds to step by since the previous frame: at most 0.032, 1/120 for a first step.
inline float frame_dt(bool has_previous, double seconds_since) {
  if (!has_previous) return 1.0f / 120.0f;
  if (!(seconds_since > 0)) return 0;
  return static_cast<float>(seconds_since < 0.032 ? seconds_since : 0.032);
}

}  // namespace home_folder
