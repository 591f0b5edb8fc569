// New documents made inside a folder.
#include <algorithm>

#include "base/localize.h"
#include "library/tree.h"
#include "workspace/workspace.h"

namespace app {

// Makes a document inside a folder and opens it; a parent that is missing or not a folder is
// ignored. The work may be put off twice, for library work or for a failed save, and each time the
// whole method runs again, so the parent is checked anew.
void Workspace::new_child(const std::string& parent, gui::Window& window, Cx& cx) {
  const store::Entry* folder = library_.entry(parent);
  if (!folder || !folder->meta.folder) return;
  if (wait_for_library([parent](Workspace& ws, gui::Window& w, Cx& c) { ws.new_child(parent, w, c); }, cx))
    return;
  if (!flush(cx)) {
    // The open document's edits could not be saved, so the creation waits until that is resolved.
    park([parent](Workspace& ws, gui::Window& w, Cx& c) { ws.new_child(parent, w, c); }, cx);
    return;
  }
  // Started after the save, so that undoing the new document leaves the saved edits alone.
  auto recorder = library_.store.track_file_changes();
  std::optional<std::string> error;
  if (auto made = library_.store.create()) {
    if (auto moved = library_.store.set_parent(made.value().first, parent); !moved) {
      error = moved.message();
    } else {
      // Listed and its folder expanded before it is opened, so the tree can already show the new
      // row.
      list_rows({made.value().first}, cx);
      sidebar_.expanded_folders.insert(parent);
      try_open(made.value().first, window, cx);
    }
  } else {
    error = made.message();
  }
  if (error) {
    const std::string text =
        std::string(settings::localized("新建失败：")) + settings::diagnostic(*error);
    saving_.save_status = SaveStatus::failed(text);
    show_toast_kind(ui::ToastKind::Error, text, cx);
  }
  // Runs after a failure too, so the file changes made up to that point still go into the history.
  library_.push_file_record(store::file_history::FileChanges::take(std::move(recorder)),
                            settings::localized("新建文档"));
  cx.notify();
}

}  // namespace app
