#pragma once
// File dialogs on Qt: QFileDialog without the native dialog, so the accept label and the start
// folder work everywhere (Xvfb too); window-modal through open().
#include <QStringList>

#include "dialogs.h"

namespace gui {

class QtFileDialogs final : public FileDialogs {
 public:
  void prompt_for_paths(const PathPrompt& p, QWindow* parent, PathsAnswer answer) override;
  void prompt_for_new_path(const std::filesystem::path& start_dir, const std::string& suggested_name, QWindow* parent,
                           NewPathAnswer answer) override;
};

// "Markdown (*.md *.markdown)" lines for QFileDialog.
QStringList qt_name_filters(const std::vector<FileFilter>& filters);

}  // namespace gui
