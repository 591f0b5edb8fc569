#pragma once
// Probes: named pieces of recorded geometry that the overlays resolve.
// Filled in by the overlay code.
#include <optional>
#include <utility>
#include <vector>

#include "geometry.h"

namespace editor::overlays {

struct Probe {
  bool operator==(const Probe&) const = default;
};

using ProbeLog = std::vector<std::pair<Probe, std::optional<gui::Bounds>>>;

}  // namespace editor::overlays
