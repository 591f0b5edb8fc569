#pragma once
// The countdown interface state held by the editor. Filled in by the countdown code.
#include <cstdint>
#include <optional>
#include <string>

namespace editor::countdown {

struct CdUi {
  // The settings dialog's open date or time option list (its field id), none when closed.
  // While one is open every editor key action goes on to the workspace.
  std::optional<std::string> dropdown;
  // The countdown block whose settings are open.
  std::optional<uint64_t> settings;
};

}  // namespace editor::countdown

#include "editor/view/fwd.h"
#include "model/model.h"

namespace editor::countdown {

// Opens the settings of a countdown block.
void open_countdown(view::Editor& editor, model::BlockId block, gui::Window& window, view::EditorCx& cx);

}  // namespace editor::countdown
