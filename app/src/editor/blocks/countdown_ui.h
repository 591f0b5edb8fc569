#pragma once
// The countdown interface state held by the editor. Filled in by the countdown code.
#include <optional>
#include <string>

namespace editor::countdown {

struct CdUi {
  // The settings dialog's open date or time option list (its field id), none when closed.
  // While one is open every editor key action goes on to the workspace.
  std::optional<std::string> dropdown;
};

}  // namespace editor::countdown
