#pragma once
// The references of the open document held by the editor. Filled in by the
// in-document navigation code.

namespace editor::links {

struct Links {};

}  // namespace editor::links

#include <cstddef>
#include <optional>
#include <string>
#include <vector>

#include "editor/view/fwd.h"

namespace editor::links {

// A document that the mention menu offers.
struct MentionHit {
  std::string id;
  std::string title;
  std::optional<std::string> icon;
};

// The documents matching the mention query, stably sorted.
std::vector<MentionHit> mention_results(const view::Editor& editor);

}  // namespace editor::links
