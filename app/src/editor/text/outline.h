#pragma once
// The outline entries held by the editor, with their list scroll and fold state.
// Filled in by the in-document navigation code.
#include <cstdint>
#include <optional>

namespace editor::catalogue {

struct Outline {
  // Engine version the entries were built for; none marks them stale.
  std::optional<uint64_t> version;
};

}  // namespace editor::catalogue
