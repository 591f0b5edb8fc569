// STUB until the file-card code lands: the open panel is asked, and its answer is not
// inserted yet.
#include "editor/media/file_ui.h"

#include "dialogs.h"
#include "editor/view/editor.h"
#include "settings/settings.h"

namespace editor::file {

void pick_files(view::Editor&, gui::Window&, view::EditorCx& cx) {
  gui::PathPrompt prompt;
  prompt.files = true;
  prompt.directories = false;
  prompt.multiple = true;
  prompt.prompt = std::string(settings::localize("插入视频或文件"));
  gui::prompt_for_paths(cx.app(), std::move(prompt),
                        [](std::optional<std::vector<std::filesystem::path>>, gui::App&) {});
}

}  // namespace editor::file
