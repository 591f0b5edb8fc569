// Library operations the window's own dialogs call. Deleting moves documents and the
// contents of deleted folders to the trash; the library operations extend it.
#include <algorithm>

#include "settings/settings.h"
#include "sidebar/tree.h"
#include "workspace/workspace.h"

namespace app {

void Workspace::delete_docs(const std::vector<std::string>& ids, gui::Window& window, Cx& cx) {
  const bool leaves_open = open_id && std::find(ids.begin(), ids.end(), *open_id) != ids.end();
  if (leaves_open && !flush(cx)) {
    park([ids](Workspace& ws, gui::Window& w, Cx& c) { ws.delete_docs(ids, w, c); }, cx);
    return;
  }
  auto recorder = store.track_file_changes();
  std::vector<std::string> errors;
  bool open_gone = false;
  for (const std::string& id : ids) {
    std::vector<std::string> group = tree::Tree(listing).subtree(id);
    if (group.empty()) group.push_back(id);
    // A folder that stays keeps its contents.
    if (auto done = store.delete_entry(id, std::nullopt); !done) {
      errors.push_back(settings::diagnostic(done.message()));
      continue;
    }
    for (size_t i = 1; i < group.size(); ++i) (void)store.delete_entry(group[i], id);
    for (const std::string& gone : group) open_gone = open_gone || (open_id && *open_id == gone);
  }
  reload_listing();
  if (open_gone) {
    editor_subscription.reset();
    editor.reset();
    store.forget_loaded(*open_id);
    open_id.reset();
    unsaved = false;
    save_status = SaveStatus{};
    if (view == View::Document) view = View::Home;
  }
  sync_links(cx.app());
  sync_sub_pages(cx.app());
  if (!errors.empty()) {
    std::string text;
    for (const std::string& e : errors) text += (text.empty() ? "" : "; ") + e;
    show_toast_kind(ui::ToastKind::Error, text, cx);
  }
  push_file_record(store::file_history::FileChanges::take(std::move(recorder)), settings::ENGLISH ? "Delete" : "删除");
  (void)window;
  cx.notify();
}

}  // namespace app
